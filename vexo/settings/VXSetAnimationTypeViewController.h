#pragma once
// The carousel style screen: seven style names, a check mark on the stored `carouselType` (none reads as
// 0, "Linear"); a tap stores the row, then posts VXNoti_ChangeCarouselType {"CarouselType": row} and
// VXNoti_PreferencesDidChange once more.
#include <memory>
#include <string>
#include <vector>

#include "vexo/settings/VXPreferencesBaseViewController.h"

namespace vexo {

inline constexpr const char* VXNoti_ChangeCarouselType = "VXNoti_ChangeCarouselType";

class VXSetAnimationTypeViewController : public VXPreferencesBaseViewController {
public:
    static std::shared_ptr<VXSetAnimationTypeViewController> create(std::shared_ptr<VXPreferencesSetup> setup) {
        return make<VXSetAnimationTypeViewController>(std::move(setup));
    }
    explicit VXSetAnimationTypeViewController(std::shared_ptr<VXPreferencesSetup> setup);

    const std::vector<std::string>& carouselTypeArray() const { return _carouselTypeArray; }

    void viewDidLoad() override;
    long tableViewNumberOfRowsInSection(platform::TableView&, long) override;
    std::shared_ptr<platform::TableViewCell> tableViewCellForRowAtIndexPath(platform::TableView& table,
                                                                          const platform::IndexPath& ip) override;
    void tableViewDidSelectRowAtIndexPath(platform::TableView& table, const platform::IndexPath& ip) override;

private:
    long currentType() const;
    std::vector<std::string> _carouselTypeArray;
};

}  // namespace vexo

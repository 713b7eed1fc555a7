#pragma once
// An alert that carries a labelled check box under its title. While the device reports its orientation,
// the box sits at (12, 51) in portrait and 16 points higher in landscape.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/ui/AlertView.h"

namespace vexo {

class MWXCheckBoxLabel;

class VXChekBoxAlertView : public platform::AlertView {
public:
    // Message "\n\n" (room for the box), the two buttons, the box with white text; orientation
    // notifications switched on and observed for the alert's life.
    static std::shared_ptr<VXChekBoxAlertView> create(const std::string& title,
                                                      std::weak_ptr<platform::AlertViewDelegate> delegate,
                                                      const std::string& cancelButtonTitle,
                                                      const std::string& otherButtonTitle);
    ~VXChekBoxAlertView() override;

    const std::shared_ptr<MWXCheckBoxLabel>& chkBox() const { return _chkBox; }

    void layoutSubviews() override;
    void orientationDidChange();

private:
    std::shared_ptr<MWXCheckBoxLabel> _chkBox;
    bool _observing = false;
};

}  // namespace vexo

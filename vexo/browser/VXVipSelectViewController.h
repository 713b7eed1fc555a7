#pragma once
// The account menu a signed-in member opens from the tablet's account button: cloud storage, account
// information and signing out, three 48-point rows whose choice goes to the select delegate by row.
#include <memory>

#include "vexo/uikit/VXTableViewController.h"

namespace vexo {

struct VXVipSelectDelegate {
    virtual ~VXVipSelectDelegate() = default;
    virtual void vipSelect(long row) = 0;
};

class VXVipSelectViewController : public VXTableViewController {
public:
    static std::shared_ptr<VXVipSelectViewController> create() { return make<VXVipSelectViewController>(); }
    VXVipSelectViewController() : VXTableViewController(platform::TableViewStyle::Plain) {}

    std::shared_ptr<VXVipSelectDelegate> selectDelegate() const { return _selectDelegate.lock(); }
    void setSelectDelegate(std::weak_ptr<VXVipSelectDelegate> d) { _selectDelegate = std::move(d); }

    long tableViewNumberOfRowsInSection(platform::TableView&, long) override { return 3; }
    std::shared_ptr<platform::TableViewCell> tableViewCellForRowAtIndexPath(
        platform::TableView& tableView, const platform::IndexPath& ip) override;
    std::optional<double> tableViewHeightForRowAtIndexPath(platform::TableView&,
                                                           const platform::IndexPath&) override {
        return 48.0;
    }
    void tableViewDidSelectRowAtIndexPath(platform::TableView& tableView,
                                          const platform::IndexPath& ip) override;

private:
    std::weak_ptr<VXVipSelectDelegate> _selectDelegate;
};

}  // namespace vexo

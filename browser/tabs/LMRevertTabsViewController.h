#pragma once
// The closed-tabs screen: the current mode's closed tabs, newest first; picking one reopens it in a new
// page and the list stays open.
#include <memory>

#include "platform/ui/TableViewController.h"

namespace browser {

class LMRevertTabsViewController : public platform::TableViewController {
public:
    static std::shared_ptr<LMRevertTabsViewController> create() {
        return make<LMRevertTabsViewController>(platform::TableViewStyle::Plain);
    }
    using platform::TableViewController::TableViewController;

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void customNavigationBar();
    void setTitleView();

    long tableViewNumberOfRowsInSection(platform::TableView& table, long section) override;
    std::shared_ptr<platform::TableViewCell> tableViewCellForRowAtIndexPath(platform::TableView& table,
                                                                            const platform::IndexPath& ip) override;
    std::optional<double> tableViewHeightForRowAtIndexPath(platform::TableView& table,
                                                           const platform::IndexPath& ip) override;
    void tableViewDidSelectRowAtIndexPath(platform::TableView& table, const platform::IndexPath& ip) override;
};

}  // namespace browser

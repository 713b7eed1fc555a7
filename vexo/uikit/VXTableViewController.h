#pragma once
// The base of the component's list screens: the plain base screen's bar background (left alone while
// `isMark` says the screen is in a popover), title label, bar buttons and rotation rule; rotation re-tiles
// the bar to the navigation-bar size; leaving removes the back buttons lying directly on the bar. The
// default table has one empty section.
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Control.h"
#include "platform/ui/TableViewController.h"

namespace vexo {

class VXTableViewController : public platform::TableViewController {
public:
    static std::shared_ptr<VXTableViewController> create(
        platform::TableViewStyle style = platform::TableViewStyle::Plain) {
        return make<VXTableViewController>(style);
    }
    explicit VXTableViewController(platform::TableViewStyle style = platform::TableViewStyle::Plain)
        : TableViewController(style) {}

    bool isMark() const { return _isMark; }
    void setIsMark(bool mark) { _isMark = mark; }

    // The table's own list from system 5.0 on; before, the visible selected cells, section by row.
    std::vector<platform::IndexPath> indexPathsForSelectedRows();

    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation orientation) override;
    void willRotateToInterfaceOrientation(platform::InterfaceOrientation to, double duration) override;

    void setLeftButtonWithTitle(const std::string& title, const void* target,
                                platform::Control::Action action);
    void setRightButtonWithTitle(const std::string& title, const void* target,
                                 platform::Control::Action action);
    void setBackBarItemWithTitle(const std::string& title);
    void back();

    long tableViewNumberOfRowsInSection(platform::TableView&, long) override { return 0; }
    // A "Cell" cell of the default style, reused when one is free.
    std::shared_ptr<platform::TableViewCell> tableViewCellForRowAtIndexPath(
        platform::TableView& tableView, const platform::IndexPath&) override;

private:
    std::atomic<bool> _isMark{false};
};

}  // namespace vexo

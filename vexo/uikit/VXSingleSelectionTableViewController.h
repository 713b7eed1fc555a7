#pragma once
// A pick-one list: one row per string, a check mark on `checkedIndex` when `bSelectionCheck` is on.
// Selecting a row tells the delegate (which decides the new check mark) and pops the list. Portrait only.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/ui/TableViewController.h"

namespace vexo {

class VXSingleSelectionTableViewControllerDelegate {
public:
    virtual ~VXSingleSelectionTableViewControllerDelegate() = default;
    // Optional: a delegate that does not answer it leaves selection to popping the list.
    virtual bool respondsToDidSelectAtIndex() const { return true; }
    virtual void didSelectAtIndex(int /*row*/) {}
};

class VXSingleSelectionTableViewController : public platform::TableViewController {
public:
    static std::shared_ptr<VXSingleSelectionTableViewController> create(
        platform::TableViewStyle style = platform::TableViewStyle::Plain) {
        return make<VXSingleSelectionTableViewController>(style);
    }
    explicit VXSingleSelectionTableViewController(
        platform::TableViewStyle style = platform::TableViewStyle::Plain)
        : TableViewController(style) {}

    int checkedIndex() const { return _checkedIndex; }
    // Stores and reloads the table.
    void setCheckedIndex(int index);
    bool bSelectionCheck() const { return _bSelectionCheck; }
    // Stores and reloads the table.
    void setBSelectionCheck(bool check);
    std::vector<std::string> dataSource() const;
    // Stores the rows; no reload.
    void setDataSource(std::vector<std::string> rows);
    std::shared_ptr<VXSingleSelectionTableViewControllerDelegate> delegate() const;
    void setDelegate(std::weak_ptr<VXSingleSelectionTableViewControllerDelegate> delegate);

    bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation orientation) override;
    long tableViewNumberOfRowsInSection(platform::TableView&, long) override;
    std::shared_ptr<platform::TableViewCell> tableViewCellForRowAtIndexPath(
        platform::TableView& tableView, const platform::IndexPath& path) override;
    void tableViewDidSelectRowAtIndexPath(platform::TableView& tableView,
                                          const platform::IndexPath& path) override;

private:
    void reloadIfLoaded();

    mutable std::mutex _mutex;
    int _checkedIndex = 0;
    bool _bSelectionCheck = false;
    std::vector<std::string> _dataSource;
    std::weak_ptr<VXSingleSelectionTableViewControllerDelegate> _delegate;
};

}  // namespace vexo

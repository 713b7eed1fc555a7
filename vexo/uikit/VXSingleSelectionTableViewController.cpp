/*
 * Feeds a table from a list of strings and decides the check mark while each cell is built, so a
 * changed index or flag shows only after a reload. The rows and the delegate sit behind a mutex
 * and are handed out as copies, so they can be replaced while the table is reading; the index and
 * the flag are plain fields outside that lock. A tap goes to the delegate first and then pops the
 * list, without touching the checked index itself.
 */
#include "vexo/uikit/VXSingleSelectionTableViewController.h"

#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableViewCell.h"

namespace vexo {

void VXSingleSelectionTableViewController::reloadIfLoaded() {
    // Before the view is loaded, storing the value is enough, because cells read it when they are
    // built.
    if (isViewLoaded()) tableView()->reloadData();
}

void VXSingleSelectionTableViewController::setCheckedIndex(int index) {
    _checkedIndex = index;
    reloadIfLoaded();
}

void VXSingleSelectionTableViewController::setBSelectionCheck(bool check) {
    _bSelectionCheck = check;
    reloadIfLoaded();
}

std::vector<std::string> VXSingleSelectionTableViewController::dataSource() const {
    std::lock_guard<std::mutex> guard(_mutex);
    return _dataSource;
}

void VXSingleSelectionTableViewController::setDataSource(std::vector<std::string> rows) {
    std::lock_guard<std::mutex> guard(_mutex);
    _dataSource = std::move(rows);
}

std::shared_ptr<VXSingleSelectionTableViewControllerDelegate> VXSingleSelectionTableViewController::delegate()
    const {
    std::lock_guard<std::mutex> guard(_mutex);
    // Gives the caller a strong pointer, so the delegate outlives the call made on it even if it
    // is replaced meanwhile; null once it is gone.
    return _delegate.lock();
}

void VXSingleSelectionTableViewController::setDelegate(
    std::weak_ptr<VXSingleSelectionTableViewControllerDelegate> delegate) {
    std::lock_guard<std::mutex> guard(_mutex);
    _delegate = std::move(delegate);
}

bool VXSingleSelectionTableViewController::shouldAutorotateToInterfaceOrientation(
    platform::InterfaceOrientation orientation) {
    return orientation == platform::InterfaceOrientation::Portrait;
}

long VXSingleSelectionTableViewController::tableViewNumberOfRowsInSection(platform::TableView&, long) {
    return static_cast<long>(dataSource().size());
}

std::shared_ptr<platform::TableViewCell> VXSingleSelectionTableViewController::tableViewCellForRowAtIndexPath(
    platform::TableView& tableView, const platform::IndexPath& path) {
    auto cell = tableView.dequeueReusableCellWithIdentifier("Cell");
    if (!cell) {
        cell = platform::TableViewCell::create(platform::TableViewCellStyle::Default, "Cell");
        // Zero means no line limit, so a long string wraps.
        cell->textLabel()->setNumberOfLines(0);
    }
    const auto rows = dataSource();
    // The row count came from an earlier copy of the list. If it shrank from 5 rows to 3 without a
    // reload, row 4 fails this test and the label is left as it was.
    if (path.row >= 0 && path.row < static_cast<long>(rows.size()))
        cell->textLabel()->setText(rows[static_cast<size_t>(path.row)]);
    // An index that matches no row, such as -1, shows no mark. The None case is set explicitly
    // because a reused cell may still carry a check mark.
    const bool checked = path.row == _checkedIndex && _bSelectionCheck;
    cell->setAccessoryType(checked ? platform::TableViewCellAccessoryType::Checkmark
                                   : platform::TableViewCellAccessoryType::None);
    return cell;
}

void VXSingleSelectionTableViewController::tableViewDidSelectRowAtIndexPath(platform::TableView&,
                                                                            const platform::IndexPath& path) {
    // The mutex is released again before the callback, so a delegate may call setDataSource or
    // setDelegate from it without deadlocking on this non-recursive lock.
    auto listener = delegate();
    if (listener && listener->respondsToDidSelectAtIndex())
        listener->didSelectAtIndex(static_cast<int>(path.row));
    if (auto navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

}  // namespace vexo

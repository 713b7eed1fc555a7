/*
 * Creates a table as the controller's view, makes the controller its data source and delegate in
 * setTableView, and later reaches the table through a cast of view() to clear the selection and
 * pass on editing.
 */
#include "platform/ui/TableViewController.h"

#include "platform/ui/Screen.h"

namespace platform {

std::shared_ptr<TableView> TableViewController::tableView() {
    // The cast gives null when the view is not a table, so callers test the result.
    return std::dynamic_pointer_cast<TableView>(view());
}

void TableViewController::setTableView(std::shared_ptr<TableView> table) {
    if (table) {
        // The two pointers below share ownership with self but point at its base subobjects.
        // shared_from_this needs the controller to be held by a shared_ptr already.
        auto self = shared_from_this();
        table->setDataSource(
            std::shared_ptr<TableViewDataSource>(self, static_cast<TableViewDataSource*>(this)));
        table->setDelegate(std::shared_ptr<TableViewDelegate>(self, static_cast<TableViewDelegate*>(this)));
    }
    setView(std::move(table));
}

void TableViewController::loadView() {
    auto table = TableView::create(Screen::mainScreen()->applicationFrame(), style_);
    table->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    setTableView(table);
}

void TableViewController::viewWillAppear(bool animated) {
    auto table = tableView();
    if (!table) return;
    table->layoutIfNeeded();
    if (clearsSelection_)
        for (auto& ip : table->indexPathsForSelectedRows()) table->deselectRowAtIndexPath(ip, animated);
}

void TableViewController::setEditing(bool editing, bool animated) {
    ViewController::setEditing(editing, animated);
    if (auto table = tableView()) table->setEditing(editing, animated);
}

std::shared_ptr<TableViewCell> TableViewController::tableViewCellForRowAtIndexPath(TableView& table,
                                                                                   const IndexPath&) {
    auto cell = table.dequeueReusableCellWithIdentifier("Cell");
    return cell ? cell : TableViewCell::create(TableViewCellStyle::Default, "Cell");
}

}  // namespace platform

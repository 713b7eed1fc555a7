#pragma once
// A controller whose view is a table it serves as data source and delegate; it clears the selection as
// it appears and passes editing on to the table.
#include <memory>

#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

namespace platform {

class TableViewController : public ViewController, public TableViewDataSource, public TableViewDelegate {
public:
    static std::shared_ptr<TableViewController> create(TableViewStyle style = TableViewStyle::Plain) {
        return make<TableViewController>(style);
    }
    explicit TableViewController(TableViewStyle style = TableViewStyle::Plain) : style_(style) {}

    std::shared_ptr<TableView> tableView();
    void setTableView(std::shared_ptr<TableView> table);
    bool clearsSelectionOnViewWillAppear() const { return clearsSelection_; }
    void setClearsSelectionOnViewWillAppear(bool c) { clearsSelection_ = c; }

    void loadView() override;
    // Subclasses that override it call this one first.
    void viewWillAppear(bool animated) override;
    void setEditing(bool editing, bool animated) override;

    long tableViewNumberOfRowsInSection(TableView&, long) override { return 0; }
    std::shared_ptr<TableViewCell> tableViewCellForRowAtIndexPath(TableView&, const IndexPath&) override;

private:
    TableViewStyle style_;
    bool clearsSelection_ = true;
};

}  // namespace platform

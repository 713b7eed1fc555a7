/*
 * Shows a table of choices inside an alert. The table talks to a private Rows object, which
 * forwards its questions to the alert's data source and its taps to selectRow(). selectRow() tells
 * the delegate and then dismisses the alert. The height reserved for the table follows its row
 * count, within limits.
 */
#include "platform/ui/ChoiceAlertView.h"

#include <algorithm>

#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"

namespace platform {

// The inner table's data source and delegate: it asks the alert's data source and reports taps.
class ChoiceAlertView::Rows : public TableViewDataSource, public TableViewDelegate {
public:
    // Weak because the alert owns this object through rows_; a strong pointer back would keep both
    // alive for ever.
    std::weak_ptr<View> alert;
    ChoiceAlertView* owner() const { return static_cast<ChoiceAlertView*>(alert.lock().get()); }
    long tableViewNumberOfRowsInSection(TableView&, long) override {
        auto a = std::static_pointer_cast<ChoiceAlertView>(alert.lock());
        auto source = a ? a->dataSource() : nullptr;
        // A data source that has gone away gives no rows, and a negative count is raised to 0.
        return source ? std::max(0L, source->choiceAlertViewNumberOfRows(*a)) : 0;
    }
    std::shared_ptr<TableViewCell> tableViewCellForRowAtIndexPath(TableView&, const IndexPath& ip) override {
        auto a = std::static_pointer_cast<ChoiceAlertView>(alert.lock());
        auto source = a ? a->dataSource() : nullptr;
        std::shared_ptr<TableViewCell> cell = source ? source->choiceAlertViewCellForRow(*a, ip.row) : nullptr;
        // The table gets a blank default cell when the source is gone or returns null, so it never
        // receives a null one from here.
        return cell ? cell : TableViewCell::create(TableViewCellStyle::Default, "");
    }
    std::optional<double> tableViewHeightForRowAtIndexPath(TableView&, const IndexPath&) override {
        return kRowHeight;
    }
    void tableViewDidSelectRowAtIndexPath(TableView& table, const IndexPath& ip) override {
        table.deselectRowAtIndexPath(ip, false);
        if (auto a = std::static_pointer_cast<ChoiceAlertView>(alert.lock())) a->selectRow(ip.row);
    }
};

std::shared_ptr<ChoiceAlertView> ChoiceAlertView::create(const std::string& title,
                                                         const std::string& cancelButtonTitle,
                                                         std::weak_ptr<ChoiceAlertViewDelegate> delegate,
                                                         std::weak_ptr<ChoiceAlertViewDataSource> dataSource) {
    auto a = make<ChoiceAlertView>(Rect(0, 0, 284, 120));
    a->choiceDelegate_ = delegate;
    a->dataSource_ = std::move(dataSource);
    a->rows_ = std::make_shared<Rows>();
    // Must be set before reloadData() below, as Rows reaches the data source through this pointer;
    // without it the table would see no rows.
    a->rows_->alert = a;
    a->table_ = TableView::create(Rect(0, 0, 260, kRowHeight));
    a->table_->setDataSource(a->rows_);
    a->table_->setDelegate(a->rows_);
    a->addSubview(a->table_);
    a->table_->reloadData();
    a->setTitle(title);
    // The same object serves as choice delegate and as plain alert delegate. The choice copy was
    // taken earlier, so the parameter can be moved from here.
    a->setDelegate(std::weak_ptr<AlertViewDelegate>(std::move(delegate)));
    if (!cancelButtonTitle.empty()) a->setCancelButtonIndex(a->addButtonWithTitle(cancelButtonTitle));
    return a;
}

void ChoiceAlertView::selectRow(long row) {
    // Picks made while the alert isn't visible are ignored, so the delegate hears nothing of them.
    if (!isVisible()) return;
    // Holds the alert alive through the delegate call, which may drop the last other reference to
    // it.
    auto self = std::static_pointer_cast<ChoiceAlertView>(sharedView());
    if (auto d = choiceDelegate()) d->choiceAlertViewDidSelectRow(*this, row);
    dismissWithClickedButtonIndex(-1, true);
}

double ChoiceAlertView::extraRowsHeight() const {
    if (!table_) return 0;
    // Between 1 and 5 rows count: 0 rows give 44 + 8 = 52, 3 give 140, and 8 give 5 * 44 + 8 =
    // 228.
    const long rows = std::clamp(table_->numberOfRowsInSection(0), 1L, kVisibleRows);
    return static_cast<double>(rows) * kRowHeight + 8;
}

void ChoiceAlertView::placeExtraRows(double x, double y, double width) {
    if (!table_) return;
    // Takes off the 8 of spacing again, so the table is a whole number of rows high: 140 - 8 = 132
    // for three.
    table_->setFrame(Rect(x, y, width, extraRowsHeight() - 8));
}

}  // namespace platform

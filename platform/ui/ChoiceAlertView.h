#pragma once
// An alert whose body is a table of choices: its rows come from a data source, a tapped row goes to the
// delegate and closes the alert (dismissed with index -1, so "did dismiss" follows as for a button), and
// its cancel button closes it without a choice.
#include <memory>
#include <string>

#include "platform/ui/AlertView.h"

namespace platform {

class ChoiceAlertView;
class TableView;
class TableViewCell;

class ChoiceAlertViewDataSource {
public:
    virtual ~ChoiceAlertViewDataSource() = default;
    virtual long choiceAlertViewNumberOfRows(ChoiceAlertView&) = 0;
    virtual std::shared_ptr<TableViewCell> choiceAlertViewCellForRow(ChoiceAlertView&, long row) = 0;
};

class ChoiceAlertViewDelegate : public AlertViewDelegate {
public:
    virtual void choiceAlertViewDidSelectRow(ChoiceAlertView&, long /*row*/) {}
};

class ChoiceAlertView : public AlertView {
public:
    static constexpr double kRowHeight = 44;
    static constexpr long kVisibleRows = 5;

    static std::shared_ptr<ChoiceAlertView> create(const std::string& title,
                                                   const std::string& cancelButtonTitle,
                                                   std::weak_ptr<ChoiceAlertViewDelegate> delegate,
                                                   std::weak_ptr<ChoiceAlertViewDataSource> dataSource);

    std::shared_ptr<ChoiceAlertViewDelegate> choiceDelegate() const { return choiceDelegate_.lock(); }
    std::shared_ptr<ChoiceAlertViewDataSource> dataSource() const { return dataSource_.lock(); }
    // The table of choices (for inspection and taps).
    const std::shared_ptr<TableView>& tableView() const { return table_; }
    // The user picks a row (as a tap on it does).
    void selectRow(long row);

protected:
    double extraRowsHeight() const override;
    void placeExtraRows(double x, double y, double width) override;

private:
    class Rows;
    std::weak_ptr<ChoiceAlertViewDelegate> choiceDelegate_;
    std::weak_ptr<ChoiceAlertViewDataSource> dataSource_;
    std::shared_ptr<Rows> rows_;
    std::shared_ptr<TableView> table_;
};

}  // namespace platform

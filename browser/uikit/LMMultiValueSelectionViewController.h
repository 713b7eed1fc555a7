#pragma once
// A single-choice list as a popup: one 50-point row per value, a checkmark on the selected value. A tap
// selects the value and reports it; the list neither reloads nor closes by itself.
#include <string>
#include <vector>

#include "browser/uikit/LMPopupableViewController.h"
#include "platform/ui/TableViewCell.h"

namespace browser {

class LMMultiValueSelectionViewController;

class LMMultiValueSelectionViewControllerDelegate {
public:
    virtual ~LMMultiValueSelectionViewControllerDelegate() = default;
    virtual void LMSelectValueControllerDidSelectString(LMMultiValueSelectionViewController& controller,
                                                        const std::string& value) = 0;
};

class LMMultiValueSelectionViewController : public LMPopupableTableViewController {
public:
    static std::shared_ptr<LMMultiValueSelectionViewController> create(
        platform::TableViewStyle style = platform::TableViewStyle::Plain,
        platform::TableViewCellAccessoryType accessory = platform::TableViewCellAccessoryType::None);
    using LMPopupableTableViewController::LMPopupableTableViewController;

    const std::vector<std::string>& valueList() const { return valueList_; }
    void setValueList(std::vector<std::string> values) { valueList_ = std::move(values); }
    const std::string& valueSelected() const { return valueSelected_; }
    void setValueSelected(const std::string& value) { valueSelected_ = value; }
    // The accessory of the rows that are not selected.
    platform::TableViewCellAccessoryType accessoryType() const { return _accessoryType; }
    void setAccessoryType(platform::TableViewCellAccessoryType type) { _accessoryType = type; }
    std::shared_ptr<LMMultiValueSelectionViewControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<LMMultiValueSelectionViewControllerDelegate> d) {
        delegate_ = std::move(d);
    }

    long numberOfSectionsInTableView(platform::TableView&) override { return 1; }
    long tableViewNumberOfRowsInSection(platform::TableView&, long section) override;
    std::shared_ptr<platform::TableViewCell> tableViewCellForRowAtIndexPath(
        platform::TableView& table, const platform::IndexPath& ip) override;
    std::optional<double> tableViewHeightForRowAtIndexPath(platform::TableView&,
                                                           const platform::IndexPath&) override {
        return 50;
    }
    void tableViewDidSelectRowAtIndexPath(platform::TableView&, const platform::IndexPath& ip) override;

private:
    std::vector<std::string> valueList_;
    std::string valueSelected_;
    platform::TableViewCellAccessoryType _accessoryType = platform::TableViewCellAccessoryType::None;
    std::weak_ptr<LMMultiValueSelectionViewControllerDelegate> delegate_;
};

}  // namespace browser

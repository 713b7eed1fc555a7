/*
 * Declares the category table, its cell and the delegate that hears about choices. The table is
 * its own data source and delegate, so it needs only a list, the mode flag and a reload from its
 * owner. Choices are announced without a payload, and the receiver asks the table for the selected
 * row or category.
 */
#pragma once
// The picker's left column: one 54-point row per category (and, in quick-link mode, an extra row to add a
// link by hand). The first row shown is chosen at once; the chosen row is kept in view.
#include <memory>
#include <optional>

#include "browser/subscribe/CategoryCollection.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"

namespace browser {

class CategoryTableView;

// Told of each choice, including the automatic first one and the manual-add row, so an implementer
// must check selectedRow() against the list's count before asking for a category.
class CategoryTableViewDelegate {
public:
    virtual ~CategoryTableViewDelegate() = default;
    virtual void handleSelectedCategoryChanged(CategoryTableView& table) = 0;
};

class CategoryTableCell : public platform::TableViewCell {
public:
    // Fixed sizes: layoutSubviews places the line and label by these and not by the cell's current
    // bounds.
    static constexpr double width() { return 156; }
    static constexpr double height() { return 54; }
    void initWithStyle(platform::TableViewCellStyle style, const std::string& reuseIdentifier) override;
    void layoutSubviews() override;
    void setSelected(bool selected, bool animated) override;

    const std::shared_ptr<CategoryData>& category() const { return _category; }
    void setCategory(std::shared_ptr<CategoryData> category);
    const std::shared_ptr<platform::ImageView>& footLine() const { return _footLine; }
    const std::shared_ptr<platform::Label>& categoryLabel() const { return _categoryLabel; }

private:
    std::shared_ptr<platform::ImageView> _footLine;
    std::shared_ptr<platform::Label> _categoryLabel;
    std::shared_ptr<CategoryData> _category;
};

class CategoryTableView : public platform::TableView,
                          public platform::TableViewDataSource,
                          public platform::TableViewDelegate {
public:
    // Has to stay equal to CategoryTableCell::width(), since the owner sizes the column by this
    // one and the cell lays itself out by the other.
    static constexpr double suggestedWidth() { return 156; }
    static std::shared_ptr<CategoryTableView> create(const platform::Rect& frame);
    void initWithFrame(const platform::Rect& frame) override;

    // Set it before the rows are loaded, because it changes the row count.
    bool isQuickLink = false;
    // Works once: building row 0 for the first time clears it.
    bool isFirstShowTable = true;
    const std::shared_ptr<CategoryCollectionWrapper>& categoryList() const { return _categoryList; }
    // Only stores the list; the rows change at the next reloadData().
    void setCategoryList(std::shared_ptr<CategoryCollectionWrapper> list) { _categoryList = std::move(list); }
    // Weak because the owner that acts as delegate holds this table by shared_ptr, and a strong
    // pointer back would keep both alive.
    std::weak_ptr<CategoryTableViewDelegate> delegateCategoryTableView;

    // The chosen category (after bringing its row into view); nullptr for none or the extra row.
    std::shared_ptr<CategoryData> selectedCategory();
    std::optional<long> selectedRow() const;
    void scrollTableToShowSelectedRow();
    // Touches visible cells only.
    void setCellFooterWithSelectedIndexPath(const platform::IndexPath& indexPath);
    // Chooses a row as a tap would.
    void chooseRow(long row);
    const std::shared_ptr<platform::ImageView>& manualAddIcoView() const { return _manualAddIcoView; }

    long tableViewNumberOfRowsInSection(platform::TableView&, long section) override;
    std::shared_ptr<platform::TableViewCell> tableViewCellForRowAtIndexPath(
        platform::TableView&, const platform::IndexPath& ip) override;
    std::optional<double> tableViewHeightForRowAtIndexPath(platform::TableView&,
                                                           const platform::IndexPath&) override {
        return CategoryTableCell::height();
    }
    std::shared_ptr<platform::View> tableViewViewForHeaderInSection(platform::TableView&, long) override;
    void tableViewWillDisplayCellForRowAtIndexPath(platform::TableView&, platform::TableViewCell& cell,
                                                   const platform::IndexPath& ip) override;
    void tableViewDidSelectRowAtIndexPath(platform::TableView&, const platform::IndexPath& ip) override;

private:
    // One view for the whole table, moved to whichever cell shows the extra row.
    std::shared_ptr<platform::ImageView> _manualAddIcoView;
    std::shared_ptr<CategoryCollectionWrapper> _categoryList;
};

}  // namespace browser

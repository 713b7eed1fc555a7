/*
 * Draws the category column and turns a choice in it into a call to its delegate. A tap,
 * chooseRow() and the automatic first choice all end in tableViewDidSelectRowAtIndexPath, which
 * swaps the manual-add icon, tells the delegate and then hides the lines around the chosen row.
 * The delegate reads the choice back through selectedRow() or selectedCategory(). The row index
 * equal to the category count stands for the extra quick-link row throughout.
 */
#include "browser/subscribe/views/CategoryTableView.h"

#include <cmath>

#include "browser/subscribe/views/SubscribeImages.h"
#include "platform/ui/Font.h"

namespace browser {

// ---------------------------------------------------------------- CategoryTableCell

void CategoryTableCell::initWithStyle(platform::TableViewCellStyle style,
                                      const std::string& reuseIdentifier) {
    platform::TableViewCell::initWithStyle(style, reuseIdentifier);
    auto selectedBackground = platform::ImageView::create();
    selectedBackground->setImage(subscribeImage("addrss_left_selected.png"));
    setSelectedBackgroundView(selectedBackground);
    _footLine = platform::ImageView::create();
    _footLine->setImage(subscribeImage("addrss_line_left.png"));
    addSubview(_footLine);
    _categoryLabel = platform::Label::create();
    _categoryLabel->setFont(platform::Font::systemFontOfSize(17));
    _categoryLabel->setTextColor(platform::Color::rgb255(58, 58, 58));
    _categoryLabel->setTextAlignment(platform::TextAlignment::Left);
    _categoryLabel->setBackgroundColor(std::nullopt);
    contentView()->addSubview(_categoryLabel);
}

void CategoryTableCell::layoutSubviews() {
    platform::TableViewCell::layoutSubviews();
    // The line fills the bottom two points of the 54-point row (52 to 54). The label starts at 45,
    // which leaves room for the manual-add icon that spans 15 to 37.
    _footLine->setFrame(platform::Rect(0, 52, width(), 2));
    _categoryLabel->setFrame(platform::Rect(45, 0, width() - 45, height()));
}

void CategoryTableCell::setSelected(bool selected, bool animated) {
    platform::TableViewCell::setSelected(selected, animated);
    _categoryLabel->setFont(selected ? platform::Font::boldSystemFontOfSize(17)
                                     : platform::Font::systemFontOfSize(17));
    _categoryLabel->setTextColor(selected ? platform::Color::whiteColor() : platform::Color::blackColor());
}

void CategoryTableCell::setCategory(std::shared_ptr<CategoryData> category) {
    _category = std::move(category);
    // A null category clears the text, so a reused cell does not keep its former name.
    _categoryLabel->setText(_category ? _category->name : std::string());
}

// ---------------------------------------------------------------- CategoryTableView

std::shared_ptr<CategoryTableView> CategoryTableView::create(const platform::Rect& frame) {
    auto table = platform::View::make<CategoryTableView>(frame);
    // The table becomes its own data source and delegate here and not in initWithFrame, because
    // both calls need the shared_ptr that owns it. A table made without create() would have no
    // rows.
    table->setDataSource(std::static_pointer_cast<platform::TableViewDataSource>(table));
    table->setDelegate(std::static_pointer_cast<platform::TableViewDelegate>(table));
    return table;
}

void CategoryTableView::initWithFrame(const platform::Rect& frame) {
    platform::TableView::initWithFrame(frame);
    setSeparatorStyle(platform::TableViewCellSeparatorStyle::None);
    if (auto pattern = subscribeImage("adrss_left_bg.png"))
        setBackgroundColor(platform::Color::patternImage(pattern));
    setSectionHeaderHeight(0);
    _manualAddIcoView = platform::ImageView::create(platform::Rect(15, 17, 22, 22));
    _manualAddIcoView->setImage(subscribeImage("manualAddCell_ico.png"));
}

long CategoryTableView::tableViewNumberOfRowsInSection(platform::TableView&, long) {
    long count = _categoryList ? static_cast<long>(_categoryList->count()) : 0;
    // The extra row is added only when there are categories: 5 give 6 rows, with row 5 the manual
    // one, while an empty or null list gives no rows at all.
    return isQuickLink && count > 0 ? count + 1 : count;
}

std::shared_ptr<platform::TableViewCell> CategoryTableView::tableViewCellForRowAtIndexPath(
    platform::TableView&, const platform::IndexPath& ip) {
    auto cell = std::dynamic_pointer_cast<CategoryTableCell>(
        dequeueReusableCellWithIdentifier("CategoryTableViewCell"));
    if (!cell)
        cell = platform::TableViewCell::makeWithStyle<CategoryTableCell>(
            platform::TableViewCellStyle::Default, "CategoryTableViewCell");
    long count = _categoryList ? static_cast<long>(_categoryList->count()) : 0;
    // Without quick-link mode the rows run from 0 to count - 1, so this branch is reached only for
    // the extra row. The text must be set after setCategory(nullptr), which blanks the label.
    if (ip.row == count) {
        cell->setCategory(nullptr);
        cell->categoryLabel()->setText(subscribeText("KLChannelList_ManualAdd"));
        cell->addSubview(_manualAddIcoView);
    } else {
        // The table has a single icon view. When the cell that held it is reused for a category,
        // the icon has to be taken off or it would stay beside the category's name.
        if (_manualAddIcoView->superview().get() == cell.get()) _manualAddIcoView->removeFromSuperview();
        cell->setCategory(_categoryList->objectAtIndex(static_cast<std::size_t>(ip.row)));
    }
    // A reused cell may still have its line hidden from an earlier choice, so it is shown again
    // first. The very first row 0 goes without it, as that row is about to be chosen on display.
    cell->footLine()->setHidden(false);
    if (isFirstShowTable && ip.row == 0) {
        cell->footLine()->setHidden(true);
        isFirstShowTable = false;
    }
    return cell;
}

std::shared_ptr<platform::View> CategoryTableView::tableViewViewForHeaderInSection(platform::TableView&,
                                                                                   long) {
    return platform::View::create();
}

void CategoryTableView::tableViewWillDisplayCellForRowAtIndexPath(platform::TableView&,
                                                                  platform::TableViewCell& cell,
                                                                  const platform::IndexPath& ip) {
    // With nothing selected, the row being displayed becomes the choice, normally the first one
    // after a load. Once a selection exists, later rows leave here, so scrolling never changes the
    // choice.
    if (indexPathForSelectedRow()) return;
    cell.setSelected(true, false);
    selectRowAtIndexPath(ip, false, platform::TableViewScrollPosition::None);
    // Called directly so that the icon, the delegate and the lines follow this choice just as they
    // follow a tap.
    tableViewDidSelectRowAtIndexPath(*this, ip);
}

void CategoryTableView::tableViewDidSelectRowAtIndexPath(platform::TableView&,
                                                         const platform::IndexPath& ip) {
    long count = _categoryList ? static_cast<long>(_categoryList->count()) : 0;
    _manualAddIcoView->setImage(
        subscribeImage(ip.row == count ? "manualAddCell_ico_selected.png" : "manualAddCell_ico.png"));
    if (auto d = delegateCategoryTableView.lock()) {
        d->handleSelectedCategoryChanged(*this);
        // Runs after the delegate call, and only when there is a live delegate; otherwise the
        // lines stay as they were.
        setCellFooterWithSelectedIndexPath(ip);
    }
}

void CategoryTableView::chooseRow(long row) {
    platform::IndexPath ip{0, row};
    selectRowAtIndexPath(ip, false, platform::TableViewScrollPosition::None);
    tableViewDidSelectRowAtIndexPath(*this, ip);
}

void CategoryTableView::setCellFooterWithSelectedIndexPath(const platform::IndexPath& chosen) {
    for (const platform::IndexPath& ip : indexPathsForVisibleRows())
        if (auto cell = std::dynamic_pointer_cast<CategoryTableCell>(cellForRowAtIndexPath(ip)))
            cell->footLine()->setHidden(ip.row == chosen.row || ip.row == chosen.row - 1);
}

std::optional<long> CategoryTableView::selectedRow() const {
    auto ip = indexPathForSelectedRow();
    return ip ? std::optional<long>(ip->row) : std::nullopt;
}

void CategoryTableView::scrollTableToShowSelectedRow() {
    auto row = selectedRow();
    if (!row) return;
    double r = CategoryTableCell::height() * static_cast<double>(*row + 1);
    double h = frame().height();
    // Here r is the bottom edge of the chosen row. A row that ends within the table's height
    // causes no scroll, and h > 0 keeps the division off a table that has no height yet. With h =
    // 600, row 11 ends at 648 and the offset becomes 648 - 600 + 40 = 88.
    if (h > 0 && r > h) setContentOffset(platform::Point{0, r - h * std::trunc(r / h) + 40}, true);
}

std::shared_ptr<CategoryData> CategoryTableView::selectedCategory() {
    // Asking for the category has a side effect: it may start an animated scroll.
    scrollTableToShowSelectedRow();
    auto row = selectedRow();
    if (!row || !_categoryList) return nullptr;
    return _categoryList->objectAtIndex(static_cast<std::size_t>(*row));
}

}  // namespace browser

#include "vexo/medialists/VXRecordViews.h"

#include "vexo/uikit/VXLayout.h"

namespace vexo {

using namespace platform;

void VXGridView::initWithFrame(const Rect& frame) {
    kit::GridView::initWithFrame(frame);
    auto self = std::static_pointer_cast<VXGridView>(sharedView());
    setDataSource(
        std::shared_ptr<kit::GridViewDataSource>(self, static_cast<kit::GridViewDataSource*>(this)));
    setDelegate(std::shared_ptr<kit::GridViewDelegate>(self, static_cast<kit::GridViewDelegate*>(this)));
}

void VXGridView::commitEditingStyle(int style, long index) {
    if (auto d = _actionDelegate.lock()) d->gridViewCommitEditingStyleForRowAtIndex(*this, style, index);
}

std::shared_ptr<kit::GridViewCell> VXGridView::gridViewCellForItemAtIndex(kit::GridView&, std::size_t index) {
    auto d = _actionDelegate.lock();
    return d ? d->gridViewCellForItemAtIndex(*this, static_cast<long>(index)) : nullptr;
}

Size VXGridView::portraitGridCellSizeForGridView(kit::GridView&) { return VXLayout::fileGridViewCellSize(); }

void VXGridView::gridViewDidSelectItemAtIndex(kit::GridView&, std::size_t index) {
    if (auto d = _actionDelegate.lock()) d->gridViewDidSelectItemAtIndex(*this, static_cast<long>(index));
}

void VXGridView::gridViewDidDeselectItemAtIndex(kit::GridView&, std::size_t index) {
    if (auto d = _actionDelegate.lock()) d->gridViewDidDeselectItemAtIndex(*this, static_cast<long>(index));
}

void VXGridView::scrollViewDidScroll(ScrollView&) {
    if (auto d = _actionDelegate.lock()) d->gridViewDidScroll(*this);
}

void VXGridView::scrollViewDidEndDragging(ScrollView&, bool decelerate) {
    if (auto d = _actionDelegate.lock()) d->gridViewDidEndDraggingWillDecelerate(*this, decelerate);
}

// ---- the list ----

void VXTableView::initWithFrame(const Rect& frame) {
    TableView::initWithFrame(frame);
    setAllowsSelectionDuringEditing(false);
    // Multiple-selection marks in edit mode.
    setAllowsMultipleSelectionDuringEditing(true);
    auto self = std::static_pointer_cast<VXTableView>(sharedView());
    setDataSource(std::shared_ptr<TableViewDataSource>(self, static_cast<TableViewDataSource*>(this)));
    setDelegate(std::shared_ptr<TableViewDelegate>(self, static_cast<TableViewDelegate*>(this)));
    setRowHeight(VXLayout::tableCellHeightForRow());
}

std::shared_ptr<TableViewCell> VXTableView::tableViewCellForRowAtIndexPath(TableView&, const IndexPath& ip) {
    auto d = _actionDelegate.lock();
    auto cell = d ? d->tableViewCellForRowAtIndexPath(*this, ip) : nullptr;
    return cell ? cell : TableViewCell::create(TableViewCellStyle::Default, "");
}

void VXTableView::tableViewCommitEditingStyleForRowAtIndexPath(TableView&, TableViewCellEditingStyle style,
                                                               const IndexPath& ip) {
    if (auto d = _actionDelegate.lock())
        d->tableViewCommitEditingStyleForRowAtIndexPath(*this, static_cast<int>(style), ip);
}

std::optional<double> VXTableView::tableViewHeightForRowAtIndexPath(TableView&, const IndexPath&) {
    return VXLayout::tableCellHeightForRow();
}

void VXTableView::tableViewDidSelectRowAtIndexPath(TableView&, const IndexPath& ip) {
    if (auto d = _actionDelegate.lock()) d->tableViewDidSelectRowAtIndexPath(*this, ip);
}

void VXTableView::tableViewDidDeselectRowAtIndexPath(TableView&, const IndexPath& ip) {
    if (auto d = _actionDelegate.lock()) d->tableViewDidDeselectRowAtIndexPath(*this, ip);
}

void VXTableView::scrollViewDidScroll(ScrollView&) {
    if (auto d = _actionDelegate.lock()) d->tableViewDidScroll(*this);
}

void VXTableView::scrollViewDidEndDragging(ScrollView&, bool decelerate) {
    if (auto d = _actionDelegate.lock()) d->tableViewDidEndDraggingWillDecelerate(*this, decelerate);
}

}  // namespace vexo

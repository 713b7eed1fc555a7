/*
 * Lays out equally sized cells in rows and holds cells only for the rows that meet the visible
 * area. Reloads, frame changes and scrolling all lead to layoutCells(), which queues the cells
 * that left the range and asks the data source for the missing ones. The item count and cell size
 * are read in reloadData() alone, so it has to run after the data changes. Selection is stored by
 * index, apart from the cells, and applyState() copies it onto a cell. A touch becomes a tap only
 * if it starts on an item and stays near its starting point.
 */
#include "kit/GridView.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/Touch.h"

namespace kit {

using namespace platform;

namespace {
constexpr double kTapSlop = 10;
}

void GridView::initWithFrame(const Rect& frame) {
    ScrollView::initWithFrame(frame);
    setAlwaysBounceVertical(true);
    setShowsHorizontalScrollIndicator(false);
}

void GridView::setDelegate(std::weak_ptr<GridViewDelegate> d) {
    gridDelegate_ = d;
    ScrollView::setDelegate(std::weak_ptr<ScrollViewDelegate>(d.lock()));
}

// Without a data source the count drops to 0 and the last cell size stays.
void GridView::reloadData() {
    auto ds = dataSource();
    count_ = ds ? ds->numberOfItemsInGridView(*this) : 0;
    if (ds) cellSize_ = ds->portraitGridCellSizeForGridView(*this);
    // Both sides are divisors in the column and row calculations, so neither may be zero or
    // negative.
    if (cellSize_.width <= 0) cellSize_.width = 1;
    if (cellSize_.height <= 0) cellSize_.height = 1;
    for (auto it = selected_.begin(); it != selected_.end();) it = *it >= count_ ? selected_.erase(it) : ++it;
    // Cells on screen are queued too, so the data source fills every visible index afresh, even
    // where the index itself still exists.
    auto old = std::move(visible_);
    visible_.clear();
    for (auto& [index, cell] : old) enqueue(cell);
    updateContentSize();
    layoutCells();
}

// Each surviving selected index moves down by the number of deleted indexes below it. With 2, 5
// and 7 selected and 1 and 5 deleted, 2 becomes 1, 5 is dropped and 7 becomes 5. The shift comes
// before reloadData(), which drops indexes by the new count and would otherwise lose 7 if only six
// items remained.
void GridView::deleteItemsAtIndices(const std::set<std::size_t>& indices, bool) {
    std::set<std::size_t> kept;
    for (std::size_t index : selected_) {
        if (indices.count(index)) continue;
        auto below = static_cast<std::size_t>(std::distance(indices.begin(), indices.lower_bound(index)));
        kept.insert(index - below);
    }
    selected_ = std::move(kept);
    reloadData();
}

std::shared_ptr<GridViewCell> GridView::dequeueReusableCellWithIdentifier(const std::string& identifier) {
    auto it = reuse_.find(identifier);
    if (it == reuse_.end() || it->second.empty()) return nullptr;
    auto cell = it->second.back();
    it->second.pop_back();
    cell->prepareForReuse();
    return cell;
}

std::shared_ptr<GridViewCell> GridView::cellForItemAtIndex(std::size_t index) const {
    auto it = visible_.find(index);
    return it == visible_.end() ? nullptr : it->second;
}

std::vector<std::shared_ptr<GridViewCell>> GridView::visibleCells() const {
    std::vector<std::shared_ptr<GridViewCell>> cells;
    for (const auto& [index, cell] : visible_) cells.push_back(cell);
    return cells;
}

std::optional<std::size_t> GridView::indexForCell(const GridViewCell* cell) const {
    for (const auto& [index, c] : visible_)
        if (c.get() == cell) return index;
    return std::nullopt;
}

// A grid narrower than one cell still gets one column, which keeps the divisions by the column
// count valid.
std::size_t GridView::numberOfColumns() const {
    auto columns = static_cast<std::size_t>(std::floor(bounds().width() / cellSize_.width));
    return std::max<std::size_t>(columns, 1);
}

Rect GridView::rectForItemAtIndex(std::size_t index) const {
    const std::size_t columns = numberOfColumns();
    // The spare width is shared between the columns and both edges. A width of 320 with cells 100
    // wide gives 3 columns and a gap of 20 / 4 = 5, so column 1 starts at 5 + 105 = 110. Rows have
    // no gap.
    const double gap = std::max(0.0, (bounds().width() - columns * cellSize_.width) / (columns + 1));
    const std::size_t row = index / columns, column = index % columns;
    return Rect(gap + column * (cellSize_.width + gap), row * cellSize_.height, cellSize_.width,
                cellSize_.height);
}

// The row follows from y, then the cells of that row are tested in turn. A point in a gap between
// columns, or past the last item of a part-filled row, gives no index.
std::optional<std::size_t> GridView::indexForItemAtPoint(Point p) const {
    if (p.y < 0 || cellSize_.height <= 0) return std::nullopt;
    const std::size_t columns = numberOfColumns();
    const auto row = static_cast<std::size_t>(p.y / cellSize_.height);
    for (std::size_t column = 0; column < columns; ++column) {
        std::size_t index = row * columns + column;
        if (index >= count_) break;
        if (rectForItemAtIndex(index).containsPoint(p)) return index;
    }
    return std::nullopt;
}

void GridView::scrollToItemAtIndex(std::size_t index, GridViewScrollPosition position, bool animated) {
    if (index >= count_ || position == GridViewScrollPosition::None) return;
    Rect r = rectForItemAtIndex(index);
    double y = r.y();
    if (position == GridViewScrollPosition::Middle) y = r.y() - (bounds().height() - r.height()) / 2;
    if (position == GridViewScrollPosition::Bottom) y = r.maxY() - bounds().height();
    // Items near either end can't reach the middle or the far edge, so the offset is held within
    // the scrollable range.
    y = std::clamp(y, minimumContentOffset().y, maximumContentOffset().y);
    setContentOffset(Point(contentOffset().x, y), animated);
}

void GridView::selectItemAtIndex(std::size_t index, bool animated, GridViewScrollPosition position) {
    if (index >= count_) return;
    if (!(editing_ && multipleDuringEditing_)) {
        // Iterates over a copy because deselectItemAtIndex() erases from selected_.
        for (std::size_t other : std::vector<std::size_t>(selected_.begin(), selected_.end()))
            if (other != index) deselectItemAtIndex(other, animated);
    }
    selected_.insert(index);
    if (auto cell = cellForItemAtIndex(index)) applyState(*cell, index, animated);
    scrollToItemAtIndex(index, position, animated);
}

void GridView::deselectItemAtIndex(std::size_t index, bool animated) {
    selected_.erase(index);
    if (auto cell = cellForItemAtIndex(index)) applyState(*cell, index, animated);
}

// Entering and leaving edit mode both drop the selection; setting the current mode again keeps it.
// Queued cells are not touched here and pick up the mode in applyState() when they return.
void GridView::setEditing(bool editing, bool animated) {
    if (editing_ == editing) return;
    editing_ = editing;
    selected_.clear();
    for (auto& [index, cell] : visible_) {
        cell->setEditing(editing, animated);
        applyState(*cell, index, animated);
    }
}

void GridView::applyState(GridViewCell& cell, std::size_t index, bool animated) {
    bool selected = isItemSelected(index);
    if (cell.isEditing() != editing_) cell.setEditing(editing_, animated);
    cell.setSelected(selected, animated);
    cell.showGlow(selected);
}

void GridView::layoutSubviews() {
    ScrollView::layoutSubviews();
    layoutCells();
}

void GridView::setFrame(const Rect& frame) {
    // The width decides the column count, so the content height and every cell's place may change
    // with the frame.
    ScrollView::setFrame(frame);
    updateContentSize();
    layoutCells();
}

void GridView::contentOffsetDidChange() { layoutCells(); }

void GridView::updateContentSize() {
    const std::size_t columns = numberOfColumns();
    // Rounds up so a part-filled row counts: 7 items in 3 columns give (7 + 2) / 3 = 3 rows, and
    // no items give 0.
    const std::size_t rows = (count_ + columns - 1) / columns;
    setContentSize(Size(bounds().width(), rows * cellSize_.height));
}

void GridView::enqueue(const std::shared_ptr<GridViewCell>& cell) {
    cell->removeFromSuperview();
    reuse_[cell->reuseIdentifier()].push_back(cell);
}

void GridView::layoutCells() {
    // Placing cells or calling the data source can lead back here; a nested pass would alter
    // visible_ while this one is still walking it.
    if (laying_) return;
    laying_ = true;
    const std::size_t columns = numberOfColumns();
    // A bounce past the top makes the offset negative, which must not be converted to an unsigned
    // row number.
    const double top = std::max(0.0, contentOffset().y), bottom = contentOffset().y + bounds().height();
    std::size_t first = static_cast<std::size_t>(top / cellSize_.height) * columns;
    // The end of the range is exclusive. At offset 250 with height 480, rows 100 high and 3
    // columns, first is 2 * 3 = 6 and last is 8 * 3 = 24, so items 6 to 23 are laid out, including
    // the rows cut by either edge.
    std::size_t last =
        bottom <= 0 ? 0 : static_cast<std::size_t>(std::ceil(bottom / cellSize_.height)) * columns;
    last = std::min(last, count_);
    for (auto it = visible_.begin(); it != visible_.end();) {
        if (it->first < first || it->first >= last) {
            enqueue(it->second);
            it = visible_.erase(it);
        } else {
            ++it;
        }
    }
    auto ds = dataSource();
    for (std::size_t index = first; ds && index < last; ++index) {
        // Creates an empty entry for a new index; it is erased again if the data source returns no
        // cell, so visible_ keeps no null cells and the next pass asks again.
        auto& cell = visible_[index];
        if (!cell) {
            cell = ds->gridViewCellForItemAtIndex(*this, index);
            if (!cell) {
                visible_.erase(index);
                continue;
            }
            applyState(*cell, index, false);
        }
        cell->setFrame(rectForItemAtIndex(index));
        if (cell->superview().get() != this) insertSubview(cell, 0);
    }
    laying_ = false;
}

// ---- touches ----

void GridView::touchesBegan(const TouchSet& touches, Event*) {
    touchStart_ = touches.front()->locationInView(this);
    touchedItem_ = indexForItemAtPoint(touchStart_);
}

void GridView::touchesMoved(const TouchSet& touches, Event*) {
    Point p = touches.front()->locationInView(this);
    // Once cleared, the item stays cleared for this touch, even if the finger returns to it.
    if (std::hypot(p.x - touchStart_.x, p.y - touchStart_.y) > kTapSlop) touchedItem_.reset();
}

void GridView::touchesEnded(const TouchSet&, Event*) {
    auto index = touchedItem_;
    touchedItem_.reset();
    // A reload during the touch may have shortened the list, so the index is checked against the
    // current count.
    if (index && *index < count_) tapItem(*index);
}

void GridView::touchesCancelled(const TouchSet&, Event*) { touchedItem_.reset(); }

// While editing, a tap toggles the item and reports which way it went. Outside editing it only
// calls the delegate's select method and leaves selected_ unchanged.
void GridView::tapItem(std::size_t index) {
    auto d = gridDelegate();
    if (editing_ && isItemSelected(index)) {
        deselectItemAtIndex(index, true);
        if (d) d->gridViewDidDeselectItemAtIndex(*this, index);
        return;
    }
    if (editing_) {
        selectItemAtIndex(index, true, GridViewScrollPosition::None);
    }
    if (d) d->gridViewDidSelectItemAtIndex(*this, index);
}

}  // namespace kit

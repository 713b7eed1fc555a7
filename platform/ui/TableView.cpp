/*
 * Shows sections of rows while keeping cells for little more than the rows on screen.
 * computeGeometry asks the data source and delegate for counts and heights and caches them in
 * sections_; layoutRows then compares that cache with the visible bounds, recycles cells that left
 * and requests the missing ones. Row changes are queued and applied together by applyUpdates,
 * which renumbers visible_ and selected_ to match, so the data source must already hold the new
 * data by then. Touches become a tap, a swipe to delete or a drag to reorder.
 */
#include "platform/ui/TableView.h"

#include <algorithm>
#include <cmath>

#include "platform/base/Log.h"
#include "platform/ui/Button.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"
#include "platform/ui/ViewAnimation.h"

namespace platform {

namespace {

constexpr double kGroupedGap = 10;
constexpr double kGroupedTitleHeader = 46;
constexpr double kGroupedTitleFooter = 30;
// A swipe needs more than this sideways and less than half of it vertically; the slop below is how
// far a finger may stray and still tap.
constexpr double kSwipeDistance = 30;
constexpr double kTapSlop = 10;

// Used when the delegate supplies no view. Plain titles get a nearly opaque band that keeps them
// readable over rows passing beneath.
std::shared_ptr<View> titleView(const std::string& title, TableViewStyle style, bool header) {
    auto label = Label::create();
    label->setText(title);
    if (style == TableViewStyle::Plain) {
        label->setFont(Font::boldSystemFontOfSize(18));
        label->setTextColor(Color::whiteColor());
        label->setBackgroundColor(Color::rgb255(144, 159, 170, 0.9));
    } else {
        label->setFont(header ? Font::boldSystemFontOfSize(17) : Font::systemFontOfSize(15));
        label->setTextColor(Color::rgb255(76, 86, 108));
        label->setBackgroundColor(std::nullopt);
        label->setTextAlignment(header ? TextAlignment::Left : TextAlignment::Center);
    }
    return label;
}

}  // namespace

// Header 10, two rows of 44 and footer 10 give 108. The rows are added up again on each call.
double TableView::Section::height() const {
    double h = header + footer;
    for (double r : rows) h += r;
    return h;
}

std::shared_ptr<TableView> TableView::create(const Rect& frame, TableViewStyle style) {
    auto t = make<TableView>(frame);
    t->initWithStyle(style);
    return t;
}

void TableView::initWithFrame(const Rect& frame) {
    ScrollView::initWithFrame(frame);
    setBackgroundColor(Color::whiteColor());
    setAlwaysBounceVertical(true);
}

// Must follow initWithFrame, whose white background it replaces for the grouped style.
void TableView::initWithStyle(TableViewStyle style) {
    style_ = style;
    if (style == TableViewStyle::Grouped) {
        setBackgroundColor(Color::rgb255(197, 204, 212));
        sectionHeaderHeight_ = kGroupedGap;
        sectionFooterHeight_ = kGroupedGap;
    }
}

void TableView::setDataSource(std::weak_ptr<TableViewDataSource> d) {
    dataSource_ = std::move(d);
    // Nothing is asked of the new source here; the next layout pass sees the cleared flag and
    // reloads.
    loaded_ = false;
    setNeedsLayout();
}

void TableView::setDelegate(std::weak_ptr<TableViewDelegate> d) {
    tableDelegate_ = d;
    // One object serves as both the table's and the scroll view's delegate.
    ScrollView::setDelegate(std::weak_ptr<ScrollViewDelegate>(d));
    if (loaded_) {
        // Heights can come from the delegate, so the cached ones are out of date; cells and
        // selection are kept.
        computeGeometry();
        layoutRows();
    }
}

void TableView::setRowHeight(double h) {
    rowHeight_ = h;
    if (loaded_) reloadData();
}
void TableView::setSectionHeaderHeight(double h) {
    sectionHeaderHeight_ = h;
    if (loaded_) reloadData();
}
void TableView::setSectionFooterHeight(double h) {
    sectionFooterHeight_ = h;
    if (loaded_) reloadData();
}

void TableView::setSeparatorStyle(TableViewCellSeparatorStyle s) {
    separatorStyle_ = s;
    // Only cells in use need this; others are configured when they come on screen.
    for (auto& [ip, cell] : visible_) configure(*cell, ip);
}

void TableView::setSeparatorColor(std::optional<Color> c) {
    separatorColor_ = std::move(c);
    for (auto& [ip, cell] : visible_) configure(*cell, ip);
}

void TableView::setBackgroundView(std::shared_ptr<View> v) {
    if (backgroundView_) backgroundView_->removeFromSuperview();
    backgroundView_ = std::move(v);
    // At the very back; layoutRows inserts cells at index 1 to stay above it.
    if (backgroundView_) insertSubview(backgroundView_, 0);
    setNeedsLayout();
}

void TableView::setTableHeaderView(std::shared_ptr<View> v) {
    if (tableHeaderView_) tableHeaderView_->removeFromSuperview();
    tableHeaderView_ = std::move(v);
    if (tableHeaderView_) addSubview(tableHeaderView_);
    if (loaded_) {
        // The view's frame height pushes all sections down, so it should be set before the view is
        // passed in.
        computeGeometry();
        layoutRows();
    }
}

void TableView::setTableFooterView(std::shared_ptr<View> v) {
    if (tableFooterView_) tableFooterView_->removeFromSuperview();
    tableFooterView_ = std::move(v);
    if (tableFooterView_) addSubview(tableFooterView_);
    if (loaded_) {
        computeGeometry();
        layoutRows();
    }
}

// ---- data and geometry ----

long TableView::numberOfRowsInSection(long section) const {
    // Answers from the cached geometry, not the data source. applyUpdates depends on this to
    // compare old counts with new ones.
    if (section < 0 || section >= numberOfSections()) return 0;
    return static_cast<long>(sections_[section].rows.size());
}

double TableView::rowMargin() const {
    if (style_ != TableViewStyle::Grouped) return 0;
    // A grouped table 320 wide gets margins of 10, one 768 wide gets 45.
    return bounds().width() > 400 ? 45 : 10;
}

void TableView::computeGeometry() {
    auto ds = dataSource();
    auto d = tableDelegate();
    // Built aside and swapped in at the end, so a callback that queries the table meanwhile sees
    // the previous geometry complete.
    std::vector<Section> next;
    long count = ds ? std::max(0L, ds->numberOfSectionsInTableView(*this)) : 0;
    double y = tableHeaderView_ ? tableHeaderView_->frame().height() : 0;
    bool grouped = style_ == TableViewStyle::Grouped;
    for (long s = 0; s < count; ++s) {
        Section sec;
        sec.y = y;
        std::string headerTitle = ds->tableViewTitleForHeaderInSection(*this, s);
        std::string footerTitle = ds->tableViewTitleForFooterInSection(*this, s);
        auto headerHeight = d ? d->tableViewHeightForHeaderInSection(*this, s) : std::nullopt;
        auto footerHeight = d ? d->tableViewHeightForFooterInSection(*this, s) : std::nullopt;
        // The delegate's height wins, then the height for a titled header, then the default. An
        // untitled plain section gets no header at all, an untitled grouped one keeps its gap.
        // Footers follow the same order.
        if (headerHeight)
            sec.header = *headerHeight;
        else if (!headerTitle.empty())
            sec.header = grouped ? kGroupedTitleHeader : sectionHeaderHeight_;
        else
            sec.header = grouped ? sectionHeaderHeight_ : 0;
        if (footerHeight)
            sec.footer = *footerHeight;
        else if (!footerTitle.empty())
            sec.footer = grouped ? kGroupedTitleFooter : sectionFooterHeight_;
        else
            sec.footer = grouped ? sectionFooterHeight_ : 0;
        // Negative counts, and negative heights below, are treated as 0.
        long rows = std::max(0L, ds->tableViewNumberOfRowsInSection(*this, s));
        sec.rows.reserve(rows);
        sec.starts.reserve(rows);
        double top = 0;
        for (long r = 0; r < rows; ++r) {
            auto h = d ? d->tableViewHeightForRowAtIndexPath(*this, {s, r}) : std::nullopt;
            sec.rows.push_back(std::max(0.0, h.value_or(rowHeight_)));
            // Starts are measured from the section's first row: heights 44, 60 and 44 give 0, 44
            // and 104. Being in ascending order, they can be searched by halving.
            sec.starts.push_back(top);
            top += sec.rows.back();
        }
        y += sec.height();
        next.push_back(std::move(sec));
    }
    sections_ = std::move(next);
    if (tableFooterView_) y += tableFooterView_->frame().height();
    setContentSize({bounds().width(), y});
}

// Drops the selection and all title views and reads everything afresh. Cells go to the reuse
// queue, so the final layoutRows can hand them back to the data source.
void TableView::reloadData() {
    loaded_ = true;
    // Comes first, because it finds the swiped cell through visible_.
    hideSwipeDelete();
    for (auto& [ip, cell] : visible_) enqueue(cell);
    visible_.clear();
    for (auto& [s, v] : headers_) v->removeFromSuperview();
    for (auto& [s, v] : footers_) v->removeFromSuperview();
    headers_.clear();
    footers_.clear();
    selected_.clear();
    computeGeometry();
    // The offset stays inside the new content.
    Point lo = minimumContentOffset(), hi = maximumContentOffset();
    Point o = contentOffset();
    Point clamped{std::clamp(o.x, lo.x, hi.x), std::clamp(o.y, lo.y, hi.y)};
    // With content shrunk to 600 in a view 400 high and no insets, an offset of 900 becomes 200.
    // During a drag the offset is left to the finger.
    if (clamped != o && !isDragging()) setContentOffset(clamped);
    layoutRows();
}

Rect TableView::rectForHeaderInSection(long section) const {
    if (section < 0 || section >= numberOfSections()) return Rect::zero();
    const Section& s = sections_[section];
    return Rect(0, s.y, bounds().width(), s.header);
}

Rect TableView::rectForFooterInSection(long section) const {
    if (section < 0 || section >= numberOfSections()) return Rect::zero();
    const Section& s = sections_[section];
    // A section at 100 with height 108 and footer 10 has its footer at 198.
    return Rect(0, s.y + s.height() - s.footer, bounds().width(), s.footer);
}

Rect TableView::rectForSection(long section) const {
    if (section < 0 || section >= numberOfSections()) return Rect::zero();
    const Section& s = sections_[section];
    return Rect(0, s.y, bounds().width(), s.height());
}

// An unknown path gives the zero rectangle, which other methods here test for as "no such row".
// For a section at 100 with header 10, a row starting at 44 lies at 154.
Rect TableView::rectForRowAtIndexPath(const IndexPath& ip) const {
    if (ip.section < 0 || ip.section >= numberOfSections()) return Rect::zero();
    const Section& s = sections_[ip.section];
    if (ip.row < 0 || ip.row >= static_cast<long>(s.rows.size())) return Rect::zero();
    double y = s.y + s.header + s.starts[ip.row];
    double m = rowMargin();
    return Rect(m, y, bounds().width() - 2 * m, s.rows[ip.row]);
}

// Returns paths in ascending order. Sections outside the rectangle are skipped whole.
std::vector<IndexPath> TableView::indexPathsForRowsInRect(const Rect& rect) const {
    std::vector<IndexPath> out;
    for (long si = 0; si < numberOfSections(); ++si) {
        const Section& s = sections_[si];
        if (s.y > rect.maxY() || s.y + s.height() < rect.minY()) continue;
        // The first row ending below the rectangle's top, found by halving.
        double base = s.y + s.header;
        // upper_bound finds the first start past the offset, and the row before it covers the
        // offset. For starts 0, 44 and 104 and offset 50 it stops at index 2, giving row 1; a
        // negative offset gives row 0.
        auto it = std::upper_bound(s.starts.begin(), s.starts.end(), rect.minY() - base);
        long r = std::max(0L, static_cast<long>(it - s.starts.begin()) - 1);
        for (; r < static_cast<long>(s.rows.size()); ++r) {
            double y = base + s.starts[r], h = s.rows[r];
            if (y >= rect.maxY()) break;
            // Rows that merely touch the top edge, and rows of no height, are left out.
            if (y + h > rect.minY() && h > 0) out.push_back({si, r});
        }
    }
    return out;
}

std::optional<IndexPath> TableView::indexPathForRowAtPoint(Point p) const {
    double m = rowMargin();
    // Points in the grouped side margins belong to no row.
    if (p.x < m || p.x > bounds().width() - m) return std::nullopt;
    for (const auto& ip : indexPathsForRowsInRect(Rect(p.x, p.y, 1, 0.001)))
        if (rectForRowAtIndexPath(ip).containsPoint(p)) return ip;
    return std::nullopt;
}

// Null for a row that exists but has no cell at the moment.
std::shared_ptr<TableViewCell> TableView::cellForRowAtIndexPath(const IndexPath& ip) const {
    auto it = visible_.find(ip);
    return it == visible_.end() ? nullptr : it->second;
}

std::vector<std::shared_ptr<TableViewCell>> TableView::visibleCells() const {
    std::vector<std::shared_ptr<TableViewCell>> out;
    // visible_ is ordered by path, so the cells come out from top to bottom.
    for (auto& [ip, cell] : visible_) out.push_back(cell);
    return out;
}

std::vector<IndexPath> TableView::indexPathsForVisibleRows() const {
    std::vector<IndexPath> out;
    for (auto& [ip, cell] : visible_) out.push_back(ip);
    return out;
}

// Found by identity, so the answer follows the cell when updates renumber the rows.
std::optional<IndexPath> TableView::indexPathForCell(const TableViewCell* cell) const {
    for (auto& [ip, c] : visible_)
        if (c.get() == cell) return ip;
    return std::nullopt;
}

std::shared_ptr<View> TableView::headerViewForSection(long section) const {
    auto it = headers_.find(section);
    return it == headers_.end() ? nullptr : it->second;
}

std::shared_ptr<View> TableView::footerViewForSection(long section) const {
    auto it = footers_.find(section);
    return it == footers_.end() ? nullptr : it->second;
}

// Null when no cell with this identifier is waiting, and then the data source has to create one.
// Leftover selection and highlight are cleared before the cell's own reset runs.
std::shared_ptr<TableViewCell> TableView::dequeueReusableCellWithIdentifier(const std::string& identifier) {
    auto it = reuse_.find(identifier);
    if (it == reuse_.end() || it->second.empty()) return nullptr;
    auto cell = it->second.back();
    it->second.pop_back();
    cell->setSelected(false, false);
    cell->setHighlighted(false, false);
    cell->prepareForReuse();
    return cell;
}

// The actions are cleared so that a waiting cell cannot act for the row it used to show. A cell
// without an identifier is not kept for reuse.
void TableView::enqueue(const std::shared_ptr<TableViewCell>& cell) {
    cell->removeFromSuperview();
    cell->hideDeleteConfirmation();
    cell->setEditingControlAction({});
    cell->setAccessoryButtonAction({});
    if (!cell->reuseIdentifier().empty()) reuse_[cell->reuseIdentifier()].push_back(cell);
}

// Brings a cell in line with the table's state and the delegate's answers for its row. It runs
// again on visible cells when editing or separator settings change, so it must give the same
// result when repeated.
void TableView::configure(TableViewCell& cell, const IndexPath& ip) {
    auto d = tableDelegate();
    auto ds = dataSource();
    bool canEdit = ds && ds->tableViewCanEditRowAtIndexPath(*this, ip);
    // Without a delegate, an editable row gets Delete; a row that cannot be edited gets None.
    auto style = canEdit && d
                     ? d->tableViewEditingStyleForRowAtIndexPath(*this, ip)
                     : (canEdit ? TableViewCellEditingStyle::Delete : TableViewCellEditingStyle::None);
    bool multiple = editing_ && allowsMultipleSelectionDuringEditing_ && canEdit;
    cell.setEditingStyle(style, multiple);
    cell.setShowsReorderControl(canEdit && ds && ds->tableViewCanMoveRowAtIndexPath(*this, ip));
    cell.setShouldIndentWhileEditing(!d || d->tableViewShouldIndentWhileEditingRowAtIndexPath(*this, ip));
    if (d) cell.setIndentationLevel(d->tableViewIndentationLevelForRowAtIndexPath(*this, ip));
    cell.setEditing(editing_ && canEdit, false);
    if (separatorStyle_ == TableViewCellSeparatorStyle::None)
        cell.setSeparatorColor(std::nullopt);
    else
        cell.setSeparatorColor(separatorColor_.value_or(Color::colorWithWhite(0.88)));
    // selected_ is the record of selection, so a row that scrolls away and returns looks selected
    // again.
    cell.setSelected(std::find(selected_.begin(), selected_.end(), ip) != selected_.end(), false);
    // The cell stores these callbacks and the table holds the cell, so strong pointers would form
    // a cycle.
    std::weak_ptr<View> weakTable = sharedView();
    std::weak_ptr<View> weakCell = cell.sharedView();
    // Looks the path up when the control is used, as the one known now may be renumbered by later
    // insertions and deletions.
    auto rowOf = [weakTable, weakCell]() -> std::optional<IndexPath> {
        auto t = weakTable.lock();
        auto c = weakCell.lock();
        if (!t || !c) return std::nullopt;
        return static_cast<TableView*>(t.get())->indexPathForCell(static_cast<TableViewCell*>(c.get()));
    };
    cell.setEditingControlAction([weakTable, weakCell, rowOf] {
        auto t = std::static_pointer_cast<TableView>(weakTable.lock());
        auto c = std::static_pointer_cast<TableViewCell>(weakCell.lock());
        auto ip = rowOf();
        if (!t || !c || !ip) return;
        // When several rows may be selected, the control acts as a tap. Otherwise Insert commits
        // at once, while Delete first asks for confirmation.
        if (t->editing_ && t->allowsMultipleSelectionDuringEditing_) {
            t->tapRow(*ip);
        } else if (c->editingStyle() == TableViewCellEditingStyle::Insert) {
            t->commit(TableViewCellEditingStyle::Insert, *ip);
        } else if (c->editingStyle() == TableViewCellEditingStyle::Delete) {
            // A second press on the control takes the confirmation back.
            if (c->showingDeleteConfirmation()) {
                c->hideDeleteConfirmation();
                return;
            }
            auto d = t->tableDelegate();
            std::string title =
                d ? d->tableViewTitleForDeleteConfirmationButtonForRowAtIndexPath(*t, *ip) : "Delete";
            c->showDeleteConfirmation(title, [weakTable, rowOf] {
                auto tt = std::static_pointer_cast<TableView>(weakTable.lock());
                if (auto row = rowOf(); tt && row) tt->commit(TableViewCellEditingStyle::Delete, *row);
            });
        }
    });
    cell.setAccessoryButtonAction([weakTable, rowOf] {
        auto t = std::static_pointer_cast<TableView>(weakTable.lock());
        auto ip = rowOf();
        if (!t || !ip) return;
        if (auto d = t->tableDelegate()) d->tableViewAccessoryButtonTappedForRowWithIndexPath(*t, *ip);
    });
}

void TableView::layoutSubviews() {
    ScrollView::layoutSubviews();
    // The first layout pass does the initial load, and reloadData ends with layoutRows itself.
    if (!loaded_) {
        reloadData();
        return;
    }
    // After a resize the content follows the new width; the row heights are not asked for again.
    if (contentSize().width != bounds().width()) setContentSize({bounds().width(), contentSize().height});
    layoutRows();
}

void TableView::contentOffsetDidChange() {
    if (loaded_) layoutRows();
}

void TableView::layoutRows() {
    // A callback that scrolls the table leads back here through contentOffsetDidChange, and a
    // nested pass would change visible_ in mid-loop.
    if (inLayout_) return;
    inLayout_ = true;
    // Data source and delegate calls below could release the table.
    auto keep = sharedView();
    Rect b = bounds();
    if (backgroundView_) backgroundView_->setFrame(b);
    if (tableHeaderView_) {
        Rect f = tableHeaderView_->frame();
        tableHeaderView_->setFrame(Rect(0, 0, b.width(), f.height()));
    }
    if (tableFooterView_) {
        Rect f = tableFooterView_->frame();
        tableFooterView_->setFrame(Rect(0, contentSize().height - f.height(), b.width(), f.height()));
    }
    auto wanted = indexPathsForRowsInRect(b);
    // Cells scrolled away go to the reuse queue first, so the rows coming in can take them.
    for (auto it = visible_.begin(); it != visible_.end();) {
        // The dragged row keeps its cell even when its own slot has scrolled out, or the drag
        // would lose its view.
        bool keepRow = std::find(wanted.begin(), wanted.end(), it->first) != wanted.end() ||
                       (reorderRow_ && *reorderRow_ == it->first);
        if (!keepRow) {
            // Must precede the erase, since it looks the cell up in visible_.
            if (swipeRow_ && *swipeRow_ == it->first) hideSwipeDelete();
            enqueue(it->second);
            it = visible_.erase(it);
        } else {
            ++it;
        }
    }
    auto ds = dataSource();
    auto d = tableDelegate();
    for (const auto& ip : wanted) {
        auto cell = cellForRowAtIndexPath(ip);
        Rect r = rectForRowAtIndexPath(ip);
        if (!cell) {
            if (!ds) break;
            cell = ds->tableViewCellForRowAtIndexPath(*this, ip);
            if (!cell) {
                // A data source that gives no cell gets an empty row rather than a crash.
                log::error("table view: no cell for row {} in section {}", ip.row, ip.section);
                cell = TableViewCell::create(TableViewCellStyle::Default, "");
            }
            // Recorded before the delegate hears of it, so lookups by cell or by path already
            // succeed in its callback.
            visible_[ip] = cell;
            configure(*cell, ip);
            cell->setFrame(r);
            if (d) d->tableViewWillDisplayCellForRowAtIndexPath(*this, *cell, ip);
            size_t index = backgroundView_ ? 1 : 0;
            insertSubview(cell, index);
        } else if (!(reorderRow_ && *reorderRow_ == ip)) {
            // The dragged row is passed over here because touchesMoved sets its frame.
            cell->setFrame(r);
        }
        cell->layoutIfNeeded();
    }
    // Last, so that titles are brought in front of cells just inserted.
    layoutHeaders();
    inLayout_ = false;
}

// Keeps header and footer views only for sections on screen. A cached view is reused until its
// section leaves, so the delegate is not asked for a new one at every scroll step.
void TableView::layoutHeaders() {
    Rect b = bounds();
    auto ds = dataSource();
    auto d = tableDelegate();
    double m = rowMargin();
    for (long si = 0; si < numberOfSections(); ++si) {
        const Section& s = sections_[si];
        bool onScreen = s.y < b.maxY() && s.y + s.height() > b.minY();
        for (int which = 0; which < 2; ++which) {
            auto& cache = which == 0 ? headers_ : footers_;
            double h = which == 0 ? s.header : s.footer;
            auto it = cache.find(si);
            // A height of 0 hides the title even if there is text for it.
            if (!onScreen || h <= 0) {
                if (it != cache.end()) {
                    it->second->removeFromSuperview();
                    cache.erase(it);
                }
                continue;
            }
            std::shared_ptr<View> v;
            if (it != cache.end()) {
                v = it->second;
            } else {
                v = d ? (which == 0 ? d->tableViewViewForHeaderInSection(*this, si)
                                    : d->tableViewViewForFooterInSection(*this, si))
                      : nullptr;
                if (!v && ds) {
                    std::string title = which == 0 ? ds->tableViewTitleForHeaderInSection(*this, si)
                                                   : ds->tableViewTitleForFooterInSection(*this, si);
                    if (!title.empty()) v = titleView(title, style_, which == 0);
                }
                // Neither a view nor a title: the space stays as an empty gap.
                if (!v) continue;
                cache[si] = v;
            }
            Rect r = which == 0 ? rectForHeaderInSection(si) : rectForFooterInSection(si);
            if (style_ == TableViewStyle::Grouped &&
                !(d && (which == 0 ? d->tableViewViewForHeaderInSection(*this, si) : nullptr))) {
                // With margin 10 in a width of 320 this gives x 20 and width 280. Delegate header
                // views keep the full width.
                r = Rect(m + 10, r.y(), std::max(0.0, r.width() - 2 * m - 20), r.height());
            }
            if (style_ == TableViewStyle::Plain && which == 0) {
                // Plain headers float at the top while their section is on screen.
                double top = b.y() + contentInset().top;
                double end = s.y + s.height() - r.height();
                // For a section at 100, 300 high with a header of 22, the header may lie between
                // 100 and 378. A top of 250 puts it at 250; a top of 390 leaves it at 378, pushed
                // out by the section's end. The inner max keeps the upper bound from falling below
                // the lower, which clamp requires.
                r.origin.y = std::clamp(top, s.y, std::max(s.y, end));
            }
            v->setFrame(r);
            if (v->superview().get() != this) addSubview(v);
            bringSubviewToFront(v.get());
        }
    }
}

// ---- scrolling to rows ----

void TableView::scrollToRowAtIndexPath(const IndexPath& ip, TableViewScrollPosition position, bool animated) {
    // A row that does not exist leaves the offset alone.
    Rect r = rectForRowAtIndexPath(ip);
    if (r.isZero()) return;
    Rect b = bounds();
    Point o = contentOffset();
    switch (position) {
        case TableViewScrollPosition::Top:
            o.y = r.y();
            break;
        case TableViewScrollPosition::Middle:
            o.y = r.midY() - b.height() / 2;
            break;
        case TableViewScrollPosition::Bottom:
            o.y = r.maxY() - b.height();
            break;
        case TableViewScrollPosition::None:
            // Here the scroll view decides how far to move to bring the row into view.
            scrollRectToVisible(r, animated);
            return;
    }
    Point lo = minimumContentOffset(), hi = maximumContentOffset();
    // Rows near the ends cannot reach the asked position: centring a row with middle 176 in a view
    // 400 high asks for -24, which becomes the minimum offset.
    o.y = std::clamp(o.y, lo.y, hi.y);
    if (o != contentOffset()) setContentOffset(o, animated);
}

// ---- selection ----

std::optional<IndexPath> TableView::indexPathForSelectedRow() const {
    if (selected_.empty()) return std::nullopt;
    // selected_ is in order of selection, so the smallest path is the topmost row.
    return *std::min_element(selected_.begin(), selected_.end());
}

std::vector<IndexPath> TableView::indexPathsForSelectedRows() const {
    auto out = selected_;
    std::sort(out.begin(), out.end());
    return out;
}

void TableView::setAllowsMultipleSelectionDuringEditing(bool a) {
    allowsMultipleSelectionDuringEditing_ = a;
    for (auto& [ip, cell] : visible_) configure(*cell, ip);
}

void TableView::selectRowAtIndexPath(const IndexPath& ip, bool animated, TableViewScrollPosition position) {
    if (rectForRowAtIndexPath(ip).isZero()) return;
    // Selection from code sends the delegate no will or did calls, unlike userSelect.
    bool multiple = editing_ ? allowsMultipleSelectionDuringEditing_ : allowsMultipleSelection_;
    if (!multiple) {
        // Loops over a copy, because deselecting erases from selected_.
        for (auto& other : std::vector<IndexPath>(selected_))
            if (other != ip) deselectRowAtIndexPath(other, animated);
    }
    if (std::find(selected_.begin(), selected_.end(), ip) == selected_.end()) selected_.push_back(ip);
    if (auto cell = cellForRowAtIndexPath(ip)) cell->setSelected(true, animated);
    if (position != TableViewScrollPosition::None) scrollToRowAtIndexPath(ip, position, animated);
}

void TableView::deselectRowAtIndexPath(const IndexPath& ip, bool animated) {
    std::erase(selected_, ip);
    if (auto cell = cellForRowAtIndexPath(ip)) cell->setSelected(false, animated);
}

// Selection by tap. The delegate may return another row or none, and is told once the change is
// made.
void TableView::userSelect(const IndexPath& ip) {
    auto keep = sharedView();
    auto d = tableDelegate();
    std::optional<IndexPath> target = d ? d->tableViewWillSelectRowAtIndexPath(*this, ip) : ip;
    if (!target || rectForRowAtIndexPath(*target).isZero()) return;
    bool multiple = editing_ ? allowsMultipleSelectionDuringEditing_ : allowsMultipleSelection_;
    // Earlier rows are deselected first. The delegate can refuse that too, and then the old row
    // stays selected beside the new one.
    if (!multiple)
        for (auto& other : std::vector<IndexPath>(selected_))
            if (other != *target) userDeselect(other);
    if (std::find(selected_.begin(), selected_.end(), *target) == selected_.end())
        selected_.push_back(*target);
    if (auto cell = cellForRowAtIndexPath(*target)) cell->setSelected(true, false);
    if (d) d->tableViewDidSelectRowAtIndexPath(*this, *target);
}

void TableView::userDeselect(const IndexPath& ip) {
    auto d = tableDelegate();
    std::optional<IndexPath> target = d ? d->tableViewWillDeselectRowAtIndexPath(*this, ip) : ip;
    if (!target) return;
    // Acts on the row the delegate returned, which need not be the one passed in.
    deselectRowAtIndexPath(*target, false);
    if (d) d->tableViewDidDeselectRowAtIndexPath(*this, *target);
}

void TableView::tapRow(const IndexPath& ip) {
    bool multiple;
    if (editing_) {
        if (!allowsSelectionDuringEditing_ && !allowsMultipleSelectionDuringEditing_) return;
        multiple = allowsMultipleSelectionDuringEditing_;
    } else {
        if (!allowsSelection_ && !allowsMultipleSelection_) return;
        multiple = allowsMultipleSelection_;
    }
    bool isSelected = std::find(selected_.begin(), selected_.end(), ip) != selected_.end();
    // Only multiple selection toggles. In single mode, tapping the selected row selects it again
    // and the delegate is told again.
    if (multiple && isSelected)
        userDeselect(ip);
    else
        userSelect(ip);
}

// ---- editing ----

void TableView::setEditing(bool editing, bool animated) {
    // An open swipe button closes even when the mode stays the same.
    hideSwipeDelete();
    if (editing_ == editing) return;
    editing_ = editing;
    // Selections made in one mode do not carry into the other.
    for (auto& ip : std::vector<IndexPath>(selected_)) deselectRowAtIndexPath(ip, false);
    for (auto& [ip, cell] : visible_) {
        configure(*cell, ip);
        // A row whose style is None still enters editing if several rows may be selected.
        // configure has applied its state without animation; this call passes on the caller's
        // choice.
        cell->setEditing(editing && cell->editingStyle() != TableViewCellEditingStyle::None
                             ? true
                             : editing && allowsMultipleSelectionDuringEditing_,
                         animated);
        cell->layoutIfNeeded();
    }
}

// Hands the edit to the data source, which is expected to change its data and then report the row
// change.
void TableView::commit(TableViewCellEditingStyle style, const IndexPath& ip) {
    auto keep = sharedView();
    bool swiped = swipeRow_.has_value();
    if (auto cell = cellForRowAtIndexPath(ip)) cell->hideDeleteConfirmation();
    // Cleared before the data source runs: its row deletion reaches hideSwipeDelete, which would
    // otherwise report the end of editing a second time.
    swipeRow_.reset();
    if (auto ds = dataSource()) ds->tableViewCommitEditingStyleForRowAtIndexPath(*this, style, ip);
    if (swiped)
        if (auto d = tableDelegate()) d->tableViewDidEndEditingRowAtIndexPath(*this, ip);
}

void TableView::hideSwipeDelete() {
    if (!swipeRow_) return;
    auto ip = *swipeRow_;
    // Reset before the calls below, so a nested call returns at once and the delegate is told
    // once.
    swipeRow_.reset();
    if (auto cell = cellForRowAtIndexPath(ip)) cell->hideDeleteConfirmation();
    if (auto d = tableDelegate()) d->tableViewDidEndEditingRowAtIndexPath(*this, ip);
}

// ---- updates ----

void TableView::beginUpdates() { ++updateDepth_; }

// Blocks may nest: going from depth 2 to 1 applies nothing, and the step to 0 applies the whole
// batch.
void TableView::endUpdates() {
    if (updateDepth_ > 0) --updateDepth_;
    if (updateDepth_ == 0) applyUpdates();
}

void TableView::queue(Update u, TableViewRowAnimation animation) {
    pending_.push_back(std::move(u));
    pendingAnimations_.push_back(animation);
    // Outside a block the change takes effect at once, so the data must already have been changed.
    if (updateDepth_ == 0) applyUpdates();
}

void TableView::insertRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation animation) {
    queue({Update::InsertRows, paths, {}, {}, {}}, animation);
}
void TableView::deleteRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation animation) {
    queue({Update::DeleteRows, paths, {}, {}, {}}, animation);
}
void TableView::reloadRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation animation) {
    queue({Update::ReloadRows, paths, {}, {}, {}}, animation);
}
void TableView::insertSections(const std::vector<long>& sections, TableViewRowAnimation animation) {
    queue({Update::InsertSections, {}, sections, {}, {}}, animation);
}
void TableView::deleteSections(const std::vector<long>& sections, TableViewRowAnimation animation) {
    queue({Update::DeleteSections, {}, sections, {}, {}}, animation);
}
void TableView::reloadSections(const std::vector<long>& sections, TableViewRowAnimation animation) {
    queue({Update::ReloadSections, {}, sections, {}, {}}, animation);
}
// Queued as None, so a move on its own is laid out without animation.
void TableView::moveRowAtIndexPath(const IndexPath& from, const IndexPath& to) {
    queue({Update::Move, {}, {}, from, to}, TableViewRowAnimation::None);
}

void TableView::applyUpdates() {
    // Taken out first, so a change queued by a callback below starts a new batch.
    auto updates = std::move(pending_);
    auto animations = std::move(pendingAnimations_);
    pending_.clear();
    pendingAnimations_.clear();
    if (updates.empty()) return;
    if (!loaded_) {
        // Nothing has been read yet, so a plain load picks up the new data.
        reloadData();
        return;
    }
    // Deletions and reloads name old positions; insertions and move targets name new ones.
    std::vector<long> deletedSections, insertedSections, reloadedSections;
    std::vector<IndexPath> deletedRows, insertedRows, reloadedRows;
    std::vector<std::pair<IndexPath, IndexPath>> moves;
    for (auto& u : updates) {
        switch (u.kind) {
            case Update::InsertRows:
                insertedRows.insert(insertedRows.end(), u.paths.begin(), u.paths.end());
                break;
            case Update::DeleteRows:
                deletedRows.insert(deletedRows.end(), u.paths.begin(), u.paths.end());
                break;
            case Update::ReloadRows:
                reloadedRows.insert(reloadedRows.end(), u.paths.begin(), u.paths.end());
                break;
            case Update::InsertSections:
                insertedSections.insert(insertedSections.end(), u.sections.begin(), u.sections.end());
                break;
            case Update::DeleteSections:
                deletedSections.insert(deletedSections.end(), u.sections.begin(), u.sections.end());
                break;
            case Update::ReloadSections:
                reloadedSections.insert(reloadedSections.end(), u.sections.begin(), u.sections.end());
                break;
            case Update::Move:
                moves.push_back({u.from, u.to});
                break;
        }
    }
    auto has = [](const auto& v, const auto& x) { return std::find(v.begin(), v.end(), x) != v.end(); };
    // Insertions are applied in ascending order, as each one shifts the positions compared with
    // the next.
    std::sort(insertedSections.begin(), insertedSections.end());
    // Maps an old section number to its new one, or to none if deleted. With section 1 deleted and
    // a new one inserted at 1, old section 2 first becomes 1 and is then pushed back to 2.
    auto mapSection = [&](long s) -> std::optional<long> {
        if (has(deletedSections, s)) return std::nullopt;
        long ns =
            s - std::count_if(deletedSections.begin(), deletedSections.end(), [&](long d) { return d < s; });
        for (long ins : insertedSections)
            if (ins <= ns) ++ns;
        return ns;
    };
    // Rows whose present cell cannot simply be carried over: deleted, reloaded or moved.
    auto gone = [&](const IndexPath& ip) {
        return has(deletedRows, ip) || has(reloadedRows, ip) || has(reloadedSections, ip.section) ||
               std::any_of(moves.begin(), moves.end(), [&](const auto& m) { return m.first == ip; });
    };
    // Maps an old row to its new position. With row 2 deleted and rows inserted at 0 and 1, old
    // row 5 drops to 4, then rises to 5 and 6. Reloaded rows map to none, so they lose both cell
    // and selection.
    auto mapRow = [&](const IndexPath& ip) -> std::optional<IndexPath> {
        // A moved row goes exactly to its named target; the shifts below do not apply to it.
        for (auto& m : moves)
            if (m.first == ip) return m.second;
        auto ns = mapSection(ip.section);
        if (!ns || gone(ip)) return std::nullopt;
        long r = ip.row;
        for (auto& d : deletedRows)
            if (d.section == ip.section && d.row < ip.row) --r;
        for (auto& m : moves)
            if (m.first.section == ip.section && m.first.row < ip.row) --r;
        std::vector<long> added;
        for (auto& i : insertedRows)
            if (i.section == *ns) added.push_back(i.row);
        // Move targets push other rows down just as insertions do.
        for (auto& m : moves)
            if (m.second.section == *ns) added.push_back(m.second.row);
        std::sort(added.begin(), added.end());
        for (long a : added)
            if (a <= r) ++r;
        return IndexPath{*ns, r};
    };

    // The data source's new counts must agree with the changes; a mismatch reloads everything instead.
    auto ds = dataSource();
    long newSections = ds ? ds->numberOfSectionsInTableView(*this) : 0;
    long expectedSections = numberOfSections() - static_cast<long>(deletedSections.size()) +
                            static_cast<long>(insertedSections.size());
    bool consistent = newSections == expectedSections;
    for (long s = 0; consistent && s < numberOfSections(); ++s) {
        auto ns = mapSection(s);
        // Deleted and reloaded sections have no old count that must match.
        if (!ns || has(reloadedSections, s)) continue;
        long expected = numberOfRowsInSection(s);
        // Each comparison counts as 0 or 1: five rows with two deleted and one inserted must now
        // be four. A row named twice is counted twice and so ends in a full reload.
        for (auto& d : deletedRows) expected -= d.section == s;
        for (auto& m : moves) expected -= m.first.section == s;
        for (auto& i : insertedRows) expected += i.section == *ns;
        for (auto& m : moves) expected += m.second.section == *ns;
        if (ds->tableViewNumberOfRowsInSection(*this, *ns) != expected) consistent = false;
    }
    lastAnimations_ = animations;
    if (!consistent) {
        log::error("table view: the data source's counts do not match the update; reloading");
        reloadData();
        return;
    }
    // Done while visible_ still uses the old positions that swipeRow_ refers to.
    hideSwipeDelete();
    // A separate map, because renumbering in place could overwrite a cell not yet handled.
    std::map<IndexPath, std::shared_ptr<TableViewCell>> moved;
    for (auto& [ip, cell] : visible_) {
        if (auto m = mapRow(ip))
            moved[*m] = cell;
        else
            enqueue(cell);
    }
    visible_ = std::move(moved);
    std::vector<IndexPath> selection;
    for (auto& ip : selected_)
        if (auto m = mapRow(ip)) selection.push_back(*m);
    selected_ = std::move(selection);
    // Title views are cached by section number, which may now mean another section, so they are
    // fetched anew.
    for (auto& [s, v] : headers_) v->removeFromSuperview();
    for (auto& [s, v] : footers_) v->removeFromSuperview();
    headers_.clear();
    footers_.clear();
    // Has to come before layoutRows, which would otherwise place the renumbered cells by the old
    // heights.
    computeGeometry();
    // One animated change animates the whole batch: cells that were kept move from their old
    // frames to the new ones.
    bool animate = std::any_of(animations.begin(), animations.end(),
                               [](TableViewRowAnimation a) { return a != TableViewRowAnimation::None; });
    if (animate)
        ViewAnimation::animateWithDuration(0.3, 0, ViewAnimationOptionAllowUserInteraction,
                                           [&] { layoutRows(); }, {});
    else
        layoutRows();
}

// ---- touches ----

bool TableView::panShouldBegin(Point delta) const {
    // While a row is dragged or shows its delete button, the finger must not scroll the table.
    if (reorderRow_ || swipeRow_) return false;
    return ScrollView::panShouldBegin(delta);
}

void TableView::touchesBegan(const TouchSet& touches, Event*) {
    auto t = touches.front();
    Point p = t->locationInView(this);
    touchStart_ = p;
    touchMoved_ = false;
    touchedRow_.reset();
    if (swipeRow_) {
        // A touch anywhere but the delete button puts the row back.
        hideSwipeDelete();
        // touchedRow_ is empty at this point, so lifting the finger does not also tap a row.
        return;
    }
    auto ip = indexPathForRowAtPoint(p);
    if (!ip) return;
    auto cell = cellForRowAtIndexPath(*ip);
    if (editing_ && cell && cell->reorderControl()) {
        auto v = t->view();
        // The touch may land on a view inside the reorder control, so descendants count too.
        if (v && (v == cell->reorderControl() || v->isDescendantOfView(cell->reorderControl().get()))) {
            reorderRow_ = ip;
            bringSubviewToFront(cell.get());
            return;
        }
    }
    touchedRow_ = ip;
    bool selectable = editing_ ? (allowsSelectionDuringEditing_ || allowsMultipleSelectionDuringEditing_)
                               : (allowsSelection_ || allowsMultipleSelection_);
    // With multiple selection in editing mode there is no highlight, though the touch can still
    // become a tap.
    if (cell && selectable && !(editing_ && allowsMultipleSelectionDuringEditing_))
        cell->setHighlighted(true, false);
}

void TableView::touchesMoved(const TouchSet& touches, Event*) {
    Point p = touches.front()->locationInView(this);
    if (reorderRow_) {
        if (auto cell = cellForRowAtIndexPath(*reorderRow_)) {
            Rect f = rectForRowAtIndexPath(*reorderRow_);
            // Follows the finger vertically from the row's own slot; the other rows stay where
            // they are until the drop.
            cell->setFrame(f.offsetBy(0, p.y - touchStart_.y));
        }
        return;
    }
    if (!touchedRow_) return;
    double dx = p.x - touchStart_.x, dy = p.y - touchStart_.y;
    auto ip = *touchedRow_;
    // Already past the slop and now 15 points up or down: the touch is given up and can become
    // neither tap nor swipe.
    if (touchMoved_ && std::abs(dy) >= kSwipeDistance / 2) {
        touchedRow_.reset();
        return;
    }
    auto cell = cellForRowAtIndexPath(ip);
    auto ds = dataSource();
    auto d = tableDelegate();
    // Either direction counts: 40 points left with 5 down is a swipe, 40 with 20 down is not. The
    // row must also be editable with style Delete, and the data source must support committing.
    if (!editing_ && std::abs(dx) > kSwipeDistance && std::abs(dy) < kSwipeDistance / 2 && ds &&
        ds->respondsToCommitEditingStyle() && ds->tableViewCanEditRowAtIndexPath(*this, ip) &&
        (!d || d->tableViewEditingStyleForRowAtIndexPath(*this, ip) == TableViewCellEditingStyle::Delete)) {
        // Forgotten here, so that touchesEnded does not treat the swipe as a tap.
        touchedRow_.reset();
        if (cell) {
            cell->setHighlighted(false, false);
            swipeRow_ = ip;
            if (d) d->tableViewWillBeginEditingRowAtIndexPath(*this, ip);
            std::string title =
                d ? d->tableViewTitleForDeleteConfirmationButtonForRowAtIndexPath(*this, ip) : "Delete";
            std::weak_ptr<View> weak = sharedView();
            std::weak_ptr<View> weakCell = cell->sharedView();
            cell->showDeleteConfirmation(title, [weak, weakCell] {
                auto t = std::static_pointer_cast<TableView>(weak.lock());
                auto c = weakCell.lock();
                if (!t || !c) return;
                if (auto row = t->indexPathForCell(static_cast<TableViewCell*>(c.get())))
                    t->commit(TableViewCellEditingStyle::Delete, *row);
            });
        }
        return;
    }
    // Beyond the slop it is no longer a tap, but may still become a swipe.
    if (std::hypot(dx, dy) > kTapSlop && !touchMoved_) {
        // Rules out a tap but keeps touchedRow_, so the finger can go on to swipe.
        touchMoved_ = true;
        if (cell) cell->setHighlighted(false, false);
    }
}

void TableView::touchesEnded(const TouchSet& touches, Event*) {
    Point p = touches.front()->locationInView(this);
    if (reorderRow_) {
        finishReorder(p);
        return;
    }
    if (!touchedRow_) return;
    auto ip = *touchedRow_;
    // Cleared before tapRow, whose delegate calls may change the rows.
    touchedRow_.reset();
    if (auto cell = cellForRowAtIndexPath(ip)) cell->setHighlighted(false, false);
    if (!touchMoved_) tapRow(ip);
}

void TableView::touchesCancelled(const TouchSet&, Event*) {
    if (touchedRow_)
        if (auto cell = cellForRowAtIndexPath(*touchedRow_)) cell->setHighlighted(false, false);
    touchedRow_.reset();
    if (reorderRow_) {
        reorderRow_.reset();
        // With reorderRow_ cleared, this puts the dragged cell back into its slot.
        layoutRows();
    }
}

void TableView::finishReorder(Point location) {
    auto from = *reorderRow_;
    reorderRow_.reset();
    // Probes the middle of the table, so only the height of the drop matters.
    auto proposed = indexPathForRowAtPoint({bounds().width() / 2, location.y});
    if (!proposed) {
        // Past the end of the table: the last row; above the first: the first.
        long last = numberOfSections() - 1;
        while (last >= 0 && numberOfRowsInSection(last) == 0) --last;
        // Trailing empty sections have been skipped; -1 means no section has a row.
        if (last < 0 || location.y < rectForRowAtIndexPath({0, 0}).y())
            proposed = IndexPath{0, 0};
        else
            proposed = IndexPath{last, numberOfRowsInSection(last) - 1};
    }
    auto d = tableDelegate();
    // The delegate may send the row elsewhere; its answer is checked below.
    IndexPath to =
        d ? d->tableViewTargetIndexPathForMoveFromRowAtIndexPath(*this, from, *proposed) : *proposed;
    // Within its own section of 5 rows, a row can land on 0 to 4, as it leaves a place first. In
    // another section of 5 it can also take position 5, the end. Anything else cancels the move.
    if (to.section < 0 || to.section >= numberOfSections() || to.row < 0 ||
        to.row > numberOfRowsInSection(to.section) - (to.section == from.section ? 1 : 0))
        to = from;
    // The data source reorders its data before moveRowAtIndexPath, which checks the new counts at
    // once.
    if (to != from)
        if (auto ds = dataSource()) ds->tableViewMoveRowAtIndexPath(*this, from, to);
    if (to != from)
        moveRowAtIndexPath(from, to);
    else
        layoutRows();
}

}  // namespace platform

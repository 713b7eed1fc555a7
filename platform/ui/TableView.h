/*
 * Declares the table view and the two interfaces it works with: a data source that must supply row
 * counts and cells, and a delegate whose methods here each have a default answer. Geometry is
 * stored as numbers per section, apart from the cells, so a row without a cell can still have a
 * position. Shown cells and selected rows are recorded by index path, so an insert, delete or move
 * changes which row a stored path means. Changes are described as Update records and gathered in a
 * pending list, with a depth counter for the begin and end calls.
 */
#pragma once
// The table view: a scroll view of sections of rows, asked of its data source, with heights, headers,
// footers and selection from its delegate. Only the rows on screen have cells; cells leaving the screen go
// to a reuse queue by identifier. Rows and sections are reloaded, inserted, deleted and moved (batched
// between beginUpdates and endUpdates); editing shows delete / insert controls, reordering and multiple
// selection; a horizontal swipe across a row offers its delete button.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/IndexPath.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableViewCell.h"

namespace platform {

// Needed ahead of the full class because both interfaces below take a TableView& in their methods.
class TableView;

enum class TableViewStyle { Plain = 0, Grouped = 1 };
// None is 5 here, not 0: counting runs from Fade = 0 through Bottom = 4, None = 5 and Middle = 6.
// A zero-initialised value therefore means Fade, and code that wants no animation has to say None.
enum class TableViewRowAnimation { Fade = 0, Right, Left, Top, Bottom, None, Middle, Automatic = 100 };
enum class TableViewScrollPosition { None = 0, Top, Middle, Bottom };
enum class TableViewCellSeparatorStyle { None = 0, SingleLine = 1, SingleLineEtched = 2 };

// Each call passes the table, so one object can serve several tables and tell them apart. Just the
// row count and the cell are pure virtual; a source with one section and no titles can leave the
// rest alone.
class TableViewDataSource {
public:
    virtual ~TableViewDataSource() = default;
    virtual long numberOfSectionsInTableView(TableView&) { return 1; }
    virtual long tableViewNumberOfRowsInSection(TableView&, long section) = 0;
    // An implementation would normally ask dequeueReusableCellWithIdentifier first and make a new
    // cell when that returns null. A dequeued cell may still carry the content of its former row,
    // since the base prepareForReuse does nothing, so set everything that varies between rows.
    virtual std::shared_ptr<TableViewCell> tableViewCellForRowAtIndexPath(TableView&, const IndexPath&) = 0;
    virtual std::string tableViewTitleForHeaderInSection(TableView&, long /*section*/) { return {}; }
    virtual std::string tableViewTitleForFooterInSection(TableView&, long /*section*/) { return {}; }
    // The two defaults differ: rows can be edited unless the source objects, but can be moved only
    // when it agrees.
    virtual bool tableViewCanEditRowAtIndexPath(TableView&, const IndexPath&) { return true; }
    virtual bool tableViewCanMoveRowAtIndexPath(TableView&, const IndexPath&) { return false; }
    // A swipe across a row offers deletion only when the data source commits edits.
    virtual bool respondsToCommitEditingStyle() const { return false; }
    // The default does nothing, and a caller can't ask a C++ object whether it overrides a virtual
    // method. An override of this one therefore goes together with respondsToCommitEditingStyle
    // returning true.
    virtual void tableViewCommitEditingStyleForRowAtIndexPath(TableView&, TableViewCellEditingStyle,
                                                              const IndexPath&) {}
    virtual void tableViewMoveRowAtIndexPath(TableView&, const IndexPath& /*from*/, const IndexPath& /*to*/) {
    }
};

class TableViewDelegate : public ScrollViewDelegate {
public:
    // nullopt: the table's rowHeight (sectionHeaderHeight, sectionFooterHeight).
    virtual std::optional<double> tableViewHeightForRowAtIndexPath(TableView&, const IndexPath&) {
        return std::nullopt;
    }
    // A returned 0 is a height in its own right and differs from nullopt, which falls back to the
    // table's value.
    virtual std::optional<double> tableViewHeightForHeaderInSection(TableView&, long) { return std::nullopt; }
    virtual std::optional<double> tableViewHeightForFooterInSection(TableView&, long) { return std::nullopt; }
    virtual std::shared_ptr<View> tableViewViewForHeaderInSection(TableView&, long) { return nullptr; }
    virtual std::shared_ptr<View> tableViewViewForFooterInSection(TableView&, long) { return nullptr; }
    virtual void tableViewWillDisplayCellForRowAtIndexPath(TableView&, TableViewCell&, const IndexPath&) {}
    // nullopt: the row is not selected (deselected).
    virtual std::optional<IndexPath> tableViewWillSelectRowAtIndexPath(TableView&, const IndexPath& ip) {
        // The result is a path rather than a yes or no, so an override can name a different row
        // from the one asked about. The caller has to go on with the returned path, not with ip.
        return ip;
    }
    virtual void tableViewDidSelectRowAtIndexPath(TableView&, const IndexPath&) {}
    virtual std::optional<IndexPath> tableViewWillDeselectRowAtIndexPath(TableView&, const IndexPath& ip) {
        return ip;
    }
    virtual void tableViewDidDeselectRowAtIndexPath(TableView&, const IndexPath&) {}
    virtual void tableViewAccessoryButtonTappedForRowWithIndexPath(TableView&, const IndexPath&) {}
    virtual TableViewCellEditingStyle tableViewEditingStyleForRowAtIndexPath(TableView&, const IndexPath&) {
        // Matches the initial editingStyle_ of a cell, so without an override both sides agree on
        // Delete.
        return TableViewCellEditingStyle::Delete;
    }
    virtual std::string tableViewTitleForDeleteConfirmationButtonForRowAtIndexPath(TableView&,
                                                                                   const IndexPath&) {
        return "Delete";
    }
    virtual bool tableViewShouldIndentWhileEditingRowAtIndexPath(TableView&, const IndexPath&) {
        return true;
    }
    // The cell multiplies this by its indentationWidth when it lays itself out: level 2 at the
    // default width of 10 moves the content 20 to the right.
    virtual long tableViewIndentationLevelForRowAtIndexPath(TableView&, const IndexPath&) { return 0; }
    virtual void tableViewWillBeginEditingRowAtIndexPath(TableView&, const IndexPath&) {}
    virtual void tableViewDidEndEditingRowAtIndexPath(TableView&, const IndexPath&) {}
    virtual IndexPath tableViewTargetIndexPathForMoveFromRowAtIndexPath(TableView&, const IndexPath& /*from*/,
                                                                        const IndexPath& proposed) {
        // Returning another path sends the dragged row there; returning the row's original path is
        // the way to refuse a drop.
        return proposed;
    }
};

class TableView : public ScrollView {
public:
    static std::shared_ptr<TableView> create(const Rect& frame, TableViewStyle style = TableViewStyle::Plain);
    void initWithFrame(const Rect& frame) override;
    void initWithStyle(TableViewStyle style);
    TableViewStyle style() const { return style_; }

    // The lock yields null once the source is gone, so test the result and hold it in a local
    // while calling through it.
    std::shared_ptr<TableViewDataSource> dataSource() const { return dataSource_.lock(); }
    void setDataSource(std::weak_ptr<TableViewDataSource> d);
    std::shared_ptr<TableViewDelegate> tableDelegate() const { return tableDelegate_.lock(); }
    // The delegate is the scroll view's delegate too.
    void setDelegate(std::weak_ptr<TableViewDelegate> d);

    // ---- appearance ----
    double rowHeight() const { return rowHeight_; }
    void setRowHeight(double h);
    double sectionHeaderHeight() const { return sectionHeaderHeight_; }
    void setSectionHeaderHeight(double h);
    double sectionFooterHeight() const { return sectionFooterHeight_; }
    void setSectionFooterHeight(double h);
    TableViewCellSeparatorStyle separatorStyle() const { return separatorStyle_; }
    void setSeparatorStyle(TableViewCellSeparatorStyle s);
    const std::optional<Color>& separatorColor() const { return separatorColor_; }
    void setSeparatorColor(std::optional<Color> c);
    const std::shared_ptr<View>& backgroundView() const { return backgroundView_; }
    void setBackgroundView(std::shared_ptr<View> v);
    const std::shared_ptr<View>& tableHeaderView() const { return tableHeaderView_; }
    void setTableHeaderView(std::shared_ptr<View> v);
    const std::shared_ptr<View>& tableFooterView() const { return tableFooterView_; }
    void setTableFooterView(std::shared_ptr<View> v);

    // ---- data ----
    void reloadData();
    // Counts the stored sections and doesn't ask the data source, so new data in the source shows
    // here only after sections_ has been rebuilt.
    long numberOfSections() const { return static_cast<long>(sections_.size()); }
    long numberOfRowsInSection(long section) const;
    void beginUpdates();
    void endUpdates();
    void insertRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation animation);
    void deleteRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation animation);
    void reloadRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation animation);
    void insertSections(const std::vector<long>& sections, TableViewRowAnimation animation);
    void deleteSections(const std::vector<long>& sections, TableViewRowAnimation animation);
    void reloadSections(const std::vector<long>& sections, TableViewRowAnimation animation);
    // Takes no animation, unlike the insert, delete and reload calls.
    void moveRowAtIndexPath(const IndexPath& from, const IndexPath& to);
    // The animation kinds of the latest update, for inspection.
    const std::vector<TableViewRowAnimation>& lastUpdateAnimations() const { return lastAnimations_; }

    // ---- cells and geometry ----
    // A queued cell with the identifier (prepared for reuse), or null.
    std::shared_ptr<TableViewCell> dequeueReusableCellWithIdentifier(const std::string& identifier);
    // The cell shown for the row (null when the row is off screen).
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(const IndexPath& ip) const;
    std::vector<std::shared_ptr<TableViewCell>> visibleCells() const;
    std::vector<IndexPath> indexPathsForVisibleRows() const;
    // Looks up against the direction of visible_, which maps paths to cells. The pointer serves as
    // an identity and passes no ownership.
    std::optional<IndexPath> indexPathForCell(const TableViewCell* cell) const;
    // Empty when no row lies at the point, as over a header or beyond the last row.
    std::optional<IndexPath> indexPathForRowAtPoint(Point p) const;
    std::vector<IndexPath> indexPathsForRowsInRect(const Rect& r) const;
    Rect rectForRowAtIndexPath(const IndexPath& ip) const;
    Rect rectForSection(long section) const;
    Rect rectForHeaderInSection(long section) const;
    Rect rectForFooterInSection(long section) const;
    // The header and footer views shown for a section (made from the titles when the delegate gives none).
    std::shared_ptr<View> headerViewForSection(long section) const;
    std::shared_ptr<View> footerViewForSection(long section) const;
    void scrollToRowAtIndexPath(const IndexPath& ip, TableViewScrollPosition position, bool animated);

    // ---- selection ----
    bool allowsSelection() const { return allowsSelection_; }
    void setAllowsSelection(bool a) { allowsSelection_ = a; }
    bool allowsMultipleSelection() const { return allowsMultipleSelection_; }
    void setAllowsMultipleSelection(bool a) { allowsMultipleSelection_ = a; }
    bool allowsSelectionDuringEditing() const { return allowsSelectionDuringEditing_; }
    void setAllowsSelectionDuringEditing(bool a) { allowsSelectionDuringEditing_ = a; }
    bool allowsMultipleSelectionDuringEditing() const { return allowsMultipleSelectionDuringEditing_; }
    void setAllowsMultipleSelectionDuringEditing(bool a);
    std::optional<IndexPath> indexPathForSelectedRow() const;
    std::vector<IndexPath> indexPathsForSelectedRows() const;
    // Programmatic selection does not call the delegate.
    void selectRowAtIndexPath(const IndexPath& ip, bool animated, TableViewScrollPosition position);
    void deselectRowAtIndexPath(const IndexPath& ip, bool animated);

    // ---- editing ----
    bool isEditing() const { return editing_; }
    void setEditing(bool editing) { setEditing(editing, false); }
    void setEditing(bool editing, bool animated);

    void layoutSubviews() override;
    void touchesBegan(const TouchSet& touches, Event* event) override;
    void touchesMoved(const TouchSet& touches, Event* event) override;
    void touchesEnded(const TouchSet& touches, Event* event) override;
    void touchesCancelled(const TouchSet& touches, Event* event) override;
    // Const, so the answer has to come from state recorded earlier, such as by the touch methods;
    // it can't change any member here.
    bool panShouldBegin(Point delta) const override;

protected:
    // Scrolling changes which rows are on screen, and so which of them need cells.
    void contentOffsetDidChange() override;

private:
    // The stored layout of one section. Row tops are relative to the first row, so a change of
    // height in one section leaves the starts of later sections valid and just shifts their y.
    // With a header of 22 and rows of 44, starts holds 0, 44, 88, and the third row of a section
    // at y = 100 has its top at 100 + 22 + 88 = 210.
    struct Section {
        double y = 0;  // top of the header
        double header = 0;
        double footer = 0;
        // Runs parallel to starts: index i in both means the same row, so both must change
        // together.
        std::vector<double> rows;    // heights
        std::vector<double> starts;  // each row's top, from the section's first row
        double height() const;
    };
    // One recorded change, with kind telling which fields count: paths for the row kinds, sections
    // for the section kinds, from and to for Move. The others stay at their defaults. Having one
    // type for all kinds lets a single list keep the order in which the changes were asked for.
    struct Update {
        enum Kind {
            InsertRows,
            DeleteRows,
            ReloadRows,
            InsertSections,
            DeleteSections,
            ReloadSections,
            Move
        } kind;
        std::vector<IndexPath> paths;
        std::vector<long> sections;
        IndexPath from, to;
    };
    void computeGeometry();
    double rowMargin() const;
    void layoutRows();
    void layoutHeaders();
    // The reference may point into visible_ itself, so an entry must not be erased until the cell
    // has been stored or copied.
    void enqueue(const std::shared_ptr<TableViewCell>& cell);
    void configure(TableViewCell& cell, const IndexPath& ip);
    void applyUpdates();
    // Takes the record by value so that it can be moved into a list. The animation travels beside
    // it, as it has no field in Update.
    void queue(Update u, TableViewRowAnimation animation);
    void tapRow(const IndexPath& ip);
    // Separate from selectRowAtIndexPath because a choice made by the user has to consult the
    // delegate, which programmatic selection must not do.
    void userSelect(const IndexPath& ip);
    void userDeselect(const IndexPath& ip);
    void commit(TableViewCellEditingStyle style, const IndexPath& ip);
    void hideSwipeDelete();
    void finishReorder(Point location);

    TableViewStyle style_ = TableViewStyle::Plain;
    // Weak, because the object that owns the table is often its data source or delegate too, and
    // strong pointers would then keep both alive for good.
    std::weak_ptr<TableViewDataSource> dataSource_;
    std::weak_ptr<TableViewDelegate> tableDelegate_;
    // Equal to the height of the 320 x 44 frame that makeWithStyle gives a new cell.
    double rowHeight_ = 44;
    double sectionHeaderHeight_ = 22;
    double sectionFooterHeight_ = 22;
    TableViewCellSeparatorStyle separatorStyle_ = TableViewCellSeparatorStyle::SingleLine;
    std::optional<Color> separatorColor_;
    std::shared_ptr<View> backgroundView_;
    std::shared_ptr<View> tableHeaderView_;
    std::shared_ptr<View> tableFooterView_;
    std::vector<Section> sections_;
    bool loaded_ = false;
    // Ordered by index path, so iteration runs in path order. The keys don't follow their cells:
    // when rows shift, the entries must be keyed anew or lookups return the cell of another row.
    std::map<IndexPath, std::shared_ptr<TableViewCell>> visible_;
    // Cells are grouped by identifier alone, not by class. Give each cell class and style its own
    // identifier, because a caller that casts a dequeued cell depends on it.
    std::map<std::string, std::vector<std::shared_ptr<TableViewCell>>> reuse_;
    std::map<long, std::shared_ptr<View>> headers_, footers_;
    // Holds the paths for both single and multiple selection. A vector doesn't reject duplicates,
    // so check before adding, and adjust the paths when rows shift.
    std::vector<IndexPath> selected_;
    bool allowsSelection_ = true;
    bool allowsMultipleSelection_ = false;
    bool allowsSelectionDuringEditing_ = false;
    bool allowsMultipleSelectionDuringEditing_ = false;
    bool editing_ = false;
    // A number rather than a flag, which leaves room for begin and end pairs inside one another.
    int updateDepth_ = 0;
    std::vector<Update> pending_;
    // Kept apart from pending_ because Update has no animation field.
    std::vector<TableViewRowAnimation> pendingAnimations_;
    std::vector<TableViewRowAnimation> lastAnimations_;
    // Touch tracking: the row under a finger, the swipe-to-delete row, the row being reordered.
    std::optional<IndexPath> touchedRow_;
    Point touchStart_;
    bool touchMoved_ = false;
    // Empty optionals stand for no swipe and no reorder under way, so no special index path is
    // needed as a marker.
    std::optional<IndexPath> swipeRow_;
    std::optional<IndexPath> reorderRow_;
    bool inLayout_ = false;
};

}  // namespace platform

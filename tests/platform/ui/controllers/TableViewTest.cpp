/*
 * Runs a table view against an in-memory model that is both its data source and its delegate. A
 * test fills the model, builds the table in the window, then sends taps and drags or calls the
 * table directly. The table asks the model for cells and reports selection, editing and moves back
 * to it. The model logs most of these calls in one list, so their order can be compared as well as
 * the result. Edits must change the model before the table is told, since the table compares its
 * rows with the model's. Later tests check cell layout and rendered pixels.
 */
#include <algorithm>

#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "tests/platform/ui/controllers/UiFixture.h"

using namespace platform;

namespace {

// A table of named rows in sections, editable as the platform expects: the model changes first, then the
// table is told.
struct Model : TableViewDataSource, TableViewDelegate {
    // Starts as one section without rows, not as no sections.
    std::vector<std::vector<std::string>> sections{{}};
    std::vector<std::string> headers, footers;
    std::vector<std::string> calls;
    int cellsMade = 0;
    // Counts every request for a cell, while cellsMade grows only when no cell could be reused;
    // comparing the two shows whether reuse works.
    int cellRequests = 0;
    bool commits = true;
    bool movable = false;
    TableViewCellEditingStyle editingStyle = TableViewCellEditingStyle::Delete;
    TableView* table = nullptr;

    long numberOfSectionsInTableView(TableView&) override { return static_cast<long>(sections.size()); }
    long tableViewNumberOfRowsInSection(TableView&, long s) override {
        return static_cast<long>(sections[s].size());
    }
    std::shared_ptr<TableViewCell> tableViewCellForRowAtIndexPath(TableView& tv,
                                                                  const IndexPath& ip) override {
        ++cellRequests;
        auto cell = tv.dequeueReusableCellWithIdentifier("row");
        if (!cell) {
            ++cellsMade;
            cell = TableViewCell::create(TableViewCellStyle::Default, "row");
        }
        // Set on every request, because a reused cell still carries the text of its former row.
        cell->textLabel()->setText(sections[ip.section][ip.row]);
        return cell;
    }
    std::string tableViewTitleForHeaderInSection(TableView&, long s) override {
        // Sections beyond the end of the list get an empty title, so tests without titles can
        // leave it empty.
        return s < static_cast<long>(headers.size()) ? headers[s] : "";
    }
    std::string tableViewTitleForFooterInSection(TableView&, long s) override {
        return s < static_cast<long>(footers.size()) ? footers[s] : "";
    }
    bool respondsToCommitEditingStyle() const override { return commits; }
    bool tableViewCanMoveRowAtIndexPath(TableView&, const IndexPath&) override { return movable; }
    void tableViewCommitEditingStyleForRowAtIndexPath(TableView& tv, TableViewCellEditingStyle style,
                                                      const IndexPath& ip) override {
        auto& rows = sections[ip.section];
        if (style == TableViewCellEditingStyle::Delete) {
            // Logged before the erase, while the index still leads to the deleted row's name.
            calls.push_back("commit delete " + rows[ip.row]);
            rows.erase(rows.begin() + ip.row);
            tv.deleteRowsAtIndexPaths({ip}, TableViewRowAnimation::Fade);
        } else {
            calls.push_back("commit insert " + rows[ip.row]);
            // The new row goes below the tapped one: a tap on row 0 inserts at index 1, and the
            // table is told the same path.
            rows.insert(rows.begin() + ip.row + 1, "new");
            tv.insertRowsAtIndexPaths({{ip.section, ip.row + 1}}, TableViewRowAnimation::Left);
        }
    }
    void tableViewMoveRowAtIndexPath(TableView&, const IndexPath& from, const IndexPath& to) override {
        // A copy, since the erase below destroys the original string.
        auto name = sections[from.section][from.row];
        calls.push_back("move " + name);
        sections[from.section].erase(sections[from.section].begin() + from.row);
        // The target index counts rows after the removal. Moving index 0 to 3 in five rows first
        // leaves four, then inserts before the last of them, so the row ends up fourth.
        sections[to.section].insert(sections[to.section].begin() + to.row, name);
    }
    TableViewCellEditingStyle tableViewEditingStyleForRowAtIndexPath(TableView&, const IndexPath&) override {
        return editingStyle;
    }
    std::optional<IndexPath> tableViewWillSelectRowAtIndexPath(TableView&, const IndexPath& ip) override {
        calls.push_back("will select " + std::to_string(ip.row));
        // An empty result refuses the selection, so no "did select" may follow for this row.
        if (sections[ip.section][ip.row] == "locked") return std::nullopt;
        return ip;
    }
    void tableViewDidSelectRowAtIndexPath(TableView&, const IndexPath& ip) override {
        calls.push_back("did select " + std::to_string(ip.row));
    }
    void tableViewDidDeselectRowAtIndexPath(TableView&, const IndexPath& ip) override {
        calls.push_back("did deselect " + std::to_string(ip.row));
    }
    void tableViewWillBeginEditingRowAtIndexPath(TableView&, const IndexPath& ip) override {
        calls.push_back("begin editing " + std::to_string(ip.row));
    }
    void tableViewDidEndEditingRowAtIndexPath(TableView&, const IndexPath& ip) override {
        calls.push_back("end editing " + std::to_string(ip.row));
    }
};

std::vector<std::string> names(int n, const std::string& prefix = "row ") {
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i) out.push_back(prefix + std::to_string(i));
    return out;
}

// Reads the texts from the cells themselves, top to bottom, so it shows what the table displays
// even where that differs from the model.
std::vector<std::string> shownTexts(const TableView& table) {
    std::vector<std::string> out;
    for (auto& ip : table.indexPathsForVisibleRows())
        out.push_back(table.cellForRowAtIndexPath(ip)->textLabel()->text());
    return out;
}

Point centerInWindow(const View& v) { return v.convertPointToView(v.bounds().center(), nullptr); }

}  // namespace

class TableViewTest : public UiTest {
protected:
    // Tests fill the model before calling this, because the table is laid out here and asks for
    // its first cells. Changes made later need a reload or an update call.
    void build(TableViewStyle style = TableViewStyle::Plain) {
        table = TableView::create({0, 0, 320, 300}, style);
        model->table = table.get();
        table->setDataSource(model);
        table->setDelegate(model);
        window->addSubview(table);
        window->layoutIfNeeded();
    }
    // Where a row's centre is in the window.
    Point rowPoint(long row, long section = 0) {
        // Uses the row's geometry rather than its cell, and the conversion takes the current
        // scroll offset into account, so ask again after scrolling or editing.
        Rect r = table->rectForRowAtIndexPath({section, row});
        return table->convertPointToView(r.center(), nullptr);
    }
    std::shared_ptr<Model> model = std::make_shared<Model>();
    std::shared_ptr<TableView> table;
};

TEST_F(TableViewTest, OnlyRowsOnScreenHaveCellsAndScrollingReusesThem) {
    model->sections = {names(100)};
    build();
    // 100 rows of 44 points.
    EXPECT_EQ(table->contentSize().height, 4400);
    EXPECT_EQ(table->visibleCells().size(), 7u);  // 300 / 44 rounded up
    EXPECT_EQ(model->cellsMade, 7);
    // Row 6 starts at 6 * 44 = 264 and is cut off by the bottom edge at 300. Row 7 would start at
    // 308, so it has no cell.
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 6})->frame(), Rect(0, 264, 320, 44));
    EXPECT_FALSE(table->cellForRowAtIndexPath({0, 7}));

    // Scrolling by a finger and by offset: each row is asked for once as it appears, cells are reused.
    drag({160, 280}, {160, 60}, 10, 0.2);
    // Lets any deceleration run out first, so that it cannot interfere with the offsets set next.
    advance(5);
    for (double y : {1000.0, 2500.0, 4100.0}) table->setContentOffset({0, y});
    // Seven cells fill the screen at rest; at most two more may be made while rows come and go.
    EXPECT_LE(model->cellsMade, 9);
    // 4100 is the largest offset, 4400 - 300. Row 93 covers 4092 to 4136, so it is the first one
    // still partly visible.
    EXPECT_EQ(table->indexPathsForVisibleRows().front(), (IndexPath{0, 93}));
    EXPECT_EQ(shownTexts(*table).back(), "row 99");
    // The point is in content coordinates: 4150 lies in row 94, which covers 4136 to 4180.
    EXPECT_EQ(table->indexPathForRowAtPoint({10, 4100 + 50}), (IndexPath{0, 94}));

    // A reload asks again only for the rows on screen.
    int before = model->cellRequests;
    model->sections = {names(100, "item ")};
    table->reloadData();
    EXPECT_EQ(model->cellRequests - before, 7);
    EXPECT_EQ(shownTexts(*table).front(), "item 93");
    EXPECT_LE(model->cellsMade, 9);

    table->scrollToRowAtIndexPath({0, 50}, TableViewScrollPosition::Middle, false);
    // The middle of row 50, at 2222, lands on the middle of the 300 point table, giving an offset
    // of 2072.
    EXPECT_EQ(table->contentOffset().y, 50 * 44 + 22 - 150);
}

TEST_F(TableViewTest, SwipeToDeleteCommitsAndTheRowsBelowMoveUp) {
    model->sections = {names(20)};
    build();
    int requests = model->cellRequests;
    drag(rowPoint(2), {rowPoint(2).x - 100, rowPoint(2).y}, 4, 0.02);
    auto cell = table->cellForRowAtIndexPath({0, 2});
    ASSERT_TRUE(cell->showingDeleteConfirmation());
    EXPECT_EQ(model->calls, std::vector<std::string>{"begin editing 2"});
    window->tap(centerInWindow(*cell->deleteConfirmationButton()));
    // The commit runs while the row still counts as being edited; the end of editing is reported
    // after it.
    EXPECT_EQ(model->calls,
              (std::vector<std::string>{"begin editing 2", "commit delete row 2", "end editing 2"}));
    EXPECT_EQ(table->numberOfRowsInSection(0), 19);
    EXPECT_EQ(shownTexts(*table),
              (std::vector<std::string>{"row 0", "row 1", "row 3", "row 4", "row 5", "row 6", "row 7"}));
    EXPECT_EQ(model->cellRequests - requests, 1) << "only the row coming in at the bottom is asked for";
    EXPECT_EQ(table->lastUpdateAnimations(), std::vector<TableViewRowAnimation>{TableViewRowAnimation::Fade});

    // Without a commit method a swipe does nothing; a tap elsewhere hides a shown delete button.
    model->commits = false;
    drag(rowPoint(1), {rowPoint(1).x - 100, rowPoint(1).y}, 4, 0.02);
    EXPECT_FALSE(table->cellForRowAtIndexPath({0, 1})->showingDeleteConfirmation());
    model->commits = true;
    // The same swipe as before, now with commits allowed, shows that the flag alone made the
    // difference.
    drag(rowPoint(1), {rowPoint(1).x - 100, rowPoint(1).y}, 4, 0.02);
    ASSERT_TRUE(table->cellForRowAtIndexPath({0, 1})->showingDeleteConfirmation());
    model->calls.clear();
    window->tap(rowPoint(4));
    EXPECT_FALSE(table->cellForRowAtIndexPath({0, 1})->showingDeleteConfirmation());
    // No "will select 4" appears, so the tap that closes the button must not select the row it
    // hits.
    EXPECT_EQ(model->calls, std::vector<std::string>{"end editing 1"}) << "the tap only put the row back";
}

TEST_F(TableViewTest, EditingControlsDeleteInsertAndReorder) {
    model->sections = {names(5)};
    build();
    table->setEditing(true, true);
    auto cell = table->cellForRowAtIndexPath({0, 1});
    ASSERT_TRUE(cell->editingControl());
    EXPECT_EQ(cell->contentView()->frame().x(), 38) << "indented for the control";
    window->tap(centerInWindow(*cell->editingControl()));
    // The round control only asks for confirmation; the row goes when the confirmation button is
    // tapped.
    ASSERT_TRUE(cell->showingDeleteConfirmation());
    window->tap(centerInWindow(*cell->deleteConfirmationButton()));
    EXPECT_EQ(model->sections[0], (std::vector<std::string>{"row 0", "row 2", "row 3", "row 4"}));

    model->editingStyle = TableViewCellEditingStyle::Insert;
    // The editing style comes from the delegate, so the table is reloaded to ask for it again.
    table->reloadData();
    window->tap(centerInWindow(*table->cellForRowAtIndexPath({0, 0})->editingControl()));
    EXPECT_EQ(shownTexts(*table), (std::vector<std::string>{"row 0", "new", "row 2", "row 3", "row 4"}));

    // Dragging a reorder control moves the row where the finger lets go.
    model->movable = true;
    // With no delete or insert style, the reorder control is what remains to be tested.
    model->editingStyle = TableViewCellEditingStyle::None;
    table->reloadData();
    auto control = table->cellForRowAtIndexPath({0, 0})->reorderControl();
    ASSERT_TRUE(control);
    Point from = centerInWindow(*control);
    // Moves straight down and lets go at the centre of row 3, so "row 0" ends at index 3 and the
    // rows between move up by one.
    drag(from, {from.x, rowPoint(3).y}, 6, 0.05);
    EXPECT_EQ(model->sections[0], (std::vector<std::string>{"new", "row 2", "row 3", "row 0", "row 4"}));
    EXPECT_EQ(shownTexts(*table), model->sections[0]);
    EXPECT_EQ(table->contentOffset().y, 0) << "the table did not scroll while reordering";
}

TEST_F(TableViewTest, SelectionFollowsTheDelegateAndMultipleSelectionEditingReportsRows) {
    model->sections = {{"a", "b", "locked", "d"}};
    build();
    window->tap(rowPoint(0));
    window->tap(rowPoint(1));
    window->tap(rowPoint(2));
    // The old row is deselected only after the delegate has agreed to the new one. The locked row
    // is asked about but refused, so row 1 stays selected.
    EXPECT_EQ(model->calls, (std::vector<std::string>{"will select 0", "did select 0", "will select 1",
                                                      "did deselect 0", "did select 1", "will select 2"}));
    EXPECT_EQ(table->indexPathForSelectedRow(), (IndexPath{0, 1}));
    EXPECT_TRUE(table->cellForRowAtIndexPath({0, 1})->isSelected());
    table->deselectRowAtIndexPath({0, 1}, true);
    EXPECT_FALSE(table->cellForRowAtIndexPath({0, 1})->isSelected());

    // A drag over a row does not select it.
    model->calls.clear();
    // Four rows take 176 of 300 points, so without bouncing there is nothing to scroll, and the
    // drag must still not pass for a tap.
    table->setAlwaysBounceVertical(false);
    drag(rowPoint(3), {rowPoint(3).x, rowPoint(3).y - 30}, 3, 0.05);
    EXPECT_TRUE(model->calls.empty());

    table->setAllowsMultipleSelectionDuringEditing(true);
    table->setEditing(true, false);
    // The second tap on row 0 takes it out again. The result is listed in row order, 1 then 3,
    // although 3 was tapped first.
    for (long row : {3, 0, 1, 0}) window->tap(rowPoint(row));
    EXPECT_EQ(table->indexPathsForSelectedRows(), (std::vector<IndexPath>{{0, 1}, {0, 3}}));
    EXPECT_FALSE(table->cellForRowAtIndexPath({0, 0})->isSelected());
    table->setEditing(false, false);
    EXPECT_TRUE(table->indexPathsForSelectedRows().empty());
}

TEST_F(TableViewTest, GroupedSectionsShowTheirTitles) {
    model->sections = {names(2), names(3), names(1)};
    model->headers = {"First", "", "Third"};
    model->footers = {"", "Note", ""};
    build(TableViewStyle::Grouped);
    EXPECT_EQ(table->rectForHeaderInSection(0), Rect(0, 0, 320, 46));
    // Grouped rows are inset by 10 on both sides, 320 - 20 = 300, while headers and footers keep
    // the full width.
    EXPECT_EQ(table->rectForRowAtIndexPath({0, 0}), Rect(10, 46, 300, 44));
    // Titled header, two rows of 44, and 10 for the footer without a title: 144 in all.
    EXPECT_EQ(table->rectForSection(0).height(), 46 + 88 + 10);
    // Section 1 starts at 144, then come 10 for its untitled header and 132 for three rows, so the
    // footer starts at 286, still inside the table's 300 points.
    EXPECT_EQ(table->rectForFooterInSection(1), Rect(0, 144 + 10 + 132, 320, 30));
    auto header = std::dynamic_pointer_cast<Label>(table->headerViewForSection(0));
    ASSERT_TRUE(header);
    EXPECT_EQ(header->text(), "First");
    EXPECT_EQ(header->frame().y(), 0);
    auto footer = std::dynamic_pointer_cast<Label>(table->footerViewForSection(1));
    ASSERT_TRUE(footer);
    EXPECT_EQ(footer->text(), "Note");
    // An empty title gets no view, though its 10 points of space remain.
    EXPECT_FALSE(table->headerViewForSection(1));
    EXPECT_EQ(table->contentSize().height, 144 + 10 + 132 + 30 + 46 + 44 + 10);
}

TEST_F(TableViewTest, BatchUpdatesMapRowsAndAMismatchReloads) {
    model->sections = {names(3, "a"), names(3, "b")};
    build();
    model->sections[0].erase(model->sections[0].begin());
    // Pushes the old section 1 to index 2, which is why the next line and the row insertion below
    // use 2.
    model->sections.insert(model->sections.begin() + 1, {"new section"});
    model->sections[2].push_back("b3");
    table->beginUpdates();
    // Deleted paths refer to the table before the batch, so this is "a0". Inserted paths refer to
    // the result: {2, 3} is the row after b2 in the section that used to be 1.
    table->deleteRowsAtIndexPaths({{0, 0}}, TableViewRowAnimation::Fade);
    table->insertSections({1}, TableViewRowAnimation::Top);
    table->insertRowsAtIndexPaths({{2, 3}}, TableViewRowAnimation::Bottom);
    table->endUpdates();
    EXPECT_EQ(table->numberOfSections(), 3);
    EXPECT_EQ(shownTexts(*table),
              (std::vector<std::string>{"a1", "a2", "new section", "b0", "b1", "b2", "b3"}));

    // The data source forgot to change its model: no crash, the table shows what the model says.
    table->deleteRowsAtIndexPaths({{0, 0}}, TableViewRowAnimation::None);
    // Two and not one: the model's count wins over the announced deletion.
    EXPECT_EQ(table->numberOfRowsInSection(0), 2);
    EXPECT_EQ(shownTexts(*table).front(), "a1");
}

TEST_F(TableViewTest, CellStylesPlaceTheirLabels) {
    auto cell = TableViewCell::create(TableViewCellStyle::Value1, "v1");
    cell->setFrame({0, 0, 320, 44});
    cell->textLabel()->setText("Name");
    cell->detailTextLabel()->setText("Value");
    cell->setAccessoryType(TableViewCellAccessoryType::DisclosureIndicator);
    cell->layoutIfNeeded();
    EXPECT_EQ(cell->textLabel()->frame().x(), 10);
    EXPECT_LT(cell->contentView()->frame().maxX(), 300) << "room for the accessory";
    // Measured from the content view, which the accessory has narrowed, and not from the cell's
    // own edge.
    EXPECT_EQ(cell->detailTextLabel()->frame().maxX(), cell->contentView()->bounds().width() - 10);

    auto sub = TableViewCell::create(TableViewCellStyle::Subtitle, "s");
    sub->setFrame({0, 0, 320, 60});
    sub->textLabel()->setText("Title");
    sub->detailTextLabel()->setText("Subtitle");
    sub->setIndentationLevel(2);
    sub->layoutIfNeeded();
    // Two levels of indentation at 10 points each.
    EXPECT_EQ(sub->contentView()->frame().x(), 20);
    EXPECT_EQ(sub->detailTextLabel()->frame().y(), sub->textLabel()->frame().maxY());
    // The default style has no detail label, so callers get null for it.
    EXPECT_FALSE(TableViewCell::create(TableViewCellStyle::Default, "d")->detailTextLabel());
}

// A cell that sets its accessory while laying itself out, as rows whose state decides the arrow do.
TEST_F(TableViewTest, AnAccessorySetAgainDuringLayoutStaysAtTheRightEdge) {
    struct StatusCell : TableViewCell {
        void layoutSubviews() override {
            // The base class places the content and accessory first; setting the accessory
            // afterwards therefore touches a layout that is already done.
            TableViewCell::layoutSubviews();
            setAccessoryType(TableViewCellAccessoryType::DisclosureIndicator);
        }
    };
    auto cell = TableViewCell::makeWithStyle<StatusCell>(TableViewCellStyle::Default, "status");
    cell->setAccessoryType(TableViewCellAccessoryType::DisclosureIndicator);
    // Several passes, so that a shift or an extra arrow added by each one would build up and show.
    for (int pass = 0; pass < 3; ++pass) {
        cell->setNeedsLayout();
        cell->layoutIfNeeded();
    }
    std::vector<Rect> arrows;
    // The arrow is found by its text, since it is an ordinary label among the cell's subviews.
    for (const auto& view : cell->subviews())
        if (auto label = std::dynamic_pointer_cast<Label>(view); label && label->text() == "\u203A")
            arrows.push_back(label->frame());
    ASSERT_EQ(arrows.size(), 1u);
    EXPECT_GT(arrows[0].x(), 280);
    EXPECT_GE(arrows[0].x(), cell->contentView()->frame().maxX());
}

TEST_F(TableViewTest, RowsRenderTheirSelectionAndSeparators) {
    model->sections = {names(5)};
    build();
    table->selectRowAtIndexPath({0, 1}, false, TableViewScrollPosition::None);
    auto image = table->snapshotImage();
    ASSERT_TRUE(image);
    // Row 1 covers 44 to 88, so 66 is its middle; the unselected row 2 is sampled at 110 in the
    // same way.
    Color selected = image->pixelAt(300, 44 + 22);  // right of the text, inside row 1
    EXPECT_GT(selected.blue(), 0.8);
    EXPECT_LT(selected.red(), 0.2);
    Color plain = image->pixelAt(300, 88 + 22);
    EXPECT_GT(plain.red(), 0.95);
    Color line = image->pixelAt(300, 43);  // the bottom pixel row of row 0
    // The separator is a light grey, darker than the row background above 0.95 but still over 0.8.
    EXPECT_LT(line.red(), 0.95);
    EXPECT_GT(line.red(), 0.8);

    table->setSeparatorStyle(TableViewCellSeparatorStyle::None);
    // A new snapshot of the same pixel must now show plain background.
    EXPECT_GT(table->snapshotImage()->pixelAt(300, 43).red(), 0.95);
}

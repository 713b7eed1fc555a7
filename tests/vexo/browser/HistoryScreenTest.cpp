// The visit-history list: one shared screen of 320 × 280, rows of title and address, a tap hands the address
// to the delegate (not while editing), and a swipe deletes the entry from the store.
#include <gtest/gtest.h>

#include "tests/support/CommandOutput.h"
#include "tests/vexo/browser/ScreenFixture.h"
#include "vexo/browser/VXBrowseHistoryViewController.h"

using namespace vexo;

namespace {

// Keeps each handed-over address in call order, so a missing, repeated or unwanted call changes
// the vector.
struct SelectDelegate : VXBrowseHistoryViewControllerDelegate {
    std::vector<std::string> urls;
    void browseHistoryViewControllerDidSelectedURL(VXBrowseHistoryViewController&,
                                                   const std::string& url) override {
        urls.push_back(url);
    }
};

using HistoryScreenTest = BrowserScreenTest;

}  // namespace

TEST_F(HistoryScreenTest, ListsSelectsAndDeletesEntries) {
    // The screen is one shared object, so the exact row count below needs a history that is empty
    // when the test starts.
    auto screen = VXBrowseHistoryViewController::sharedVXBrowseHistoryViewController();
    EXPECT_EQ(screen, VXBrowseHistoryViewController::sharedVXBrowseHistoryViewController());
    screen->addItemWithName("Alpha", "http://alpha.example/");
    // An entry with an empty name is kept; its row falls back to the address for the title, so
    // both labels read the same.
    screen->addItemWithName("", "http://beta.example/");
    auto delegate = std::make_shared<SelectDelegate>();
    screen->setDelegate(delegate);
    show(screen);
    EXPECT_EQ(screen->contentSizeForViewInPopover(), (platform::Size{320, 280}));
    auto table = screen->tableView();
    ASSERT_EQ(table->numberOfRowsInSection(0), 2);
    auto cell = table->cellForRowAtIndexPath(platform::IndexPath::indexPathForRow(1, 0));
    EXPECT_EQ(cell->textLabel()->text(), "http://beta.example/");
    EXPECT_EQ(cell->detailTextLabel()->text(), "http://beta.example/");

    tapRow(*table, 0);
    EXPECT_EQ(delegate->urls, (std::vector<std::string>{"http://alpha.example/"}));
    table->setEditing(true, false);
    // Calls the table callback directly, so the screen's own editing check is tested; the count
    // stays at 1 from the earlier tap.
    screen->tableViewDidSelectRowAtIndexPath(*table, platform::IndexPath::indexPathForRow(1, 0));
    EXPECT_EQ(delegate->urls.size(), 1u);
    table->setEditing(false, false);

    swipeDelete(*table, 0);
    EXPECT_EQ(table->numberOfRowsInSection(0), 1);
    // Row 4 is past the end of a one-row list, so the commit must leave the list alone.
    screen->tableViewCommitEditingStyleForRowAtIndexPath(
        *table, platform::TableViewCellEditingStyle::Delete,
        platform::IndexPath::indexPathForRow(4, 0));  // ignored
    EXPECT_EQ(table->numberOfRowsInSection(0), 1);
    const std::string path = SQLiteVisitHistoryManager::sharedSQLiteVisitHistoryManager()->databaseFilePath();
    // Reads the database file with a separate tool, which shows that the deletion reached the file
    // and not just the table. The tool prints one row per line, hence the trailing newline.
    EXPECT_EQ(kesu_test::commandOutput("sqlite3 '" + path + "' 'SELECT url FROM browse_history_item'"),
              "http://beta.example/\n");
    EXPECT_EQ(screen->filterWithString("beta").size(), 1u);
}

// The bookmark store in the default database: counts and their order, adding and its answers, counting in
// the database, and the one-time copy of the older file made with the sqlite3 program.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/foundation/UserDefaults.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/KesuTest.h"
#include "vexo/browser/VXWebBookmarkModel.h"
#include "vexo/recordmanager/VXRecord.h"

using namespace vexo;

namespace {

// Runs the bookmark model against the component database and looks at the result through the
// separate sqlite3 program, so what was stored is not judged by the same code that stored it.
class BookmarkStoreTest : public KesuTest {
protected:
    void SetUp() override {
        KesuTest::SetUp();
        // The database is chosen after the base set-up and before a test body creates its first
        // model.
        VXRecord::useComponentDatabase();
    }
    // The path stands in single quotes and the statement in double quotes for the shell. SQL
    // strings in single quotes therefore pass through, but a statement must not contain double
    // quotes. Error messages are joined to the output, so a failed statement shows where the
    // output is compared and goes unnoticed where it is dropped.
    static std::string sqlite(const std::string& path, const std::string& statement) {
        return kesu_test::commandOutput("sqlite3 '" + path + "' \"" + statement + "\" 2>&1");
    }
    static std::string sql(const std::string& statement) {
        return sqlite(VXRecord::databasePath(), statement);
    }
    // Lists the addresses in the order the model holds them in memory, which can differ from what
    // the database holds at that time.
    static std::vector<std::string> urls(const VXWebBookmarkModel& model) {
        std::vector<std::string> out;
        for (const auto& item : model.bookmarks()) out.push_back(item->url());
        return out;
    }
    // The older file with the given rows of (name, url, click_times).
    static void makeOlderFile(const std::string& rows) {
        const std::string path = VXBookmarkItem4Migration::sqliteFilePath();
        // The sqlite3 program creates a missing file but not a missing folder, so the folder has
        // to be there first.
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        // The rows are pasted in behind VALUES as they come, so the caller writes the parentheses,
        // quotes and commas. The table carries the name of the current bookmark table, although
        // the class that reads the file has a different name and so a different table name by the
        // rule.
        sqlite(path,
               "CREATE TABLE v_x_bookmark_item (pk INTEGER PRIMARY KEY, name TEXT, url TEXT, click_times "
               "INTEGER);"
               "CREATE TABLE SQLITESEQUENCE (name TEXT PRIMARY KEY, seq INTEGER);"
               "INSERT INTO v_x_bookmark_item (name, url, click_times) VALUES " +
                   rows + ";");
    }
};

}  // namespace

TEST_F(BookmarkStoreTest, TableAndColumnsFollowTheNamingRule) {
    VXWebBookmarkModel model;
    ASSERT_EQ(model.addItemWithUrl("http://a.example/", "A"), 1);
    // The whole text is compared, so a change to a column's name, type or place fails here.
    // Databases already written have this layout.
    EXPECT_EQ(sql(".schema v_x_bookmark_item"),
              "CREATE TABLE IF NOT EXISTS \"v_x_bookmark_item\" (pk INTEGER PRIMARY KEY, \"name\" TEXT, "
              "\"url\" TEXT, \"click_times\" INTEGER);\n");
    EXPECT_EQ(sql("SELECT pk, name, url, click_times FROM v_x_bookmark_item"), "1|A|http://a.example/|1\n");
    // After one insert the sequence table holds 1 for this table, the same number as the row's pk.
    EXPECT_EQ(sql("SELECT seq FROM SQLITESEQUENCE WHERE name = 'v_x_bookmark_item'"), "1\n");
    // An underscore goes before each capital after the first, and the digit counts as a word of
    // its own: Item4Migration becomes item_4_migration.
    EXPECT_EQ(platform::PersistentObject::tableNameForClass("VXBookmarkItem4Migration"),
              "v_x_bookmark_item_4_migration");
}

TEST_F(BookmarkStoreTest, AddingAnswersAndCountsOneAboveTheLargest) {
    {
        VXWebBookmarkModel empty;
        // With nothing stored the largest count is 0, so the first bookmark gets 0 + 1 = 1.
        ASSERT_EQ(empty.addItemWithUrl("http://first.example/", "First"), 1);
        EXPECT_EQ(empty.bookmarks().front()->clickTimes(), 1);
        empty.removeAllItems();
        // A store holding only a test entry (count -1) starts the counts as an empty one does.
        ASSERT_EQ(empty.addItemForTestWithUrl("http://test.example/", "T"), 1);
        // The test entry's -1 does not pull the largest count below 0. Otherwise the next bookmark
        // would start at -1 + 1 = 0 and not at 1.
        EXPECT_EQ(empty.maxClickCount(), 0);
        ASSERT_EQ(empty.addItemWithUrl("http://second.example/", "Second"), 1);
        EXPECT_EQ(empty.bookmarks().front()->clickTimes(), 1);
        empty.removeAllItems();
    }
    // Both are saved before the model below is created, so it loads them with the counts 5 and 2.
    ASSERT_TRUE(VXBookmarkItem::bookmarkItemWithName("Five", "http://five.example/", 5)->save());
    ASSERT_TRUE(VXBookmarkItem::bookmarkItemWithName("Two", "http://two.example/", 2)->save());
    VXWebBookmarkModel model;
    EXPECT_EQ(model.addItemWithUrl("http://new.example/", ""), 1);
    EXPECT_EQ(urls(model), (std::vector<std::string>{"http://new.example/", "http://five.example/",
                                                     "http://two.example/"}));
    // One above the largest count, 5 + 1 = 6, is what puts a new bookmark at the front of the
    // list.
    EXPECT_EQ(model.bookmarks().front()->clickTimes(), 6);
    EXPECT_EQ(model.itemNameWithIndex(0), "http://new.example/");  // an empty title became the address

    // The answers are 1 for added, 0 for an address that is already stored and -1 for no address.
    // A known address keeps its old name and its count, as the query below shows.
    EXPECT_EQ(model.addItemWithUrl("http://five.example/", "Other title"), 0);
    EXPECT_EQ(model.addItemWithUrl("", "No address"), -1);
    EXPECT_EQ(model.addItemWithUrl(std::nullopt, "No address"), -1);
    EXPECT_EQ(sql("SELECT name, click_times FROM v_x_bookmark_item WHERE url = 'http://five.example/'"),
              "Five|5\n");
    // Three rows are left, Five, Two and the new one, so none of the three refused calls wrote
    // anything.
    EXPECT_EQ(sql("SELECT count(*) FROM v_x_bookmark_item"), "3\n");
    // The valid indexes are 0 to 2. One past the end and one before the start both give no value
    // instead of failing.
    EXPECT_FALSE(model.itemNameWithIndex(3).has_value());
    EXPECT_FALSE(model.itemUrlStringWithIndex(-1).has_value());
}

TEST_F(BookmarkStoreTest, CountsAreNormalizedAndOrderFollowsOpenings) {
    // A negative count becomes 0, except -1, which marks a test entry and must survive.
    const struct {
        int given;
        int stored;
    } cases[] = {{-3, 0}, {-1, -1}, {0, 0}, {7, 7}};
    for (const auto& c : cases)
        EXPECT_EQ(VXBookmarkItem::bookmarkItemWithName("n", "u", c.given)->clickTimes(), c.stored) << c.given;

    auto two = VXBookmarkItem::bookmarkItemWithName("A", "http://a.example/", 2);
    auto one = VXBookmarkItem::bookmarkItemWithName("B", "http://b.example/", 1);
    // The sign is the reverse of a plain number comparison: 2 against 1 gives a negative result,
    // which sorts the larger count to the front.
    EXPECT_LT(two->compareClickTimes(one.get()), 0) << "the larger count first";
    EXPECT_GT(one->compareClickTimes(two.get()), 0);
    EXPECT_EQ(one->compareClickTimes(one.get()), 0);
    EXPECT_EQ(one->compareClickTimes(nullptr), 0) << "no bookmark: same";
    const std::string text = two->description();
    const std::string tail = ", name:A, url:http://a.example/, clicktimes:2\n";
    // Protects the subtraction below. With a shorter text the unsigned difference would wrap to a
    // huge position and substr would throw.
    ASSERT_GT(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);

    // Saved with the smallest count first, so the order checked below can only come from the
    // counts and not from the order of saving.
    ASSERT_TRUE(VXBookmarkItem::bookmarkItemWithName("Test", "http://test.example/", -1)->save());
    ASSERT_TRUE(VXBookmarkItem::bookmarkItemWithName("A", "http://a.example/", 2)->save());
    ASSERT_TRUE(VXBookmarkItem::bookmarkItemWithName("B", "http://b.example/", 1)->save());
    VXWebBookmarkModel model;
    EXPECT_EQ(urls(model),
              (std::vector<std::string>{"http://a.example/", "http://b.example/", "http://test.example/"}));
    // B goes from 1 to 2 here and stays at index 1, because a tie does not move it. That is why
    // the next call with index 1 counts B again, to 3, and not A.
    model.countClickItem(1);  // B is level with A
    model.countClickItem(1);  // and passes it
    EXPECT_EQ(model.itemUrlStringWithIndex(0), "http://b.example/");
    model.countClickItem(9);  // ignored
    // The counts are in the database as well, and the call with an index outside the list changed
    // none of them.
    EXPECT_EQ(sql("SELECT url, click_times FROM v_x_bookmark_item ORDER BY click_times DESC"),
              "http://b.example/|3\nhttp://a.example/|2\nhttp://test.example/|-1\n");
    EXPECT_EQ(model.maxClickCount(), 3);
}

TEST_F(BookmarkStoreTest, CountFollowsTheDatabaseNotTheList) {
    // Two models share one database but hold separate lists. Both lists are loaded here, while the
    // store is still empty.
    VXWebBookmarkModel first;
    VXWebBookmarkModel second;
    ASSERT_EQ(first.addItemWithUrl("http://a.example/", "A"), 1);
    // count() asks the database and sees the bookmark the other model added, while bookmarks()
    // still shows the list as loaded.
    EXPECT_EQ(second.count(), 1);
    EXPECT_TRUE(second.bookmarks().empty());
    EXPECT_EQ(VXWebBookmarkModel::bookmarkCount(), 1);
    // Without a reload the second model has no entry at index 0 to remove.
    second.reloadData();
    second.removeItemAtIndex(0);
    EXPECT_EQ(first.count(), 0);
    // The first model's list goes stale in the same way: it keeps the removed bookmark until it is
    // reloaded.
    EXPECT_EQ(first.bookmarks().size(), 1u);
    EXPECT_EQ(first.addItemForTestWithUrl("http://t.example/", "T"), 1);
    EXPECT_EQ(first.addItemForTestWithUrl("", "T"), -1);
    // A single row is left, so the add without an address stored nothing. Its answer of -1 is a
    // result code and has nothing to do with the stored count of -1.
    EXPECT_EQ(sql("SELECT click_times FROM v_x_bookmark_item"), "-1\n");
}

TEST_F(BookmarkStoreTest, MigrationCopiesTheOlderFileOnce) {
    auto defaults = platform::UserDefaults::standardUserDefaults();
    // No older file: nothing happens and the flag stays unset.
    VXBookmarkItem4Migration::doMigration();
    // Leaving the flag unset means that an older file which turns up later is still copied.
    EXPECT_FALSE(defaults->boolForKey("BookmarkMigration"));
    // Opening a missing database with SQLite normally creates it, so this shows that looking for
    // the older file leaves no empty one behind.
    EXPECT_FALSE(std::filesystem::exists(VXBookmarkItem4Migration::sqliteFilePath()));

    makeOlderFile(
        "('Old', 'http://old.example/', 4), ('Empty', '', 9), ('Negative', 'http://neg.example/', -3), "
        "('Test', 'http://test.example/', -1)");
    // Taken before the run, so that the older file's content can be compared with itself
    // afterwards.
    const std::string before = sqlite(VXBookmarkItem4Migration::sqliteFilePath(), ".dump");
    VXBookmarkItem4Migration::doMigration();
    EXPECT_TRUE(defaults->boolForKey("BookmarkMigration"));
    // Three of the four rows arrive. The one without an address is skipped, -3 becomes 0 by the
    // same rule as for new items, and the test entry keeps its -1. Ordering by pk shows that the
    // rows were copied in the order of the older file.
    EXPECT_EQ(sql("SELECT name, url, click_times FROM v_x_bookmark_item ORDER BY pk"),
              "Old|http://old.example/|4\nNegative|http://neg.example/|0\nTest|http://test.example/|-1\n");
    EXPECT_EQ(sqlite(VXBookmarkItem4Migration::sqliteFilePath(), ".dump"), before);  // left as it was
    VXWebBookmarkModel model;
    // In the list the test entry comes last, since the counts are 4, 0 and -1.
    EXPECT_EQ(model.itemUrlStringWithIndex(2), "http://test.example/");

    // A second run copies nothing.
    VXBookmarkItem4Migration::doMigration();
    EXPECT_EQ(sql("SELECT count(*) FROM v_x_bookmark_item"), "3\n");
}

TEST_F(BookmarkStoreTest, MigrationWithTheFlagSetReadsNothingAndABrokenFileIsRetried) {
    auto defaults = platform::UserDefaults::standardUserDefaults();
    makeOlderFile("('Old', 'http://old.example/', 4)");
    // The flag alone decides here: a readable older file is in place, and still nothing is copied.
    defaults->setBool(true, "BookmarkMigration");
    VXBookmarkItem4Migration::doMigration();
    EXPECT_EQ(VXWebBookmarkModel::bookmarkCount(), 0);

    // The flag is cleared so that the next run really tries the file, which is replaced by plain
    // text.
    defaults->setBool(false, "BookmarkMigration");
    std::filesystem::remove(VXBookmarkItem4Migration::sqliteFilePath());
    {
        std::FILE* f = std::fopen(VXBookmarkItem4Migration::sqliteFilePath().c_str(), "w");
        std::fputs("not a database at all, just text that is long enough to be read", f);
        std::fclose(f);
    }
    VXBookmarkItem4Migration::doMigration();
    // A file that cannot be read does not count as done, so the flag stays unset and the next run
    // tries again.
    EXPECT_FALSE(defaults->boolForKey("BookmarkMigration"));
    EXPECT_EQ(VXWebBookmarkModel::bookmarkCount(), 0);
}

// A copy that cannot be written leaves the flag unset, so the older bookmarks are copied at the next run
// rather than lost once the older file is gone; the bookmarks of the failed run that were written are
// taken out again, so the next run does not store them twice.
TEST_F(BookmarkStoreTest, AMigrationWhoseCopiesFailRunsAgain) {
    // The condition becomes the WHEN part of the trigger. "1" is true for each insert, so nothing
    // gets written. The other one lets Old through and refuses Other, which leaves a half-finished
    // copy to be undone.
    const struct {
        const char* name;
        const char* refused;  // the condition under which an insert is refused
    } cases[] = {
        {"every copy fails", "1"},
        {"the second copy fails", "NEW.url = 'http://other.example/'"},
    };
    auto defaults = platform::UserDefaults::standardUserDefaults();
    makeOlderFile("('Old', 'http://old.example/', 4), ('Other', 'http://other.example/', 2)");
    // Asking for the count also makes sure that the table is there, which CREATE TRIGGER needs.
    ASSERT_EQ(VXWebBookmarkModel::bookmarkCount(), 0);  // the table exists in the default database
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the rows that the successful second run of the previous case left behind; they
        // would spoil the counts of this one.
        sql("DELETE FROM v_x_bookmark_item;");
        defaults->setBool(false, "BookmarkMigration");
        // RAISE(ABORT) makes the refused insert fail with an error, as a database that cannot take
        // the row would.
        sql(std::string("CREATE TRIGGER refuse BEFORE INSERT ON v_x_bookmark_item WHEN ") + c.refused +
            " BEGIN SELECT RAISE(ABORT, 'full'); END;");
        VXBookmarkItem4Migration::doMigration();
        EXPECT_FALSE(defaults->boolForKey("BookmarkMigration"));
        // In the second case Old had already been written when Other was refused, so 0 shows that
        // it was taken out again.
        EXPECT_EQ(VXWebBookmarkModel::bookmarkCount(), 0);

        // With the trigger gone the same call stands for the next run, and it must store both
        // bookmarks exactly once.
        sql("DROP TRIGGER refuse;");
        VXBookmarkItem4Migration::doMigration();
        EXPECT_TRUE(defaults->boolForKey("BookmarkMigration"));
        EXPECT_EQ(sql("SELECT name, url, click_times FROM v_x_bookmark_item ORDER BY pk"),
                  "Old|http://old.example/|4\nOther|http://other.example/|2\n");
    }
}

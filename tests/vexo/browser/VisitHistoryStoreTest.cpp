// The visit history: its own database file and tables as the sqlite3 program sees them, one entry per
// address, the day lists counted back within the month, the filter, restarts and deletion.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/foundation/Singletons.h"
#include "platform/foundation/WallClock.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/KesuTest.h"
#include "vexo/browser/BrowseHistoryModel.h"
#include "vexo/browser/SQLiteVisitHistoryManager.h"

using namespace vexo;

namespace {

class VisitHistoryStoreTest : public KesuTest {
protected:
    // Reads the file with the separate sqlite3 program, so a test sees what was stored and not
    // what the model holds in memory. The statement goes between double quotes on a command line,
    // so it must not contain any itself. Columns come back separated by "|" and each row ends with
    // a line feed.
    std::string sql(const std::string& statement) {
        const std::string path =
            SQLiteVisitHistoryManager::sharedSQLiteVisitHistoryManager()->databaseFilePath();
        return kesu_test::commandOutput("sqlite3 '" + path + "' \"" + statement + "\"");
    }
    // Starts the process again: the model is loaded afresh from the file.
    std::shared_ptr<BrowseHistoryModel> restart() {
        // Model pointers taken before this call still lead to the old model, so a test goes on
        // with the one returned here.
        platform::Singletons::resetAll();
        return BrowseHistoryModel::sharedBrowseHistoryModel();
    }
    // An entry made on the given day.
    static BrowseHistoryModel::ItemPtr visited(const std::string& url, int year, int month, int day) {
        // The date is set by hand over whatever itemWithName() put there. The item is neither
        // saved nor in a model yet; the caller calls save().
        auto item = BrowseHistoryItem::itemWithName("t", url);
        item->setVisitYear(year);
        item->setVisitMonth(month);
        item->setVisitDay(day);
        return item;
    }
};

}  // namespace

TEST_F(VisitHistoryStoreTest, StoresEntriesInItsOwnFileWithTheLayersNames) {
    auto model = BrowseHistoryModel::sharedBrowseHistoryModel();
    model->addItemWithName("Video page", "http://example.org/video");
    const std::string path = SQLiteVisitHistoryManager::sharedSQLiteVisitHistoryManager()->databaseFilePath();
    // The file is named after the running program, so the expected name is built from the same
    // source and not written out.
    EXPECT_EQ(std::filesystem::path(path).filename().string(),
              std::string(program_invocation_short_name) + "VisitHistory.sqlite3");
    EXPECT_EQ(sql(".schema browse_history_item"),
              "CREATE TABLE IF NOT EXISTS \"browse_history_item\" (pk INTEGER PRIMARY KEY, \"name\" TEXT, "
              "\"url\" TEXT, \"visit_year\" INTEGER, \"visit_month\" INTEGER, \"visit_day\" INTEGER);\n");
    EXPECT_EQ(sql(".schema SQLITESEQUENCE"),
              "CREATE TABLE SQLITESEQUENCE (name TEXT PRIMARY KEY, seq INTEGER);\n");
    // SQLite takes these two settings for a new file before its first table is made, so they have
    // to come ahead of the tables. The 1 means full auto-vacuum.
    EXPECT_EQ(sql("PRAGMA auto_vacuum; PRAGMA encoding;"), "1\nUTF-8\n");
    const auto today = CalendarDay::today();
    EXPECT_EQ(sql("SELECT pk, name, url, visit_year, visit_month, visit_day FROM browse_history_item"),
              "1|Video page|http://example.org/video|" + std::to_string(today.year) + "|" +
                  std::to_string(today.month) + "|" + std::to_string(today.day) + "\n");
    // The sequence table keeps the last key given out for a table: 1 after a single entry.
    EXPECT_EQ(sql("SELECT name, seq FROM SQLITESEQUENCE"), "browse_history_item|1\n");
}

TEST_F(VisitHistoryStoreTest, AddingKeepsOneEntryPerAddress) {
    auto model = BrowseHistoryModel::sharedBrowseHistoryModel();
    model->addItemWithName("First", "http://a.example/");
    // Three days go by, yet the repeated address below neither adds an entry nor changes the name
    // or the place of the first one. That one also stays in the today list, as the lists do not
    // follow the clock by themselves.
    advance(3 * 86400);
    model->addItemWithName("Second", "http://a.example/");
    model->addItemWithName("", "http://b.example/");
    model->addItemWithName(std::nullopt, "http://c.example/");
    model->addItemWithName("No address", "");
    model->addItemWithName("No address", std::nullopt);
    model->addItemWithName("Case differs", "http://A.example/");

    // Three of the seven calls store something. The repeated address, the missing name and the two
    // calls without an address are dropped, while an empty name is replaced by the address.
    ASSERT_EQ(model->listAll().size(), 3u);
    EXPECT_EQ(model->listToday(), model->listAll()) << "added entries go to the end of both lists";
    EXPECT_EQ(model->listAll()[0]->name(), "First");
    EXPECT_EQ(model->listAll()[1]->name(), "http://b.example/");
    EXPECT_EQ(model->listAll()[2]->url(), "http://A.example/");
    EXPECT_EQ(sql("SELECT count(*) FROM browse_history_item"), "3\n");
    EXPECT_TRUE(model->urlExists("http://a.example/"));
    // Addresses are compared as plain text, so a missing slash at the end makes a different one,
    // just as a capital letter does.
    EXPECT_FALSE(model->urlExists("http://a.example"));

    // The lookup reads the entries themselves: an entry whose address was changed is found by its new
    // address only, so the new address is not stored twice and the old one can be stored again.
    model->listAll()[1]->setUrl("http://moved.example/");
    EXPECT_TRUE(model->urlExists("http://moved.example/"));
    EXPECT_FALSE(model->urlExists("http://b.example/"));
    model->addItemWithName("Again", "http://moved.example/");
    model->addItemWithName("Back", "http://b.example/");
    ASSERT_EQ(model->listAll().size(), 4u);
    // "Again" was dropped because its address is now in use, so "Back" is the fourth entry.
    EXPECT_EQ(model->listAll()[3]->name(), "Back");
}

TEST_F(VisitHistoryStoreTest, DayListsCountBackWithinTheMonthOnly) {
    struct Case {
        const char* name;
        CalendarDay today;
        CalendarDay entry;
        int expectedList;  // 1 today, 2 yesterday, 3 the day before, 4 earlier
    };
    // Year and month must both match before the days are subtracted: 15 - 13 = 2 gives list 3. The
    // 15th of February against the 15th of March has a difference of 0 but another month, so it is
    // earlier, and so is tomorrow with its -1.
    const Case cases[] = {
        {"same day", {2024, 3, 15}, {2024, 3, 15}, 1},
        {"the day before is yesterday", {2024, 3, 15}, {2024, 3, 14}, 2},
        {"two days before", {2024, 3, 15}, {2024, 3, 13}, 3},
        {"three days before is earlier", {2024, 3, 15}, {2024, 3, 12}, 4},
        {"on the 1st the last day of the month before is earlier", {2024, 3, 1}, {2024, 2, 29}, 4},
        {"on the 2nd the 1st is yesterday", {2024, 3, 2}, {2024, 3, 1}, 2},
        {"on the 2nd the month before is earlier", {2024, 3, 2}, {2024, 2, 29}, 4},
        {"on new year's day new year's eve is earlier", {2025, 1, 1}, {2024, 12, 31}, 4},
        {"same day a month before", {2024, 3, 15}, {2024, 2, 15}, 4},
        {"day before, a year before", {2024, 3, 15}, {2023, 3, 14}, 4},
        {"tomorrow is earlier", {2024, 3, 15}, {2024, 3, 16}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(visited("http://x.example/", c.entry.year, c.entry.month, c.entry.day)->save());
        // A model made directly, not the shared one, loads the row just saved. The date is then
        // passed in, so the result does not depend on the day the test runs.
        auto fresh = std::make_shared<BrowseHistoryModel>();
        fresh->resetItemByYear(c.today.year, c.today.month, c.today.day);
        // All four lists are counted, so an entry that showed up in two of them would fail as
        // well.
        for (int type = 1; type <= 4; ++type) {
            fresh->setListType(type);
            EXPECT_EQ(fresh->count(), type == c.expectedList ? 1 : 0) << "list " << type;
        }
        // Deletes the row from the file too; otherwise the next case would load this entry along
        // with its own.
        fresh->removeItem(fresh->listAll().front());
    }
}

TEST_F(VisitHistoryStoreTest, ListTypesSelectTheDayListsAndUnknownSelectsAll) {
    // The five days spread over the four lists as 1, 2, 1 and 1, and two entries share the 14th so
    // that the yesterday list can lose one and keep one.
    const CalendarDay days[] = {{2024, 3, 15}, {2024, 3, 14}, {2024, 3, 14}, {2024, 3, 13}, {2024, 3, 10}};
    int n = 0;
    for (const CalendarDay& d : days)
        ASSERT_TRUE(visited("http://d" + std::to_string(n++), d.year, d.month, d.day)->save());
    // The rows were saved without going through a model, so the model has to be loaded again to
    // see them.
    auto model = restart();
    model->resetItemByYear(2024, 3, 15);
    const struct {
        int type;
        long count;
    } cases[] = {{0, 5}, {1, 1}, {2, 2}, {3, 1}, {4, 1}, {7, 5}, {-1, 5}};
    // Types 0, 7 and -1 name no day list and fall back to all five entries.
    for (const auto& c : cases) {
        model->setListType(c.type);
        EXPECT_EQ(model->count(), c.count) << "type " << c.type;
    }
    // Deleting by index from the yesterday list leaves the other lists whole.
    model->setListType(2);
    // The index counts within the selected list: 0 is d1, the first of yesterday, and not d0, the
    // first of all. The entry also leaves the full list and the file.
    model->removeItemAtIndex(0);
    model->removeItemAtIndex(5);  // beyond the list: ignored
    EXPECT_EQ(model->count(), 1);
    EXPECT_EQ(model->listAll().size(), 4u);
    EXPECT_EQ(sql("SELECT url FROM browse_history_item ORDER BY pk"),
              "http://d0\nhttp://d2\nhttp://d3\nhttp://d4\n");
}

TEST_F(VisitHistoryStoreTest, FilterIsCaseSensitiveAndEmptyGivesAll) {
    auto model = BrowseHistoryModel::sharedBrowseHistoryModel();
    model->addItemWithName("a", "http://site.example/video/1");
    model->addItemWithName("b", "http://site.example/VIDEO/2");
    model->addItemWithName("c", "http://other.example/");
    // The names a, b and c cannot match, so the one hit comes from the address, and "VIDEO" is
    // passed over because of its capitals.
    auto matches = model->filterWithString("video");
    ASSERT_EQ(matches.size(), 1u);
    EXPECT_EQ(matches[0]->url(), "http://site.example/video/1");
    EXPECT_EQ(model->filterWithString("").size(), 3u);
    EXPECT_EQ(model->filterWithString(std::nullopt).size(), 3u);
    EXPECT_TRUE(model->filterWithString("nothing").empty());
}

TEST_F(VisitHistoryStoreTest, RestartKeepsKeyOrderAndDeletingTheLastLeavesNoRow) {
    auto model = BrowseHistoryModel::sharedBrowseHistoryModel();
    // The addresses are out of alphabetical order on purpose: 3, 1, 2 after the restart can then
    // come from the keys but not from sorting by address.
    for (const char* url : {"http://3.example/", "http://1.example/", "http://2.example/"})
        model->addItemWithName("t", std::string(url));
    model = restart();
    ASSERT_EQ(model->listAll().size(), 3u);
    EXPECT_EQ(model->listAll()[0]->url(), "http://3.example/");
    EXPECT_EQ(model->listAll()[2]->url(), "http://2.example/");
    // The day lists are filled again from the stored dates, so today's entries are still today's
    // after the restart.
    EXPECT_EQ(model->listToday().size(), 3u);
    while (model->count() > 0) model->removeItemAtIndex(0);
    // The loop above removes index 0 until the list is empty, and every removal must have reached
    // the file, the last one included.
    EXPECT_EQ(sql("SELECT count(*) FROM browse_history_item"), "0\n");
    model = restart();
    EXPECT_EQ(model->count(), 0);
    EXPECT_FALSE(model->urlExists("http://3.example/"));
}

TEST_F(VisitHistoryStoreTest, UnwritableDatabaseKeepsEntriesInMemory) {
    const std::string path = SQLiteVisitHistoryManager::sharedSQLiteVisitHistoryManager()->databaseFilePath();
    // SQLite cannot open a folder as a database. The folder has to be there before the model is
    // first asked for, or a usable file could be made at that path.
    std::filesystem::create_directories(path);  // a folder where the file should be
    auto model = BrowseHistoryModel::sharedBrowseHistoryModel();
    model->addItemWithName("kept", "http://kept.example/");
    ASSERT_EQ(model->count(), 1);
    EXPECT_TRUE(model->urlExists("http://kept.example/"));
    // Removal has to work in memory as well, although there is no row to delete.
    model->removeItemAtIndex(0);
    EXPECT_EQ(model->count(), 0);
}

/*
 * Exercises the SQLite bookmark store by writing through it and then reading the file over a
 * separate read-only connection, so the checks see what reached the disk rather than what the
 * store remembers. Input comes in two forms: raw dictionaries keyed by column name, and bookmark
 * objects whose kind decides the table. The cases cover table creation, conversion of dates to
 * milliseconds, updates, bulk inserts with a clashing id, deletion of a folder's content and a
 * path that cannot be opened. The store is made on its first use in a test, after the fixture has
 * set up the cache folder.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <regex>

#include "browser/bookmarks/BookmarkComponent.h"
#include "browser/bookmarks/LMBookMarkDataBase.h"
#include "platform/base/Log.h"
#include "tests/browser/bookmarks/BookmarkTestSupport.h"

using namespace browser;

namespace {

class BookmarkStoreTest : public bookmarktest::BookmarkTest {
protected:
    // Created lazily because dbPath() is only valid once SetUp has run. Later calls in the same
    // test share the one store, and a test that never calls this does not create it.
    std::shared_ptr<LMBookMarkDataBase> store() {
        if (!store_) store_ = LMBookMarkDataBase::create(dbPath());
        return store_;
    }
    static BookmarkRecord record(long long id, long long parent, bool folder, const std::string& title) {
        return platform::Value::dictionary({{"id", id},
                                            {"parent_id", parent},
                                            {"is_folder", folder},
                                            {"title", title},
                                            {"url", folder ? "" : "http://x.example/" + title},
                                            {"pos", 0},
                                            {"create_time", 1000.0},
                                            {"last_modify_time", 0.0},
                                            {"is_best", false},
                                            {"reserved", 0}});
    }

private:
    std::shared_ptr<LMBookMarkDataBase> store_;
};

TEST_F(BookmarkStoreTest, NewFileGetsBothTablesAndAnExistingFileIsKept) {
    store()->insertOneFavItem(record(7, 0, false, "kept"), kLocalFavTable);
    auto db = platform::SQLiteDatabase::openReadOnly(dbPath());
    ASSERT_TRUE(db);
    // In LIKE the underscore stands for one arbitrary character, so the pattern means "tb", one
    // character, then anything. The ordering makes the comparison with the list of names stable.
    auto st = db->prepare(
        "SELECT name, sql FROM sqlite_master WHERE type='table' AND name LIKE 'tb_%' ORDER BY name");
    std::vector<std::string> names;
    while (st->step() == platform::SQLiteStatement::kRow) {
        names.push_back(*st->columnText(0));
        // sqlite_master keeps the column definitions as they were written, so brackets, tab and
        // spacing must match the store's CREATE text exactly.
        EXPECT_NE(st->columnText(1)->find("[is_folder]\ttinyint check(is_folder in (0,1))"),
                  std::string::npos);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"tb_local_fav", "tb_net_fav"}));
    // A second start on the same file creates nothing and keeps the rows.
    auto again = LMBookMarkDataBase::create(dbPath());
    EXPECT_EQ(ids(kLocalFavTable), (std::vector<long long>{7}));
}

TEST_F(BookmarkStoreTest, ComponentsRoundTripThroughTheirTable) {
    auto bookmark = ServerBookmark::create();
    bookmark->setBookmarkID(3);
    bookmark->setTitle(std::string(300, 't'));
    bookmark->setUrl("http://long.example/" + std::string(1100, 'u'));
    bookmark->setCreationDate(platform::Date(1700000000.123));
    bookmark->setPosition(4);
    auto folder = BookmarkComposite::create();
    folder->setBookmarkID(5);
    folder->setParentID(2);
    folder->setTitle("folder");
    folder->setCreationDate(platform::Date(1600000000.999));
    folder->setModificationDate(platform::Date(1600000100.001));
    store()->insertBookmarkItem(*bookmark);
    store()->insertBookmarkItem(*folder);

    // No table name was passed to insertBookmarkItem: the server bookmark landed in the cloud
    // table and the composite in the local one.
    auto cloud = rows(kNetFavTable);
    ASSERT_EQ(cloud.size(), 1u);
    EXPECT_EQ(cloud[0].createTime, 1700000000123);
    EXPECT_EQ(cloud[0].lastModifyTime, 0);  // no modification date
    EXPECT_EQ(cloud[0].isFolder, 0);
    EXPECT_EQ(cloud[0].parentId, 0);
    EXPECT_EQ(cloud[0].title.size(), 300u);  // declared lengths are not enforced
    EXPECT_EQ(cloud[0].url.size(), 1100u + 20u);
    auto local = rows(kLocalFavTable);
    ASSERT_EQ(local.size(), 1u);
    EXPECT_EQ(local[0].isFolder, 1);
    EXPECT_EQ(local[0].url, "");
    EXPECT_EQ(local[0].lastModifyTime, 1600000100001);

    // Read back: every value arrives as text and gives the same instant to the millisecond.
    auto records = store()->selectAllBookmarksForType(1);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_TRUE(records[0]["create_time"].isString());
    auto back = store()->fetchServerBookmarks();
    ASSERT_EQ(back.size(), 1u);
    auto read = std::dynamic_pointer_cast<ServerBookmark>(back[0]);
    ASSERT_TRUE(read);
    // Seconds held in a double can come out a hair below the whole millisecond after multiplying
    // by 1000, so the comparison rounds to the nearest one.
    EXPECT_EQ(std::llround(read->creationDate()->timeIntervalSince1970() * 1000), 1700000000123);
    // The missing date was stored as 0 and is read back as the epoch, not as an absent date.
    EXPECT_EQ(read->modificationDate(), platform::Date(0));
    EXPECT_EQ(read->url(), bookmark->url());
    EXPECT_EQ(read->position(), 4);
    auto readFolder = store()->fetchLocalBookmarks();
    ASSERT_EQ(readFolder.size(), 1u);
    EXPECT_TRUE(readFolder[0]->isFolder());
    EXPECT_FALSE(readFolder[0]->isCloud());
    EXPECT_EQ(readFolder[0]->parentID(), 2);
}

// A part of a millisecond is dropped, never rounded up, on insert and on update alike.
TEST_F(BookmarkStoreTest, TimesAreStoredAsWholeMillisecondsTruncated) {
    // Rounding would turn the first case into ...124 and carry the second into the next second.
    // The third is already a whole millisecond, but .123 has no exact binary form, so it guards
    // against truncation slipping to ...122.
    struct Case {
        double seconds;
        long long stored;
    } cases[] = {
        {1700000000.1236, 1700000000123}, {1600000000.9999, 1600000000999}, {1700000000.123, 1700000000123}};
    // The id also serves as the expected row count: rows come back ordered by id, so r.back() is
    // the bookmark just written.
    long long id = 1;
    for (const auto& c : cases) {
        auto bookmark = LocalBookmark::create();
        bookmark->setBookmarkID(id);
        bookmark->setUrl("http://a.example");
        bookmark->setCreationDate(platform::Date(c.seconds));
        store()->insertBookmarkItem(*bookmark);
        // Set only after the insert, so the stored modification time must come from the update.
        bookmark->setModificationDate(platform::Date(c.seconds));
        store()->updateBookmarkItem(*bookmark);
        auto r = rows(kLocalFavTable);
        ASSERT_EQ(r.size(), static_cast<std::size_t>(id));
        EXPECT_EQ(r.back().createTime, c.stored) << c.seconds;
        EXPECT_EQ(r.back().lastModifyTime, c.stored) << c.seconds;
        ++id;
    }
}

TEST_F(BookmarkStoreTest, UpdateKeepsTheFirstCreationTime) {
    auto bookmark = LocalBookmark::create();
    bookmark->setBookmarkID(1);
    bookmark->setTitle("old");
    bookmark->setUrl("http://a.example");
    bookmark->setCreationDate(platform::Date(1000));
    store()->insertBookmarkItem(*bookmark);
    // Had the update written this date, the row would show 2000000 instead of 1000000. The other
    // changed fields prove that the update did take effect.
    bookmark->setCreationDate(platform::Date(2000));
    bookmark->setTitle("new");
    bookmark->setParentID(9);
    bookmark->setPosition(3);
    store()->updateBookmarkItem(*bookmark);
    auto r = rows(kLocalFavTable);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].createTime, 1000000);
    EXPECT_EQ(r[0].title, "new");
    EXPECT_EQ(r[0].parentId, 9);
    EXPECT_EQ(r[0].pos, 3);
}

TEST_F(BookmarkStoreTest, BulkInsertCommitsTheGoodRecordsAndLogsTheOthers) {
    // Occupies id 2, so the middle record of the bulk list below clashes with it.
    store()->insertOneFavItem(record(2, 0, false, "existing"), kLocalFavTable);
    platform::log::setLevel("bookmarks", platform::log::Level::Trace);
    platform::log::Capture log;
    store()->setBookmarks({record(1, 0, false, "a"), record(2, 0, false, "dup"), record(3, 0, true, "c")},
                          kLocalFavTable);
    // Id 3 comes after the clash in the list, so its presence shows that one failure neither stops
    // the loop nor undoes the rest.
    EXPECT_EQ(ids(kLocalFavTable), (std::vector<long long>{1, 2, 3}));
    // Index 1 is id 2; the old title shows that the clashing record did not replace the row.
    EXPECT_EQ(rows(kLocalFavTable)[1].title, "existing");
    EXPECT_TRUE(log.contains("sqlite error:"));
    // The rows are written between a start and an end line, each with the date and time of the moment.
    const std::regex stamp(R"((time start|time end) :\d{4}-\d\d-\d\d \d\d:\d\d:\d\d [+-]\d{4})");
    std::vector<std::string> marks;
    for (const auto& r : log.records())
        if (r.message.starts_with("time ")) {
            EXPECT_TRUE(std::regex_match(r.message, stamp)) << r.message;
            // Cuts after the first colon, which stands before the date, so the changing time is
            // dropped and "time start :" remains.
            marks.push_back(r.message.substr(0, r.message.find(':') + 1));
        }
    EXPECT_EQ(marks, (std::vector<std::string>{"time start :", "time end :"}));

    // An empty list opens nothing: the removed file is not made again.
    std::filesystem::remove(dbPath());
    store()->setBookmarks({}, kLocalFavTable);
    EXPECT_FALSE(std::filesystem::exists(dbPath()));
}

TEST_F(BookmarkStoreTest, DeletingAFolderContentRemovesItsWholeSubTree) {
    // 1 ─ 2 ─ 4 ─ 5, 1 ─ 3; 6 is a sibling of 1 and 7 loops onto itself.
    store()->setBookmarks({record(1, 0, true, "top"), record(2, 1, true, "sub"), record(3, 1, false, "b3"),
                           record(4, 2, true, "subsub"), record(5, 4, false, "b5"), record(6, 0, false, "b6"),
                           record(7, 7, false, "loop")},
                          kLocalFavTable);
    // Same id and parent as a local row, to show that a deletion stays within the table it names.
    store()->setBookmarks({record(2, 1, false, "cloud")}, kNetFavTable);
    // The walk goes from 1 to 2 and 3, then to 4, then to 5. Row 1 itself stays, since only the
    // content of the folder is deleted.
    store()->deleteForFolderID(1, kLocalFavTable);
    EXPECT_EQ(ids(kLocalFavTable), (std::vector<long long>{1, 6, 7}));
    EXPECT_EQ(ids(kNetFavTable), (std::vector<long long>{2}));
    // Row 7 is its own parent, so a walk that does not notice the loop would never end. As the
    // folder asked for, it is also kept.
    store()->deleteForFolderID(7, kLocalFavTable);
    EXPECT_EQ(ids(kLocalFavTable), (std::vector<long long>{1, 6, 7}));
}

TEST_F(BookmarkStoreTest, AFailedOpenReadsNothing) {
    // SQLite creates a missing file but not missing directories, so this open fails. create()
    // still returns an object, and the calls below must cope with having no database.
    auto bad = LMBookMarkDataBase::create(home() + "/missing/folder/Bookmark.sqlite");
    EXPECT_FALSE(bad->initializeBookmarkDB());
    bad->insertOneFavItem(record(1, 0, false, "a"), kLocalFavTable);
    EXPECT_TRUE(bad->selectAllBookmarksForType(0).empty());
}

}  // namespace

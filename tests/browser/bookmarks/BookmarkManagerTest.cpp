#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <thread>

#include "browser/account/KestoServicesManager.h"
#include "browser/account/SqliteAssist.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Singletons.h"
#include "tests/browser/bookmarks/BookmarkTestSupport.h"

using namespace browser;
using Type = BookmarkManager::ClassType;

namespace {

class BookmarkManagerTest : public bookmarktest::BookmarkTest {
protected:
    void SetUp() override {
        BookmarkTest::SetUp();
        platform::NotificationCenter::defaultCenter()->addObserver(
            KSBookmarkDataChangedNotifification, nullptr,
            [this](const platform::Notification& n) {
                ++changes;
                if (n.userInfo.contains(kSyncOk) && n.userInfo[kSyncOk].boolValue()) ++syncOks;
            },
            this);
    }
    std::shared_ptr<BookmarkComposite> local() { return BookmarkManager::localBookmarks(); }
    std::shared_ptr<BookmarkComposite> cloud() { return BookmarkManager::serverBookmarks(); }
    std::shared_ptr<AbstractBookmark> add(const std::string& title,
                                          std::shared_ptr<BookmarkComposite> folder = {}) {
        return BookmarkManager::createBookmarkForTitle(title, "http://" + title + ".example/",
                                                       folder ? folder : local());
    }
    // Writes rows straight into a table, as an earlier run would have left them.
    void seed(const std::string& table, const std::vector<std::tuple<int, int, bool, std::string>>& rows) {
        auto db = platform::SQLiteDatabase::open(dbPath());
        db->execute(
            "CREATE TABLE IF NOT EXISTS [tb_local_fav] ([id] integer primary key autoincrement, [parent_id] "
            "int "
            "default 0, [is_folder] tinyint, [title] varchar(256), [url] varchar(1024), [pos] int default 0, "
            "[create_time] bigint, [last_modify_time] bigint default 0, [is_best] tinyint default 0, "
            "[reserved] "
            "int default 0); CREATE TABLE IF NOT EXISTS [tb_net_fav] AS SELECT * FROM tb_local_fav WHERE 0");
        for (auto& [id, parent, folder, title] : rows) {
            auto st =
                db->prepare("INSERT INTO " + table +
                            " (id,parent_id,is_folder,title,url,pos,create_time) VALUES(?,?,?,?,?,?,0)");
            st->bind(1, id);
            st->bind(2, parent);
            st->bind(3, folder ? 1 : 0);
            st->bind(4, title);
            st->bind(5, folder ? "" : "http://" + title + ".example");
            st->bind(6, id);
            st->step();
        }
    }
    static std::vector<std::string> titles(const std::shared_ptr<BookmarkComposite>& folder) {
        std::vector<std::string> out;
        for (const auto& c : folder->sortedChildren()) out.push_back(c->title());
        return out;
    }
    // Holds the manager's queue with work of its own (a merge, say) until the returned call releases it.
    std::function<void()> holdQueue() {
        auto release = std::make_shared<std::promise<void>>();
        std::shared_future<void> released = release->get_future().share();
        auto started = std::make_shared<std::promise<void>>();
        auto running = started->get_future();
        manager()->addOperationWithBlock([released, started] {
            started->set_value();
            released.wait();
        });
        running.wait();
        return [release] { release->set_value(); };
    }
    int changes = 0;
    int syncOks = 0;
};

TEST_F(BookmarkManagerTest, IdsContinueAfterTheLargestAndPositionsCountChildren) {
    auto a = add("a");
    auto b = add("b");
    auto c = add("c");
    EXPECT_EQ(a->bookmarkID(), 1);  // empty tree
    EXPECT_EQ(c->bookmarkID(), 3);
    EXPECT_EQ(c->position(), 2);
    BookmarkManager::deleteBookmark(b);
    EXPECT_EQ(add("d")->bookmarkID(), 4);  // the gap stays
    BookmarkManager::deleteBookmark(manager()->allLocalBookmarks().back());
    EXPECT_EQ(add("e")->bookmarkID(), 4);  // the largest id is free again
    // Each tree counts its own ids.
    EXPECT_EQ(add("x", cloud())->bookmarkID(), 1);
    drain();
    EXPECT_EQ(ids(kLocalFavTable), (std::vector<long long>{1, 3, 4}));
    EXPECT_EQ(ids(kNetFavTable), (std::vector<long long>{1}));
}

TEST_F(BookmarkManagerTest, TitlesAreUniquePerFolderAndKind) {
    auto folder = BookmarkManager::createBookmarkCompositeForTitle("Same", local());
    ASSERT_TRUE(folder);
    struct Case {
        const char* what;
        std::string title, url;
        bool inFolder;
        bool added;
        std::string storedUrl;
    } cases[] = {
        {"a bookmark may share a folder's title", "Same", "http://s.example/", false, true,
         "http://s.example"},
        {"the same title again in one folder", "Same", "http://t.example", false, false, ""},
        {"the same title in another folder", "Same", "http://u.example//", true, true, "http://u.example/"},
        {"case counts", "same", "http://v.example", false, true, "http://v.example"},
        {"spaces count", "Same ", "http://w.example", false, true, "http://w.example"},
        {"an empty title", "", "http://x.example", false, false, ""},
        {"an empty URL", "Other", "", false, false, ""},
    };
    for (const auto& c : cases) {
        int before = changes;
        auto made = BookmarkManager::createBookmarkForTitle(c.title, c.url, c.inFolder ? folder : local());
        EXPECT_EQ(made != nullptr, c.added) << c.what;
        EXPECT_EQ(changes - before, c.added ? 1 : 0) << c.what;
        if (made) {
            EXPECT_EQ(made->url(), c.storedUrl) << c.what;
        }
    }
    EXPECT_FALSE(BookmarkManager::createBookmarkCompositeForTitle("Same", local()));
    EXPECT_TRUE(BookmarkManager::createBookmarkCompositeForTitle("Same", folder));
    EXPECT_TRUE(BookmarkManager::createBookmarkCompositeForTitle("", local()));
    EXPECT_EQ(titles(local()), (std::vector<std::string>{"Same", "Same", "same", "Same ", ""}));
}

TEST_F(BookmarkManagerTest, EditsKeepTitlesUniqueAndMoveBetweenFolders) {
    auto folder = BookmarkManager::createBookmarkCompositeForTitle("F", local());
    auto a = add("a");
    auto b = add("b", folder);
    drain();
    // To another bookmark's title in the target folder: nothing changes, nothing is posted.
    int before = changes;
    EXPECT_FALSE(BookmarkManager::modifyBookmark(a, "b", "http://new.example/", folder));
    EXPECT_EQ(a->title(), "a");
    EXPECT_EQ(a->parent(), local());
    EXPECT_EQ(a->url(), "http://a.example");
    EXPECT_EQ(changes, before);
    // Its own title, into the folder, with a URL kept as given.
    EXPECT_TRUE(BookmarkManager::modifyBookmark(b, "b", "http://b2.example/", folder));
    EXPECT_TRUE(BookmarkManager::modifyBookmark(a, "a2", "http://a2.example/", folder));
    EXPECT_EQ(a->parent(), folder);
    EXPECT_EQ(a->parentID(), folder->bookmarkID());
    EXPECT_EQ(titles(folder), (std::vector<std::string>{"b", "a2"}));
    EXPECT_EQ(titles(local()), (std::vector<std::string>{"F"}));
    // A folder renamed to its own title changes and posts nothing.
    before = changes;
    EXPECT_FALSE(BookmarkManager::modifyBookmarkComposite(folder, "F", local()));
    EXPECT_EQ(changes, before);
    drain();
    auto stored = rows(kLocalFavTable);
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_EQ(stored[1].parentId, folder->bookmarkID());
    EXPECT_EQ(stored[1].url, "http://a2.example/");
    EXPECT_EQ(stored[1].lastModifyTime, 0);
}

TEST_F(BookmarkManagerTest, StoredRowsAreLinkedByTheirParentIds) {
    // 1 folder; 2 in 1; 3 a folder that is its own parent; 4 under a bookmark; 50 under an unknown id;
    // 6 a cloud folder.
    seed(kLocalFavTable, {{1, 0, true, "f1"},
                          {2, 1, false, "b2"},
                          {3, 3, true, "self"},
                          {4, 2, false, "under"},
                          {50, 99, false, "orphan"}});
    seed(kNetFavTable, {{6, 0, true, "cf"}, {7, 6, false, "cb"}});
    EXPECT_EQ(titles(local()), (std::vector<std::string>{"f1"}));
    auto f1 = std::static_pointer_cast<BookmarkComposite>(local()->children()[0]);
    EXPECT_EQ(titles(f1), (std::vector<std::string>{"b2"}));
    EXPECT_EQ(manager()->allLocalBookmarks().size(), 6u);  // root and every row
    for (auto& c : manager()->allLocalBookmarks())
        if (c->bookmarkID() >= 3) {
            EXPECT_FALSE(c->parent()) << c->title();
        }
    EXPECT_EQ(add("new")->bookmarkID(), 51);  // unlinked rows count for new ids
    auto cf = cloud()->children().at(0);
    EXPECT_TRUE(std::dynamic_pointer_cast<ServerBookmarkComposite>(cf));
    EXPECT_EQ(titles(std::static_pointer_cast<BookmarkComposite>(cf)), (std::vector<std::string>{"cb"}));
}

TEST_F(BookmarkManagerTest, DeletingAFolderLeavesNoRowOfItsSubTree) {
    auto top = BookmarkManager::createBookmarkCompositeForTitle("top", local());
    auto sub = BookmarkManager::createBookmarkCompositeForTitle("sub", top);
    add("in-top", top);
    add("in-sub", sub);
    auto keep = add("keep");
    drain();
    ASSERT_EQ(rows(kLocalFavTable).size(), 5u);
    BookmarkManager::deleteBookmark(top);
    drain();
    EXPECT_EQ(ids(kLocalFavTable), (std::vector<long long>{keep->bookmarkID()}));
    EXPECT_EQ(manager()->allLocalBookmarks().size(), 2u);
    EXPECT_EQ(titles(local()), (std::vector<std::string>{"keep"}));
    // After a restart only the kept bookmark comes back.
    platform::Singletons::resetAll();
    BookmarkManager::setLeftPanelCachePath(std::filesystem::path(dbPath()).parent_path().string());
    EXPECT_EQ(titles(local()), (std::vector<std::string>{"keep"}));
}

TEST_F(BookmarkManagerTest, CloudPositionChangesUploadOnceASecondAfterTheLast) {
    auto a = add("a", cloud());
    auto b = add("b", cloud());
    auto l = add("l");
    drain();
    // The upload database holds the rows as of each creation.
    auto positions = [] {
        std::vector<long long> list;
        for (const auto& row : SqliteAssist().getAllBookmarks()) list.push_back(row["pos"].integerValue());
        return list;
    };
    EXPECT_EQ(positions(), (std::vector<long long>{0, 1}));
    a->setPosition(1);
    BookmarkManager::modifyBookmarkPositionForBookmark(a);
    advance(0.5);
    b->setPosition(0);
    BookmarkManager::modifyBookmarkPositionForBookmark(b);
    advance(0.5);
    a->setPosition(0);
    BookmarkManager::modifyBookmarkPositionForBookmark(a);
    advance(0.99);
    EXPECT_EQ(positions(), (std::vector<long long>{0, 1}));
    advance(0.02);
    // The upload list holds the stored positions.
    EXPECT_EQ(positions(), (std::vector<long long>{0, 0}));
    auto pushed = SqliteAssist().getAllBookmarks();
    ASSERT_EQ(pushed.size(), 2u);
    EXPECT_EQ(pushed[0]["last_modify_time"].doubleValue(), 0.0);
    // Local position changes neither upload nor notify: the emptied upload database stays empty.
    ASSERT_TRUE(SqliteAssist().deleteFavTableContent());
    int before = changes;
    l->setPosition(5);
    BookmarkManager::modifyBookmarkPositionForBookmark(l);
    advance(2);
    EXPECT_TRUE(positions().empty());
    EXPECT_EQ(changes, before);
    drain();
    EXPECT_EQ(rows(kLocalFavTable).at(0).pos, 5);
}

TEST_F(BookmarkManagerTest, TheFirstCloudChangeOfARunReachesTheUploadDatabase) {
    // Nothing has given the account client its folder yet in this run.
    ASSERT_TRUE(KestoServicesManager::getInstance()->cachePath().empty());
    add("first", cloud());
    drain();
    auto pushed = SqliteAssist().getAllBookmarks();
    ASSERT_EQ(pushed.size(), 1u);
    EXPECT_EQ(pushed[0]["title"].stringValue(), "first");
}

TEST_F(BookmarkManagerTest, APositionIsStoredBeforeTheCallReturnsEvenWhileTheQueueIsBusy) {
    auto a = add("a");
    auto b = add("b");
    drain();
    // Work already on the queue (a merge, say) holds it while the user reorders the list.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::promise<void> started;
    manager()->addOperationWithBlock([released, &started] {
        started.set_value();
        released.wait();
    });
    started.get_future().wait();
    a->setPosition(1);
    BookmarkManager::modifyBookmarkPositionForBookmark(a);
    b->setPosition(0);
    BookmarkManager::modifyBookmarkPositionForBookmark(b);
    auto stored = rows(kLocalFavTable);
    release.set_value();
    drain();
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].pos, 1);
    EXPECT_EQ(stored[1].pos, 0);
}

// Deletions reach the store before the call returns, whatever the queue is busy with; and components whose
// inserts still wait on the queue do not come back once the queue runs.
TEST_F(BookmarkManagerTest, DeletionsReachTheStoreAtOnceAndStayDeleted) {
    using Step = std::function<void()>;
    struct Case {
        const char* what;
        std::string table;
        Step make, remove;
    } cases[] = {
        {"a bookmark", kLocalFavTable, [this] { add("b"); },
         [this] {
             BookmarkManager::deleteBookmark(
                 BookmarkManager::findBookmarkWithTitle("b", local(), Type::AbstractBookmark));
         }},
        {"a folder with a sub-folder", kLocalFavTable,
         [this] {
             auto folder = BookmarkManager::createBookmarkCompositeForTitle("F", local());
             add("in", folder);
             add("deeper", BookmarkManager::createBookmarkCompositeForTitle("sub", folder));
         },
         [this] {
             BookmarkManager::deleteBookmark(
                 BookmarkManager::findBookmarkWithTitle("F", local(), Type::BookmarkComposite));
         }},
        {"the whole cloud tree", kNetFavTable,
         [this] {
             add("c", cloud());
             add("in", BookmarkManager::createBookmarkCompositeForTitle("CF", cloud()));
         },
         [] { BookmarkManager::deleteAllServerBookmarks(); }},
    };
    for (const auto& c : cases) {
        // Stored first, then deleted while the queue is held.
        c.make();
        drain();
        ASSERT_FALSE(ids(c.table).empty()) << c.what;
        auto release = holdQueue();
        c.remove();
        auto stored = ids(c.table);
        release();
        drain();
        EXPECT_TRUE(stored.empty()) << c.what << ": rows left when the call returned";
        EXPECT_TRUE(ids(c.table).empty()) << c.what;

        // Created and deleted while the queue still holds the inserts.
        release = holdQueue();
        c.make();
        c.remove();
        release();
        drain();
        EXPECT_TRUE(ids(c.table).empty()) << c.what << ": a queued insert brought rows back";
    }
}

TEST_F(BookmarkManagerTest, CloudDeletionsUploadBeforeTheCallReturnsAndNotify) {
    auto folder = BookmarkManager::createBookmarkCompositeForTitle("CF", cloud());
    add("in", folder);
    auto kept = add("kept", cloud());
    drain();
    auto pushedTitles = [] {
        std::vector<std::string> list;
        for (const auto& row : SqliteAssist().getAllBookmarks()) list.push_back(row["title"].stringValue());
        return list;
    };
    ASSERT_EQ(pushedTitles().size(), 3u);
    int before = changes;
    BookmarkManager::deleteBookmark(folder);
    EXPECT_EQ(pushedTitles(), (std::vector<std::string>{"kept"}));
    EXPECT_EQ(changes, before + 1);
    BookmarkManager::deleteAllServerBookmarks();
    EXPECT_EQ(changes, before + 2);
    EXPECT_TRUE(cloud()->children().empty());
}

TEST_F(BookmarkManagerTest, AMergeReplacesTheCloudTreeAndReportsSyncOk) {
    add("old", cloud());
    drain();
    auto row = [](long long id, long long parent, bool folder, const char* title) {
        return platform::Value::dictionary({{"id", id},
                                            {"parent_id", parent},
                                            {"is_folder", folder},
                                            {"title", title},
                                            {"url", folder ? "" : "http://d.example"},
                                            {"pos", 0},
                                            {"create_time", 5000.0},
                                            {"last_modify_time", 0.0},
                                            {"is_best", false},
                                            {"reserved", 0}});
    };
    SqliteAssist().pushLocalDataToDB({row(10, 0, true, "downloaded"), row(11, 10, false, "inside")});
    BookmarkManager::syncServerBookmarks();
    ASSERT_TRUE(runUntil([&] { return syncOks == 1; }));
    EXPECT_EQ(titles(cloud()), (std::vector<std::string>{"downloaded"}));
    EXPECT_EQ(ids(kNetFavTable), (std::vector<long long>{10, 11}));
    EXPECT_EQ(manager()->allServerBookmarks().size(), 3u);

    // An empty download empties the tree and still reports success.
    SqliteAssist().deleteFavTableContent();
    BookmarkManager::syncServerBookmarks();
    ASSERT_TRUE(runUntil([&] { return syncOks == 2; }));
    EXPECT_TRUE(cloud()->children().empty());
    EXPECT_TRUE(ids(kNetFavTable).empty());
}

TEST_F(BookmarkManagerTest, LogoutEmptiesTheCloudTreeOnTheMainThread) {
    add("c", cloud());
    add("l");
    drain();
    BookmarkManager::logOutNetBookmark();
    ASSERT_TRUE(runUntil([&] { return cloud()->children().empty(); }));
    EXPECT_TRUE(ids(kNetFavTable).empty());
    EXPECT_TRUE(SqliteAssist().getAllBookmarks().empty());
    EXPECT_EQ(ids(kLocalFavTable).size(), 1u);
}

// The old store: a user's row is skipped, times move from seconds since 2001 to milliseconds since 1970,
// a NULL title imports as "", a bookmark without URL is skipped, and old ids keep the tree.
TEST_F(BookmarkManagerTest, ImportsThePreviousVersionsBookmarksOnce) {
    auto existing = add("existing");
    drain();
    auto old =
        platform::SQLiteDatabase::open(platform::FileManager::documentsDirectory() + "/KestoBrowser.sqlite");
    ASSERT_TRUE(old->execute(
        "CREATE TABLE ZBOOKMARK (Z_PK INTEGER PRIMARY KEY, ZGROUP INTEGER, ZISGROUP INTEGER, ZPOSTION "
        "INTEGER, "
        "ZTITLE VARCHAR, ZURL VARCHAR, ZCREATEDATETIME TIMESTAMP, ZEDITDATETIME TIMESTAMP, ZUSERNAME "
        "VARCHAR);"
        "INSERT INTO ZBOOKMARK VALUES (20, NULL, 1, 0, 'Old folder', NULL, 100.5, NULL, NULL);"
        "INSERT INTO ZBOOKMARK VALUES (21, 20, 0, 0, 'Old page', 'http://old.example', 200, 300, NULL);"
        "INSERT INTO ZBOOKMARK VALUES (22, 0, 0, 1, 'Users page', 'http://user.example', 0, 0, 'bob');"
        "INSERT INTO ZBOOKMARK VALUES (23, 20, 0, 1, NULL, 'http://untitled.example', 0, 0, NULL);"
        "INSERT INTO ZBOOKMARK VALUES (24, 20, 0, 2, 'No address', NULL, 0, 0, NULL);"));
    old.reset();
    int before = changes;
    BookmarkManager::upgradeDataFromOldAppVersion();
    EXPECT_EQ(changes, before + 1);
    EXPECT_EQ(titles(local()), (std::vector<std::string>{"existing", "Old folder"}));
    auto folder = std::static_pointer_cast<BookmarkComposite>(
        BookmarkManager::findBookmarkWithTitle("Old folder", local(), Type::BookmarkComposite));
    ASSERT_TRUE(folder);
    EXPECT_EQ(titles(folder), (std::vector<std::string>{"Old page", ""}));
    auto stored = rows(kLocalFavTable);
    ASSERT_EQ(stored.size(), 4u);
    EXPECT_EQ(stored[1].id, 20);
    EXPECT_EQ(stored[1].createTime, 978307300500);
    EXPECT_EQ(stored[1].lastModifyTime, 0);
    EXPECT_EQ(stored[2].lastModifyTime, 978307500000);
    EXPECT_EQ(existing->bookmarkID(), stored[0].id);
}

TEST_F(BookmarkManagerTest, AnImportWithoutTheOldFileReloadsAndNotifies) {
    add("a");
    drain();
    int before = changes;
    BookmarkManager::upgradeDataFromOldAppVersion();
    EXPECT_EQ(changes, before + 1);
    EXPECT_EQ(titles(local()), (std::vector<std::string>{"a"}));
}

TEST_F(BookmarkManagerTest, ABookmarkAddedJustBeforeTheImportStaysInTheTree) {
    auto release = holdQueue();
    add("fresh");
    // The queue is let go a moment later, while the import runs.
    std::thread later([release] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        release();
    });
    BookmarkManager::upgradeDataFromOldAppVersion();
    later.join();
    drain();
    EXPECT_EQ(titles(local()), (std::vector<std::string>{"fresh"}));
}

// Queue inserts run while the main thread deletes: the store's connection is used by one at a time.
TEST_F(BookmarkManagerTest, QueuedInsertsAndMainThreadDeletesShareTheStore) {
    auto folder = BookmarkManager::createBookmarkCompositeForTitle("F", local());
    std::vector<std::shared_ptr<AbstractBookmark>> made;
    for (int i = 0; i < 60; ++i) {
        made.push_back(add("n" + std::to_string(i), folder));
        if (i % 3 == 2) BookmarkManager::deleteBookmark(made[i - 1]);
    }
    drain();
    // A delete never runs before the insert it undoes: the rows are the tree.
    std::vector<long long> expected{folder->bookmarkID()};
    for (const auto& c : folder->children()) expected.push_back(c->bookmarkID());
    EXPECT_EQ(ids(kLocalFavTable), expected);
    EXPECT_EQ(expected.size(), 1u + 40u);
}

}  // namespace

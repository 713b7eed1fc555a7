// Download items and the video database: unique names and folders, the stored row as sqlite3 reads it,
// what a restart brings back, deletion, the status toasts and an insert the store refuses.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "browser/shell/LMHelper.h"
#include "browser/shell/categories/DigestCategories.h"
#include "browser/webvideo/LMVideoDownloadDataManager.h"
#include "browser/webvideo/LMVideoDownloadManager.h"
#include "kit/StatusBarOverlay.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Singletons.h"
#include "tests/browser/webvideo/DownloadFixture.h"
#include "tests/fakes/FakeHTTPServer.h"
#include "tests/support/CommandOutput.h"

namespace {

using browser::LMVideoDownloadDataManager;
using browser::VDData;

// Puts items through the data manager against a real folder and database file, then checks the
// result both through the manager and from outside, with the file system and the sqlite3 command.
// Rows are inserted, updated and deleted after the call that asks for it has returned, so a test
// that reads the list or the table first runs the loop or waits for the database queue. Resetting
// the singletons plays a restart: the next sharedInstance call builds a manager that reads what
// the former one left on disk.
class DownloadItemsTest : public DownloadFixture {};

TEST_F(DownloadItemsTest, NamesAreUniqueByFolder) {
    auto manager = LMVideoDownloadDataManager::sharedInstance();
    std::vector<std::string> names;
    std::vector<std::shared_ptr<VDData>> items;
    // The test does not run the loop between the three calls, so a name has to count as taken as
    // soon as its item is made, not once its row is stored.
    for (int i = 0; i < 3; ++i) {
        items.push_back(manager->createVDDataWithDownloadUrl("http://127.0.0.1:1/v.mp4", "A"));
        names.push_back(items.back()->displayName());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"A", "A(1)", "A(2)"}));
    std::string root = LMVideoDownloadDataManager::videoPath();
    EXPECT_EQ(root, browser::LMHelper::sharedInstance()->libraryPath() + "/VideoDownload");
    for (const auto& item : items) {
        // The folder is named by the digest of the final display name, so "A" and "A(1)" get
        // separate folders although both were asked for as "A".
        EXPECT_EQ(item->documentRoot(), root + "/" + browser::StringMD5::md5String(item->displayName()));
        EXPECT_TRUE(std::filesystem::is_directory(item->documentRoot()));
    }
    // The check above calls the same digest on both sides and would miss a change in it. This
    // literal pins the upper-case form that folder names on disk depend on.
    EXPECT_EQ(browser::StringMD5::md5String("A"), "7FC56270E7A70FA81A5935B72EACBE29");

    // The folder decides whether a name is free: "A" and "A(2)" still have theirs, so the search
    // stops at the gap "A(1)" instead of going on to "A(3)", even though items[1] is still alive.
    std::filesystem::remove_all(items[1]->documentRoot());
    EXPECT_EQ(manager->createDisplayNameWithVideoName("A"), "A(1)") << "free again once its folder is gone";
    ASSERT_TRUE(runUntil([&] { return manager->videoDatas().size() == 3; }));
    EXPECT_EQ(manager->videoDatas().front(), items[2]) << "newest first";
}

TEST_F(DownloadItemsTest, RowIsStoredAsTheTableDefinesAndComesBackAfterARestart) {
    auto manager = LMVideoDownloadDataManager::sharedInstance();
    // The order of creation gives the order of ids that the SELECT below sorts by. The m3u8 item
    // is the one stored with type 2 and downloadIndex -1.
    auto running = manager->createVDDataWithDownloadUrl("http://example.test/a.mp4", "running");
    auto waiting = manager->createVDDataWithm3u8DownloadUrl("http://example.test/b.m3u8", "waiting");
    auto done = manager->createVDDataWithDownloadUrl("http://example.test/c.mp4", "done");
    ASSERT_TRUE(runUntil([&] { return manager->videoDatas().size() == 3; }));

    running->setProgress(0.5f);
    running->setFileSize(3221225472LL);  // 3 GiB: the column is 64-bit
    running->setDownloadStatus(browser::VDStatusDownloading);
    waiting->setDownloadStatus(browser::VDStatusWaiting);
    // Puts 1234 bytes into the finished item's folder while its fileSize stays 0, so the total
    // read after the restart can come from nothing but the folder.
    ASSERT_TRUE(platform::FileManager::writeToFile(platform::Data::fromString(std::string(1234, 'x')),
                                                   done->documentRoot() + "/0.mp4", false));
    // No progress was set on this item, yet its row holds 1.0: finishing fills it in.
    done->setDownloadStatus(browser::VDStatusFinished);
    // The updates are queued, and sqlite3 reads the file from another process, so a query before
    // the queue is empty could see old values.
    manager->db()->waitUntilAllOperationsAreFinished();

    std::string db = LMVideoDownloadDataManager::videoPath() + "/db_video.db";
    std::string schema = kesu_test::commandOutput("sqlite3 '" + db + "' .schema");
    // sqlite keeps the text of the CREATE TABLE statement as it was written, so even the runs of
    // 52 spaces inside it have to match.
    EXPECT_NE(schema.find("CREATE TABLE tb_video ([id] integer PRIMARY KEY autoincrement," +
                          std::string(52, ' ') + "[progress] float DEFAULT 0,"),
              std::string::npos)
        << schema;
    EXPECT_NE(schema.find("[downloadStatus] integer DEFAULT 0," + std::string(52, ' ') +
                          "[reserved] integer DEFAULT 0)"),
              std::string::npos);
    EXPECT_EQ(kesu_test::commandOutput("sqlite3 '" + db +
                                       "' 'SELECT progress, fileSize, type, downloadIndex, displayName, "
                                       "downloadStatus FROM tb_video ORDER BY id'"),
              "0.5|3221225472|1|0|running|2\n0.0|0|2|-1|waiting|1\n1.0|0|1|0|done|3\n");

    // A restart: the items come back from the store, newest first.
    platform::Singletons::resetAll();
    // The instance has to be fetched again, as the variable above still refers to the one from
    // before the reset.
    auto again = LMVideoDownloadDataManager::sharedInstance();
    ASSERT_TRUE(runUntil([&] { return again->videoDatas().size() == 3; }));
    const auto& items = again->videoDatas();
    EXPECT_EQ(items[0]->displayName(), "done");
    EXPECT_EQ(items[0]->downloadStatus(), browser::VDStatusFinished);
    EXPECT_EQ(items[0]->totalFileSize(), 1234) << "the folder is measured";
    EXPECT_EQ(items[1]->displayName(), "waiting");
    // Stored as 1 (waiting) and, for the running item below, as 2, but both come back paused: a
    // restart does not take up downloads by itself.
    EXPECT_EQ(items[1]->downloadStatus(), browser::VDStatusPaused);
    EXPECT_TRUE(items[1]->m3u8Video());
    EXPECT_EQ(items[1]->downloadIndex(), -1);
    EXPECT_EQ(items[2]->downloadStatus(), browser::VDStatusPaused);
    EXPECT_FLOAT_EQ(items[2]->progress(), 0.5f);
    EXPECT_EQ(items[2]->fileSize(), 3221225472LL);
    EXPECT_EQ(items[2]->downloadUrl(), "http://example.test/a.mp4");
}

TEST_F(DownloadItemsTest, DeletingRemovesRowThenFolderThenEntry) {
    auto manager = LMVideoDownloadDataManager::sharedInstance();
    auto recorder = std::make_shared<ChangeRecorder>();
    manager->setDelegate(recorder);
    auto keep = manager->createVDDataWithDownloadUrl("http://example.test/a.mp4", "keep");
    auto gone = manager->createVDDataWithDownloadUrl("http://example.test/b.mp4", "gone");
    ASSERT_TRUE(runUntil([&] { return manager->videoDatas().size() == 2; }));
    std::string folder = gone->documentRoot();
    // Drops the messages of the two inserts, so what is recorded from here on belongs to the
    // deletion.
    recorder->changes.clear();

    manager->removeVDData(gone);
    EXPECT_TRUE(std::filesystem::exists(folder)) << "the folder waits for the store";
    ASSERT_TRUE(runUntil([&] { return manager->videoDatas().size() == 1; }));
    EXPECT_FALSE(std::filesystem::exists(folder));
    EXPECT_EQ(manager->videoDatas().front(), keep);
    // Whoever still holds the removed item sees it paused, not waiting or running.
    EXPECT_EQ(gone->downloadStatus(), browser::VDStatusPaused);
    ASSERT_FALSE(recorder->changes.empty());
    // The row in the message is the one the item had before it went: "gone" was created last and
    // so stood at 0, with "keep" at 1.
    EXPECT_EQ(recorder->changes.back(), (std::pair<int, int>{browser::LMVideoDownloadChangeDelete, 0}));
    std::string db = LMVideoDownloadDataManager::videoPath() + "/db_video.db";
    EXPECT_EQ(kesu_test::commandOutput("sqlite3 '" + db + "' 'SELECT displayName FROM tb_video'"), "keep\n");
}

TEST_F(DownloadItemsTest, FinishAndServerErrorShowTheirToast) {
    openWindow();
    auto manager = LMVideoDownloadDataManager::sharedInstance();
    auto item = manager->createVDDataWithDownloadUrl("http://example.test/a.mp4", "clip");
    auto overlay = kit::StatusBarOverlay::sharedInstance();
    struct Case {
        int status;
        const char* key;
    };
    for (auto c : {Case{browser::VDStatusFinished, "KLVideo_Download_Finished"},
                   Case{browser::VDStatusServerError, "KLVideo_Download_Failure"},
                   Case{browser::VDStatusPaused, nullptr}}) {
        // Lets the toast of the case before run out. Without this the paused case, which expects
        // none, would still find the failure toast on show.
        advance(4);
        item->setDownloadStatus(c.status);
        if (!c.key) {
            EXPECT_FALSE(overlay->isShown());
            continue;
        }
        EXPECT_TRUE(overlay->isShown());
        EXPECT_EQ(overlay->message(), "clip " + platform::Bundle::mainBundle()->localizedStringForKey(c.key));
    }
}

// Byte counts are reported at most once a second; a report gives the speed of its window and the progress
// and remaining time of the bytes counted before the call that closed the window.
TEST_F(DownloadItemsTest, ByteCountsReportSpeedProgressAndRemainingTimeOnceASecond) {
    auto item = VDData::initWithDownloadUrl("http://example.test/a.mp4");
    item->setFileSize(1000);
    advance(10);  // the clock is past the epoch: a window's start is never 0
    struct Step {
        double after;  // seconds since the previous step
        std::int64_t received;
        std::int64_t speed;
        float progress;
        std::int64_t remaining;
    };
    // The first window counts from 0 bytes, hence 500 / 2 s = 250. Remaining time is the bytes
    // left over the speed with the fraction cut: (1000 - 100) / 250 = 3.6 gives 3. The last step
    // counts from the 500 of the previous report: 900 - 500 = 400 in 1 s, and (1000 - 600) / 400 =
    // 1.
    for (const Step& s : {Step{0, 100, 0, 0, 0},          // opens the first window
                          Step{2, 500, 250, 0.1f, 3},     // 500 bytes in 2 s; 100 of 1000 counted before
                          Step{0, 600, 250, 0.1f, 3},     // within the second: no report
                          Step{1, 900, 400, 0.6f, 1}}) {  // 400 bytes in the window; 600 counted before
        advance(s.after);
        item->setDownloadFileSize(s.received);
        SCOPED_TRACE(s.received);
        // The count itself follows each call; the once-a-second limit holds for the values derived
        // from it.
        EXPECT_EQ(item->downloadFileSize(), s.received);
        EXPECT_EQ(item->downloadSpeed(), s.speed);
        EXPECT_FLOAT_EQ(item->progress(), s.progress);
        EXPECT_EQ(item->remainingTime(), s.remaining);
    }
}

TEST_F(DownloadItemsTest, AnInsertTheStoreRefusesStopsTheItemAndRemovesItsFolder) {
    fakes::FakeHTTPServer server;
    fakes::HTTPResponse slow = fakes::HTTPResponse::text(200, std::string(1000, 'v'), "video/mp4");
    // The answer is held back for 30 seconds, longer than the waits below, so the item cannot stop
    // because its download ended.
    slow.delay = 30;
    server.route("/v.mp4", slow);
    // A folder where the database file belongs: the store cannot open it.
    std::string db = LMVideoDownloadDataManager::videoPath() + "/db_video.db";
    std::filesystem::remove(db);
    std::filesystem::create_directory(db);
    // The reset comes after the swap, so that the next use of the manager opens the database anew
    // and meets the folder.
    platform::Singletons::resetAll();
    openWindow();

    // The call still succeeds, because the refusal of the insert arrives later through the loop.
    ASSERT_TRUE(browser::LMVideoDownLoadEntry::downloadFromUrl(server.url("/v.mp4"), "lost"));
    auto queue = browser::LMVideoDownloadManager::sharedInstance();
    ASSERT_EQ(queue->downloadInfos().size(), 1u);
    // The item and its folder are taken now, since the queue lets go of the item when the insert
    // fails.
    auto item = queue->downloadInfos().front()->vddata();
    std::string folder = item->documentRoot();
    ASSERT_TRUE(runUntil([&] { return item->primaryKey() == -1 && queue->downloadInfos().empty(); }));
    // The condition is never true, so this simply runs the loop for another 0.1 s and lets work
    // queued behind the failure finish before the folder is checked.
    runUntil([] { return false; }, 0.1);
    EXPECT_FALSE(std::filesystem::exists(folder));
    EXPECT_TRUE(LMVideoDownloadDataManager::sharedInstance()->videoDatas().empty());
    EXPECT_EQ(kit::StatusBarOverlay::sharedInstance()->message(),
              "lost " + platform::Bundle::mainBundle()->localizedStringForKey("KLVideo_Download_Failure"));
    server.stop();
}

}  // namespace

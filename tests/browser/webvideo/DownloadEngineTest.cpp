// The download engine against loopback servers: a plain file lands byte-identical (and resumes with a
// range), reply headers choose play-list mode or failure, an HLS video arrives segment by segment and
// plays back through the local server, and faults end the item in the right state.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "browser/webvideo/LMMoviewPlayerViewController.h"
#include "browser/webvideo/LMPlayVideoEngine.h"
#include "browser/webvideo/LMVideoDownloadDataManager.h"
#include "browser/webvideo/LMVideoDownloadManager.h"
#include "browser/webvideo/M3U8Data.h"
#include "platform/foundation/Singletons.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/media/MediaProbe.h"
#include "platform/media/MoviePlayerController.h"
#include "platform/net/HTTPServer.h"
#include "tests/browser/webvideo/DownloadFixture.h"
#include "tests/fakes/FakeHTTPServer.h"
#include "tests/support/CommandOutput.h"

namespace {

using browser::LMVideoDownloadDataManager;
using browser::VDData;

// Shared helpers for the tests below: one creates and starts an item in a single call, the other
// two put the fixture's media folder behind a loopback server. Tests that must prepare files in
// the item's folder before the download starts create the item through the data manager instead
// and call downLoad themselves.
class DownloadEngineTest : public DownloadFixture {
protected:
    // The m3u8 flag only picks which creation call is used. An item created as a plain download
    // can still become a play list later, when the reply headers say so. The download has already
    // been started when this returns, so the caller goes straight on to waiting.
    std::shared_ptr<VDData> queue(const std::string& url, const std::string& name, bool m3u8 = false) {
        auto manager = LMVideoDownloadDataManager::sharedInstance();
        auto item = m3u8 ? manager->createVDDataWithm3u8DownloadUrl(url, name)
                         : manager->createVDDataWithDownloadUrl(url, name);
        item->downLoad();
        return item;
    }
    // A file server over the media folder, as a real web server would serve it (with ranges).
    std::shared_ptr<platform::HTTPServer> mediaServer() {
        // No port is set here. The server is asked for its port once it runs, which is why
        // mediaUrl needs a started server.
        auto server = platform::HTTPServer::create();
        server->setDocumentRoot(mediaDir());
        EXPECT_TRUE(server->start());
        return server;
    }
    static std::string mediaUrl(const platform::HTTPServer& server, const std::string& path) {
        return "http://127.0.0.1:" + std::to_string(server.listeningPort()) + path;
    }
};

TEST_F(DownloadEngineTest, PlainFileLandsByteIdenticalInItsFolder) {
    ASSERT_FALSE(mediaDir().empty()) << "ffmpeg made no media";
    auto server = mediaServer();
    ASSERT_TRUE(browser::LMVideoDownLoadEntry::downloadFromUrl(mediaUrl(*server, "/clip.mp4"), "clip"));
    auto manager = LMVideoDownloadDataManager::sharedInstance();
    // The entry call hands back only a success flag, and the item may not be listed yet, so the
    // test waits for it to appear before taking the front one.
    ASSERT_TRUE(runUntil([&] { return !manager->videoDatas().empty(); }));
    auto item = manager->videoDatas().front();
    ASSERT_TRUE(waitSettled(item));
    ASSERT_EQ(item->downloadStatus(), browser::VDStatusFinished);
    std::string file = item->documentRoot() + "/0.mp4";
    EXPECT_EQ(fileText(file), fileText(mediaDir() + "/clip.mp4"));
    EXPECT_EQ(item->totalFileSize(), static_cast<std::int64_t>(std::filesystem::file_size(file)));
    EXPECT_FLOAT_EQ(item->progress(), 1.0f);
    // ffprobe reads the finished file as media. If it prints nothing, atof gives 0 and the check
    // against 10 seconds fails, so a broken file cannot pass by being unreadable.
    double duration = std::atof(
        kesu_test::commandOutput("ffprobe -v error -show_entries format=duration -of csv=p=0 '" + file + "'")
            .c_str());
    EXPECT_NEAR(duration, 10.0, 0.2);
    // Rows are written by queued operations. The sqlite3 process opens the database file on its
    // own, so the queue has to drain first or the row could still be missing or hold an earlier
    // status.
    manager->db()->waitUntilAllOperationsAreFinished();
    EXPECT_EQ(kesu_test::commandOutput("sqlite3 '" + LMVideoDownloadDataManager::videoPath() +
                                       "/db_video.db' 'SELECT displayName, downloadStatus FROM tb_video'"),
              "clip|3\n");
}

TEST_F(DownloadEngineTest, ResumeSendsARangeFromTheBytesOnDisk) {
    const std::string body(5000, 'b');
    struct Case {
        const char* name;
        std::uint64_t onDisk;  // bytes already in 0.mp4 (sparse when large)
        bool honourRange;
        const char* range;  // expected header, "" for none
        std::int64_t fileSize;
    };
    // Traced for a 5,000 byte body with 1,000 bytes on disk: a 206 brings the other 4,000, which
    // are appended to give 5,000. A 200 brings all 5,000 again, so the old part has to be cut off
    // first, otherwise the file would end at 6,000. The 3 GiB offset, 3221225472, is above the
    // signed 32-bit maximum of 2147483647, so a narrower type anywhere on the way would spoil the
    // header or the size.
    const std::vector<Case> cases = {
        {"no file", 0, true, "", 5000},
        {"1,000 bytes and a 206 that appends", 1000, true, "bytes=1000-", 5000},
        {"1,000 bytes and a 200 that truncates", 1000, false, "bytes=1000-", 5000},
        {"3 GiB sparse partial file", 3221225472ULL, false, "bytes=3221225472-", 3221225472LL + 10},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fakes::FakeHTTPServer server;
        fakes::HTTPResponse reply = fakes::HTTPResponse::text(200, body, "video/mp4");
        reply.honourRange = c.honourRange;
        // Only the sparse case passes this threshold. The new reply replaces the whole earlier
        // one, so the table's honourRange plays no part in that case.
        if (c.onDisk > 1000000) {
            // The server sends the last ten bytes of a larger file.
            reply = fakes::HTTPResponse::text(206, "0123456789", "video/mp4");
        }
        server.route("/v.mp4", reply);
        auto manager = LMVideoDownloadDataManager::sharedInstance();
        // The item is created but not started, because the partial file must be in its folder
        // before downLoad looks at what is on disk.
        auto item =
            manager->createVDDataWithDownloadUrl(server.url("/v.mp4"), "resume" + std::to_string(n++));
        std::string file = item->documentRoot() + "/0.mp4";
        if (c.onDisk) {
            // The temporary stream is closed at the end of this statement, so the 1,000 bytes are
            // in the file before it is resized. For the small cases the resize changes nothing;
            // for 3 GiB it extends the file with a hole, which takes up hardly any real disk
            // space.
            std::ofstream(file) << body.substr(0, 1000);
            std::filesystem::resize_file(file, c.onDisk);
        }
        item->downLoad();
        ASSERT_TRUE(waitSettled(item));
        EXPECT_EQ(item->downloadStatus(), browser::VDStatusFinished);
        // Exactly one request: the resume goes out directly with its range, without a separate
        // request to learn the size first.
        ASSERT_EQ(server.requestCount(), 1u);
        EXPECT_EQ(server.lastRequest()->header("Range"), c.range);
        EXPECT_EQ(item->fileSize(), c.fileSize);
        if (c.onDisk > 1000000) {
            EXPECT_EQ(std::filesystem::file_size(file), c.onDisk + 10);
            // Only the ten bytes after the old end are read back, since loading more than 3 GiB to
            // compare it would be far too slow. Together with the size check this shows that the
            // reply was appended at the right offset.
            std::ifstream in(file);
            in.seekg(static_cast<std::streamoff>(c.onDisk));
            std::string tail(10, '\0');
            in.read(tail.data(), 10);
            EXPECT_EQ(tail, "0123456789");
        } else {
            EXPECT_EQ(fileText(file), body);
        }
        server.stop();
    }
}

TEST_F(DownloadEngineTest, ADownloadCutByARestartResumesByteIdentical) {
    ASSERT_FALSE(mediaDir().empty());
    std::string clip = fileText(mediaDir() + "/clip.mp4");
    // The server pauses after 1 MiB, so a clip above 2 MiB guarantees that the cut falls well
    // inside the body.
    ASSERT_GT(clip.size(), 2u << 20);
    fakes::FakeHTTPServer server;
    server.route("/clip.mp4", [&](const fakes::HTTPRequest& request) {
        auto reply = fakes::HTTPResponse::text(200, clip, "video/mp4");
        reply.honourRange = true;
        // Only the first request, which has no Range, stalls for 60 seconds. The resumed one
        // carries a Range and is answered without a pause, so the test does not have to sit out
        // the stall.
        if (request.header("Range").empty()) {
            reply.pauseAfterBodyBytes = 1 << 20;
            reply.pauseSeconds = 60;
        }
        return reply;
    });
    auto item = queue(server.url("/clip.mp4"), "cut");
    std::string file = item->documentRoot() + "/0.mp4";
    ASSERT_TRUE(runUntil([&] {
        std::error_code error;
        // The error_code overload does not throw while the file is missing, but it returns the
        // largest unsigned value, which passes the first comparison. The second condition is what
        // keeps the wait going in that case, and it also makes sure the item itself has heard of
        // the bytes.
        return std::filesystem::file_size(file, error) >= (1u << 20) && item->downloadFileSize() >= (1 << 20);
    }));
    auto manager = LMVideoDownloadDataManager::sharedInstance();
    ASSERT_TRUE(runUntil([&] { return !manager->videoDatas().empty(); }));
    // The row must be in the database before the singletons go, because the restarted manager can
    // only learn of the item from what was stored.
    manager->db()->waitUntilAllOperationsAreFinished();

    // The program ends mid-body and starts again.
    item.reset();
    platform::Singletons::resetAll();
    auto again = LMVideoDownloadDataManager::sharedInstance();
    // The new manager loads its items in the background, so the list can be empty for a moment
    // after sharedInstance returns.
    ASSERT_TRUE(runUntil([&] { return !again->videoDatas().empty(); }));
    auto restored = again->videoDatas().front();
    // Nothing is downloading after a restart, so an item that was cut off mid-body comes back as
    // paused and waits for downLoad.
    EXPECT_EQ(restored->downloadStatus(), browser::VDStatusPaused);
    // Measured after the restart and before the resume, since more bytes may have landed after the
    // first wait ended. The Range must start at exactly this size: with 1,048,576 bytes on disk
    // the header reads "bytes=1048576-".
    std::uint64_t onDisk = std::filesystem::file_size(file);

    restored->downLoad();
    ASSERT_TRUE(waitSettled(restored));
    EXPECT_EQ(restored->downloadStatus(), browser::VDStatusFinished);
    EXPECT_EQ(server.lastRequest()->header("Range"), "bytes=" + std::to_string(onDisk) + "-");
    // Compared inside EXPECT_TRUE on purpose: EXPECT_EQ would print both multi-megabyte strings if
    // they differed.
    EXPECT_TRUE(fileText(file) == clip) << "byte-identical after the resume";
    server.stop();
}

TEST_F(DownloadEngineTest, ReplyHeadersChoosePlayListModeOrFailure) {
    // Every case serves this same body, so a difference in the outcome can come only from the
    // headers.
    const std::string list = "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1,\nseg.ts\n#EXT-X-ENDLIST\n";
    struct Case {
        const char* name;
        fakes::HeaderList headers;
        int status;
        int type;
    };
    // The last two numbers are the expected status and type. Status 3 is a finished item and 5 a
    // failed one; type 2 went through as a play list and type 1 as a plain file. The case of the
    // content type must not matter, and the attachment name has to be read correctly even with
    // another parameter after it, as in the m3u8 case with size=9.
    const std::vector<Case> cases = {
        {"exact play-list type", {{"Content-Type", "application/x-mpegURL"}}, 3, 2},
        {"play-list type in other case", {{"Content-Type", "video/MPEGURL"}}, 3, 2},
        {"HTML text", {{"Content-Type", "text/html"}}, 5, 1},
        {"a video type", {{"Content-Type", "video/mp4"}}, 3, 1},
        {"attachment named mp4", {{"Content-Disposition", "attachment; filename=\"a.mp4\""}}, 3, 1},
        {"attachment named m3u8", {{"Content-Disposition", "attachment; filename=\"a.m3u8\"; size=9"}}, 3, 2},
        {"no headers", {}, 3, 1},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fakes::FakeHTTPServer server;
        fakes::HTTPResponse reply;
        reply.body = list;
        reply.headers = c.headers;
        server.route("/watch", reply);
        server.route("/seg.ts", fakes::HTTPResponse::text(200, "SEGMENT", "video/mp2t"));
        // The address has no file extension to go by, and the item is created as a plain one, so
        // play-list mode has to come from the reply. The entry seg.ts then resolves against
        // /watch?id=1 to /seg.ts.
        auto item = queue(server.url("/watch?id=1"), "headers" + std::to_string(n++));
        ASSERT_TRUE(waitSettled(item));
        EXPECT_EQ(item->downloadStatus(), c.status);
        EXPECT_EQ(item->type(), c.type);
        // In play-list mode 0.mp4 holds the segment and the list is kept beside it in index.m3u8,
        // pointing at that file. In plain mode the list text is just the downloaded content, so it
        // lands in 0.mp4 unchanged.
        if (c.status == 3 && c.type == 2) {
            EXPECT_EQ(fileText(item->documentRoot() + "/0.mp4"), "SEGMENT");
            EXPECT_NE(fileText(item->documentRoot() + "/index.m3u8").find("/0.mp4"), std::string::npos);
        } else if (c.status == 3) {
            EXPECT_EQ(fileText(item->documentRoot() + "/0.mp4"), list);
        }
        server.stop();
    }
}

TEST_F(DownloadEngineTest, HLSThroughAMasterListPlaysFromTheLocalServer) {
    ASSERT_FALSE(mediaDir().empty());
    openWindow();
    std::string master = mediaDir() + "/master.m3u8";
    // Two variants: low at bandwidth 100000 comes first and hls at 900000 second. The address
    // check further down expects the hls one, so simply taking the first entry would fail.
    std::ofstream(master) << "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=100000\nlow/index.m3u8\n"
                             "#EXT-X-STREAM-INF:BANDWIDTH=900000\nhls/index.m3u8\n";
    auto server = mediaServer();
    // The segment count is read from the generated list instead of being written down here, so the
    // test does not depend on exactly how ffmpeg cut the clip. At least four are demanded so that
    // the later checks cover more than a trivial list.
    auto source = browser::M3U8Data::deserializem3u8DataWithPath(mediaDir() + "/hls");
    ASSERT_TRUE(source);
    std::size_t segments = source->sectionCount();
    ASSERT_GE(segments, 4u);

    // The local server's port is a setting: a free one here.
    auto probe = platform::HTTPServer::create();
    // Starting a throwaway server and asking for its port finds a free one, and stopping it gives
    // the port back for the program's own server.
    ASSERT_TRUE(probe->start());
    int port = probe->listeningPort();
    probe->stop();
    // This has to be set before the download starts: the port is written into the segment
    // addresses of the saved play list, and the local server must later listen on the same one for
    // those addresses to work.
    platform::UserDefaults::standardUserDefaults()->setInteger(port, VDData::kLocalServerPortKey);

    ASSERT_TRUE(browser::LMVideoDownLoadEntry::downloadFromUrl(mediaUrl(*server, "/master.m3u8"), "hls"));
    auto manager = LMVideoDownloadDataManager::sharedInstance();
    ASSERT_TRUE(runUntil([&] { return !manager->videoDatas().empty(); }));
    auto item = manager->videoDatas().front();
    ASSERT_TRUE(waitSettled(item, 30));
    ASSERT_EQ(item->downloadStatus(), browser::VDStatusFinished);
    EXPECT_EQ(item->downloadUrl(), mediaUrl(*server, "/hls/index.m3u8"))
        << "the variant replaced the address";
    // Segments are stored under their position in the list with an .mp4 name, whatever they were
    // called before: seg0.ts becomes 0.mp4. Their bytes stay as they were, so the files still hold
    // MPEG transport stream data.
    for (std::size_t i = 0; i < segments; ++i)
        EXPECT_EQ(fileText(item->documentRoot() + "/" + std::to_string(i) + ".mp4"),
                  fileText(mediaDir() + "/hls/seg" + std::to_string(i) + ".ts"));
    auto stored = browser::M3U8Data::deserializem3u8DataWithPath(item->documentRoot());
    ASSERT_TRUE(stored);
    ASSERT_EQ(stored->sectionCount(), segments);
    EXPECT_EQ(stored->m3u8Groups[1]->videoUrl(), "http://127.0.0.1:" + std::to_string(port) + "/1.mp4");
    EXPECT_FALSE(stored->isLive());

    // Played back through the program's own server: ffprobe reads the whole duration.
    auto player = browser::LMPlayVideoEngine::sharedInstance();
    player->playVideo(item, controller);
    // playVideo brings the local server up itself, and it must be running by the time the call
    // returns, because the player and ffprobe read from it next.
    ASSERT_TRUE(player->httpServer() && player->httpServer()->isRunning());
    std::string address = "http://127.0.0.1:" + std::to_string(port) + "/index.m3u8";
    // Newer ffmpeg refuses HLS segments whose extension does not fit their content, and here
    // transport stream data is served under .mp4 names, so that check is switched off. Error
    // output is thrown away; a failed probe shows up as a duration of 0.
    auto probedDuration = [&] {
        return std::atof(kesu_test::commandOutput("ffprobe -v error -extension_picky 0 -show_entries "
                                                  "format=duration -of csv=p=0 '" +
                                                  address + "' 2>/dev/null")
                             .c_str());
    };
    EXPECT_NEAR(probedDuration(), 10.0, 0.5);
    auto screen = player->playerScreen();
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->moviePlayer()->contentURL(), address);
    // The player's own probing needs the same option for this address as the command line above,
    // otherwise it would reject the renamed segments.
    EXPECT_EQ(platform::MediaProbe::formatOptionsForAddress(address)["extension_picky"], "0");
    ASSERT_TRUE(runUntil([&] { return screen->moviePlayer()->isPreparedToPlay(); }, 15));
    EXPECT_NEAR(screen->moviePlayer()->duration(), 10.0, 0.5);

    // Resigning active while the player is up, the server goes on serving it, and stops once it closes.
    player->closeHttpServer();
    // closeHttpServer does not stop the server while a player screen is up, so the pointer must
    // still be there and running. The second ffprobe run shows that it also still answers
    // requests.
    ASSERT_TRUE(player->httpServer() && player->httpServer()->isRunning());
    EXPECT_NEAR(probedDuration(), 10.0, 0.5);
    screen->back();
    // Closing takes a while, so the server is checked only once the screen reports itself closed.
    // By then the stop that was put off must have happened and the pointer must be empty.
    ASSERT_TRUE(runUntil([&] { return screen->isClosed(); }, 10));
    EXPECT_FALSE(player->httpServer());
    // The master list was written into the media folder, not into the item's own folder, so it is
    // taken out again.
    std::filesystem::remove(master);
}

TEST_F(DownloadEngineTest, AFailedSegmentIsLeftOutAndTheNumberingClosesTheGap) {
    fakes::FakeHTTPServer server;
    // The first two entries are relative and the third is a full address, so both forms are
    // covered in one list. With s1 answering 404, s2 moves up and is stored as 1.mp4.
    server.route(
        "/v/index.m3u8",
        fakes::HTTPResponse::text(200,
                                  "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXTINF:2,\ns0.ts\n#EXTINF:2,\ns1.ts\n"
                                  "#EXTINF:2,\n" +
                                      server.url("/v/s2.ts") + "\n#EXT-X-ENDLIST\n",
                                  "application/vnd.apple.mpegurl"));
    server.route("/v/s0.ts", fakes::HTTPResponse::text(200, "zero", "video/mp2t"));
    server.route("/v/s1.ts", fakes::HTTPResponse::text(404, "missing"));
    server.route("/v/s2.ts", fakes::HTTPResponse::text(200, "two", "video/mp2t"));
    auto item = queue(server.url("/v/index.m3u8"), "gap", true);
    ASSERT_TRUE(waitSettled(item));
    ASSERT_EQ(item->downloadStatus(), browser::VDStatusFinished);
    EXPECT_EQ(fileText(item->documentRoot() + "/0.mp4"), "zero");
    EXPECT_EQ(fileText(item->documentRoot() + "/1.mp4"), "two");
    EXPECT_FALSE(std::filesystem::exists(item->documentRoot() + "/2.mp4"));
    std::string port = std::to_string(VDData::localServerPort());
    // The whole saved list is compared. The failed entry has gone together with its EXTINF line,
    // the remaining addresses point at the local server, and there is no line break after the end
    // marker although the source list had one.
    EXPECT_EQ(fileText(item->documentRoot() + "/index.m3u8"),
              "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXTINF:2,\nhttp://127.0.0.1:" + port +
                  "/0.mp4\n#EXTINF:2,\n" + "http://127.0.0.1:" + port + "/1.mp4\n#EXT-X-ENDLIST");
    server.stop();
}

// A gate a server handler waits at (on its connection thread) until the test or another handler opens it.
struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    // Guarded by the mutex and not set back once it is true, so a gate that has been opened lets
    // every later waiter straight through.
    bool open = false;
    void release() {
        std::lock_guard lock(mutex);
        open = true;
        changed.notify_all();
    }
    // False when it stayed closed for `seconds` (the reply then goes anyway, so nothing hangs).
    bool wait(double seconds = 10) {
        std::unique_lock lock(mutex);
        // The predicate is checked before sleeping, so a release that came before the wait is not
        // lost, and a spurious wake-up does not end the wait early. The result is the state of the
        // gate at the end: true when open, false after a timeout.
        return changed.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return open; });
    }
};

// Entries are full addresses with the server's port, so the server has to exist before the list is
// built. For a count of 2 the list names /p/s0.ts and /p/s1.ts. The end marker matters: a list
// without one is refused as live.
std::string segmentList(const fakes::FakeHTTPServer& server, int count) {
    std::string list = "#EXTM3U\n#EXT-X-TARGETDURATION:2\n";
    for (int i = 0; i < count; ++i)
        list += "#EXTINF:2,\n" + server.url("/p/s" + std::to_string(i) + ".ts") + "\n";
    return list + "#EXT-X-ENDLIST\n";
}

// Segments are asked for one after another: none is asked for while the one before it is pending. The
// third answers 404: the files still take list order and the local play list closes the gap.
TEST_F(DownloadEngineTest, SegmentsAreFetchedOneAfterAnotherInListOrder) {
    // Starts as true so that the check below passes only if the s0 handler really ran and stored
    // its result.
    std::atomic<bool> askedWhileFirstPending{true};  // outlives the server's handler threads
    fakes::FakeHTTPServer server;
    server.route("/p/index.m3u8",
                 fakes::HTTPResponse::text(200, segmentList(server, 6), "application/x-mpegURL"));
    // The list is request 1 and s0 is request 2, so a third arriving within the second this
    // handler waits would mean a later segment was asked for too early.
    server.route("/p/s0.ts", [&](const fakes::HTTPRequest&) {
        // A wait meant to run out: nothing beyond the list and s0 is asked for while s0 has no answer.
        askedWhileFirstPending = server.waitForRequestCount(3, 1);
        return fakes::HTTPResponse::text(200, "seg-0", "video/mp2t");
    });
    server.route("/p/s1.ts", fakes::HTTPResponse::text(200, "seg-1", "video/mp2t"));
    server.route("/p/s2.ts", fakes::HTTPResponse::text(404, "missing"));
    for (int i = 3; i < 6; ++i)
        server.route("/p/s" + std::to_string(i) + ".ts",
                     fakes::HTTPResponse::text(200, "seg-" + std::to_string(i), "video/mp2t"));
    auto item = queue(server.url("/p/index.m3u8"), "in-turn", true);
    ASSERT_TRUE(waitSettled(item));
    ASSERT_EQ(item->downloadStatus(), browser::VDStatusFinished);
    EXPECT_FALSE(askedWhileFirstPending) << "a later segment was asked for while the first was pending";
    std::vector<std::string> order;
    for (const auto& request : server.requests()) order.push_back(request.path);
    EXPECT_EQ(order, (std::vector<std::string>{"/p/index.m3u8", "/p/s0.ts", "/p/s1.ts", "/p/s2.ts", "/p/s3.ts",
                                               "/p/s4.ts", "/p/s5.ts"}));

    // s2 is missing, so s3, s4 and s5 are stored as 2.mp4, 3.mp4 and 4.mp4. Files are matched by
    // position here, not by their source number.
    const std::vector<std::string> expected = {"seg-0", "seg-1", "seg-3", "seg-4", "seg-5"};
    std::string port = std::to_string(VDData::localServerPort());
    // The expected list is built with the line break in front of each entry, because the saved
    // list does not end with one.
    std::string list = "#EXTM3U\n#EXT-X-TARGETDURATION:2";
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(fileText(item->documentRoot() + "/" + std::to_string(i) + ".mp4"), expected[i]) << i;
        list += "\n#EXTINF:2,\nhttp://127.0.0.1:" + port + "/" + std::to_string(i) + ".mp4";
    }
    EXPECT_FALSE(std::filesystem::exists(item->documentRoot() + "/5.mp4"));
    EXPECT_EQ(fileText(item->documentRoot() + "/index.m3u8"), list + "\n#EXT-X-ENDLIST");
    EXPECT_EQ(item->totalFileSize(), VDData::fileSizeForDir(item->documentRoot()));
    server.stop();
}

// Paused while the second segment hangs: nothing past the first has a number, and the resume asks again from
// the second segment on (never for the first or the list) and ends with every segment in order.
TEST_F(DownloadEngineTest, PauseDuringASegmentResumesFromThatSegment) {
    Gate gate;  // outlives the server's handler threads
    fakes::FakeHTTPServer server;
    server.route("/p/index.m3u8",
                 fakes::HTTPResponse::text(200, segmentList(server, 4), "application/x-mpegURL"));
    server.route("/p/s0.ts", fakes::HTTPResponse::text(200, "seg-0", "video/mp2t"));
    // The first request hangs here until the test opens the gate. The gate then stays open, so the
    // request made after the resume is answered at once.
    server.route("/p/s1.ts", [&](const fakes::HTTPRequest&) {
        gate.wait();
        return fakes::HTTPResponse::text(200, "seg-1", "video/mp2t");
    });
    server.route("/p/s2.ts", fakes::HTTPResponse::text(200, "seg-2!", "video/mp2t"));
    server.route("/p/s3.ts", fakes::HTTPResponse::text(200, "seg-3!!", "video/mp2t"));
    auto item = queue(server.url("/p/index.m3u8"), "paused-hls", true);
    const std::string root = item->documentRoot();
    // Both conditions are needed: the index shows that the item has moved on to the second
    // segment, and the count shows that the request has really reached the server. Pausing before
    // it arrived would make the later count of two for s1 unreliable.
    ASSERT_TRUE(runUntil([&] { return item->downloadIndex() == 1 && server.requestCount("/p/s1.ts") == 1; }));
    item->pauseDownload();
    EXPECT_EQ(item->downloadStatus(), browser::VDStatusPaused);
    EXPECT_EQ(fileText(root + "/0.mp4"), "seg-0");
    // Only files after the segment in progress are checked; 1.mp4 belongs to the request that was
    // just broken off.
    for (const char* name : {"/2.mp4", "/3.mp4"}) EXPECT_FALSE(std::filesystem::exists(root + name)) << name;

    gate.release();
    item->downLoad();
    ASSERT_TRUE(waitSettled(item));
    ASSERT_EQ(item->downloadStatus(), browser::VDStatusFinished);
    const std::vector<std::string> expected = {"seg-0", "seg-1", "seg-2!", "seg-3!!"};
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(fileText(root + "/" + std::to_string(i) + ".mp4"), expected[i]) << i;
    EXPECT_EQ(server.requestCount("/p/s0.ts"), 1u);
    // One request was broken off by the pause and one made by the resume. The list itself was
    // asked for only once, so the resume works from the copy saved in the item's folder.
    EXPECT_EQ(server.requestCount("/p/s1.ts"), 2u);
    EXPECT_EQ(server.requestCount("/p/index.m3u8"), 1u);
    server.stop();
}

// A disk slower than the network: the received bytes wait in memory only up to a bound (4 MB), then the
// network waits for the disk; what waited reaches the item in one main-thread update, not one per arrival;
// the file still ends whole.
TEST_F(DownloadEngineTest, WhileTheDiskIsBehindTheNetworkWaitsAndTheBacklogIsWrittenInOneBatch) {
    Gate disk;  // outlives the writing thread
    std::atomic<bool> writeHeld{false};
    std::atomic<int> writes{0};
    // 16 MiB is four times the 4 MiB bound, so the download cannot fit into memory while the disk
    // is held and the hold-back has to set in.
    std::string body(16u << 20, '\0');
    // The pattern repeats every 23 bytes, which does not divide the usual power-of-two block
    // sizes. A lost block of 65,536 bytes would shift the rest by 9 letters (65,536 mod 23), so
    // the final comparison notices lost, doubled or swapped blocks.
    for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>('a' + i % 23);
    fakes::FakeHTTPServer server;
    server.route("/big.mp4", fakes::HTTPResponse::text(200, body, "video/mp4"));
    browser::LMVideoDownloadEngine::setWriter([&](int fd, const void* bytes, std::size_t length) {
        ++writes;
        // exchange returns the previous value, so only the very first write finds false and waits
        // at the gate. Later writes go directly to the disk.
        if (!writeHeld.exchange(true)) disk.wait(60);
        return static_cast<long>(::write(fd, bytes, length));
    });
    auto item = queue(server.url("/big.mp4"), "slow-disk-big");
    auto engine = browser::LMVideoDownloadManager::sharedInstance()->findEnginewithVDData(*item);
    ASSERT_TRUE(engine);
    std::size_t waiting = 0, peak = 0;
    // The backlog is sampled on each pass just before the flag is read, so when the loop ends,
    // waiting holds the figure from the moment the network was found held back. The peak is kept
    // only for the failure message.
    bool held = runUntil([&] {
        waiting = engine->bytesWaitingForDisk();
        peak = std::max(peak, waiting);
        return engine->holdsBackTheNetwork();
    });
    // Opened before anything is checked, so that a failing check does not leave the writing thread
    // stuck at the gate.
    disk.release();
    EXPECT_TRUE(held) << "the network was never held back; up to " << peak << " bytes waited for the disk";
    EXPECT_GE(waiting, 4u << 20);
    // Beyond the bound: at most what the connection had already received for the engine.
    EXPECT_LE(waiting, (4u << 20) + platform::URLConnection::receiveBufferLimit + (1u << 20));
    // The first (held) write and the batch of everything that waited behind it: two updates, a third when
    // bytes the connection delivered after the hold were written in a batch of their own meanwhile.
    ASSERT_TRUE(runUntil([&] { return item->downloadFileSize() >= static_cast<std::int64_t>(waiting); }));
    EXPECT_LE(engine->writesReported(), 3) << writes << " arrivals written";
    ASSERT_TRUE(waitSettled(item));
    EXPECT_EQ(item->downloadStatus(), browser::VDStatusFinished);
    EXPECT_TRUE(fileText(item->documentRoot() + "/0.mp4") == body) << "byte-identical";
    server.stop();
}

// Paused while the first engine's disk is behind, and resumed at once: the paused engine's late write lands
// before the resumed engine opens the segment's file, so the resumed download ends whole.
TEST_F(DownloadEngineTest, AResumeRightAfterAPauseKeepsItsSegmentFile) {
    Gate diskBehind, secondAsk;  // outlive the server's handler threads and the writing threads
    std::atomic<bool> segmentWriteHeld{false}, segmentWriteDone{false};
    std::atomic<int> asks{0};
    fakes::FakeHTTPServer server;
    server.route("/p/index.m3u8",
                 fakes::HTTPResponse::text(200, segmentList(server, 1), "application/x-mpegURL"));
    // The answer to the resumed engine's request is kept back until the test has seen the paused
    // engine's write finish. This fixes the order of the two engines instead of leaving it to
    // timing.
    server.route("/p/s0.ts", [&](const fakes::HTTPRequest&) {
        if (++asks == 2) secondAsk.wait();
        return fakes::HTTPResponse::text(200, "seg-0", "video/mp2t");
    });
    browser::LMVideoDownloadEngine::setWriter([&](int fd, const void* bytes, std::size_t length) {
        // The writer is given only a descriptor, so the file behind it is looked up through the
        // Linux /proc links. readlink adds no terminator; the zeroed buffer, read into with one
        // byte to spare, provides it.
        char target[4096] = {};
        std::string link = "/proc/self/fd/" + std::to_string(fd);
        bool segment = ::readlink(link.c_str(), target, sizeof target - 1) > 0 &&
                       std::string(target).ends_with("/0.mp4");
        // The short circuit matters: the flag is set only by a write to 0.mp4, so writing another
        // file, such as the play list, cannot use up the one hold.
        bool first = segment && !segmentWriteHeld.exchange(true);
        if (first) diskBehind.wait();
        long written = ::write(fd, bytes, length);
        if (first) segmentWriteDone = true;
        return written;
    });
    auto item = queue(server.url("/p/index.m3u8"), "resumed-at-once", true);
    const std::string root = item->documentRoot();
    ASSERT_TRUE(runUntil([&] { return segmentWriteHeld.load(); }));
    item->pauseDownload();
    item->downLoad();
    // The second request shows that the resume is under way while the paused engine's write is
    // still stuck. Only then is the old write let through, which is the overlap this test is
    // about.
    ASSERT_TRUE(runUntil([&] { return asks == 2; }));
    // The paused engine's writes catch up (its clean-up comes next) before the resumed segment arrives.
    diskBehind.release();
    ASSERT_TRUE(runUntil([&] { return segmentWriteDone.load(); }));
    secondAsk.release();
    ASSERT_TRUE(waitSettled(item));
    EXPECT_EQ(item->downloadStatus(), browser::VDStatusFinished);
    EXPECT_EQ(fileText(root + "/0.mp4"), "seg-0");
    server.stop();
}

// Paused while the disk is behind with a plain file, and resumed at once: the resume asks for the bytes after
// those the paused engine still had to write, so the file ends byte-identical rather than holding a part
// twice.
TEST_F(DownloadEngineTest, AResumeRightAfterAPauseStartsAfterTheBytesStillBeingWritten) {
    Gate diskBehind;  // outlives the writing threads
    std::atomic<bool> writeHeld{false};
    std::atomic<int> asks{0};
    std::string body;
    // Running numbers joined by commas make practically every stretch of the body different, so a
    // part written twice or at the wrong offset changes the text and cannot go unnoticed.
    for (int i = 0; body.size() < 200000; ++i) body += std::to_string(i) + ",";
    fakes::FakeHTTPServer server;
    server.route("/slow.mp4", [&](const fakes::HTTPRequest&) {
        auto reply = fakes::HTTPResponse::text(200, body, "video/mp4");
        reply.honourRange = true;
        // Only the first reply stalls, after 50,000 bytes, so the download is still unfinished
        // when it is paused. The reply to the resume runs through.
        if (++asks == 1) {
            reply.pauseAfterBodyBytes = 50000;
            reply.pauseSeconds = 30;
        }
        return reply;
    });
    browser::LMVideoDownloadEngine::setWriter([&](int fd, const void* bytes, std::size_t length) {
        if (!writeHeld.exchange(true)) diskBehind.wait();
        return static_cast<long>(::write(fd, bytes, length));
    });
    auto item = queue(server.url("/slow.mp4"), "slow-disk");
    ASSERT_TRUE(runUntil([&] { return writeHeld.load(); }));
    // Pause and resume both happen while the first write is held, so the file on disk is shorter
    // than what was received. A range taken from the file size alone would ask again for bytes
    // that are about to be written.
    item->pauseDownload();
    item->downLoad();
    diskBehind.release();
    ASSERT_TRUE(waitSettled(item));
    EXPECT_EQ(item->downloadStatus(), browser::VDStatusFinished);
    EXPECT_TRUE(fileText(item->documentRoot() + "/0.mp4") == body) << "byte-identical after the resume";
    server.stop();
}

// A page's video address naming a local file is refused, for a plain file and a play list alike: the file is
// never copied into the download folder.
TEST_F(DownloadEngineTest, AVideoAddressNamingALocalFileIsNotFetched) {
    // The process id in the name keeps test runs going on at the same time from using, or
    // deleting, each other's file.
    std::string secret =
        std::filesystem::temp_directory_path().string() + "/kesu-private-" + std::to_string(::getpid());
    // The content is a complete play list that also contains the word searched for below, so a
    // leak would show whether the file was copied as a plain download or read as a list.
    std::ofstream(secret) << "#EXTM3U\n#EXTINF:2,\nprivate.ts\n#EXT-X-ENDLIST\n";
    struct Case {
        std::string url;
        bool m3u8;
    };
    int n = 0;
    // The scheme is tried in both cases because URL schemes are not case-sensitive; a comparison
    // with lower-case "file" alone would let the second one through.
    for (const auto& c :
         {Case{"file://" + secret, false}, Case{"FILE://" + secret, false}, Case{"file://" + secret, true}}) {
        SCOPED_TRACE(c.url);
        auto item = queue(c.url, "local" + std::to_string(n++), c.m3u8);
        ASSERT_TRUE(waitSettled(item));
        EXPECT_EQ(item->downloadStatus(), browser::VDStatusServerError);
        // Every entry in the item's folder is searched, not just 0.mp4, so a copy under another
        // name, such as a saved play list, would be found too.
        for (const auto& entry : std::filesystem::directory_iterator(item->documentRoot()))
            EXPECT_EQ(fileText(entry.path().string()).find("private"), std::string::npos) << entry.path();
    }
    std::filesystem::remove(secret);
}

// Entry addresses resolve against the play list's address as links do: a root-relative or parent path
// and a list address with a query reach the segments the server names.
TEST_F(DownloadEngineTest, RelativeEntriesResolveAgainstTheListsAddress) {
    fakes::FakeHTTPServer server;
    // Against /q/list/index.m3u8, the entry ../s0.ts becomes /q/s0.ts and /abs/s1.ts keeps its own
    // path. The query ?t=1 on the list's address must not end up in either one. Simply joining
    // each entry to the list's folder would miss the route for /abs/s1.ts.
    server.route("/q/list/index.m3u8",
                 fakes::HTTPResponse::text(
                     200, "#EXTM3U\n#EXTINF:2,\n../s0.ts\n#EXTINF:2,\n/abs/s1.ts\n#EXT-X-ENDLIST\n",
                     "application/x-mpegURL"));
    server.route("/q/s0.ts", fakes::HTTPResponse::text(200, "zero", "video/mp2t"));
    server.route("/abs/s1.ts", fakes::HTTPResponse::text(200, "one", "video/mp2t"));
    auto item = queue(server.url("/q/list/index.m3u8?t=1"), "relative", true);
    ASSERT_TRUE(waitSettled(item));
    EXPECT_EQ(item->downloadStatus(), browser::VDStatusFinished);
    EXPECT_EQ(fileText(item->documentRoot() + "/0.mp4"), "zero");
    EXPECT_EQ(fileText(item->documentRoot() + "/1.mp4"), "one");
}

// A play list from the web names local files: they are never fetched into the folder the local server
// serves. A media entry is left out like a failed segment; a master list's variant ends the item.
TEST_F(DownloadEngineTest, PlayListEntriesNamingLocalFilesAreNotFetched) {
    std::string secret =
        std::filesystem::temp_directory_path().string() + "/kesu-private-" + std::to_string(::getpid());
    std::ofstream(secret) << "private";
    fakes::FakeHTTPServer server;
    // Of the four entries the two in the middle name the local file, once in each letter case.
    // They are dropped, so s3.ts moves up to 1.mp4 and there is no 2.mp4.
    server.route("/m/index.m3u8",
                 fakes::HTTPResponse::text(200,
                                           "#EXTM3U\n#EXTINF:2,\ns0.ts\n#EXTINF:2,\nfile://" + secret +
                                               "\n#EXTINF:2,\nFILE://" + secret +
                                               "\n#EXTINF:2,\ns3.ts\n#EXT-X-ENDLIST\n",
                                           "application/x-mpegURL"));
    server.route("/m/s0.ts", fakes::HTTPResponse::text(200, "zero", "video/mp2t"));
    server.route("/m/s3.ts", fakes::HTTPResponse::text(200, "three", "video/mp2t"));
    server.route("/v/master.m3u8", fakes::HTTPResponse::text(
                                       200, "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\nfile://" + secret + "\n",
                                       "application/x-mpegURL"));

    auto media = queue(server.url("/m/index.m3u8"), "local-entries", true);
    ASSERT_TRUE(waitSettled(media));
    EXPECT_EQ(media->downloadStatus(), browser::VDStatusFinished);
    EXPECT_EQ(fileText(media->documentRoot() + "/0.mp4"), "zero");
    EXPECT_EQ(fileText(media->documentRoot() + "/1.mp4"), "three");
    EXPECT_FALSE(std::filesystem::exists(media->documentRoot() + "/2.mp4"));
    // The local path must not survive in the saved list either, since that list is what the local
    // server hands to the player.
    EXPECT_EQ(fileText(media->documentRoot() + "/index.m3u8").find(secret), std::string::npos);

    // A master list has nothing to fall back on when its only variant is refused, so the item ends
    // with an error instead of finishing with a gap.
    auto master = queue(server.url("/v/master.m3u8"), "local-variant", true);
    ASSERT_TRUE(waitSettled(master));
    EXPECT_EQ(master->downloadStatus(), browser::VDStatusServerError);
    EXPECT_EQ(server.requestCount("/v/master.m3u8"), 1u) << "the master list is not fetched again and again";
    EXPECT_NE(fileText(master->documentRoot() + "/index.m3u8"), "private");
    std::filesystem::remove(secret);
}

TEST_F(DownloadEngineTest, FaultsEndTheItemInTheirState) {
    struct Case {
        const char* name;
        // Sets up the server for one case. An empty function leaves it without routes, and the
        // request is then answered with 404.
        std::function<void(fakes::FakeHTTPServer&)> routes;
        bool m3u8;
        bool shortWriter;
        int status;
    };
    auto listReply = [](const std::string& text, bool chunked) {
        auto reply = fakes::HTTPResponse::text(200, text, "application/x-mpegURL");
        reply.chunked = chunked;
        reply.chunkSize = 7;
        return reply;
    };
    // The live case differs from the next one only by the missing end marker. In "every segment
    // missing" the single segment a.ts has no route, and with nothing saved the item fails,
    // whereas one missing segment among several is merely left out. The dropped connection
    // delivers 5,000 of 100,000 bytes, which counts as a network fault and not as a finished file.
    const std::vector<Case> cases = {
        {"live list refused before any segment",
         [&](fakes::FakeHTTPServer& s) {
             s.route("/l.m3u8", listReply("#EXTM3U\n#EXTINF:2,\na.ts\n", false));
         },
         true, false, browser::VDStatusLiveRefused},
        {"every segment missing",
         [&](fakes::FakeHTTPServer& s) {
             s.route("/l.m3u8", listReply("#EXTM3U\n#EXTINF:2,\na.ts\n#EXT-X-ENDLIST\n", false));
         },
         true, false, browser::VDStatusServerError},
        {"plain file answered 404", [](fakes::FakeHTTPServer&) {}, false, false,
         browser::VDStatusServerError},
        {"connection dropped mid-body",
         [](fakes::FakeHTTPServer& s) {
             auto reply = fakes::HTTPResponse::text(200, std::string(100000, 'd'), "video/mp4");
             reply.closeAfterBodyBytes = 5000;
             s.route("/l.m3u8", reply);
         },
         false, false, browser::VDStatusNetworkError},
        {"a short write",
         [](fakes::FakeHTTPServer& s) {
             s.route("/l.m3u8", fakes::HTTPResponse::text(200, "abcdef", "video/mp4"));
         },
         false, true, browser::VDStatusDiskError},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fakes::FakeHTTPServer server;
        c.routes(server);
        // Set anew on every pass: an empty Writer takes the place of whatever an earlier case
        // installed, so the short writer affects only its own case.
        browser::LMVideoDownloadEngine::setWriter(
            c.shortWriter
                ? browser::LMVideoDownloadEngine::Writer([](int fd, const void* bytes, std::size_t length) {
                      // Writes one byte less than asked, so the six bytes of "abcdef" give a
                      // result of 5. A request for a single byte writes nothing and returns 0.
                      return static_cast<long>(::write(fd, bytes, length > 1 ? length - 1 : 0));
                  })
                : browser::LMVideoDownloadEngine::Writer());
        auto item = queue(server.url("/l.m3u8"), "fault" + std::to_string(n++), c.m3u8);
        ASSERT_TRUE(waitSettled(item));
        EXPECT_EQ(item->downloadStatus(), c.status);
        if (c.status == browser::VDStatusLiveRefused) {
            EXPECT_EQ(server.requestCount(), 1u) << "no segment asked for";
            // -1 means that not even the first segment, index 0, was started.
            EXPECT_EQ(item->downloadIndex(), -1);
        }
        // Whatever the fault, the finished item must have left the manager's list of running
        // downloads, or it would go on taking up a place there.
        EXPECT_TRUE(browser::LMVideoDownloadManager::sharedInstance()->downloadInfos().empty());
        server.stop();
    }
}

TEST_F(DownloadEngineTest, ChunkedListAndSegmentGiveNoEstimateFromNothing) {
    fakes::FakeHTTPServer server;
    auto list = fakes::HTTPResponse::text(
        200, "#EXTM3U\n#EXTINF:2,\na.ts\n#EXTINF:2,\nb.ts\n#EXT-X-ENDLIST\n", "application/x-mpegURL");
    // A chunked reply carries no Content-Length, so neither the list nor the segments tell the
    // item how large they are.
    list.chunked = true;
    server.route("/c/index.m3u8", list);
    auto segment = fakes::HTTPResponse::text(200, std::string(4000, 's'), "video/mp2t");
    segment.chunked = true;
    segment.pauseAfterBodyBytes = 1000;
    segment.pauseSeconds = 0.5;
    server.route("/c/a.ts", segment);
    server.route("/c/b.ts", segment);
    auto item = queue(server.url("/c/index.m3u8"), "chunked", true);
    // Time passes while the first segment's body pauses: the item reports speed without a size.
    ASSERT_TRUE(runUntil([&] { return item->downloadIndex() == 0 && item->downloadFileSize() > 0; }));
    advance(2);
    ASSERT_TRUE(waitSettled(item));
    EXPECT_EQ(item->downloadStatus(), browser::VDStatusFinished);
    // The bounds rule out a negative time as well as the huge one that dividing by a speed near
    // zero would give.
    EXPECT_GE(item->remainingTime(), 0);
    EXPECT_LT(item->remainingTime(), 1000);
    server.stop();
}

TEST_F(DownloadEngineTest, AnItemPastItsListEndsAndTheQueueMovesOn) {
    fakes::FakeHTTPServer server;
    server.route("/next.mp4", fakes::HTTPResponse::text(200, "next", "video/mp4"));
    auto manager = LMVideoDownloadDataManager::sharedInstance();
    struct Case {
        const char* name;
        bool segmentOnDisk;
        int status;
    };
    int n = 0;
    for (auto c : {Case{"with its segments on disk", true, browser::VDStatusFinished},
                   Case{"with none", false, browser::VDStatusServerError}}) {
        SCOPED_TRACE(c.name);
        auto past =
            manager->createVDDataWithm3u8DownloadUrl(server.url("/x.m3u8"), "past" + std::to_string(n));
        // The list has a single segment, whose index is 0, so the index of 1 set below is already
        // past its end and there is nothing left to fetch.
        std::ofstream(past->documentRoot() + "/index.m3u8") << "#EXTM3U\n#EXTINF:2,\na.ts\n#EXT-X-ENDLIST\n";
        if (c.segmentOnDisk) std::ofstream(past->documentRoot() + "/0.mp4") << "seg";
        past->setDownloadIndex(1);
        auto next =
            manager->createVDDataWithDownloadUrl(server.url("/next.mp4"), "next" + std::to_string(n++));
        past->downLoad();
        next->downLoad();
        // Only the second item is waited for: it can finish only if the first, which has nothing
        // to download, ended and made room for it. The first one's status then depends on whether
        // a segment file was found on disk.
        ASSERT_TRUE(waitSettled(next));
        EXPECT_EQ(past->downloadStatus(), c.status);
        EXPECT_EQ(next->downloadStatus(), browser::VDStatusFinished);
    }
    // Both passes worked from the list already in the folder; the list's address was not
    // contacted.
    EXPECT_EQ(server.requestCount("/x.m3u8"), 0u);
    server.stop();
}

TEST_F(DownloadEngineTest, ResumingWithOnlyTheLastSegmentMissingFinishes) {
    fakes::FakeHTTPServer server;
    server.route("/r/s1.ts", fakes::HTTPResponse::text(200, "one", "video/mp2t"));
    auto manager = LMVideoDownloadDataManager::sharedInstance();
    auto item = manager->createVDDataWithm3u8DownloadUrl(server.url("/r/index.m3u8"), "resume-hls");
    // This is a half-finished saved list: the first entry already points at the local server, the
    // second still has its original relative name. That name has to be resolved against the item's
    // own address, giving /r/s1.ts.
    std::ofstream(item->documentRoot() + "/index.m3u8")
        << "#EXTM3U\n#EXTINF:2,\nhttp://127.0.0.1:7777/0.mp4\n#EXTINF:2,\ns1.ts\n#EXT-X-ENDLIST\n";
    std::ofstream(item->documentRoot() + "/0.mp4") << "zero";
    item->setDownloadIndex(1);
    item->downLoad();
    ASSERT_TRUE(waitSettled(item));
    EXPECT_EQ(item->downloadStatus(), browser::VDStatusFinished);
    EXPECT_EQ(fileText(item->documentRoot() + "/1.mp4"), "one");
    // The one request is for s1.ts. The list and the first segment are taken from disk, and with
    // index 1 the resume starts directly at the missing one.
    EXPECT_EQ(server.requestCount(), 1u);
    server.stop();
}

}  // namespace

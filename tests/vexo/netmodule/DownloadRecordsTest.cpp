#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "p2p/core/VexoNetRecords.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/PersistentObject.h"
#include "tests/fakes/FakeHTTPServer.h"
#include "tests/support/KesuTest.h"
#include "vexo/netmodule/VXDownloadRecord.h"
#include "vexo/netmodule/VXHttpDownloadRecord.h"
#include "vexo/netmodule/VXP2PDownloadRecord.h"
#include "vexo/netmodule/VexoNet.h"

namespace {

using namespace vexo;
using fakes::FakeHTTPServer;
using fakes::HTTPResponse;

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string content(std::size_t n) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + (i * 7) % 26);
    return s;
}

class FinishRecorder : public DownloadRecordDelegate {
public:
    void recordDownlaodFinish(const std::shared_ptr<VXNetDownloadRecord>&) override { ++finished; }
    void unfinishedTaskDidChange() override { ++changed; }
    std::atomic<int> finished{0};
    std::atomic<int> changed{0};
};

class DownloadRecordsTest : public KesuTest {
protected:
    void SetUp() override {
        KesuTest::SetUp();
        platform::PersistentStore::setDefaultPath(home() + "/records.sqlite3");
        // No engine: every engine call answers -1 at once.
        VexoNet::setEngineEntry([](IVexoNet**, const char*, char*) -> IVexoNet* { return nullptr; },
                                [](IVexoNet*) {});
        folder = home() + "/dl/";
        platform::FileManager::defaultManager()->createDirectoryAtPath(folder, true);
    }
    void TearDown() override {
        VXHttpDownloadRecord::setFreeSpaceProbe(nullptr);
        VexoNet::sharedVexoNet()->waitForStart();
        VexoNet::resetEngineEntry();
        KesuTest::TearDown();
    }
    std::shared_ptr<VXHttpDownloadRecord> task(const std::string& url, const std::string& name) {
        auto record = VXHttpDownloadRecord::fileRecordWithFileName(name, folder + name);
        record->setUrl(url);
        record->setLocalURL(url);
        record->setStatus(kDownloadStatusDownloading);
        record->setDelegate(recorder);
        return record;
    }
    void runToEnd(const std::shared_ptr<VXHttpDownloadRecord>& record) {
        record->startDownloadNeedPlay(false);
        record->waitForWorker();
    }

    std::string folder;
    std::shared_ptr<FinishRecorder> recorder = std::make_shared<FinishRecorder>();
};

TEST_F(DownloadRecordsTest, HttpTaskResumesFromThePartialFileAndFinishesWithEqualBytes) {
    FakeHTTPServer server;
    const std::string body = content(5000);
    HTTPResponse full;
    full.body = body;
    full.honourRange = true;
    server.route("/a.mp4", full);

    auto record = task(server.url("/a.mp4"), "a.mp4");
    writeFile(folder + "a.mp4", body.substr(0, 1000));
    runToEnd(record);

    ASSERT_EQ(server.requestCount(), 1u);
    const auto request = *server.lastRequest();
    EXPECT_EQ(fakes::headerValue(request.headers, "Range"), "bytes=1000-");
    EXPECT_EQ(fakes::headerValue(request.headers, "User-Agent"), "VexoPlayer 2.0");
    EXPECT_EQ(readFile(folder + "a.mp4"), body);
    EXPECT_EQ(record->status(), kDownloadStatusFinished);
    EXPECT_EQ(record->downloadedLen(), 5000u);
    EXPECT_EQ(record->fileLen(), 5000);
    EXPECT_FLOAT_EQ(record->downloadProgress(), 1.0f);
    EXPECT_EQ(recorder->finished.load(), 1);
}

// The address is escaped as URL text: an existing escape stays, a blank is escaped, and characters that may
// stand in a URL, such as parentheses, reach the server as they are.
TEST_F(DownloadRecordsTest, HttpTaskFetchesAnEscapedAddressAsItIs) {
    FakeHTTPServer server;
    HTTPResponse file;
    file.body = content(300);
    server.route("/a%20b.mp4", file);
    server.route("/c%20d.mp4", file);
    server.route("/e(1).mp4", file);
    struct Case {
        const char* path;
        const char* name;
    };
    for (const Case& c : {Case{"/a%20b.mp4", "ab.mp4"}, Case{"/c d.mp4", "cd.mp4"}, Case{"/e(1).mp4", "e1.mp4"}}) {
        SCOPED_TRACE(c.path);
        auto record = task(server.url(c.path), c.name);
        runToEnd(record);
        EXPECT_EQ(record->status(), kDownloadStatusFinished);
        EXPECT_EQ(readFile(record->fullPath().value_or("")), file.body);
    }
}

TEST_F(DownloadRecordsTest, HttpTaskStoppedMidwayResumesToTheSameBytes) {
    FakeHTTPServer server;
    const std::string body = content(200000);
    HTTPResponse slow;
    slow.body = body;
    slow.honourRange = true;
    slow.pauseAfterBodyBytes = 70000;
    slow.pauseSeconds = 5;
    server.route("/film.mp4", slow);

    auto record = task(server.url("/film.mp4"), "film.mp4");
    record->startDownloadNeedPlay(false);
    // Stop once part of the body has arrived.
    for (int i = 0; i < 500 && record->downloadedLen() < 70000; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_GE(record->downloadedLen(), 70000u);
    record->stopDownload();
    record->waitForWorker();
    const std::size_t partial = readFile(folder + "film.mp4").size();
    EXPECT_GE(partial, 70000u);
    EXPECT_LT(partial, body.size());

    HTTPResponse quick;
    quick.body = body;
    quick.honourRange = true;
    server.route("/film.mp4", quick);
    runToEnd(record);
    EXPECT_EQ(fakes::headerValue(server.lastRequest()->headers, "Range"),
              "bytes=" + std::to_string(partial) + "-");
    EXPECT_EQ(readFile(folder + "film.mp4"), body);
    EXPECT_EQ(record->status(), kDownloadStatusFinished);
}

// The program's end ends a running transfer and joins its thread at once, without the status or stored row
// changing, and later downloads run as before.
TEST_F(DownloadRecordsTest, EndingAllWorkersEndsARunningTransferAndLaterOnesStillRun) {
    FakeHTTPServer server;
    const std::string body = content(100000);
    HTTPResponse stalled;
    stalled.body = body;
    stalled.honourRange = true;
    stalled.pauseAfterBodyBytes = 20000;
    stalled.pauseSeconds = 60;
    server.route("/stalled.mp4", stalled);

    auto record = task(server.url("/stalled.mp4"), "stalled.mp4");
    record->startDownloadNeedPlay(false);
    for (int i = 0; i < 1000 && record->downloadedLen() < 20000; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_GE(record->downloadedLen(), 20000u);
    const auto before = std::chrono::steady_clock::now();
    VXHttpDownloadRecord::endAllWorkers();
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(20)) << "the stalled reply was waited for";
    record->waitForWorker();  // returns at once: no worker is left
    EXPECT_EQ(record->status(), kDownloadStatusDownloading);

    HTTPResponse quick;
    quick.body = body;
    quick.honourRange = true;
    server.route("/stalled.mp4", quick);
    runToEnd(record);
    EXPECT_EQ(readFile(folder + "stalled.mp4"), body);
    EXPECT_EQ(record->status(), kDownloadStatusFinished);
}

TEST_F(DownloadRecordsTest, HttpRepliesThatWouldStoreWrongBytesStopTheTask) {
    const std::string body = content(3000);
    struct Case {
        const char* name;
        HTTPResponse reply;
        std::string partial;
        int status;
        std::string expectedFile;
    };
    HTTPResponse notFound = HTTPResponse::text(404, "<html>missing</html>");
    HTTPResponse ignoresRange;
    ignoresRange.body = body;
    HTTPResponse wrongOffset;
    wrongOffset.status = 206;
    wrongOffset.headers = {{"Content-Range", "bytes 0-2999/3000"}};
    wrongOffset.body = body;
    const Case cases[] = {
        {"not found", notFound, body.substr(0, 10), kDownloadStatusStopped, body.substr(0, 10)},
        {"whole body to a range", ignoresRange, "xxxxxxxxxx", kDownloadStatusFinished, body},
        {"range from elsewhere", wrongOffset, body.substr(0, 10), kDownloadStatusStopped, body.substr(0, 10)},
        // An empty file is no finished download.
        {"empty reply", HTTPResponse::text(200, ""), "", kDownloadStatusStopped, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeHTTPServer server;
        server.route("/v.mp4", c.reply);
        auto record = task(server.url("/v.mp4"), "v.mp4");
        writeFile(folder + "v.mp4", c.partial);
        runToEnd(record);
        EXPECT_EQ(record->status(), c.status);
        EXPECT_EQ(readFile(folder + "v.mp4"), c.expectedFile);
    }

    // A file that cannot be opened (its folder is gone): the task stops instead of finishing with nothing
    // stored.
    {
        FakeHTTPServer server;
        server.route("/v.mp4", HTTPResponse::text(200, body));
        auto record = task(server.url("/v.mp4"), "gone/v.mp4");
        const int finishedBefore = recorder->finished.load();
        runToEnd(record);
        EXPECT_EQ(record->status(), kDownloadStatusStopped);
        EXPECT_EQ(recorder->finished.load(), finishedBefore);
    }

    // Nothing listens: the task stops and its worker returns.
    auto record = task("http://127.0.0.1:1/v.mp4", "gone.mp4");
    runToEnd(record);
    EXPECT_EQ(record->status(), kDownloadStatusStopped);
}

TEST_F(DownloadRecordsTest, HttpTaskWhoseFileRefusesAChunkStopsInsteadOfFinishing) {
    // Every write to this device fails for lack of space.
    const std::string full = "/dev/full";
    if (!platform::FileManager::defaultManager()->fileExistsAtPath(full)) GTEST_SKIP() << "no " << full;
    FakeHTTPServer server;
    server.route("/full", HTTPResponse::text(200, content(3000)));  // the file's own name: nothing is renamed
    auto record = VXHttpDownloadRecord::fileRecordWithFileName("full", full);
    record->setUrl(server.url("/full"));
    record->setLocalURL(server.url("/full"));
    record->setStatus(kDownloadStatusDownloading);
    record->setDelegate(recorder);
    runToEnd(record);
    EXPECT_EQ(record->status(), kDownloadStatusStopped);
    EXPECT_EQ(recorder->finished.load(), 0);
    EXPECT_EQ(record->fullPath(), full);
}

TEST_F(DownloadRecordsTest, HttpTaskTakesTheSuggestedNameOnceAndOnlyItsLastComponent) {
    const std::string body = content(100);
    struct Case {
        const char* disposition;
        const char* expectedName;
    };
    const Case cases[] = {{"attachment; filename=\"b.mp4\"", "b.mp4"},
                          {"attachment; filename=\"../x.mp4\"", "x.mp4"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.disposition);
        FakeHTTPServer server;
        HTTPResponse reply;
        reply.body = body;
        reply.headers = {{"Content-Disposition", c.disposition}};
        server.route("/a.mp4", reply);
        auto record = task(server.url("/a.mp4"), "a.mp4");
        runToEnd(record);
        EXPECT_EQ(record->fileName(), c.expectedName);
        EXPECT_EQ(record->fullPath(), folder + c.expectedName);
        EXPECT_EQ(readFile(folder + c.expectedName), body);
        EXPECT_FALSE(platform::FileManager::defaultManager()->fileExistsAtPath(folder + "a.mp4"));
        platform::FileManager::defaultManager()->removeItemAtPath(folder + c.expectedName);
    }
}

TEST_F(DownloadRecordsTest, HttpTaskWithoutLengthReportsMinusOneUntilTheEnd) {
    FakeHTTPServer server;
    HTTPResponse chunked;
    chunked.body = content(4000);
    chunked.chunked = true;
    server.route("/live.mp4", chunked);
    auto record = task(server.url("/live.mp4"), "live.mp4");
    runToEnd(record);
    EXPECT_EQ(record->fileLen(), -1);
    EXPECT_FLOAT_EQ(record->downloadProgress(), 0.0f);
    EXPECT_EQ(record->downloadedLen(), 4000u);
    EXPECT_EQ(record->status(), kDownloadStatusFinished);
}

TEST_F(DownloadRecordsTest, DiskRuleKeepsTenMebibytesFree) {
    const std::uint64_t reserve = VXHttpDownloadRecord::kReservedBytes;
    struct Case {
        std::optional<std::uint64_t> free;
        std::uint64_t bytes;
        bool allowed;
    };
    const Case cases[] = {{reserve + 100, 100, false},
                          {reserve + 100, 99, true},
                          {std::nullopt, 1u << 30, true},
                          {50, 100, false},
                          {reserve * 400, 1u << 30, true},
                          // Single precision: 44040193 is held as 44040192, which leaves exactly the reserve.
                          {44040193, 33554432, false}};
    for (const Case& c : cases) EXPECT_EQ(VXHttpDownloadRecord::diskAllows(c.free, c.bytes), c.allowed);

    // A chunk that would leave less than the reserve stops the task without writing.
    VXHttpDownloadRecord::setFreeSpaceProbe([] { return std::optional<std::uint64_t>(100); });
    FakeHTTPServer server;
    server.route("/a.mp4", HTTPResponse::text(200, content(500)));
    auto record = task(server.url("/a.mp4"), "a.mp4");
    runToEnd(record);
    EXPECT_EQ(record->status(), kDownloadStatusStopped);
    EXPECT_EQ(readFile(folder + "a.mp4"), "");
}

TEST_F(DownloadRecordsTest, PeerTaskCountersFromTheEngineAnswer) {
    auto answer = [](std::uint32_t lengthHigh, std::uint32_t lengthLow, std::uint32_t presentHigh,
                     std::uint32_t presentLow, std::uint32_t acceleratedKiB) {
        TASKINFO info{};
        info.lengthHigh = lengthHigh;
        info.lengthLow = lengthLow;
        info.presentHigh = presentHigh;
        info.presentLow = presentLow;
        info.downloadSpeed = 1234;
        std::memcpy(info.reserved + 4, &acceleratedKiB, 4);
        const std::uint32_t speed = 77;
        std::memcpy(info.reserved + 8, &speed, 4);
        info.reserved2[1] = 1;
        return info;
    };
    auto gib3 = VXP2PDownloadRecord::downloadRecordWithHash("AA");
    gib3->setDelegate(recorder);
    gib3->applyTaskInfo(answer(0, 3221225472u, 0, 5000, 0));
    EXPECT_EQ(gib3->fileLen(), 3221225472LL);
    EXPECT_EQ(gib3->downloadedLen(), 0u);  // capped at the unknown length of the first answer
    EXPECT_FLOAT_EQ(gib3->downloadProgress(), 0.0f);
    gib3->applyTaskInfo(answer(0, 3221225472u, 0, 1000000, 2));
    EXPECT_EQ(gib3->downloadedLen(), 1002048u);
    EXPECT_EQ(gib3->downloadSpeed(), 1234u);
    EXPECT_EQ(gib3->acceleratedSpeed(), 77u);
    EXPECT_TRUE(gib3->canAccelerate());

    auto gib5 = VXP2PDownloadRecord::downloadRecordWithHash("BB");
    gib5->setDelegate(recorder);
    gib5->applyTaskInfo(answer(1, 1073741824u, 0, 0, 0));
    EXPECT_EQ(gib5->fileLen(), 5368709120LL);
    gib5->applyTaskInfo(answer(1, 1073741824u, 1, 1073741824u, 0));
    EXPECT_EQ(gib5->downloadedLen(), 5368709120u);
    EXPECT_FLOAT_EQ(gib5->downloadProgress(), 1.0f);
    EXPECT_EQ(recorder->changed.load(), 1);
}

TEST_F(DownloadRecordsTest, PeerTaskWithoutHashAnswersMinusSix) {
    auto record = std::make_shared<VXP2PDownloadRecord>();
    EXPECT_EQ(record->stopDownload(), -6);
    EXPECT_EQ(record->vipSearchAccTask(), -6);
    EXPECT_EQ(record->vipSetTaskAccelerate(true), -6);
    EXPECT_EQ(record->startDownloadNeedPlay(true), -6);
    record->setUrl(std::string("vexo://1|a|b|"));
    EXPECT_EQ(record->smartPlayerUrl(), "vexo://1|a|b|");
}

TEST_F(DownloadRecordsTest, OlderRowsConvertIntoTheTwoKinds) {
    auto older = std::make_shared<VXDownloadRecord>();
    older->setName(std::string("film"));
    older->setFullPath(std::string("/d/film.mp4"));
    older->setHash(std::string("00FF"));
    older->setVexoURL(std::string("vexo://9|00FF|film.mp4|"));
    older->setAcceleratedSpeed(5);
    older->setDownloadedLen(4096);
    older->setIsAccelerated(true);
    older->setStatus(kDownloadStatusDownloading);
    ASSERT_TRUE(older->save());
    platform::PersistentObject::clearCache<VXDownloadRecord>();
    const auto rows = platform::PersistentObject::allObjects<VXDownloadRecord>();
    ASSERT_EQ(rows.size(), 1u);

    auto p2p = VXP2PDownloadRecord::recordWithDownloadRecord(*rows[0]);
    EXPECT_EQ(p2p->hash(), "00FF");
    EXPECT_EQ(p2p->vexoURL(), "vexo://9|00FF|film.mp4|");
    EXPECT_EQ(p2p->acceleratedSpeed(), 5u);
    EXPECT_EQ(p2p->downloadedLen(), 4096u);
    EXPECT_TRUE(p2p->isAccelerated());
    EXPECT_EQ(p2p->status(), kDownloadStatusDownloading);
    EXPECT_FALSE(p2p->existsInDatabase());
    auto http = VXHttpDownloadRecord::recordWithDownloadRecord(*rows[0]);
    EXPECT_EQ(http->fullPath(), "/d/film.mp4");
    EXPECT_FALSE(http->isOrdinaryTask());  // copied from the older record as it was
}

}  // namespace

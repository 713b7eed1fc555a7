// The cloud worker's queue and the cloud storage session over the loopback cloud server: command order,
// withdrawals, the tree the session keeps, stores of finished downloads and removals.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <mutex>
#include <thread>

#include "p2p/net/servers/ServerWire.h"
#include "platform/foundation/Singletons.h"
#include "tests/vexo/member/CloudTestSupport.h"
#include "vexo/member/CloudStorageSession.h"
#include "vexo/member/CloudStorageWorker.h"
#include "vexo/member/VXAddCloudModel.h"
#include "vexo/member/VXIPSession.h"
#include "vexo/netmodule/VXDownloadModel.h"
#include "vexo/netmodule/VXHttpDownloadRecord.h"
#include "vexo/netmodule/VXP2PDownloadRecord.h"

using namespace vexo;
using fakes::Bytes;
using fakes::FakeCloudServer;
using Fault = FakeCloudServer::Fault;

namespace {

// What the worker's handlers saw, in order.
struct Handled {
    const void* target;
    std::int32_t cmd;
    std::int32_t result;
};
std::mutex g_handledLock;
std::condition_variable g_handledChanged;
std::vector<Handled> g_handled;

int recordHandler(const std::shared_ptr<void>& target, std::int32_t cmd,
                  const SessionCallbackObject& result) {
    {
        std::lock_guard<std::mutex> guard(g_handledLock);
        g_handled.push_back({target.get(), cmd, result.nCallbackResult});
    }
    g_handledChanged.notify_all();
    return 0;
}

std::vector<Handled> waitHandled(std::size_t count) {
    std::unique_lock<std::mutex> lock(g_handledLock);
    g_handledChanged.wait_for(lock, std::chrono::seconds(10), [&] { return g_handled.size() >= count; });
    return g_handled;
}

Bytes be32(std::int32_t v) {
    Bytes b(4);
    PutBE32(b.data(), static_cast<std::uint32_t>(v));
    return b;
}

std::shared_ptr<VXIPNodeList> files(std::initializer_list<char> hashes) {
    auto list = std::make_shared<VXIPNodeList>();
    for (char h : hashes)
        list->push_back(VXIPRemoteFile::create(0, std::string(1, h), std::string(40, h), 10, {}));
    return list;
}

class CloudWorkerTest : public CloudTest {
protected:
    CloudWorkerTest() { answerWaitMs = 1000; }  // its cases make the server silent
    void SetUp() override {
        CloudTest::SetUp();
        {
            std::lock_guard<std::mutex> guard(g_handledLock);
            g_handled.clear();
        }
        server->setKeyForSession(kSession, kKey);
        cloud_storage_start(kSession, static_cast<std::int32_t>(kKey));
    }
    // Holds the server so that the worker sits in its first command (an add for `first`).
    void holdFirst(const std::shared_ptr<void>& first) {
        server->hold();
        cloud_storage_request_add_nodes(first, recordHandler, files({'0'}));
        ASSERT_TRUE(server->waitForHeld(5));
    }
    std::shared_ptr<void> a = std::make_shared<int>(1);
    std::shared_ptr<void> b = std::make_shared<int>(2);
};

std::vector<std::int32_t> commands(const std::vector<Handled>& handled) {
    std::vector<std::int32_t> out;
    for (const auto& h : handled) out.push_back(h.cmd);
    return out;
}

TEST_F(CloudWorkerTest, RefreshesGoInFrontLatestFirstAndAddsKeepTheirOrder) {
    holdFirst(a);
    cloud_storage_request_add_nodes(a, recordHandler, files({'1'}));
    cloud_storage_request_add_nodes(a, recordHandler, files({'2'}));
    cloud_storage_request_add_nodes(a, recordHandler, files({'3'}));
    cloud_storage_request_refresh_space(a, recordHandler);
    cloud_storage_request_refresh(a, recordHandler);
    server->release();
    const auto handled = waitHandled(6);
    EXPECT_EQ(commands(handled), (std::vector<std::int32_t>{5, 1, 2, 5, 5, 5}));
    std::string stored;
    for (const auto& r : server->requestsOf(9)) stored += r.values(SDT_hash)[0][0];
    EXPECT_EQ(stored, "0123");
}

TEST_F(CloudWorkerTest, CancellingAllKeepsTheRunningCommand) {
    holdFirst(a);
    cloud_storage_request_refresh(a, recordHandler);
    cloud_storage_request_add_nodes(a, recordHandler, files({'1'}));
    inner_calcel_all_request();
    server->release();
    ASSERT_EQ(waitHandled(1).size(), 1u);
    // Nothing else comes: a later command is handled next.
    cloud_storage_request_refresh_space(b, recordHandler);
    const auto handled = waitHandled(2);
    EXPECT_EQ(commands(handled), (std::vector<std::int32_t>{5, 2}));
}

TEST_F(CloudWorkerTest, ACancelledTargetGetsNoHandlerAndItsWaitingCommandsEndAsWithdrawn) {
    holdFirst(a);
    cloud_storage_request_add_nodes(a, recordHandler, files({'1'}));
    cloud_storage_request_add_nodes(b, recordHandler, files({'2'}));
    cloud_storage_cancel_target(a.get());
    server->release();
    const auto handled = waitHandled(2);
    ASSERT_EQ(handled.size(), 2u);
    EXPECT_EQ(handled[0].target, a.get());
    EXPECT_EQ(handled[0].cmd, SESSION_FUNC_NO_USED);
    EXPECT_EQ(handled[0].result, 0);
    EXPECT_EQ(handled[1].target, b.get());
    EXPECT_EQ(handled[1].cmd, SESSION_FUNC_ADD_NODES);
    EXPECT_EQ(server->requestsOf(9).size(), 2u);  // the held one and b's
}

TEST_F(CloudWorkerTest, WithdrawingAHashTakesOneFileOutOfAQueuedAdd) {
    holdFirst(a);
    auto pair = files({'x', 'y'});
    cloud_storage_request_add_nodes(a, recordHandler, pair);
    cloud_storage_request_add_nodes(a, recordHandler, files({'z'}));
    EXPECT_EQ(inner_calcel_add_new_file(std::string(40, 'x').c_str()), 0);
    EXPECT_EQ(inner_calcel_add_new_file(std::string(40, 'z').c_str()), 0);
    EXPECT_EQ(inner_calcel_add_new_file(std::string(40, 'q').c_str()), -1);
    server->release();
    const auto handled = waitHandled(3);
    EXPECT_EQ(commands(handled), (std::vector<std::int32_t>{5, 5, 7}));
    std::string stored;
    for (const auto& r : server->requestsOf(9)) stored += r.values(SDT_hash)[0][0];
    EXPECT_EQ(stored, "0y");
}

TEST_F(CloudWorkerTest, NewSessionValuesCloseTheOpenSessionBeforeTheNextCommand) {
    cloud_storage_request_refresh_space(a, recordHandler);
    waitHandled(1);
    server->setKeyForSession("zz", 77);
    cloud_storage_start("zz", 77);  // running: only updates
    EXPECT_TRUE(cloud_storage_is_running());
    cloud_storage_request_refresh_space(a, recordHandler);
    const auto handled = waitHandled(2);
    EXPECT_EQ(handled[1].result, 0);
    const auto requests = server->requests();
    EXPECT_EQ(requests.back().sessionField, std::string("zz\0\0\0\0\0\0", 8));
    EXPECT_EQ(requests.back().connection, 1u);
    EXPECT_TRUE(server->endpoint().waitForClosed(1, 5));
}

// Values handed over while the worker is still opening the session (here: held in the name look-up of
// its connect) reach the commands it takes afterwards, the one queued after them too.
TEST_F(CloudWorkerTest, ValuesHandedOverWhileTheSessionOpensReachTheCommandsQueuedAfterThem) {
    // Shared with the settings, which outlive this body until the fixture's tear-down.
    struct Gate {
        std::mutex lock;
        std::condition_variable changed;
        bool looking = false, open = false;
    };
    auto gate = std::make_shared<Gate>();
    EngineSettings settings = *GetEngineSettings();
    settings.cloudServiceHost = "cloud.gate.test";  // a name not resolved yet in this process
    settings.resolver = [gate](const std::string&) -> std::uint32_t {
        std::unique_lock<std::mutex> lock(gate->lock);
        gate->looking = true;
        gate->changed.notify_all();
        gate->changed.wait_for(lock, std::chrono::seconds(10), [&] { return gate->open; });
        return htonl(INADDR_LOOPBACK);
    };
    SetEngineSettings(settings);
    server->setKeyForSession("zz", 77);

    cloud_storage_request_refresh_space(a, recordHandler);
    {
        std::unique_lock<std::mutex> lock(gate->lock);
        ASSERT_TRUE(gate->changed.wait_for(lock, std::chrono::seconds(10), [&] { return gate->looking; }));
    }
    cloud_storage_update("zz", 77);
    cloud_storage_request_refresh_space(b, recordHandler);
    {
        std::lock_guard<std::mutex> guard(gate->lock);
        gate->open = true;
    }
    gate->changed.notify_all();

    const auto handled = waitHandled(2);
    ASSERT_EQ(handled.size(), 2u);
    const auto ofB =
        std::find_if(handled.begin(), handled.end(), [&](const Handled& h) { return h.target == b.get(); });
    ASSERT_NE(ofB, handled.end());
    EXPECT_EQ(ofB->result, 0);
    const std::string zz("zz\0\0\0\0\0\0", 8);
    std::vector<std::string> fields;
    for (const auto& r : server->requests()) fields.push_back(r.sessionField);
    EXPECT_EQ(fields, (std::vector<std::string>{zz, zz}));
}

// An add queued without a list sends nothing and completes with 0, so the open session stays open for
// the next command.
TEST_F(CloudWorkerTest, AnAddWithoutAListCompletesWithZeroAndKeepsTheSession) {
    cloud_storage_request_refresh_space(a, recordHandler);
    waitHandled(1);
    cloud_storage_request_add_nodes(a, recordHandler, nullptr);
    waitHandled(2);
    cloud_storage_request_refresh_space(a, recordHandler);
    const auto handled = waitHandled(3);
    ASSERT_EQ(handled.size(), 3u);
    EXPECT_EQ(handled[1].cmd, SESSION_FUNC_ADD_NODES);
    EXPECT_EQ(handled[1].result, 0);
    EXPECT_TRUE(server->requestsOf(9).empty());
    EXPECT_EQ(server->endpoint().connectionCount(), 1u);
}

// The worker sets the process to ignore SIGPIPE before it runs its first command, so that a write to a
// connection the cloud server has closed fails instead of ending the process.
TEST_F(CloudWorkerTest, TheWorkerIgnoresSigpipe) {
    struct sigaction before {};
    sigaction(SIGPIPE, nullptr, &before);
    cloud_storage_stop();
    std::signal(SIGPIPE, SIG_DFL);
    cloud_storage_start(kSession, static_cast<std::int32_t>(kKey));
    cloud_storage_request_refresh_space(a, recordHandler);
    ASSERT_EQ(waitHandled(1).size(), 1u);
    struct sigaction now {};
    sigaction(SIGPIPE, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_IGN);
    sigaction(SIGPIPE, &before, nullptr);
}

TEST_F(CloudWorkerTest, AFailedCommandClosesTheSessionAndTheNextConnectsAgain) {
    struct Row {
        const char* what;
        Fault fault;
        std::uint32_t result;
        int code;
        bool reconnect;
    };
    const Row rows[] = {
        {"unchanged version", Fault::Result, 0, 1, false},
        {"wrong command", Fault::WrongCommand, 0, -2, true},
        {"server result", Fault::Result, 7, 7, true},
        {"silence", Fault::Silence, 0, -1, true},
    };
    std::size_t count = 0;
    cloud_storage_request_refresh_space(a, recordHandler);
    waitHandled(++count);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        if (row.code == 1) {
            server->clearFaults();  // the same version again
        } else {
            server->setFault(15, row.fault, -1, 0, row.result);
        }
        cloud_storage_request_refresh_space(a, recordHandler);
        EXPECT_EQ(waitHandled(++count).back().result, row.code);
        server->clearFaults();
        const std::size_t connections = server->endpoint().connectionCount();
        cloud_storage_request_refresh_space(a, recordHandler);
        waitHandled(++count);
        EXPECT_EQ(server->endpoint().connectionCount(), connections + (row.reconnect ? 1 : 0));
    }
}

// A delegate that keeps what it was told and lets the test wait for it.
struct RecordingDelegate : CloudStorageCompleteDelegate {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::int32_t> refreshes, spaces;
    std::vector<std::vector<std::int32_t>> adds, removes;  // commit results
    std::size_t calls = 0;
    void note(const std::function<void()>& change) {
        {
            std::lock_guard<std::mutex> guard(lock);
            change();
            ++calls;
        }
        changed.notify_all();
    }
    static std::vector<std::int32_t> results(const VXIPNodeList& nodes) {
        std::vector<std::int32_t> out;
        for (const auto& n : nodes) out.push_back(n->commitResult());
        return out;
    }
    void sessionDidRefreshWithResult(CloudStorageSession&, std::int32_t r) override {
        note([&] { refreshes.push_back(r); });
    }
    void sessionDidRefreshStorageWithResult(CloudStorageSession&, std::int32_t r) override {
        note([&] { spaces.push_back(r); });
    }
    void sessionDidAddNodesWithResult(CloudStorageSession&, const VXIPNodeList& n) override {
        note([&] { adds.push_back(results(n)); });
    }
    void sessionDidRemoveNodesWithResult(CloudStorageSession&, const VXIPNodeList& n) override {
        note([&] { removes.push_back(results(n)); });
    }
    bool waitCalls(std::size_t n) {
        std::unique_lock<std::mutex> guard(lock);
        return changed.wait_for(guard, std::chrono::seconds(10), [&] { return calls >= n; });
    }
};

class CloudStorageSessionTest : public CloudTest {
protected:
    void SetUp() override {
        CloudTest::SetUp();
        server->setKeyForSession(kSession, kKey);
        // The session's first space refresh is told to the delegate; the cases start after it.
        session = CloudStorageSession::create(kSession, static_cast<std::int32_t>(kKey), delegate);
        platform::Singletons::set(session);
        ASSERT_TRUE(delegate->waitCalls(1));
        std::lock_guard<std::mutex> guard(delegate->lock);
        delegate->calls = 0;
        delegate->spaces.clear();
    }
    void refreshed() {
        const std::size_t before = delegate->calls;
        ASSERT_TRUE(session->refresh());
        ASSERT_TRUE(delegate->waitCalls(before + 1));
    }
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
    std::shared_ptr<CloudStorageSession> session;
};

TEST_F(CloudStorageSessionTest, RefreshReadsTheWholeTreePageByPageUnderTheMembersSession) {
    server->setPageSize(2);
    server->setSpace(5000, 1234);
    const std::int32_t films = server->addDirectory(0, "电影");
    const std::int32_t deep = server->addDirectory(films, std::string(511, 'd'));
    server->addDirectory(0, "空");
    server->addFile(file(0, "根.mp4", 1));
    server->addFile(file(films, "大片.mkv", (5ull << 32) + 7, 'b'));
    server->addFile(file(deep, std::string(511, 'f'), 3, 'c'));
    server->addFile(file(deep, "x", 4, 'd'));
    server->addFile(file(films, "y", 0xFFFFFFFFFull, 'e'));
    refreshed();
    EXPECT_EQ(delegate->refreshes, (std::vector<std::int32_t>{0}));

    // The member's session field on every request; 15, then the pages of 18, then those of 19.
    std::vector<std::pair<int, int>> asked;
    for (const auto& r : server->requests()) {
        EXPECT_EQ(r.sessionField, kSession);
        if (r.command == 2 || r.command == 15) continue;
        asked.emplace_back(r.command, GetBE16(r.values(SDT_startpos)[0].data()));
    }
    EXPECT_EQ(asked, (std::vector<std::pair<int, int>>{{18, 0}, {18, 2}, {19, 0}, {19, 2}, {19, 4}}));

    // Field for field, each node under its parent.
    std::size_t seen = 0;
    for (const auto& expected : server->tree()) {
        SCOPED_TRACE(expected.name);
        auto node = session->nodeWithID(expected.id);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->name(), expected.name);
        EXPECT_EQ(node->parentid(), expected.parent);
        EXPECT_EQ(node->isDirectory(), expected.directory);
        auto siblings = session->nodesWithParentNodeID(expected.parent);
        ASSERT_TRUE(siblings);
        EXPECT_TRUE(std::count(siblings->begin(), siblings->end(), node));
        if (auto f = std::dynamic_pointer_cast<VXIPRemoteFile>(node)) {
            EXPECT_EQ(f->hash(), expected.hash);
            EXPECT_EQ(f->filesize(), expected.size);
            EXPECT_EQ(f->duration(), expected.duration);
            EXPECT_EQ(f->rate(), expected.rate);
            EXPECT_EQ(f->playtime(), expected.playtime);
            EXPECT_EQ(f->container(), expected.container);
            EXPECT_EQ(f->height(), expected.height);
            EXPECT_EQ(f->width(), expected.width);
        }
        ++seen;
    }
    EXPECT_EQ(seen, 8u);
    EXPECT_EQ(session->fileCountForParendID(0), 5);
    EXPECT_EQ(session->dirCountForParendID(0), 3);
    EXPECT_EQ(session->sizeForDir(*session->rootDir()), (5ull << 32) + 7 + 1 + 3 + 4 + 0xFFFFFFFFFull);
    EXPECT_EQ(session->space()->figures(), (VXIPCloudSpace::Figures{5000, 1234}));
    EXPECT_EQ(session->getFileInfoWithHash(std::string(40, 'b'))->name(), "大片.mkv");
    EXPECT_EQ(session->getFileInfoWithHash(std::string(40, 'B')), nullptr);
    EXPECT_EQ(session->getFileInfoWithNodeId(films), nullptr);
}

// The space object of a space refresh that read new figures is the worker's kept space: a later tree
// refresh that finds a new storage version writes its figures into that object as soon as it has read
// them, before its listings, and tells the delegate nothing about the space.
TEST_F(CloudStorageSessionTest, ATreeRefreshWritesNewFiguresIntoTheSpaceOfTheLastSpaceRefresh) {
    struct Gate {
        std::mutex lock;
        std::condition_variable changed;
        bool reached = false, open = false;
    };
    auto gate = std::make_shared<Gate>();
    // The directory listing's reply waits until the test opens the gate.
    server->setOverride(18, [gate](const FakeCloudServer::Request&) -> std::optional<Bytes> {
        std::unique_lock<std::mutex> lock(gate->lock);
        gate->reached = true;
        gate->changed.notify_all();
        gate->changed.wait_for(lock, std::chrono::seconds(10), [&] { return gate->open; });
        return std::nullopt;
    });
    const auto shown = session->space();  // filled by the session's first space refresh
    server->setSpace(5000, 1234);
    server->addDirectory(0, "d");  // a new storage version
    ASSERT_TRUE(session->refresh());
    {
        std::unique_lock<std::mutex> lock(gate->lock);
        ASSERT_TRUE(gate->changed.wait_for(lock, std::chrono::seconds(10), [&] { return gate->reached; }));
    }
    // The listing waits; the figures are already in the object the screens read.
    const auto duringListing = shown->figures();
    {
        std::lock_guard<std::mutex> guard(gate->lock);
        gate->open = true;
    }
    gate->changed.notify_all();
    EXPECT_EQ(duringListing, (VXIPCloudSpace::Figures{5000, 1234}));
    ASSERT_TRUE(delegate->waitCalls(1));
    EXPECT_EQ(session->space(), shown);
    EXPECT_EQ(delegate->refreshes, (std::vector<std::int32_t>{0}));
    EXPECT_TRUE(delegate->spaces.empty());
    EXPECT_EQ(session->dirCountForParendID(0), 1);
}

TEST_F(CloudStorageSessionTest, AFailingLaterPageKeepsTheOldTree) {
    server->setPageSize(1);
    server->addDirectory(0, "a");
    refreshed();
    server->addFile(file(0, "one", 1));
    server->addFile(file(0, "two", 2));
    // The second page of the file listing fails in all three attempts.
    server->setFault(19, Fault::Result, 1, 1, 9);
    std::size_t before = delegate->calls;
    ASSERT_TRUE(session->refresh());
    ASSERT_TRUE(delegate->waitCalls(before + 1));
    EXPECT_EQ(delegate->refreshes.back(), 9);
    EXPECT_EQ(session->fileCountForParendID(0), 0);
    EXPECT_EQ(session->dirCountForParendID(0), 1);
}

TEST_F(CloudStorageSessionTest, StoredRecordsGoOutAsAddFramesAndJoinTheRoot) {
    std::vector<std::shared_ptr<VXP2PDownloadRecord>> records;
    const char* names[] = {"第一集.mp4", "two.avi", "three.mkv"};
    for (int i = 0; i < 3; ++i) {
        auto r = VXP2PDownloadRecord::downloadRecordWithHash(std::string(40, static_cast<char>('a' + i)));
        r->setName(std::string(names[i]));
        r->setFileLen((6ll << 30) + i);
        r->setDuration(std::string(" 5400.7s"));
        r->setBitrate(std::string("abc"));
        r->setPlaybackProgress(30 + i);
        records.push_back(r);
    }
    EXPECT_FALSE(session->addRecords({}));
    ASSERT_TRUE(session->addRecords(records));
    ASSERT_TRUE(delegate->waitCalls(1));
    EXPECT_EQ(delegate->adds, (std::vector<std::vector<std::int32_t>>{{0, 0, 0}}));
    using B = FakeCloudServer;
    const auto frames = server->requestsOf(9);
    ASSERT_EQ(frames.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        Bytes golden;
        for (const Bytes& b : {B::block32(15, 0), B::block(18, B::text(names[i])),
                               B::block(19, B::text(std::string(40, static_cast<char>('a' + i)))),
                               B::block64(20, (6ull << 30) + static_cast<unsigned>(i)), B::block32(21, 5400),
                               B::block32(22, 0), B::block32(23, static_cast<std::uint32_t>(30 + i)),
                               B::block16(31, 99), B::block16(37, 241), B::block16(38, 321)})
            golden.insert(golden.end(), b.begin(), b.end());
        EXPECT_EQ(Bytes(frames[static_cast<std::size_t>(i)].plain.begin() + 16,
                        frames[static_cast<std::size_t>(i)].plain.end()),
                  golden);
    }
    auto root = session->nodesWithParentNodeID(0);
    ASSERT_TRUE(root);
    ASSERT_EQ(root->size(), 3u);
    EXPECT_EQ((*root)[2]->nodeid(), server->tree().back().id);
}

TEST_F(CloudStorageSessionTest, AFailedAddIsReportedButNotApplied) {
    server->setFault(9, Fault::Result, 2, 1, 4);  // the second file fails, and fails again after the reset
    auto list = *files({'p', 'q'});
    session->addNodes(list);
    ASSERT_TRUE(delegate->waitCalls(1));
    EXPECT_EQ(delegate->adds, (std::vector<std::vector<std::int32_t>>{{0, -1}}));
    auto root = session->nodesWithParentNodeID(0);
    ASSERT_TRUE(root);
    ASSERT_EQ(root->size(), 1u);
    EXPECT_EQ((*root)[0], list[0]);
}

TEST_F(CloudStorageSessionTest, RemovingADirectorySendsItsFilesFirstThenTheDirectory) {
    const std::int32_t top = server->addDirectory(0, "top");
    const std::int32_t sub = server->addDirectory(top, "sub");
    const std::int32_t inner = server->addFile(file(sub, "inner", 5));
    const std::int32_t keep = server->addFile(file(0, "keep", 6));
    refreshed();
    const std::size_t before = server->requests().size();
    session->removeNodes({session->nodeWithID(top)});
    ASSERT_TRUE(delegate->waitCalls(2));
    const auto requests = server->requests();
    ASSERT_EQ(requests.size(), before + 2);
    EXPECT_EQ(requests[before].command, 11);
    EXPECT_EQ(requests[before].values(SDT_nodeid), (std::vector<Bytes>{be32(inner)}));
    EXPECT_EQ(requests[before + 1].command, 8);
    EXPECT_EQ(requests[before + 1].values(SDT_nodeid), (std::vector<Bytes>{be32(top)}));
    EXPECT_EQ(delegate->removes.back(), (std::vector<std::int32_t>{0, 0}));
    EXPECT_FALSE(session->nodesWithParentNodeID(top));
    ASSERT_TRUE(session->nodesWithParentNodeID(sub));
    EXPECT_TRUE(session->nodesWithParentNodeID(sub)->empty());
    auto root = session->nodesWithParentNodeID(0);
    ASSERT_TRUE(root);
    ASSERT_EQ(root->size(), 1u);
    EXPECT_EQ((*root)[0]->nodeid(), keep);
}

TEST_F(CloudStorageSessionTest, RefusedValuesUnknownCommandsAndClear) {
    EXPECT_FALSE(session->updateSession(kSession, 0));
    EXPECT_FALSE(session->updateSession("", 5));
    // A withdrawn command's completion reaches no delegate.
    SessionCallbackObject withdrawn;
    EXPECT_EQ(CloudStorageSession::session_finish_callback(session, SESSION_FUNC_NO_USED, withdrawn), 0);
    EXPECT_EQ(CloudStorageSession::session_finish_callback(nullptr, SESSION_FUNC_REFRESH, withdrawn), -1);
    EXPECT_EQ(delegate->calls, 0u);
    // Nothing queued: withdrawing a hash reports no success.
    EXPECT_FALSE(session->calcelAddNewFile(""));
    EXPECT_FALSE(session->calcelAddNewFile(std::string(40, 'q')));

    server->setSpace(700, 70);
    server->addFile(file(0, "f", 1));
    refreshed();
    EXPECT_EQ(session->fileCountForParendID(0), 1);
    const std::size_t connections = server->endpoint().connectionCount();
    EXPECT_TRUE(session->clear());
    EXPECT_EQ(session->fileCountForParendID(0), 0);
    EXPECT_EQ(session->space()->figures(), VXIPCloudSpace::Figures{});
    // The worker's user session stays open: the next command runs on it.
    refreshed();
    EXPECT_EQ(server->endpoint().connectionCount(), connections);
    EXPECT_EQ(session->fileCountForParendID(0), 1);
    // The storage version has not moved since: the next space refresh shows the figures the worker kept.
    const std::size_t before = delegate->calls;
    session->refreshStorage();
    ASSERT_TRUE(delegate->waitCalls(before + 1));
    EXPECT_EQ(delegate->spaces, (std::vector<std::int32_t>{1}));
    EXPECT_EQ(session->space()->figures(), (VXIPCloudSpace::Figures{700, 70}));
}

TEST_F(CloudStorageSessionTest, CandidatesAreFinishedPeerDownloadsNotYetStored) {
    server->addFile(file(0, "stored", 1, 's'));
    refreshed();
    auto model = VXDownloadModel::sharedVXDownloadModel();
    auto peer = [](char fill, std::size_t length, std::int64_t size) {
        auto r = VXP2PDownloadRecord::downloadRecordWithHash(std::string(length, fill));
        r->setName(std::string(1, fill));
        r->setFileLen(size);
        return r;
    };
    auto ordinary = peer('o', 40, 10);
    ordinary->setIsOrdinaryTask(true);
    VXRecordManagerModel::RecordList records = {peer('a', 40, 10), peer('s', 40, 10), peer('b', 39, 10),
                                                peer('c', 40, 0),  ordinary,          peer('d', 40, 5)};
    model->setRecordsArray(records);
    VXAddCloudModel candidates;
    EXPECT_TRUE(candidates.reloadFileItemFromCloudSession(session.get()));
    ASSERT_EQ(candidates.getAddCloudFileCount(), 2u);
    auto first = candidates.getAddCloudFileWithIndex(0);
    auto second = candidates.getAddCloudFileWithIndex(1);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->relativeTaskId, 0);
    EXPECT_EQ(second->relativeTaskId, 5);
    EXPECT_EQ(second->container, 99);
    EXPECT_EQ(candidates.getAddCloudFileWithIndex(2), nullptr);
    auto byTask = candidates.getAddCloudFileWithRelativeTaskId(5);
    ASSERT_TRUE(byTask);
    EXPECT_EQ(byTask->hash, std::string(40, 'd'));
    // A hash finds the first item whose hash contains it.
    auto whole = candidates.getAddCloudFileWithHash(std::string(40, 'a'));
    auto part = candidates.getAddCloudFileWithHash(std::string(20, 'd'));
    ASSERT_TRUE(whole && part);
    EXPECT_EQ(whole->relativeTaskId, 0);
    EXPECT_EQ(part->relativeTaskId, 5);
    EXPECT_EQ(candidates.getAddCloudFileWithHash(std::string(41, 'a')), nullptr);
    EXPECT_EQ(candidates.getAddCloudFileWithHash("e"), nullptr);
    EXPECT_EQ(candidates.getAddCloudFileWithHash(std::nullopt), nullptr);
    // Without a session the stored one is a candidate too.
    EXPECT_TRUE(candidates.reloadFileItemFromCloudSession(nullptr));
    EXPECT_EQ(candidates.getAddCloudFileCount(), 3u);
}

TEST(VXIPRemoteNodeTest, DirectoriesKeepTheirChildIndexesAndClonesStartUncommitted) {
    auto dir = VXIPRemoteDirectory::create(3, "d");
    ASSERT_TRUE(dir);
    EXPECT_EQ(dir->nodeid(), -1);
    EXPECT_EQ(dir->status(), 1);
    dir->addInChildFile(7, 100);
    dir->addInChildFile(7, 100);
    dir->addInChildDir(9);
    dir->removeChildFile(7, 100);
    EXPECT_TRUE(dir->getSubFileIndexList().empty());
    EXPECT_EQ(dir->totalsize(), 100u);
    dir->setCommitResult(0);
    auto copy = dir->clone();
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->commitResult(), -1);
    EXPECT_EQ(copy->getSubDirIndexList(), (std::vector<std::int32_t>{9}));
    auto f = VXIPRemoteFile::create(0, "f", "h", 1, VXIPRemoteFile::Media{1, 2, 3, 4, 5, 6});
    ASSERT_TRUE(f);
    EXPECT_EQ(f->nodeid(), -1);
    EXPECT_EQ(f->commitResult(), -1);
    EXPECT_EQ(f->status(), 1);
    EXPECT_EQ(f->rate(), 2);
    EXPECT_EQ(f->width(), 6);
}

// Each figure is set on its own: setting one leaves the other as it was.
TEST(VXIPCloudSpaceTest, StartsEmptyAndSetsEachFigureAlone) {
    VXIPCloudSpace space;
    EXPECT_EQ(space.figures(), (VXIPCloudSpace::Figures{0, 0}));
    space.setTotal(4096);
    EXPECT_EQ(space.figures(), (VXIPCloudSpace::Figures{4096, 0}));
    space.setUsed(512);
    EXPECT_EQ(space.figures(), (VXIPCloudSpace::Figures{4096, 512}));
    space.setTotal(0xFFFFFFFF);
    EXPECT_EQ(space.used(), 512u);
    EXPECT_EQ(space.total(), 0xFFFFFFFFu);
}

TEST_F(CloudStorageSessionTest, ATreeThatNamesADirectoryAsItsOwnAncestorIsWalkedOnce) {
    server->setOverride(18, [](const FakeCloudServer::Request&) -> std::optional<Bytes> {
        using B = FakeCloudServer;
        Bytes body;
        for (const Bytes& b : {B::block32(999, 0), B::block32(SDT_nodeid, 5), B::block32(SDT_nodeid, 6),
                               B::block32(SDT_parentid, 6), B::block32(SDT_parentid, 5),
                               B::block(SDT_dirname, B::text("a")), B::block(SDT_dirname, B::text("b"))})
            body.insert(body.end(), b.begin(), b.end());
        return body;
    });
    server->addFile(file(5, "f", 1));
    refreshed();
    EXPECT_EQ(session->fileCountForParendID(5), 1);
    EXPECT_EQ(session->dirCountForParendID(5), 2);
    EXPECT_EQ(session->containedNodesWithParentNodeID(6).size(), 1u);
}

// A tree and figures handed in whole are what the queries then read.
TEST_F(CloudStorageSessionTest, ATreeAndFiguresSetWholeAreWhatTheQueriesRead) {
    auto dir = VXIPRemoteDirectory::create(5, 0, "d", 0, 1);
    auto inner = VXIPRemoteFile::create(9, 5, "f", std::string(40, 'k'), 300, {}, 4);
    session->setNodes({{0, {dir}}, {5, {inner}}});
    EXPECT_EQ(session->fileCountForParendID(0), 1);
    EXPECT_EQ(session->dirCountForParendID(0), 1);
    EXPECT_EQ(session->sizeForDir(*dir), 300u);
    EXPECT_EQ(session->getFileInfoWithHash(std::string(40, 'k')), inner);
    session->setSpace(std::make_shared<VXIPCloudSpace>(10240, 512));
    EXPECT_EQ(session->space()->total(), 10240u);
    EXPECT_EQ(session->space()->used(), 512u);
    // The screens read the figures straight away: an absent space becomes an empty one.
    session->setSpace(nullptr);
    ASSERT_TRUE(session->space());
    EXPECT_EQ(session->space()->figures(), VXIPCloudSpace::Figures{});
}

}  // namespace

namespace {

// Screens read the tree and the space figures on the main thread while the worker rebuilds the one and
// writes the other; a reader only ever sees whole lists and whole figures (run under ThreadSanitizer too).
TEST_F(CloudStorageSessionTest, ReadersDuringRefreshesSeeWholeLists) {
    server->setPageSize(7);
    server->setSpace(5000, 1234);
    const std::int32_t dir = server->addDirectory(0, "d");
    for (int i = 0; i < 60; ++i) server->addFile(file(i % 2 ? dir : 0, "f" + std::to_string(i), 10));
    std::atomic<bool> done{false};
    std::atomic<int> bad{0};
    std::thread reader([&] {
        while (!done) {
            const auto count = session->fileCountForParendID(0);
            if (count != 0 && count != 60) ++bad;
            auto root = session->nodesWithParentNodeID(0);
            if (root && !root->empty() && root->size() != 31) ++bad;
            // The first refresh writes the new figures into the object read here, both at once.
            const auto figures = session->space()->figures();
            if (figures != VXIPCloudSpace::Figures{} && figures != VXIPCloudSpace::Figures{5000, 1234}) ++bad;
            (void)session->getFileInfoWithHash(std::string(40, 'a'));
        }
    });
    for (int i = 0; i < 5; ++i) refreshed();
    done = true;
    reader.join();
    EXPECT_EQ(bad.load(), 0);
    EXPECT_EQ(session->fileCountForParendID(0), 60);
}

}  // namespace

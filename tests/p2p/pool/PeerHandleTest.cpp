// The peer wire handlers against scripted peers: what the engine writes to a link for each message it
// gets, over a real task manager and task, without sockets (the handler's writes and closes are recorded).

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <list>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "p2p/core/DbTaskConfig.h"
#include "p2p/core/EngineConfig.h"
#include "p2p/core/EngineFolders.h"
#include "p2p/core/EngineSettings.h"
#include "p2p/core/EngineState.h"
#include "p2p/core/ShareTaskMgr.h"
#include "p2p/core/SpeedCounter.h"
#include "p2p/core/TaskCfg.h"
#include "p2p/core/TaskMgr.h"
#include "p2p/core/Utility.h"
#include "p2p/core/VexoNetRecords.h"
#include "p2p/net/DNSCache.h"
#include "p2p/net/PeerId.h"
#include "p2p/net/dispatch/DispatchMgr.h"
#include "p2p/net/rudp/ConnectMgr.h"
#include "p2p/net/dispatch/Phase.h"
#include "p2p/net/pool/MsgHandle.h"
#include "p2p/net/pool/MsgPool.h"
#include "p2p/net/ratelimit/MsgLimitLayer.h"
#include "p2p/net/pool/TrackHandle.h"
#include "p2p/net/pool/PeerWire.h"
#include "p2p/net/servers/AccTrack.h"
#include "p2p/net/servers/VipAccTracker.h"
#include "p2p/net/thread/NetworkInterface.h"
#include "p2p/net/thread/ThreadMgr.h"
#include "p2p/net/thread/TudpService.h"
#include "p2p/engine/HttpServices.h"
#include "p2p/httpserver/HttpAgent.h"
#include "platform/net/HTTPServer.h"
#include "tests/p2p/fakes/RecordingServices.h"
#include "tests/p2p/fakes/ScriptedResolver.h"
#include "tests/p2p/fakes/SimpleDownloadTask.h"
#include "tests/support/SilentServer.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kPiece = 32768;
constexpr uint32_t kPieces = 4;
const char kOwnId[] = "VEXO0021ABCD00000001";

uint32_t BE32(const uint8_t* p) {
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

_KEY LinkKey(int n) {
    _KEY key;
    key.ip = htonl(0x0A000000u + static_cast<uint32_t>(n));
    key.port = htons(static_cast<uint16_t>(6000 + n));
    key.id = 100 + n;
    return key;
}

class PeerHandleTest : public ::testing::Test {
public:
    void SetUp() override {
        root = SetUpSimpleTaskEngine("p2ppeerwire", clock);
        ASSERT_FALSE(root.empty());
        SetEnginePeerId(reinterpret_cast<const uint8_t*>(kOwnId));
        g_uploadStatus.store(1);
        SetPacingValues(0, 0);
        pool = std::make_unique<CMsgPool>();
        handle = pool->GetMsgHandle();
        handle->SetSendHook([this](const _KEY& key, const uint8_t* bytes, size_t length) {
            sent[key].emplace_back(bytes, bytes + length);
            return true;
        });
        handle->SetCloseHook([this](const _KEY& key) { closed.push_back(key); });
        handle->SetPhaseHook([this](const _KEY& key) { return trackerLinks.count(key.id) ? DISPATCH_BT_HTTP_TRACK : DISPATCH_BT; });

        content = MakeTestContent(kPiece * (kPieces - 1) + 1000);
        seed = MakeTestSeed(content, kPiece);
        ASSERT_TRUE(InstallTestSeed(seed));
        ASSERT_GE(Tasks()->CreateTask(seed.hash, root + "media/movie.mp4", 0, 0, nullptr), 0);
        Tasks()->SetTaskStatus(seed.hash, 1);
        ASSERT_EQ(Tasks()->GetTaskStatus(seed.hash), 1);
    }

    void TearDown() override {
        pool.reset();
        CTaskMgrInterFace::FreeInstance();
        CTaskMgr::SetTaskMakers({});
        CDbTaskConfig::FreeInstance();
        SetPacingValues(0, 0);
        g_uploadStatus.store(1);
        EngineFolders::Reset();
        ResetEngineSettings();
        RemoveDirectoryTree(root.c_str());
    }

    static CTaskMgr* Tasks() { return CTaskMgrInterFace::Instance(); }

    void Deliver(const _KEY& key, const Bytes& bytes) {
        _DATA message;
        message.ip = key.ip;
        message.port = key.port;
        message.id = key.id;
        message.kind = LINK_TCP;
        message.flag = 1;
        message.length = static_cast<int32_t>(bytes.size());
        message.data = const_cast<char*>(reinterpret_cast<const char*>(bytes.data()));
        pool->ProcessP2pMsg(message);
    }

    Bytes Handshake(PeerProtocol protocol, const char* id, const uint8_t* hash = nullptr) {
        return BuildHandshake(protocol, hash ? hash : seed.hash, reinterpret_cast<const uint8_t*>(id));
    }

    // A peer that opened the link and handshook; what it was sent is cleared.
    void Join(const _KEY& key, PeerProtocol protocol, const char* id) {
        Deliver(key, Handshake(protocol, id));
        ASSERT_TRUE(pool->IsKeyExist(key));
        sent[key].clear();
    }

    AutoPtr<CPeer> Peer(const _KEY& key) { return Tasks()->GetPeer(seed.hash, PeerKeyOf(key)); }

    _KEY UnchokedPeerUnderADownloadLimit();
    // Installs the seed and makes a running task of it in the media folder, with the row's other values.
    void CreateRunningTask(const TestSeed& seed, const std::string& name, TaskCfg row) {
        ASSERT_TRUE(InstallTestSeed(seed));
        row.filePath = root + "media/" + name;
        memcpy(row.hash.bytes, seed.hash, 20);
        row.status = RUNNING;
        ASSERT_GE(Tasks()->CreateTask(seed.hash, row.filePath, 0, 0, &row), 0);
    }
    Bytes FullBitField() {
        Bytes bits((kPieces + 7) / 8, 0);
        for (uint32_t i = 0; i < kPieces; ++i) bits[i / 8] |= static_cast<uint8_t>(0x80u >> (i % 8));
        return BuildBitField(bits.data(), static_cast<uint32_t>(bits.size()));
    }

    // A seeding BitTorrent peer joins on the link, unchokes, and answers the first request with its block.
    void ReceiveOneBlock(const _KEY& source) {
        Join(source, PeerProtocol::kBitTorrent, "-AR1360-abcdefghijkl");
        Deliver(source, FullBitField());
        Deliver(source, BuildSimpleMessage(PEER_UNCHOKE));
        auto requests = Requests(source);
        ASSERT_FALSE(requests.empty());
        const auto& r = requests.front();
        Deliver(source, BuildPiece(r[0], r[1], content.data() + r[0] * kPiece + r[1], r[2]));
    }

    // The requests among what the link was sent: (index, begin, length).
    std::vector<std::array<uint32_t, 3>> Requests(const _KEY& key) {
        std::vector<std::array<uint32_t, 3>> out;
        // Requests made together leave in one write.
        for (const Bytes& m : sent[key]) {
            for (size_t at = 0; m.size() % 17 == 0 && at < m.size(); at += 17) {
                if (BE32(&m[at]) == 13 && m[at + 4] == PEER_REQUEST) {
                    out.push_back({BE32(&m[at + 5]), BE32(&m[at + 9]), BE32(&m[at + 13])});
                }
            }
        }
        return out;
    }

    // Answers every request the link has been sent with the right bytes, until the task is complete.
    void Serve(const _KEY& key) {
        for (int round = 0; round < 200 && Tasks()->IsTaskComplete(seed.hash) != 1; ++round) {
            auto requests = Requests(key);
            sent[key].clear();
            if (requests.empty()) break;
            for (const auto& r : requests) {
                Deliver(key, BuildPiece(r[0], r[1], content.data() + r[0] * kPiece + r[1], r[2]));
            }
        }
    }

    std::atomic<uint32_t> clock{100000};
    std::string root;
    std::vector<uint8_t> content;
    TestSeed seed;
    std::unique_ptr<CMsgPool> pool;
    CMsgHandle* handle = nullptr;
    std::map<_KEY, std::vector<Bytes>> sent;
    std::vector<_KEY> closed;
    std::set<int> trackerLinks;
};

TEST_F(PeerHandleTest, BitTorrentPeerIsAnsweredWithOwnIdAndBitField) {
    _KEY key = LinkKey(1);
    Deliver(key, Handshake(PeerProtocol::kBitTorrent, "-AR1360-abcdefghijkl"));
    ASSERT_EQ(sent[key].size(), 2u);
    Bytes answer = sent[key][0];
    ASSERT_EQ(answer.size(), PEER_HANDSHAKE_LENGTH);
    EXPECT_EQ(memcmp(answer.data() + 1, "BitTorrent protocol", 19), 0);
    EXPECT_EQ(answer[20], 'e');
    EXPECT_EQ(answer[21], 'x');
    EXPECT_EQ(memcmp(answer.data() + 48, kOwnId, 20), 0);
    EXPECT_EQ(sent[key][1][4], PEER_BITFIELD);
    AutoPtr<CPeer> peer = Peer(key);
    ASSERT_TRUE(peer);
    EXPECT_EQ(peer->GetStatus(), PEER_READY);
    EXPECT_EQ(peer->Protocol(), 2);
    EXPECT_TRUE(peer->IsChoked());
}

TEST_F(PeerHandleTest, ExbcFamilyGetsItsPrivateMessagesAfterTheBitField) {
    _KEY key = LinkKey(1);
    Deliver(key, Handshake(PeerProtocol::kBitTorrent, "-BC0101-abcdefghijkl"));
    ASSERT_EQ(sent[key].size(), 4u);
    EXPECT_EQ(sent[key][1][4], PEER_BITFIELD);
    EXPECT_EQ(sent[key][2], BuildCmdDeclare());
    EXPECT_EQ(sent[key][3], BuildFixCmd());
}

TEST_F(PeerHandleTest, RefusedHandshakesCloseTheLink) {
    uint8_t otherHash[20];
    memset(otherHash, 0x5A, sizeof otherHash);
    struct Case {
        const char* name;
        std::function<void(PeerHandleTest&, const _KEY&)> before;
        Bytes handshake;
    };
    _KEY key = LinkKey(2);
    std::vector<Case> cases = {
        {"another task on a registered link",
         [](PeerHandleTest& t, const _KEY& k) { t.Join(k, PeerProtocol::kBitTorrent, "-AR1360-abcdefghijkl"); },
         Handshake(PeerProtocol::kBitTorrent, "-AR1360-abcdefghijkl", otherHash)},
        {"a second handshake on a ready link",
         [](PeerHandleTest& t, const _KEY& k) { t.Join(k, PeerProtocol::kBitTorrent, "-AR1360-secondhandsh"); },
         Handshake(PeerProtocol::kBitTorrent, "-AR1360-secondhandsh")},
        {"the engine's own id", [](PeerHandleTest&, const _KEY&) {}, Handshake(PeerProtocol::kBitTorrent, kOwnId)},
        {"an id tail the task holds",
         [](PeerHandleTest& t, const _KEY&) { t.Join(LinkKey(9), PeerProtocol::kBitTorrent, "-AR1360-samesametail"); },
         Handshake(PeerProtocol::kBitTorrent, "-TR2940-samesametail")},
        {"a task the engine lacks", [](PeerHandleTest&, const _KEY&) {},
         Handshake(PeerProtocol::kBitTorrent, "-AR1360-abcdefghijkl", otherHash)},
    };
    int n = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        key = LinkKey(n++);
        c.before(*this, key);
        uint32_t peersBefore = Tasks()->GetPeerCount(seed.hash);
        closed.clear();
        sent[key].clear();
        Deliver(key, c.handshake);
        ASSERT_EQ(closed.size(), 1u);
        EXPECT_EQ(closed[0], key);
        EXPECT_TRUE(sent[key].empty());
        EXPECT_LE(Tasks()->GetPeerCount(seed.hash), peersBefore);
    }
}

TEST_F(PeerHandleTest, ExtendedOwnHandshakeMarksThePeer) {
    _KEY key = LinkKey(1);
    Bytes handshake = Handshake(PeerProtocol::kOwn, "VEXO0058000000000042");
    handshake[14] = 'e';
    handshake[15] = 'x';
    Deliver(key, handshake);
    AutoPtr<CPeer> peer = Peer(key);
    ASSERT_TRUE(peer);
    EXPECT_EQ(peer->IsReady(), 1);
    EXPECT_EQ(peer->Protocol(), 1);
    EXPECT_EQ(memcmp(sent[key][0].data() + 1, "VEXO protocol", 13), 0);
}

TEST_F(PeerHandleTest, LengthTableDropsMisfitMessagesAndKeepsKeepAlives) {
    struct Case {
        const char* name;
        Bytes message;
        bool server;
        bool kept;
        const char* logged;  // the start of the handler's length-check line, if one is due
    };
    Bytes longPiece = BuildPiece(0, 0, content.data(), 16385);  // 16398 bytes in all
    Bytes shortBitField = BuildBitField(content.data(), 2);
    std::vector<Case> cases = {
        {"keep-alive", BuildKeepAlive(), false, true, nullptr},
        {"bit field of another length", shortBitField, false, false, "bitfield1 packet check len error,"},
        {"16398-byte piece from an ordinary peer", longPiece, false, false, "piece packet check len error!!!\n"},
        {"16398-byte piece from a server peer", longPiece, true, true, nullptr},
        {"unknown type", Bytes{0, 0, 0, 1, 0x33}, false, false, nullptr},
        {"have cut short", Bytes{0, 0, 0, 3, PEER_HAVE, 0, 0}, false, false, "have packet check len error!!!\n"},
        {"from another link's tracker exchange", Bytes{0, 0, 0, 7, 20, 10, 0, 0, 1, 0x1A, 0xE1}, false, false,
         nullptr},
    };
    std::vector<std::string> logged;
    EngineSettings settings = *GetEngineSettings();
    settings.logSink = [&logged](int, const std::string& text) { logged.push_back(text); };
    SetEngineSettings(settings);
    int n = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        _KEY key = LinkKey(n++);
        char id[21];
        snprintf(id, sizeof id, "VEXO%s%012d", c.server ? "0000" : "0021", n);
        Join(key, PeerProtocol::kOwn, id);
        closed.clear();
        logged.clear();
        Deliver(key, c.message);
        EXPECT_EQ(static_cast<bool>(Peer(key)), c.kept);
        EXPECT_EQ(closed.empty(), c.kept);
        const bool lineFound = std::any_of(logged.begin(), logged.end(), [&](const std::string& line) {
            return c.logged && line.rfind(c.logged, 0) == 0;
        });
        EXPECT_EQ(lineFound, c.logged != nullptr);
    }
    settings.logSink = nullptr;
    SetEngineSettings(settings);
}

TEST_F(PeerHandleTest, ChokeCancelsOutstandingRequestsAndUnchokeAsksAgain) {
    _KEY key = LinkKey(1);
    Join(key, PeerProtocol::kBitTorrent, "-AR1360-abcdefghijkl");
    Deliver(key, FullBitField());
    ASSERT_EQ(sent[key].size(), 1u);
    EXPECT_EQ(sent[key][0], BuildSimpleMessage(PEER_INTERESTED));
    // Choked: nothing is asked yet.
    EXPECT_TRUE(Requests(key).empty());
    Deliver(key, BuildSimpleMessage(PEER_UNCHOKE));
    // A BitTorrent peer's queue is filled in one write (behind the interested message): here every block
    // of the file, each once.
    ASSERT_EQ(sent[key].size(), 2u);
    auto first = Requests(key);
    ASSERT_EQ(first.size(), 7u);  // three pieces of two blocks and a short last one
    using Asked = std::set<std::array<uint32_t, 3>>;
    EXPECT_EQ(Asked(first.begin(), first.end()).size(), first.size());
    EXPECT_EQ(Tasks()->GetFreeRequestSlots(seed.hash, PeerKeyOf(key)), PEER_BT_REQUEST_MIN - 7);
    sent[key].clear();
    // A keep-alive between messages changes nothing.
    Deliver(key, BuildKeepAlive());
    Deliver(key, BuildSimpleMessage(PEER_CHOKE));
    EXPECT_EQ(Tasks()->GetFreeRequestSlots(seed.hash, PeerKeyOf(key)), PEER_BT_REQUEST_MIN);
    EXPECT_TRUE(Requests(key).empty());
    ASSERT_TRUE(Peer(key));
    Deliver(key, BuildSimpleMessage(PEER_UNCHOKE));
    auto again = Requests(key);
    EXPECT_EQ(Asked(again.begin(), again.end()), Asked(first.begin(), first.end()));
}

// A BitTorrent peer with every piece that unchoked this side while a download limit paces the requests.
_KEY PeerHandleTest::UnchokedPeerUnderADownloadLimit() {
    SetPacingValues(100, 0);
    pool->UpdateDownloadLimit();
    _KEY key = LinkKey(1);
    Join(key, PeerProtocol::kBitTorrent, "-AR1360-abcdefghijkl");
    Deliver(key, FullBitField());
    Deliver(key, BuildSimpleMessage(PEER_UNCHOKE));
    return key;
}

// A rate-limited block request whose send fails stays asked of its peer: the link is going away, and the
// peer's removal or the task's time-outs give the block back.
TEST_F(PeerHandleTest, AQueuedRequestThatCannotBeSentStaysAsked) {
    const _KEY key = UnchokedPeerUnderADownloadLimit();
    ASSERT_GT(CMsgLimitLayer::Instance()->DownloadCount(), 0u) << "the requests wait for the pacing";
    const uint32_t freeSlots = Tasks()->GetFreeRequestSlots(seed.hash, PeerKeyOf(key));
    size_t queued = CMsgLimitLayer::Instance()->DownloadCount();
    handle->SetSendHook([](const _KEY&, const uint8_t*, size_t) { return false; });
    pool->RoutinePass();
    ASSERT_EQ(CMsgLimitLayer::Instance()->DownloadCount(), queued - 1);
    EXPECT_EQ(Tasks()->GetFreeRequestSlots(seed.hash, PeerKeyOf(key)), freeSlots);
}

// A rate-limited block request that waited more than four seconds is given back and its link retried later.
TEST_F(PeerHandleTest, AQueuedRequestOlderThanFourSecondsIsCancelledAndItsLinkRetried) {
    const _KEY key = UnchokedPeerUnderADownloadLimit();
    ASSERT_GT(CMsgLimitLayer::Instance()->DownloadCount(), 0u);
    const uint32_t freeSlots = Tasks()->GetFreeRequestSlots(seed.hash, PeerKeyOf(key));
    sent[key].clear();
    clock += 4001;
    pool->RoutinePass();
    EXPECT_TRUE(Requests(key).empty()) << "the stale request is not sent";
    EXPECT_EQ(Tasks()->GetFreeRequestSlots(seed.hash, PeerKeyOf(key)), freeSlots + 1);
    EXPECT_EQ(pool->KeyTimeCount(), 1u);
}

// A block the peer answered with a reqtimeout is asked again once the wait of 5001 ms is over; the
// time-out entry leaves the FIFO after its link was asked.
TEST_F(PeerHandleTest, ATimedOutRequestIsAskedAgainAfterTheWait) {
    _KEY key = LinkKey(1);
    Join(key, PeerProtocol::kBitTorrent, "-AR1360-abcdefghijkl");
    Deliver(key, FullBitField());
    Deliver(key, BuildSimpleMessage(PEER_UNCHOKE));
    auto asked = Requests(key);
    ASSERT_FALSE(asked.empty());
    sent[key].clear();
    Bytes request = BuildRequest(asked[0][0], asked[0][1], asked[0][2]);
    Deliver(key, BuildReqTimeout(request.data()));
    ASSERT_EQ(pool->TimeoutReqCount(), 1u);
    std::vector<size_t> queuedWhileAsking;
    handle->SetSendHook([&](const _KEY& to, const uint8_t* bytes, size_t length) {
        sent[to].emplace_back(bytes, bytes + length);
        queuedWhileAsking.push_back(pool->TimeoutReqCount());
        return true;
    });
    clock += 5000;
    pool->CheckTimeoutReq();
    EXPECT_TRUE(Requests(key).empty()) << "nothing is asked before the wait is over";
    clock += 1;
    pool->CheckTimeoutReq();
    auto again = Requests(key);
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0], asked[0]);
    EXPECT_EQ(pool->TimeoutReqCount(), 0u);
    ASSERT_FALSE(queuedWhileAsking.empty());
    EXPECT_EQ(queuedWhileAsking[0], 1u) << "the entry is dropped after its link was asked";
}

TEST_F(PeerHandleTest, PiecesCompleteTheTaskAndHavesGoToOwnPeersOnly) {
    _KEY source = LinkKey(1), own = LinkKey(2), other = LinkKey(3);
    Join(source, PeerProtocol::kBitTorrent, "-AR1360-abcdefghijkl");
    Join(own, PeerProtocol::kOwn, "VEXO0021000000000002");
    Join(other, PeerProtocol::kBitTorrent, "-TR2940-abcdefghijkm");
    Bytes empty = BuildBitField(Bytes((kPieces + 7) / 8, 0).data(), (kPieces + 7) / 8);
    Deliver(own, empty);
    Deliver(other, empty);
    Deliver(source, FullBitField());
    Deliver(source, BuildSimpleMessage(PEER_UNCHOKE));
    sent[own].clear();
    sent[other].clear();
    Serve(source);
    ASSERT_EQ(Tasks()->IsTaskComplete(seed.hash), 1);
    std::vector<uint32_t> haves;
    for (const Bytes& m : sent[own]) {
        if (m.size() == 9 && m[4] == PEER_HAVE) haves.push_back(BE32(&m[5]));
    }
    EXPECT_EQ(haves.size(), kPieces);
    EXPECT_TRUE(sent[other].empty());
    EXPECT_GT(pool->GetTotalDownloaded(), content.size());
}

// An acceleration server's link that comes up is kept only while the task's acceleration is on: a server
// named by an answer that came after acceleration was turned off gets no handshake and no requests.
TEST_F(PeerHandleTest, AnAccelerationServerLinkIsKeptOnlyWhileAccelerationIsOn) {
    for (bool on : {true, false}) {
        SCOPED_TRACE(on ? "on" : "off");
        _KEY server = LinkKey(on ? 1 : 2);
        ASSERT_TRUE(pool->InsertKeyHash(server, seed.hash));
        ASSERT_EQ(Tasks()->AddPeer(seed.hash, PeerKeyOf(server), server.ip, server.port, true, 0, 1,
                                   reinterpret_cast<const uint8_t*>("VEXO0058SERVER000001"), true),
                  0);
        pool->OnAccServerLink(seed.hash, true);
        ASSERT_EQ(pool->GetAccRecord(seed.hash).status, kAccConnected);
        if (on) {
            pool->EnableTaskAcc(seed.hash, true);
            ASSERT_TRUE(pool->IsTaskAccEnabled(seed.hash));
        }
        ASSERT_EQ(pool->IsTaskAccEnabled(seed.hash), on);
        Deliver(server, Bytes{0, 0, 0, 2, 30, 0});
        EXPECT_EQ(pool->IsKeyExist(server), on);
        EXPECT_EQ(sent[server].size(), on ? 1u : 0u);
        pool->EnableTaskAcc(seed.hash, false);
    }
}

// Deleting a task settles its samples in the speed window at once, with the actions they were recorded
// with, so the pool's window counts stop holding the task's bytes.
TEST_F(PeerHandleTest, DeletingATaskSettlesItsSpeedSamplesAtOnce) {
    CSpeedCounter::FreeInstance();
    _KEY source = LinkKey(1);
    ASSERT_NO_FATAL_FAILURE(ReceiveOneBlock(source));
    ASSERT_EQ(CSpeedCounter::Instance()->Count(), 1u);
    pool->DelOneTask(seed.hash);
    EXPECT_EQ(CSpeedCounter::Instance()->Count(), 0u);
    CSpeedCounter::FreeInstance();
}

// Ten seconds after a piece came in, its bytes leave the task's and the peer's window counts.
TEST_F(PeerHandleTest, ReceivedBytesLeaveTheTaskAndPeerCountsAfterTenSeconds) {
    CSpeedCounter::FreeInstance();
    _KEY source = LinkKey(1);
    ASSERT_NO_FATAL_FAILURE(ReceiveOneBlock(source));
    ASSERT_GT(Tasks()->GetDownloadSpeed(seed.hash), 0u);
    ASSERT_GT(Peer(source)->GetDownloadSpeed(), 0u);
    clock += CSpeedCounter::kWindowMs - 1;
    EXPECT_EQ(CSpeedCounter::Instance()->Expire(), 0);
    clock += 1;
    EXPECT_EQ(CSpeedCounter::Instance()->Expire(), 1);
    EXPECT_EQ(Tasks()->GetDownloadSpeed(seed.hash), 0u);
    EXPECT_EQ(Peer(source)->GetDownloadSpeed(), 0u);
    CSpeedCounter::FreeInstance();
}

TEST_F(PeerHandleTest, RequestsAreServedToOwnPeersOnly) {
    _KEY source = LinkKey(1);
    Join(source, PeerProtocol::kBitTorrent, "-AR1360-abcdefghijkl");
    Deliver(source, FullBitField());
    Deliver(source, BuildSimpleMessage(PEER_UNCHOKE));
    Serve(source);
    ASSERT_EQ(Tasks()->IsTaskComplete(seed.hash), 1);

    _KEY bt = LinkKey(2), own = LinkKey(3);
    Join(bt, PeerProtocol::kBitTorrent, "-AR1360-abcdefghijkm");
    Join(own, PeerProtocol::kOwn, "VEXO0021000000000003");
    // A BitTorrent peer's request is not answered, and the peer stays.
    Deliver(bt, BuildRequest(1, 0, 16384));
    EXPECT_TRUE(sent[bt].empty());
    EXPECT_TRUE(Peer(bt));
    // An own peer gets the block.
    Deliver(own, BuildRequest(1, 16384, 16384));
    ASSERT_EQ(sent[own].size(), 1u);
    EXPECT_EQ(sent[own][0], BuildPiece(1, 16384, content.data() + kPiece + 16384, 16384));
    EXPECT_EQ(pool->GetTotalUploaded(), 16384u + 13u);

    struct Case {
        const char* name;
        Bytes request;
        bool reqTimeout;
    };
    std::vector<Case> cases = {
        {"block of 0 bytes", BuildRequest(0, 0, 0), false},
        {"block of 32769 bytes", BuildRequest(0, 0, 32769), false},
        {"piece outside the task", BuildRequest(kPieces, 0, 16384), true},
        {"block past the end of its piece", BuildRequest(0, kPiece - 100, 16384), true},
        {"block past the end of the file", BuildRequest(kPieces - 1, 0, 16384), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sent[own].clear();
        Deliver(own, c.request);
        if (c.reqTimeout) {
            ASSERT_EQ(sent[own].size(), 1u);
            EXPECT_EQ(sent[own][0], BuildReqTimeout(c.request.data()));
        } else {
            EXPECT_TRUE(sent[own].empty());
        }
        EXPECT_TRUE(Peer(own));
    }
    // Upload setting 1 answers every request with a reqtimeout.
    SetPacingValues(0, 1);
    sent[own].clear();
    Bytes request = BuildRequest(0, 0, 16384);
    Deliver(own, request);
    ASSERT_EQ(sent[own].size(), 1u);
    EXPECT_EQ(sent[own][0], BuildReqTimeout(request.data()));
    // With the upload switch off a request drops the peer.
    SetPacingValues(0, 0);
    g_uploadStatus.store(0);
    closed.clear();
    Deliver(own, request);
    EXPECT_FALSE(Peer(own));
    EXPECT_EQ(closed.size(), 1u);
}

// A task's own upload limit holds its peers' requests back as the engine-wide limit does.
TEST_F(PeerHandleTest, ATasksOwnUploadLimitMakesItsUploadsLimited) {
    TestSeed limited = MakeTestSeed(MakeTestContent(3 * kPiece, 17), kPiece, "limited.mp4");
    TaskCfg row;
    row.uploadLimit = 5;
    ASSERT_NO_FATAL_FAILURE(CreateRunningTask(limited, "limited.mp4", row));
    ASSERT_EQ(pool->GetUploadLimit(), 0u);
    EXPECT_EQ(pool->IsUploadLimited(limited.hash), 1);
    EXPECT_EQ(pool->IsUploadLimited(seed.hash), 0);
    uint8_t missing[20] = {7};
    EXPECT_EQ(pool->IsUploadLimited(missing), 0);
}

TEST_F(PeerHandleTest, OnlyFiveRefusedRequestsInARowAreRetried) {
    _KEY key = LinkKey(1);
    Join(key, PeerProtocol::kOwn, "VEXO0021000000000001");
    Deliver(key, FullBitField());
    Deliver(key, BuildSimpleMessage(PEER_UNCHOKE));
    for (int i = 1; i <= 6; ++i) {
        auto requests = Requests(key);
        ASSERT_FALSE(requests.empty());
        sent[key].clear();
        Bytes request = BuildRequest(requests[0][0], requests[0][1], requests[0][2]);
        Deliver(key, BuildReqTimeout(request.data()));
        EXPECT_EQ(pool->TimeoutReqCount(), static_cast<size_t>(std::min(i, 5))) << "refusal " << i;
        // The refused block goes back to the task and is asked again at once.
        Deliver(key, BuildSimpleMessage(PEER_UNCHOKE));
    }
    // One received block resets the count.
    auto requests = Requests(key);
    ASSERT_FALSE(requests.empty());
    const auto& r = requests[0];
    Deliver(key, BuildPiece(r[0], r[1], content.data() + r[0] * kPiece + r[1], r[2]));
    EXPECT_EQ(Peer(key)->TimeoutCount(), 0);
}

TEST_F(PeerHandleTest, MetafileRequestIsAnsweredWithTheSeed) {
    _KEY key = LinkKey(1);
    Join(key, PeerProtocol::kOwn, "VEXO0021000000000001");
    Deliver(key, BuildMetafileReq(seed.hash));
    ASSERT_EQ(sent[key].size(), 1u);
    EXPECT_EQ(sent[key][0], BuildMetafileRsp(reinterpret_cast<const uint8_t*>(seed.bytes.data()),
                                             static_cast<uint32_t>(seed.bytes.size())));
}

TEST_F(PeerHandleTest, FixCmdIsAnsweredWithNotifyPeers) {
    _KEY key = LinkKey(1);
    Join(key, PeerProtocol::kBitTorrent, "-BC0101-abcdefghijkl");
    g_listenPort.store(6881);
    Deliver(key, BuildFixCmd());
    ASSERT_EQ(sent[key].size(), 1u);
    EXPECT_EQ(sent[key][0], BuildNotifyPeers(reinterpret_cast<const uint8_t*>(kOwnId), 6881));
}

}  // namespace

namespace {

// The announce schedule on the virtual clock. Without a name service no announce link can be opened: a
// BitTorrent item's pass ends at it, stamped, as it does when a name does not resolve.
class AnnounceTest : public PeerHandleTest {
public:
    void SetUp() override {
        PeerHandleTest::SetUp();
        g_bEngineRunning.store(true);
        g_bNetworkRunning.store(true);
    }
    void Pass(uint32_t advanceMs) {
        clock += advanceMs;
        pool->TrackRequest();
    }
    const TRACKITEM* Item(int type) {
        items = pool->Tracks();
        for (const TRACKITEM& item : items) {
            if (item.type == type) return &item;
        }
        return nullptr;
    }
    std::list<TRACKITEM> items;
};

TEST_F(AnnounceTest, SilentBitTorrentTrackerIsAskedThreeTimesThenDropped) {
    pool->AddVexoTrack(seed.hash, 1, 0, 1);
    std::string url = "http://127.0.0.1:1/a/long/announce/path/that/runs/past/54/characters";
    ASSERT_GT(url.size(), 54u);
    pool->AddBtTrack(seed.hash, url.c_str());
    ASSERT_NE(Item(TRACKITEM::kBitTorrent), nullptr);
    EXPECT_EQ(Item(TRACKITEM::kBitTorrent)->url, url);
    Pass(0);
    uint32_t start = clock.load();
    EXPECT_EQ(Item(TRACKITEM::kBitTorrent)->last, start);
    EXPECT_EQ(Item(TRACKITEM::kBitTorrent)->retries, 2);
    Pass(79999);
    EXPECT_EQ(Item(TRACKITEM::kBitTorrent)->last, start);
    Pass(1);
    EXPECT_EQ(Item(TRACKITEM::kBitTorrent)->last, start + 80000);
    EXPECT_EQ(Item(TRACKITEM::kBitTorrent)->retries, 1);
    Pass(80000);
    ASSERT_NE(Item(TRACKITEM::kBitTorrent), nullptr);
    EXPECT_EQ(Item(TRACKITEM::kBitTorrent)->last, start + 160000);
    EXPECT_EQ(Item(TRACKITEM::kBitTorrent)->retries, 0);
    Pass(80000);
    EXPECT_EQ(Item(TRACKITEM::kBitTorrent), nullptr);
    // The own tracker's item stays, announced every 80 s.
    ASSERT_NE(Item(TRACKITEM::kOwn), nullptr);
    EXPECT_EQ(Item(TRACKITEM::kOwn)->last, clock.load());
}

TEST_F(AnnounceTest, WellSuppliedTaskIsAskedEvery120SecondsUntilReset) {
    pool->AddVexoTrack(seed.hash, 1, 0, 1);
    // More peers than the threshold of 50.
    for (int n = 1; n <= 51; ++n) {
        char id[21];
        snprintf(id, sizeof id, "VEXO0021%012d", n);
        _KEY key = LinkKey(n);
        Tasks()->AddPeer(seed.hash, PeerKeyOf(key), key.ip, key.port, true, 0, 1, reinterpret_cast<const uint8_t*>(id));
    }
    Pass(0);
    ASSERT_NE(Item(TRACKITEM::kOwn), nullptr);
    EXPECT_EQ(Item(TRACKITEM::kOwn)->enough, 1);
    uint32_t marked = Item(TRACKITEM::kOwn)->last;
    Pass(119999);
    EXPECT_EQ(Item(TRACKITEM::kOwn)->last, marked);
    Pass(1);
    EXPECT_EQ(Item(TRACKITEM::kOwn)->last, marked + 120000);
    pool->ActiveOneTrack(seed.hash);
    EXPECT_EQ(Item(TRACKITEM::kOwn)->enough, 0);
    Pass(0);
    EXPECT_EQ(Item(TRACKITEM::kOwn)->last, clock.load());
}

// A download of a seed file (task kind 2) is announced while it has up to 200 peers, whatever its rate.
TEST_F(AnnounceTest, ASeedFileDownloadIsAnnouncedUpTo200Peers) {
    TestSeed bt = MakeTestSeed(MakeTestContent(3 * kPiece, 5), kPiece, "bt.mp4");
    TaskCfg row;
    row.type = TASK_TYPE_TORRENT;
    ASSERT_NO_FATAL_FAILURE(CreateRunningTask(bt, "bt.mp4", row));
    ASSERT_EQ(Tasks()->GetTaskType(bt.hash), TASK_TYPE_TORRENT);
    Tasks()->SetTaskStatus(bt.hash, RUNNING);
    pool->AddVexoTrack(bt.hash, 1, 0, 1);
    int added = 0;
    auto addPeers = [&](int upTo) {
        for (; added < upTo; ++added) {
            char id[21];
            snprintf(id, sizeof id, "VEXO0021%012d", added + 1);
            _KEY key = LinkKey(1000 + added);
            ASSERT_EQ(Tasks()->AddPeer(bt.hash, PeerKeyOf(key), key.ip, key.port, true, 0, 1,
                                       reinterpret_cast<const uint8_t*>(id)),
                      0);
        }
    };
    for (int peers : {200, 201}) {
        SCOPED_TRACE(std::to_string(peers) + " peers");
        addPeers(peers);
        ASSERT_EQ(Tasks()->GetPeerCount(bt.hash), static_cast<uint32_t>(peers));
        pool->ActiveOneTrack(bt.hash);
        Pass(0);
        ASSERT_NE(Item(TRACKITEM::kOwn), nullptr);
        EXPECT_EQ(Item(TRACKITEM::kOwn)->enough, peers > 200 ? 1 : 0);
    }
}

// A peer that alone sent a piece failing its check leaves the task: its link is closed at once, so it is not
// asked for the piece again. The task's trackers keep their schedule.
TEST_F(AnnounceTest, APeerWhoseDataFailsAPieceIsDroppedAndTheTrackersKeepTheirSchedule) {
    pool->AddVexoTrack(seed.hash, 1, 0, 1);
    Pass(0);
    const uint32_t announced = Item(TRACKITEM::kOwn)->last;
    _KEY liar = LinkKey(1);
    Join(liar, PeerProtocol::kBitTorrent, "-AR1360-abcdefghijkl");
    Deliver(liar, FullBitField());
    Deliver(liar, BuildSimpleMessage(PEER_UNCHOKE));
    const Bytes junk(kPiece, 0x5A);
    for (int round = 0; round < 8 && pool->IsKeyExist(liar); ++round) {
        auto requests = Requests(liar);
        sent[liar].clear();
        ASSERT_FALSE(requests.empty());
        for (const auto& r : requests) Deliver(liar, BuildPiece(r[0], r[1], junk.data(), r[2]));
    }
    EXPECT_FALSE(pool->IsKeyExist(liar));
    EXPECT_NE(std::find(closed.begin(), closed.end(), liar), closed.end());
    EXPECT_EQ(Tasks()->IsPeerBanned(seed.hash, 0, 0, reinterpret_cast<const uint8_t*>("-AR1360-abcdefghijkl")), 1);
    clock += 1000;
    pool->TrackRequest();
    EXPECT_EQ(Item(TRACKITEM::kOwn)->last, announced);
}

// A new or reset tracker is announced at the next pass whatever the 32-bit tick reads: also in the first
// 80 s after the tick's start and after it wraps, where a last announce at tick 0 would not be due yet.
TEST_F(AnnounceTest, ANewOrResetTrackerIsDueAtTheNextPassAtAnyTick) {
    for (uint32_t tick : {1000u, 79999u, 0xFFFFFFFFu - 1000u}) {
        SCOPED_TRACE("tick " + std::to_string(tick));
        pool->DelTrack(seed.hash);
        clock = tick;
        pool->AddBtTrack(seed.hash, "udp://127.0.0.1:1");
        Pass(0);
        ASSERT_NE(Item(TRACKITEM::kBitTorrent), nullptr);
        EXPECT_EQ(Item(TRACKITEM::kBitTorrent)->last, tick);
        clock = tick + 2000;  // past the wrap for the last tick
        pool->ActiveAllTrack();
        Pass(0);
        EXPECT_EQ(Item(TRACKITEM::kBitTorrent)->last, tick + 2000);
    }
}

TEST_F(AnnounceTest, ReturningTaskMarksItsTrackersDueAndDoneMarksWellSupplied) {
    pool->AddBtTrack(seed.hash, "udp://127.0.0.1:1");
    Pass(0);
    uint32_t first = Item(TRACKITEM::kBitTorrent)->last;
    EXPECT_FALSE(pool->SetTrackDone(seed.hash, "udp://127.0.0.1:2", TRACKITEM::kBitTorrent));
    EXPECT_TRUE(pool->SetTrackDone(seed.hash, "udp://127.0.0.1:1", TRACKITEM::kBitTorrent));
    EXPECT_EQ(Item(TRACKITEM::kBitTorrent)->enough, 1);
    Pass(5000);
    EXPECT_EQ(Item(TRACKITEM::kBitTorrent)->last, first);
    pool->ActiveOneTask(seed.hash);
    Pass(0);
    EXPECT_EQ(Item(TRACKITEM::kBitTorrent)->last, clock.load());
    // A complete or removed task's items go at their next announce.
    pool->DelTrack(seed.hash);
    EXPECT_TRUE(pool->Tracks().empty());
}

}  // namespace

namespace {

// Announces over real links to loopback ports that stand in for trackers (or for whatever else listens on
// this machine). Host names go through the engine's host-name cache, whose resolver the test holds back
// as a slow name server would.
class TrackerNameTest : public AnnounceTest {
public:
    void SetUp() override {
        AnnounceTest::SetUp();
        EngineSettings settings = *GetEngineSettings();
        auto r = resolver;
        settings.resolver = [r](const std::string& host) { return r->Resolve(host); };
        SetEngineSettings(settings);
        CDNSCacheInterface::SetFactory([] { return std::make_unique<CDNSCache>(); });
        CDispatchMgr::Install();
        pool->SetJobRecorder([this](const char* job) { jobs.emplace_back(job); });
    }
    void TearDown() override {
        resolver->Gate(true);
        CDNSCacheInterface::FreeInstance();
        CDNSCacheInterface::SetFactory(nullptr);
        CDispatchMgrInterface::FreeInstance();
        CNetworkInterface::FreeInstance();
        CDispatchMgrInterface::SetFactory(nullptr);
        CTudpInterface::SetFactory(nullptr);
        AnnounceTest::TearDown();
    }
    // The timer's work after the virtual clock moved on.
    void Tick(uint32_t advanceMs) {
        clock += advanceMs;
        pool->OnTimer();
    }
    TRACKITEM ItemOf(const std::string& url) {
        for (const TRACKITEM& item : pool->Tracks()) {
            if (item.url == url) return item;
        }
        ADD_FAILURE() << "no tracker item " << url;
        return {};
    }
    // Polls (real time) until cond holds, at most five seconds.
    static bool Soon(const std::function<bool()>& cond) {
        for (int i = 0; i < 1000; ++i) {
            if (cond()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return cond();
    }
    static bool Connected(kesu_test::SilentServer& server) {
        int connections = 0;
        return Soon([&] { return (connections += server.connectionsSoFar()) > 0; });
    }
    static std::string Url(const std::string& host, const kesu_test::SilentServer& server) {
        return "http://" + host + ":" + std::to_string(server.port()) + "/announce";
    }

    std::shared_ptr<ScriptedResolver> resolver = std::make_shared<ScriptedResolver>();
    std::vector<std::string> jobs;
};

// The timer closes no link: one that has sent no handshake stays registered until the socket layer gives it
// up (its idle time-out) and the peer handling closes it.
TEST_F(TrackerNameTest, ALinkWithoutAHandshakeIsLeftToTheSocketLayersIdleTimeOut) {
    CDispatchMgr* dispatch = CDispatchMgr::Get();
    ASSERT_NE(dispatch, nullptr);
    _KEY key;
    key.ip = htonl(0x7F000001);
    key.port = htons(6881);
    key.id = 4242;
    dispatch->AddTcpSock(DISPATCH_BT, key);
    ASSERT_EQ(dispatch->PhaseType(key), DISPATCH_BT);
    for (int second = 0; second < 60; ++second) Tick(1000);
    EXPECT_EQ(std::count(closed.begin(), closed.end(), key), 0);
    EXPECT_EQ(dispatch->PhaseType(key), DISPATCH_BT);
}

TEST_F(TrackerNameTest, ASlowNameIsAnnouncedOnceResolvedAndHoldsNoOtherTrackerBack) {
    kesu_test::SilentServer named, literal;
    resolver->Set("slow.tracker.test", htonl(INADDR_LOOPBACK));
    resolver->Gate(false);  // the name server has not answered yet
    const std::string namedUrl = Url("slow.tracker.test", named);
    pool->AddBtTrack(seed.hash, namedUrl.c_str());
    pool->AddBtTrack(seed.hash, literal.url("/announce").c_str());
    Tick(1000);
    // An address needs no look-up: announced in the same pass, behind the name still being resolved.
    EXPECT_TRUE(Connected(literal));
    EXPECT_TRUE(ItemOf(namedUrl).resolving);
    Tick(CMsgPool::kDnsRetryMs);
    EXPECT_EQ(named.connectionsSoFar(), 0);

    resolver->Gate(true);
    uint32_t address = 0;
    ASSERT_TRUE(Soon([&] { return CDNSCacheInterface::Instance()->FindHost("slow.tracker.test", &address) == 0; }));
    // The timer's next look, kDnsRetryMs after the last, announces.
    jobs.clear();
    Tick(CMsgPool::kDnsRetryMs);
    EXPECT_NE(std::find(jobs.begin(), jobs.end(), "hosts"), jobs.end());
    EXPECT_TRUE(Connected(named));
    EXPECT_FALSE(ItemOf(namedUrl).resolving);
    EXPECT_EQ(ItemOf(namedUrl).key.ip, htonl(INADDR_LOOPBACK));
    // Nothing left to look for: the timer no longer comes back for names.
    jobs.clear();
    Tick(CMsgPool::kDnsRetryMs);
    EXPECT_EQ(std::find(jobs.begin(), jobs.end(), "hosts"), jobs.end());
}

// Two tasks announce to one tracker name. The name server fails the first query and answers the later
// ones: the cache hands the failure to one tracker only, yet each gets an answer well within the announce
// period, and by the next period both have announced.
TEST_F(TrackerNameTest, TasksSharingATrackerNameEachGetAnAnswer) {
    kesu_test::SilentServer tracker;
    const std::string host = "shared.tracker.test";
    const std::string url = Url(host, tracker);
    resolver->Set(host, htonl(INADDR_LOOPBACK));
    resolver->Answers(host, {0});
    resolver->Gate(false);  // the first query takes its time
    std::vector<uint8_t> otherContent = MakeTestContent(3 * kPiece, 91);
    TestSeed other = MakeTestSeed(otherContent, kPiece, "other.mp4");
    ASSERT_TRUE(InstallTestSeed(other));
    ASSERT_GE(Tasks()->CreateTask(other.hash, root + "media/other.mp4", 0, 0, nullptr), 0);
    Tasks()->SetTaskStatus(other.hash, 1);
    const uint8_t* tasks[] = {seed.hash, other.hash};
    for (const uint8_t* task : tasks) pool->AddBtTrack(task, url.c_str());
    auto item = [&](const uint8_t* task) {
        for (const TRACKITEM& entry : pool->Tracks()) {
            if (entry.url == url && memcmp(entry.hash.data(), task, 20) == 0) return entry;
        }
        ADD_FAILURE() << "no tracker item";
        return TRACKITEM{};
    };

    Tick(1000);
    for (const uint8_t* task : tasks) EXPECT_TRUE(item(task).resolving);
    Tick(CMsgPool::kDnsRetryMs);  // the timer looks while the first query is still out
    resolver->Gate(true);
    auto answered = [&] { return !item(seed.hash).resolving && !item(other.hash).resolving; };
    // A minute of the timer's looks, spread over some seconds: the cache takes a queued name within its
    // idle second.
    for (int look = 0; look < 200 && !answered(); ++look) {
        Tick(CMsgPool::kDnsRetryMs);
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    ASSERT_TRUE(answered());
    jobs.clear();
    Tick(CMsgPool::kDnsRetryMs);
    EXPECT_EQ(std::find(jobs.begin(), jobs.end(), "hosts"), jobs.end());

    // A tracker whose look-up failed asks again at its next period; by then both have announced.
    Tick(CMsgPool::kTrackPeriodMs);
    for (const uint8_t* task : tasks) {
        EXPECT_FALSE(item(task).resolving);
        EXPECT_EQ(item(task).key.ip, htonl(INADDR_LOOPBACK));
        EXPECT_GE(item(task).key.id, 0);
    }
    int connections = 0;
    EXPECT_TRUE(Soon([&] { return (connections += tracker.connectionsSoFar()) >= 3; }));
}

// A peer the own tracker reports is linked with the framing its type names, announced by the client
// number in its id; the "protocol" setting 2 gives every such peer the type of the own protocol in HTTP.
TEST_F(TrackerNameTest, AReportedPeerTakesTheTypeOfTheProtocolSetting) {
    struct Case {
        int protocol;
        int type;
        const char* id;
    } cases[] = {
        {3, 3, "VEXO0058"},
        {3, 0, "VEXO0000"},
        {2, 3, "VEXO0057"},
        {2, 0, "VEXO0057"},
    };
    const EngineConfig before = GetEngineConfig();
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE("protocol " + std::to_string(c.protocol) + ", type " + std::to_string(c.type));
        EngineConfig config = GetEngineConfig();
        config.protocol = c.protocol;
        SetEngineConfig(config);
        kesu_test::SilentServer peer;
        char tail[13];
        snprintf(tail, sizeof tail, "TAIL%08d", ++n);
        const uint16_t port = htons(static_cast<uint16_t>(peer.port()));
        ASSERT_EQ(pool->CacheOnePeer(seed.hash, reinterpret_cast<const uint8_t*>(tail), htonl(INADDR_LOOPBACK),
                                     port, 0, c.type, 0),
                  0);
        PeerKey key;
        ASSERT_TRUE(Tasks()->GetPeerKeyById(seed.hash, reinterpret_cast<const uint8_t*>(tail), &key));
        uint8_t id[20];
        ASSERT_EQ(Tasks()->GetPeerId(seed.hash, key, id), 0);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(id), 20), std::string(c.id) + tail);
    }
    SetEngineConfig(before);
}

// A peer known by its id is linked once; only its address in the local network takes the place of a
// public one, never the other way round.
TEST_F(TrackerNameTest, APeersLocalAddressReplacesItsPublicOne) {
    kesu_test::SilentServer local;
    const uint32_t lan = htonl(INADDR_LOOPBACK);
    const uint16_t lanPort = htons(static_cast<uint16_t>(local.port()));
    const uint32_t wan = inet_addr("198.51.100.7");
    const uint16_t wanPort = htons(7001);
    struct Case {
        const char* tail;
        uint32_t first, firstPort, second, secondPort;
        int secondResult;
        uint32_t held;
    } cases[] = {
        {"PUBLICTHENLA", wan, wanPort, lan, lanPort, 0, lan},
        {"LANTHENPUBLI", lan, lanPort, wan, wanPort, -1, lan},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tail);
        const auto* tail = reinterpret_cast<const uint8_t*>(c.tail);
        ASSERT_EQ(pool->CacheOnePeer(seed.hash, tail, c.first, static_cast<uint16_t>(c.firstPort), 0, 3, 0),
                  0);
        EXPECT_EQ(pool->CacheOnePeer(seed.hash, tail, c.second, static_cast<uint16_t>(c.secondPort), 0, 3, 0),
                  c.secondResult);
        PeerKey key;
        ASSERT_TRUE(Tasks()->GetPeerKeyById(seed.hash, tail, &key));
        EXPECT_EQ(key.address, c.held);
        EXPECT_FALSE(Tasks()->FindPeerByAddr(seed.hash, wan, wanPort));
        Tasks()->DelPeer(seed.hash, key);
    }
}

// A reported peer is known by its id tail, not by its address: the same tail again is refused, another tail
// at the same address and port is a peer of its own. A type without client-number digits is a link that
// cannot start: answered 0, with nothing left behind.
TEST_F(TrackerNameTest, AReportedPeerIsKnownByItsIdTail) {
    kesu_test::SilentServer remote;
    const uint32_t address = htonl(INADDR_LOOPBACK);
    const uint16_t port = htons(static_cast<uint16_t>(remote.port()));
    const auto* first = reinterpret_cast<const uint8_t*>("FIRSTTAIL000");
    ASSERT_EQ(pool->CacheOnePeer(seed.hash, first, address, port, 0, 3, 0), 0);
    ASSERT_EQ(Tasks()->GetPeerCount(seed.hash), 1u);
    struct Case {
        const char* tail;
        int type;
        int result;
        uint32_t peers;
    } cases[] = {
        {"FIRSTTAIL000", 3, -1, 1},
        {"SECONDTAIL00", 3, 0, 2},
        {"THIRDTAIL000", 4, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tail);
        EXPECT_EQ(pool->CacheOnePeer(seed.hash, reinterpret_cast<const uint8_t*>(c.tail), address, port, 0, c.type, 0),
                  c.result);
        EXPECT_EQ(Tasks()->GetPeerCount(seed.hash), c.peers);
    }
}

// A reported peer without an address or a port is refused: a link to address 0 would reach whatever listens
// on this machine, and port 0 cannot be reached at all.
TEST_F(TrackerNameTest, AReportedPeerWithoutAddressOrPortIsRefused) {
    kesu_test::SilentServer local;
    const uint16_t port = htons(static_cast<uint16_t>(local.port()));
    struct Case {
        const char* tail;
        uint32_t address;
        uint16_t port;
    } cases[] = {
        {"NOADDRESS000", 0, port},
        {"NOPORT000000", htonl(INADDR_LOOPBACK), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tail);
        const auto* tail = reinterpret_cast<const uint8_t*>(c.tail);
        EXPECT_EQ(pool->CacheOnePeer(seed.hash, tail, c.address, c.port, 0, 3, 0), -1);
        EXPECT_FALSE(Tasks()->GetPeerKeyById(seed.hash, tail, nullptr));
    }
    EXPECT_EQ(Tasks()->GetPeerCount(seed.hash), 0u);
}

// A tracker's peer list that names this side (its address with its listen port) links only the others.
TEST_F(TrackerNameTest, ATrackerPeerListNamingThisSideLinksOnlyTheOthers) {
    kesu_test::SilentServer other;
    const uint32_t host = g_uHostIP.exchange(htonl(INADDR_LOOPBACK));
    const uint16_t listen = g_listenPort.exchange(static_cast<uint16_t>(other.port() + 1));
    uint8_t compact[12];
    const uint32_t loopback = htonl(INADDR_LOOPBACK);
    const uint16_t own = htons(g_listenPort.load());
    const uint16_t otherPort = htons(static_cast<uint16_t>(other.port()));
    memcpy(compact, &loopback, 4);
    memcpy(compact + 4, &own, 2);
    memcpy(compact + 6, &loopback, 4);
    memcpy(compact + 10, &otherPort, 2);
    EXPECT_EQ(pool->GetTrackHandle()->ConnectPeers(seed.hash, compact, sizeof compact), 1);
    EXPECT_FALSE(Tasks()->FindPeerByAddr(seed.hash, loopback, own));
    EXPECT_TRUE(Tasks()->FindPeerByAddr(seed.hash, loopback, otherPort));
    g_uHostIP.store(host);
    g_listenPort.store(listen);
}

TEST_F(TrackerNameTest, ATrackerWithoutAnAddressIsAFailedAnnounceNeverOneToThisMachine) {
    struct Case {
        const char* name;
        std::string host;
    } cases[] = {
        {"a name that does not resolve", "tracker.invalid"},
        {"the address 0.0.0.0", "0.0.0.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A local service on the tracker's port: an announce to address 0 would reach it.
        kesu_test::SilentServer local;
        const std::string url = Url(c.host, local);
        pool->AddBtTrack(seed.hash, url.c_str());
        for (uint32_t advance : {1000u, CMsgPool::kTrackPeriodMs}) {
            const int callsBefore = resolver->Calls(c.host);
            Tick(advance);
            // The name's failure is taken at the timer's look after the cache stored it.
            EXPECT_TRUE(Soon([&] {
                pool->AnnounceResolvedTrackers();
                return !ItemOf(url).resolving;
            }));
            EXPECT_EQ(local.connectionsSoFar(), 0) << "after " << advance << " ms";
            EXPECT_LT(ItemOf(url).key.id, 0);
            EXPECT_EQ(pool->TrackerState(seed.hash), "failing");
            // Each period looks the name up afresh. A name still unknown is queued again at every look, so
            // a slow look-up can be asked for twice in one period: count that the period asked, not how often.
            if (c.host == "tracker.invalid") {
                EXPECT_GT(resolver->Calls(c.host), callsBefore) << "after " << advance << " ms";
            }
        }
        // Asked again at the next period.
        EXPECT_EQ(ItemOf(url).retries, 1);
        pool->DelTrack(seed.hash);
    }
}

// A socket manager whose threads take no socket, and which records every close asked of it.
class RefusingThreadMgr : public CThreadMgr {
public:
    int AddSock(int) override { return 0; }
    int CloseSock(int descriptor) override {
        closes.push_back(descriptor);
        return CThreadMgr::CloseSock(descriptor);
    }
    std::vector<int> closes;
};

// A tracker link the socket layer does not take is closed once: its number is free again at once, and a
// second close would end whatever socket another thread opened on that number in the meantime.
TEST_F(TrackerNameTest, ARefusedTrackerLinkIsClosedOnce) {
    auto* sockets = new RefusingThreadMgr;
    CThreadMgr::Install(sockets);
    kesu_test::SilentServer tracker;
    const std::string url = tracker.url("/announce");
    pool->AddBtTrack(seed.hash, url.c_str());
    Tick(1000);
    const int descriptor = ItemOf(url).key.id;
    ASSERT_GE(descriptor, 0);
    EXPECT_FALSE(pool->IsKeyExist(ItemOf(url).key));
    EXPECT_EQ(std::count(sockets->closes.begin(), sockets->closes.end(), descriptor), 1);
}

}  // namespace

namespace {

Bytes GetPeersReply(const uint8_t hash[20], uint8_t result, size_t entryBytes) {
    Bytes reply(32 + entryBytes, 0);
    reply[0] = static_cast<uint8_t>(reply.size() >> 8);
    reply[1] = static_cast<uint8_t>(reply.size());
    reply[2] = 3;
    reply[3] = 6;
    memcpy(reply.data() + 8, hash, 20);
    reply[28] = result;
    return reply;
}

TEST_F(AnnounceTest, OwnTrackerPeersReplyMarksTheItemWellSupplied) {
    pool->AddVexoTrack(seed.hash, 1, 0, 1);
    Bytes failed = GetPeersReply(seed.hash, 1, 0);
    pool->GetTrackHandle()->ProcessTrackMsg(failed.data(), static_cast<uint32_t>(failed.size()));
    EXPECT_EQ(Item(TRACKITEM::kOwn)->enough, 0);
    Bytes empty = GetPeersReply(seed.hash, 0, 0);
    pool->GetTrackHandle()->ProcessTrackMsg(empty.data(), static_cast<uint32_t>(empty.size()));
    EXPECT_EQ(Item(TRACKITEM::kOwn)->enough, 1);
    EXPECT_FALSE(pool->GetTrackHandle()->IsOwnRequestOutstanding(seed.hash));
    // Cut short of its fixed part, a reply changes nothing.
    pool->ActiveOneTrack(seed.hash);
    pool->GetTrackHandle()->ProcessTrackMsg(empty.data(), 20);
    EXPECT_EQ(Item(TRACKITEM::kOwn)->enough, 0);
}

// Any answer to a get-peers request ends it, a refusal too: otherwise the task would never ask again.
TEST_F(AnnounceTest, ARefusedPeersRequestCanBeMadeAgain) {
    auto log = std::make_shared<CallLog>();
    auto* agent = new FakeTrackerAgent(log);
    CTrackerInterface::SetFactory([agent] { return std::unique_ptr<ITrackerAgent>(agent); });
    CTrackHandle* track = pool->GetTrackHandle();
    ASSERT_TRUE(track->RequestOwnPeers(seed.hash));
    EXPECT_FALSE(track->RequestOwnPeers(seed.hash));  // one at a time
    Bytes refused = GetPeersReply(seed.hash, 1, 0);
    track->ProcessTrackMsg(refused.data(), static_cast<uint32_t>(refused.size()));
    EXPECT_FALSE(track->IsOwnRequestOutstanding(seed.hash));
    EXPECT_TRUE(track->RequestOwnPeers(seed.hash));
    CTrackerInterface::FreeInstance();
    CTrackerInterface::SetFactory(nullptr);
}

// A task that its HTTP source feeds while it waits for its seed joins the swarm only when the own tracker
// shows it at least 8 peers; otherwise it waits paused. Tasks with their seed are left as they are.
TEST_F(AnnounceTest, OwnPeersDecideWhetherATaskFedOverHttpRuns) {
    TestSeed waiting = MakeTestSeed(MakeTestContent(3 * kPiece, 9), kPiece, "web.mp4");  // seed not here
    ASSERT_GE(Tasks()->CreateTask(waiting.hash, root + "media/web.mp4", 0, 0, nullptr), 0);
    uint8_t source[20];
    memset(source, 0x5A, sizeof source);
    ASSERT_EQ(Tasks()->SetAgentShareId(waiting.hash, source), 1);
    ASSERT_EQ(Tasks()->SetAgentShareId(seed.hash, source), 1);
    struct Case {
        const uint8_t* hash;
        int before;
        size_t peers;
        int after;
    } cases[] = {
        {waiting.hash, RUNNING, 7, PAUSE},
        {waiting.hash, PAUSE, 8, RUNNING},
        {seed.hash, RUNNING, 0, RUNNING},
        {seed.hash, PAUSE, 8, PAUSE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.peers) + " peers, seed " + (c.hash == seed.hash ? "here" : "missing"));
        Tasks()->SetTaskStatus(c.hash, c.before);
        ASSERT_EQ(Tasks()->GetPeerCount(c.hash), 0u);
        Bytes reply = GetPeersReply(c.hash, 0, c.peers * 20);
        pool->GetTrackHandle()->ProcessTrackMsg(reply.data(), static_cast<uint32_t>(reply.size()));
        EXPECT_EQ(Tasks()->GetTaskStatus(c.hash), c.after);
    }
}

// The tracker agent whose socket sends the datagram that opens this side's NAT for a peer.
class SocketTracker : public FakeTrackerAgent {
public:
    static inline int socket = -1;
    SocketTracker() : FakeTrackerAgent(std::make_shared<CallLog>()) {}
    int GetSocket() override { return socket; }
};

// The link a peer's key names.
_KEY LinkOfPeer(const PeerKey& key) {
    _KEY link;
    link.ip = key.address;
    link.port = key.port;
    link.id = static_cast<int32_t>(key.link);
    return link;
}

// A UDP socket on a free loopback port (-1 when none), its address in *address.
int BoundLoopbackUdp(sockaddr_in* address) {
    const int sock = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    *address = sockaddr_in{};
    address->sin_family = AF_INET;
    address->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof *address;
    if (bind(sock, reinterpret_cast<sockaddr*>(address), sizeof *address) != 0 ||
        getsockname(sock, reinterpret_cast<sockaddr*>(address), &size) != 0) {
        close(sock);
        return -1;
    }
    return sock;
}

// The tracker agent on `agentSocket`, which also carries the reliable UDP links; and its removal.
void UseTrackerSocket(int agentSocket) {
    SocketTracker::socket = agentSocket;
    CTrackerInterface::SetFactory([] { return std::make_unique<SocketTracker>(); });
}
void DropTracker() {
    CTrackerInterface::FreeInstance();
    CTrackerInterface::SetFactory(nullptr);
}

// A connect request from the own tracker: +8 task hash, +28 peer id, +48 address, +52 port, +54 NAT byte.
Bytes StunNotify(const uint8_t hash[20], const char* id, uint32_t address, uint16_t port, uint8_t nat) {
    Bytes r(55, 0);
    r[0] = 0;
    r[1] = 55;
    r[2] = 0x03;
    r[3] = 0x12;
    memcpy(&r[8], hash, 20);
    memcpy(&r[28], id, 20);
    memcpy(&r[48], &address, 4);
    memcpy(&r[52], &port, 2);
    r[54] = nat;
    return r;
}

// What this side holds is shared on the own tracker: a complete task at once, again when the share found
// no login, and everything again, through the task manager, when the tracker lost the login.
TEST_F(AnnounceTest, CompleteTasksAreSharedAndSharedAgainWhenTheTrackerAsks) {
    auto log = std::make_shared<CallLog>();
    auto* agent = new FakeTrackerAgent(log);
    CTrackerInterface::SetFactory([agent] { return std::unique_ptr<ITrackerAgent>(agent); });
    const std::string share = "Tracker.SendRequest 0304 48 0";
    auto shares = [&] {
        int n = 0;
        for (const auto& line : log->Lines()) n += line == share;
        return n;
    };
    // The report is a share request and nothing more: the task manager makes it under its table lock, so
    // it leaves the task's acceleration (and the acceleration lock) alone.
    AccRecord searching;
    searching.status = kAccSearching;
    pool->SetAccRecord(seed.hash, searching);
    pool->EnableTaskAcc(seed.hash, true);
    EXPECT_EQ(pool->NotifyTaskComplete(seed.hash), 0);
    EXPECT_EQ(shares(), 1);
    EXPECT_TRUE(pool->IsTaskAccEnabled(seed.hash));
    EXPECT_EQ(pool->GetAccRecord(seed.hash).status, kAccSearching);

    Bytes reply(29, 0);
    reply[1] = 29;
    reply[2] = 0x03;
    reply[3] = 0x04;
    memcpy(&reply[8], seed.hash, 20);
    reply[28] = 2;  // not logged in
    pool->GetTrackHandle()->ProcessTrackMsg(reply.data(), static_cast<uint32_t>(reply.size()));
    EXPECT_EQ(shares(), 2);
    reply[28] = 1;  // shared already
    pool->GetTrackHandle()->ProcessTrackMsg(reply.data(), static_cast<uint32_t>(reply.size()));
    EXPECT_EQ(shares(), 2);
    EXPECT_EQ(Tasks()->GetSharedTaskCount(), 1u);
    // The unshare answer clears the task's shared mark; a share answer sets it again.
    Bytes unshare(28, 0);
    unshare[1] = 28;
    unshare[2] = 0x03;
    unshare[3] = 0x05;
    memcpy(&unshare[8], seed.hash, 20);
    pool->GetTrackHandle()->ProcessTrackMsg(unshare.data(), static_cast<uint32_t>(unshare.size()));
    EXPECT_EQ(Tasks()->GetSharedTaskCount(), 0u);
    reply[28] = 0;
    pool->GetTrackHandle()->ProcessTrackMsg(reply.data(), static_cast<uint32_t>(reply.size()));
    EXPECT_EQ(Tasks()->GetSharedTaskCount(), 1u);
    EXPECT_EQ(shares(), 2);

    // The task completes.
    for (uint32_t i = 0; i < kPieces; ++i) {
        uint32_t length = std::min<uint32_t>(kPiece, static_cast<uint32_t>(content.size() - i * kPiece));
        ASSERT_GT(Tasks()->WriteAgentPiece(seed.hash, content.data() + i * kPiece, length, uint64_t{i} * kPiece), 0);
    }
    // The keep-alive answer 2: the task manager announces what this side holds to the message pool.
    auto announced = std::make_shared<CallLog>();
    CMsgPoolInterface::SetFactory([announced] { return std::make_unique<FakeMsgPool>(announced); });
    Bytes keepAlive(12, 0);
    keepAlive[1] = 12;
    keepAlive[2] = 0x03;
    keepAlive[3] = 0x03;
    keepAlive[8] = 2;
    announced->Clear();
    pool->GetTrackHandle()->ProcessTrackMsg(keepAlive.data(), static_cast<uint32_t>(keepAlive.size()));
    EXPECT_EQ(announced->Lines(),
              std::vector<std::string>{"MsgPool.NotifyTaskComplete " + ShortHash(seed.hash)});
    CMsgPoolInterface::FreeInstance();
    CMsgPoolInterface::SetFactory(nullptr);
    CTrackerInterface::FreeInstance();
    CTrackerInterface::SetFactory(nullptr);
}

// A deleted task is taken off the own tracker and out of the HTTP agent; a network stop also takes every
// task with links out of the agent.
TEST_F(AnnounceTest, DeletedTaskIsUnsharedAndStoppedKeysEndTheAgentsWork) {
    auto log = std::make_shared<CallLog>();
    auto* agent = new FakeTrackerAgent(log);
    CTrackerInterface::SetFactory([agent] { return std::unique_ptr<ITrackerAgent>(agent); });
    CHttpAgentInterface::SetFactory([log] { return std::make_unique<FakeHttpAgent>(log); });
    uint8_t other[20] = {7, 7, 7};
    ASSERT_EQ(pool->InsertKeyHash(LinkKey(50), other), 1);
    pool->StopAllKeys();
    EXPECT_TRUE(log->Contains("HttpAgent.ResetHash " + ShortHash(other)));
    EXPECT_FALSE(pool->IsKeyExist(LinkKey(50)));

    pool->DelOneTask(seed.hash);
    EXPECT_TRUE(log->Contains("Tracker.SendRequest 0305 48 0"));
    EXPECT_TRUE(log->Contains("HttpAgent.ResetHash " + ShortHash(seed.hash)));
    CHttpAgentInterface::FreeInstance();
    CHttpAgentInterface::SetFactory(nullptr);
    CTrackerInterface::FreeInstance();
    CTrackerInterface::SetFactory(nullptr);
}

TEST_F(AnnounceTest, APeerBehindNatIsSentAnOpeningDatagramWhenThisSideNatAllowsIt) {
    int agentSocket = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in peer;
    const int peerSocket = BoundLoopbackUdp(&peer);
    ASSERT_GE(peerSocket, 0);
    UseTrackerSocket(agentSocket);
    uint8_t unknown[20];
    memset(unknown, 0x3C, sizeof unknown);
    struct Case {
        const char* name;
        int ownNat;
        uint8_t peerNat;
        bool knownTask;
        bool sent;
    };
    for (const Case& c : {Case{"own 2, peer 5", 2, 5, true, true}, Case{"own 7, peer 2", 7, 2, true, true},
                          Case{"own 3, peer 3", 3, 3, true, true}, Case{"own 3, peer 4", 3, 4, true, false},
                          Case{"own 0, peer 2", 0, 2, true, false}, Case{"unknown task", 2, 5, false, false}}) {
        SCOPED_TRACE(c.name);
        g_NATtype.store(c.ownNat);
        Bytes notify = StunNotify(c.knownTask ? seed.hash : unknown, "XXXX0021000000000077", peer.sin_addr.s_addr,
                                  peer.sin_port, c.peerNat);
        pool->GetTrackHandle()->ProcessTrackMsg(notify.data(), static_cast<uint32_t>(notify.size()));
        char got[8];
        ssize_t n = -1;
        for (int i = 0; i < 100 && n < 0 && c.sent; ++i) {
            n = recv(peerSocket, got, sizeof got, 0);
            if (n < 0) usleep(10000);
        }
        if (!c.sent) n = recv(peerSocket, got, sizeof got, 0);
        ASSERT_EQ(n, c.sent ? 1 : -1);
        if (n == 1) {
            EXPECT_EQ(got[0], '0');
        }
    }
    DropTracker();
    g_NATtype.store(0);
    close(agentSocket);
    close(peerSocket);
}

// With "udponly" on, a peer reported for TCP is linked over reliable UDP as a peer that can be reached
// directly: given NAT type 0, the reliable UDP layer would start no link to it and it would be dropped.
TEST_F(TrackerNameTest, UdpOnlyLinksAPeerReportedForTcpOverReliableUdp) {
    const int agentSocket = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_in peer;
    const int peerSocket = BoundLoopbackUdp(&peer);
    ASSERT_GE(peerSocket, 0);
    UseTrackerSocket(agentSocket);
    ASSERT_EQ(CConnectMgr::Get()->Start(), 1);
    g_udpOnly.store(1);
    const auto* tail = reinterpret_cast<const uint8_t*>("UDPONLYTAIL0");
    EXPECT_EQ(pool->CacheOnePeer(seed.hash, tail, peer.sin_addr.s_addr, peer.sin_port, 0, 3, 0), 0);
    g_udpOnly.store(0);
    PeerKey key;
    ASSERT_TRUE(Tasks()->GetPeerKeyById(seed.hash, tail, &key));
    EXPECT_EQ(key.link, static_cast<uint32_t>(agentSocket));
    const _KEY link = LinkOfPeer(key);
    EXPECT_EQ(CDispatchMgr::Get()->PhaseType(link), DISPATCH_BT);
    Tasks()->DelPeer(seed.hash, key);
    CDispatchMgr::Get()->CloseSock(link);  // closes the agent's socket, which carried only this link
    CConnectMgr::Get()->Stop();
    DropTracker();
    close(peerSocket);
}

// Each entry of the own tracker's peer list names the peer's type and how it is reached: a type-1 peer over
// TCP gets the client number 0054 and BitTorrent framing, a type-2 peer with a UDP flag is reached over
// reliable UDP on the tracker agent's socket.
TEST_F(TrackerNameTest, OwnTrackerEntriesGiveEachPeerItsTypeAndTransport) {
    kesu_test::SilentServer tcpPeer;
    const int agentSocket = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_in udpAddress;
    const int udpPeer = BoundLoopbackUdp(&udpAddress);
    ASSERT_GE(udpPeer, 0);
    UseTrackerSocket(agentSocket);
    ASSERT_EQ(CConnectMgr::Get()->Start(), 1);

    struct Entry {
        const char* tail;
        uint16_t port;
        uint8_t udpFlag;
        uint8_t type;
        const char* id;
    } entries[] = {
        {"ENTRYTCP0001", htons(static_cast<uint16_t>(tcpPeer.port())), 0, 1, "VEXO0054ENTRYTCP0001"},
        {"ENTRYUDP0002", udpAddress.sin_port, 1, 2, "VEXO0057ENTRYUDP0002"},
    };
    Bytes reply = GetPeersReply(seed.hash, 0, 20 * std::size(entries));
    const uint32_t loopback = htonl(INADDR_LOOPBACK);
    for (size_t i = 0; i < std::size(entries); ++i) {
        uint8_t* entry = reply.data() + 32 + 20 * i;
        memcpy(entry, entries[i].tail, 12);
        memcpy(entry + 12, &loopback, 4);
        memcpy(entry + 16, &entries[i].port, 2);
        entry[18] = entries[i].udpFlag;
        entry[19] = entries[i].type;
    }
    pool->GetTrackHandle()->ProcessTrackMsg(reply.data(), static_cast<uint32_t>(reply.size()));

    std::vector<_KEY> links;
    for (const Entry& e : entries) {
        SCOPED_TRACE(e.tail);
        PeerKey key;
        ASSERT_TRUE(Tasks()->GetPeerKeyById(seed.hash, reinterpret_cast<const uint8_t*>(e.tail), &key));
        uint8_t id[20];
        ASSERT_EQ(Tasks()->GetPeerId(seed.hash, key, id), 0);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(id), 20), e.id);
        EXPECT_EQ(key.link == static_cast<uint32_t>(agentSocket), e.udpFlag != 0);
        const _KEY link = LinkOfPeer(key);
        EXPECT_EQ(CDispatchMgr::Get()->PhaseType(link), DISPATCH_BT);
        Tasks()->DelPeer(seed.hash, key);
        links.push_back(link);
    }
    for (const _KEY& link : links) CDispatchMgr::Get()->CloseSock(link);  // the UDP one closes the agent's socket
    CConnectMgr::Get()->Stop();
    DropTracker();
    close(udpPeer);
}

// A peer that asks through the tracker to be linked over TCP gets the framing its client number names:
// 45 to 56 BitTorrent, 57 the own protocol in HTTP, any other number (0 when one of the four characters is
// not a digit) the own protocol.
TEST_F(TrackerNameTest, APeerAskingForALinkGetsTheFramingOfItsClientNumber) {
    kesu_test::SilentServer remote;
    const uint32_t address = htonl(INADDR_LOOPBACK);
    const uint16_t port = htons(static_cast<uint16_t>(remote.port()));
    struct Case {
        const char* id;
        int type;
    } cases[] = {
        {"XXXX0045TAILTAIL0001", DISPATCH_BT},   {"XXXX0056TAILTAIL0002", DISPATCH_BT},
        {"XXXX0057TAILTAIL0003", DISPATCH_VEXO_HTTP}, {"XXXX0021TAILTAIL0004", DISPATCH_VEXO},
        {"XXXX0x57TAILTAIL0005", DISPATCH_VEXO},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        Bytes notify = StunNotify(seed.hash, c.id, address, port, 0);
        pool->GetTrackHandle()->ProcessTrackMsg(notify.data(), static_cast<uint32_t>(notify.size()));
        PeerKey key;
        ASSERT_TRUE(Tasks()->GetPeerKeyById(seed.hash, reinterpret_cast<const uint8_t*>(c.id) + 8, &key));
        uint8_t id[20];
        ASSERT_EQ(Tasks()->GetPeerId(seed.hash, key, id), 0);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(id), 20), "VEXO" + std::string(c.id + 4, 16));
        const _KEY link = LinkOfPeer(key);
        EXPECT_EQ(CDispatchMgr::Get()->PhaseType(link), c.type);
    }
}

}  // namespace

namespace {

// Result records as the HTTP agent lays them out (host byte order, addresses in network order).
Bytes RangeBegins(const _KEY& key, const uint8_t hash[20]) {
    Bytes r(35, 0);
    uint32_t size = 31;
    memcpy(&r[0], &size, 4);
    r[4] = 168;
    memcpy(&r[5], &key.ip, 4);
    memcpy(&r[9], &key.port, 2);
    memcpy(&r[11], &key.id, 4);
    memcpy(&r[15], hash, 20);
    return r;
}

Bytes RangeResult(const _KEY& key, const uint8_t hash[20], uint8_t status, const uint8_t* data, uint64_t start,
                  uint64_t length) {
    Bytes r(36 + sizeof(void*) + 16, 0);
    uint32_t size = static_cast<uint32_t>(r.size() - 4);
    memcpy(&r[0], &size, 4);
    r[4] = 166;
    r[5] = status;
    memcpy(&r[6], &key.ip, 4);
    memcpy(&r[10], &key.port, 2);
    memcpy(&r[12], &key.id, 4);
    memcpy(&r[16], hash, 20);
    void* copy = nullptr;
    if (data) {
        copy = malloc(length);
        memcpy(copy, data, length);
    }
    memcpy(&r[36], &copy, sizeof copy);
    memcpy(&r[36 + sizeof(void*)], &start, 8);
    memcpy(&r[44 + sizeof(void*)], &length, 8);
    return r;
}

TEST_F(PeerHandleTest, AccelerationRangeWritesWholePiecesAndRestoresTheLevel) {
    g_speedlimit.store(3);
    SetSpeedLimitLevel(3);
    _KEY server = LinkKey(40);
    Bytes begins = RangeBegins(server, seed.hash);
    handle->ProcessAgentMsg(begins.data(), static_cast<uint32_t>(begins.size()));
    EXPECT_EQ(g_speedlimit.load(), -2);
    ASSERT_TRUE(Peer(server));
    uint8_t id[20];
    Peer(server)->GetPeerId(id);
    EXPECT_EQ(memcmp(id, VEXO_HTTP_PEER_ID, 20), 0);
    // Two and a half pieces from piece 0: the half piece is not the last one and is dropped.
    Bytes result = RangeResult(server, seed.hash, 0, content.data(), 0, kPiece * 5 / 2);
    handle->ProcessAgentMsg(result.data(), static_cast<uint32_t>(result.size()));
    EXPECT_EQ(g_speedlimit.load(), 3);
    EXPECT_EQ(Tasks()->HasPiece(seed.hash, 0), 1);
    EXPECT_EQ(Tasks()->HasPiece(seed.hash, 1), 1);
    EXPECT_EQ(Tasks()->HasPiece(seed.hash, 2), 0);
    EXPECT_FALSE(Peer(server));
    EXPECT_FALSE(pool->IsKeyExist(server));
    // The task's record tells the accelerated bytes apart from those of peers.
    TASKINFO info;
    ASSERT_EQ(Tasks()->FillTaskInfo(seed.hash, &info), 0);
    uint32_t acceleratedKiB = 0;
    memcpy(&acceleratedKiB, info.reserved + 4, 4);
    EXPECT_EQ(acceleratedKiB, 2 * kPiece / 1024);
    EXPECT_EQ(info.presentLow, 0u);
    EXPECT_EQ(info.reserved2[1], 1);
    // A range that ends in the last piece keeps the short remainder.
    Bytes tail = RangeResult(server, seed.hash, 0, content.data() + 2 * kPiece, 2 * kPiece, content.size() - 2 * kPiece);
    handle->ProcessAgentMsg(tail.data(), static_cast<uint32_t>(tail.size()));
    EXPECT_EQ(Tasks()->IsTaskComplete(seed.hash), 1);
}

// The task has one HTTP agent state for the acceleration tracker, the acceleration step and the agent's
// results: ranges too slow three times in a row end the task's acceleration, a good range forgives the
// earlier ones, and peers reported while the tracker waits for a source are held back.
// A task whose acceleration server is known already gets it as the result at once, without a request.
TEST_F(PeerHandleTest, AccelerationOfATaskWithAKnownServerIsReadyAtOnce) {
    const EngineSettings before = *GetEngineSettings();
    EngineSettings settings = before;
    settings.accTrackerHost = "127.0.0.1";
    SetEngineSettings(settings);
    const uint32_t server = htonl(0x7F00000Au);
    const uint16_t port = htons(8091);
    Tasks()->SetAccServer(seed.hash, server, port);
    CAccTrack track;
    track.Init(reinterpret_cast<const uint8_t*>("VEXO0021ABCD0123ABCD"));
    track.Accelerate(seed.hash);
    EXPECT_FALSE(track.IsActive());
    EXPECT_EQ(Tasks()->GetAccMode(seed.hash), 1);
    uint8_t hash[20] = {0};
    uint32_t address = 0;
    uint16_t gotPort = 0;
    ASSERT_EQ(track.GetResult(hash, &address, &gotPort), 1);
    EXPECT_EQ(address, server);
    EXPECT_EQ(gotPort, port);
    EXPECT_EQ(memcmp(hash, seed.hash, 20), 0);
    SetEngineSettings(before);
}

TEST_F(PeerHandleTest, OneAgentStateSpansTheAccelerationTrackerAndTheRanges) {
    auto range = [&](uint8_t status) {
        _KEY server = LinkKey(40);
        Bytes begins = RangeBegins(server, seed.hash);
        handle->ProcessAgentMsg(begins.data(), static_cast<uint32_t>(begins.size()));
        EXPECT_EQ(Tasks()->GetAccMode(seed.hash), 2);
        Bytes result = RangeResult(server, seed.hash, status, nullptr, 0, 0);
        handle->ProcessAgentMsg(result.data(), static_cast<uint32_t>(result.size()));
        EXPECT_EQ(Tasks()->GetAccMode(seed.hash), 3);
    };
    ASSERT_EQ(Tasks()->CanAccelerate(seed.hash), 1);
    range(2);
    range(2);
    range(0);
    range(2);
    range(2);
    EXPECT_EQ(Tasks()->CanAccelerate(seed.hash), 1);
    range(2);
    EXPECT_EQ(Tasks()->CanAccelerate(seed.hash), 0);

    // The acceleration tracker looks for a source (state 1): a reported peer waits in the pool's queue.
    ASSERT_EQ(Tasks()->SetAccMode(seed.hash, 1, 1), 0);
    const uint8_t tail[12] = {'W', 'A', 'I', 'T', 'I', 'N', 'G', '-', 'P', 'E', 'E', 'R'};
    EXPECT_EQ(pool->CacheOnePeer(seed.hash, tail, htonl(0x0A000063u), htons(6099), 0, 3, 0), -2);
    EXPECT_EQ(pool->CachedPeerCount(), 1u);
}

TEST_F(PeerHandleTest, RangeOfAGoneTaskFreesItsDataAndRestoresTheLevel) {
    g_speedlimit.store(4);
    SetSpeedLimitLevel(4);
    _KEY server = LinkKey(41);
    Bytes begins = RangeBegins(server, seed.hash);
    handle->ProcessAgentMsg(begins.data(), static_cast<uint32_t>(begins.size()));
    ASSERT_EQ(g_speedlimit.load(), -2);
    uint8_t gone[20];
    memset(gone, 0x42, sizeof gone);
    Bytes result = RangeResult(server, gone, 3, content.data(), 0, kPiece);
    handle->ProcessAgentMsg(result.data(), static_cast<uint32_t>(result.size()));
    EXPECT_EQ(g_speedlimit.load(), 4);
    EXPECT_EQ(Tasks()->HasPiece(seed.hash, 0), 0);
    // A record cut short of its fields is ignored.
    handle->ProcessAgentMsg(result.data(), 20);
    g_speedlimit.store(0);
    SetPacingValues(0, 0);
}

// The HTTP acceleration tracker's answers as a test scripts them.
class ScriptedAccTrack : public CAccTrack {
public:
    struct Answer {
        std::array<uint8_t, 20> hash;
        uint32_t address;
        uint16_t port;
    };
    static inline std::list<Answer> answers;
    int GetResult(uint8_t hash[20], uint32_t* address, uint16_t* port) override {
        if (answers.empty()) return 0;
        memcpy(hash, answers.front().hash.data(), 20);
        *address = answers.front().address;
        *port = answers.front().port;
        answers.pop_front();
        return 1;
    }
};

// The HTTP agent as the result handlers and the acceleration step use it: the tasks it knows for web media,
// the lengths they announced, and what it was asked (ranges, blocks, ends of work).
class ScriptedAgent : public IHttpAgent {
public:
    static inline std::map<std::string, std::array<uint8_t, 20>> taskOf;  // by agent hash bytes
    static inline uint64_t fileLength = 0;
    static inline std::vector<std::string> ranges;
    static inline std::vector<std::string> asked;
    static inline std::vector<std::string> ended;  // the hashes whose fetch was ended
    static inline bool refuse = false;
    static void Reset() {
        ended.clear();
        taskOf.clear();
        fileLength = 0;
        ranges.clear();
        asked.clear();
        refuse = false;
    }
    void Start() override {}
    void Stop() override {}
    void ResetHash(const uint8_t* hash) override {
        asked.push_back("end");
        ended.emplace_back(reinterpret_cast<const char*>(hash), 20);
    }
    int64_t ReadData(const uint8_t*, uint8_t*, int64_t, int64_t) override { return 0; }
    uint32_t GetTaskSpeed(const uint8_t*) override { return 0; }
    uint64_t GetTaskFetched(const uint8_t*) override { return 0; }
    std::vector<AgentTaskInfo> GetTaskList() override { return {}; }
    int GetTaskHash(const uint8_t agentHash[20], uint8_t taskHash[20]) override {
        auto it = taskOf.find(std::string(reinterpret_cast<const char*>(agentHash), 20));
        if (it == taskOf.end()) return 0;
        memcpy(taskHash, it->second.data(), 20);
        return 1;
    }
    uint64_t GetFileLength(const uint8_t*) override { return fileLength; }
    int RequestBlock(const std::string& url, uint32_t, uint16_t, uint32_t, uint64_t start, uint64_t) override {
        asked.push_back("block " + url + " " + std::to_string(start));
        return 1;
    }
    int RequestRange(const std::string&, uint32_t address, uint16_t port, uint64_t start, uint64_t length,
                     const uint8_t*) override {
        ranges.push_back(std::to_string(ntohl(address) & 0xff) + ":" + std::to_string(ntohs(port)) + " " +
                         std::to_string(start) + "+" + std::to_string(length));
        return refuse ? 0 : 1;
    }
};

// The local media server as the link result uses it.
class ReplacingServer : public IHttpServerMgr {
public:
    static inline int replaced = 0;
    void SetPort(uint16_t) override {}
    int Start() override { return 0; }
    void Stop() override {}
    int Restart() override { return 1; }
    uint32_t GetSendSpeed() override { return 0; }
    int ReplaceHash(const uint8_t*, const uint8_t*) override { return ++replaced; }
};

TEST_F(PeerHandleTest, AccelerationRangeStartsAtTheFirstMissingPieceAheadOfPlay) {
    CAccTrackInterface::SetFactory([] { return std::make_unique<ScriptedAccTrack>(); });
    CHttpAgentInterface::SetFactory([] { return std::make_unique<ScriptedAgent>(); });
    ScriptedAgent::Reset();
    auto answer = [&] {
        ScriptedAccTrack::Answer a;
        memcpy(a.hash.data(), seed.hash, 20);
        a.address = htonl(0x7F000009u);
        a.port = htons(8090);
        ScriptedAccTrack::answers.push_back(a);
    };
    const std::string window = std::to_string(GetAccelerationWindow());
    g_speedlimit.store(3);
    SetSpeedLimitLevel(3);

    // Nothing yet: the range starts at 0, the level drops to -2 until the range ends.
    answer();
    pool->AccRequest();
    EXPECT_EQ(ScriptedAgent::ranges, (std::vector<std::string>{"9:8090 0+" + window}));
    EXPECT_EQ(g_speedlimit.load(), -2);
    Bytes done = RangeResult(LinkKey(50), seed.hash, 1, nullptr, 0, 0);
    handle->ProcessAgentMsg(done.data(), static_cast<uint32_t>(done.size()));
    EXPECT_EQ(g_speedlimit.load(), 3);

    // Pieces 0 and 1 are there: the range starts at piece 2.
    ASSERT_GT(Tasks()->WriteAgentPiece(seed.hash, content.data(), kPiece, 0), 0);
    ASSERT_GT(Tasks()->WriteAgentPiece(seed.hash, content.data() + kPiece, kPiece, kPiece), 0);
    answer();
    pool->AccRequest();
    EXPECT_EQ(ScriptedAgent::ranges.back(), "9:8090 " + std::to_string(2 * kPiece) + "+" + window);
    handle->ProcessAgentMsg(done.data(), static_cast<uint32_t>(done.size()));

    // An agent that cannot start the range gives the level back at once.
    ScriptedAgent::refuse = true;
    answer();
    pool->AccRequest();
    EXPECT_EQ(g_speedlimit.load(), 3);
    ScriptedAgent::refuse = false;

    // A task that is not running asks nothing and its agent state is done.
    Tasks()->SetTaskStatus(seed.hash, PAUSE);
    ASSERT_NE(Tasks()->GetTaskStatus(seed.hash), 1);
    const size_t asked = ScriptedAgent::ranges.size();
    answer();
    pool->AccRequest();
    EXPECT_EQ(ScriptedAgent::ranges.size(), asked);
    EXPECT_EQ(Tasks()->GetAccMode(seed.hash), 3);
    EXPECT_TRUE(ScriptedAccTrack::answers.empty());

    CAccTrackInterface::FreeInstance();
    CAccTrackInterface::SetFactory(nullptr);
    CHttpAgentInterface::FreeInstance();
    CHttpAgentInterface::SetFactory(nullptr);
    g_speedlimit.store(0);
    SetPacingValues(0, 0);
}

// Result 163: +6 source address, +10 port, +16 agent hash, +36 URL, +1060 cache path, +1323 total,
// +1331 received.
Bytes WebMediumResult(const uint8_t agentHash[20], const std::string& url, const std::string& cachePath,
                      uint64_t total, uint64_t received) {
    Bytes r(1339, 0);
    uint32_t size = static_cast<uint32_t>(r.size() - 4);
    memcpy(&r[0], &size, 4);
    r[4] = 163;
    uint32_t address = htonl(0x7F000001u);
    uint16_t port = htons(8081);
    memcpy(&r[6], &address, 4);
    memcpy(&r[10], &port, 2);
    memcpy(&r[16], agentHash, 20);
    memcpy(&r[36], url.data(), std::min<size_t>(url.size(), 1023));
    memcpy(&r[1060], cachePath.data(), std::min<size_t>(cachePath.size(), 262));
    memcpy(&r[1323], &total, 8);
    memcpy(&r[1331], &received, 8);
    return r;
}

// Result 164: +5 task hash, +25 agent hash, +45 URL.
Bytes TaskHashResult(const uint8_t task[20], const uint8_t agentHash[20], const std::string& url) {
    Bytes r(1073, 0);
    uint32_t size = static_cast<uint32_t>(r.size() - 4);
    memcpy(&r[0], &size, 4);
    r[4] = 164;
    memcpy(&r[5], task, 20);
    memcpy(&r[25], agentHash, 20);
    memcpy(&r[45], url.data(), std::min<size_t>(url.size(), 1023));
    return r;
}

class WebMediumTest : public PeerHandleTest {
protected:
    void SetUp() override {
        PeerHandleTest::SetUp();
        CHttpAgentInterface::SetFactory([] { return std::make_unique<ScriptedAgent>(); });
        CHttpServerMgrInterface::SetFactory([] { return std::make_unique<ReplacingServer>(); });
        ScriptedAgent::Reset();
        ReplacingServer::replaced = 0;
        memset(agentHash, 0xA5, sizeof agentHash);
        EngineFolders::SetMediaPath(root + "media");
    }
    void TearDown() override {
        CHttpAgentInterface::FreeInstance();
        CHttpAgentInterface::SetFactory(nullptr);
        CHttpServerMgrInterface::FreeInstance();
        CHttpServerMgrInterface::SetFactory(nullptr);
        CShareTaskMgr::FreeInstance();
        PeerHandleTest::TearDown();
    }
    void LinkAgentTo(const uint8_t task[20]) {
        std::array<uint8_t, 20> bytes;
        memcpy(bytes.data(), task, 20);
        ScriptedAgent::taskOf[std::string(reinterpret_cast<const char*>(agentHash), 20)] = bytes;
    }
    std::string Fetched(size_t bytes) {
        std::string path = root + "tmp/fetched.part";
        FILE* file = fopen(path.c_str(), "wb");
        fwrite(content.data(), 1, bytes, file);
        fclose(file);
        return path;
    }
    void Handle(const Bytes& record) { handle->ProcessAgentMsg(record.data(), static_cast<uint32_t>(record.size())); }
    static bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }
    static std::string ReadFileBytes(const std::string& path) {
        std::string bytes;
        FILE* file = fopen(path.c_str(), "rb");
        if (!file) return bytes;
        char buffer[4096];
        for (size_t n; (n = fread(buffer, 1, sizeof buffer, file)) > 0;) bytes.append(buffer, n);
        fclose(file);
        return bytes;
    }

    uint8_t agentHash[20];
};

TEST_F(WebMediumTest, AWholeFetchStopsTheTaskAndIsCopiedForSharing) {
    LinkAgentTo(seed.hash);
    std::string fetched = Fetched(content.size());
    Handle(WebMediumResult(agentHash, "http://127.0.0.1/clips/clip.mp4?session=1", fetched, content.size(), content.size()));
    EXPECT_EQ(Tasks()->HasTask(seed.hash), 0);  // stopped tasks leave the engine
    const std::string copy = root + "media/AccFile/clip.mp4";
    ASSERT_TRUE(Exists(copy));
    EXPECT_EQ(ReadFileBytes(copy), std::string(content.begin(), content.end()));
    EXPECT_EQ(CShareTaskMgr::Instance()->QueuedCount(), 1u);

    // Names that are no file name are not copied anywhere.
    for (const char* url : {"http://127.0.0.1/clips/", "http://127.0.0.1/..", "http://127.0.0.1/%2e%2e/.."}) {
        SCOPED_TRACE(url);
        Handle(WebMediumResult(agentHash, url, fetched, content.size(), content.size()));
    }
    EXPECT_EQ(CShareTaskMgr::Instance()->QueuedCount(), 1u);
}

TEST_F(WebMediumTest, APartialFetchGivesItsWholePiecesAndTheSourceTheRest) {
    LinkAgentTo(seed.hash);
    std::string fetched = Fetched(2 * kPiece + 100);
    Handle(WebMediumResult(agentHash, "http://127.0.0.1/clip.mp4", fetched, content.size(), 2 * kPiece + 100));
    EXPECT_EQ(Tasks()->HasPiece(seed.hash, 0), 1);
    EXPECT_EQ(Tasks()->HasPiece(seed.hash, 1), 1);
    EXPECT_EQ(Tasks()->HasPiece(seed.hash, 2), 0);
    EXPECT_FALSE(Exists(fetched));
    EXPECT_EQ(Tasks()->GetPeerCount(seed.hash), 1u);
    // The pseudo peer standing for the source is the task's HTTP peer.
    PeerKey httpPeer;
    ASSERT_TRUE(Tasks()->GetTask(seed.hash)->GetHttpPeer(&httpPeer));
    EXPECT_EQ(httpPeer.address, htonl(0x7F000001u));
    EXPECT_EQ(httpPeer.port, htons(8081));
    EXPECT_TRUE(Tasks()->GetPeer(seed.hash, httpPeer));
    ASSERT_FALSE(ScriptedAgent::asked.empty());
    EXPECT_EQ(ScriptedAgent::asked.back(), "block http://127.0.0.1/clip.mp4 " + std::to_string(2 * kPiece));

    // A medium the link server has named no task for leaves nothing behind.
    ScriptedAgent::taskOf.clear();
    fetched = Fetched(100);
    Handle(WebMediumResult(agentHash, "http://127.0.0.1/clip.mp4", fetched, content.size(), 100));
    EXPECT_FALSE(Exists(fetched));
}

TEST_F(WebMediumTest, ALinkResultServesTheMediumFromItsTask) {
    // A complete task takes the medium as its source; the agent stops fetching it.
    for (uint32_t i = 0; i < kPieces; ++i) {
        uint32_t length = std::min<uint32_t>(kPiece, static_cast<uint32_t>(content.size() - i * kPiece));
        ASSERT_GT(Tasks()->WriteAgentPiece(seed.hash, content.data() + i * kPiece, length, uint64_t{i} * kPiece), 0);
    }
    ASSERT_EQ(Tasks()->IsTaskComplete(seed.hash), 1);
    Handle(TaskHashResult(seed.hash, agentHash, "http://127.0.0.1/done.mp4"));
    EXPECT_EQ(Tasks()->IsAgentShared(seed.hash), 1);
    std::string url;
    Tasks()->GetAgentShareUrl(seed.hash, &url);
    EXPECT_EQ(url, "http://127.0.0.1/done.mp4");
    EXPECT_EQ(ScriptedAgent::asked, std::vector<std::string>{"end"});
    EXPECT_EQ(ReplacingServer::replaced, 1);

    // A task not here yet is made in the media folder under the URL's file name.
    std::vector<uint8_t> other = MakeTestContent(3 * kPiece, 77);
    TestSeed otherSeed = MakeTestSeed(other, kPiece, "other.mp4");
    ASSERT_TRUE(InstallTestSeed(otherSeed));
    ScriptedAgent::fileLength = other.size();
    Handle(TaskHashResult(otherSeed.hash, agentHash, "http://127.0.0.1/v/new.mp4?k=2"));
    ASSERT_EQ(Tasks()->HasTask(otherSeed.hash), 1);
    std::string path;
    Tasks()->GetTaskPath(otherSeed.hash, &path);
    EXPECT_NE(path.find("media/"), std::string::npos);
    EXPECT_EQ(Tasks()->IsAgentShared(otherSeed.hash), 1);
    EXPECT_EQ(ReplacingServer::replaced, 2);
}

// A seed from a peer takes the task to the swarm: the agent stops fetching the web medium the task's
// HTTP source is, and nothing else.
TEST_F(WebMediumTest, ASeedFromAPeerEndsTheFetchOfTheTasksSource) {
    for (bool linked : {true, false}) {
        SCOPED_TRACE(linked ? "linked" : "no source");
        TestSeed waiting = MakeTestSeed(MakeTestContent(3 * kPiece, linked ? 9 : 10), kPiece, "web.mp4");
        ASSERT_GE(Tasks()->CreateTask(waiting.hash, root + "media/web" + std::to_string(linked) + ".mp4", 0, 0,
                                      nullptr), 0);
        Tasks()->SetTaskStatus(waiting.hash, RUNNING);
        if (linked) {
            ASSERT_EQ(Tasks()->SetAgentShareId(waiting.hash, agentHash), 1);
        }
        ScriptedAgent::Reset();
        _KEY key = LinkKey(linked ? 1 : 2);
        Deliver(key, Handshake(PeerProtocol::kOwn, "VEXO0021000000000001", waiting.hash));
        Deliver(key, BuildMetafileRsp(reinterpret_cast<const uint8_t*>(waiting.bytes.data()),
                                      static_cast<uint32_t>(waiting.bytes.size())));
        AutoPtr<CTask> task = Tasks()->GetTask(waiting.hash);
        ASSERT_TRUE(task);
        EXPECT_EQ(task->IsReady(), 1);
        std::vector<std::string> expected;
        if (linked) expected.emplace_back(reinterpret_cast<const char*>(agentHash), 20);
        EXPECT_EQ(ScriptedAgent::ended, expected);
    }
}

// A seed fetched over HTTP: a running task without one takes it and its agent state is "working"; a paused
// task does not take it.
TEST_F(WebMediumTest, ASeedFetchedOverHttpBecomesTheTasksSeed) {
    auto seedResult = [](const uint8_t task[20], const std::string& bytes) {
        Bytes r(29 + sizeof(void*), 0);
        uint32_t size = static_cast<uint32_t>(r.size() - 4);
        memcpy(&r[0], &size, 4);
        r[4] = 169;
        memcpy(&r[5], task, 20);
        uint32_t length = static_cast<uint32_t>(bytes.size());
        memcpy(&r[25], &length, 4);
        void* copy = malloc(bytes.size());
        memcpy(copy, bytes.data(), bytes.size());
        memcpy(&r[29], &copy, sizeof copy);
        return r;
    };
    for (int status : {RUNNING, PAUSE}) {
        SCOPED_TRACE(status);
        TestSeed waiting = MakeTestSeed(MakeTestContent(3 * kPiece, 11 + status), kPiece, "meta.mp4");
        const std::string path = root + "media/meta" + std::to_string(status) + ".mp4";
        ASSERT_GE(Tasks()->CreateTask(waiting.hash, path, 0, 0, nullptr), 0);
        Tasks()->SetTaskStatus(waiting.hash, status);
        ASSERT_EQ(Tasks()->GetTask(waiting.hash)->IsReady(), 0);
        Handle(seedResult(waiting.hash, waiting.bytes));
        EXPECT_EQ(Tasks()->GetTask(waiting.hash)->IsReady(), status == RUNNING ? 1 : 0);
        EXPECT_EQ(Tasks()->GetAccMode(waiting.hash), 2);
    }
}

// The HTTP source end to end: the engine's own agent fetches from a web server on loopback that serves the
// medium with byte ranges, and its results go through the handlers as the pool's pacing thread hands them.
class HttpSourceTest : public WebMediumTest {
protected:
    void SetUp() override {
        WebMediumTest::SetUp();
        CHttpAgentInterface::FreeInstance();
        CHttpAgentInterface::SetFactory([] { return MakeHttpAgentService(); });
        CHttpAgentInterface::Instance()->Start();
        const std::string site = root + "site/";
        ASSERT_EQ(mkdir(site.c_str(), 0755), 0);
        FILE* file = fopen((site + "clip.mp4").c_str(), "wb");
        ASSERT_NE(file, nullptr);
        fwrite(content.data(), 1, content.size(), file);
        fclose(file);
        origin = platform::HTTPServer::create();
        origin->setDocumentRoot(site);
        std::string error;
        ASSERT_TRUE(origin->start(&error)) << error;
    }
    void TearDown() override {
        CHttpAgentInterface::FreeInstance();
        origin->stop();
        WebMediumTest::TearDown();
    }
    // Hands the agent's results to the handlers until the task holds every piece or the agent has nothing
    // more to give for a while.
    bool PumpUntilComplete(const uint8_t task[20]) {
        IHttpAgent* agent = CHttpAgentInterface::Instance();
        std::vector<uint8_t> record(70000);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            if (Tasks()->IsTaskComplete(task) == 1) return true;
            uint32_t capacity = static_cast<uint32_t>(record.size());
            if (agent->GetMsg(record.data(), &capacity) == 1) {
                handle->ProcessAgentMsg(record.data(), capacity);
                continue;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return Tasks()->IsTaskComplete(task) == 1;
    }

    std::shared_ptr<platform::HTTPServer> origin;
};

TEST_F(HttpSourceTest, ATaskFetchesTheRestOfItsDataFromItsHttpSource) {
    // The link server named the task of the medium: the task learns its HTTP source.
    Handle(TaskHashResult(seed.hash, agentHash, "/clip.mp4"));
    ASSERT_EQ(Tasks()->HasTask(seed.hash), 1);
    EXPECT_EQ(Tasks()->IsAgentShared(seed.hash), 1);
    uint8_t source[20];
    ASSERT_EQ(Tasks()->GetAgentShareId(seed.hash, source), 1);
    EXPECT_EQ(memcmp(source, agentHash, 20), 0);
    std::string url;
    ASSERT_EQ(Tasks()->GetAgentShareUrl(seed.hash, &url), 1);
    EXPECT_EQ(url, "/clip.mp4");

    // The fetch of the medium ended after its first piece and a little more: the task takes the piece and
    // asks the source for the rest, one run of blocks after the other.
    CHttpAgent::Instance()->SetTaskHash(agentHash, seed.hash);
    std::string fetched = Fetched(kPiece + 100);
    Bytes partial = WebMediumResult(agentHash, "/clip.mp4", fetched, content.size(), kPiece + 100);
    const uint16_t port = htons(origin->listeningPort());
    memcpy(&partial[10], &port, 2);
    Handle(partial);
    ASSERT_TRUE(PumpUntilComplete(seed.hash));
    std::vector<uint8_t> read(content.size());
    ASSERT_EQ(Tasks()->ReadData(seed.hash, read.data(), static_cast<uint32_t>(read.size()), 0, 0),
              static_cast<int32_t>(content.size()));
    EXPECT_EQ(read, content);
}

}  // namespace

namespace {

TEST_F(PeerHandleTest, QuietBitTorrentLinksGetAKeepAlive) {
    _KEY bt = LinkKey(1), own = LinkKey(2);
    Join(bt, PeerProtocol::kBitTorrent, "-AR1360-abcdefghijkl");
    Join(own, PeerProtocol::kOwn, "VEXO0021000000000002");
    clock += CMsgHandle::kKeepAliveMs - 1;
    handle->SendKeepAlives();
    EXPECT_TRUE(sent[bt].empty());
    clock += 1;
    handle->SendKeepAlives();
    ASSERT_EQ(sent[bt].size(), 1u);
    EXPECT_EQ(sent[bt][0], BuildKeepAlive());
    EXPECT_TRUE(sent[own].empty());
    // The keep-alive counts as a write: the next one is a whole period later.
    handle->SendKeepAlives();
    EXPECT_EQ(sent[bt].size(), 1u);
}

}  // namespace

namespace {

TEST_F(PeerHandleTest, AccelerationAsksTheDirectoryOnlyWhenTheAnswerIsOld) {
    const int64_t now = 1700000000;
    struct Case {
        const char* name;
        int64_t answerAge;
        int expectedStatus;
    };
    for (const Case& c : {Case{"answer 10 minutes old", 600, kAccKnown}, Case{"answer 31 minutes old", 1860, kAccSearching}}) {
        SCOPED_TRACE(c.name);
        AccRecord record;
        record.status = kAccKnown;
        record.address = htonl(0x0A000063u);
        record.port = htons(7100);
        memcpy(record.peerId, "VEXO0000000000000099", 20);
        record.answerTime = now - c.answerAge;
        pool->SetAccRecord(seed.hash, record);
        pool->EnableTaskAcc(seed.hash, true);
        EXPECT_TRUE(pool->IsTaskAccEnabled(seed.hash));
        EXPECT_EQ(pool->GetAccRecord(seed.hash).status, c.expectedStatus);
        if (c.expectedStatus == kAccSearching) {
            EXPECT_EQ(pool->GetAccRecord(seed.hash).searchTime, now);
        }
        pool->EnableTaskAcc(seed.hash, false);
        EXPECT_FALSE(pool->IsTaskAccEnabled(seed.hash));
        // Switched off while searching, the task is back to no acceleration.
        EXPECT_EQ(pool->GetAccRecord(seed.hash).status, c.expectedStatus == kAccSearching ? kAccNone : kAccKnown);
    }
    // No server found: switching on again does not ask.
    AccRecord none;
    none.status = kAccNoServer;
    pool->SetAccRecord(seed.hash, none);
    pool->EnableTaskAcc(seed.hash, true);
    EXPECT_EQ(pool->GetAccRecord(seed.hash).status, kAccNoServer);
}

TEST_F(PeerHandleTest, StopOtherTaskKeysDropsTheLinksOfOtherIncompleteTasks) {
    std::vector<uint8_t> other = MakeTestContent(3 * kPiece, 99);
    TestSeed otherSeed = MakeTestSeed(other, kPiece, "other.mp4");
    ASSERT_TRUE(InstallTestSeed(otherSeed));
    ASSERT_GE(Tasks()->CreateTask(otherSeed.hash, root + "media/other.mp4", 0, 0, nullptr), 0);
    _KEY mine = LinkKey(1), theirs = LinkKey(2);
    Join(mine, PeerProtocol::kOwn, "VEXO0021000000000001");
    Bytes handshake = BuildHandshake(PeerProtocol::kOwn, otherSeed.hash, reinterpret_cast<const uint8_t*>("VEXO0021000000000002"));
    Deliver(theirs, handshake);
    ASSERT_TRUE(pool->IsKeyExist(theirs));
    closed.clear();
    pool->StopOtherTaskKeys(seed.hash);
    EXPECT_TRUE(pool->IsKeyExist(mine));
    EXPECT_FALSE(pool->IsKeyExist(theirs));
    EXPECT_EQ(Tasks()->GetPeerCount(otherSeed.hash), 0u);
    EXPECT_EQ(pool->KeyCountOfTask(otherSeed.hash), 0u);
}

// The own tracker's login reply keeps the agent's peer id in the configuration file, so the next start
// reads it back; a changed id replaces the stored one.
// The automatic download setting limits a lone running download to 160 KB/s, unless the terminal is
// kept free of limits (the ini setting keepterminal).
TEST_F(PeerHandleTest, AutomaticDownloadLimitHoldsForOneDownloadUnlessTheTerminalIsKept) {
    struct Case {
        int keepTerminal;
        int taskStatus;
        uint32_t limit;
    } cases[] = {{0, RUNNING, 160}, {1, RUNNING, 0}, {0, PAUSE, 0}};
    SetPacingValues(145, 0);
    for (const Case& c : cases) {
        EngineConfig config = GetEngineConfig();
        config.keepTerminal = c.keepTerminal;
        SetEngineConfig(config);
        Tasks()->SetTaskStatus(seed.hash, c.taskStatus);
        pool->UpdateDownloadLimit();
        EXPECT_EQ(pool->GetDownloadLimit(), c.limit) << c.keepTerminal << " " << c.taskStatus;
    }
    SetEngineConfig(EngineConfig{});
}

// The automatic upload setting limits uploads while one download runs: 35 KB/s below a download rate of
// 122880 B/s, 40 KB/s from it on.
TEST_F(PeerHandleTest, AutomaticUploadLimitFollowsTheDownloadRate) {
    struct Case {
        int taskStatus;
        int32_t downloaded;  // bytes in the ten-second window
        uint32_t limit;
    } cases[] = {{RUNNING, 0, 35}, {RUNNING, 1228790, 35}, {RUNNING, 1228800, 40}, {PAUSE, 1228800, 0}};
    SetPacingValues(0, 255);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.taskStatus) + " " + std::to_string(c.downloaded));
        Tasks()->SetTaskStatus(seed.hash, c.taskStatus);
        pool->AddDownloaded(c.downloaded);
        pool->GetDownloadRate();
        pool->UpdateUploadLimit();
        EXPECT_EQ(pool->GetUploadLimit(), c.limit);
        pool->AddDownloaded(-c.downloaded);
    }
}

// An own id whose write failed is not taken as stored: the next login answer writes it.
TEST_F(PeerHandleTest, AnOwnPeerIdThatCouldNotBeStoredIsStoredAtTheNextLogin) {
    auto log = std::make_shared<CallLog>();
    auto* agent = new FakeTrackerAgent(log);
    CTrackerInterface::SetFactory([agent] { return std::unique_ptr<ITrackerAgent>(agent); });
    SetEngineConfig(EngineConfig{});
    g_bEngineRunning.store(false);
    const char* id = "VEXO0100A1B2C3D4E5F6";
    {
        std::lock_guard<std::mutex> guard(agent->peerIdLock);
        memcpy(agent->peerId, id, 20);
    }
    Bytes login(15, 0);
    login[1] = 15;
    login[2] = 3;
    login[3] = 1;
    const std::string path = EngineFolders::ConfigFilePath();
    remove(path.c_str());
    ASSERT_EQ(mkdir(path.c_str(), 0700), 0);  // a directory in the file's place: the write fails
    pool->GetTrackHandle()->ProcessTrackMsg(login.data(), static_cast<uint32_t>(login.size()));
    ASSERT_EQ(rmdir(path.c_str()), 0);
    pool->GetTrackHandle()->ProcessTrackMsg(login.data(), static_cast<uint32_t>(login.size()));
    EngineConfig stored;
    ASSERT_EQ(LoadConfigFile(path, EngineFolders::CurrentRoot(), 1700000000, &stored), 0);
    EXPECT_TRUE(stored.hasPeerId);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(stored.peerId), 20), id);
    CTrackerInterface::FreeInstance();
    CTrackerInterface::SetFactory(nullptr);
    SetEngineConfig(EngineConfig{});
}

TEST_F(PeerHandleTest, LoginReplyStoresTheOwnPeerId) {
    auto log = std::make_shared<CallLog>();
    auto* agent = new FakeTrackerAgent(log);
    CTrackerInterface::SetFactory([agent] { return std::unique_ptr<ITrackerAgent>(agent); });
    SetEngineConfig(EngineConfig{});
    g_bEngineRunning.store(false);
    Bytes login(15, 0);
    login[1] = 15;
    login[2] = 3;
    login[3] = 1;
    for (const char* id : {"VEXO0100123456789ABC", "VEXO0100FEDCBA987654"}) {
        {
            std::lock_guard<std::mutex> guard(agent->peerIdLock);
            memcpy(agent->peerId, id, 20);
        }
        pool->GetTrackHandle()->ProcessTrackMsg(login.data(), static_cast<uint32_t>(login.size()));
        EngineConfig stored;
        ASSERT_EQ(LoadConfigFile(EngineFolders::ConfigFilePath(), EngineFolders::CurrentRoot(), 1700000000, &stored), 0);
        EXPECT_TRUE(stored.hasPeerId) << id;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(stored.peerId), 20), id);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(GetEngineConfig().peerId), 20), id);
    }
    // With the engine running, the login also starts the acceleration directory's client.
    EngineSettings settings = *GetEngineSettings();
    settings.accDirectoryHost = "127.0.0.1";
    SetEngineSettings(settings);
    EXPECT_FALSE(CVIPACCTracker::Instance()->IsRunning());
    g_bEngineRunning.store(true);
    pool->GetTrackHandle()->ProcessTrackMsg(login.data(), static_cast<uint32_t>(login.size()));
    EXPECT_TRUE(CVIPACCTracker::Instance()->IsRunning());
    CVIPACCTracker::FreeInstance();
    CTrackerInterface::FreeInstance();
    CTrackerInterface::SetFactory(nullptr);
    SetEngineConfig(EngineConfig{});
}

}  // namespace

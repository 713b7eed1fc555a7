// The cloud session wrapper against the loopback cloud server: the bytes of each request, the codes of
// each kind of reply, paging and the retries with their session resets.
#include <gtest/gtest.h>

#include <cstring>

#include "p2p/net/Scramble.h"
#include "p2p/net/servers/ServerWire.h"
#include "platform/base/Log.h"
#include "tests/support/StdStreams.h"
#include "tests/vexo/member/CloudTestSupport.h"
#include "vexo/foundation/VXLog.h"
#include "vexo/member/VXIPSession.h"

using namespace vexo;
using fakes::Bytes;
using fakes::FakeCloudServer;
using Fault = FakeCloudServer::Fault;

namespace {

Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

std::shared_ptr<VXIPRemoteFile> newFile(std::int32_t id, const std::string& name) {
    return VXIPRemoteFile::create(id, 0, name, std::string(40, 'c'), 1, {}, 4);
}

class VXIPSessionTest : public CloudTest {
protected:
    VXIPSessionTest() { answerWaitMs = 1000; }  // its cases make the server silent
    void SetUp() override {
        CloudTest::SetUp();
        server->setKeyForSession("abc", kKey);
        session = std::make_unique<VXIPSession>("abc", static_cast<std::int32_t>(kKey));
        ASSERT_EQ(session->login(), 1);
    }
    std::unique_ptr<VXIPSession> session;
};

TEST_F(VXIPSessionTest, EachCommandSendsItsBlocksUnderThePaddedSessionFieldWithRisingSequence) {
    FakeCloudServer::Node stored = file(0, "x", 1);
    server->addFile(stored);
    server->addDirectory(0, "d");
    // The directory listing's first page points at position 37, which ends the listing.
    server->setOverride(18, [](const FakeCloudServer::Request& r) -> std::optional<Bytes> {
        const bool first = r.values(SDT_startpos)[0] == Bytes{0, 0};
        return cat({FakeCloudServer::block32(999, 0), FakeCloudServer::block16(SDT_nextpos, first ? 37 : 0)});
    });
    const std::string cjk = "云寄存电影.mkv";
    auto added = VXIPRemoteFile::create(7, cjk, std::string(40, 'e'), 0x123456789ull,
                                        VXIPRemoteFile::Media{100, 200, 300, 0x10063, 0x100F1, 321});
    auto space = std::make_shared<VXIPCloudSpace>();
    VXIPNodeList list;
    ASSERT_EQ(session->refreshStorage(space), 0);
    ASSERT_EQ(session->refreshDirectoriesWithResults(list), 0);
    ASSERT_EQ(session->refreshFilesWithResults(list), 0);
    ASSERT_EQ(session->addFile(*added), 0);
    ASSERT_EQ(session->removeNodeWithCmmd(SESS_COMMAND_REMOVEFILE,
                                          {newFile(5, "a"), newFile(6, "b"), newFile(0x01020304, "c")}),
              0);
    ASSERT_EQ(
        session->removeNodeWithCmmd(SESS_COMMAND_REMOVEDIR, {VXIPRemoteDirectory::create(9, 0, "d", 0, 1)}),
        0);

    using B = FakeCloudServer;
    struct Row {
        std::uint16_t command;
        Bytes body;
    };
    const Row rows[] = {
        {15, {}},
        {18, B::block16(81, 0)},
        {18, B::block16(81, 37)},
        {19, B::block16(81, 0)},
        {9, cat({B::block32(15, 7), B::block(18, B::text(cjk)), B::block(19, B::text(std::string(40, 'e'))),
                 B::block64(20, 0x123456789ull), B::block32(21, 100), B::block32(22, 200),
                 B::block32(23, 300), B::block16(31, 0x0063), B::block16(37, 0x00F1), B::block16(38, 321)})},
        {11, cat({B::block32(14, 5), B::block32(14, 6), B::block32(14, 0x01020304)})},
        {8, B::block32(14, 9)},
    };
    const auto requests = server->requests();
    ASSERT_EQ(requests.size(), std::size(rows));
    for (std::size_t i = 0; i < requests.size(); ++i) {
        SCOPED_TRACE("request " + std::to_string(i));
        const auto& r = requests[i];
        Bytes plain(16);
        PutBE16(plain.data(), static_cast<std::uint16_t>(rows[i].body.size()));
        std::memcpy(plain.data() + 2, "abc\0\0\0\0\0", 8);
        PutBE16(plain.data() + 10, rows[i].command);
        PutBE32(plain.data() + 12, requests[0].sequence + static_cast<std::uint32_t>(i));
        plain.insert(plain.end(), rows[i].body.begin(), rows[i].body.end());
        EXPECT_EQ(r.plain, plain);
        // On the wire everything after the session field is scrambled with the member's key.
        Bytes scrambled = plain;
        UnscrambleBuffer2(scrambled.data() + 10, scrambled.data() + 10,
                          static_cast<std::uint32_t>(scrambled.size() - 10), kKey);
        EXPECT_EQ(r.raw, scrambled);
        EXPECT_NE(Bytes(r.raw.begin() + 10, r.raw.end()), Bytes(plain.begin() + 10, plain.end()));
        EXPECT_EQ(r.connection, 0u);
    }
    EXPECT_EQ(added->nodeid(), server->tree().back().id);
}

// The debug lines time the login and the space exchange and name each listing page, and show the session
// text and key only as set or not.
TEST_F(VXIPSessionTest, TheDebugLinesTimeTheExchangesAndNeverShowTheSessionOrKey) {
    kesu_test::StdStreams streams;
    server->setKeyForSession("SECRET77", kKey);
    server->addDirectory(0, "d");
    VXIPSession secret("SECRET77", static_cast<std::int32_t>(kKey));
    ASSERT_EQ(secret.login(), 1);
    auto space = std::make_shared<VXIPCloudSpace>();
    ASSERT_EQ(secret.refreshStorage(space), 0);
    VXIPNodeList list;
    ASSERT_EQ(secret.refreshDirectoriesWithResults(list), 0);
    const std::string& out = streams.out();
    EXPECT_EQ(out.find("SECRET77"), std::string::npos) << out;
    EXPECT_EQ(out.find("self.key:" + std::to_string(static_cast<std::int32_t>(kKey))), std::string::npos);
    int dates = 0;
    for (std::size_t at = out.find("] date:"); at != std::string::npos; at = out.find("] date:", at + 1))
        ++dates;
    const bool masked = out.find("self.session:(set), self.key:(set)") != std::string::npos;
    const bool page = out.find("aPositionIndex:0, results:(") != std::string::npos;
    // Made and logging in (2), after the login (1), around the space exchange (2).
    EXPECT_EQ(dates, 5);
    EXPECT_TRUE(masked);
    EXPECT_TRUE(page);
}

TEST_F(VXIPSessionTest, ReplyKindsGiveTheirCodes) {
    struct Row {
        const char* what;
        Fault fault;
        std::uint32_t result;
        int expected;
    };
    const Row rows[] = {
        {"wrong command", Fault::WrongCommand, 0, -2},
        {"wrong sequence", Fault::WrongSequence, 0, -2},
        {"malformed block", Fault::MalformedBlock, 0, -2},
        {"no result", Fault::NoResult, 0, -2},
        {"3-byte body", Fault::ShortBody, 0, -1},
        {"server result", Fault::Result, 7, 7},
        {"silence", Fault::Silence, 0, -1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        server->clearFaults();
        session->resetSession();
        // The space exchange is asked twice when the first answer is -1, so every answer fails.
        server->setFault(15, row.fault, -1, 0, row.result);
        auto space = std::make_shared<VXIPCloudSpace>(1, 2);
        EXPECT_EQ(session->refreshStorage(space), row.expected);
        EXPECT_EQ(space->total(), 1u);
        // A listing and a removal pass the same code through.
        server->setFault(18, row.fault, -1, 0, row.result);
        server->setFault(11, row.fault, -1, 0, row.result);
        session->resetSession();
        VXIPNodeList list;
        EXPECT_EQ(session->refreshDirectoriesWithResults(list), row.expected);
        session->resetSession();
        EXPECT_EQ(session->removeNodeWithCmmd(SESS_COMMAND_REMOVEFILE, {newFile(3, "f")}), row.expected);
    }
}

TEST_F(VXIPSessionTest, SpaceVersionUnchangedKeepsTheFigures) {
    server->setVersion(4);
    server->setSpace(1000, 10);
    auto space = std::make_shared<VXIPCloudSpace>();
    EXPECT_EQ(session->refreshStorage(space), 0);
    EXPECT_EQ(space->total(), 1000u);
    server->setSpace(2000, 20);  // same version: the kept figures stand
    auto again = std::make_shared<VXIPCloudSpace>();
    EXPECT_EQ(session->refreshStorage(again), 1);
    EXPECT_EQ(again->total(), 1000u);
    EXPECT_EQ(again->used(), 10u);
    // A closed session forgets its version: the next exchange reads the figures anew.
    session->resetSession();
    EXPECT_EQ(session->refreshStorage(again), 0);
    EXPECT_EQ(again->used(), 20u);
}

// A space exchange that ends with -1 is asked once more and the second answer counts; any other failure
// is not asked again.
TEST_F(VXIPSessionTest, ASpaceExchangeIsAskedOnceMoreOnlyAfterMinusOne) {
    struct Row {
        const char* what;
        Fault fault;
        int expected;
        std::size_t asked;
    };
    const Row rows[] = {
        {"silence, then an answer", Fault::Silence, 0, 2},
        {"reply to another command", Fault::WrongCommand, -2, 1},
    };
    server->setSpace(300, 30);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        session->resetSession();
        const std::size_t before = server->requestsOf(15).size();
        server->setFault(15, row.fault, 1);
        auto space = std::make_shared<VXIPCloudSpace>();
        EXPECT_EQ(session->refreshStorage(space), row.expected);
        EXPECT_EQ(server->requestsOf(15).size(), before + row.asked);
        const VXIPCloudSpace::Figures figures =
            row.expected == 0 ? VXIPCloudSpace::Figures{300, 30} : VXIPCloudSpace::Figures{};
        EXPECT_EQ(space->figures(), figures);
        server->clearFaults();
    }
}

// The space an exchange fills with both new figures becomes the kept space itself, so a later tree refresh
// that finds a new version changes that same object. An unchanged version only copies the kept figures into
// the space given, a reply that lacks a figure leaves the kept space as it was, and a logout drops it.
TEST_F(VXIPSessionTest, TheSpaceFilledWithNewFiguresIsKeptAndTreeRefreshesUpdateItInPlace) {
    using Figures = VXIPCloudSpace::Figures;
    server->setSpace(1000, 10);
    auto filled = std::make_shared<VXIPCloudSpace>();
    ASSERT_EQ(session->refreshStorage(filled), 0);
    EXPECT_EQ(session->space(), filled);
    auto copied = std::make_shared<VXIPCloudSpace>();
    ASSERT_EQ(session->refreshStorage(copied), 1);
    EXPECT_EQ(copied->figures(), (Figures{1000, 10}));
    EXPECT_EQ(session->space(), filled);

    server->setSpace(2000, 20);
    server->addDirectory(0, "d");  // a new version
    VXIPNodeList list;
    ASSERT_EQ(session->refresh(list), 0);
    EXPECT_EQ(session->space(), filled);
    EXPECT_EQ(filled->figures(), (Figures{2000, 20}));
    EXPECT_EQ(copied->figures(), (Figures{1000, 10}));

    // A new version without the used figure: the given space gets 0 there, the kept one stays.
    server->setOverride(15, [](const FakeCloudServer::Request&) -> std::optional<Bytes> {
        return cat({FakeCloudServer::block32(999, 0), FakeCloudServer::block32(SDT_version, 77),
                    FakeCloudServer::block32(SDT_totalsize, 3000)});
    });
    auto partial = std::make_shared<VXIPCloudSpace>();
    ASSERT_EQ(session->refreshStorage(partial), 0);
    EXPECT_EQ(partial->figures(), (Figures{3000, 0}));
    EXPECT_EQ(session->space(), filled);
    EXPECT_EQ(filled->figures(), (Figures{2000, 20}));

    session->logout();
    ASSERT_TRUE(session->space());
    EXPECT_NE(session->space(), filled);
    EXPECT_EQ(session->space()->figures(), Figures{});
}

TEST_F(VXIPSessionTest, RefusedConnectionFailsAndTheNextLoginConnectsAgain) {
    pointAt(1);  // nothing listens on port 1
    session->resetSession();
    auto space = std::make_shared<VXIPCloudSpace>();
    EXPECT_EQ(session->refreshStorage(space), -1);
    pointAt(server->port());
    session->resetSession();
    EXPECT_EQ(session->refreshStorage(space), 0);
    EXPECT_EQ(server->endpoint().connectionCount(), 2u);
}

// A text and key set one by one are those of the next login; a space set is the kept space that an
// unchanged version copies from.
TEST_F(VXIPSessionTest, ValuesAndSpaceSetOneByOneAreThoseTheSessionUses) {
    server->setKeyForSession("zz", 77);
    session->setSession("zz");
    session->setKey(77);
    EXPECT_EQ(session->session(), "zz");
    EXPECT_EQ(session->key(), 77);
    session->resetSession();
    auto space = std::make_shared<VXIPCloudSpace>();
    ASSERT_EQ(session->refreshStorage(space), 0);
    EXPECT_EQ(server->requestsOf(15).back().sessionField, std::string("zz\0\0\0\0\0\0", 8));
    session->setSpace(std::make_shared<VXIPCloudSpace>(9, 8));
    ASSERT_EQ(session->refreshStorage(space), 1);
    EXPECT_EQ(space->figures(), (VXIPCloudSpace::Figures{9, 8}));
}

// A login while a session is open closes that session and its connection first instead of leaving it
// behind; the next exchange goes over the new one.
TEST_F(VXIPSessionTest, ALoginOverAnOpenSessionClosesItFirst) {
    auto space = std::make_shared<VXIPCloudSpace>();
    ASSERT_EQ(session->refreshStorage(space), 0);
    ASSERT_EQ(session->login(), 1);
    EXPECT_TRUE(server->endpoint().waitForClosed(1, 5));
    ASSERT_EQ(session->refreshStorage(space), 0);
    EXPECT_EQ(server->requestsOf(15).back().connection, 1u);
}

// A kept connection the server has let go of since the last exchange (it dropped the link, or it
// restarted) is replaced before the next request, which is sent once and answered.
TEST_F(VXIPSessionTest, AKeptConnectionTheServerClosedIsReplacedBeforeTheNextRequest) {
    for (bool restart : {false, true}) {
        SCOPED_TRACE(restart ? "server restarted" : "connection dropped");
        auto space = std::make_shared<VXIPCloudSpace>();
        session->setCurrentVersion(VXIPSession::kNoVersion);
        ASSERT_EQ(session->refreshStorage(space), 0);
        if (restart) {
            server = std::make_unique<FakeCloudServer>(kKey);
            server->setKeyForSession("abc", kKey);
            pointAt(server->port());
        } else {
            server->endpoint().closeAll();
            ASSERT_TRUE(server->endpoint().waitForClosed(1, 5));
        }
        const auto before = server->requestsOf(15).size();
        session->setCurrentVersion(VXIPSession::kNoVersion);
        EXPECT_EQ(session->refreshStorage(space), 0);
        const auto requests = server->requestsOf(15);
        ASSERT_EQ(requests.size(), before + 1) << "sent once";
        EXPECT_EQ(requests.back().connection, restart ? 0u : 1u);
    }
}

using PageScript = std::function<Bytes(std::uint16_t position)>;

Bytes dirPage(std::initializer_list<std::pair<std::int32_t, std::string>> dirs,
              std::optional<std::uint16_t> next) {
    Bytes body = FakeCloudServer::block32(999, 0);
    for (const auto& [id, name] : dirs) {
        body = cat({body, FakeCloudServer::block32(SDT_nodeid, static_cast<std::uint32_t>(id)),
                    FakeCloudServer::block32(SDT_parentid, 0),
                    FakeCloudServer::block(SDT_dirname, FakeCloudServer::text(name))});
    }
    if (next) body = cat({body, FakeCloudServer::block16(SDT_nextpos, *next)});
    return body;
}

TEST_F(VXIPSessionTest, PagingEndsAtAMissingZeroOrRepeatedPositionAndEveryPageCounts) {
    struct Row {
        const char* what;
        PageScript script;
        int expected;
        std::vector<std::uint16_t> asked;
        std::size_t nodes;
    };
    const Row rows[] = {
        {"no next position",
         [](std::uint16_t) {
             return dirPage({{1, "a"}}, std::nullopt);
         },
         0,
         {0},
         1},
        {"next equals the position asked",
         [](std::uint16_t p) {
             return p == 0 ? dirPage({{1, "a"}}, 5) : dirPage({{2, "b"}}, 5);
         },
         0,
         {0, 5},
         2},
        {"three pages",
         [](std::uint16_t p) {
             return p == 0   ? dirPage({{1, "a"}}, 1)
                    : p == 1 ? dirPage({{2, "b"}}, 2)
                             : dirPage({{3, "c"}}, 0);
         },
         0,
         {0, 1, 2},
         3},
        {"1, 2, 1 stops",
         [](std::uint16_t p) {
             return p == 0   ? dirPage({{1, "a"}}, 1)
                    : p == 1 ? dirPage({{2, "b"}}, 2)
                             : dirPage({{3, "c"}}, 1);
         },
         0,
         {0, 1, 2},
         3},
        {"a failing second page fails the listing",
         [](std::uint16_t p) {
             return p == 0 ? dirPage({{1, "a"}}, 1) : FakeCloudServer::block32(999, 3);
         },
         3,
         {0, 1},
         1},
        {"an empty name is left out",
         [](std::uint16_t) {
             return dirPage({{1, ""}, {2, "b"}}, 0);
         },
         0,
         {0},
         1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const std::size_t before = server->requests().size();
        server->setOverride(18, [&row](const FakeCloudServer::Request& r) -> std::optional<Bytes> {
            return row.script(GetBE16(r.values(SDT_startpos)[0].data()));
        });
        VXIPNodeList list;
        EXPECT_EQ(session->refreshDirectoriesWithResults(list), row.expected);
        EXPECT_EQ(list.size(), row.nodes);
        std::vector<std::uint16_t> asked;
        const auto all = server->requests();
        for (std::size_t i = before; i < all.size(); ++i)
            asked.push_back(GetBE16(all[i].values(SDT_startpos)[0].data()));
        EXPECT_EQ(asked, row.asked);
    }
}

TEST_F(VXIPSessionTest, FileEntriesNeedTheirFirstFiveFieldsAndLongTextsDropTheirNode) {
    using B = FakeCloudServer;
    const std::string longName(512, 'n');
    server->setOverride(19, [&](const FakeCloudServer::Request&) -> std::optional<Bytes> {
        return cat({B::block32(999, 0),
                    // 1: every field; 2: only the five needed; 3: a 512-byte name; 4: a 511-byte name;
                    // 5: no size (blocks pair by index, so the sizes of 1 to 4 come first)
                    B::block32(14, 1), B::block32(14, 2), B::block32(14, 3), B::block32(14, 4),
                    B::block32(14, 5), B::block32(15, 0), B::block32(15, 0), B::block32(15, 0),
                    B::block32(15, 0), B::block32(15, 0), B::block(18, B::text("one")),
                    B::block(18, B::text("two")), B::block(18, B::text(longName)),
                    B::block(18, B::text(longName.substr(1))), B::block(18, B::text("five")),
                    B::block(19, B::text("h1")), B::block(19, B::text("h2")), B::block(19, B::text("h3")),
                    B::block(19, B::text("h4")), B::block(19, B::text("h5")), B::block64(20, 5ull << 32),
                    B::block64(20, 2), B::block64(20, 3), B::block64(20, 4), B::block32(21, 9),
                    B::block16(37, 720)});
    });
    VXIPNodeList list;
    ASSERT_EQ(session->refreshFilesWithResults(list), 0);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0]->nodeid(), 1);
    EXPECT_EQ(list[1]->nodeid(), 2);
    EXPECT_EQ(list[2]->nodeid(), 4);
    EXPECT_EQ(list[2]->name().size(), 511u);
    auto first = std::dynamic_pointer_cast<VXIPRemoteFile>(list[0]);
    EXPECT_EQ(first->filesize(), 5ull << 32);
    EXPECT_EQ(first->duration(), 9);
    EXPECT_EQ(first->height(), 720);
    EXPECT_EQ(first->status(), 4);
    auto second = std::dynamic_pointer_cast<VXIPRemoteFile>(list[1]);
    EXPECT_EQ(second->duration(), 0);
    EXPECT_EQ(second->height(), 0);
    EXPECT_EQ(second->container(), 0);
}

TEST_F(VXIPSessionTest, TreeRefreshRetriesTwiceAndResetsOnlyBeforeTheSecondAttempt) {
    server->addDirectory(0, "d");
    server->addFile(file(0, "f", 1));
    // The file listing fails with -1 (silence) after each failing attempt has listed the directory. The
    // first attempt runs on one connection, the second on a new one after the reset; the third reuses it
    // (a silent reply leaves the connection open).
    struct Row {
        int failures;
        std::vector<std::size_t> connections;  // of each file listing, counted from the first
    };
    for (const Row& row : {Row{1, {0, 1}}, Row{2, {0, 1, 1}}}) {
        SCOPED_TRACE(row.failures);
        const std::size_t before = server->requestsOf(19).size();
        server->setFault(19, Fault::Silence, row.failures);
        VXIPNodeList list;
        EXPECT_EQ(session->refresh(list), 0);
        // The failed attempts left nothing behind.
        ASSERT_EQ(list.size(), 2u);
        EXPECT_EQ(list[0]->name(), "d");
        EXPECT_EQ(list[1]->name(), "f");
        const auto requests = server->requestsOf(19);
        std::vector<std::size_t> connections;
        for (std::size_t i = before; i < requests.size(); ++i)
            connections.push_back(requests[i].connection - requests[before].connection);
        EXPECT_EQ(connections, row.connections);
    }
}

TEST_F(VXIPSessionTest, AddsResetOncePerListAndRemovalsShareOneReset) {
    auto a = VXIPRemoteFile::create(0, "a", std::string(40, '1'), 1, {});
    auto b = VXIPRemoteFile::create(0, "b", std::string(40, '2'), 1, {});
    auto c = VXIPRemoteFile::create(0, "c", std::string(40, '3'), 1, {});
    // a fails once (reset, retried: stored); b and c are stored.
    server->setFault(9, Fault::Result, 1, 0, 5);
    EXPECT_EQ(session->addNodes({a, b, c}), 0);
    EXPECT_EQ(a->commitResult(), 0);
    EXPECT_EQ(c->commitResult(), 0);
    EXPECT_EQ(server->endpoint().connectionCount(), 2u);
    // d fails twice (one reset, not stored); e fails once more and is retried without a second reset.
    server->setFault(9, Fault::Result, 3, 0, 5);
    auto d = VXIPRemoteFile::create(0, "d", std::string(40, '4'), 1, {});
    auto e = VXIPRemoteFile::create(0, "e", std::string(40, '5'), 1, {});
    EXPECT_EQ(session->addNodes({d, e}), 0);
    EXPECT_EQ(d->commitResult(), -1);
    EXPECT_EQ(e->commitResult(), 0);
    EXPECT_EQ(server->endpoint().connectionCount(), 3u);

    // Files only: 11 and no 8.
    const std::size_t before = server->requests().size();
    auto f = newFile(a->nodeid(), "a");
    EXPECT_EQ(session->removeNotes({f}), 0);
    EXPECT_EQ(f->commitResult(), 0);
    const auto after = server->requests();
    ASSERT_EQ(after.size(), before + 1);
    EXPECT_EQ(after.back().command, 11);
}

TEST_F(VXIPSessionTest, RemovalsOverTheBodyLimitSendNothing) {
    for (std::size_t count : {8191u, 8192u}) {
        SCOPED_TRACE(count);
        VXIPNodeList nodes;
        for (std::size_t i = 0; i < count; ++i)
            nodes.push_back(newFile(static_cast<std::int32_t>(i + 1), "f"));
        const std::size_t before = server->requests().size();
        const int code = session->removeNodeWithCmmd(SESS_COMMAND_REMOVEFILE, nodes);
        EXPECT_EQ(code, count == 8191 ? 0 : -3);
        EXPECT_EQ(server->requests().size(), before + (count == 8191 ? 1 : 0));
    }
}

}  // namespace

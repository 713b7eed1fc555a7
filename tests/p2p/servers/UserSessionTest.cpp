#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "p2p/net/servers/ServerWire.h"
#include "p2p/net/servers/UserSession.h"
#include "tests/p2p/servers/MemberServerScript.h"
#include "tests/p2p/servers/ServerTestSupport.h"

namespace {

using fakes::Bytes;
const uint8_t kSession[8] = {'S', 'E', 'S', 'S', '0', '0', '0', '1'};
constexpr uint32_t kKey = 0x1234ABCD;

class UserSessionTest : public ServerTest {
protected:
    // The cloud answers each request with body(request), echoing command and sequence unless told.
    void Answer(std::function<Bytes(const MemberRequest&)> body, int commandDelta = 0, int sequenceDelta = 0,
                bool split = false) {
        servers->cloud.setHandler([=](const Bytes& message) {
            MemberRequest request = DecodeMemberRequest(message, true, kKey);
            Bytes reply = EncodeMemberReply(static_cast<uint16_t>(request.command + commandDelta),
                                            request.sequence + static_cast<uint32_t>(sequenceDelta), body(request),
                                            true, kKey);
            fakes::FakeTcpEndpoint::Reply out;
            if (split) {
                out.pieces = {Bytes(reply.begin(), reply.begin() + 3), Bytes(reply.begin() + 3, reply.begin() + 11),
                              Bytes(reply.begin() + 11, reply.end())};
            } else {
                out.pieces = {reply};
            }
            return out;
        });
    }
    MemberRequest LastRequest() { return DecodeMemberRequest(servers->cloud.messages().back(), true, kKey); }
};

TEST_F(UserSessionTest, StorageRefreshReadsResultVersionAndSpace) {
    Answer([](const MemberRequest&) {
        return Concat({Block32(SDT_result, 0), Block32(25, 7), Block32(42, 5000000), Block32(41, 1234)});
    }, 0, 0, true);
    IUserSession* session = nullptr;
    ASSERT_NE(_InitUserSession(&session, kSession, kKey), nullptr);
    session->AddShort(81, 3);
    EXPECT_EQ(session->CommitData(15), 0);
    MemberRequest request = LastRequest();
    EXPECT_EQ(request.command, 15);
    EXPECT_EQ(request.sessionId, "SESS0001");
    EXPECT_EQ(request.bodyLength, 6);
    EXPECT_EQ(request.Value(81), (Bytes{0, 3}));
    uint32_t version = 0, total = 0, used = 0;
    EXPECT_EQ(session->GetInt(25, &version, 0), 0);
    EXPECT_EQ(session->GetInt(42, &total, 0), 0);
    EXPECT_EQ(session->GetInt(41, &used, 0), 0);
    EXPECT_EQ(version, 7u);
    EXPECT_EQ(total, 5000000u);
    EXPECT_EQ(used, 1234u);
    // The request's blocks are gone; the reply's stay until Clear.
    EXPECT_EQ(session->GetCount(81), 0);
    session->Clear();
    EXPECT_EQ(session->GetCount(25), 0);
    _ClearUserSession(session);
}

TEST_F(UserSessionTest, BlocksOnTheWireAndReadBack) {
    Answer([](const MemberRequest&) {
        return Concat({Block32(SDT_result, 3), Block(17, Text("movie.mp4")), Block(17, Text("b")), Block16(5, 9),
                       Block(20, Bytes{0, 0, 0, 1, 0, 0, 0, 2})});
    });
    CUserSession session(kSession, kKey);
    session.AddString(1, "", 0);
    session.AddInt64(20, 0x0102030405060708ull);
    EXPECT_EQ(session.CommitData(16), 3);
    MemberRequest request = LastRequest();
    // An empty value is its 4-byte id and length with length 0.
    ASSERT_EQ(request.blocks.size(), 2u);
    EXPECT_EQ(request.bodyLength, 4 + 12);
    EXPECT_TRUE(request.blocks[0].second.empty());
    EXPECT_EQ(request.Value(20), (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));

    char text[16];
    uint32_t size = 9;  // exactly the length: too small for the terminator
    EXPECT_EQ(session.GetString(17, text, &size, 0), -2);
    EXPECT_EQ(size, 10u);
    EXPECT_EQ(session.GetString(17, text, &size, 0), 0);
    EXPECT_STREQ(text, "movie.mp4");
    size = sizeof text;
    EXPECT_EQ(session.GetString(17, text, &size, 1), 0);
    EXPECT_STREQ(text, "b");
    EXPECT_EQ(session.GetString(17, text, &size, 2), -1);
    EXPECT_EQ(session.GetCount(17), 2);
    uint32_t asInt = 0;
    EXPECT_EQ(session.GetInt(5, &asInt, 0), -1);  // id 5 is a 16-bit block
    size = sizeof text;
    EXPECT_EQ(session.GetString(5, text, &size, 0), -1);  // nor is it read as text
    uint16_t shortValue = 0;
    EXPECT_EQ(session.GetShort(5, &shortValue, 0), 0);
    EXPECT_EQ(shortValue, 9);
    uint64_t wide = 0;
    EXPECT_EQ(session.GetInt64(20, &wide, 0), 0);
    EXPECT_EQ(wide, 0x0000000100000002ull);
}

TEST_F(UserSessionTest, RepliesThatDoNotMatchOrParse) {
    struct Case {
        const char* name;
        int commandDelta;
        int sequenceDelta;
        Bytes body;
        int expected;
    };
    std::vector<Case> cases = {
        {"another sequence number", 0, 1, Block32(SDT_result, 0), -2},
        {"another command", 1, 0, Block32(SDT_result, 0), -2},
        {"no result", 0, 0, Block32(25, 1), -2},
        {"block past the end", 0, 0, Concat({Block32(SDT_result, 0), Bytes{0, 17, 0, 9, 'x'}}), -2},
        {"number of the wrong width", 0, 0, Block(SDT_result, Bytes{0, 0}), -2},
        {"body shorter than a block", 0, 0, Bytes{0, 1}, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Answer([body = c.body](const MemberRequest&) { return body; }, c.commandDelta, c.sequenceDelta);
        CUserSession session(kSession, kKey);
        session.AddInt(4, 1);
        EXPECT_EQ(session.CommitData(15), c.expected);
        EXPECT_EQ(session.BlockCount(), 0u);
    }
}

TEST_F(UserSessionTest, OversizedRequestKeepsItsBlocksAndNoServerGivesMinusOne) {
    CUserSession session(kSession, kKey);
    std::string big(0xFFFF - 4 - 7, 'x');
    session.AddString(2, big.data(), static_cast<uint32_t>(big.size()));
    session.AddInt(4, 1);  // 4 + 4 more: one byte over 0xFFFF
    EXPECT_EQ(session.CommitData(15), -3);
    EXPECT_EQ(session.BlockCount(), 2u);
    EXPECT_EQ(servers->cloud.count(), 0u);

    Configure([](EngineSettings& s) { s.cloudPort = 1; });  // nothing listens there
    CUserSession unconnected(kSession, kKey);
    EXPECT_FALSE(unconnected.IsConnected());
    EXPECT_EQ(unconnected.CommitData(15), -1);
}

}  // namespace

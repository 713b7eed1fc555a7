#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "p2p/net/servers/ServerWire.h"
#include "p2p/net/servers/VexoCacheClient.h"
#include "tests/p2p/servers/ServerTestSupport.h"

namespace {

using fakes::Bytes;
using Reply = fakes::FakeUdpEndpoint::Reply;
const uint8_t kPeerId[] = "VEXO0021ABCD0123ABCD";

// An answer to a query: result, a server at 127.0.0.5:7001 (or the given address and port).
Bytes Answer(const Bytes& query, uint8_t result, uint32_t address = Loopback(5), uint16_t port = 7001,
             size_t length = 60) {
    Bytes a(std::max<size_t>(length, 60), 0);
    PutBE16(a.data(), static_cast<uint16_t>(length));
    PutBE16(a.data() + 2, CACHE_QUERY_COMMAND);
    memcpy(a.data() + 4, query.data() + 4, 4);
    a[8] = result;
    memcpy(a.data() + 20, "SERVERTAIL12", 12);
    memcpy(a.data() + 32, query.data() + 28, 20);
    memcpy(a.data() + 52, &address, 4);
    uint16_t p = htons(port);
    memcpy(a.data() + 56, &p, 2);
    a[58] = 1;
    a[59] = 4;
    a.resize(length);
    return a;
}

class CacheClientTest : public ServerTest {
protected:
    void SetUp() override {
        ServerTest::SetUp();
        ASSERT_EQ(StartCacheClient(), 1);
        ASSERT_EQ(StartCacheThread(kPeerId), 1);
    }
    void TearDown() override {
        StopCacheClient();
        ServerTest::TearDown();
    }
    bool AnswerArrives(uint8_t out[CACHE_ANSWER_LENGTH], int timeoutMs = 2000) {
        return Eventually([&] { return GetCacheAnswer(out) == 1; }, timeoutMs);
    }
};

TEST(CacheAnswerParseTest, RejectsWhatIsNoWholeAnswer) {
    Bytes query(48, 0);
    Bytes good = Answer(query, 0);
    Bytes wrongCommand = good;
    wrongCommand[3] = 0x07;
    struct Case {
        const char* name;
        Bytes bytes;
        bool accepted;
    } cases[] = {{"whole", good, true},
                 {"truncated", Bytes(good.begin(), good.begin() + 59), false},
                 {"other command", wrongCommand, false},
                 {"oversized", Answer(query, 0, Loopback(5), 7001, 1025), false},
                 {"largest", Answer(query, 0, Loopback(5), 7001, 1024), true},
                 {"empty", Bytes{}, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CacheAnswer answer;
        EXPECT_EQ(ParseCacheAnswer(c.bytes.data(), c.bytes.size(), &answer), c.accepted);
    }
    CacheAnswer answer;
    ASSERT_TRUE(ParseCacheAnswer(good.data(), good.size(), &answer));
    EXPECT_EQ(answer.address, Loopback(5));
    EXPECT_EQ(ntohs(answer.port), 7001);
    EXPECT_EQ(answer.udpFlag, 1);
    EXPECT_EQ(answer.peerType, 4);
    EXPECT_EQ(memcmp(answer.idTail, "SERVERTAIL12", 12), 0);
}

TEST_F(CacheClientTest, QueryGetsTheServerFromTheDirectory) {
    servers->cacheDirectory.setHandler([](const fakes::Datagram& d) -> std::vector<Reply> {
        return {{Answer(d.bytes, 0)}};
    });
    SendCacheQuery(HashBytes(0x42).data());
    ASSERT_TRUE(servers->cacheDirectory.waitForCount(1, 2));
    Bytes query = servers->cacheDirectory.received()[0].bytes;
    ASSERT_EQ(query.size(), 48u);
    EXPECT_EQ(GetBE16(query.data()), 48);
    EXPECT_EQ(GetBE16(query.data() + 2), CACHE_QUERY_COMMAND);
    EXPECT_EQ(memcmp(query.data() + 8, kPeerId, 20), 0);
    EXPECT_EQ(Bytes(query.begin() + 28, query.end()), HashBytes(0x42));
    uint8_t answer[CACHE_ANSWER_LENGTH];
    ASSERT_TRUE(AnswerArrives(answer));
    EXPECT_EQ(Bytes(answer, answer + 60), Answer(query, 0));
    EXPECT_TRUE(Eventually([] { return GetCacheClient()->InFlightCount() == 0; }));
}

TEST_F(CacheClientTest, ResultThreeMovesTheDirectoryAndTheQueryIsResentThere) {
    fakes::FakeUdpEndpoint moved(Loopback(2));
    uint16_t movedPort = moved.port();
    servers->cacheDirectory.setHandler([&](const fakes::Datagram& d) -> std::vector<Reply> {
        return {{Answer(d.bytes, 3, Loopback(2), movedPort)}};
    });
    moved.setHandler([](const fakes::Datagram& d) -> std::vector<Reply> { return {{Answer(d.bytes, 0)}}; });
    SendCacheQuery(HashBytes(0x43).data());
    ASSERT_TRUE(Eventually([] {
        uint32_t address;
        GetCacheDirectory(&address, nullptr);
        return address == Loopback(2);
    }));
    EXPECT_EQ(GetCacheClient()->InFlightCount(), 1u);
    Advance(5001);
    uint8_t answer[CACHE_ANSWER_LENGTH];
    ASSERT_TRUE(AnswerArrives(answer));
    EXPECT_EQ(answer[8], 0);
    EXPECT_EQ(moved.count(), 1u);
    EXPECT_EQ(servers->cacheDirectory.count(), 1u);
}

TEST_F(CacheClientTest, ElevenSilentSendsDropTheQueryAndALateAnswerStillCounts) {
    SendCacheQuery(HashBytes(0x44).data());
    ASSERT_TRUE(servers->cacheDirectory.waitForCount(1, 2));
    // Resent only once more than 5 s have passed.
    Advance(5000);
    EXPECT_FALSE(servers->cacheDirectory.waitForCount(2, 0.3));
    Advance(1);
    ASSERT_TRUE(servers->cacheDirectory.waitForCount(2, 2));
    for (size_t sends = 3; sends <= 11; ++sends) {
        Advance(5001);
        ASSERT_TRUE(servers->cacheDirectory.waitForCount(sends, 2));
    }
    EXPECT_TRUE(Eventually([] { return GetCacheClient()->InFlightCount() == 0; }));
    Advance(5001);
    EXPECT_FALSE(servers->cacheDirectory.waitForCount(12, 0.3));
    auto last = servers->cacheDirectory.received().back();
    servers->cacheDirectory.sendTo(last.address, last.port, Answer(last.bytes, 0));
    uint8_t answer[CACHE_ANSWER_LENGTH];
    EXPECT_TRUE(AnswerArrives(answer));
}

TEST_F(CacheClientTest, AnswersFromForeignSendersOrOverlongAreDropped) {
    SendCacheQuery(HashBytes(0x45).data());
    ASSERT_TRUE(servers->cacheDirectory.waitForCount(1, 2));
    auto sent = servers->cacheDirectory.received()[0];
    servers->cacheDirectory.sendTo(sent.address, sent.port, Answer(sent.bytes, 0), true);
    servers->cacheDirectory.sendTo(sent.address, sent.port, Answer(sent.bytes, 0, Loopback(5), 7001, 2000));
    servers->cacheDirectory.sendTo(sent.address, sent.port, Answer(sent.bytes, 0, Loopback(5), 7001, 40));
    uint8_t answer[CACHE_ANSWER_LENGTH];
    EXPECT_FALSE(AnswerArrives(answer, 300));
    EXPECT_EQ(GetCacheClient()->InFlightCount(), 1u);
}

TEST_F(CacheClientTest, TenResendsDueHoldBackNewQueries) {
    for (uint8_t i = 0; i < 10; ++i) SendCacheQuery(HashBytes(i).data());
    ASSERT_TRUE(servers->cacheDirectory.waitForCount(10, 2));
    Advance(5001);
    SendCacheQuery(HashBytes(0xEE).data());
    ASSERT_TRUE(servers->cacheDirectory.waitForCount(21, 2));
    auto got = servers->cacheDirectory.received();
    for (size_t i = 10; i < 20; ++i) EXPECT_NE(got[i].bytes[28], 0xEE) << i;
    EXPECT_EQ(got[20].bytes[28], 0xEE);
}

}  // namespace

/*
 * Tests how the HTTP server works with an agent that fetches web media. FakeAgent records what the
 * server asks of it and returns bytes or an error reply the test has planted; the tests send real
 * requests over sockets and compare both the replies and the recorded calls. The server calls the
 * agent while the test thread runs, so the shared fields are guarded by m_lock, and tests wait for
 * a call to show up before they look at its details.
 */
#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstring>
#include <mutex>

#include "p2p/core/Sha1.h"
#include "p2p/core/Utility.h"
#include "p2p/httpserver/HttpAgentSource.h"
#include "p2p/httpserver/HttpServerMgr.h"
#include "tests/p2p/httpserver/HttpServerTestSupport.h"

namespace {

// An HTTP agent that holds what the test gives it.
class FakeAgent : public IHttpAgentSource {
public:
    int32_t ReadData(const uint8_t hash[20], uint8_t* buffer, uint64_t length, uint64_t position) override {
        std::lock_guard<std::mutex> lock(m_lock);
        // The agent holds one unbroken range, and a read is cut at its end: with 50 bytes held
        // from 100, a read of 100 at 120 returns 30, and one at 150 returns -1.
        if (memcmp(hash, heldHash, 20) != 0 || position < heldStart || position >= heldStart + held.size())
            return -1;
        const uint64_t n = std::min<uint64_t>(length, heldStart + held.size() - position);
        memcpy(buffer, held.data() + (position - heldStart), n);
        return static_cast<int32_t>(n);
    }
    int GetErrorMsg(const uint8_t hash[20], char* buffer) override {
        std::lock_guard<std::mutex> lock(m_lock);
        if (errorReply.empty() || memcmp(hash, errorHash, 20) != 0) return -1;
        // The call passes no buffer size, so a planted reply must fit the caller's buffer.
        memcpy(buffer, errorReply.data(), errorReply.size());
        return static_cast<int>(errorReply.size());
    }
    int AddTask(const std::string& request, const std::string& url, const uint8_t agentHash[20],
                int start) override {
        // The whole call is recorded under one lock, so a test that sees the new URL also finds
        // the matching request, start and hash.
        std::lock_guard<std::mutex> lock(m_lock);
        requests.push_back(request);
        urls.push_back(url);
        starts.push_back(start);
        memcpy(lastHash, agentHash, 20);
        return addResult;
    }
    // Reports no pairing and leaves the output hash unwritten.
    int GetTaskHash(const uint8_t*, uint8_t*) override { return 0; }
    void SetTaskHash(const uint8_t agentHash[20], const uint8_t taskHash[20]) override {
        std::lock_guard<std::mutex> lock(m_lock);
        memcpy(pairAgent, agentHash, 20);
        memcpy(pairTask, taskHash, 20);
    }
    void SetError(const uint8_t hash[20], const std::string& reply) {
        std::lock_guard<std::mutex> lock(m_lock);
        memcpy(errorHash, hash, 20);
        errorReply = reply;
    }
    std::vector<std::string> Urls() {
        std::lock_guard<std::mutex> lock(m_lock);
        return urls;
    }

    std::mutex m_lock;
    uint8_t heldHash[20] = {};
    uint64_t heldStart = 0;
    std::string held;
    uint8_t errorHash[20] = {};
    std::string errorReply;
    std::vector<std::string> requests, urls;
    std::vector<int> starts;
    uint8_t lastHash[20] = {};
    uint8_t pairAgent[20] = {}, pairTask[20] = {};
    std::atomic<int> addResult{1};
};

// Works out the expected agent hash apart from the server: SHA-1 over the file name, followed by
// the start as four bytes, lowest first, when it is not zero. A start of 77 appends 4D 00 00 00,
// while start=0 gives the same hash as no start at all.
std::array<uint8_t, 20> AgentHashOf(const std::string& name, uint32_t start) {
    std::string key = name;
    if (start) {
        for (int i = 0; i < 4; ++i) key.push_back(static_cast<char>(start >> (8 * i)));
    }
    std::array<uint8_t, 20> digest;
    Sha1Digest(key.data(), key.size(), digest.data());
    return digest;
}

}  // namespace

class AgentPathTest : public HttpServerTest {
protected:
    void SetUp() override {
        // The base set-up runs first because mgr is used right after it.
        HttpServerTest::SetUp();
        mgr->SetHttpAgent(&agent);
    }
    FakeAgent agent;
};

// The cases show that the query is not part of the hashed name and that the start may come from
// either start or tflvbegin.
TEST_F(AgentPathTest, WebMediumStartsTheAgentUnderItsHash) {
    struct Case {
        std::string path;
        std::string name;
        uint32_t start;
    } cases[] = {
        {"http://video.example/v/clip.flv", "clip.flv", 0},
        {"http://video.example/v/clip.mp4?start=0&x=1", "clip.mp4", 0},
        {"http://video.example/v/other.flv?start=123456", "other.flv", 123456},
        {"http://video.example/v/third.f4v?tflvbegin=77", "third.f4v", 77},
    };
    size_t started = 0;
    for (const Case& c : cases) {
        int sock = Connect();
        SendText(sock, Get(c.path));
        // Each request adds one URL, so a count above started means this case's call has arrived,
        // and back() below belongs to it.
        ASSERT_TRUE(Eventually([&] { return agent.Urls().size() > started; })) << c.path;
        ++started;
        {
            std::lock_guard<std::mutex> lock(agent.m_lock);
            EXPECT_EQ(agent.starts.back(), static_cast<int>(c.start)) << c.path;
            EXPECT_EQ(memcmp(agent.lastHash, AgentHashOf(c.name, c.start).data(), 20), 0) << c.path;
            // The agent receives the client's request head unaltered.
            EXPECT_EQ(agent.requests.back(), Get(c.path));
        }
        // The agent has accepted the job but has no bytes yet, so the client must be kept waiting
        // rather than cut off.
        EXPECT_FALSE(ClosedWithin(sock, 50)) << c.path;
        close(sock);
    }
    // A start that fails closes the connection rather than leaving the client waiting.
    agent.addResult = -1;
    EXPECT_EQ(Exchange(Get("http://video.example/other.mp4")), "");
}

TEST_F(AgentPathTest, OriginReplyIsPassedThroughUnchanged) {
    const std::string redirect =
        "HTTP/1.1 302 Found\r\nLocation: http://elsewhere.example/clip.mp4\r\n"
        "Content-Length: 0\r\n\r\n";
    // The reply is filed under the hash the server derives from the URL; under another hash
    // GetErrorMsg would answer -1.
    agent.SetError(AgentHashOf("clip.mp4", 0).data(), redirect);
    EXPECT_EQ(Exchange(Get("http://video.example/clip.mp4")), redirect);
}

// Pieces 0 and 2 are complete in the task and piece 1 exists only in the agent, so the full body
// can only come from joining both sources in the right order.
TEST_F(AgentPathTest, AgentBytesFillWhatTheTaskLacks) {
    const std::string data = Pattern(3 * FakeTaskSource::kPiece);
    source->AddTask(hash, data, true, false);
    source->CompletePiece(hash, 0);
    {
        std::lock_guard<std::mutex> lock(agent.m_lock);
        memcpy(agent.heldHash, hash, 20);  // task URLs use the task hash for the agent as well
        // Agent positions count from the start of the file, not from the start of the held bytes.
        agent.heldStart = FakeTaskSource::kPiece;
        agent.held = data.substr(FakeTaskSource::kPiece, FakeTaskSource::kPiece);
    }
    source->CompletePiece(hash, 2);
    HttpReply reply = ReadReply([&] {
        int sock = Connect();
        SendText(sock, Get(TaskPath(data.size())));
        return sock;
    }());
    EXPECT_TRUE(reply.complete);
    EXPECT_EQ(reply.body, data);
}

TEST_F(AgentPathTest, ReplaceHashSwitchesAWebMediumToItsTask) {
    const std::string data = Pattern(50000);
    source->AddTask(hash, data, true, true);
    int sock = Connect();
    SendText(sock, Get("http://video.example/v/clip.mp4"));
    // The agent's call shows that the server has worked out the agent hash for this request.
    // Replacing the hash earlier could find no connection under it and return 0, as the last line
    // does.
    ASSERT_TRUE(Eventually([&] { return !agent.Urls().empty(); }));
    const auto agentHash = AgentHashOf("clip.mp4", 0);
    EXPECT_EQ(mgr->ReplaceHash(agentHash.data(), hash), 1);
    // The same connection now gets the task's data without sending its request again.
    HttpReply reply = ReadReply(sock);
    EXPECT_EQ(reply.Status(), "HTTP/1.1 200 OK");
    EXPECT_EQ(reply.body, data);
    // The agent must be told of the pairing as well, not only the waiting connection.
    EXPECT_EQ(memcmp(agent.pairTask, hash, 20), 0);
    close(sock);
    // No client has asked for this name, so there is nothing to switch.
    EXPECT_EQ(mgr->ReplaceHash(AgentHashOf("unknown.mp4", 0).data(), hash), 0);
}

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include "p2p/core/EngineSettings.h"
#include "p2p/core/Sha1.h"
#include "p2p/core/TaskMgr.h"
#include "p2p/core/Utility.h"
#include "p2p/httpserver/HttpAgent.h"
#include "p2p/httpserver/HttpServerMgr.h"
#include "tests/p2p/httpserver/HttpServerTestSupport.h"

namespace {

// An origin web server on loopback that answers one request with scripted pieces, then closes.
class FakeOrigin {
public:
    explicit FakeOrigin(std::vector<std::string> pieces) : m_pieces(std::move(pieces)) {
        m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(0x7F000001u);
        bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
        listen(m_listener, 4);
        m_thread = std::thread([this] {
            int client = accept(m_listener, nullptr, nullptr);
            if (client < 0) return;
            char buffer[4096];
            std::string received;
            while (received.find("\r\n\r\n") == std::string::npos) {
                ssize_t n = recv(client, buffer, sizeof buffer, 0);
                if (n <= 0) break;
                received.append(buffer, static_cast<size_t>(n));
            }
            {
                std::lock_guard<std::mutex> lock(m_lock);
                m_request = received;
            }
            for (const std::string& piece : m_pieces) {
                send(client, piece.data(), piece.size(), MSG_NOSIGNAL);
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            close(client);
        });
    }
    ~FakeOrigin() {
        shutdown(m_listener, SHUT_RDWR);
        m_thread.join();
        close(m_listener);
    }
    std::string Host() const { return "127.0.0.1:" + std::to_string(port); }
    std::string Request() {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_request;
    }

    uint16_t port = 0;

private:
    std::vector<std::string> m_pieces;
    std::mutex m_lock;
    std::string m_request;
    int m_listener;
    std::thread m_thread;
};

std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

}  // namespace

class HttpAgentTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/httpagent-XXXXXX";
        folder = std::string(mkdtemp(pattern)) + "/";
        EngineSettings settings;
        settings.tempFolder = folder;
        SetEngineSettings(settings);
        Sha1Digest("clip.mp4", 8, hash);
        agent.Start();
    }
    void TearDown() override {
        agent.Stop();
        ResetEngineSettings();
        std::string command = "rm -rf '" + folder + "'";
        (void)!system(command.c_str());
    }
    std::string folder;
    uint8_t hash[20];
    CHttpAgent agent;
};

TEST_F(HttpAgentTest, ProxyRequestGoesToTheOriginAsAPath) {
    FakeOrigin origin({"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello"});
    const std::string request = "GET http://" + origin.Host() +
                                "/v/clip.mp4?k=1 HTTP/1.1\r\nHost: " + origin.Host() +
                                "\r\nX-Player: test\r\n\r\n";
    ASSERT_EQ(agent.AddTask(request, "http://" + origin.Host() + "/v/clip.mp4?k=1", hash, 0), 1);
    ASSERT_TRUE(Eventually([&] { return agent.GetDownloadedLen(hash) == 5; }));
    EXPECT_EQ(origin.Request(),
              "GET /v/clip.mp4?k=1 HTTP/1.1\r\nHost: " + origin.Host() + "\r\nX-Player: test\r\n\r\n");
    EXPECT_EQ(agent.GetFileLen(hash), 5u);
    EXPECT_EQ(FileText(agent.GetCachePath(hash)), "hello");
    EXPECT_EQ(agent.GetCachePath(hash), folder + "vexoacc/clip.mp4");
    // A second request for a complete medium starts nothing.
    EXPECT_EQ(agent.AddTask(request, "http://" + origin.Host() + "/v/clip.mp4?k=1", hash, 0), 2);
}

TEST_F(HttpAgentTest, ReplyHeadInPiecesAndMissingLength) {
    FakeOrigin origin({"HTTP/1.1 200 OK\r\nCont", "ent-Type: video/mp4\r\n", "\r\nfirst ", "second"});
    const std::string request = "GET /clip.mp4 HTTP/1.1\r\nHost: " + origin.Host() + "\r\n\r\n";
    ASSERT_EQ(agent.AddTask(request, "/clip.mp4", hash, 0), 1);
    ASSERT_TRUE(Eventually([&] { return agent.GetDownloadedLen(hash) == 12; }));
    EXPECT_EQ(agent.GetFileLen(hash), CHttpAgent::kUnknownLength);
    EXPECT_EQ(FileText(agent.GetCachePath(hash)), "first second");
}

TEST_F(HttpAgentTest, PageInPlaceOfTheMediumIsKeptForTheClient) {
    const std::string page = "HTTP/1.1 200 OK\r\nContent-Length: 21\r\n\r\n<?xml version=\"1.0\"?>";
    FakeOrigin origin({page.substr(0, 30), page.substr(30)});
    const std::string request = "GET /clip.mp4 HTTP/1.1\r\nHost: " + origin.Host() + "\r\n\r\n";
    ASSERT_EQ(agent.AddTask(request, "/clip.mp4", hash, 0), 1);
    char reply[IHttpAgentSource::kErrorReplySize];
    ASSERT_TRUE(Eventually([&] { return agent.GetErrorMsg(hash, reply) > 0; }));
    EXPECT_EQ(std::string(reply, static_cast<size_t>(agent.GetErrorMsg(hash, reply))), page);
}

TEST_F(HttpAgentTest, ChunkedReplyIsDecoded) {
    FakeOrigin origin(
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhel", "lo\r\n7\r\n, world\r\n0\r\n\r\n"});
    const std::string request = "GET /clip.mp4 HTTP/1.1\r\nHost: " + origin.Host() + "\r\n\r\n";
    ASSERT_EQ(agent.AddTask(request, "/clip.mp4", hash, 0), 1);
    ASSERT_TRUE(Eventually([&] { return agent.GetFileLen(hash) == 12; }));
    EXPECT_EQ(agent.GetDownloadedLen(hash), 12u);
    EXPECT_EQ(FileText(agent.GetCachePath(hash)), "hello, world");
}

// The origin's redirect reaches the player of the local media server exactly as the origin sent it.
class HttpAgentServerTest : public HttpServerTest {};

TEST_F(HttpAgentServerTest, RedirectIsPassedThrough) {
    const std::string redirect =
        "HTTP/1.1 302 Found\r\nLocation: http://elsewhere.example/clip.mp4\r\nContent-Length: 0\r\n\r\n";
    FakeOrigin origin({redirect.substr(0, 20), redirect.substr(20)});
    CHttpAgent agent;
    agent.Start();
    mgr->SetHttpAgent(&agent);
    const std::string response = Exchange("GET http://" + origin.Host() +
                                          "/v/clip.mp4 HTTP/1.1\r\nHost: " + origin.Host() + "\r\n\r\n");
    EXPECT_EQ(response, redirect);
    mgr->stop();
    agent.Stop();
}

TEST_F(HttpAgentTest, RangeRequestAbove4GiBIsSignedAndReadable) {
    struct Case {
        uint64_t start;
        int reqMeta;  // 1: the task cannot be set up from a seed yet, so the server sends it first
    } cases[] = {{5368709120ull, 0}, {0, 1}};
    for (const Case& c : cases) {
        FakeOrigin origin({"HTTP/1.1 206 Partial Content\r\nContent-Length: 10\r\n\r\n01234", "56789"});
        HttpAgentRequest request;
        request.address = htonl(0x7F000001u);
        request.port = htons(origin.port);
        request.linkId = 7;
        request.start = c.start;
        request.length = 10;
        uint8_t taskHash[20] = {9, 9, 9};
        ASSERT_EQ(agent.agentreqblock("/data/movie.mp4", request, taskHash), 1);
        uint8_t buffer[16] = {};
        ASSERT_TRUE(Eventually([&] { return agent.ReadData(taskHash, buffer, 10, c.start) == 10; }));
        EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 10), "0123456789");
        EXPECT_EQ(agent.ReadData(taskHash, buffer, 16, c.start + 5), 5);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 5), "56789");
        if (c.start) {
            EXPECT_EQ(agent.ReadData(taskHash, buffer, 1, c.start - 1), -1);
        }

        const std::string sent = origin.Request();
        const size_t dateAt = sent.find("\r\nDate: ") + 8;
        const std::string date = sent.substr(dateAt, sent.find("\r\n", dateAt) - dateAt);
        EXPECT_EQ(date.size(), 20u) << date;  // "YYYY-MM-DD hh:mm:ss "
        uint8_t field[1024] = {};
        memcpy(field, "/data/movie.mp4", 15);
        char key[6];
        MakeRequestKey(key, field);
        char auth[17];
        MakeRequestAuth(auth, field, c.start, date.c_str());
        const std::string expected =
            "GET /data/movie.mp4 HTTP/1.1\r\nAccept: */*\r\nAccept-Language: zh-cn\r\nUser-Agent: "
            "ios\r\nHost: "
            "127.0.0.1:" +
            std::to_string(origin.port) + "\r\nRange: bytes=" + std::to_string(c.start) + "-" +
            std::to_string(c.start + 9) +
            "\r\nType: VexoPlayerAccRequest\r\nReqMeta: " + std::to_string(c.reqMeta) + "\r\nKey: " + key +
            "\r\nAuth: " + auth + "\r\nDate: " + date + "\r\nConnection: Keep-Alive\r\n\r\n";
        EXPECT_EQ(sent, expected);
        agent.DelTask(taskHash);
    }
    CTaskMgrInterFace::FreeInstance();
}

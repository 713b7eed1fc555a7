/*
 * Runs HttpGetToFile against a loopback server to check which replies replace the target file and
 * which must leave it alone. A reply is scripted as pieces, a ScriptedHttpServer serves it to one
 * connection on its own thread, and the case then compares target.dat and the tmp folder with what
 * it expects. The fixture first gives the target old content and shortens the receive time-out to
 * 500 ms, so a wrongly replaced file shows and a stalled reply ends soon. The download returns 1
 * when the body was stored and 0 otherwise.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "p2p/core/EngineSettings.h"
#include "p2p/core/Utility.h"
#include "tests/p2p/core/EngineTestSupport.h"

namespace {

// A one-connection HTTP server on 127.0.0.1 that replies with scripted pieces, pausing between them, and
// then closes or holds the connection until it is stopped.
class ScriptedHttpServer {
public:
    struct Piece {
        std::string bytes;
        int pauseMsBefore = 0;
    };

    ScriptedHttpServer(std::vector<Piece> pieces, bool holdOpen)
        : m_pieces(std::move(pieces)), m_hold(holdOpen) {
        // The port in address stays 0, so the system picks a free one at bind() and getsockname()
        // reads it back.
        m_listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        listen(m_listener, 1);
        // Started only once the socket listens. A client that connects before accept() runs waits
        // in the backlog, so the port is usable as soon as the constructor returns.
        m_thread = std::thread([this] { serve(); });
    }
    ~ScriptedHttpServer() {
        // The flag ends the polling loops in serve() at their next round. The join comes before
        // the close because the thread may still be using the listener.
        m_stop = true;
        m_thread.join();
        close(m_listener);
    }
    uint16_t port() const { return m_port; }
    std::string request() {
        // The serving thread is the only writer of m_request, so after the join it can be read
        // without a lock. The empty thread put in its place keeps m_thread joinable: the
        // destructor joins again, and join() throws on a thread that was already joined.
        m_thread.join();
        m_thread = std::thread([] {});
        return m_request;
    }

private:
    void serve() {
        pollfd p{m_listener, POLLIN, 0};
        // Waits at most 100 rounds of 100 ms, about 10 seconds, so a client that never connects
        // cannot hang the run.
        for (int i = 0; i < 100 && !m_stop && poll(&p, 1, 100) == 0; ++i) {
        }
        if (m_stop || !(p.revents & POLLIN)) return;
        int fd = accept(m_listener, nullptr, nullptr);
        if (fd < 0) return;
        char buffer[4096];
        // The request may arrive in parts, so this reads up to the blank line that ends its
        // header.
        while (m_request.find("\r\n\r\n") == std::string::npos) {
            ssize_t n = recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            m_request.append(buffer, static_cast<size_t>(n));
        }
        for (const Piece& piece : m_pieces) {
            if (piece.pauseMsBefore)
                std::this_thread::sleep_for(std::chrono::milliseconds(piece.pauseMsBefore));
            // The client may have closed its end already. Without MSG_NOSIGNAL the send would then
            // raise SIGPIPE and end the whole test process.
            send(fd, piece.bytes.data(), piece.bytes.size(), MSG_NOSIGNAL);
        }
        // Holding: wait (bounded) until the client gives up and closes its end.
        for (int i = 0; m_hold && i < 100 && !m_stop; ++i) {
            pollfd c{fd, POLLIN, 0};
            // poll() reports data and a close alike; a recv() result of 0 or less is what ends the
            // wait.
            if (poll(&c, 1, 100) == 1 && recv(fd, buffer, sizeof buffer, 0) <= 0) break;
        }
        close(fd);
    }

    std::vector<Piece> m_pieces;
    bool m_hold;
    int m_listener = -1;
    uint16_t m_port = 0;
    std::atomic<bool> m_stop{false};
    std::string m_request;
    std::thread m_thread;
};

class HttpGet : public EngineFolderTest {
protected:
    void SetUp() override {
        // The base goes first because Path() needs root, and the time-out is changed on top of the
        // default settings.
        EngineFolderTest::SetUp();
        EngineSettings settings = *GetEngineSettings();
        settings.httpReceiveTimeoutMs = 500;
        SetEngineSettings(settings);
        WriteText(Path("target.dat"), "old target");
    }
    std::string Url(const ScriptedHttpServer& server, const std::string& path = "files/list.dat") {
        return "http://127.0.0.1:" + std::to_string(server.port()) + "/" + path;
    }
    void ExpectOldTargetAndNoLeftovers() {
        EXPECT_EQ(ReadText(Path("target.dat")), "old target");
        EXPECT_TRUE(ListFolder(root + "tmp").empty());
    }
};

TEST_F(HttpGet, OkWithLengthStoresExactlyTheBody) {
    std::string body(40000, 'b');
    // The connection stays open, so the client has to stop after counting 40000 bytes, and the
    // junk sent behind them must not reach the file.
    ScriptedHttpServer server({{"HTTP/1.1 200 OK\r\nContent-Length: 40000\r\n\r\n" + body + "trailing junk"}},
                              true);
    EXPECT_EQ(HttpGetToFile(Url(server).c_str(), Path("target.dat").c_str()), 1);
    EXPECT_EQ(ReadText(Path("target.dat")), body);
    std::string request = server.request();
    // rfind() with position 0 can match only at the very start, so this is a starts-with check.
    EXPECT_EQ(request.rfind("GET /files/list.dat HTTP/1.1\r\n", 0), 0u);
    EXPECT_NE(request.find("\r\nHost: 127.0.0.1:" + std::to_string(server.port()) + "\r\n"),
              std::string::npos);
    EXPECT_TRUE(ListFolder(root + "tmp").empty());
}

TEST_F(HttpGet, OkWithoutLengthReadsUntilClose) {
    // Without a length the close marks the end of the body, so this server must not hold the
    // connection.
    ScriptedHttpServer server({{"HTTP/1.0 200 OK\r\n\r\nfirst "}, {"second", 20}}, false);
    EXPECT_EQ(HttpGetToFile(Url(server).c_str(), Path("target.dat").c_str()), 1);
    EXPECT_EQ(ReadText(Path("target.dat")), "first second");
}

TEST_F(HttpGet, SlowRepliesWithinTheTimeOutSucceed) {
    // The pauses add up to 400 ms, below the limit of 500. The first piece ends in the middle of
    // the header, so the header too must be put together from several reads.
    ScriptedHttpServer server({{"HTTP/1.1 200 OK\r\n", 0},
                               {"Content-Length: 6\r\n\r\n", 100},
                               {"ab", 100},
                               {"cd", 100},
                               {"ef", 100}},
                              true);
    EXPECT_EQ(HttpGetToFile(Url(server).c_str(), Path("target.dat").c_str()), 1);
    EXPECT_EQ(ReadText(Path("target.dat")), "abcdef");
}

TEST_F(HttpGet, FailuresKeepTheOldTarget) {
    struct Case {
        const char* name;
        std::vector<ScriptedHttpServer::Piece> pieces;
        bool hold;
    };
    // The hold flag decides how an incomplete reply ends: by a close, or by the client's time-out.
    // A reply without a length is complete only at the close, so a stall makes it a failure. The
    // 302 row has 200 OK in a header line, which must not count as the status.
    std::vector<Case> cases = {
        {"404", {{"HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\n\r\nnot found"}}, false},
        {"200 not in the status", {{"HTTP/1.1 302 Found\r\nX-Note: 200 OK\r\n\r\n"}}, false},
        {"cut body", {{"HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n" + std::string(500, 'x')}}, false},
        {"stalled body", {{"HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n" + std::string(500, 'x')}}, true},
        {"no length, stalled", {{"HTTP/1.1 200 OK\r\n\r\npartial"}}, true},
        {"chunked",
         {{"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n"}},
         false},
        {"no header end", {{"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n"}}, false},
        {"bad length", {{"HTTP/1.1 200 OK\r\nContent-Length: -5\r\n\r\nhello"}}, false},
    };
    for (const Case& c : cases) {
        // A server takes one connection, so each row needs its own.
        ScriptedHttpServer server(c.pieces, c.hold);
        EXPECT_EQ(HttpGetToFile(Url(server).c_str(), Path("target.dat").c_str()), 0) << c.name;
        ExpectOldTargetAndNoLeftovers();
    }
}

TEST_F(HttpGet, BadUrlsAndUnreachableServersFail) {
    // In order: a scheme other than http, no host, a port where no server is expected, and a line
    // break that would add a header line to the request.
    const char* urls[] = {"ftp://127.0.0.1/x", "http:///x", "http://127.0.0.1:1/x",
                          "http://127.0.0.1:80/a\r\nX-Injected: 1"};
    for (const char* url : urls) {
        EXPECT_EQ(HttpGetToFile(url, Path("target.dat").c_str()), 0) << url;
        ExpectOldTargetAndNoLeftovers();
    }
}

}  // namespace

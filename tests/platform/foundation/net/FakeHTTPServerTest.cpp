// The fake server's wire behaviour, seen through a raw socket so that framing is checked byte for byte.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "tests/fakes/FakeHTTPServer.h"

using fakes::FakeHTTPServer;
using fakes::HTTPRequest;
using fakes::HTTPResponse;

namespace {

// A client socket connected to the server, reading with a bounded wait.
class RawClient {
public:
    // Connects over loopback, with address and port in network byte order. EXPECT is used because
    // a fatal gtest assertion cannot be used in a constructor.
    explicit RawClient(std::uint16_t port) {
        _fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        EXPECT_EQ(::connect(_fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    }
    ~RawClient() { ::close(_fd); }
    // The whole text must go out in one call; a short write fails the test. ASSERT returns from
    // this method only, so the caller carries on.
    void send(const std::string& text) {
        ASSERT_EQ(::send(_fd, text.data(), text.size(), 0), static_cast<ssize_t>(text.size()));
    }
    // Reads until `done(received)` holds, the peer closes, or 5 s pass. Sets closed() when the peer closed.
    std::string readUntil(const std::function<bool(const std::string&)>& done) {
        std::string received;
        // 500 turns of at most 10 ms give the 5 s limit. The condition is tested before each wait,
        // so data that already satisfies it ends the loop without another poll.
        for (int turn = 0; turn < 500 && !done(received); ++turn) {
            pollfd p{_fd, POLLIN, 0};
            if (::poll(&p, 1, 10) <= 0) continue;
            char buffer[4096];
            ssize_t n = ::recv(_fd, buffer, sizeof buffer, 0);
            // Zero means an orderly close and a negative value an error such as a reset; both
            // count as closed.
            if (n <= 0) {
                _closed = true;
                break;
            }
            received.append(buffer, static_cast<std::size_t>(n));
        }
        return received;
    }
    // The condition never holds, so reading ends when the peer closes or the time runs out.
    // closed() tells the two apart.
    std::string readAll() {
        return readUntil([](const std::string&) { return false; });
    }
    bool closed() const { return _closed; }

private:
    int _fd = -1;
    bool _closed = false;
};

// Copies the needle, so the returned predicate does not depend on the argument's lifetime. It
// searches everything received so far, so a match may span two reads.
auto hasText(const std::string& needle) {
    return [needle](const std::string& s) { return s.find(needle) != std::string::npos; };
}

}  // namespace

TEST(FakeHTTPServerTest, RoutesByLongestPrefixAndRecordsRequests) {
    FakeHTTPServer server;
    // This prefix also matches /api/users/7, so the 201 reply below shows that the longer route
    // won.
    server.route("/api", HTTPResponse::text(200, "api"));
    server.route("/api/users",
                 [](const HTTPRequest& r) { return HTTPResponse::text(201, "user " + r.body); });

    RawClient client(server.port());
    client.send(
        "POST /api/users/7?name=a+b&x=%26 HTTP/1.1\r\nHost: t\r\nX-Token: k1\r\nContent-Length: "
        "5\r\n\r\nhello");
    std::string reply = client.readUntil(hasText("user hello"));
    // rfind with position 0 matches only at the very start of the reply. The body "user hello" is
    // 10 bytes long, hence the length checked next.
    EXPECT_EQ(reply.rfind("HTTP/1.1 201 Created\r\n", 0), 0u) << reply;
    EXPECT_NE(reply.find("Content-Length: 10\r\n"), std::string::npos);

    // Sent on the same socket, so the server must have consumed exactly the 5 body bytes of the
    // first request to parse this one.
    client.send("GET /nothing HTTP/1.1\r\nHost: t\r\n\r\n");
    EXPECT_NE(client.readUntil(hasText("Not Found")).find("HTTP/1.1 404"), std::string::npos);

    ASSERT_EQ(server.requestCount(), 2u);
    HTTPRequest first = server.requests()[0];
    EXPECT_EQ(first.method, "POST");
    EXPECT_EQ(first.path, "/api/users/7");
    // The raw query stays encoded; queryValue() does the decoding, turning "+" into a space and
    // "%26" into "&".
    EXPECT_EQ(first.query, "name=a+b&x=%26");
    EXPECT_EQ(first.queryValue("name"), "a b");
    EXPECT_EQ(first.queryValue("x"), "&");
    // The header was sent as X-Token, so the lookup must ignore case.
    EXPECT_EQ(first.header("x-token"), "k1");
    EXPECT_EQ(first.body, "hello");
    EXPECT_EQ(server.requestCount("/nothing"), 1u);
    // Both requests came over one kept-alive connection.
    EXPECT_EQ(server.requests()[1].connectionId, first.connectionId);
    EXPECT_EQ(server.connectionCount(), 1u);
}

TEST(FakeHTTPServerTest, ChunkedRepliesAndChunkedRequests) {
    FakeHTTPServer server;
    HTTPResponse chunked = HTTPResponse::text(200, "abcdefghij");
    chunked.chunked = true;
    // Ten bytes in chunks of four give sizes 4, 4 and 2, followed by the zero-size chunk that ends
    // the body.
    chunked.chunkSize = 4;
    server.route("/c", chunked);

    RawClient client(server.port());
    client.send(
        "POST /c HTTP/1.1\r\nHost: t\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n2\r\nde\r\n0\r\n\r\n");
    std::string reply = client.readUntil(hasText("0\r\n\r\n"));
    EXPECT_NE(reply.find("Transfer-Encoding: chunked\r\n"), std::string::npos);
    // HTTP does not allow a length header together with chunked framing.
    EXPECT_EQ(reply.find("Content-Length"), std::string::npos);
    // The leading blank line ties the first chunk size to the start of the body.
    EXPECT_NE(reply.find("\r\n\r\n4\r\nabcd\r\n4\r\nefgh\r\n2\r\nij\r\n0\r\n\r\n"), std::string::npos)
        << reply;
    // The request chunks "abc" and "de" arrive joined, with their framing removed.
    EXPECT_EQ(server.lastRequest()->body, "abcde");
}

TEST(FakeHTTPServerTest, RangesEarlyCloseAndConnectionClose) {
    FakeHTTPServer server;
    HTTPResponse ranged = HTTPResponse::text(200, "0123456789");
    ranged.honourRange = true;
    server.route("/r", ranged);
    HTTPResponse cut = HTTPResponse::text(200, std::string(100, 'x'));
    // The header still announces 100 bytes, but the connection is cut after 10, which imitates a
    // broken transfer.
    cut.closeAfterBodyBytes = 10;
    server.route("/cut", cut);
    HTTPResponse once = HTTPResponse::text(200, "bye");
    once.keepAlive = false;
    server.route("/once", once);

    struct Case {
        const char* range;
        const char* status;
        const char* contentRange;
        const char* body;
    };
    // The body has bytes 0 to 9. "7-" runs to the end, "-2" means the last two and so starts at 10
    // - 2 = 8, and a start of 20 lies past the end and gives 416 with no body.
    for (const Case& c :
         {Case{"bytes=2-4", "206", "bytes 2-4/10", "234"}, Case{"bytes=7-", "206", "bytes 7-9/10", "789"},
          Case{"bytes=-2", "206", "bytes 8-9/10", "89"}, Case{"bytes=20-", "416", "bytes */10", ""}}) {
        RawClient client(server.port());
        // Asking for a close lets readAll() end with the reply and not wait out its 5 s limit.
        client.send(std::string("GET /r HTTP/1.1\r\nHost: t\r\nConnection: close\r\nRange: ") + c.range +
                    "\r\n\r\n");
        std::string reply = client.readAll();
        SCOPED_TRACE(c.range);
        // "HTTP/1.1 " takes nine characters, so the status code starts at index 9.
        EXPECT_EQ(reply.substr(9, 3), c.status);
        EXPECT_NE(reply.find(std::string("Content-Range: ") + c.contentRange + "\r\n"), std::string::npos)
            << reply;
        EXPECT_EQ(reply.substr(reply.find("\r\n\r\n") + 4), c.body);
    }

    RawClient cutClient(server.port());
    cutClient.send("GET /cut HTTP/1.1\r\nHost: t\r\n\r\n");
    std::string reply = cutClient.readAll();
    EXPECT_TRUE(cutClient.closed());
    EXPECT_NE(reply.find("Content-Length: 100\r\n"), std::string::npos);
    EXPECT_EQ(reply.substr(reply.find("\r\n\r\n") + 4), std::string(10, 'x'));

    RawClient onceClient(server.port());
    // The request does not ask for a close, so the one seen here comes from the response's
    // keepAlive setting.
    onceClient.send("GET /once HTTP/1.1\r\nHost: t\r\n\r\n");
    reply = onceClient.readAll();
    EXPECT_TRUE(onceClient.closed());
    EXPECT_NE(reply.find("Connection: close\r\n"), std::string::npos);
}

TEST(FakeHTTPServerTest, StopWakesDelayedRepliesAndClosesConnections) {
    // Held by pointer so that the test can destroy the server while the client is still connected.
    auto server = std::make_unique<FakeHTTPServer>();
    HTTPResponse slow = HTTPResponse::text(200, "late");
    slow.delay = 120;  // far beyond the test: only stop() can end it
    server->route("/slow", slow);
    RawClient client(server->port());
    client.send("GET /slow HTTP/1.1\r\nHost: t\r\n\r\n");
    // Waits until the request has been recorded; otherwise the server could be destroyed before it
    // had a reply to delay.
    ASSERT_TRUE(server->waitForRequestCount(1, 5));
    server.reset();  // joins every thread
    std::string reply = client.readAll();
    EXPECT_TRUE(client.closed());
    // The delayed reply must be dropped completely, with not even a status line sent.
    EXPECT_EQ(reply, "");
}

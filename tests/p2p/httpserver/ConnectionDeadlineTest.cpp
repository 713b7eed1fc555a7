#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "p2p/httpserver/HttpServerMgr.h"
#include "tests/p2p/httpserver/HttpServerTestSupport.h"

// Connections that never finish a request, or stay idle between requests, are closed on the engine tick.
class ConnectionDeadlineTest : public HttpServerTest {
protected:
    void SetUp() override {
        HttpServerTest::SetUp();
        data = Pattern(1000);
        source->AddTask(hash, data, true, true);
        HttpServerTimeouts timeouts;
        timeouts.headDeadlineMs = 30000;
        timeouts.idleTimeoutMs = 60000;
        timeouts.foreignHeadDeadlineMs = 5000;
        timeouts.foreignIdleTimeoutMs = 8000;
        mgr->SetTimeouts(timeouts);
        // 127.0.0.2 stands for another host of the local network.
        mgr->SetLocalClientTest([](uint32_t address) { return address == htonl(0x7F000001u); });
    }
    // Moves the virtual clock and makes the servers take a pass at once.
    void Advance(uint32_t ms) {
        clock->fetch_add(ms);
        source->CompleteUpTo(hash, data.size());
    }
    // Connections are accepted in order and one poll reports every readable one: once a later connection
    // is answered, the earlier ones are in place and what they sent before it has been read.
    void WaitAccepted() {
        int sock = Connect();
        SendText(sock, Get("/vexo.js"));
        EXPECT_TRUE(ReadReply(sock).complete);
        close(sock);
    }
    std::string data;
};

TEST_F(ConnectionDeadlineTest, RequestHeadMustCompleteInTime) {
    int silent = Connect();
    int trickle = Connect();
    int foreign = Connect(2);
    WaitAccepted();
    SendText(trickle, "GET " + TaskPath(1000) + " HTTP/1.1\r\n");
    Advance(4000);
    // Each trickled line is new data, yet the deadline runs from the head's first byte.
    SendText(trickle, "Host: 127.0.0.1\r\n");
    EXPECT_FALSE(ClosedWithin(foreign, 100));
    Advance(1000);
    EXPECT_TRUE(ClosedWithin(foreign, 3000));
    Advance(24999);
    SendText(trickle, "X-Slow: 1\r\n");
    WaitAccepted();
    EXPECT_FALSE(ClosedWithin(silent, 100));
    EXPECT_FALSE(ClosedWithin(trickle, 100));
    Advance(1);
    EXPECT_TRUE(ClosedWithin(silent, 3000));
    EXPECT_TRUE(ClosedWithin(trickle, 3000));
    close(silent);
    close(trickle);
    close(foreign);
}

TEST_F(ConnectionDeadlineTest, KeepAliveConnectionIdlesOutAfterItsResponse) {
    int sock = Connect();
    SendText(sock, Get(TaskPath(1000), "Connection: Keep-Alive\r\n"));
    HttpReply reply = ReadReply(sock);
    EXPECT_EQ(reply.body, data);
    WaitAccepted();  // the server has finished the response's pass
    // The idle time runs from the end of the response, past the head deadline, and a next request starts
    // it over.
    Advance(59999);
    EXPECT_FALSE(ClosedWithin(sock, 100));
    SendText(sock, Get(TaskPath(1000), "Connection: Keep-Alive\r\nRange: bytes=10-19\r\n"));
    reply = ReadReply(sock);
    EXPECT_EQ(reply.body, data.substr(10, 10));
    WaitAccepted();
    Advance(59999);
    EXPECT_FALSE(ClosedWithin(sock, 100));
    Advance(1);
    EXPECT_TRUE(ClosedWithin(sock, 3000));
    close(sock);
}

TEST_F(ConnectionDeadlineTest, ConnectionKeptAfterADocumentIdlesOut) {
    int sock = Connect();
    SendText(sock, Get("/crossdomain.xml"));
    EXPECT_TRUE(ReadReply(sock).complete);
    WaitAccepted();
    Advance(59999);
    EXPECT_FALSE(ClosedWithin(sock, 100));
    Advance(1);
    EXPECT_TRUE(ClosedWithin(sock, 3000));
    close(sock);
}

TEST_F(ConnectionDeadlineTest, HeadBegunAfterAResponseHasTheHeadDeadline) {
    int sock = Connect();
    SendText(sock, Get(TaskPath(1000), "Connection: Keep-Alive\r\n"));
    EXPECT_EQ(ReadReply(sock).body, data);
    WaitAccepted();
    Advance(10000);
    SendText(sock, "GET " + TaskPath(1000) + " HTTP/1.1\r\n");
    WaitAccepted();
    Advance(29999);
    EXPECT_FALSE(ClosedWithin(sock, 100));
    Advance(1);
    EXPECT_TRUE(ClosedWithin(sock, 3000));
    close(sock);
}

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <vector>

#include "p2p/core/SpeedCounter.h"
#include "p2p/httpserver/HttpServer.h"
#include "p2p/httpserver/HttpServerMgr.h"
#include "tests/p2p/httpserver/HttpServerTestSupport.h"

namespace {

// Reads what is there within the time, without waiting for more.
std::string ReadFor(int sock, int milliseconds) {
    std::string all;
    pollfd entry{sock, POLLIN, 0};
    char buffer[65536];
    while (poll(&entry, 1, milliseconds) > 0) {
        ssize_t n = recv(sock, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n <= 0) break;
        all.append(buffer, static_cast<size_t>(n));
        milliseconds = 50;
    }
    return all;
}

std::string StatusOf(const std::string& response) { return response.substr(0, response.find("\r\n")); }

}  // namespace

class StreamingTest : public HttpServerTest {};

TEST_F(StreamingTest, WaitsForLengthAndPiecesThenStreams) {
    const std::string data = Pattern(5 * FakeTaskSource::kPiece + 123);
    source->AddTask(hash, data, false, false);
    int sock = Connect();
    SendText(sock, Get(TaskPath(data.size())));
    // No header while the length is unknown, and none while no data is there.
    EXPECT_EQ(ReadFor(sock, 200), "");
    source->SetLengthKnown(hash);
    EXPECT_EQ(ReadFor(sock, 200), "");

    source->CompleteUpTo(hash, 2 * FakeTaskSource::kPiece);
    std::string received;
    while (received.find("\r\n\r\n") == std::string::npos ||
           received.size() - received.find("\r\n\r\n") - 4 < 2 * FakeTaskSource::kPiece) {
        std::string more = ReadFor(sock, 5000);
        ASSERT_FALSE(more.empty()) << "stalled at " << received.size();
        received += more;
    }
    const size_t bodyAt = received.find("\r\n\r\n") + 4;
    EXPECT_NE(received.find("Content-Length: " + std::to_string(data.size()) + "\r\n"), std::string::npos);
    // Exactly the completed pieces, then it waits again.
    EXPECT_EQ(received.substr(bodyAt), data.substr(0, 2 * FakeTaskSource::kPiece));
    EXPECT_EQ(ReadFor(sock, 100), "");

    source->CompleteUpTo(hash, data.size());
    received += ReadUntilClose(sock);
    EXPECT_EQ(received.substr(bodyAt), data);
    close(sock);
}

TEST_F(StreamingTest, AWaitingReaderIsLookedAtOnEverySendStep) {
    const std::string data = Pattern(3 * FakeTaskSource::kPiece);
    source->AddTask(hash, data, true, false);
    int sock = Connect();
    SendText(sock, Get(TaskPath(data.size())));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const int before = source->Reads();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // The send step runs at least every 20 ms and asks the task for its data each time (about 25 looks
    // here), not only when the task reports new data.
    EXPECT_GT(source->Reads() - before, 5);
    source->CompleteUpTo(hash, data.size());
    HttpReply reply = ReadReply(sock);
    EXPECT_EQ(reply.body, data);
    close(sock);
}

// A connection that drained its chunk and has more to send gets its next pass without waiting for the
// poll's 20 ms time-out (paced to one chunk a poll it would carry about 800 KB/s, less than a high-rate
// video plays); at least one poll in every sixteen passes still looks for requests.
TEST_F(StreamingTest, AConnectionThatDrainsItsChunkIsServedAgainWithoutWaitingForThePoll) {
    const std::string data = Pattern(64 * FakeTaskSource::kPiece);
    source->AddTask(hash, data, true, true);
    int sock = Connect();
    SendText(sock, Get(TaskPath(data.size())));
    EXPECT_EQ(ReadReply(sock).body, data);
    close(sock);
    uint64_t steps = 0, polls = 0;
    mgr->LoopCounts(&steps, &polls);
    EXPECT_GT(steps, 2 * polls);
    EXPECT_LE(steps, CHttpServer::kPassesPerPoll * (polls + mgr->ServerCount()));
}

// Every connection is polled for reads and errors only (POLLIN, POLLERR, POLLHUP, POLLNVAL), whether it
// waits for a request, for task data, or for a client that stopped reading; a client that closes while its
// data is awaited is still noticed through the read.
TEST_F(StreamingTest, ConnectionsArePolledForReadsAndErrorsOnly) {
    constexpr size_t kMiB = 1024 * 1024;
    const std::string data = Pattern(40 * kMiB);
    source->AddTask(hash, data, true, false);
    source->CompleteUpTo(hash, 32 * kMiB);
    const int stalled = Connect();  // reads nothing of a long complete range
    SendText(stalled, Get(TaskPath(data.size())));
    const int waiting = Connect();  // asks for bytes not downloaded yet
    SendText(waiting, Get(TaskPath(data.size()), "Range: bytes=" + std::to_string(36 * kMiB) + "-\r\n"));
    EXPECT_EQ(StatusOf(ReadFor(waiting, 5000)), "HTTP/1.1 206 Partial content");
    const int idle = Connect();  // no request yet
    uint64_t steps = 0, polls = 0;
    mgr->LoopCounts(&steps, &polls);
    const uint64_t before = polls;
    ASSERT_TRUE(Eventually([&] {
        mgr->LoopCounts(&steps, &polls);
        return polls > before + 2 && mgr->ConnectionPollEvents().size() == 3;
    }));
    for (short events : mgr->ConnectionPollEvents()) EXPECT_EQ(events, POLLIN | POLLERR | POLLHUP | POLLNVAL);

    close(waiting);
    EXPECT_TRUE(Eventually([&] { return mgr->ConnectionPollEvents().size() == 2; }));
    close(stalled);
    close(idle);
}

// Bytes sent while a response waits for its data are kept for after it; once they fill the request buffer
// the connection is no longer polled for reads, and the response still goes out whole.
TEST_F(StreamingTest, RequestBufferFilledDuringAResponseLeavesTheResponseWhole) {
    const std::string data = Pattern(2 * FakeTaskSource::kPiece);
    source->AddTask(hash, data, true, false);
    source->CompleteUpTo(hash, FakeTaskSource::kPiece);
    const int sock = Connect();
    // Every request is kept alive and well formed, so the server never closes the connection with bytes of
    // the client unread (a close like that resets it and can take the response's tail with it).
    const auto request = [&](size_t padding) {
        return Get(TaskPath(data.size()), "Connection: keep-alive\r\nRange: bytes=" +
                                              std::to_string(FakeTaskSource::kPiece) + "-\r\nX-Padding: " +
                                              std::string(padding, 'p') + "\r\n");
    };
    SendText(sock, request(0));
    std::string received = ReadFor(sock, 5000);
    EXPECT_EQ(StatusOf(received), "HTTP/1.1 206 Partial content");
    uint64_t steps = 0, polls = 0;
    mgr->LoopCounts(&steps, &polls);
    const uint64_t before = polls;
    // Two more requests, together 1000 bytes more than the request buffer holds.
    const size_t bare = request(0).size();
    SendText(sock, request(3000) + request(CHttpServer::kMaxRequest + 1000 - (bare + 3000) - bare));
    ASSERT_TRUE(Eventually([&] {
        mgr->LoopCounts(&steps, &polls);
        return polls > before + 3;
    }));
    EXPECT_EQ(mgr->ConnectionPollEvents(), std::vector<short>{POLLERR | POLLHUP | POLLNVAL});
    source->CompleteUpTo(hash, data.size());
    ASSERT_NE(received.find("\r\n\r\n"), std::string::npos);
    const size_t bodyStart = received.find("\r\n\r\n") + 4;
    char buffer[65536];
    while (received.size() - bodyStart < data.size() - FakeTaskSource::kPiece) {
        const ssize_t n = recv(sock, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        received.append(buffer, static_cast<size_t>(n));
    }
    // The answers to the two later requests follow the body.
    const std::string body = received.substr(bodyStart, data.size() - FakeTaskSource::kPiece);
    ASSERT_EQ(body.size(), data.size() - FakeTaskSource::kPiece);
    EXPECT_TRUE(body == data.substr(FakeTaskSource::kPiece));
    close(sock);
}

// Each pass of the send step reads at most one 16 KiB chunk for a connection, after looking up the file's
// length.
TEST_F(StreamingTest, EachSendStepReadsOneChunk) {
    const std::string data = Pattern(10 * CHttpServer::kChunkSize + 1);
    source->AddTask(hash, data, true, true);
    const int readsBefore = source->Reads(), looksBefore = source->LengthLooks();
    int sock = Connect();
    SendText(sock, Get(TaskPath(data.size())));
    EXPECT_EQ(ReadReply(sock).body, data);
    close(sock);
    const int reads = source->Reads() - readsBefore;
    EXPECT_EQ(reads, 11);
    EXPECT_LE(reads, source->LengthLooks() - looksBefore);
}

TEST_F(StreamingTest, KeepAliveServesASecondRequest) {
    const std::string data = Pattern(40000);
    source->AddTask(hash, data, true, true);
    int sock = Connect();
    SendText(sock, Get(TaskPath(data.size()), "Connection: keep-alive\r\n"));
    HttpReply first = ReadReply(sock);
    EXPECT_EQ(first.Header("Connection"), "keep-alive");
    EXPECT_EQ(first.body, data);
    EXPECT_FALSE(ClosedWithin(sock, 100));
    SendText(sock, Get(TaskPath(data.size()), "Connection: Keep-Alive\r\nRange: bytes=30000-\r\n"));
    HttpReply second = ReadReply(sock);
    EXPECT_EQ(second.Status(), "HTTP/1.1 206 Partial content");
    EXPECT_EQ(second.Header("Connection"), "Keep-Alive");
    EXPECT_EQ(second.body, data.substr(30000));
    close(sock);
    // Without keep-alive the connection ends after the last byte.
    sock = Connect();
    SendText(sock, Get(TaskPath(data.size())));
    EXPECT_EQ(ReadReply(sock).body, data);
    EXPECT_TRUE(ClosedWithin(sock, 5000));
    close(sock);
}

TEST_F(StreamingTest, ClientThatStopsReadingKeepsItsConnection) {
    const std::string data = Pattern(32 * 1024 * 1024);
    source->AddTask(hash, data, true, true);
    int sock = Connect();
    SendText(sock, Get(TaskPath(data.size())));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(ClosedWithin(sock, 0));
    HttpReply reply = ReadReply(sock);
    EXPECT_TRUE(reply.complete);
    EXPECT_EQ(reply.body, data);
    close(sock);
}

TEST_F(StreamingTest, SixtyFourthConnectionStartsAnotherServerRetiredWhenEmpty) {
    const std::string data = Pattern(100);
    source->AddTask(hash, data, true, true);
    std::vector<int> socks;
    // The first server's slot 0 is the listening socket: 63 connections fill it.
    for (int i = 0; i < 63; ++i) socks.push_back(Connect());
    // A complete request on the last one shows every earlier one has been placed.
    SendText(socks.back(), Get(TaskPath(100), "Connection: Keep-Alive\r\n"));
    ReadReply(socks.back());
    EXPECT_EQ(mgr->ServerCount(), 1u);
    socks.push_back(Connect());
    SendText(socks.back(), Get(TaskPath(100), "Connection: Keep-Alive\r\n"));
    HttpReply reply = ReadReply(socks.back());
    EXPECT_EQ(reply.body, data);
    EXPECT_EQ(mgr->ServerCount(), 2u);
    // Once its connections are gone the extra server and its thread go too; the first one stays.
    for (int s : socks) close(s);
    EXPECT_TRUE(Eventually([&] { return mgr->ServerCount() == 1; }, 5000));
    EXPECT_EQ(StatusOf(Exchange(Get(TaskPath(100)))), "HTTP/1.1 200 OK");
}

TEST_F(StreamingTest, SendSpeedCoversTheLastTenSeconds) {
    const std::string data = Pattern(100000);
    source->AddTask(hash, data, true, true);
    EXPECT_GT(Exchange(Get(TaskPath(data.size()))).size(), data.size());
    // Only task bytes count, not the header.
    EXPECT_EQ(mgr->GetSendSpeed(), 10000u);
    // The engine's speed counter takes the bytes out again once their samples are ten seconds old.
    CSpeedCounter* counter = CSpeedCounter::Instance();
    clock->fetch_add(9999);
    EXPECT_EQ(counter->Expire(), 0);
    EXPECT_EQ(mgr->GetSendSpeed(), 10000u);
    clock->fetch_add(1);
    EXPECT_GT(counter->Expire(), 0);
    EXPECT_EQ(mgr->GetSendSpeed(), 0u);

    // A manager that goes away takes its samples along: none is left whose action would reach it.
    EXPECT_GT(Exchange(Get(TaskPath(data.size()))).size(), data.size());
    EXPECT_EQ(mgr->GetSendSpeed(), 10000u);
    EXPECT_GT(counter->Count(), 0u);
    mgr.reset();
    EXPECT_EQ(counter->Count(), 0u);
    clock->fetch_add(10000);
    EXPECT_EQ(counter->Expire(), 0);
}

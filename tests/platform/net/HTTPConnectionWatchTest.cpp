#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <vector>

#include "platform/net/HTTPConnectionWatch.h"

using platform::HTTPConnectionWatch;
using namespace std::chrono_literals;

namespace {

// Loopback connections: the watch holds the server's end, the test plays the client with the other.
class HTTPConnectionWatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ASSERT_EQ(::listen(listener, 16), 0);
        ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
        port = address.sin_port;
    }
    void TearDown() override {
        for (int fd : fds) ::close(fd);
        ::close(listener);
    }
    // The server's end of a fresh connection; `client` receives the other.
    int pair(int* client) {
        *client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = port;
        EXPECT_EQ(::connect(*client, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        const int server = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        EXPECT_GE(server, 0);
        fds.push_back(*client);
        fds.push_back(server);
        return server;
    }
    // Whether the server's end was shut down: the client reads the end of its stream.
    static bool shutDown(int client) {
        char c;
        return ::recv(client, &c, 1, MSG_DONTWAIT) == 0;
    }
    HTTPConnectionWatch::Limits limits() const {
        HTTPConnectionWatch::Limits l;
        l.connections = 6;
        l.perAddress = 4;
        l.reservedForNewAddresses = 2;
        l.headTimeout = 30s;
        l.hangUpGrace = 200ms;
        return l;
    }
    int listener = -1;
    in_port_t port = 0;
    std::vector<int> fds;
    const HTTPConnectionWatch::Clock::time_point t0 = HTTPConnectionWatch::Clock::now();
};

TEST_F(HTTPConnectionWatchTest, AdmitsByAddressAndKeepsTheLastSlotsForAddressesHoldingNone) {
    HTTPConnectionWatch watch(limits());
    ASSERT_TRUE(watch.isValid());
    using A = HTTPConnectionWatch::Admission;
    struct Step {
        const char* address;
        A expected;
    } steps[] = {
        {"10.0.0.2", A::Admitted}, {"10.0.0.2", A::Admitted}, {"10.0.0.2", A::Admitted},
        {"10.0.0.2", A::Admitted},
        {"10.0.0.2", A::AddressAtLimit},  // its own limit
        {"10.0.0.3", A::Admitted},        // takes a reserved slot: it held none
        {"10.0.0.3", A::ServerBusy},      // holds one now, and only reserved slots are left
        {"10.0.0.4", A::Admitted},        // the last slot
        {"10.0.0.5", A::ServerBusy},      // none left
    };
    std::vector<int> servers;
    for (const Step& step : steps) {
        int client;
        int server = pair(&client);
        EXPECT_EQ(watch.admit(server, step.address, t0), step.expected) << step.address;
        if (step.expected == A::Admitted) servers.push_back(server);
    }
    EXPECT_TRUE(watch.isFull());
    // A connection that ends frees its slot and its address's count.
    watch.forget(servers[0]);
    EXPECT_FALSE(watch.isFull());
    int client;
    EXPECT_EQ(watch.admit(pair(&client), "10.0.0.2", t0), A::ServerBusy);
    EXPECT_EQ(watch.admit(pair(&client), "10.0.0.6", t0), A::Admitted);
}

TEST_F(HTTPConnectionWatchTest, HangUpWhileTheHeadIsAwaitedShutsTheConnectionAfterAShortGrace) {
    HTTPConnectionWatch watch(limits());
    int pendingClient, servedClient;
    const int pending = pair(&pendingClient);
    const int served = pair(&servedClient);
    ASSERT_EQ(watch.admit(pending, "10.0.0.2", t0), HTTPConnectionWatch::Admission::Admitted);
    ASSERT_EQ(watch.admit(served, "10.0.0.2", t0), HTTPConnectionWatch::Admission::Admitted);
    watch.headArrived(served);
    // Both clients send part of a request and hang up (half-close: their ends stay readable here).
    for (int client : {pendingClient, servedClient}) {
        ASSERT_EQ(::send(client, "GET / HT", 8, MSG_NOSIGNAL), 8);
        ::shutdown(client, SHUT_WR);
    }
    EXPECT_EQ(watch.process(t0), 201);  // the grace, in milliseconds and a little
    EXPECT_FALSE(shutDown(pendingClient));
    watch.process(t0 + 200ms);
    EXPECT_TRUE(shutDown(pendingClient));
    // The one whose head had arrived is being served: its hang-up is the serving thread's to see.
    EXPECT_FALSE(shutDown(servedClient));
    // Once its reply is sent it waits for another head, which can no longer come.
    watch.requestDone(served, t0 + 1s);
    watch.process(t0 + 1s);
    watch.process(t0 + 1s + 200ms);
    EXPECT_TRUE(shutDown(servedClient));
}

TEST_F(HTTPConnectionWatchTest, HeadDeadlineIsNotExtendedByTricklingAndRestartsAfterAReply) {
    HTTPConnectionWatch watch(limits());
    int trickleClient, keptClient;
    const int trickle = pair(&trickleClient);
    const int kept = pair(&keptClient);
    ASSERT_EQ(watch.admit(trickle, "10.0.0.2", t0), HTTPConnectionWatch::Admission::Admitted);
    ASSERT_EQ(watch.admit(kept, "10.0.0.3", t0), HTTPConnectionWatch::Admission::Admitted);
    // One finishes a request at 20 s and waits for the next; the other sends a header line now and then.
    watch.headArrived(kept);
    watch.requestDone(kept, t0 + 20s);
    for (auto at : {5s, 15s, 25s}) {
        ASSERT_EQ(::send(trickleClient, "X-A: 1\r\n", 8, MSG_NOSIGNAL), 8);
        watch.process(t0 + at);
        EXPECT_FALSE(shutDown(trickleClient));
    }
    watch.process(t0 + 30s);
    EXPECT_TRUE(shutDown(trickleClient));
    EXPECT_FALSE(shutDown(keptClient));
    watch.process(t0 + 50s);
    EXPECT_TRUE(shutDown(keptClient));
    // Shut down but not yet let go by the pool: the slot stays counted until it is.
    EXPECT_EQ(watch.count(), 2u);
    watch.forget(trickle);
    watch.forget(kept);
    EXPECT_EQ(watch.count(), 0u);
    EXPECT_EQ(watch.process(t0 + 60s), -1);
}

TEST_F(HTTPConnectionWatchTest, ADescriptorClosedBehindItsBackIsDroppedNotShutDown) {
    HTTPConnectionWatch watch(limits());
    int client;
    const int server = pair(&client);
    ASSERT_EQ(watch.admit(server, "10.0.0.2", t0), HTTPConnectionWatch::Admission::Admitted);
    // The number now names another socket (the pool closed the first without saying so).
    int otherClient;
    const int other = pair(&otherClient);
    ASSERT_EQ(::dup2(other, server), server);
    watch.process(t0 + 31s);
    EXPECT_FALSE(shutDown(otherClient));
    EXPECT_EQ(watch.count(), 0u);
}

}  // namespace

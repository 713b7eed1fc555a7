#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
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
    // Whether the server's end was shut down or closed: the client reads the end of its stream or a reset.
    static bool shutDown(int client) {
        char c;
        const ssize_t n = ::recv(client, &c, 1, MSG_DONTWAIT);
        return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
    }
    HTTPConnectionWatch::Limits limits() const {
        HTTPConnectionWatch::Limits l;
        l.connections = 6;
        l.perAddress = 4;
        l.reservedForNewAddresses = 2;
        l.headTimeout = 30s;
        l.hangUpGrace = 200ms;
        l.parked = 1;
        return l;
    }
    int listener = -1;
    in_port_t port = 0;
    std::vector<int> fds;
    const HTTPConnectionWatch::Clock::time_point t0 = HTTPConnectionWatch::Clock::now();
};

TEST_F(HTTPConnectionWatchTest, AdmitsByAddressKeepsTheLastSlotsForNewAddressesAndParksTheRest) {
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
        {"10.0.0.3", A::Parked},          // holds one now, and only reserved slots are left
        {"10.0.0.4", A::Admitted},        // the last slot
        {"10.0.0.5", A::ServerBusy},      // no slot, and the one parking place is taken
    };
    std::vector<int> admitted;
    int parked = -1;
    for (const Step& step : steps) {
        int client;
        int server = pair(&client);
        EXPECT_EQ(watch.admit(server, step.address, t0), step.expected) << step.address;
        if (step.expected == A::Admitted) admitted.push_back(server);
        if (step.expected == A::Parked) parked = server;
    }
    EXPECT_TRUE(watch.isFull());
    EXPECT_EQ(watch.count(), 6u);
    // The parked connection is served once an ordinary slot frees, not a reserved one.
    watch.forget(admitted[0]);
    watch.forget(admitted[1]);
    EXPECT_TRUE(watch.unpark().empty());
    watch.forget(admitted[2]);
    const auto ready = watch.unpark();
    ASSERT_EQ(ready.size(), 1u);
    EXPECT_EQ(ready[0].fd, parked);
    EXPECT_EQ(watch.count(), 4u);
    EXPECT_FALSE(watch.isFull());
    int client;
    EXPECT_EQ(watch.admit(pair(&client), "10.0.0.6", t0), A::Admitted);
}

TEST_F(HTTPConnectionWatchTest, ParkedConnectionWithoutAWholeHeadGivesWayAndOneWithItWaits) {
    auto l = limits();
    l.connections = 1;
    l.reservedForNewAddresses = 0;
    l.parked = 1;
    l.parkedHeadTime = 2s;
    HTTPConnectionWatch watch(l);
    int client;
    ASSERT_EQ(watch.admit(pair(&client), "10.0.0.2", t0), HTTPConnectionWatch::Admission::Admitted);
    int slowClient, readyClient;
    const int slow = pair(&slowClient);
    ASSERT_EQ(::send(slowClient, "GET / HTTP/1.1\r\n", 16, MSG_NOSIGNAL), 16);
    ASSERT_EQ(watch.admit(slow, "10.0.0.2", t0), HTTPConnectionWatch::Admission::Parked);
    EXPECT_EQ(watch.evictParked(t0 + 1s), -1);  // just arrived
    EXPECT_EQ(watch.evictParked(t0 + 2s), slow);
    EXPECT_EQ(watch.parkedCount(), 0u);
    const int ready = pair(&readyClient);
    ASSERT_EQ(::send(readyClient, "GET / HTTP/1.1\r\n\r\n", 18, MSG_NOSIGNAL), 18);
    ASSERT_EQ(watch.admit(ready, "10.0.0.2", t0), HTTPConnectionWatch::Admission::Parked);
    EXPECT_EQ(watch.evictParked(t0 + 10s), -1);
    // Still unserved at the head's deadline, it is closed here: it was never handed over.
    fds.erase(std::find(fds.begin(), fds.end(), ready));
    watch.process(t0 + 30s);
    EXPECT_TRUE(shutDown(readyClient));
    EXPECT_EQ(watch.parkedCount(), 0u);
}

TEST_F(HTTPConnectionWatchTest, HangUpWhileTheRequestIsAwaitedShutsTheConnectionAfterAShortGrace) {
    HTTPConnectionWatch watch(limits());
    int headClient, bodyClient, servedClient;
    const int head = pair(&headClient);   // its request head has not come whole
    const int body = pair(&bodyClient);   // its body is being read
    const int served = pair(&servedClient);  // its whole request was read and is being answered
    for (int fd : {head, body, served})
        ASSERT_EQ(watch.admit(fd, "10.0.0.2", t0), HTTPConnectionWatch::Admission::Admitted);
    watch.headArrived(body);
    watch.headArrived(served);
    watch.requestReceived(served);
    // Each client sends part of something and hangs up (half-close: its end stays readable here).
    for (int client : {headClient, bodyClient, servedClient}) {
        ASSERT_EQ(::send(client, "GET / HT", 8, MSG_NOSIGNAL), 8);
        ::shutdown(client, SHUT_WR);
    }
    EXPECT_EQ(watch.process(t0), 201);  // the grace, in milliseconds and a little
    EXPECT_FALSE(shutDown(headClient));
    watch.process(t0 + 200ms);
    EXPECT_TRUE(shutDown(headClient));
    EXPECT_TRUE(shutDown(bodyClient));
    // The one being answered is the serving thread's to see.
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
    watch.requestReceived(kept);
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

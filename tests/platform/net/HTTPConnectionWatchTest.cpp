#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/tcp.h>  // the kernel's tcp_info, with the byte counts the C library's lacks
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <string>
#include <thread>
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
    // The server's end of a fresh connection; `client` receives the other, with a receive buffer of that
    // many bytes when one is given.
    int pair(int* client, int receiveBuffer = 0) {
        *client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (receiveBuffer > 0)
            ::setsockopt(*client, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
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
    // A fresh connection the watch serves (from 10.0.0.2).
    int servedPair(HTTPConnectionWatch& watch, int* client) {
        const int server = pair(client);
        EXPECT_EQ(watch.admit(server, "10.0.0.2", t0), HTTPConnectionWatch::Admission::Admitted);
        return server;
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
    // Two slots, none reserved, and three waiting places; an address served nothing waits half a second,
    // and the full room stands still after a fifth of one.
    HTTPConnectionWatch::Limits smallRoom() const {
        auto l = limits();
        l.connections = 2;
        l.reservedForNewAddresses = 0;
        l.parked = 3;
        l.parkedWait = 500ms;
        l.roomStandsStill = 200ms;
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
    EXPECT_TRUE(watch.unpark(t0).empty());
    watch.forget(admitted[2]);
    const auto ready = watch.unpark(t0);
    ASSERT_EQ(ready.size(), 1u);
    EXPECT_EQ(ready[0].fd, parked);
    EXPECT_EQ(watch.count(), 4u);
    EXPECT_FALSE(watch.isFull());
    int client;
    EXPECT_EQ(watch.admit(pair(&client), "10.0.0.6", t0), A::Admitted);
}

TEST_F(HTTPConnectionWatchTest, WithTheWaitingRoomFullTheLongestWaitingGivesWayToANewcomer) {
    auto l = limits();
    l.connections = 1;
    l.reservedForNewAddresses = 0;
    l.parked = 2;
    l.parkedHeadTime = 2s;
    HTTPConnectionWatch watch(l);
    int client;
    ASSERT_EQ(watch.admit(pair(&client), "10.0.0.2", t0), HTTPConnectionWatch::Admission::Admitted);
    // One has sent a whole head, the one after it only part of one.
    int readyClient, slowClient, lateClient;
    const int ready = pair(&readyClient);
    const int slow = pair(&slowClient);
    ASSERT_EQ(::send(readyClient, "GET / HTTP/1.1\r\n\r\n", 18, MSG_NOSIGNAL), 18);
    ASSERT_EQ(::send(slowClient, "GET / HTTP/1.1\r\n", 16, MSG_NOSIGNAL), 16);
    ASSERT_EQ(watch.admit(ready, "10.0.0.2", t0), HTTPConnectionWatch::Admission::Parked);
    ASSERT_EQ(watch.admit(slow, "10.0.0.2", t0), HTTPConnectionWatch::Admission::Parked);
    // No newcomer waits: a full room of an address that is served keeps waiting, heads whole or not (a
    // burst whose clients connect before they send waits its turn).
    EXPECT_EQ(watch.evictParked(t0 + 10s), -1);
    // A newcomer waits to be accepted: the one quiet without a head goes first, though it came later.
    EXPECT_EQ(watch.giveWayAtDoor(t0 + 2s), slow);
    EXPECT_EQ(watch.giveWayAtDoor(t0 + 2s), -1);  // there is room now
    // The room full again: the longest-waiting gives way, whole head or not.
    const int late = pair(&lateClient);
    ASSERT_EQ(::send(lateClient, "GET / HTTP/1.1\r\n\r\n", 18, MSG_NOSIGNAL), 18);
    ASSERT_EQ(watch.admit(late, "10.0.0.2", t0 + 2s), HTTPConnectionWatch::Admission::Parked);
    EXPECT_EQ(watch.giveWayAtDoor(t0 + 2s), ready);
    // Still unserved at the head's deadline, it is closed here: it was never handed over.
    fds.erase(std::find(fds.begin(), fds.end(), late));
    watch.process(t0 + 40s);
    EXPECT_TRUE(shutDown(lateClient));
    EXPECT_EQ(watch.parkedCount(), 0u);
}

TEST_F(HTTPConnectionWatchTest, AKeptConnectionIdleBetweenRequestsGivesItsSlotToAParkedOne) {
    auto l = limits();
    l.connections = 3;
    l.reservedForNewAddresses = 0;
    l.parked = 2;
    HTTPConnectionWatch watch(l);
    int freshClient, keptClient, nextClient, parkedClient;
    servedPair(watch, &freshClient);  // has not sent its first request yet
    const int kept = servedPair(watch, &keptClient);    // served one, idle since
    const int next = servedPair(watch, &nextClient);    // served one, idle longer, its next head arriving
    for (auto [fd, at] : {std::pair{kept, 5s}, std::pair{next, 1s}}) {
        watch.headArrived(fd, t0 + at);
        watch.requestReceived(fd);
        watch.replyStarted(fd, t0 + at);
        watch.requestDone(fd, t0 + at);
    }
    ASSERT_EQ(::send(nextClient, "GET / HT", 8, MSG_NOSIGNAL), 8);
    // Nobody waits: the idle keep their slots.
    watch.yieldIdle(t0 + 10s);
    EXPECT_FALSE(shutDown(keptClient));
    const int parked = pair(&parkedClient);
    ASSERT_EQ(watch.admit(parked, "10.0.0.2", t0 + 10s), HTTPConnectionWatch::Admission::Parked);
    watch.yieldIdle(t0 + 10s);
    watch.yieldIdle(t0 + 10s);  // one is going already: enough for the one waiting
    EXPECT_TRUE(shutDown(keptClient));
    EXPECT_FALSE(shutDown(freshClient));
    EXPECT_FALSE(shutDown(nextClient));
    // Its slot is free at once, though the pool has yet to let it go: the parked one takes it.
    const auto ready = watch.unpark(t0);
    ASSERT_EQ(ready.size(), 1u);
    EXPECT_EQ(ready[0].fd, parked);
    watch.forget(kept);
    EXPECT_EQ(watch.count(), 3u);
}

TEST_F(HTTPConnectionWatchTest, WaitingRoomIsSharedFairlyAndANewAddressIsAnsweredSoon) {
    HTTPConnectionWatch watch(smallRoom());
    using A = HTTPConnectionWatch::Admission;
    // Every connection has sent its whole head.
    auto connection = [&] {
        int client;
        const int server = pair(&client);
        EXPECT_EQ(::send(client, "GET / HTTP/1.1\r\n\r\n", 18, MSG_NOSIGNAL), 18);
        return server;
    };
    const int a1 = connection(), a2 = connection(), a3 = connection(), b1 = connection(), a4 = connection();
    ASSERT_EQ(watch.admit(a1, "10.0.0.2", t0), A::Admitted);
    ASSERT_EQ(watch.admit(a2, "10.0.0.2", t0), A::Admitted);
    ASSERT_EQ(watch.admit(a3, "10.0.0.2", t0), A::Parked);
    ASSERT_EQ(watch.admit(b1, "10.0.0.3", t0), A::Parked);
    ASSERT_EQ(watch.admit(a4, "10.0.0.2", t0), A::Parked);
    // The slot that frees goes to the address served nothing, though another came before it.
    watch.forget(a1);
    const auto ready = watch.unpark(t0);
    ASSERT_EQ(ready.size(), 1u);
    EXPECT_EQ(ready[0].fd, b1);
    // The room full again, the address with more than its share of it (two of three places, of two
    // addresses) gives way once the room stands still: its oldest. Until then the room may be a burst's
    // that is being served.
    const int c1 = connection();
    ASSERT_EQ(watch.admit(c1, "10.0.0.4", t0), A::Parked);
    EXPECT_EQ(watch.evictParked(t0 + 199ms), -1);
    EXPECT_EQ(watch.evictParked(t0 + 200ms), a3);
    EXPECT_EQ(watch.evictParked(t0 + 200ms), -1);
    // The new address, which no slot came to, is answered after its while rather than left waiting; the
    // other waits on.
    EXPECT_EQ(watch.evictParked(t0 + 499ms), -1);
    EXPECT_EQ(watch.evictParked(t0 + 500ms), c1);
    EXPECT_EQ(watch.evictParked(t0 + 5s), -1);
    EXPECT_EQ(watch.parkedCount(), 1u);
}

// A full room that a whole room's worth was served from within the door's while is a burst's being served
// through: an address with two places, past its share of a room spread over many addresses, keeps them. One
// with more places fills the room with its own and gives way all the same, and once the room stops moving the
// share counts again.
TEST_F(HTTPConnectionWatchTest, ARoomServedThroughKeepsABurstOverManyAddressesButNotAnAddressFillingIt) {
    auto l = limits();
    l.connections = 1;
    l.reservedForNewAddresses = 0;
    l.parked = 4;
    l.parkedWait = 10s;  // the share alone decides here
    l.doorWait = 1s;
    HTTPConnectionWatch watch(l);
    using A = HTTPConnectionWatch::Admission;
    int client;
    auto admitFrom = [&](const std::string& address, HTTPConnectionWatch::Clock::time_point at) {
        const int server = pair(&client);
        EXPECT_EQ(watch.admit(server, address, at), A::Parked) << address;
        return server;
    };
    int served = pair(&client);
    ASSERT_EQ(watch.admit(served, "10.0.0.1", t0), A::Admitted);
    // A room's worth served within 400 ms: each time the one served leaves, the next waiting one is served.
    for (int i = 0; i < 4; ++i) admitFrom("10.0.1." + std::to_string(i), t0);
    for (int i = 1; i <= 4; ++i) {
        watch.forget(served);
        const auto ready = watch.unpark(t0 + i * 100ms);
        ASSERT_EQ(ready.size(), 1u);
        served = ready[0].fd;
    }
    // Three addresses, one with two of the four places.
    const int b1 = admitFrom("10.0.2.1", t0 + 400ms);
    admitFrom("10.0.2.2", t0 + 400ms);
    admitFrom("10.0.2.3", t0 + 400ms);
    admitFrom("10.0.2.1", t0 + 400ms);
    EXPECT_EQ(watch.evictParked(t0 + 500ms), -1);
    EXPECT_EQ(watch.evictParked(t0 + 1099ms), -1);
    // The first of that room's worth was served a second ago: the room no longer moves.
    EXPECT_EQ(watch.evictParked(t0 + 1100ms), b1);
    // Served through again, an address with three of the four places gives way once the room stands still.
    admitFrom("10.0.2.4", t0 + 1100ms);
    for (int i = 0; i < 4; ++i) {
        watch.forget(served);
        const auto ready = watch.unpark(t0 + 1200ms + i * 100ms);
        ASSERT_EQ(ready.size(), 1u);
        served = ready[0].fd;
    }
    ASSERT_EQ(watch.parkedCount(), 0u);
    const int c1 = admitFrom("10.0.3.1", t0 + 1600ms);
    admitFrom("10.0.3.1", t0 + 1600ms);
    admitFrom("10.0.3.1", t0 + 1600ms);
    admitFrom("10.0.3.2", t0 + 1600ms);
    EXPECT_EQ(watch.evictParked(t0 + 1600ms), -1);
    EXPECT_EQ(watch.evictParked(t0 + 2100ms), c1);
    EXPECT_EQ(watch.evictParked(t0 + 2100ms), -1);
}

// The serving threads free slots while the accepting thread turns waiting connections away: one that a slot
// has just freed for is served, whichever rule would have it give way.
TEST_F(HTTPConnectionWatchTest, AParkedConnectionASlotFreedForIsServedNotTurnedAway) {
    HTTPConnectionWatch watch(smallRoom());
    using A = HTTPConnectionWatch::Admission;
    int client;
    const int a1 = pair(&client), b1 = pair(&client), c1 = pair(&client), a2 = pair(&client),
              a3 = pair(&client);
    ASSERT_EQ(watch.admit(a1, "10.0.0.2", t0), A::Admitted);
    ASSERT_EQ(watch.admit(b1, "10.0.0.3", t0), A::Admitted);
    // A full room: an address served nothing, and one with two of three places (more than its share).
    ASSERT_EQ(watch.admit(c1, "10.0.0.4", t0), A::Parked);
    ASSERT_EQ(watch.admit(a2, "10.0.0.2", t0 + 400ms), A::Parked);
    ASSERT_EQ(watch.admit(a3, "10.0.0.2", t0 + 400ms), A::Parked);
    watch.forget(b1);
    EXPECT_EQ(watch.evictParked(t0 + 1s), -1);
    const auto ready = watch.unpark(t0);
    ASSERT_EQ(ready.size(), 1u);
    EXPECT_EQ(ready[0].fd, c1);
    EXPECT_EQ(watch.evictParked(t0 + 1s), -1);
    EXPECT_EQ(watch.parkedCount(), 2u);
}

TEST_F(HTTPConnectionWatchTest, HangUpWhileTheRequestIsAwaitedShutsTheConnectionAfterAShortGrace) {
    HTTPConnectionWatch watch(limits());
    int headClient, bodyClient, servedClient;
    const int head = pair(&headClient);   // its request head has not come whole
    const int body = pair(&bodyClient);   // its body is being read
    const int served = pair(&servedClient);  // its whole request was read and is being answered
    for (int fd : {head, body, served})
        ASSERT_EQ(watch.admit(fd, "10.0.0.2", t0), HTTPConnectionWatch::Admission::Admitted);
    watch.headArrived(body, t0);
    watch.headArrived(served, t0);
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
    watch.headArrived(kept, t0 + 20s);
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

TEST(HTTPConnectionWatchPaceTest, DefaultPaceLetsASlowLinkFinishAGigabyteAndCutsATrickle) {
    const HTTPConnectionWatch::Limits defaults;
    const auto t0 = HTTPConnectionWatch::Clock::time_point();
    struct Case {
        const char* what;
        std::uint64_t bytesPerSecond;
        std::uint64_t total;
        bool finishes;
    } cases[] = {
        {"1 GB at 50 KB/s", 50 * 1000, 1ull << 30, true},
        {"1 GB at 5 KB/s", 5 * 1000, 1ull << 30, false},  // past the bound on the whole request
        {"64 KB at 5 KB/s", 5 * 1000, 64 * 1024, true},
        {"a byte a second", 1, 1000, false},
        {"3 KB/s", 3 * 1000, 1ull << 30, false},
    };
    for (const Case& c : cases) {
        // The watch looks at each second's count; the transfer ends once all of it has moved.
        bool cut = false;
        for (std::uint64_t second = 1; !cut; ++second) {
            const std::uint64_t moved = std::min(c.total, c.bytesPerSecond * second);
            const auto now = t0 + std::chrono::seconds(second);
            if (moved == c.total) break;
            cut = now >= HTTPConnectionWatch::paceDeadline(defaults, t0, moved) || now >= t0 + defaults.requestTimeout;
        }
        EXPECT_EQ(!cut, c.finishes) << c.what;
    }
}

// The body's pace counts what the socket received after the head, and the reply's what the client read.
TEST_F(HTTPConnectionWatchTest, BodyAndReplyBelowTheLeastPaceAreCut) {
    auto l = limits();
    l.minimumBytesPerSecond = 4096;
    l.paceGrace = 20s;
    HTTPConnectionWatch watch(l);
    int bodyClient, readerClient;
    const int body = pair(&bodyClient);
    int small = 4096;
    const int reader = pair(&readerClient);
    ASSERT_EQ(::setsockopt(readerClient, SOL_SOCKET, SO_RCVBUF, &small, sizeof small), 0);
    for (int fd : {body, reader}) ASSERT_EQ(watch.admit(fd, "10.0.0.2", t0), HTTPConnectionWatch::Admission::Admitted);
    ASSERT_EQ(::send(bodyClient, "POST / HTTP/1.1\r\n\r\n", 19, MSG_NOSIGNAL), 19);  // the head is not counted
    watch.headArrived(body, t0);
    watch.headArrived(reader, t0);
    watch.requestReceived(reader);
    watch.replyStarted(reader, t0);
    // 40 KB of body: ten seconds' worth after the grace.
    const std::string bytes(40960, 'b');
    ASSERT_EQ(::send(bodyClient, bytes.data(), bytes.size(), MSG_NOSIGNAL), 40960);
    // The reply fills what the reader's buffer takes, and waits.
    ::fcntl(reader, F_SETFL, ::fcntl(reader, F_GETFL) | O_NONBLOCK);
    const std::string reply(1 << 20, 'r');
    ASSERT_GT(::send(reader, reply.data(), reply.size(), MSG_NOSIGNAL), 0);
    // The reader's end holds unread reply: the server's end tells whether it was shut down.
    auto writable = [&] { return ::send(reader, "r", 1, MSG_NOSIGNAL | MSG_DONTWAIT) != -1 || errno != EPIPE; };
    watch.process(t0 + 19s);
    EXPECT_FALSE(shutDown(bodyClient));
    EXPECT_TRUE(writable());
    watch.process(t0 + 29s);
    EXPECT_FALSE(shutDown(bodyClient));
    watch.process(t0 + 31s);
    EXPECT_TRUE(shutDown(bodyClient));
    // The reader took its buffer's worth (some kilobytes), not the megabyte.
    watch.process(t0 + 300s);
    EXPECT_FALSE(writable());
}

TEST_F(HTTPConnectionWatchTest, ARequestThatKeepsThePaceIsStillBoundedInAll) {
    auto l = limits();
    l.minimumBytesPerSecond = 1;
    l.requestTimeout = 60s;
    HTTPConnectionWatch watch(l);
    int client;
    const int server = servedPair(watch, &client);
    watch.headArrived(server, t0 + 10s);
    const std::string bytes(1000, 'b');  // a thousand seconds' worth
    ASSERT_EQ(::send(client, bytes.data(), bytes.size(), MSG_NOSIGNAL), 1000);
    watch.process(t0 + 40s);
    watch.process(t0 + 69s);
    EXPECT_FALSE(shutDown(client));
    watch.process(t0 + 70s);
    EXPECT_TRUE(shutDown(client));
}

TEST_F(HTTPConnectionWatchTest, ReplyReadAtThePaceGoesOnAndTheNextHeadIsTimedAgain) {
    auto l = limits();
    l.minimumBytesPerSecond = 4096;
    l.paceGrace = 2s;
    HTTPConnectionWatch watch(l);
    int client;
    const int server = servedPair(watch, &client);
    watch.headArrived(server, t0);
    watch.requestReceived(server);
    // A handler may take its time: nothing is timed until the reply is queued.
    watch.process(t0 + 60s);
    EXPECT_FALSE(shutDown(client));
    watch.replyStarted(server, t0 + 60s);
    // 8 KB each second, read as they come: twice the least pace.
    const std::string second(8192, 's');
    std::string sink(8192, '\0');
    for (int at = 1; at <= 30; ++at) {
        ASSERT_EQ(::send(server, second.data(), second.size(), MSG_NOSIGNAL), 8192);
        ASSERT_EQ(::recv(client, sink.data(), sink.size(), MSG_WAITALL), 8192);
        watch.process(t0 + 60s + std::chrono::seconds(at));
        ASSERT_FALSE(shutDown(client)) << at;
    }
    watch.requestDone(server, t0 + 90s);
    watch.process(t0 + 119s);
    EXPECT_FALSE(shutDown(client));
    watch.process(t0 + 120s);
    EXPECT_TRUE(shutDown(client));
}

// The reader's pauses are timed by what it acknowledged: it may drain what the system queued for it while
// the server writes nothing, but one that takes nothing for the idle time-out is cut, whatever its pace.
TEST_F(HTTPConnectionWatchTest, AReplyIsIdleOnlyWhileItsReaderTakesNothing) {
    auto l = limits();
    l.minimumBytesPerSecond = 1;
    l.paceGrace = 0s;
    l.replyIdleTimeout = 8s;
    HTTPConnectionWatch watch(l);
    int client;
    const int server = pair(&client, 4096);
    ASSERT_EQ(watch.admit(server, "10.0.0.2", t0), HTTPConnectionWatch::Admission::Admitted);
    watch.headArrived(server, t0);
    watch.requestReceived(server);
    watch.replyStarted(server, t0);
    // The server queues what the socket takes, and writes nothing more.
    const int sendBuffer = 256 * 1024;
    ASSERT_EQ(::setsockopt(server, SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer), 0);
    const std::string chunk(4096, 'r');
    std::size_t queued = 0;
    for (ssize_t n; (n = ::send(server, chunk.data(), chunk.size(), MSG_NOSIGNAL | MSG_DONTWAIT)) > 0;)
        queued += static_cast<std::size_t>(n);
    ASSERT_GT(queued, 64u * 1024);
    // The reader's end holds unread reply: the server's end tells whether it was shut down.
    auto writable = [&] {
        return ::send(server, "r", 1, MSG_NOSIGNAL | MSG_DONTWAIT) != -1 || errno != EPIPE;
    };
    // The bytes of the reply the reader's end acknowledged so far.
    auto acknowledged = [&] {
        tcp_info info{};
        socklen_t length = sizeof info;
        return ::getsockopt(server, IPPROTO_TCP, TCP_INFO, &info, &length) == 0 ? info.tcpi_bytes_acked : 0;
    };
    // The reader takes 4 KB every six seconds.
    std::string sink(4096, '\0');
    for (int step = 1; step <= 6; ++step) {
        const auto before = acknowledged();
        ASSERT_GT(::recv(client, sink.data(), sink.size(), MSG_DONTWAIT), 0) << step;
        // The server's end sends more and sees it acknowledged, at once or, on a busy machine, a little
        // later.
        const auto giveUp = std::chrono::steady_clock::now() + 5s;
        while (acknowledged() == before && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(1ms);
        ASSERT_GT(acknowledged(), before) << step;
        watch.process(t0 + std::chrono::seconds(6 * step));
        ASSERT_TRUE(writable()) << step;
    }
    // It stops: cut once it has taken nothing for the time-out.
    watch.process(t0 + 42s);
    EXPECT_TRUE(writable());
    watch.process(t0 + 44s);
    EXPECT_FALSE(writable());
}

}  // namespace

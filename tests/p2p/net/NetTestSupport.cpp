/*
 * Shared support for the network tests: an event list fed from the fragment pool, a fixture with
 * loopback settings and a hand-driven clock, and small socket and polling helpers.
 * EventLog::WaitUntil moves events from the pool into its list, where Count and DataOf then
 * search. Waiting here is measured on the real steady clock, so advancing the fixture's clock
 * doesn't shorten it.
 */
#include "tests/p2p/net/NetTestSupport.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "p2p/core/EngineSettings.h"
#include "p2p/net/thread/FragmentPool.h"
#include "p2p/net/thread/NetworkInterface.h"
#include "p2p/net/thread/ThreadMgr.h"
#include "tests/support/TimeScale.h"

bool EventLog::WaitUntil(const std::function<bool(const std::vector<LinkEvent>&)>& pred, int timeoutMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kesu_test::scaledMs(timeoutMs));
    std::vector<char> buffer(66560);
    for (;;) {
        // Tested before the deadline, so events already in the list, or popped in the last round,
        // still count.
        if (pred(events)) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        CFragmentPool* pool = CFragmentPool::Instance();
        pool->Wait(20);
        fragment f;
        f.data = buffer.data();
        int32_t capacity = static_cast<int32_t>(buffer.size());
        while (pool->Pop(&f, &capacity) == 1) {
            // The data is copied out, because the next Pop writes into the same buffer.
            events.push_back({f.ip, f.port, f.id, f.event, std::string(f.data, static_cast<size_t>(f.length))});
        }
    }
}

void EventLog::Drain(int milliseconds) {
    // A condition that is never true keeps the loop popping for the whole time.
    WaitUntil([](const std::vector<LinkEvent>&) { return false; }, milliseconds);
}

int EventLog::Count(int id, int event) const {
    int n = 0;
    for (const auto& e : events) n += e.id == id && e.event == event;
    return n;
}

std::string EventLog::DataOf(int id) const {
    std::string all;
    for (const auto& e : events) {
        // Only events numbered 2 add their data, joined in the order they were popped.
        if (e.id == id && e.event == 2) all += e.data;
    }
    return all;
}

void NetTest::SetUp() {
    EngineSettings settings;
    settings.listenBindAddress = Loopback();
    // The settings hold their own share of the clock, so tickCount stays valid apart from the
    // fixture.
    auto c = clock;
    settings.tickCount = [c] { return c->load(); };
    SetEngineSettings(settings);
}

void NetTest::TearDown() {
    CNetworkInterface::FreeInstance();
    CThreadMgr::FreeInstance();
    CFragmentPool::FreeInstances();
    // Reset last, so the tests' clock and bind address remain in place while the singletons are
    // freed.
    ResetEngineSettings();
}

uint32_t Loopback(int last) { return htonl(0x7F000000u | static_cast<uint32_t>(last)); }

sockaddr_in Endpoint(uint32_t ip, uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = ip;
    a.sin_port = port;
    return a;
}

uint16_t LocalPort(int descriptor) {
    sockaddr_in a{};
    socklen_t length = sizeof a;
    getsockname(descriptor, reinterpret_cast<sockaddr*>(&a), &length);
    return a.sin_port;
}

int BoundUdpSocket(uint16_t* port, uint32_t address) {
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    // A null port or a port of 0 lets the system choose, and address 0 means 127.0.0.1. On failure
    // *port keeps its value.
    sockaddr_in a = Endpoint(address ? address : Loopback(), port && *port ? *port : 0);
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    if (port) *port = LocalPort(fd);
    return fd;
}

int ListeningTcpSocket(uint16_t* port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = Endpoint(Loopback(), 0);
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, 16) != 0) {
        close(fd);
        return -1;
    }
    *port = LocalPort(fd);
    return fd;
}

bool WaitReadable(int descriptor, int timeoutMs) {
    pollfd p{descriptor, POLLIN, 0};
    return poll(&p, 1, timeoutMs) > 0;
}

bool Eventually(const std::function<bool()>& cond, int timeoutMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kesu_test::scaledMs(timeoutMs));
    while (!cond()) {
        // The condition is checked before the deadline, so it is tried at least once even with a
        // time-out of 0.
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

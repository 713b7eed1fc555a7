/*
 * Shared fixtures and helpers for the transport tests. The dispatch fixture binds the engine to
 * loopback, starts a manager and, as the test pumps it, moves incoming messages from the TCP and
 * reliable UDP queues into a map keyed by link. The clock fixture replaces the engine's tick
 * source with a counter the test advances itself. Both change process-wide engine settings, so
 * their teardown has to reset them before another case runs. The free functions build keys and
 * wire bytes that come out the same on each run.
 */
#include "tests/p2p/transport/TransportTestSupport.h"

#include <chrono>
#include <cstring>
#include <random>
#include <thread>

#include "p2p/core/EngineSettings.h"
#include "p2p/core/NetServices.h"
#include "p2p/net/dispatch/DispatchMgr.h"
#include "p2p/net/thread/FragmentPool.h"
#include "p2p/net/thread/NetworkInterface.h"
#include "p2p/net/thread/TudpService.h"
#include "tests/p2p/transport/LossyRelay.h"
#include "tests/support/TimeScale.h"

std::vector<SeenEvent> DrainEvents(CFragmentPool& pool) {
    std::vector<SeenEvent> events;
    std::vector<char> buffer(FRAGMENT_BUFFER_SIZE);
    for (;;) {
        // The fragment borrows one buffer that each pass overwrites, so the event's data is copied
        // into a string before the next Pop. Capacity goes in by pointer and is therefore set
        // afresh each time.
        fragment f;
        f.data = buffer.data();
        int32_t capacity = static_cast<int32_t>(buffer.size());
        if (pool.Pop(&f, &capacity) != 1) break;
        events.push_back(
            {MakeKey(f.ip, f.port, f.id), f.event, std::string(f.data, static_cast<size_t>(f.length))});
    }
    return events;
}

std::string DataOf(const std::vector<SeenEvent>& events) {
    std::string all;
    for (const auto& e : events) {
        if (e.event == FRAGMENT_DATA) all += e.data;
    }
    return all;
}

int CountOf(const std::vector<SeenEvent>& events, int event) {
    int n = 0;
    for (const auto& e : events) n += e.event == event;
    return n;
}

void DispatchStackTest::SetUp() {
    EngineSettings settings;
    settings.listenBindAddress = Loopback();
    SetEngineSettings(settings);
    CDispatchMgr::Install();
    mgr = CDispatchMgr::Get();
    ASSERT_NE(mgr, nullptr);
    mgr->Start();
}

void DispatchStackTest::TearDown() {
    // The manager is stopped before the instances are freed, and the factories are cleared after
    // that, so the next case installs its own stack.
    mgr->Stop();
    CDispatchMgrInterface::FreeInstance();
    CNetworkInterface::FreeInstance();
    CDispatchMgrInterface::SetFactory(nullptr);
    CTudpInterface::SetFactory(nullptr);
    ResetEngineSettings();
}

void DispatchStackTest::Pump() {
    int32_t length = 0;
    for (bool tudp : {false, true}) {
        // A call with a null message only asks whether something is queued; the second call takes
        // it. The payload is copied into `received` before FreeData releases the message. Order
        // holds within one queue, but TCP messages are collected before reliable UDP ones whatever
        // their arrival order.
        while ((tudp ? mgr->GetTudpData(nullptr, &length) : mgr->GetData(nullptr, &length)) == 1) {
            _DATA message;
            if ((tudp ? mgr->GetTudpData(&message, &length) : mgr->GetData(&message, &length)) != 1) break;
            received[message.Key()].emplace_back(message.data, static_cast<size_t>(message.length));
            FreeData(&message);
        }
    }
}

bool DispatchStackTest::PumpUntil(const std::function<bool()>& pred, int seconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kesu_test::scaledMs(seconds * 1000));
    for (;;) {
        // Pumping comes before the predicate and the deadline check, so the predicate is tested at
        // least once even with zero seconds.
        Pump();
        if (pred()) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

int DispatchStackTest::Send(const _KEY& key, const std::string& bytes) {
    _DATA message = MakeData(key, 0, 0, bytes.data(), static_cast<int32_t>(bytes.size()));
    int result = mgr->SendPacket(&message);
    FreeData(&message);
    return result;
}

void VirtualClockTest::SetUp() {
    EngineSettings settings;
    // The lambda holds its own shared_ptr to the counter, not the fixture's `this`, so the tick
    // source stays valid for as long as the settings keep it.
    auto c = clock;
    settings.tickCount = [c] { return c->load(); };
    SetEngineSettings(settings);
}

void VirtualClockTest::TearDown() { ResetEngineSettings(); }

_KEY MakeKey(uint32_t ip, uint16_t port, int32_t id) {
    _KEY key;
    key.ip = ip;
    key.port = port;
    key.id = id;
    return key;
}

std::string Bytes(size_t n, uint32_t seed) {
    // The standard fixes the output sequence of mt19937, so a seed gives the same bytes on any
    // platform. The cast keeps the low 8 bits of each number.
    std::mt19937 random(seed);
    std::string s(n, '\0');
    for (auto& c : s) c = static_cast<char>(random());
    return s;
}

std::string Message(uint8_t type, const std::string& body) {
    // The length counts the type byte but not the four length bytes: an empty body gives 00 00 00
    // 01 and then the type, and a body of 16392 bytes gives 00 00 40 09.
    uint32_t n = static_cast<uint32_t>(body.size() + 1);
    std::string m;
    m.push_back(static_cast<char>(n >> 24));
    m.push_back(static_cast<char>(n >> 16));
    m.push_back(static_cast<char>(n >> 8));
    m.push_back(static_cast<char>(n));
    m.push_back(static_cast<char>(type));
    return m + body;
}

std::string Handshake(const std::string& name, uint8_t fill) {
    std::string h(68, '\0');
    h[0] = 19;
    // Longer names are cut to 19 bytes and shorter ones leave zeros behind them. Bytes 20 to 27
    // stay zero, and the last 40 count up from the fill: with 0x11, byte 28 is 0x2D and byte 67 is
    // 0x54.
    memcpy(&h[1], name.data(), name.size() < 19 ? name.size() : 19);
    for (int i = 28; i < 68; ++i) h[static_cast<size_t>(i)] = static_cast<char>(fill + i);
    return h;
}

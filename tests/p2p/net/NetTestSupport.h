#pragma once

#include <gtest/gtest.h>
#include <netinet/in.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// One link event as the tests look at it.
struct LinkEvent {
    uint32_t ip = 0;
    uint16_t port = 0;
    int id = -1;
    int event = -1;
    std::string data;
};

// Drains the socket queue into a list the tests search.
class EventLog {
public:
    // Pops events until pred holds on the list (true) or about 10 s have passed (false).
    bool WaitUntil(const std::function<bool(const std::vector<LinkEvent>&)>& pred, int timeoutMs = 10000);
    // Pops whatever arrives within the time.
    void Drain(int milliseconds);
    int Count(int id, int event) const;
    std::string DataOf(int id) const;
    std::vector<LinkEvent> events;
};

// Loopback settings (listening sockets on 127.0.0.1) and a virtual clock; frees the network singletons
// after each case.
class NetTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    void Advance(uint32_t milliseconds) { clock->fetch_add(milliseconds); }

    std::shared_ptr<std::atomic<uint32_t>> clock = std::make_shared<std::atomic<uint32_t>>(1000);
};

uint32_t Loopback(int last = 1);  // 127.0.0.last, network order
// A plain socket bound to 127.0.0.1 on a free port; its port in network order.
int BoundUdpSocket(uint16_t* port, uint32_t address = 0);
int ListeningTcpSocket(uint16_t* port);
uint16_t LocalPort(int descriptor);
// Waits until the descriptor is readable; false after the time.
bool WaitReadable(int descriptor, int timeoutMs = 5000);
sockaddr_in Endpoint(uint32_t ip, uint16_t port);
// Polls cond every few milliseconds for at most timeoutMs.
bool Eventually(const std::function<bool()>& cond, int timeoutMs = 10000);

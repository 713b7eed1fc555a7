#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "p2p/net/dispatch/DataPool.h"
#include "p2p/net/thread/Fragment.h"

class CDispatchMgr;
class CFragmentPool;

// One link event as the tests look at it.
struct SeenEvent {
    _KEY key;
    int event = -1;
    std::string data;
};

// Pops every queued event.
std::vector<SeenEvent> DrainEvents(CFragmentPool& pool);
// The data of all data events, in order.
std::string DataOf(const std::vector<SeenEvent>& events);
int CountOf(const std::vector<SeenEvent>& events, int event);

// A virtual engine clock for the case.
class VirtualClockTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    void Advance(uint32_t milliseconds) { clock->fetch_add(milliseconds); }
    uint32_t Now() const { return clock->load(); }

    std::shared_ptr<std::atomic<uint32_t>> clock = std::make_shared<std::atomic<uint32_t>>(100000);
};

// A whole dispatch stack on loopback with the real clock: links are opened through it and what it
// receives is kept by link.
class DispatchStackTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Moves every received message and link event into `received`.
    void Pump();
    // Pumps until `pred` holds; false when it still does not after `seconds`.
    bool PumpUntil(const std::function<bool()>& pred, int seconds);
    int Send(const _KEY& key, const std::string& bytes);

    CDispatchMgr* mgr = nullptr;
    std::map<_KEY, std::vector<std::string>> received;
};

_KEY MakeKey(uint32_t ip, uint16_t port, int32_t id);
std::string Bytes(size_t n, uint32_t seed = 1);
// A plain message: 32-bit big-endian length, type, body.
std::string Message(uint8_t type, const std::string& body);
// A 68-byte handshake with the protocol name.
std::string Handshake(const std::string& name, uint8_t fill = 0x11);

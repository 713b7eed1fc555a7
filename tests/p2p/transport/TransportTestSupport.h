#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "p2p/net/dispatch/DataPool.h"
#include "p2p/net/thread/Fragment.h"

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

_KEY MakeKey(uint32_t ip, uint16_t port, int32_t id);
std::string Bytes(size_t n, uint32_t seed = 1);
// A plain message: 32-bit big-endian length, type, body.
std::string Message(uint8_t type, const std::string& body);
// A 68-byte handshake with the protocol name.
std::string Handshake(const std::string& name, uint8_t fill = 0x11);

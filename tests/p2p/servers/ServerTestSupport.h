#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "p2p/core/EngineSettings.h"
#include "tests/fakes/FakeEngineServers.h"

// Every server client pointed at the loopback fakes, the engine clock virtual, a fresh data folder.
class ServerTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    void Advance(uint32_t milliseconds) { clock->fetch_add(milliseconds); }
    uint32_t Now() const { return clock->load(); }
    // Applies changes to the settings in force.
    void Configure(const std::function<void(EngineSettings&)>& change);

    std::shared_ptr<std::atomic<uint32_t>> clock = std::make_shared<std::atomic<uint32_t>>(100000);
    std::unique_ptr<fakes::FakeEngineServers> servers;
    std::string folder;
    EngineSettings settings;
};

uint32_t Loopback(int last = 1);  // 127.0.0.last, network order
// Polls cond every few milliseconds for at most timeoutMs (real time).
bool Eventually(const std::function<bool()>& cond, int timeoutMs = 5000);
fakes::Bytes HashBytes(uint8_t fill);

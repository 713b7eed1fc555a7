#pragma once
// Fixture of the television remote's tests: the core on free loopback ports, broadcasting to the loopback
// network's broadcast address, and helpers to read messages.
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "tests/support/KesuTest.h"
#include "tests/vexo/multiscreen/FakeTelevision.h"
#include "vexo/multiscreen/NScreenConnectModel.h"
#include "vexo/multiscreen/NScreenCore.h"

class MultiscreenTest : public KesuTest {
protected:
    void SetUp() override {
        KesuTest::SetUp();
        phonePort = freeUdpPort();
        devicePort = freeUdpPort();
        vexo::NScreenCoreSettings settings;
        settings.localPort = phonePort;
        settings.devicePort = devicePort;
        settings.broadcastAddress = "127.255.255.255";
        vexo::nscreen_set_settings(settings);
    }
    void TearDown() override {
        vexo::nscreen_clean();
        KesuTest::TearDown();
    }

    std::unique_ptr<FakeTelevision> television(const std::string& address, const std::string& name) {
        return std::make_unique<FakeTelevision>(address, devicePort, name);
    }

    static std::uint32_t u32At(const std::vector<unsigned char>& b, std::size_t offset) {
        return (std::uint32_t(b[offset]) << 24) | (std::uint32_t(b[offset + 1]) << 16) |
               (std::uint32_t(b[offset + 2]) << 8) | b[offset + 3];
    }
    static std::vector<unsigned char> body(const std::vector<unsigned char>& b) {
        return std::vector<unsigned char>(b.begin() + 12, b.end());
    }

    // Moves the clock by one pass of the connection thread and lets the main thread hear what it posted.
    void step() {
        const auto before = vexo::NScreenConnectModel::connectionPasses();
        advance(0.2);
        auto kept = vexo::NScreenConnectModel::shareNScreenConnectModel()->ConnectDevice();
        if (kept && kept->shouldConnect())
            platform::RunLoop::current().runUntil(
                [&] { return vexo::NScreenConnectModel::connectionPasses() != before; }, 2.0);
        platform::RunLoop::current().runPending();
        // The fakes stamp what they hear with the clock: they read it before the clock moves on.
        FakeTelevision::waitUntilAllRead(2.0);
    }
    // Steps until `seconds` after `start`, waiting after each for the answers of the fake to arrive.
    void stepUntil(double seconds, FakeTelevision* tv = nullptr) {
        for (int i = 0; i < 1000 && platform::Clock::now() < start + seconds - 1e-9; ++i) {
            step();
            if (tv) settle(*tv);
        }
    }
    // Waits until the fake has heard every heartbeat sent so far and, unless it is silent, until the model
    // has seen the answer to the last one.
    void settle(FakeTelevision& tv) {
        // Every heartbeat of this test went to this fake.
        tv.waitForHeartbeats(vexo::NScreenConnectModel::heartbeatsSent(), 2.0);
        // Only the answer to a heartbeat of this very pass is awaited.
        const double last = tv.lastHeartbeatClock();
        if (tv.heartbeatsHeard() == 0 || !tv.lastHeartbeatAnswered() || last < platform::Clock::now() - 0.1)
            return;
        runUntil([&] { return vexo::NScreenConnectModel::lastAnswerTime() >= std::floor(last + 1e-6); }, 2.0);
    }

    double start = 0;
    std::uint16_t phonePort = 0;
    std::uint16_t devicePort = 0;
};

// Builds a body of u32 words and strings.
struct BodyBuilder {
    std::vector<unsigned char> bytes;
    BodyBuilder& u32(std::uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<unsigned char>(v >> shift));
        return *this;
    }
    BodyBuilder& str(const std::string& s) {
        u32(static_cast<std::uint32_t>(s.size()));
        bytes.insert(bytes.end(), s.begin(), s.end());
        return *this;
    }
};

/*
 * Builds and removes the surroundings of each server test. SetUp starts the fakes, makes a
 * temporary folder and publishes settings that point the clients at the fakes' ports; TearDown
 * drops the fakes and resets the process-wide state. The fixture keeps its own copy of the
 * settings, so successive Configure calls add up.
 */
#include "tests/p2p/servers/ServerTestSupport.h"

#include <arpa/inet.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "p2p/core/EngineConfig.h"
#include "p2p/core/EngineFolders.h"
#include "p2p/net/rudp/TudpTracker.h"
#include "tests/support/TimeScale.h"

void ServerTest::SetUp() {
    servers = std::make_unique<fakes::FakeEngineServers>();
    // A writable array, because mkdtemp replaces the X characters in place.
    char pattern[] = "/tmp/servers-test-XXXXXX";
    folder = mkdtemp(pattern);
    folder += "/";
    EngineFolders::SetDataFolder(folder);
    // The lambda holds its own share of the clock, so a copy of the settings can still read ticks
    // after the fixture is gone.
    auto c = clock;
    settings.tickCount = [c] { return c->load(); };
    settings.listenBindAddress = Loopback();
    settings.localAddress = Loopback();
    settings.homeFolder = folder;
    settings.upnpRouteFile = folder + "no-route";  // no gateway: UPnP stays on this host
    settings.resolveIntervalMs = 1;
    settings.trackerHost = "127.0.0.1";
    settings.trackerPort = servers->tracker.port();
    settings.relayHost = "127.0.0.1";
    settings.relayPort = servers->relay.port();
    settings.relayListUrl = servers->update.url("/agent.cfg");
    settings.accTrackerHost = "127.0.0.1";
    settings.accTrackerPort = servers->accTracker.port();
    settings.accDirectoryHost = "127.0.0.1";
    settings.accDirectoryPort = servers->accDirectory.port();
    settings.cacheDirectoryHost = "127.0.0.1";
    settings.cacheDirectoryPort = servers->cacheDirectory.port();
    settings.statisticsHost = "127.0.0.1";
    settings.statisticsPort = servers->statistics.port();
    settings.downloadLogHost = "127.0.0.1";
    settings.downloadLogPort = servers->downloadLog.port();
    settings.memberLoginHost = "127.0.0.1";
    settings.memberLoginPort = servers->memberLogin.port();
    // A name of its own: the engine reads the cloud server's address from the tracker agent.
    settings.cloudServiceHost = "cloud.test";
    settings.resolver = [](const std::string& host) { return host == "cloud.test" ? Loopback() : DefaultResolver(host); };
    settings.cloudPort = servers->cloud.port();
    settings.macInterfaceName = "lo";
    SetEngineSettings(settings);
    SetEngineNatType(0);
}

void ServerTest::Configure(const std::function<void(EngineSettings&)>& change) {
    change(settings);
    SetEngineSettings(settings);
}

void ServerTest::TearDown() {
    servers.reset();
    ResetEngineSettings();
    SetEngineNatType(7);
    EngineFolders::Reset();
    std::string command = "rm -rf '" + folder + "'";
    (void)!system(command.c_str());
}

// Loopback(9) is 0x7F000009, or 127.0.0.9. The argument must stay within 0 to 255, or it would
// change the higher bytes.
uint32_t Loopback(int last) { return htonl(0x7F000000u | static_cast<uint32_t>(last)); }

// The condition is tested before the deadline, so it runs at least once even with a timeout of 0.
// The limit is stretched by the test time scale.
bool Eventually(const std::function<bool()>& cond, int timeoutMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kesu_test::scaledMs(timeoutMs));
    while (!cond()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

fakes::Bytes HashBytes(uint8_t fill) { return fakes::Bytes(20, fill); }

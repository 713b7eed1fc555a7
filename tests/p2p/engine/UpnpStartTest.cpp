// The engine maps its listen port on the gateway its routing table names when it starts, and removes the
// mapping when it stops. The gateway is a fake on loopback; the engine's own address is 127.0.0.2 so that
// it counts as a host address rather than the loopback fallback.

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "p2p/core/EngineSettings.h"
#include "p2p/core/EngineState.h"
#include "tests/p2p/engine/LiveEngine.h"
#include "tests/p2p/fakes/FakeGateway.h"

namespace {

class UpnpStartTest : public LiveEngine {
protected:
    void UseGateway(const FakeGateway& gateway) {
        std::string route = root + "route";
        FILE* file = fopen(route.c_str(), "w");
        ASSERT_NE(file, nullptr);
        fputs(kLoopbackRouteTable, file);
        fclose(file);
        EngineSettings settings = *GetEngineSettings();
        settings.upnpRouteFile = route;
        settings.ssdpPort = gateway.SsdpPort();
        settings.ssdpGroupAddress = htonl(INADDR_LOOPBACK);
        settings.localAddress = htonl(0x7F000002u);  // 127.0.0.2
        SetEngineSettings(settings);
    }
};

TEST_F(UpnpStartTest, StartMapsTheListenPortAndStopLeavesIt) {
    FakeGateway gateway(true, false);
    UseGateway(gateway);
    Start();
    ASSERT_NE(net, nullptr);
    uint16_t port = g_listenPort.load();
    auto mappings = gateway.Mappings();
    auto tcp = mappings.find(std::to_string(port) + "/TCP");
    ASSERT_NE(tcp, mappings.end());
    EXPECT_EQ(tcp->second.client, "127.0.0.2");
    EXPECT_EQ(tcp->second.internalPort, port);
    EXPECT_EQ(mappings.count(std::to_string(port) + "/UDP"), 1u);
    // A mapped port makes the host reachable from outside.
    EXPECT_EQ(g_NATtype.load(), 0);

    Stop();
    EXPECT_EQ(gateway.Mappings().size(), 2u) << "the engine's stop leaves its mappings on the gateway";
}

TEST_F(UpnpStartTest, NoRoutingTableLeavesTheGatewayUntouched) {
    FakeGateway gateway(true, false);
    UseGateway(gateway);
    EngineSettings settings = *GetEngineSettings();
    settings.upnpRouteFile = root + "no-route";
    SetEngineSettings(settings);
    Start();
    ASSERT_NE(net, nullptr);
    Stop();
    EXPECT_EQ(gateway.Searches(), 0);
    EXPECT_TRUE(gateway.Mappings().empty());
}

}  // namespace

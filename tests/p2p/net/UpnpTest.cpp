// Port mapping against a fake gateway on loopback: the routing table names 127.0.0.1 as the default
// gateway and the searches go to the fake's SSDP port.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <string>

#include "p2p/core/EngineSettings.h"
#include "p2p/core/EngineState.h"
#include "p2p/net/upnp/Upnp.h"
#include "tests/p2p/fakes/FakeGateway.h"

namespace {

const char* const kRouteTable = kLoopbackRouteTable;

class UpnpTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/p2pupnp-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        route = folder + "/route";
        FILE* file = fopen(route.c_str(), "w");
        fputs(kRouteTable, file);
        fclose(file);
        g_udpOnly.store(0);
    }
    void TearDown() override {
        ResetEngineSettings();
        unlink(route.c_str());
        rmdir(folder.c_str());
    }
    void UseGateway(const FakeGateway& gateway, uint32_t group = htonl(INADDR_LOOPBACK),
                    const std::string& table = "") {
        EngineSettings settings;
        settings.upnpRouteFile = table.empty() ? route : table;
        settings.ssdpPort = gateway.SsdpPort();
        settings.ssdpGroupAddress = group;
        SetEngineSettings(settings);
    }
    void Start(CUpnp& upnp) {
        upnp.Init(htonl(INADDR_LOOPBACK), "VexoPlayer", 0);
        ASSERT_EQ(upnp.InitResult(), 1);
    }

    std::string folder, route;
};

TEST_F(UpnpTest, RoutingTableNamesTheDefaultGateway) {
    const std::string head = "Iface\tDestination\tGateway \tFlags\n";
    struct Case {
        const char* name;
        std::string table;
        const char* gateway;  // "": none
    } cases[] = {
        {"digit pairs from the last", head + "eth0\t00000000\t0101A8C0\t0003\n", "192.168.1.1"},
        {"the first default route counts",
         head + "wlan0\t0000A8C0\t00000000\t0001\neth0\t00000000\t0101A8C0\t0003\nwlan0\t00000000\tFE01A8C0\t0003\n",
         "192.168.1.1"},
        {"no default route", head + "lo\t0000007F\t00000000\t0001\n", ""},
        {"a malformed gateway names none", head + "eth0\t00000000\t0101A8\t0003\n", ""},
        {"empty table", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ParseDefaultGateway(c.table), c.gateway);
    }
}

TEST_F(UpnpTest, SoapRequestBytes) {
    std::string request =
        BuildUpnpSoapRequest("/ctl/IPConn", "192.168.1.1:5000", CUpnp::kIpService, "DeletePortMapping",
                             {{"NewRemoteHost", ""}, {"NewExternalPort", "6881"}, {"NewProtocol", "TCP"}});
    std::string body =
        "<?xml version=\"1.0\"?>\r\n"
        "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
        "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\">\r\n"
        "<s:Body>\r\n"
        "<u:DeletePortMapping xmlns:u=\"urn:schemas-upnp-org:service:WANIPConnection:1\">\r\n"
        "<NewRemoteHost></NewRemoteHost>\r\n"
        "<NewExternalPort>6881</NewExternalPort>\r\n"
        "<NewProtocol>TCP</NewProtocol>\r\n"
        "</u:DeletePortMapping>\r\n"
        "</s:Body>\r\n"
        "</s:Envelope>\r\n\r\n";
    EXPECT_EQ(request,
              "POST /ctl/IPConn HTTP/1.1\r\n"
              "HOST: 192.168.1.1:5000\r\n"
              "Content-Length: " +
                  std::to_string(body.size()) +
                  "\r\n"
                  "CONTENT-TYPE: text/xml;charset=\"utf-8\"\r\n"
                  "SOAPACTION: \"urn:schemas-upnp-org:service:WANIPConnection:1#DeletePortMapping\"\r\n"
                  "\r\n" +
                  body);
}

TEST_F(UpnpTest, ReaderRefusesOverlongFields) {
    std::string value;
    EXPECT_TRUE(UpnpHeader("HTTP/1.1 200 OK\r\nlocation:http://1.2.3.4:5/x\r\n\r\n", "LOCATION", &value));
    EXPECT_EQ(value, "http://1.2.3.4:5/x");
    EXPECT_FALSE(UpnpHeader("HTTP/1.1 200 OK\r\nST: " + std::string(255, 'a') + "\r\n\r\n", "ST", &value));
    EXPECT_FALSE(UpnpHeader("HTTP/1.1 200 OK\r\nST: no line end", "ST", &value));
    EXPECT_FALSE(UpnpXmlText("<controlURL>" + std::string(300, '/') + "</controlURL>", "controlURL", &value));
    EXPECT_FALSE(UpnpXmlText("<controlURL>/open", "controlURL", &value));
    std::string url, type;
    EXPECT_FALSE(FindControlUrl(
        "<service><serviceType>urn:other</serviceType><controlURL>/x</controlURL></service>", &url, &type));
}

// The control URL is read on one path: the gateway device, its WAN device, that one's connection device,
// and there the IP connection service, else the PPP one; the first match counts at each level.
TEST(UpnpDescriptionTest, ControlUrlFollowsTheDevicePath) {
    auto device = [](const std::string& type, const std::string& inside) {
        return "<device><deviceType>urn:schemas-upnp-org:device:" + type + "</deviceType>" + inside + "</device>";
    };
    auto service = [](const std::string& type, const std::string& url) {
        return "<service><serviceType>urn:schemas-upnp-org:service:" + type + "</serviceType><controlURL>" + url +
               "</controlURL></service>";
    };
    auto list = [](const std::string& inside) { return "<deviceList>" + inside + "</deviceList>"; };
    auto services = [](const std::string& inside) { return "<serviceList>" + inside + "</serviceList>"; };
    auto root = [](const std::string& inside) {
        return "<?xml version=\"1.0\"?>\r\n<root xmlns=\"urn:schemas-upnp-org:device-1-0\"><URLBase>http://x/"
               "</URLBase>" + inside + "</root>";
    };
    const std::string ip = service("WANIPConnection:1", "/ip"), ppp = service("WANPPPConnection:1", "/ppp");
    auto gateway = [&](const std::string& connections, const std::string& own = "") {
        return root(device("InternetGatewayDevice:1",
                           own + list(device("WANDevice:1", list(connections)))));
    };
    struct Case {
        const char* name;
        std::string description;
        const char* url;  // null: none found
    } cases[] = {
        {"both services, the IP one wins", gateway(device("WANConnectionDevice:1", services(ppp + ip))), "/ip"},
        {"PPP only", gateway(device("WANConnectionDevice:1", services(ppp))), "/ppp"},
        {"an IP service off the path is not used",
         gateway(device("WANConnectionDevice:1", services(ppp)), services(ip)), "/ppp"},
        {"the first connection device counts",
         gateway(device("WANConnectionDevice:1", services(ppp)) + device("WANConnectionDevice:1", services(ip))),
         "/ppp"},
        {"a connection device of another type is passed over",
         gateway(device("LANDevice:1", services(ip)) + device("WANConnectionDevice:1", services(ppp))), "/ppp"},
        {"comments and empty elements are stepped over",
         gateway("<!-- <device> -->" + device("WANConnectionDevice:1", "<icon/>" + services(ip))), "/ip"},
        {"another gateway type",
         root(device("InternetGatewayDevice:2",
                     list(device("WANDevice:1", list(device("WANConnectionDevice:1", services(ip))))))),
         nullptr},
        {"no root element", device("WANConnectionDevice:1", services(ip)), nullptr},
        {"no connection service", gateway(device("WANConnectionDevice:1", services(service("Layer3:1", "/l3")))),
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string url, type;
        ASSERT_EQ(FindControlUrl(c.description, &url, &type), c.url != nullptr);
        if (!c.url) continue;
        EXPECT_EQ(url, c.url);
        EXPECT_EQ(type, url == "/ip" ? CUpnp::kIpService : CUpnp::kPppService);
    }
}

TEST_F(UpnpTest, IpConnectionOnlyGatewayMapsBothProtocolsAndStopLeavesThem) {
    FakeGateway gateway(true, false);
    UseGateway(gateway);
    CUpnp upnp;
    Start(upnp);
    EXPECT_EQ(upnp.StartPortMapping(6881, 6881), 0);
    EXPECT_TRUE(upnp.TcpMapped());
    EXPECT_TRUE(upnp.UdpMapped());
    EXPECT_TRUE(upnp.IsIdle());
    auto mappings = gateway.Mappings();
    ASSERT_EQ(mappings.size(), 2u);
    for (const char* key : {"6881/TCP", "6881/UDP"}) {
        ASSERT_TRUE(mappings.count(key)) << key;
        EXPECT_EQ(mappings[key].client, "127.0.0.1");
        EXPECT_EQ(mappings[key].description, "VexoPlayer");
        EXPECT_EQ(mappings[key].internalPort, 6881);
    }
    // No entry for the port: a deletion (refused, there is nothing to delete) comes before the addition.
    EXPECT_EQ(gateway.SoapActions(),
              (std::vector<std::string>{"GetSpecificPortMappingEntry 6881/TCP", "DeletePortMapping 6881/TCP",
                                        "AddPortMapping 6881/TCP", "GetSpecificPortMappingEntry 6881/UDP",
                                        "DeletePortMapping 6881/UDP", "AddPortMapping 6881/UDP"}));
    EXPECT_EQ(upnp.Stop(), 1);
    EXPECT_EQ(gateway.Mappings().size(), 2u) << "nothing is removed when the engine stops";
    EXPECT_EQ(upnp.Stop(), 0) << "already closed";
}

TEST_F(UpnpTest, OwnMappingIsKeptAndForeignOneLeftAlone) {
    FakeGateway gateway(true, true);
    gateway.SetMapping("7000/TCP", {"127.0.0.1", "VexoPlayer", 7000});
    gateway.SetMapping("7000/UDP", {"127.0.0.1", "VexoPlayer", 7000});
    UseGateway(gateway);
    CUpnp upnp;
    Start(upnp);
    EXPECT_EQ(upnp.StartPortMapping(7000, 7000), 0);
    for (const std::string& action : gateway.SoapActions()) {
        EXPECT_EQ(action.rfind("GetSpecificPortMappingEntry", 0), 0u) << action;
    }

    FakeGateway other(true, false);
    other.SetMapping("7001/TCP", {"10.0.0.9", "Console", 7001});
    UseGateway(other);
    CUpnp second;
    Start(second);
    EXPECT_EQ(second.StartPortMapping(7001, 7001), -1);
    EXPECT_EQ(other.Mappings()["7001/TCP"].client, "10.0.0.9");
    for (const std::string& action : other.SoapActions()) {
        EXPECT_EQ(action.rfind("DeletePortMapping", 0), std::string::npos) << action;
    }
    second.Stop();
    EXPECT_EQ(other.Mappings().count("7001/TCP"), 1u);
}

// With both protocols required, a refused deletion ends the handling of the reply before the addition, and
// a run with one protocol mapped fails; otherwise the deletion's answer does not matter and the first
// protocol (TCP) is enough.
TEST_F(UpnpTest, BothRequiredNeedsTheDeletionAndBothProtocols) {
    struct Case {
        const char* name;
        int bothRequired;
        bool gatewayAcceptsMissingDeletions;
        bool udpHeldByAnotherClient;
        int result;
        bool added;  // an AddPortMapping was sent
        size_t mappingsAfter;
    } cases[] = {
        {"required, deletion refused: nothing added", 1, false, false, -1, false, 0},
        {"required, deletion accepted: both mapped", 1, true, false, 0, true, 2},
        {"required, UDP held by another client", 1, true, true, -1, true, 2},
        {"not required, UDP held by another client", 0, false, true, 0, true, 2},
    };
    uint16_t port = 6960;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ++port;
        FakeGateway gateway(true, false);
        gateway.AcceptMissingDeletions(c.gatewayAcceptsMissingDeletions);
        if (c.udpHeldByAnotherClient) gateway.SetMapping(std::to_string(port) + "/UDP", {"10.0.0.9", "Console", port});
        UseGateway(gateway);
        CUpnp upnp;
        upnp.Init(htonl(INADDR_LOOPBACK), "VexoPlayer", c.bothRequired);
        ASSERT_EQ(upnp.InitResult(), 1);
        EXPECT_EQ(upnp.StartPortMapping(port, port), c.result);
        EXPECT_EQ(upnp.TcpMapped(), c.added);
        EXPECT_FALSE(upnp.UdpMapped() && c.udpHeldByAnotherClient);
        bool added = false;
        for (const std::string& action : gateway.SoapActions()) added |= action.rfind("AddPortMapping", 0) == 0;
        EXPECT_EQ(added, c.added);
        EXPECT_EQ(gateway.Mappings().size(), c.mappingsAfter);
        EXPECT_TRUE(upnp.IsIdle());
    }
}

// The gateway lists both services, so the IP one is used, but answers only the PPP search: requests naming
// the searched (PPP) service at the IP control URL are refused and nothing would be mapped.
TEST_F(UpnpTest, RequestsNameTheServiceAtTheControlUrl) {
    FakeGateway gateway(true, true);
    gateway.AnswerSearches(false, true);
    UseGateway(gateway);
    CUpnp upnp;
    Start(upnp);
    EXPECT_EQ(upnp.StartPortMapping(6950, 6950), 0);
    EXPECT_EQ(gateway.Mappings().size(), 2u);
    auto requests = gateway.SoapRequests();
    ASSERT_FALSE(requests.empty());
    for (const std::string& request : requests) {
        EXPECT_EQ(request.rfind("POST /ctl/IPConn ", 0), 0u);
        EXPECT_NE(request.find("SOAPACTION: \"" + std::string(CUpnp::kIpService) + "#"), std::string::npos);
    }
}

TEST_F(UpnpTest, AFailedSearchSendFailsTheRun) {
    FakeGateway gateway(true, false);
    // Broadcast without the socket's permission: the group send fails, and with it the run.
    UseGateway(gateway, INADDR_BROADCAST);
    CUpnp upnp;
    Start(upnp);
    EXPECT_EQ(upnp.StartPortMapping(6900, 6900), -1);
    EXPECT_TRUE(upnp.IsIdle());
    EXPECT_TRUE(gateway.Mappings().empty());
}

// The gateways found stay known until Stop, but a run whose routing table names no default gateway fails
// without a search.
TEST_F(UpnpTest, RunWithoutADefaultRouteFailsAfterOneThatHadIt) {
    FakeGateway gateway(true, false);
    UseGateway(gateway);
    CUpnp upnp;
    Start(upnp);
    EXPECT_EQ(upnp.StartPortMapping(6970, 6970), 0);
    const int searches = gateway.Searches();
    const size_t actions = gateway.SoapActions().size();
    UseGateway(gateway, htonl(INADDR_LOOPBACK), folder + "/missing-route");
    EXPECT_EQ(upnp.StartPortMapping(6970, 6970), -1);
    EXPECT_TRUE(upnp.IsIdle());
    EXPECT_EQ(gateway.Searches(), searches);
    EXPECT_EQ(gateway.SoapActions().size(), actions);
}

TEST_F(UpnpTest, NoGatewayOrARunningRunGivesMinusOne) {
    FakeGateway gateway(false, false);  // answers no search
    UseGateway(gateway, htonl(INADDR_LOOPBACK), folder + "/missing-route");
    CUpnp upnp;
    Start(upnp);
    EXPECT_EQ(upnp.StartPortMapping(6881, 6881), -1);
    EXPECT_TRUE(upnp.IsIdle());

    UseGateway(gateway);
    auto run = std::async(std::launch::async, [&] { return upnp.StartPortMapping(6881, 6881); });
    for (int i = 0; i < 200 && upnp.IsIdle(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(upnp.StartPortMapping(6881, 6881), -1);
    EXPECT_EQ(run.get(), -1);
    EXPECT_TRUE(upnp.IsIdle());
    EXPECT_EQ(gateway.Searches(), 2 * 2 * CUpnp::kSearches);  // both service types, group and gateway
}

}  // namespace

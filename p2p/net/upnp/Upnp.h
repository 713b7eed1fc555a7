#pragma once

// UPnP port mapping: finds the default gateway in the routing table, searches for its WAN connection
// service with SSDP, reads its description for the control URL and maps the listen port for TCP and UDP
// with SOAP requests. A mapping another client holds is left alone; the engine's own mappings stay in place
// when it stops.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "p2p/core/NetServices.h"

// The SOAP action request as it goes to the gateway (header and body).
std::string BuildUpnpSoapRequest(const std::string& controlUrl, const std::string& hostPort,
                                 const std::string& serviceType, const std::string& action,
                                 const std::vector<std::pair<std::string, std::string>>& arguments);
// The gateway of a routing table's first default route (destination 00000000), dotted; empty when none.
std::string ParseDefaultGateway(const std::string& table);
// The value of a header (name without regard to case, one optional space after the colon); false when
// missing, without a line end, or longer than 254 characters.
bool UpnpHeader(const std::string& reply, const std::string& name, std::string* value);
// The text of the first <tag>…</tag> in xml; false when missing, unclosed or longer than 254 characters.
bool UpnpXmlText(const std::string& xml, const std::string& tag, std::string* value);
// The control URL of the WANIPConnection service of a description, else of the WANPPPConnection one;
// the service type found goes to serviceType.
bool FindControlUrl(const std::string& description, std::string* controlUrl, std::string* serviceType);
// Reads an HTTP reply to its Content-Length or the close, at most limit bytes; false on a read error
// before any byte or a reply longer than the limit.
bool ReadHttpReply(int fd, size_t limit, std::string* out);

class CUpnp : public IUpnp {
public:
    static constexpr const char* kIpService = "urn:schemas-upnp-org:service:WANIPConnection:1";
    static constexpr const char* kPppService = "urn:schemas-upnp-org:service:WANPPPConnection:1";
    static constexpr int kSearches = 3;
    static constexpr int kSearchIntervalMs = 2000;

    CUpnp() = default;
    ~CUpnp() override;
    CUpnp(const CUpnp&) = delete;
    CUpnp& operator=(const CUpnp&) = delete;

    // Installs this class as the engine's UPnP client (CUpnpInterface).
    static void Install();

    // localAddress in network order. The answer is kept for callers: 1 ready, 0 refused.
    void Init(uint32_t localAddress, const char* description, int bothRequired) override;
    int InitResult() const { return m_initResult; }
    // 0 when the mapping of the first protocol (UDP with udponly, else TCP) is in place, else -1.
    int StartPortMapping(uint16_t internalPort, uint16_t externalPort) override;
    // Makes the object idle, forgets the gateways and closes the socket: 1, or 0 when it was closed.
    int Stop() override;

    bool IsIdle() const { return m_idle.load(); }
    bool TcpMapped() const { return m_tcpMapped.load(); }
    bool UdpMapped() const { return m_udpMapped.load(); }

private:
    struct Gateway {
        std::string host;  // dotted
        uint16_t port = 0;
        std::string controlUrl;
        std::string serviceType;
    };
    bool sendSearches();
    // Handles one reply when one arrives within the socket's time-out; false when none came.
    bool handleReply();
    bool mapProtocol(const Gateway& gateway, const char* protocol);
    // The SOAP exchange: true when the reply is a 200; its text in reply.
    bool soap(const Gateway& gateway, const std::string& action,
              const std::vector<std::pair<std::string, std::string>>& arguments, std::string* reply);
    bool bothMapped() const { return m_tcpMapped.load() && m_udpMapped.load(); }

    std::mutex m_lock;  // the fields below while a run or Stop uses them
    int m_socket = -1;
    int m_initResult = 0;
    std::atomic<bool> m_idle{true};
    std::atomic<bool> m_tcpMapped{false}, m_udpMapped{false};
    bool m_bothRequired = false;
    std::set<std::string> m_gateways;
    uint16_t m_internalPort = 0, m_externalPort = 0;
    std::string m_localAddress;
    std::string m_description;
};

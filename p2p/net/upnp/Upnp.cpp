#include "p2p/net/upnp/Upnp.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "p2p/core/EngineLog.h"
#include "p2p/core/EngineSettings.h"
#include "p2p/core/EngineState.h"

namespace {

constexpr size_t kMaxField = 254;
constexpr size_t kMaxHost = 15;
constexpr size_t kDescriptionLimit = 8192;
constexpr size_t kSoapLimit = 2048;
constexpr int kStepMs = 100;

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// A TCP connection to host:port with send and receive time-outs; -1 on failure.
int Connect(const std::string& host, uint16_t port) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    if (inet_pton(AF_INET, host.c_str(), &to.sin_addr) != 1) return -1;
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return -1;
    timeval wait{2, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
    if (connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

bool SendAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = send(fd, text.data() + done, text.size() - done, MSG_NOSIGNAL);
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// "http://host:port/path": false for another form or an overlong host.
bool ParseLocation(const std::string& location, std::string* host, uint16_t* port, std::string* path) {
    if (location.size() < 8 || Lower(location.substr(0, 7)) != "http://") return false;
    std::string rest = location.substr(7);
    size_t slash = rest.find('/');
    std::string hostPort = rest.substr(0, slash);
    *path = slash == std::string::npos ? "/" : rest.substr(slash);
    size_t colon = hostPort.find(':');
    *host = hostPort.substr(0, colon);
    if (host->empty() || host->size() > kMaxHost) return false;
    if (colon == std::string::npos) {
        *port = 80;
        return true;
    }
    std::string digits = hostPort.substr(colon + 1);
    if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos) return false;
    int value = std::stoi(digits);
    if (value <= 0 || value > 65535) return false;
    *port = static_cast<uint16_t>(value);
    return true;
}

std::string Dotted(uint32_t address) {
    in_addr a{address};
    char text[INET_ADDRSTRLEN] = {0};
    inet_ntop(AF_INET, &a, text, sizeof text);
    return text;
}

}  // namespace

std::string BuildUpnpSoapRequest(const std::string& controlUrl, const std::string& hostPort,
                                 const std::string& serviceType, const std::string& action,
                                 const std::vector<std::pair<std::string, std::string>>& arguments) {
    std::string body = "<?xml version=\"1.0\"?>\r\n"
                       "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
                       "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\">\r\n"
                       "<s:Body>\r\n"
                       "<u:" + action + " xmlns:u=\"" + serviceType + "\">\r\n";
    for (const auto& [name, value] : arguments) body += "<" + name + ">" + value + "</" + name + ">\r\n";
    body += "</u:" + action + ">\r\n</s:Body>\r\n</s:Envelope>\r\n\r\n";
    return "POST " + controlUrl + " HTTP/1.1\r\n"
           "HOST: " + hostPort + "\r\n"
           "Content-Length: " + std::to_string(body.size()) + "\r\n"
           "CONTENT-TYPE: text/xml;charset=\"utf-8\"\r\n"
           "SOAPACTION: \"" + serviceType + "#" + action + "\"\r\n"
           "\r\n" + body;
}

std::string ParseDefaultGateway(const std::string& table) {
    std::istringstream lines(table);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string name, destination, gateway;
        if (!(fields >> name >> destination >> gateway) || destination != "00000000") continue;
        // The first default route names the gateway; one whose gateway is not eight hex digits names none.
        if (gateway.size() != 8 || gateway.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
            return {};
        }
        uint32_t value = static_cast<uint32_t>(std::stoul(gateway, nullptr, 16));
        // The digit pairs run from the last octet to the first: 0101A8C0 is 192.168.1.1.
        char text[16];
        snprintf(text, sizeof text, "%u.%u.%u.%u", value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF,
                 value >> 24);
        return text;
    }
    return {};
}

bool UpnpHeader(const std::string& reply, const std::string& name, std::string* value) {
    std::string lower = Lower(reply);
    std::string key = "\r\n" + Lower(name) + ":";
    size_t at = lower.find(key);
    if (at == std::string::npos) return false;
    at += key.size();
    if (at < reply.size() && reply[at] == ' ') ++at;
    size_t end = reply.find("\r\n", at);
    if (end == std::string::npos || end - at > kMaxField) return false;
    *value = reply.substr(at, end - at);
    return true;
}

bool UpnpXmlText(const std::string& xml, const std::string& tag, std::string* value) {
    std::string open = "<" + tag + ">", close = "</" + tag + ">";
    size_t at = xml.find(open);
    if (at == std::string::npos) return false;
    at += open.size();
    size_t end = xml.find(close, at);
    if (end == std::string::npos || end - at > kMaxField) return false;
    *value = xml.substr(at, end - at);
    return true;
}

namespace {

// The contents of the direct child elements named `name` in an element's content, in document order.
// Declarations, comments and self-closing children are stepped over; a child left unclosed ends the walk.
std::vector<std::string> ChildElements(const std::string& content, const std::string& name) {
    std::vector<std::string> out;
    int depth = 0;
    size_t childStart = std::string::npos;
    size_t at = 0;
    while ((at = content.find('<', at)) != std::string::npos) {
        if (content.compare(at, 4, "<!--") == 0) {
            at = content.find("-->", at);
            if (at == std::string::npos) break;
            at += 3;
            continue;
        }
        size_t end = content.find('>', at);
        if (end == std::string::npos) break;
        if (content[at + 1] == '?' || content[at + 1] == '!') {
            at = end + 1;
            continue;
        }
        if (content[at + 1] == '/') {
            if (--depth < 0) break;
            if (depth == 0 && childStart != std::string::npos) {
                out.push_back(content.substr(childStart, at - childStart));
                childStart = std::string::npos;
            }
            at = end + 1;
            continue;
        }
        size_t nameEnd = content.find_first_of(" \t\r\n/>", at + 1);
        bool selfClosing = content[end - 1] == '/';
        if (depth == 0 && content.compare(at + 1, nameEnd - at - 1, name) == 0 && nameEnd - at - 1 == name.size()) {
            if (selfClosing) {
                out.emplace_back();
            } else {
                childStart = end + 1;
            }
        }
        if (!selfClosing) ++depth;
        at = end + 1;
    }
    return out;
}

std::string Trimmed(const std::string& text) {
    size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// The text of the first direct child named `name`; empty when there is none.
std::string ChildText(const std::string& content, const std::string& name) {
    std::vector<std::string> children = ChildElements(content, name);
    return children.empty() ? std::string() : Trimmed(children.front());
}

// The first `element` child, among the children of a `list` element, whose `typeTag` text is `type`.
bool ChildOfType(const std::string& content, const char* element, const char* typeTag, const char* type,
                 std::string* found) {
    for (const std::string& child : ChildElements(content, element)) {
        if (ChildText(child, typeTag) == type) {
            *found = child;
            return true;
        }
    }
    return false;
}

}  // namespace

bool FindControlUrl(const std::string& description, std::string* controlUrl, std::string* serviceType) {
    // root / device (gateway) / deviceList / device (WAN) / deviceList / device (connection) / serviceList /
    // service (IP connection, else PPP connection) / controlURL, the first match at each level.
    std::vector<std::string> roots = ChildElements(description, "root");
    if (roots.empty()) return false;
    std::string gateway, wan, connection;
    if (!ChildOfType(roots.front(), "device", "deviceType", "urn:schemas-upnp-org:device:InternetGatewayDevice:1",
                     &gateway)) {
        return false;
    }
    std::vector<std::string> lists = ChildElements(gateway, "deviceList");
    if (lists.empty() ||
        !ChildOfType(lists.front(), "device", "deviceType", "urn:schemas-upnp-org:device:WANDevice:1", &wan)) {
        return false;
    }
    lists = ChildElements(wan, "deviceList");
    if (lists.empty() || !ChildOfType(lists.front(), "device", "deviceType",
                                      "urn:schemas-upnp-org:device:WANConnectionDevice:1", &connection)) {
        return false;
    }
    std::vector<std::string> services = ChildElements(connection, "serviceList");
    if (services.empty()) return false;
    for (const char* wanted : {CUpnp::kIpService, CUpnp::kPppService}) {
        std::string service;
        if (!ChildOfType(services.front(), "service", "serviceType", wanted, &service)) continue;
        std::string url = ChildText(service, "controlURL");
        if (url.empty() || url.size() > kMaxField) return false;
        *controlUrl = url;
        *serviceType = wanted;
        return true;
    }
    return false;
}

bool ReadHttpReply(int fd, size_t limit, std::string* out) {
    out->clear();
    char buffer[2048];
    for (;;) {
        size_t headEnd = out->find("\r\n\r\n");
        if (headEnd != std::string::npos) {
            std::string length;
            if (UpnpHeader(out->substr(0, headEnd + 2), "Content-Length", &length) &&
                length.find_first_not_of("0123456789") == std::string::npos && !length.empty() && length.size() < 10) {
                size_t want = headEnd + 4 + std::stoul(length);
                if (want > limit) return false;
                if (out->size() >= want) {
                    out->resize(want);
                    return true;
                }
            }
        }
        ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n == 0) return !out->empty();
        if (n < 0) return false;
        if (out->size() + static_cast<size_t>(n) > limit) return false;
        out->append(buffer, static_cast<size_t>(n));
    }
}

void CUpnp::Install() {
    CUpnpInterface::SetFactory([] { return std::make_unique<CUpnp>(); });
}

CUpnp::~CUpnp() { Stop(); }

void CUpnp::Init(uint32_t localAddress, const char* description, int bothRequired) {
    m_initResult = 0;
    if (!m_idle.load()) return;
    std::lock_guard<std::mutex> guard(m_lock);
    m_bothRequired = bothRequired != 0;
    m_description = description ? description : "";
    m_localAddress = Dotted(localAddress);
    if (m_socket < 0) m_socket = socket(AF_INET, SOCK_DGRAM, 0);
    if (m_socket < 0) return;
    unsigned char ttl = 6, loop = 0;
    timeval wait{0, kStepMs * 1000};
    if (setsockopt(m_socket, IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl) != 0 ||
        setsockopt(m_socket, IPPROTO_IP, IP_MULTICAST_LOOP, &loop, sizeof loop) != 0 ||
        setsockopt(m_socket, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait) != 0 ||
        setsockopt(m_socket, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait) != 0) {
        close(m_socket);
        m_socket = -1;
        return;
    }
    m_initResult = 1;
}

int CUpnp::StartPortMapping(uint16_t internalPort, uint16_t externalPort) {
    bool idle = true;
    if (!m_idle.compare_exchange_strong(idle, false)) return -1;
    std::lock_guard<std::mutex> guard(m_lock);
    m_tcpMapped.store(false);
    m_udpMapped.store(false);
    m_internalPort = internalPort;
    m_externalPort = externalPort;
    auto settings = GetEngineSettings();
    std::ifstream route(settings->upnpRouteFile);
    std::stringstream table;
    table << route.rdbuf();
    // A run needs a default route of its own: a gateway an earlier run found does not stand in for it.
    std::string gateway = ParseDefaultGateway(route ? table.str() : std::string());
    if (gateway.empty() || m_socket < 0) {
        m_idle.store(true);
        return -1;
    }
    m_gateways.insert(gateway);
    // The mapping thread handles the gateways' replies while this thread searches and waits; it ends
    // with the run.
    std::thread mapper([this] {
        while (!m_idle.load() && !bothMapped()) {
            if (!handleReply()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    for (int search = 0; search < kSearches && !bothMapped(); ++search) {
        if (!sendSearches()) {
            m_idle.store(true);
            mapper.join();
            return -1;
        }
        int steps = search + 1 < kSearches ? kSearchIntervalMs / kStepMs : 1;
        for (int step = 0; step < steps && !bothMapped(); ++step) {
            std::this_thread::sleep_for(std::chrono::milliseconds(kStepMs));
        }
    }
    m_idle.store(true);
    mapper.join();
    bool udpFirst = g_udpOnly.load() != 0;
    bool first = udpFirst ? m_udpMapped.load() : m_tcpMapped.load();
    bool ok = first && (!m_bothRequired || bothMapped());
    if (!ok) return -1;
    WriteLog(3, "*****port mapping ok!!\n");
    return 0;
}

bool CUpnp::sendSearches() {
    auto settings = GetEngineSettings();
    for (const char* service : {kPppService, kIpService}) {
        char text[256];
        snprintf(text, sizeof text,
                 "M-SEARCH * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\nMAN: \"ssdp:discover\"\r\nMX: 6\r\nST: %s\r\n\r\n",
                 service);
        size_t length = strlen(text);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(settings->ssdpPort);
        to.sin_addr.s_addr = settings->ssdpGroupAddress;
        if (sendto(m_socket, text, length, MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&to), sizeof to) < 0) {
            WriteLog(3, "ssdp search not sent: %s\n", strerror(errno));
            return false;
        }
        for (const std::string& gateway : m_gateways) {
            if (inet_pton(AF_INET, gateway.c_str(), &to.sin_addr) != 1) continue;
            if (sendto(m_socket, text, length, MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&to), sizeof to) < 0) {
                WriteLog(3, "ssdp search not sent: %s\n", strerror(errno));
                return false;
            }
        }
    }
    return true;
}

bool CUpnp::handleReply() {
    // The socket's receive time-out (100 ms) bounds the wait.
    char buffer[1024];
    sockaddr_in from{};
    socklen_t fromLength = sizeof from;
    ssize_t n = recvfrom(m_socket, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
    if (n <= 0) return false;
    std::string reply(buffer, static_cast<size_t>(n));
    WriteLog(4, "router:%s!!\r\n", Dotted(from.sin_addr.s_addr).c_str());
    if (reply.find("200 OK") == std::string::npos ||
        (reply.find(kIpService) == std::string::npos && reply.find(kPppService) == std::string::npos)) {
        return true;
    }
    std::string location, path;
    Gateway gateway;
    if (!UpnpHeader(reply, "LOCATION", &location) ||
        !ParseLocation(location, &gateway.host, &gateway.port, &path) || !m_gateways.count(gateway.host)) {
        return true;
    }
    // The reply names the service searched for; the requests name the service whose control URL they go to
    // (found in the description below), which can be the other one when the gateway offers both.
    std::string searched;
    if (!UpnpHeader(reply, "ST", &searched)) return true;
    int fd = Connect(Dotted(from.sin_addr.s_addr), gateway.port);
    if (fd < 0) return true;
    std::string description;
    bool read = SendAll(fd, "GET " + path + " HTTP/1.1\r\nHost: " + gateway.host + ":" + std::to_string(gateway.port) +
                                "\r\n\r\n") &&
                ReadHttpReply(fd, kDescriptionLimit, &description);
    close(fd);
    if (!read || description.find("200 OK") == std::string::npos) return true;
    size_t body = description.find("\r\n\r\n");
    if (body == std::string::npos ||
        !FindControlUrl(description.substr(body + 4), &gateway.controlUrl, &gateway.serviceType)) {
        return true;
    }
    bool udpFirst = g_udpOnly.load() != 0;
    for (const char* protocol : udpFirst ? std::vector<const char*>{"UDP", "TCP"} : std::vector<const char*>{"TCP", "UDP"}) {
        std::atomic<bool>& mapped = strcmp(protocol, "TCP") == 0 ? m_tcpMapped : m_udpMapped;
        if (mapped.load()) continue;
        if (!mapProtocol(gateway, protocol)) return true;
        mapped.store(true);
    }
    return true;
}

bool CUpnp::mapProtocol(const Gateway& gateway, const char* protocol) {
    std::string external = std::to_string(m_externalPort);
    std::string reply;
    bool known = soap(gateway, "GetSpecificPortMappingEntry",
                      {{"NewRemoteHost", ""}, {"NewExternalPort", external}, {"NewProtocol", protocol}}, &reply);
    if (known) {
        std::string client, description;
        if (UpnpXmlText(reply, "NewInternalClient", &client) && client == m_localAddress &&
            UpnpXmlText(reply, "NewPortMappingDescription", &description) && description == m_description) {
            WriteLog(3, "###%s port mapping ok!!!\n", strcmp(protocol, "TCP") == 0 ? "tcp" : "udp");
            return true;
        }
        // Another client holds the port: its mapping stays, this protocol stays unmapped.
        WriteLog(2, "port %s/%s is mapped for another client\n", external.c_str(), protocol);
        return false;
    }
    // No entry for the port: a stale one the gateway did not report is cleared first. The gateway refuses
    // to delete what it does not hold, so the deletion fails the reply only when both protocols are required.
    bool deleted = soap(gateway, "DeletePortMapping",
                        {{"NewRemoteHost", ""}, {"NewExternalPort", external}, {"NewProtocol", protocol}}, &reply);
    if (!deleted && m_bothRequired) {
        WriteLog(2, "DelPortMapping Fail!!\n");
        return false;
    }
    if (!soap(gateway, "AddPortMapping",
              {{"NewRemoteHost", ""},
               {"NewExternalPort", external},
               {"NewProtocol", protocol},
               {"NewInternalPort", std::to_string(m_internalPort)},
               {"NewInternalClient", m_localAddress},
               {"NewEnabled", "1"},
               {"NewPortMappingDescription", m_description},
               {"NewLeaseDuration", "0"}},
              &reply)) {
        WriteLog(2, "AddPortMapping Fail!!\n");
        return false;
    }
    WriteLog(3, "###%s port mapping finish!!!\n", strcmp(protocol, "TCP") == 0 ? "tcp" : "udp");
    return true;
}

bool CUpnp::soap(const Gateway& gateway, const std::string& action,
                 const std::vector<std::pair<std::string, std::string>>& arguments, std::string* reply) {
    int fd = Connect(gateway.host, gateway.port);
    if (fd < 0) return false;
    std::string request = BuildUpnpSoapRequest(gateway.controlUrl, gateway.host + ":" + std::to_string(gateway.port),
                                               gateway.serviceType, action, arguments);
    bool ok = SendAll(fd, request) && ReadHttpReply(fd, kSoapLimit, reply);
    close(fd);
    return ok && reply->find("200 OK") != std::string::npos;
}

int CUpnp::Stop() {
    m_idle.store(true);
    std::lock_guard<std::mutex> guard(m_lock);
    // The mappings stay on the gateway: the next start finds them as the engine's own and keeps them.
    m_gateways.clear();
    if (m_socket < 0) return 0;
    close(m_socket);
    m_socket = -1;
    return 1;
}

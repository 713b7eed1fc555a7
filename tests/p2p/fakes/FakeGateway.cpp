#include "tests/p2p/fakes/FakeGateway.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

const char kLoopbackRouteTable[] =
    "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n"
    "lo\t0000007F\t00000000\t0001\t0\t0\t0\t000000FF\t0\t0\t0\n"
    "lo\t00000000\t0100007F\t0003\t0\t0\t0\t00000000\t0\t0\t0\n";

namespace {

int BoundSocket(int type, uint16_t* port) {
    int fd = socket(AF_INET, type, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t length = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
    *port = ntohs(a.sin_port);
    return fd;
}

std::string Between(const std::string& text, const std::string& open, const std::string& close) {
    size_t at = text.find(open);
    if (at == std::string::npos) return {};
    at += open.size();
    size_t end = text.find(close, at);
    return end == std::string::npos ? std::string() : text.substr(at, end - at);
}

void Reply(int fd, const std::string& status, const std::string& body) {
    std::string text = "HTTP/1.1 " + status +
                       "\r\nContent-Type: text/xml\r\nContent-Length: " + std::to_string(body.size()) +
                       "\r\nConnection: close\r\n\r\n" + body;
    send(fd, text.data(), text.size(), MSG_NOSIGNAL);
}

const char kIp[] = "urn:schemas-upnp-org:service:WANIPConnection:1";
const char kPpp[] = "urn:schemas-upnp-org:service:WANPPPConnection:1";

}  // namespace

FakeGateway::FakeGateway(bool offerIp, bool offerPpp)
    : m_offerIp(offerIp), m_offerPpp(offerPpp), m_answerIp(offerIp), m_answerPpp(offerPpp) {
    m_udp = BoundSocket(SOCK_DGRAM, &m_ssdpPort);
    m_tcp = BoundSocket(SOCK_STREAM, &m_httpPort);
    listen(m_tcp, 16);
    m_ssdpThread = std::thread([this] { ssdpLoop(); });
    m_httpThread = std::thread([this] { httpLoop(); });
}

FakeGateway::~FakeGateway() {
    m_stop.store(true);
    m_ssdpThread.join();
    m_httpThread.join();
    close(m_udp);
    close(m_tcp);
}

std::map<std::string, FakeGateway::Mapping> FakeGateway::Mappings() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_mappings;
}

void FakeGateway::SetMapping(const std::string& key, const Mapping& mapping) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_mappings[key] = mapping;
}

std::vector<std::string> FakeGateway::SoapRequests() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_soap;
}

std::vector<std::string> FakeGateway::SoapActions() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_actions;
}

void FakeGateway::ssdpLoop() {
    while (!m_stop.load()) {
        pollfd entry{m_udp, POLLIN, 0};
        if (poll(&entry, 1, 20) <= 0) continue;
        char buffer[1024];
        sockaddr_in from{};
        socklen_t length = sizeof from;
        ssize_t n = recvfrom(m_udp, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length);
        if (n <= 0) continue;
        std::string search(buffer, static_cast<size_t>(n));
        if (search.rfind("M-SEARCH * HTTP/1.1\r\n", 0) != 0) continue;
        ++m_searches;
        std::string type = Between(search, "\r\nST: ", "\r\n");
        if (!((type == kIp && m_answerIp.load()) || (type == kPpp && m_answerPpp.load()))) continue;
        std::string answer = "HTTP/1.1 200 OK\r\nCACHE-CONTROL: max-age=120\r\nST: " + type +
                             "\r\nUSN: uuid:fake-gateway::" + type +
                             "\r\nLocation: http://127.0.0.1:" + std::to_string(m_httpPort) +
                             "/desc.xml\r\n\r\n";
        sendto(m_udp, answer.data(), answer.size(), 0, reinterpret_cast<sockaddr*>(&from), length);
    }
}

void FakeGateway::httpLoop() {
    while (!m_stop.load()) {
        pollfd entry{m_tcp, POLLIN, 0};
        if (poll(&entry, 1, 20) <= 0) continue;
        int fd = accept(m_tcp, nullptr, nullptr);
        if (fd < 0) continue;
        serve(fd);
        close(fd);
    }
}

std::string FakeGateway::description() const {
    std::string services;
    if (m_offerPpp) {
        services += std::string("<service><serviceType>") + kPpp +
                    "</serviceType><controlURL>/ctl/PPPConn</controlURL></service>";
    }
    if (m_offerIp) {
        services += std::string("<service><serviceType>") + kIp +
                    "</serviceType><controlURL>/ctl/IPConn</controlURL></service>";
    }
    return "<?xml version=\"1.0\"?><root xmlns=\"urn:schemas-upnp-org:device-1-0\"><device>"
           "<deviceType>urn:schemas-upnp-org:device:InternetGatewayDevice:1</deviceType><deviceList><device>"
           "<deviceType>urn:schemas-upnp-org:device:WANDevice:1</deviceType><deviceList><device>"
           "<deviceType>urn:schemas-upnp-org:device:WANConnectionDevice:1</deviceType><serviceList>" +
           services + "</serviceList></device></deviceList></device></deviceList></device></root>";
}

void FakeGateway::serve(int fd) {
    std::string request;
    char buffer[4096];
    for (int reads = 0; reads < 100; ++reads) {
        size_t head = request.find("\r\n\r\n");
        if (head != std::string::npos) {
            std::string length = Between(request, "Content-Length: ", "\r\n");
            if (length.empty() || request.size() >= head + 4 + std::stoul(length)) break;
        }
        pollfd entry{fd, POLLIN, 0};
        if (poll(&entry, 1, 1000) <= 0) return;
        ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) return;
        request.append(buffer, static_cast<size_t>(n));
    }
    if (request.rfind("GET /desc.xml ", 0) == 0) {
        Reply(fd, "200 OK", description());
        return;
    }
    if (request.rfind("POST /ctl/", 0) != 0) {
        Reply(fd, "404 Not Found", "");
        return;
    }
    std::string action = Between(request, "#", "\"\r\n");
    std::string key = Between(request, "<NewExternalPort>", "</NewExternalPort>") + "/" +
                      Between(request, "<NewProtocol>", "</NewProtocol>");
    std::lock_guard<std::mutex> guard(m_lock);
    m_soap.push_back(request);
    m_actions.push_back(action + " " + key);
    std::string serviceType = Between(request, "SOAPACTION: \"", "#");
    if (serviceType != (request.rfind("POST /ctl/IPConn ", 0) == 0 ? kIp : kPpp)) {
        Reply(fd, "401 Invalid Action", "");
        return;
    }
    std::string wrap = "<?xml version=\"1.0\"?><s:Envelope><s:Body><u:" + action + "Response>";
    std::string end = "</u:" + action + "Response></s:Body></s:Envelope>";
    if (action == "GetSpecificPortMappingEntry") {
        auto it = m_mappings.find(key);
        if (it == m_mappings.end()) {
            Reply(fd, "500 Internal Server Error", "<s:Envelope><errorCode>714</errorCode></s:Envelope>");
            return;
        }
        Reply(fd, "200 OK",
              wrap + "<NewInternalPort>" + std::to_string(it->second.internalPort) +
                  "</NewInternalPort><NewInternalClient>" + it->second.client +
                  "</NewInternalClient><NewEnabled>1</NewEnabled><NewPortMappingDescription>" +
                  it->second.description +
                  "</NewPortMappingDescription><NewLeaseDuration>0</NewLeaseDuration>" + end);
    } else if (action == "AddPortMapping") {
        Mapping mapping;
        mapping.client = Between(request, "<NewInternalClient>", "</NewInternalClient>");
        mapping.description = Between(request, "<NewPortMappingDescription>", "</NewPortMappingDescription>");
        mapping.internalPort =
            static_cast<uint16_t>(std::stoi(Between(request, "<NewInternalPort>", "</NewInternalPort>")));
        m_mappings[key] = mapping;
        Reply(fd, "200 OK", wrap + end);
    } else if (action == "DeletePortMapping") {
        const bool held = m_mappings.erase(key) > 0;
        Reply(fd, held || m_acceptMissingDeletions.load() ? "200 OK" : "500 Internal Server Error", wrap + end);
    } else {
        Reply(fd, "401 Invalid Action", "");
    }
}

#pragma once

// A home gateway on loopback as far as UPnP goes: it answers SSDP searches for the service types it
// offers, serves its device description and keeps a port mapping table changed by SOAP requests. Each
// SOAP request is kept as it came; one whose service type is not the type of the service at its control URL
// is refused as an invalid action, as a conforming gateway does.

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A routing table (in the kernel's text form) whose default gateway is 127.0.0.1.
extern const char kLoopbackRouteTable[];

class FakeGateway {
public:
    struct Mapping {
        std::string client;
        std::string description;
        uint16_t internalPort = 0;
    };
    // offerIp / offerPpp: the WAN connection services it has and answers searches for.
    FakeGateway(bool offerIp, bool offerPpp);
    ~FakeGateway();

    uint16_t SsdpPort() const { return m_ssdpPort; }
    uint16_t HttpPort() const { return m_httpPort; }
    // Key: "<external port>/<protocol>".
    std::map<std::string, Mapping> Mappings();
    void SetMapping(const std::string& key, const Mapping& mapping);
    std::vector<std::string> SoapRequests();
    std::vector<std::string> SoapActions();
    int Searches() const { return m_searches.load(); }
    // Narrows the searches answered (both offered services by default) without changing the description.
    void AnswerSearches(bool ip, bool ppp) {
        m_answerIp.store(ip);
        m_answerPpp.store(ppp);
    }
    // Answers the deletion of a mapping it does not hold with 200 OK (a conforming gateway refuses it).
    void AcceptMissingDeletions(bool accept) { m_acceptMissingDeletions.store(accept); }

private:
    void ssdpLoop();
    void httpLoop();
    void serve(int fd);
    std::string description() const;

    bool m_offerIp, m_offerPpp;
    int m_udp = -1, m_tcp = -1;
    uint16_t m_ssdpPort = 0, m_httpPort = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_searches{0};
    std::atomic<bool> m_answerIp, m_answerPpp;
    std::atomic<bool> m_acceptMissingDeletions{false};
    std::mutex m_lock;
    std::map<std::string, Mapping> m_mappings;
    std::vector<std::string> m_soap;
    std::vector<std::string> m_actions;
    std::thread m_ssdpThread, m_httpThread;
};

#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

// A scripted RFC 3489 server on loopback: primary 127.0.0.1:p1, changed IP 127.0.0.2, changed port p2.
// The script chooses which tests it answers and which mapped address it reports, so that every NAT type
// can be produced; it can also send malformed and foreign replies around the real ones.
class FakeStunServer {
public:
    struct Script {
        bool answerTest1 = true;         // no change flags, to the primary address
        bool answerTest1Changed = true;  // no change flags, to the changed IP
        bool answerChangeIp = true;      // test II
        bool answerChangePort = true;    // test III
        // The NAT's public address reported as mapped (network order; 0: the real source address).
        uint32_t publicIp = 0;
        uint16_t publicPort = 0;         // for test I (network order)
        uint16_t publicPortChanged = 0;  // for test I to the changed IP (0: the same as publicPort)
        // Forward what reaches the public address back to the client, as a hairpinning NAT does.
        bool hairpin = false;
        // Before each answer to test I: a truncated copy, one with a wrong transaction id, and a test II
        // answer sent from the primary address and from a third address.
        bool sendJunk = false;
        // Test I is answered from its n-th request on (a slow or lossy path drops the ones before).
        int answerTest1From = 1;
    };

    explicit FakeStunServer(const Script& script);
    ~FakeStunServer();

    bool ok() const { return m_ok; }
    uint16_t port() const { return m_port1; }  // network order
    int requests() const { return m_requests.load(); }

private:
    void Run();
    void Answer(int socketIndex, const uint8_t* request, int length, uint32_t fromIp, uint16_t fromPort);

    Script m_script;
    bool m_ok = false;
    uint16_t m_port1 = 0, m_port2 = 0;
    int m_sockets[4] = {-1, -1, -1, -1};  // [ip1:p1, ip2:p1, ip1:p2, ip2:p2]
    int m_public = -1;                    // the hairpin socket at the public address
    int m_third = -1;                     // a foreign sender at 127.0.0.3
    uint32_t m_clientIp = 0;
    uint16_t m_clientPort = 0;
    std::atomic<int> m_requests{0};
    int m_test1Requests = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

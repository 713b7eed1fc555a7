#pragma once

#include "p2p/net/thread/Sock.h"

// A UDP socket bound to a local port that takes datagrams from anyone. With the reliable-UDP flag its
// datagrams go to the reliable UDP manager, else each becomes a data event of its sender's link.
class CUdpListenSock : public CSock {
public:
    CUdpListenSock(uint16_t port, bool tudp);

    int Open() override;
    int EventSelect(pollfd* entry) override;
    void CheckTimestamp() override {}
    int OnRecv(char* buffer) override;
    int SendData(const char* data, int length) override;
    // A datagram error (a peer's port unreachable) concerns one sender only: the socket stays.
    void OnPollError(short events) override { (void)events; }

    uint16_t Port() const { return m_port; }

private:
    uint16_t m_port;  // host order
    bool m_tudp;
    std::atomic<bool> m_valid{true};
};

// A UDP link with a fixed peer: datagrams from anybody else are dropped.
class CUdpSock : public CSock {
public:
    // Address and port in network order.
    CUdpSock(uint32_t address, uint16_t port, bool tudp);

    int Open() override;
    int EventSelect(pollfd* entry) override;
    void CheckTimestamp() override;
    int OnRecv(char* buffer) override;
    int SendData(const char* data, int length) override;
    void OnClose() override;
    // A datagram error is passing and leaves the link up; an invalid descriptor gives it up.
    void OnPollError(short events) override;

    bool IsValid() const { return m_valid.load(); }
    // Idle time after which a plain UDP link is given up.
    static constexpr uint32_t kIdleMs = 60000;

private:
    bool m_tudp;
    std::atomic<bool> m_valid{true};
};

// Reads one datagram; shared by both UDP classes. Answers the byte count, 0 for an empty datagram, -1 on
// would-block (errno EAGAIN) or error.
int ReceiveDatagram(int descriptor, char* buffer, sockaddr_in* from);
// Sends one datagram to the address; 0 when the send would block.
int SendDatagram(int descriptor, const sockaddr_in& to, const char* data, int length);

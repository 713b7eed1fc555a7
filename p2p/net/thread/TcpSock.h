#pragma once

#include <memory>

#include "p2p/core/EngineLock.h"
#include "p2p/net/thread/Sock.h"

// A listening TCP socket; its thread accepts connections and hands them to the thread manager.
class CTcpListenSock : public CSock {
public:
    explicit CTcpListenSock(uint16_t port);

    int Open() override;
    int EventSelect(pollfd* entry) override;
    void CheckTimestamp() override {}
    int OnAccept() override;
    // Nothing to give up: a broken listening descriptor is only no longer polled.
    void OnPollError(short events) override { (void)events; }
    bool IsListening() const override { return true; }

private:
    uint16_t m_port;  // host order
};

// A TCP link, outgoing or accepted. Bytes the system does not take at once wait in a pending buffer
// that is sent, in order, before any newer bytes: when the socket becomes writable or at the next send.
class CTcpSock : public CSock {
public:
    // Outgoing: address and port in network order; not connected until Open.
    CTcpSock(uint32_t address, uint16_t port);
    // Accepted: takes the descriptor and the peer's address.
    CTcpSock(int descriptor, const sockaddr_in& peer);
    ~CTcpSock() override;

    int Open() override;
    int EventSelect(pollfd* entry) override;
    void CheckTimestamp() override;
    int OnRecv(char* buffer) override;
    int SendData(const char* data, int length) override;
    int OnSend() override;
    void OnClose() override;
    void OnConnect() override;
    void OnConnectFail() override;
    bool IsConnecting() const override { return m_connecting.load(); }

    bool IsValid() const { return m_valid.load(); }
    bool IsOutgoing() const { return m_outgoing; }
    // Bytes waiting to be sent.
    size_t PendingBytes() const { return m_pendingSize.load(); }

    // Idle time after which a link with nothing received is given up.
    static constexpr uint32_t kIdleMs = 120000;

protected:
    // Starts the connect to the peer: 0 when the link is up at once, else -1 with errno set (in progress,
    // or a failure).
    virtual int StartConnect();

private:
    // Sends pending bytes while the system takes them: 0 on success or would-block, -1 on a hard error.
    // Called with the send lock held.
    int FlushPending(int* sent);
    // Appends bytes behind the pending ones; -1 when memory runs out.
    int AppendPending(const char* data, size_t length);

    CEngineLock m_sendLock;
    std::atomic<bool> m_connecting;
    std::unique_ptr<char[]> m_pending;
    size_t m_pendingHead = 0;  // first unsent byte
    size_t m_pendingTail = 0;  // end of the pending bytes
    size_t m_pendingCapacity = 0;
    std::atomic<size_t> m_pendingSize{0};
    const bool m_outgoing;
    std::atomic<bool> m_valid{true};
};

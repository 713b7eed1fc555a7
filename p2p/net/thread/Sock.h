#pragma once

// Base of the engine's socket classes. A socket is created (state 0, in the thread manager's map),
// taken by a socket thread (state 1, polled), possibly given up (not valid, its poll entry inert), and
// closed (state 2) by the thread manager, after which its thread closes the descriptor and deletes it.

#include <netinet/in.h>
#include <poll.h>

#include <atomic>
#include <cstdint>

class CThreadMgr;

enum SockState { SOCK_CREATED = 0, SOCK_OPEN = 1, SOCK_CLOSED = 2 };

// Size of the system send buffer of TCP and UDP sockets and the least size of a pending-send buffer.
constexpr int SOCK_SEND_BUFFER = 18432;

class CSock {
public:
    // Takes a created descriptor (-1 when creation failed) and makes it non-blocking.
    explicit CSock(int descriptor);
    virtual ~CSock();
    CSock(const CSock&) = delete;
    CSock& operator=(const CSock&) = delete;

    virtual int Open() = 0;
    // Fills the socket's poll entry.
    virtual int EventSelect(pollfd* entry) = 0;
    // Idle check, called every 2 s by the socket's thread.
    virtual void CheckTimestamp() = 0;
    virtual void OnClose() {}
    virtual int OnSend() { return -1; }
    virtual int OnRecv(char* buffer) {
        (void)buffer;
        return -1;
    }
    virtual int OnAccept() { return -1; }
    virtual void OnConnect() {}
    virtual void OnConnectFail() {}
    virtual int SendData(const char* data, int length) {
        (void)data;
        (void)length;
        return 0;
    }
    // The poll reported an error, a hang-up or an invalid descriptor without data to read or room to
    // write. A link is given up as a failed connect is.
    virtual void OnPollError(short events) {
        (void)events;
        OnConnectFail();
    }
    // True while an outgoing connect is under way (the poll then waits for write readiness).
    virtual bool IsConnecting() const { return false; }
    // True for a listening TCP socket, whose read readiness means a connection to accept.
    virtual bool IsListening() const { return false; }

    // Called by the thread manager. For a socket a thread holds: marks it closed and lets the thread close
    // the descriptor and delete it on its next pass (answers 0). Otherwise closes the descriptor at once
    // and answers -1: the caller deletes the socket. Deferring the close keeps the descriptor number from
    // being reused while the socket's thread may still poll it.
    int Close();
    // Posts a connected or disconnected event for this socket's link.
    void NotifyConnect();
    void NotifyUnvalid();

    int Descriptor() const { return m_sock.load(); }
    int State() const { return m_state.load(); }
    void SetState(int state) { m_state.store(state); }
    uint32_t PeerAddress() const { return m_addr.sin_addr.s_addr; }
    uint16_t PeerPort() const { return m_addr.sin_port; }
    uint32_t Timestamp() const { return m_timestamp.load(); }
    // The manager that made the socket, for accepted links.
    void SetManager(CThreadMgr* manager) { m_manager = manager; }
    // Closes the descriptor (by the socket's thread when it removes the socket).
    void CloseDescriptor();
    // Set by the socket's thread when the poll calls the descriptor invalid: the socket is no longer polled.
    void MarkBroken() { m_broken.store(true); }
    bool IsBroken() const { return m_broken.load(); }

protected:
    void Touch();
    void Post(uint8_t event);

    std::atomic<int> m_sock;
    sockaddr_in m_addr{};
    std::atomic<uint32_t> m_timestamp;
    std::atomic<int> m_state{SOCK_CREATED};
    std::atomic<bool> m_open{false};
    std::atomic<bool> m_broken{false};
    CThreadMgr* m_manager = nullptr;
};

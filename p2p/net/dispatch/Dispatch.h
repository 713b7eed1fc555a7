#pragma once

// Base of the link dispatchers. A dispatcher cuts a link's buffered bytes into internal messages and
// frames outgoing messages for the link; the base does neither, and posts the link event messages
// (30 connected, 31 disconnected, 32 connect failed) that every dispatcher shares.

#include <cstdint>

#include "p2p/net/dispatch/DataPool.h"
#include "p2p/net/dispatch/Phase.h"

// Link event message types made by the dispatch layer.
enum LinkMessage { MSG_LINK_CONNECTED = 30, MSG_LINK_DISCONNECTED = 31, MSG_LINK_CONNECT_FAILED = 32 };

// Where dispatchers put what they cut and write what they frame (the dispatch manager; tests and fuzz
// targets use their own).
class IDispatchHost {
public:
    virtual ~IDispatchHost() = default;
    // Queues a message; the host takes the message's data.
    virtual void PutMessage(_DATA* message) = 0;
    // Writes bytes to a socket link: the bytes taken, or -1.
    virtual int WriteSocket(int linkId, const char* data, int length) = 0;
    // Writes bytes to a reliable UDP link: the bytes taken, or -1.
    virtual int WriteTudp(const _KEY& key, const char* data, int length) = 0;
};

class CDispatch {
public:
    explicit CDispatch(IDispatchHost* host) : m_host(host) {}
    virtual ~CDispatch() = default;
    CDispatch(const CDispatch&) = delete;
    CDispatch& operator=(const CDispatch&) = delete;

    // Cuts messages from the link's buffer and posts them: 0 when bytes were consumed, -1 when none were.
    virtual int ProcessPhase(const _KEY& key, phase& link);
    // Frames one message and writes it to the link: the write's result.
    virtual int SendPacket(_DATA& message);
    virtual void OnConnect(const _KEY& key, int kind);
    virtual void OnDisconnect(const _KEY& key, int kind);
    virtual void OnConnectFail(const _KEY& key, int kind);
    // The link went down with these bytes still buffered; the base posts 31 (OnDisconnect).
    virtual void OnLinkClosed(const _KEY& key, phase& link);
    // The stream cannot be used: posts 31 once and drops whatever the link sends from now on.
    void GiveUp(const _KEY& key, phase& link);

protected:
    // Posts a copy of the bytes as one message of the link.
    void PostMessage(const _KEY& key, int kind, const uint8_t* bytes, uint32_t length);
    void PostLinkEvent(const _KEY& key, int kind, uint8_t type);
    // The common end of ProcessPhase: drops the consumed bytes; 0 when there were any, else -1.
    static int Finish(phase& link, uint32_t consumed);
    // Steps of ProcessPhase on the bytes from `at`: each posts what it cut, moves `position` past it and
    // answers true, or answers false to end the pass. The handshake step wants a handshake with `mark`
    // and marks the link as past it; the message step posts one plain message and gives the link up
    // when the message is refused.
    bool TakeHandshake(const _KEY& key, phase& link, int kind, const uint8_t* at, uint32_t available,
                       const char* mark, uint32_t& position);
    bool TakeMessage(const _KEY& key, phase& link, int kind, const uint8_t* at, uint32_t available,
                     uint32_t& position);

    IDispatchHost* m_host;
    uint8_t m_flag = 1;
};

#pragma once

#include <cstdint>

#include "p2p/net/thread/Fragment.h"

// What a reliable-UDP connection asks of the manager that owns it.
class IConnectionHost {
public:
    virtual ~IConnectionHost() = default;
    // Queues an event of the connection (data, connected, closed) for the engine.
    virtual void Post(const _KEY& key, uint8_t event, const char* data, int length) = 0;
    // Sends one datagram to the connection's peer.
    virtual int SendDatagram(const _KEY& key, const char* data, int length) = 0;
};

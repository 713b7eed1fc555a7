#pragma once

// What the socket layer needs of the reliable UDP manager: it is started and stopped with the network,
// and it receives the datagrams of UDP sockets that carry reliable UDP. The reliable UDP layer installs
// its factory; without one such datagrams are dropped.

#include <cstdint>

#include "p2p/core/EngineService.h"

class ITudpManager {
public:
    virtual ~ITudpManager() = default;
    virtual int Start() = 0;
    virtual int Stop() = 0;
    // One datagram from (ip, port), both network order, on the UDP socket `id`.
    virtual void OnRecv(uint32_t ip, uint16_t port, int32_t id, const char* data, int32_t length) = 0;
};
using CTudpInterface = EngineService<ITudpManager>;

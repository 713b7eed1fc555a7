#pragma once

// What the reliable UDP layer needs of the own tracker agent to reach a peer behind NAT: the login
// state, the engine's peer id, the tracker's address and the urgent request path. The tracker agent
// implements it and hands itself to the reliable UDP manager; without one the tracker counts as not
// logged in.

#include <cstdint>

class ITudpTracker {
public:
    virtual ~ITudpTracker() = default;
    // 1 when logged in.
    virtual int GetLoginStatus() = 0;
    virtual void GetPeerId(uint8_t out[20]) = 0;
    // IPv4, network order.
    virtual uint32_t GetTrackerIP() = 0;
    // Carries one request of the own tracker protocol to the tracker.
    virtual int SendRequest(const uint8_t* request, int length, int urgent) = 0;
};

// The engine's NAT type as the NAT test found it (codes 0 open .. 7 test failed); 7 until a test ran.
int GetEngineNatType();
void SetEngineNatType(int type);

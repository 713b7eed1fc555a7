#pragma once

// The classic RFC 3489 NAT test: Binding Requests from two local ports (tests I, II and III, test I
// sent to the server's changed address, and a hairpin test to our own mapped address) and the
// classification of what was answered into the engine's NAT type codes.

#include <cstdint>

#include "p2p/core/NetServices.h"

enum NatType {
    NAT_OPEN = 0,
    NAT_FULL_CONE = 1,
    NAT_RESTRICTED_CONE = 2,
    NAT_PORT_RESTRICTED_CONE = 3,
    NAT_SYMMETRIC = 4,
    NAT_SYMMETRIC_FIREWALL = 5,
    NAT_UDP_BLOCKED = 6,
    NAT_TEST_FAILED = 7,
};

// Result bits beside the code in bits 0-2.
constexpr int STUN_RESULT_NO_HAIRPIN = 8;
constexpr int STUN_RESULT_PORT_KEPT = 16;

// What one run learnt.
struct StunOutcome {
    bool test1 = false;          // test I answered
    bool test2 = false;          // test II (change IP) answered
    bool test3 = false;          // test III (change port) answered
    bool mappingDiffers = false;  // test I sent to the changed address saw another mapping
    bool hairpin = false;        // our own request came back through our mapped address
    bool behindNat = false;      // no local socket can be bound to the mapped address
    bool portKept = false;       // test I's mapped port equals the local port
};

// The NAT type code of an outcome.
int ClassifyNat(const StunOutcome& outcome);
// The code with the result bits; -1 for NAT_TEST_FAILED.
int StunResult(int code, const StunOutcome& outcome);

class CStunClient : public IStunClient {
public:
    // server: "host" or "host:port" (port 1024 to 65534, default 3478); localPort: P, or 0 for a random
    // one. Uses P and P + 1. Answers the code in bits 0-2 plus STUN_RESULT_NO_HAIRPIN and
    // STUN_RESULT_PORT_KEPT, or -1 when the test could not run.
    int StunNatTest(const char* server, int localPort) override;

protected:
    // Whether a UDP socket can be bound to the address on this host; a mapped address that cannot be
    // bound is not ours, so a NAT stands between us and the server.
    virtual bool CanBindLocally(uint32_t address);
};

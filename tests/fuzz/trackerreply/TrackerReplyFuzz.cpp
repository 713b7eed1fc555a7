// Feeds arbitrary bytes to the tracker agent as one UDP reply and as a relay stream cut into packets, read
// in pieces whose sizes the input chooses: no crash, and the cutter only ever hands out whole packets.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "p2p/net/rudp/TudpTracker.h"
#include "p2p/net/servers/RelayCutter.h"
#include "p2p/net/servers/ServerWire.h"
#include "p2p/net/servers/TrackerAgent.h"

namespace {
void check(bool condition) {
    if (!condition) __builtin_trap();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SetEngineNatType(0);
    CTrackerAgent agent(CTrackerAgent::Options{false});
    agent.DispatchReply(data, static_cast<int>(size));

    CRelayCutter cutter;
    size_t at = 0;
    while (at < size && cutter.Space() > 0) {
        size_t piece = 1 + data[at] % 97;
        if (piece > size - at) piece = size - at;
        if (piece > cutter.Space()) piece = cutter.Space();
        memcpy(cutter.FreeArea(), data + at, piece);
        cutter.Commit(piece, [&](const uint8_t* packet, size_t length) {
            check(length >= 2 && GetBE16(packet) == length);
            agent.DispatchReply(packet, static_cast<int>(length));
        });
        at += piece;
    }
    uint8_t reply[64];
    int length = sizeof reply;
    while (agent.GetReply(reply, &length) == 1) length = sizeof reply;
    return 0;
}

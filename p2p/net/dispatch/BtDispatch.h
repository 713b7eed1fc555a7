#pragma once

#include "p2p/net/dispatch/Dispatch.h"

// The BitTorrent wire protocol as it is: a plain handshake, then plain length-prefixed messages, over TCP
// or reliable UDP.
class CBtDispatch : public CDispatch {
public:
    using CDispatch::CDispatch;

    int ProcessPhase(const _KEY& key, phase& link) override;
    int SendPacket(_DATA& message) override;
    // True when the link's next message announces a length no link can carry.
    static bool HeadRefused(const phase& link);
};

#pragma once

#include "p2p/net/dispatch/Dispatch.h"

// The own protocol carried in the bodies of HTTP POST requests over TCP: request headers are skipped,
// bodies hold a plain handshake, then plain messages. Each message sent goes out in a request of its own.
class CVexoHttpDispatch : public CDispatch {
public:
    using CDispatch::CDispatch;

    int ProcessPhase(const _KEY& key, phase& link) override;
    int SendPacket(_DATA& message) override;
};

#pragma once

#include "p2p/net/dispatch/Dispatch.h"

// The own protocol in scrambled frames over TCP: a framed (or plain) handshake, then framed (or plain)
// messages. Messages are posted as TCP links' messages.
class CVexoDispatch : public CDispatch {
public:
    using CDispatch::CDispatch;

    int ProcessPhase(const _KEY& key, phase& link) override;
    int SendPacket(_DATA& message) override;
};

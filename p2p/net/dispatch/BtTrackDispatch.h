#pragma once

#include "p2p/net/dispatch/Dispatch.h"

// The link to a BitTorrent tracker over HTTP: the link's coming up posts message 21; the announce text
// goes out unchanged; the reply is read whole (by its length, chunked, or up to the close) and its
// compact peers are posted as message 20. A reply that is not a 200 or not a bencoded dictionary gives
// the link up; a "failure reason" is logged and gives it up as well.
class CBtHttpTrackDispatch : public CDispatch {
public:
    using CDispatch::CDispatch;

    int ProcessPhase(const _KEY& key, phase& link) override;
    int SendPacket(_DATA& message) override;
    void OnConnect(const _KEY& key, int kind) override;
    void OnLinkClosed(const _KEY& key, phase& link) override;

private:
    // Reads the buffered reply; closed: the tracker ended the link. True once the link is done with.
    bool readReply(const _KEY& key, phase& link, bool closed);
};

// The link to a BitTorrent tracker over UDP: the link's coming up posts message 22; packets go out
// unchanged; every datagram is posted whole as message 23, whose handler checks its action and
// transaction.
class CBtUdpTrackDispatch : public CDispatch {
public:
    using CDispatch::CDispatch;

    int ProcessPhase(const _KEY& key, phase& link) override;
    int SendPacket(_DATA& message) override;
    void OnConnect(const _KEY& key, int kind) override;
};

/*
 * Turns tracker traffic into framed internal messages. The HTTP side leaves the reply in the
 * link's buffer until it is complete, then posts its peers as one message and marks the link
 * failed so that later bytes are dropped. The UDP side keeps nothing between calls and wraps what
 * is buffered at once. Sending adds no framing in either case.
 */
#include "p2p/net/dispatch/BtTrackDispatch.h"

#include <cstring>
#include <vector>

#include "p2p/core/EngineLog.h"
#include "p2p/net/tracker/BtTrackerWire.h"

namespace {

constexpr uint8_t kTrackerPeers = 20;
constexpr uint8_t kHttpTrackerUp = 21;
constexpr uint8_t kUdpTrackerUp = 22;
constexpr uint8_t kUdpTrackerReply = 23;

// A framed message of the type with the body.
std::vector<uint8_t> Frame(uint8_t type, const uint8_t* body, size_t length) {
    // The length word counts the type byte but not itself: a 12-byte body gives a length of 13 and
    // 17 bytes in all.
    std::vector<uint8_t> out(5 + length);
    uint32_t n = static_cast<uint32_t>(length + 1);
    out[0] = static_cast<uint8_t>(n >> 24);
    out[1] = static_cast<uint8_t>(n >> 16);
    out[2] = static_cast<uint8_t>(n >> 8);
    out[3] = static_cast<uint8_t>(n);
    out[4] = type;
    // An empty vector may hand in a null body, which memcpy must not be given even for zero bytes.
    if (length) memcpy(out.data() + 5, body, length);
    return out;
}

int SendUnchanged(IDispatchHost* host, _DATA& message) {
    if (message.length < 0 || (message.length > 0 && !message.data)) return -1;
    return host->WriteSocket(message.id, message.data, message.length);
}

}  // namespace

int CBtHttpTrackDispatch::SendPacket(_DATA& message) { return SendUnchanged(m_host, message); }

void CBtHttpTrackDispatch::OnConnect(const _KEY& key, int kind) { PostLinkEvent(key, kind, kHttpTrackerUp); }

int CBtHttpTrackDispatch::ProcessPhase(const _KEY& key, phase& link) {
    if (link.failed) return Finish(link, 0);
    readReply(key, link, false);
    return -1;
}

void CBtHttpTrackDispatch::OnLinkClosed(const _KEY& key, phase& link) {
    // The reply is read before the disconnect is posted, so peers completed by the close are
    // queued ahead of it.
    if (!link.failed) readReply(key, link, true);
    OnDisconnect(key, link.kind);
}

bool CBtHttpTrackDispatch::readReply(const _KEY& key, phase& link, bool closed) {
    // A new reader goes over the whole buffer on each call. This works because nothing is consumed
    // while the reply is incomplete.
    HttpReplyReader reader;
    HttpReplyReader::State state = reader.Add(link.Bytes(), static_cast<size_t>(link.length));
    // A body without a stated length can end only with the link, so the reader is told of the
    // close before the reply is judged.
    if (state == HttpReplyReader::kNeedMore && closed) state = reader.Close();
    if (state == HttpReplyReader::kNeedMore) return false;
    BtAnnounceReply reply;
    bool usable = state == HttpReplyReader::kDone && reader.status() == 200 &&
                  ParseAnnounceBody(reinterpret_cast<const uint8_t*>(reader.body().data()), reader.body().size(),
                                    &reply);
    if (usable && !reply.failure.empty()) {
        WriteLog(2, "bt tracker failure: %s\n", reply.failure.c_str());
        usable = false;
    }
    if (!usable) {
        // GiveUp posts the disconnect, and must run before failed is set because it does nothing
        // on a failed link. After a close OnLinkClosed posts it, so here the link is only marked.
        if (!closed) GiveUp(key, link);
        link.failed = true;
        link.Consume(link.length);
        return true;
    }
    // A reply without a peer list is an answer too (a tracker with no peers may leave the key out): taken
    // as silence, a working tracker would be dropped from the task after its third announce.
    std::vector<uint8_t> compact;
    // Each peer takes 6 bytes, 4 of address and 2 of port, copied in the order they have in
    // memory: 50 peers make a 300-byte body.
    compact.reserve(reply.peers.size() * 6);
    for (const BtTrackerPeer& peer : reply.peers) {
        const auto* address = reinterpret_cast<const uint8_t*>(&peer.address);
        const auto* port = reinterpret_cast<const uint8_t*>(&peer.port);
        compact.insert(compact.end(), address, address + 4);
        compact.insert(compact.end(), port, port + 2);
    }
    std::vector<uint8_t> message = Frame(kTrackerPeers, compact.data(), compact.size());
    PostMessage(key, link.kind, message.data(), static_cast<uint32_t>(message.size()));
    // Whatever follows the reply is of no use: the link is done with.
    link.failed = true;
    // No disconnect is posted after a good reply; that is left to OnLinkClosed.
    link.Consume(link.length);
    return true;
}

int CBtUdpTrackDispatch::SendPacket(_DATA& message) { return SendUnchanged(m_host, message); }

void CBtUdpTrackDispatch::OnConnect(const _KEY& key, int kind) { PostLinkEvent(key, kind, kUdpTrackerUp); }

// All buffered bytes become one message, so the buffer must hold a single datagram: 16 bytes are
// posted as 21 with a length word of 17. An empty buffer posts nothing.
int CBtUdpTrackDispatch::ProcessPhase(const _KEY& key, phase& link) {
    if (link.failed || link.length <= 0) return Finish(link, 0);
    std::vector<uint8_t> message = Frame(kUdpTrackerReply, link.Bytes(), static_cast<size_t>(link.length));
    PostMessage(key, link.kind, message.data(), static_cast<uint32_t>(message.size()));
    return Finish(link, static_cast<uint32_t>(link.length));
}

// Feeds arbitrary bytes to the BitTorrent tracker reply readers: as an HTTP reply read in pieces whose
// sizes the input chooses, as a bencoded announce body and as UDP replies. No crash, no read outside the
// input, and every peer handed out has an address and a port.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "p2p/net/tracker/BtTrackerWire.h"

namespace {

void check(bool condition) {
    if (!condition) __builtin_trap();
}

void checkPeers(const BtAnnounceReply& reply) {
    for (const BtTrackerPeer& peer : reply.peers) check(peer.address != 0 && peer.port != 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    size_t step = data[0] % 64 + 1;
    HttpReplyReader reader;
    for (size_t at = 1; at < size && reader.state() == HttpReplyReader::kNeedMore; at += step) {
        reader.Add(data + at, at + step <= size ? step : size - at);
    }
    if (reader.Close() == HttpReplyReader::kDone) {
        check(reader.body().size() <= size);
        BtAnnounceReply reply;
        if (ParseAnnounceBody(reinterpret_cast<const uint8_t*>(reader.body().data()), reader.body().size(),
                              &reply)) {
            checkPeers(reply);
        }
    }
    BtAnnounceReply body;
    if (ParseAnnounceBody(data, size, &body)) checkPeers(body);
    if (size >= 8) {
        uint32_t transaction;
        memcpy(&transaction, data + 4, 4);
        uint8_t id[8];
        ParseUdpConnectReply(data, size, transaction, id);
        BtAnnounceReply udp;
        if (ParseUdpAnnounceReply(data, size, transaction, &udp)) checkPeers(udp);
    }
    return 0;
}

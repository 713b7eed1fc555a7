/*
 * Picks a link's dispatcher by testing its buffered bytes against one wire form after another.
 * ClassifyLink wants a carrier request or a handshake, while ReclassifyLink also accepts message
 * frames and plain messages. Neither changes the bytes, so the caller can ask again when more have
 * arrived.
 */
#include "p2p/net/dispatch/LinkClassifier.h"

#include <vector>

#include "p2p/net/VexoFrame.h"
#include "p2p/net/dispatch/DataPool.h"
#include "p2p/net/dispatch/Phase.h"
#include "p2p/net/dispatch/WireCut.h"

namespace {

bool isHttpCarrier(const uint8_t* bytes, uint32_t available) {
    PostHeader header;
    return ParsePostHeader(bytes, available, &header) == POST_COMPLETE && header.contentLength > 0;
}

bool isFramedHandshake(const uint8_t* bytes, uint32_t available) {
    VexoFrameInfo info;
    // 85 bytes are the least that can hold the 17 header bytes and a 68-byte handshake, and the
    // whole frame must be present before it is decoded.
    if (available < 17 + HANDSHAKE_LENGTH || TestVexoFrame(bytes, available, true, &info) != VEXO_FRAME_OK ||
        info.frameLength > available)
        return false;
    // The link's buffer stays as it is: the frame is decoded in a copy.
    std::vector<uint8_t> copy(bytes, bytes + info.frameLength);
    if (!UnwrapVexoFrame(copy.data(), info.frameLength, info)) return false;
    return HasHandshakeStart(copy.data() + info.headerLength, HANDSHAKE_LENGTH, BT_PROTOCOL_MARK);
}

}  // namespace

int ClassifyLink(const uint8_t* bytes, uint32_t available, int kind) {
    if (!bytes || available == 0) return DISPATCH_UNKNOWN;
    if (kind == LINK_TCP) {
        // A POST whose header is still incomplete fails every test here and stays undecided until
        // more bytes come.
        if (isHttpCarrier(bytes, available)) return DISPATCH_VEXO_HTTP;
        if (isFramedHandshake(bytes, available)) return DISPATCH_VEXO;
    }
    if (HasHandshakeStart(bytes, available, BT_PROTOCOL_MARK)) return DISPATCH_BT;
    return DISPATCH_UNKNOWN;
}

int ReclassifyLink(const uint8_t* bytes, uint32_t available, int kind) {
    if (!bytes || available == 0) return DISPATCH_UNKNOWN;
    if (kind == LINK_TCP) {
        if (isHttpCarrier(bytes, available)) return DISPATCH_VEXO_HTTP;
        VexoFrameInfo info;
        int test = available >= 21 ? TestVexoFrame(bytes, available, false, &info) : VEXO_FRAME_SHORT;
        // A frame that announces too much is still a frame; its dispatcher gives the link up.
        if (test == VEXO_FRAME_OK || test == VEXO_FRAME_TOO_LARGE) return DISPATCH_VEXO;
    }
    // Byte 4 is the message type after the length word. For example 00 00 00 01 02 is a whole
    // 5-byte message of type 2 and keeps the link at DISPATCH_BT.
    if (available >= 5 && bytes[4] >= 1 && bytes[4] <= 11) {
        uint32_t total = 0;
        if (CutPlainMessage(bytes, available, &total) == CUT_OK) return DISPATCH_BT;
    }
    return DISPATCH_UNKNOWN;
}

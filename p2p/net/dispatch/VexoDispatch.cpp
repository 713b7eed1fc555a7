#include "p2p/net/dispatch/VexoDispatch.h"

#include <algorithm>

#include "p2p/core/EngineLog.h"
#include "p2p/net/VexoFrame.h"
#include "p2p/net/dispatch/WireCut.h"

namespace {
// The smallest frame around a message: 17 header bytes and a 4-byte length word.
constexpr uint32_t kMessageFrameMin = 21;
constexpr uint32_t kHandshakeFrameMin = 17 + HANDSHAKE_LENGTH;
}  // namespace

int CVexoDispatch::ProcessPhase(const _KEY& key, phase& link) {
    if (link.failed) return Finish(link, 0);
    uint8_t* bytes = link.Bytes();
    uint32_t length = static_cast<uint32_t>(link.length);
    uint32_t position = 0;
    while (position < length) {
        uint8_t* at = bytes + position;
        uint32_t available = length - position;
        VexoFrameInfo info;
        if (!link.handshake) {
            if (available >= kHandshakeFrameMin &&
                TestVexoFrame(at, available, true, &info) == VEXO_FRAME_OK) {
                // The whole framed handshake is needed before it is unwrapped.
                if (available < info.frameLength) break;
                if (!UnwrapVexoFrame(at, available, info)) break;
                position += info.headerLength;
                at = bytes + position;
                available = length - position;
            }
            if (!TakeHandshake(key, link, LINK_TCP, at, available, VEXO_PROTOCOL_MARK, position)) break;
            continue;
        }
        // A frame's first bytes are its random key, so fewer bytes than a frame's least size could be the
        // start of a frame as well as a plain message: wait for them.
        if (available < kMessageFrameMin) break;
        int test = TestVexoFrame(at, available, false, &info);
        if (test == VEXO_FRAME_TOO_LARGE) {
            WriteLog(1, "CVexoDispatch ProcessPhase decode2 Error,%d,%d,%d!!!!\n",
                     static_cast<int>(available), static_cast<int>(position), static_cast<int>(length));
            GiveUp(key, link);
            break;
        }
        if (test == VEXO_FRAME_SHORT) break;
        if (test == VEXO_FRAME_OK) {
            // Only a frame's first bytes are scrambled: once they are here the header is removed, and the
            // rest of a longer message, plain already, is cut with its beginning when it is complete (on this
            // pass or a later one, which finds no frame there).
            VexoFrameInfo scrambled = info;
            scrambled.frameLength = std::min(info.frameLength, VEXO_FRAME_SCRAMBLED_END);
            if (available < scrambled.frameLength) break;
            if (!UnwrapVexoFrame(at, available, scrambled)) break;
            position += info.headerLength;
            at = bytes + position;
            available = length - position;
        }
        if (!TakeMessage(key, link, LINK_TCP, at, available, position)) break;
    }
    return Finish(link, position);
}

int CVexoDispatch::SendPacket(_DATA& message) {
    if (message.length < 0 || (message.length > 0 && !message.data)) return -1;
    std::vector<uint8_t> frame =
        BuildVexoFrame(reinterpret_cast<const uint8_t*>(message.data), static_cast<uint32_t>(message.length));
    if (frame.empty()) return -1;
    return m_host->WriteSocket(message.id, reinterpret_cast<const char*>(frame.data()),
                               static_cast<int>(frame.size()));
}

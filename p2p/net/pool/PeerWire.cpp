/*
 * Builds and checks the byte messages of a peer link: first a handshake, then messages made of a
 * big-endian length, a type byte and a body. The builders of typed messages start from one
 * zero-filled frame and write their fields at fixed offsets, so a field left unwritten goes out as
 * 0. Handshakes and keep-alives carry no type byte, so a receiver has to recognise them with their
 * own tests before it asks for the length check by type. No state is kept between calls, and each
 * built buffer belongs to the caller.
 */
#include "p2p/net/pool/PeerWire.h"

#include <cstring>

namespace {

constexpr char kOwnProtocol[] = "VEXO protocol";
constexpr char kBtProtocol[] = "BitTorrent protocol";

void PutBE32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

uint32_t GetBE32(const uint8_t* p) {
    // Widening to uint32_t comes before the shift: as a plain int, a first byte of 0x80 or more
    // would be shifted into the sign bit.
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// A framed message: length N = body + 1, the type, then room for the body.
std::vector<uint8_t> Frame(uint8_t type, uint32_t bodyLength) {
    std::vector<uint8_t> out(5 + bodyLength, 0);
    // For example, a request has a 12-byte body: N is 13 and the buffer 17 bytes, as N leaves out
    // its own four.
    PutBE32(out.data(), bodyLength + 1);
    out[4] = type;
    return out;
}

}  // namespace

std::vector<uint8_t> BuildHandshake(PeerProtocol protocol, const uint8_t hash[20], const uint8_t peerId[20]) {
    std::vector<uint8_t> out(PEER_HANDSHAKE_LENGTH, 0);
    // Both protocols send 19 here, though the own name has 13 characters; bytes 14 to 19 then stay
    // 0. IsHandshake relies on this shared value.
    out[0] = 19;
    if (protocol == PeerProtocol::kOwn) {
        memcpy(out.data() + 1, kOwnProtocol, 13);
    } else {
        memcpy(out.data() + 1, kBtProtocol, 19);
        out[20] = 'e';
        out[21] = 'x';
    }
    memcpy(out.data() + 28, hash, 20);
    memcpy(out.data() + 48, peerId, 20);
    return out;
}

bool IsHandshake(const uint8_t* data, size_t length) {
    return length == PEER_HANDSHAKE_LENGTH && data[0] == 19;
}

// Needs at least 16 readable bytes, so IsHandshake should pass first. Any name other than the own
// one counts as BitTorrent, and extended is then false.
PeerProtocol HandshakeProtocol(const uint8_t* handshake, bool* extended) {
    bool own = memcmp(handshake + 1, kOwnProtocol, 13) == 0;
    if (extended) *extended = own && handshake[14] == 'e' && handshake[15] == 'x';
    return own ? PeerProtocol::kOwn : PeerProtocol::kBitTorrent;
}

bool IsKeepAlive(const uint8_t* data, size_t total) { return total == 4 && GetBE32(data) == 0; }

// The total includes the four length bytes. Fixed-size types are judged by total alone, without
// comparing the announced length.
bool PeerMessageLengthAccepted(uint8_t type, const uint8_t* data, size_t total, bool taskHasSeed,
                               uint32_t bitFieldLength, bool serverPeer) {
    if (total < 5) return false;
    // Variable-length messages must also carry exactly the length they announce.
    bool framed = GetBE32(data) + 4 == total;
    switch (type) {
        case PEER_CHOKE:
        case PEER_UNCHOKE:
        case PEER_INTERESTED:
        case PEER_NOT_INTERESTED:
            return total == 5;
        case PEER_HAVE:
            return total == 9;
        case PEER_BITFIELD:
            // With the seed the size must match exactly; without it, 1 to 2043 bytes of bits pass.
            if (taskHasSeed) return total == bitFieldLength + 5 && framed;
            return total >= 6 && total <= 2048 && framed;
        case PEER_REQUEST:
        case PEER_CANCEL:
            return total == 17;
        case PEER_PIECE:
            // The header takes 13 bytes, so 14 demands a block of at least one byte; a 16384-byte
            // block gives 16397.
            return total >= 14 &&
                   total <= (serverPeer ? PEER_MAX_SERVER_PIECE_TOTAL : PEER_MAX_PIECE_TOTAL) && framed;
        case PEER_METAFILE_REQ:
            return total == 25;
        case PEER_METAFILE_RSP:
            return total >= 6 && total <= 512000 && framed;
        case PEER_REQ_TIMEOUT:
            return total == 22;
        default:
            return false;
    }
}

std::vector<uint8_t> BuildSimpleMessage(uint8_t type) { return Frame(type, 0); }

std::vector<uint8_t> BuildHave(uint32_t index) {
    auto out = Frame(PEER_HAVE, 4);
    PutBE32(out.data() + 5, index);
    return out;
}

std::vector<uint8_t> BuildBitField(const uint8_t* bits, uint32_t length) {
    auto out = Frame(PEER_BITFIELD, length);
    if (length) memcpy(out.data() + 5, bits, length);
    return out;
}

std::vector<uint8_t> BuildRequest(uint32_t index, uint32_t begin, uint32_t length) {
    auto out = Frame(PEER_REQUEST, 12);
    PutBE32(out.data() + 5, index);
    PutBE32(out.data() + 9, begin);
    PutBE32(out.data() + 13, length);
    return out;
}

std::vector<uint8_t> BuildPiece(uint32_t index, uint32_t begin, const uint8_t* block, uint32_t length) {
    auto out = Frame(PEER_PIECE, 8 + length);
    PutBE32(out.data() + 5, index);
    PutBE32(out.data() + 9, begin);
    if (length) memcpy(out.data() + 13, block, length);
    return out;
}

std::vector<uint8_t> BuildMetafileReq(const uint8_t hash[20]) {
    auto out = Frame(PEER_METAFILE_REQ, 20);
    memcpy(out.data() + 5, hash, 20);
    return out;
}

std::vector<uint8_t> BuildMetafileRsp(const uint8_t* seed, uint32_t length) {
    auto out = Frame(PEER_METAFILE_RSP, length);
    if (length) memcpy(out.data() + 5, seed, length);
    return out;
}

// Returns the refused request whole, its length and type included, hence 5 + 17 = 22 bytes.
std::vector<uint8_t> BuildReqTimeout(const uint8_t request[17]) {
    auto out = Frame(PEER_REQ_TIMEOUT, 17);
    memcpy(out.data() + 5, request, 17);
    return out;
}

std::vector<uint8_t> BuildCmdDeclare() {
    static const uint8_t kCommands[12] = {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5,
                                          0xA6, 0xA9, 0xAA, 0xAC, 0xAD, 0xC0};
    auto out = Frame(PEER_CMD_DECLARE, 12);
    memcpy(out.data() + 5, kCommands, 12);
    return out;
}

std::vector<uint8_t> BuildFixCmd() {
    auto out = Frame(PEER_FIX_CMD, 12);
    PutBE32(out.data() + 9, 0x1C);
    return out;
}

std::vector<uint8_t> BuildNotifyPeers(const uint8_t ownPeerId[20], uint16_t listenPort) {
    auto out = Frame(PEER_NOTIFY_PEERS, 36);
    PutBE32(out.data() + 9, 0x1C);
    // Only 19 bytes of the id are copied; the 'V' takes the place of the twentieth.
    memcpy(out.data() + 13, ownPeerId, 19);
    out[32] = 'V';
    out[37] = static_cast<uint8_t>(listenPort >> 8);
    out[38] = static_cast<uint8_t>(listenPort);
    return out;
}

// Frame cannot make this one, since its shortest message already holds a type byte.
std::vector<uint8_t> BuildKeepAlive() { return std::vector<uint8_t>(4, 0); }

#pragma once

// The peer wire's messages as bytes: the 68-byte handshake in the own and the BitTorrent form, the
// messages this side builds, and the total lengths accepted for each received type. Framing: a 4-byte
// big-endian length N, a type byte and N - 1 body bytes; the handshake alone has no framing.

#include <cstddef>
#include <cstdint>
#include <vector>

enum PeerMessageType : uint8_t {
    PEER_CHOKE = 0,
    PEER_UNCHOKE = 1,
    PEER_INTERESTED = 2,
    PEER_NOT_INTERESTED = 3,
    PEER_HAVE = 4,
    PEER_BITFIELD = 5,
    PEER_REQUEST = 6,
    PEER_PIECE = 7,
    PEER_CANCEL = 8,
    PEER_METAFILE_REQ = 9,
    PEER_METAFILE_RSP = 10,
    PEER_REQ_TIMEOUT = 11,
    // Made by the tracker dispatchers on tracker links only.
    PEER_TRACKER_PEERS = 20,
    PEER_HTTP_TRACKER_UP = 21,
    PEER_UDP_TRACKER_UP = 22,
    PEER_UDP_CONNECT_REPLY = 23,
    PEER_CMD_DECLARE = 0xA0,
    PEER_FIX_CMD = 0xA1,
    PEER_NOTIFY_PEERS = 0xA2,
};

constexpr size_t PEER_HANDSHAKE_LENGTH = 68;
constexpr uint32_t PEER_MAX_PIECE_TOTAL = 16397;
constexpr uint32_t PEER_MAX_SERVER_PIECE_TOTAL = 65549;
constexpr uint32_t PEER_MAX_BLOCK_REQUEST = 32768;

enum class PeerProtocol { kOwn = 1, kBitTorrent = 2 };

// A handshake: 19, the protocol text, reserved bytes ('e','x' in the BitTorrent form), hash, peer id.
std::vector<uint8_t> BuildHandshake(PeerProtocol protocol, const uint8_t hash[20], const uint8_t peerId[20]);
// A message of total length 68 that begins with 19.
bool IsHandshake(const uint8_t* data, size_t length);
// The protocol a handshake names: own for "VEXO protocol", else BitTorrent; extended own for
// "VEXO protocolex".
PeerProtocol HandshakeProtocol(const uint8_t* handshake, bool* extended);

// What a received message of types 0 to 11 must measure (total bytes, N + 4). taskHasSeed and
// bitFieldLength: the task's; serverPeer: the peer's id begins "VEXO000". A 4-byte keep-alive is not a
// message of this table.
bool PeerMessageLengthAccepted(uint8_t type, const uint8_t* data, size_t total, bool taskHasSeed,
                               uint32_t bitFieldLength, bool serverPeer);
// A 4-byte zero length: a keep-alive, to be ignored.
bool IsKeepAlive(const uint8_t* data, size_t total);

std::vector<uint8_t> BuildSimpleMessage(uint8_t type);  // choke .. not interested
std::vector<uint8_t> BuildHave(uint32_t index);
std::vector<uint8_t> BuildBitField(const uint8_t* bits, uint32_t length);
std::vector<uint8_t> BuildRequest(uint32_t index, uint32_t begin, uint32_t length);
std::vector<uint8_t> BuildPiece(uint32_t index, uint32_t begin, const uint8_t* block, uint32_t length);
std::vector<uint8_t> BuildMetafileReq(const uint8_t hash[20]);
std::vector<uint8_t> BuildMetafileRsp(const uint8_t* seed, uint32_t length);
// Carries the 17 bytes of the refused request.
std::vector<uint8_t> BuildReqTimeout(const uint8_t request[17]);
std::vector<uint8_t> BuildCmdDeclare();
std::vector<uint8_t> BuildFixCmd();
std::vector<uint8_t> BuildNotifyPeers(const uint8_t ownPeerId[20], uint16_t listenPort);
std::vector<uint8_t> BuildKeepAlive();

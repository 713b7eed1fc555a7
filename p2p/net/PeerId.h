#pragma once

// The engine's 20-character peer id: "VEXO", the client number as four digits, four check characters
// and eight upper-case hexadecimal digits. Ids beginning with "VEXO" mark peers of the own protocol;
// client numbers below 10 mark server peers.

#include <cstdint>
#include <string>

constexpr uint32_t VEXO_CLIENT_NUMBER = 21;
constexpr char VEXO_PEER_ID_PREFIX[] = "VEXO";
// The pseudo peer that stands for a task's HTTP source.
constexpr char VEXO_HTTP_PEER_ID[] = "VEXO0000HTTPF970031D";

// Makes a new peer id from the time of day, stores it as the engine's own and writes it to out.
void GeneratePeerId(uint8_t out[20]);
// The id made from a given count of microseconds (mod 2^48); what GeneratePeerId uses.
void MakePeerId(uint64_t microseconds, uint8_t out[20]);
// The check characters' 16-bit value for the eight hexadecimal digits of an id (characters 12 to 19).
uint16_t PeerIdCheckValue(uint32_t tail);

// The engine's own id: the last one generated or set; twenty '0' characters before that.
void GetEnginePeerId(uint8_t out[20]);
void SetEnginePeerId(const uint8_t id[20]);

// What a peer's id says about the peer.
enum { PEER_PROTOCOL_OWN = 1, PEER_PROTOCOL_OTHER = 2 };
struct PeerIdKind {
    int protocol = PEER_PROTOCOL_OTHER;
    bool server = false;
    uint32_t clientNumber = 0;
};
// alreadyOwn: the peer is marked own-protocol already (a later id never demotes it).
PeerIdKind ClassifyPeerId(const uint8_t id[20], bool alreadyOwn);

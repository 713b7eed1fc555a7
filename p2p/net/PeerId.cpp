/*
 * Makes, stores and classifies 20-byte peer ids. GeneratePeerId reads the clock, lets MakePeerId
 * format the id and publishes it through SetEnginePeerId. One mutex guards the stored id and
 * readers receive a copy, so they never see it half written. Ids are plain bytes without a
 * terminating zero.
 */
#include "p2p/net/PeerId.h"

#include <sys/time.h>

#include <cstdio>
#include <cstring>
#include <mutex>

#include "p2p/core/Utility.h"

namespace {

std::mutex g_peerIdLock;
uint8_t g_peerId[20] = {'0', '0', '0', '0', '0', '0', '0', '0', '0', '0',
                        '0', '0', '0', '0', '0', '0', '0', '0', '0', '0'};

// Reads exactly eight characters; one outside 0-9 and A-F, lower case included, counts as digit 0.
uint32_t parseHex32(const uint8_t* text) {
    uint32_t value = 0;
    for (int i = 0; i < 8; ++i) {
        uint8_t c = text[i];
        uint32_t digit = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : 0;
        value = value << 4 | digit;
    }
    return value;
}

}  // namespace

uint16_t PeerIdCheckValue(uint32_t tail) {
    // A small integer hash; only this engine writes the check characters and nobody verifies them.
    uint32_t x = tail ^ 0x56584F21u;
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    x ^= x >> 16;
    return static_cast<uint16_t>(x ^ (x >> 16));
}

void MakePeerId(uint64_t microseconds, uint8_t out[20]) {
    char text[32];
    // 48 bits fill at most twelve hexadecimal digits, which keeps the text at 4 + 4 + 12 = 20
    // characters.
    unsigned long long v = microseconds & ((1ull << 48) - 1);
    snprintf(text, sizeof text, "VEXO%04u%012llX", VEXO_CLIENT_NUMBER, v);
    uint16_t check = PeerIdCheckValue(parseHex32(reinterpret_cast<const uint8_t*>(text) + 12));
    char checkText[8];
    snprintf(checkText, sizeof checkText, "%04X", static_cast<unsigned>(check));
    // The check characters replace the upper four time digits: 0123456789AB keeps only 456789AB.
    // The id therefore depends on the low 32 bits of the time, which repeat after about 71.6
    // minutes.
    memcpy(text + 8, checkText, 4);
    memcpy(out, text, 20);
}

void GeneratePeerId(uint8_t out[20]) {
    timeval now{};
    gettimeofday(&now, nullptr);
    uint64_t micros = static_cast<uint64_t>(now.tv_sec) * 1000000u + static_cast<uint64_t>(now.tv_usec);
    uint8_t id[20];
    MakePeerId(micros, id);
    SetEnginePeerId(id);
    if (out) memcpy(out, id, 20);
}

void GetEnginePeerId(uint8_t out[20]) {
    std::lock_guard<std::mutex> guard(g_peerIdLock);
    memcpy(out, g_peerId, 20);
}

void SetEnginePeerId(const uint8_t id[20]) {
    if (!id) return;
    std::lock_guard<std::mutex> guard(g_peerIdLock);
    memcpy(g_peerId, id, 20);
}

PeerIdKind ClassifyPeerId(const uint8_t id[20], bool alreadyOwn) {
    PeerIdKind kind;
    if (!id) {
        if (alreadyOwn) kind.protocol = PEER_PROTOCOL_OWN;
        return kind;
    }
    const char* text = reinterpret_cast<const char*>(id);
    kind.clientNumber = ParseDecimal(text, 4, 7);
    if (alreadyOwn || memcmp(text, VEXO_PEER_ID_PREFIX, 4) == 0) {
        kind.protocol = PEER_PROTOCOL_OWN;
        // Three leading zeros mean a number below 10: "0007" is a server, "0021" is not.
        kind.server = memcmp(text + 4, "000", 3) == 0;
    }
    return kind;
}

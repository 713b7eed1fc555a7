/*
 * Treats the 20 bytes as five little-endian words: scrambling rotates each word right and then
 * XORs the mask, and unscrambling undoes the two steps in the opposite order.
 */
#include "p2p/core/LinkHash.h"

namespace {

constexpr uint8_t kRotations[4] = {7, 13, 19, 27};
constexpr uint8_t kMask[4] = {0x5A, 0xC3, 0x96, 0x3C};

uint32_t loadWord(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void storeWord(uint8_t* p, uint32_t w) {
    p[0] = static_cast<uint8_t>(w);
    p[1] = static_cast<uint8_t>(w >> 8);
    p[2] = static_cast<uint8_t>(w >> 16);
    p[3] = static_cast<uint8_t>(w >> 24);
}

// Here and in rotateLeft n must stay within 1 to 31, since shifting a 32-bit word by 32 is
// undefined; the table's 7 to 27 do.
uint32_t rotateRight(uint32_t w, unsigned n) { return (w >> n) | (w << (32 - n)); }
uint32_t rotateLeft(uint32_t w, unsigned n) { return (w << n) | (w >> (32 - n)); }

}  // namespace

void ScrambleLinkHash(uint8_t hash[20]) {
    // The rotation cycle length comes from the plain third byte.
    const unsigned cycle = hash[2] % 4 + 1;
    unsigned k = 0;
    for (int i = 0; i < 5; ++i) {
        uint8_t* word = hash + 4 * i;
        storeWord(word, rotateRight(loadWord(word), kRotations[k]));
        for (int j = 0; j < 4; ++j) word[j] ^= kMask[j];
        // A plain third byte of 6 gives a cycle of 6 % 4 + 1 = 3, so the words rotate by 7, 13,
        // 19, 7 and 13.
        k = (k + 1) % cycle;
    }
}

void UnscrambleLinkHash(uint8_t hash[20]) {
    unsigned k = 0;
    for (int i = 0; i < 5; ++i) {
        uint8_t* word = hash + 4 * i;
        for (int j = 0; j < 4; ++j) word[j] ^= kMask[j];
        storeWord(word, rotateLeft(loadWord(word), kRotations[k]));
        // The third byte is plain again once the first word is restored.
        k = (k + 1) % (hash[2] % 4 + 1);
    }
}

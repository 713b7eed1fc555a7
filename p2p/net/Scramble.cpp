#include "p2p/net/Scramble.h"

#include <cstring>

namespace {

// Rotation amounts, one per word position class. Chosen once for this engine; every side (engine, test
// fakes, stored files) uses these values, so they must never change.
constexpr uint8_t kTableA[32] = {7,  19, 3,  26, 13, 0,  22, 9,  30, 5,  17, 11, 28, 2,  24, 15,
                                 1,  20, 8,  27, 14, 31, 6,  18, 10, 25, 4,  29, 12, 21, 16, 23};
constexpr uint8_t kTableB[32] = {13, 5,  29, 18, 2,  24, 11, 31, 7,  20, 0,  16, 27, 9,  22, 3,
                                 30, 14, 6,  25, 19, 1,  28, 10, 17, 4,  23, 12, 26, 8,  21, 15};

inline uint32_t rotr(uint32_t v, unsigned n) {
    n &= 31;
    return n == 0 ? v : (v >> n) | (v << (32 - n));
}
inline uint32_t rotl(uint32_t v, unsigned n) {
    n &= 31;
    return n == 0 ? v : (v << n) | (v >> (32 - n));
}
inline uint8_t rotr8(uint8_t v, unsigned n) {
    n &= 7;
    return n == 0 ? v : static_cast<uint8_t>((v >> n) | (v << (8 - n)));
}
inline uint8_t rotl8(uint8_t v, unsigned n) {
    n &= 7;
    return n == 0 ? v : static_cast<uint8_t>((v << n) | (v >> (8 - n)));
}
inline uint32_t load32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}
inline void store32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

// The bytes after the last whole word: each is rotated by the low bits of the previous byte and mixed
// with the key's bytes from the least significant one up.
void forwardTail(uint8_t* p, uint32_t count, uint32_t index, uint32_t key) {
    unsigned c = index & 7;
    for (uint32_t k = 0; k < count; ++k) {
        uint8_t out = static_cast<uint8_t>(rotr8(p[k], c) ^ static_cast<uint8_t>(key >> (8 * k)));
        p[k] = out;
        c = out & 7;
    }
}
void reverseTail(uint8_t* p, uint32_t count, uint32_t index, uint32_t key) {
    unsigned c = index & 7;
    for (uint32_t k = 0; k < count; ++k) {
        uint8_t in = p[k];
        p[k] = rotl8(static_cast<uint8_t>(in ^ static_cast<uint8_t>(key >> (8 * k))), c);
        c = in & 7;
    }
}

void prepare(const uint8_t* source, uint8_t* target, uint32_t length) {
    if (source != target && length > 0) memmove(target, source, length);
}

// What one word step answers: the word to store, the chain value the next word is mixed with, and the
// word whose top bits pick the next word's rotation.
struct WordStep {
    uint32_t out;
    uint32_t chain;
    uint32_t picker;
};

// Copies the source into the target, then runs `step(word, chain, position)` over each whole 32-bit
// word in place, the chain starting at the key, and `tail` over the bytes after the last word.
template <class Step>
void transform(const uint8_t* source, uint8_t* target, uint32_t length, uint32_t key, Step step,
               void (*tail)(uint8_t*, uint32_t, uint32_t, uint32_t)) {
    if (!source || !target) return;
    prepare(source, target, length);
    uint32_t b = key, i = 0, words = length / 4;
    for (uint32_t n = 0; n < words; ++n) {
        uint8_t* p = target + 4 * n;
        const WordStep next = step(load32(p), b, i);
        store32(p, next.out);
        b = next.chain;
        i = (next.picker >> 24) & 31;
    }
    tail(target + 4 * words, length % 4, i, key);
}

}  // namespace

void CScramble::UnscrambleBuffer(const uint8_t* source, uint8_t* target, uint32_t length, uint32_t key) {
    transform(source, target, length, key, [](uint32_t w, uint32_t b, uint32_t i) {
        uint32_t out = rotr(w, kTableA[i]) ^ b;
        return WordStep{out, out, out};
    }, forwardTail);
}

void CScramble::ScrambleBuffer(const uint8_t* source, uint8_t* target, uint32_t length, uint32_t key) {
    transform(source, target, length, key, [](uint32_t w, uint32_t b, uint32_t i) {
        return WordStep{rotl(w ^ b, kTableA[i]), w, w};
    }, reverseTail);
}

void CScramble::UnscrambleBuffer2(const uint8_t* source, uint8_t* target, uint32_t length, uint32_t key) {
    transform(source, target, length, key, [](uint32_t w, uint32_t b, uint32_t i) {
        uint32_t x = rotr(w, kTableB[i]) ^ b;
        uint32_t low = x & 0xFFFF, high = x >> 16, s = b & 15;
        low = (low + (high >> s)) & 0xFFFF;
        high = (high + (low >> (16 - s))) & 0xFFFF;
        uint32_t out = high << 16 | low;
        return WordStep{out, x, out};
    }, forwardTail);
}

void CScramble::ScrambleBuffer2(const uint8_t* source, uint8_t* target, uint32_t length, uint32_t key) {
    transform(source, target, length, key, [](uint32_t w, uint32_t b, uint32_t i) {
        uint32_t low = w & 0xFFFF, high = w >> 16, s = b & 15;
        high = (high - (low >> (16 - s))) & 0xFFFF;
        low = (low - (high >> s)) & 0xFFFF;
        uint32_t x = high << 16 | low;
        return WordStep{rotl(x ^ b, kTableB[i]), x, w};
    }, reverseTail);
}

void UnscrambleBuffer2(const uint8_t* source, uint8_t* target, uint32_t length, uint32_t key) {
    CScramble::UnscrambleBuffer2(source, target, length, key);
}

void ScrambleBuffer2(const uint8_t* source, uint8_t* target, uint32_t length, uint32_t key) {
    CScramble::ScrambleBuffer2(source, target, length, key);
}

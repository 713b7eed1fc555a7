#pragma once

// The engine's reversible word transform in two variants. Variant A obscures the own protocol's frames
// and stored identifiers; variant B serves the member servers. "Unscramble" is the forward direction
// (what a sender applies), "Scramble" undoes it with the same key. Source and target may be the same
// buffer. It only obscures: it gives no secrecy.

#include <cstdint>

#include "p2p/core/NetServices.h"

class CScramble {
public:
    static void UnscrambleBuffer(const uint8_t* source, uint8_t* target, uint32_t length, uint32_t key);
    static void ScrambleBuffer(const uint8_t* source, uint8_t* target, uint32_t length, uint32_t key);
    static void UnscrambleBuffer2(const uint8_t* source, uint8_t* target, uint32_t length, uint32_t key);
    static void ScrambleBuffer2(const uint8_t* source, uint8_t* target, uint32_t length, uint32_t key);
};

// Variant A behind the engine core's ScrambleBuffer / UnscrambleBuffer entry points.
class CPacketScramble : public IPacketScramble {
public:
    void Scramble(const uint8_t* source, uint8_t* target, uint32_t length, uint32_t key) override {
        CScramble::ScrambleBuffer(source, target, length, key);
    }
    void Unscramble(const uint8_t* source, uint8_t* target, uint32_t length, uint32_t key) override {
        CScramble::UnscrambleBuffer(source, target, length, key);
    }
};

// Variant B entry points for the member clients.
void UnscrambleBuffer2(const uint8_t* source, uint8_t* target, uint32_t length, uint32_t key);
void ScrambleBuffer2(const uint8_t* source, uint8_t* target, uint32_t length, uint32_t key);

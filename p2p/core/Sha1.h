#pragma once

#include <cstddef>
#include <cstdint>

// SHA-1 with the interface and result codes of the RFC 3174 reference code; the digest itself is computed
// by OpenSSL. The context belongs to its caller (usually on the stack).
enum {
    shaSuccess = 0,
    shaNull = 1,  // a null pointer argument
    shaInputTooLong = 2,
    shaStateError = 3,  // input after the result was taken
};

constexpr int SHA1HashSize = 20;

struct Sha1Context {
    uint32_t Length_Low;  // message length in bits, low and high halves
    uint32_t Length_High;
    int Computed;
    int Corrupted;
    uint8_t Message_Digest[SHA1HashSize];
    alignas(8) unsigned char impl[128];  // the library's state
};

// Loads the initial state; answers the context, or null without one.
Sha1Context* Sha1Reset(Sha1Context* context);
// The same reset answering 0, or 1 without a context (used between the pieces of a seed).
int Sha1ResetCode(Sha1Context* context);
int Sha1Input(Sha1Context* context, const uint8_t* bytes, unsigned int length);
int Sha1Result(Sha1Context* context, uint8_t digest[SHA1HashSize]);

// One-call digest of a buffer.
void Sha1Digest(const void* data, size_t length, uint8_t digest[SHA1HashSize]);

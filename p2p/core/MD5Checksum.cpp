/*
 * Wraps OpenSSL's MD5 calls in a running checksum and a one-call hexadecimal form; the define must
 * precede the OpenSSL header to silence its deprecation warnings.
 */
#define OPENSSL_SUPPRESS_DEPRECATED
#include "p2p/core/MD5Checksum.h"

#include <openssl/md5.h>

#include <cstdio>
#include <new>

static_assert(sizeof(MD5_CTX) <= 128, "MD5 state does not fit");

// The context is constructed inside the raw byte array, which keeps OpenSSL's types out of the
// header.
CMD5Checksum::CMD5Checksum() { MD5_Init(new (m_state) MD5_CTX); }

void CMD5Checksum::Update(const void* data, size_t length) {
    if (data && length) MD5_Update(reinterpret_cast<MD5_CTX*>(m_state), data, length);
}

void CMD5Checksum::Final(uint8_t digest[16]) {
    MD5_Final(digest, reinterpret_cast<MD5_CTX*>(m_state));
    MD5_Init(reinterpret_cast<MD5_CTX*>(m_state));
}

void GetBufferMd5(char* out, const void* data, unsigned int length) {
    if (!out) return;
    CMD5Checksum md5;
    // Null or empty data adds nothing, so out then receives the digest of empty input.
    md5.Update(data, length);
    uint8_t digest[16];
    md5.Final(digest);
    static const char kHex[] = "0123456789abcdef";
    for (int i = 0; i < 16; ++i) {
        out[2 * i] = kHex[digest[i] >> 4];
        out[2 * i + 1] = kHex[digest[i] & 15];
    }
    out[32] = '\0';
}

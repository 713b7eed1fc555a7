#pragma once

#include <cstddef>
#include <cstdint>

// MD5 (RFC 1321), computed by OpenSSL.
class CMD5Checksum {
public:
    CMD5Checksum();
    virtual ~CMD5Checksum() = default;

    void Update(const void* data, size_t length);
    // The 16-byte digest; the checksum starts over afterwards.
    void Final(uint8_t digest[16]);

private:
    alignas(8) unsigned char m_state[128];
};

// The MD5 digest of the bytes as 32 lower-case hexadecimal characters and a terminating zero (out holds 33).
void GetBufferMd5(char* out, const void* data, unsigned int length);

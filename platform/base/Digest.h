#pragma once
// Message digests (MD5, SHA-1, SHA-256) and HMAC over them, through OpenSSL, in one call or streamed.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "platform/base/Data.h"

namespace platform {

enum class DigestAlgorithm { MD5, SHA1, SHA256 };

// A running digest: update() any number of times, then finish(). finish() leaves the object ready
// for a new message.
class Digest {
public:
    explicit Digest(DigestAlgorithm algorithm);
    Digest(Digest&&) noexcept;
    Digest& operator=(Digest&&) noexcept;
    ~Digest();

    void update(const void* bytes, std::size_t length);
    void update(std::string_view text) { update(text.data(), text.size()); }
    void update(const Data& data) { update(data.bytes(), data.length()); }
    Data finish();

    // The digest length in bytes: 16, 20 or 32.
    static std::size_t length(DigestAlgorithm algorithm);

    static Data digest(DigestAlgorithm algorithm, const void* bytes, std::size_t length);
    static Data digest(DigestAlgorithm algorithm, std::string_view text) {
        return digest(algorithm, text.data(), text.size());
    }
    static Data digest(DigestAlgorithm algorithm, const Data& data) {
        return digest(algorithm, data.bytes(), data.length());
    }
    // The digest as hex text, lower-case unless asked.
    static std::string hex(DigestAlgorithm algorithm, std::string_view text, bool upperCase = false) {
        return digest(algorithm, text).hexString(upperCase);
    }
    static std::string hex(DigestAlgorithm algorithm, const Data& data, bool upperCase = false) {
        return digest(algorithm, data).hexString(upperCase);
    }

    static Data md5(std::string_view text) { return digest(DigestAlgorithm::MD5, text); }
    static Data md5(const Data& data) { return digest(DigestAlgorithm::MD5, data); }
    static Data sha1(std::string_view text) { return digest(DigestAlgorithm::SHA1, text); }
    static Data sha1(const Data& data) { return digest(DigestAlgorithm::SHA1, data); }
    static Data sha256(std::string_view text) { return digest(DigestAlgorithm::SHA256, text); }
    static Data sha256(const Data& data) { return digest(DigestAlgorithm::SHA256, data); }

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

// A running HMAC with a key: update() any number of times, then finish(). finish() leaves the object
// ready for a new message with the same key.
class HMAC {
public:
    HMAC(DigestAlgorithm algorithm, const void* key, std::size_t keyLength);
    HMAC(DigestAlgorithm algorithm, std::string_view key) : HMAC(algorithm, key.data(), key.size()) {}
    HMAC(DigestAlgorithm algorithm, const Data& key) : HMAC(algorithm, key.bytes(), key.length()) {}
    HMAC(HMAC&&) noexcept;
    HMAC& operator=(HMAC&&) noexcept;
    ~HMAC();

    void update(const void* bytes, std::size_t length);
    void update(std::string_view text) { update(text.data(), text.size()); }
    void update(const Data& data) { update(data.bytes(), data.length()); }
    Data finish();

    static Data compute(DigestAlgorithm algorithm, const Data& key, const Data& message);
    static Data compute(DigestAlgorithm algorithm, std::string_view key, std::string_view message) {
        return compute(algorithm, Data::fromString(key), Data::fromString(message));
    }
    static std::string hex(DigestAlgorithm algorithm, std::string_view key, std::string_view message,
                           bool upperCase = false) {
        return compute(algorithm, key, message).hexString(upperCase);
    }

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

}  // namespace platform

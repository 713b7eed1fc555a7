/*
 * Computes message digests and keyed HMACs through OpenSSL's EVP interface. A streaming object
 * owns an OpenSSL context and an ok flag: construction starts a message, update() feeds it, and
 * finish() takes the result and starts the next message. A failed step clears ok, so later updates
 * are skipped and finish() returns empty Data, after which the restart gives the next message a
 * new chance. Digest::digest does the work in one OpenSSL call without such an object, while
 * HMAC::compute runs the whole cycle on a temporary one.
 */
#include "platform/base/Digest.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>

#include <vector>

namespace platform {

namespace {

const EVP_MD* evpDigest(DigestAlgorithm algorithm) {
    switch (algorithm) {
        case DigestAlgorithm::MD5:
            return EVP_md5();
        case DigestAlgorithm::SHA1:
            return EVP_sha1();
        case DigestAlgorithm::SHA256:
            return EVP_sha256();
    }
    // A value outside the enumerators ends up here as SHA-256. digestName() falls back the same
    // way, so the two mappings agree.
    return EVP_sha256();
}

// EVP_MAC takes its digest by name instead of as an EVP_MD, so a new algorithm must be added to
// both switches.
const char* digestName(DigestAlgorithm algorithm) {
    switch (algorithm) {
        case DigestAlgorithm::MD5:
            return "MD5";
        case DigestAlgorithm::SHA1:
            return "SHA1";
        case DigestAlgorithm::SHA256:
            return "SHA256";
    }
    return "SHA256";
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Digest

struct Digest::Impl {
    DigestAlgorithm algorithm;
    EVP_MD_CTX* context = nullptr;
    bool ok = false;

    explicit Impl(DigestAlgorithm a) : algorithm(a), context(EVP_MD_CTX_new()) { restart(); }
    ~Impl() { EVP_MD_CTX_free(context); }
    // Reuses the same context for each message. If its allocation failed, ok stays false and the
    // null context is not passed to the digest calls.
    void restart() { ok = context && EVP_DigestInit_ex(context, evpDigest(algorithm), nullptr) == 1; }
};

Digest::Digest(DigestAlgorithm algorithm) : _impl(std::make_unique<Impl>(algorithm)) {}
// The moves and the destructor are defaulted here because unique_ptr needs the complete Impl to
// delete it. A moved-from object holds a null _impl, which update() and finish() check for.
Digest::Digest(Digest&&) noexcept = default;
Digest& Digest::operator=(Digest&&) noexcept = default;
Digest::~Digest() = default;

void Digest::update(const void* bytes, std::size_t length) {
    if (!_impl || !_impl->ok || length == 0) return;
    _impl->ok = EVP_DigestUpdate(_impl->context, bytes, length) == 1;
}

Data Digest::finish() {
    if (!_impl) return Data();
    Data out;
    unsigned char buffer[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (_impl->ok && EVP_DigestFinal_ex(_impl->context, buffer, &size) == 1) out = Data(buffer, size);
    // A finalised context must be initialised again before more input. This also clears a failure
    // left by the message just ended.
    _impl->restart();
    return out;
}

std::size_t Digest::length(DigestAlgorithm algorithm) {
    return static_cast<std::size_t>(EVP_MD_get_size(evpDigest(algorithm)));
}

// Even an empty message has a full-length digest, 16 bytes for MD5, so an empty result means that
// OpenSSL failed.
Data Digest::digest(DigestAlgorithm algorithm, const void* bytes, std::size_t length) {
    unsigned char buffer[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    static const unsigned char empty = 0;
    if (EVP_Digest(length ? bytes : &empty, length, buffer, &size, evpDigest(algorithm), nullptr) != 1) {
        return Data();
    }
    return Data(buffer, size);
}

// ---------------------------------------------------------------------------------------------------------
// HMAC

struct HMAC::Impl {
    DigestAlgorithm algorithm;
    // Owned copy: restart() reads the key for every message, when the caller's buffer may be gone.
    std::vector<unsigned char> key;
    EVP_MAC* mac = nullptr;
    EVP_MAC_CTX* context = nullptr;
    bool ok = false;

    Impl(DigestAlgorithm a, const void* k, std::size_t length)
        : algorithm(a),
          key(static_cast<const unsigned char*>(k), static_cast<const unsigned char*>(k) + length) {
        mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
        if (mac) context = EVP_MAC_CTX_new(mac);
        restart();
    }
    ~Impl() {
        EVP_MAC_CTX_free(context);
        EVP_MAC_free(mac);
    }
    // The key is set again on every message, so an empty key behaves like any other.
    void restart() {
        if (!context) {
            ok = false;
            return;
        }
        OSSL_PARAM params[2];
        // A size of 0 makes OpenSSL measure the name itself. The parameter keeps the pointer,
        // which is valid because digestName() returns string literals.
        params[0] = OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST,
                                                     const_cast<char*>(digestName(algorithm)), 0);
        params[1] = OSSL_PARAM_construct_end();
        // EVP_MAC_init takes a null key to mean that no key is given, and an empty vector's data()
        // may be null, so a real address is passed with length 0.
        static const unsigned char emptyKey = 0;
        ok = EVP_MAC_init(context, key.empty() ? &emptyKey : key.data(), key.size(), params) == 1;
    }
};

HMAC::HMAC(DigestAlgorithm algorithm, const void* key, std::size_t keyLength)
    : _impl(std::make_unique<Impl>(algorithm, key, keyLength)) {}
HMAC::HMAC(HMAC&&) noexcept = default;
HMAC& HMAC::operator=(HMAC&&) noexcept = default;
HMAC::~HMAC() = default;

void HMAC::update(const void* bytes, std::size_t length) {
    if (!_impl || !_impl->ok || length == 0) return;
    _impl->ok = EVP_MAC_update(_impl->context, static_cast<const unsigned char*>(bytes), length) == 1;
}

Data HMAC::finish() {
    if (!_impl) return Data();
    Data out;
    unsigned char buffer[EVP_MAX_MD_SIZE];
    std::size_t size = 0;
    if (_impl->ok && EVP_MAC_final(_impl->context, buffer, &size, sizeof buffer) == 1)
        out = Data(buffer, size);
    _impl->restart();
    return out;
}

Data HMAC::compute(DigestAlgorithm algorithm, const Data& key, const Data& message) {
    HMAC hmac(algorithm, key);
    hmac.update(message);
    return hmac.finish();
}

}  // namespace platform

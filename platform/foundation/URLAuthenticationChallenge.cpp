/*
 * Fetches the certificate chain a TLS server presents, checks a chain against anchors the caller
 * gives, and derives a pin from the server's public key. fetchCertificateChain() gets its socket
 * from connectTo() and returns the certificates of a bare handshake as DER. A ServerTrust built
 * from such a list has the server's own certificate first, which evaluateWithAnchors() and
 * publicKeyPin() rely on. FetchCancel is what the fetching thread shares with a cancelling one:
 * its mutex guards the descriptor that is attached and released.
 */
#include "platform/foundation/URLAuthenticationChallenge.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cmath>

#include "platform/base/Digest.h"

namespace platform {

namespace {

struct X509Free {
    void operator()(X509* x) const { X509_free(x); }
};
using X509Ptr = std::unique_ptr<X509, X509Free>;

// The returned pointer owns the certificate; null means empty or undecodable input. d2i_X509
// advances the pointer it is given, so it gets the local copy.
X509Ptr readCertificate(const Data& der) {
    const unsigned char* p = der.bytes();
    return X509Ptr(der.empty() ? nullptr : d2i_X509(nullptr, &p, static_cast<long>(der.length())));
}

Data writeCertificate(X509* x) {
    unsigned char* out = nullptr;
    // With a null output pointer i2d_X509 allocates the buffer itself, so the bytes are copied and
    // the buffer is freed here.
    int length = i2d_X509(x, &out);
    if (length <= 0) return Data();
    Data data(out, static_cast<std::size_t>(length));
    OPENSSL_free(out);
    return data;
}

bool isIPAddress(const std::string& host) {
    unsigned char buffer[sizeof(in6_addr)];
    return inet_pton(AF_INET, host.c_str(), buffer) == 1 || inet_pton(AF_INET6, host.c_str(), buffer) == 1;
}

// A TCP connection to host:port whose connect, sends and receives give up after `timeout` seconds.
int connectTo(const std::string& host, int port, double timeout, ServerTrust::FetchCancel* cancel) {
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) return -1;
    timeval limit{};
    // Whole seconds and fraction go in separately: 2.5 gives tv_sec 2 and tv_usec 500000.
    limit.tv_sec = static_cast<time_t>(timeout);
    limit.tv_usec = static_cast<suseconds_t>((timeout - std::floor(timeout)) * 1e6);
    int fd = -1;
    for (addrinfo* a = found; a && fd < 0; a = a->ai_next) {
        fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) continue;
        // Attached before connect(), so that cancel() can interrupt the attempt too. A refusal
        // means cancel() came first, and no further address is tried.
        if (cancel && !cancel->attach(fd)) {
            close(fd);
            fd = -1;
            break;
        }
        setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        if (connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
            if (cancel) cancel->release();
            close(fd);
            fd = -1;
        }
    }
    freeaddrinfo(found);
    return fd;
}

}  // namespace

ServerTrust::ServerTrust(std::string host, int port, std::vector<Data> certificates)
    : _host(std::move(host)), _port(port), _certificates(std::move(certificates)) {}

ServerTrust::Result ServerTrust::evaluate(const Data& leaf, const std::vector<Data>& intermediates,
                                          const std::vector<Data>& anchors) {
    if (leaf.empty()) return Invalid;
    X509Ptr subject = readCertificate(leaf);
    if (!subject) return FatalTrustFailure;
    // Keeps the parsed certificates alive through the verification, because sk_X509_push stores
    // the bare pointer without taking a reference.
    std::vector<X509Ptr> held;
    STACK_OF(X509)* untrusted = sk_X509_new_null();
    X509_STORE* store = X509_STORE_new();
    X509_STORE_CTX* context = X509_STORE_CTX_new();
    // Stays OtherError only when X509_STORE_CTX_init fails; one unreadable certificate, even among
    // the anchors, makes it FatalTrustFailure.
    Result result = OtherError;
    bool readable = untrusted && store && context;
    for (const Data& der : intermediates) {
        X509Ptr x = readCertificate(der);
        if (!x) readable = false;
        if (readable) sk_X509_push(untrusted, x.get());
        held.push_back(std::move(x));
    }
    for (const Data& der : anchors) {
        X509Ptr x = readCertificate(der);
        if (!x) readable = false;
        if (readable) X509_STORE_add_cert(store, x.get());
        held.push_back(std::move(x));
    }
    if (!readable) {
        result = FatalTrustFailure;
    } else if (X509_STORE_CTX_init(context, store, subject.get(), untrusted) == 1) {
        // The caller's anchors are trusted as they are, self-signed or not.
        X509_STORE_CTX_set_flags(context, X509_V_FLAG_PARTIAL_CHAIN);
        result = X509_verify_cert(context) == 1 ? Unspecified : RecoverableTrustFailure;
    }
    // The context refers to the store and the stack, so it goes first. sk_X509_free frees the
    // stack alone; the certificates belong to held.
    if (context) X509_STORE_CTX_free(context);
    if (store) X509_STORE_free(store);
    if (untrusted) sk_X509_free(untrusted);
    return result;
}

ServerTrust::Result ServerTrust::evaluateWithAnchors(const std::vector<Data>& anchors) const {
    if (_certificates.empty()) return Invalid;
    std::vector<Data> rest(_certificates.begin() + 1, _certificates.end());
    return evaluate(_certificates.front(), rest, anchors);
}

std::string ServerTrust::publicKeyPin() const {
    if (_certificates.empty()) return "";
    X509Ptr x = readCertificate(_certificates.front());
    if (!x) return "";
    // The key is only lent by the certificate, so it is not freed here.
    EVP_PKEY* key = X509_get0_pubkey(x.get());
    unsigned char* der = nullptr;
    int length = key ? i2d_PUBKEY(key, &der) : 0;
    if (length <= 0) return "";
    // The hash covers the key and not the certificate, so a renewed certificate with the same key
    // gives the same pin.
    Data spki(der, static_cast<std::size_t>(length));
    OPENSSL_free(der);
    return "sha256//" + Digest::sha256(spki).base64();
}

void ServerTrust::FetchCancel::cancel() {
    std::lock_guard lock(_mutex);
    _cancelled = true;
    // shutdown() wakes a thread blocked on the socket but leaves the descriptor open; closing it
    // stays with the fetch.
    if (_fd >= 0) shutdown(_fd, SHUT_RDWR);
}

bool ServerTrust::FetchCancel::attach(int fd) {
    std::lock_guard lock(_mutex);
    if (_cancelled) return false;
    _fd = fd;
    return true;
}

void ServerTrust::FetchCancel::release() {
    std::lock_guard lock(_mutex);
    _fd = -1;
}

std::vector<Data> ServerTrust::fetchCertificateChain(const std::string& host, int port, double timeout,
                                                     const std::shared_ptr<FetchCancel>& cancel) {
    std::vector<Data> chain;
    // Zero or less becomes 30 seconds, since a zero timeval would mean no limit for the socket
    // options.
    int fd = connectTo(host, port, timeout > 0 ? timeout : 30, cancel.get());
    if (fd < 0) return chain;
    SSL_CTX* context = SSL_CTX_new(TLS_client_method());
    SSL* ssl = context ? SSL_new(context) : nullptr;
    if (ssl) {
        // Only the certificates are wanted here: nothing is checked and nothing is sent after the handshake.
        SSL_set_verify(ssl, SSL_VERIFY_NONE, nullptr);
        // The server name extension takes DNS names, not address literals.
        if (!isIPAddress(host)) SSL_set_tlsext_host_name(ssl, host.c_str());
        SSL_set_fd(ssl, fd);
        if (SSL_connect(ssl) == 1) {
            // On the client side this list includes the server's own certificate. It belongs to
            // ssl, hence the copies made before SSL_free.
            if (STACK_OF(X509)* presented = SSL_get_peer_cert_chain(ssl)) {
                for (int i = 0; i < sk_X509_num(presented); ++i) {
                    Data der = writeCertificate(sk_X509_value(presented, i));
                    if (!der.empty()) chain.push_back(std::move(der));
                }
            }
            SSL_shutdown(ssl);
        }
        SSL_free(ssl);
    }
    if (context) SSL_CTX_free(context);
    // Released before closing, so a late cancel() cannot shut down a descriptor reused meanwhile.
    if (cancel) cancel->release();
    close(fd);
    return chain;
}

}  // namespace platform

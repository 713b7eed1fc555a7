/*
 * Keeps one public key pin for each accepted host and port in a map behind one mutex. The URL
 * calls reduce an https URL to its host and port and then use the host calls.
 * TransferEngine::start looks the exception up once per transfer, so a change reaches only
 * transfers started afterwards.
 */
#include "platform/foundation/ServerTrustExceptions.h"

#include <cctype>

#include "platform/base/AsciiText.h"
#include "platform/foundation/Singletons.h"
#include "platform/foundation/TransferEngine.h"

namespace platform {

std::shared_ptr<ServerTrustExceptions> ServerTrustExceptions::shared() {
    return Singletons::get<ServerTrustExceptions>();
}

// Gives the spellings of one server a single map key: "[::1]" with port 0 and "::1" with port 443
// both become {"::1", 443}.
std::pair<std::string, int> ServerTrustExceptions::key(const std::string& host, int port) {
    std::string h = asciiLower(host);
    // Bracketed IPv6 literals and plain ones name the same server.
    if (h.size() > 2 && h.front() == '[' && h.back() == ']') h = h.substr(1, h.size() - 2);
    return {h, port == 0 ? 443 : port};
}

void ServerTrustExceptions::addException(const std::string& host, int port, const std::string& publicKeyPin) {
    if (host.empty()) return;
    std::lock_guard lock(_mutex);
    // A second exception for the same server replaces the first one's pin.
    _exceptions[key(host, port)] = publicKeyPin;
}

bool ServerTrustExceptions::addExceptionForURL(const std::string& url, const std::string& publicKeyPin) {
    auto parts = parseURLParts(url);
    if (!parts || parts->scheme != "https" || parts->host.empty()) return false;
    addException(parts->host, parts->port, publicKeyPin);
    return true;
}

std::optional<std::string> ServerTrustExceptions::exceptionFor(const std::string& host, int port) const {
    std::lock_guard lock(_mutex);
    auto it = _exceptions.find(key(host, port));
    if (it == _exceptions.end()) return std::nullopt;
    return it->second;
}

std::optional<std::string> ServerTrustExceptions::exceptionForURL(const std::string& url) const {
    auto parts = parseURLParts(url);
    // nullopt here means no exception, the same answer as for an https server that was never
    // added.
    if (!parts || parts->scheme != "https" || parts->host.empty()) return std::nullopt;
    return exceptionFor(parts->host, parts->port);
}

void ServerTrustExceptions::removeException(const std::string& host, int port) {
    std::lock_guard lock(_mutex);
    _exceptions.erase(key(host, port));
}

void ServerTrustExceptions::removeAllExceptions() {
    std::lock_guard lock(_mutex);
    _exceptions.clear();
}

}  // namespace platform

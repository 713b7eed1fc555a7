/*
 * Turns the hexadecimal text of each posted report back into bytes, deciphers them and parses the
 * JSON. The route handler set up in the constructor calls decipher, records what it yields and
 * picks 200 or 500; the two list getters hand out copies. Handler and getters share the lists
 * under _mutex, while the malformed count is atomic and needs no lock.
 */
#include "tests/fakes/FakeAnalyticsServer.h"

#include "platform/base/Json.h"

namespace fakes {

namespace {

std::uint32_t load(const std::uint8_t* p) {
    // Each byte is widened before its shift, since a promoted int could overflow at << 24. Bytes
    // 01 02 03 04 give 0x04030201.
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

void store(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    // Lower-case digits end here too, so decipher rejects a report that uses them.
    return -1;
}

}  // namespace

FakeAnalyticsServer::FakeAnalyticsServer(std::array<std::uint32_t, 4> key) : _key(key) {
    _http.route("/iu/b/", [this](const HTTPRequest& request) {
        auto report = decipher(request.body, _key);
        const bool lengthRight = request.header("Content-Length") == std::to_string(request.body.size());
        // A wrong length or method is counted but does not by itself change the answer to 500.
        if (!report || !lengthRight || request.method != "POST") ++_malformed;
        std::lock_guard<std::mutex> guard(_mutex);
        if (report) _received.push_back(*report);
        // The null test must precede *report. The predicate runs under _mutex, so it must not call
        // accepted() or received().
        if (_failing || !report || (_failWhen && _failWhen(*report))) return HTTPResponse::text(500, "failed");
        _accepted.push_back(*report);
        return HTTPResponse::text(200, "");
    });
}

std::optional<platform::Value> FakeAnalyticsServer::decipher(const std::string& report,
                                                             const std::array<std::uint32_t, 4>& key) {
    if (report.empty() || report.size() % 2) return std::nullopt;
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i < report.size(); i += 2) {
        const int high = hexDigit(report[i]), low = hexDigit(report[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        bytes.push_back(static_cast<std::uint8_t>(high << 4 | low));
    }
    const std::size_t enciphered = std::min<std::size_t>(bytes.size(), 256);
    // A tail shorter than 8 bytes stays as it is: 20 bytes make two blocks and 4 untouched bytes.
    for (std::size_t at = 0; at + 8 <= enciphered; at += 8) {
        // The cycles run backwards, so sum starts at 16 deltas modulo 2^32, which is 0xE3779B90.
        std::uint32_t v0 = load(&bytes[at]), v1 = load(&bytes[at + 4]), sum = 0x9E3779B9u * 16u;
        for (int i = 0; i < 16; ++i) {
            v1 -= ((v0 << 4) + key[2]) ^ (v0 + sum) ^ ((v0 >> 5) + key[3]);
            v0 -= ((v1 << 4) + key[0]) ^ (v1 + sum) ^ ((v1 >> 5) + key[1]);
            sum -= 0x9E3779B9u;
        }
        store(&bytes[at], v0);
        store(&bytes[at + 4], v1);
    }
    auto value = platform::Json::parse(std::string(bytes.begin(), bytes.end()));
    if (!value || !value->isDictionary()) return std::nullopt;
    return value;
}

std::vector<platform::Value> FakeAnalyticsServer::accepted() const {
    std::lock_guard<std::mutex> guard(_mutex);
    return _accepted;
}

std::vector<platform::Value> FakeAnalyticsServer::received() const {
    std::lock_guard<std::mutex> guard(_mutex);
    return _received;
}

}  // namespace fakes

#pragma once
// The component's analytics server on loopback: it takes POSTed reports at "/iu/b/", deciphers each with
// the key it was given (16-cycle TEA over the first 256 bytes, little-endian words) and keeps the JSON
// objects; it answers 500 while told to fail.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/Value.h"
#include "tests/fakes/FakeHTTPServer.h"

namespace fakes {

class FakeAnalyticsServer {
public:
    explicit FakeAnalyticsServer(std::array<std::uint32_t, 4> key);
    std::string reportURL() const { return _http.url("/iu/b/"); }
    void setFailing(bool failing) { _failing = failing; }
    // Fails only the reports the predicate picks (with setFailing off).
    void setFailingWhen(std::function<bool(const platform::Value& report)> predicate) {
        std::lock_guard<std::mutex> guard(_mutex);
        _failWhen = std::move(predicate);
    }
    // Reports accepted (answered 200), deciphered; and every report received, accepted or not.
    std::vector<platform::Value> accepted() const;
    std::vector<platform::Value> received() const;
    // Reports whose body was not a whole enciphered JSON object or whose Content-Length was wrong.
    int malformed() const { return _malformed.load(); }
    // Deciphers one report text; nullopt when it is not hexadecimal JSON.
    static std::optional<platform::Value> decipher(const std::string& report, const std::array<std::uint32_t, 4>& key);

private:
    std::array<std::uint32_t, 4> _key;
    std::atomic<bool> _failing{false};
    std::atomic<int> _malformed{0};
    mutable std::mutex _mutex;
    std::vector<platform::Value> _accepted, _received;
    std::function<bool(const platform::Value&)> _failWhen;
    FakeHTTPServer _http;
};

}  // namespace fakes

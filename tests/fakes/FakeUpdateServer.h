#pragma once
// The maker's update and release server on loopback: it checks the signature of every request against
// the two signing texts and its own clock's five-minute slot, answers a wrong slot with the header
// "Status: 493" and its time in "X-Sts", and otherwise serves the body set for the request's x-type with
// "Status: 200" (an unknown x-type gets "Status: 404"). Its clock can be shifted against the wall clock.
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "tests/fakes/FakeHTTPServer.h"

namespace fakes {

class FakeUpdateServer {
public:
    FakeUpdateServer(std::string signingText, std::string signingSuffix);

    // The base address the clients append "/m?..." to.
    std::string baseURL() const { return _http.url("/update"); }
    FakeHTTPServer& http() { return _http; }

    // The server's clock: `nowMs` (milliseconds since 1970) answers the client's clock; the shift is added.
    void setClock(std::function<double()> nowMs);
    void shiftClock(double milliseconds);
    double serverTime() const;

    void setBody(const std::string& xType, std::string body);
    // A reply for the x-type that replaces the signed exchange (no "Status", a raw reply...).
    void setReply(const std::string& xType, HTTPResponse reply);
    // Answer the next `count` requests with 493 whatever their signature (SIZE_MAX: every request).
    void rejectNextRequests(std::size_t count);
    // Runs on the connection thread for every request before it is answered.
    void setObserver(std::function<void(const HTTPRequest&)> observer);

    std::size_t requestCount() const;
    std::size_t requestCount(const std::string& xType) const;
    std::size_t acceptedCount() const;
    // The signature the server expects for r, window size and slot.
    std::string expectedSignature(const std::string& r, const std::string& width, const std::string& height,
                                  long long slot) const;

private:
    HTTPResponse handle(const HTTPRequest& request);

    std::string _signingText;
    std::string _signingSuffix;
    mutable std::mutex _mutex;
    std::function<double()> _nowMs;
    double _shiftMs = 0;
    std::size_t _rejectNext = 0;
    std::map<std::string, std::string> _bodies;
    std::map<std::string, HTTPResponse> _replies;
    std::map<std::string, std::size_t> _counts;
    std::size_t _total = 0;
    std::size_t _accepted = 0;
    std::function<void(const HTTPRequest&)> _observer;
    FakeHTTPServer _http;
};

}  // namespace fakes

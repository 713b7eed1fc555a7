/*
 * Imitates an update server that accepts a request only if its signature fits the current
 * five-minute slot. handle() runs the observer, reads the clock, counts the request, and then
 * picks the first that applies: a scripted reply, a rejection, the body set for the x-type, or a
 * missing-body answer. Apart from scripted replies the HTTP status is always 200 and the outcome
 * travels in a "Status" header.
 */
#include "tests/fakes/FakeUpdateServer.h"

#include <chrono>
#include <cmath>
#include <cstdint>

#include "platform/base/Digest.h"

namespace fakes {

FakeUpdateServer::FakeUpdateServer(std::string signingText, std::string signingSuffix)
    : _signingText(std::move(signingText)), _signingSuffix(std::move(signingSuffix)) {
    _nowMs = [] {
        return static_cast<double>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                       std::chrono::system_clock::now().time_since_epoch())
                                       .count());
    };
    _http.route("/update/m", [this](const HTTPRequest& request) { return handle(request); });
}

void FakeUpdateServer::setClock(std::function<double()> nowMs) {
    std::lock_guard<std::mutex> lock(_mutex);
    _nowMs = std::move(nowMs);
}

void FakeUpdateServer::shiftClock(double milliseconds) {
    std::lock_guard<std::mutex> lock(_mutex);
    // Replaces the earlier shift; shifts do not add up.
    _shiftMs = milliseconds;
}

double FakeUpdateServer::serverTime() const {
    std::lock_guard<std::mutex> lock(_mutex);
    // The clock function runs under _mutex, so it must not call this object's locking methods.
    return _nowMs() + _shiftMs;
}

void FakeUpdateServer::setBody(const std::string& xType, std::string body) {
    std::lock_guard<std::mutex> lock(_mutex);
    _bodies[xType] = std::move(body);
}

void FakeUpdateServer::setReply(const std::string& xType, HTTPResponse reply) {
    std::lock_guard<std::mutex> lock(_mutex);
    _replies[xType] = std::move(reply);
}

void FakeUpdateServer::rejectNextRequests(std::size_t count) {
    std::lock_guard<std::mutex> lock(_mutex);
    _rejectNext = count;
}

void FakeUpdateServer::setObserver(std::function<void(const HTTPRequest&)> observer) {
    std::lock_guard<std::mutex> lock(_mutex);
    _observer = std::move(observer);
}

std::size_t FakeUpdateServer::requestCount() const {
    std::lock_guard<std::mutex> lock(_mutex);
    return _total;
}

std::size_t FakeUpdateServer::requestCount(const std::string& xType) const {
    std::lock_guard<std::mutex> lock(_mutex);
    auto it = _counts.find(xType);
    return it == _counts.end() ? 0 : it->second;
}

std::size_t FakeUpdateServer::acceptedCount() const {
    std::lock_guard<std::mutex> lock(_mutex);
    return _accepted;
}

std::string FakeUpdateServer::expectedSignature(const std::string& r, const std::string& width,
                                                const std::string& height, long long slot) const {
    // MD5 gives 32 hex digits; the first 5 are dropped and r goes in front, so a five-character r
    // makes 32 characters again. No lock is taken here because handle() calls this while holding
    // _mutex, which is not recursive.
    std::string text = r + width + _signingText + height + "-1" + std::to_string(slot) + _signingSuffix;
    return r + platform::Digest::hex(platform::DigestAlgorithm::MD5, text, false).substr(5);
}

HTTPResponse FakeUpdateServer::handle(const HTTPRequest& request) {
    std::function<void(const HTTPRequest&)> observer;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        // Copied out so that it runs unlocked and may call the setters or counters itself.
        observer = _observer;
    }
    if (observer) observer(request);

    std::string xType = request.header("x-type");
    std::string signature = request.header("x-sstr");
    std::string size = request.queryValue("s").value_or("");
    // "1920x1080" splits into "1920" and "1080"; without an "x" both stay empty.
    std::size_t x = size.find('x');
    std::string width = x == std::string::npos ? "" : size.substr(0, x);
    std::string height = x == std::string::npos ? "" : size.substr(x + 1);
    // serverTime() locks _mutex itself, so it has to be called before the lock below.
    double now = serverTime();
    // Milliseconds to whole five-minute slots: 1700000000000 gives 5666666.
    long long slot = static_cast<long long>(std::trunc(now / 1000 / 60 / 5));

    std::lock_guard<std::mutex> lock(_mutex);
    ++_total;
    ++_counts[xType];
    auto reply = _replies.find(xType);
    // A scripted reply skips the signature check and does not use up a forced rejection; it raises
    // the request counts but not _accepted.
    if (reply != _replies.end()) return reply->second;
    // The first five characters of the signature are the client's r, from which the whole is
    // computed again and compared.
    bool valid = signature.size() == 32 && request.queryValue("uid") == "-1" &&
                 request.queryValue("option") == "clientsource" &&
                 signature == expectedSignature(signature.substr(0, 5), width, height, slot);
    bool forced = _rejectNext > 0;
    // SIZE_MAX is left as it is, so that setting never runs out.
    if (forced && _rejectNext != SIZE_MAX) --_rejectNext;
    if (forced || !valid) {
        HTTPResponse rejected = HTTPResponse::text(200, "time slot rejected");
        rejected.headers.push_back({"Status", "493"});
        rejected.headers.push_back({"X-Sts", std::to_string(static_cast<long long>(now))});
        return rejected;
    }
    // Counts a valid signature even if no body is set for the x-type.
    ++_accepted;
    auto body = _bodies.find(xType);
    if (body == _bodies.end()) {
        HTTPResponse missing = HTTPResponse::text(200, "");
        missing.headers.push_back({"Status", "404"});
        return missing;
    }
    HTTPResponse found = HTTPResponse::text(200, body->second);
    found.headers.push_back({"Status", "200"});
    return found;
}

}  // namespace fakes

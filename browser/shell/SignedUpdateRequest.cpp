/*
 * Builds a signed GET request and reads the replies to it. signature() combines a random number, a
 * window size and a time slot, each of which has a helper here, and request() sends the result in
 * the "x-sstr" header. The reply readers accept a null or non-HTTP response and answer with a
 * fallback value. Nothing is sent from here.
 */
#include "browser/shell/SignedUpdateRequest.h"

#include <cmath>
#include <cstdio>
#include <random>

#include "browser/shell/UpdateServiceSettings.h"
#include "browser/shell/utilities/SysUtils.h"
#include "browser/shell/utilities/Tools.h"
#include "platform/base/PercentEscape.h"
#include "platform/foundation/WallClock.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"

namespace browser {

// Each thread seeds its own engine once, so no lock is needed. The mask keeps 31 bits: 0 to
// 2147483647.
std::uint64_t SignedUpdateRequest::randomNumber() {
    static thread_local std::mt19937_64 engine{std::random_device{}()};
    return engine() & 0x7fffffffULL;
}

// Without a key window both results are 0. Fractions of a point are cut off, so 320.9 gives 320.
void SignedUpdateRequest::keyWindowSize(int* width, int* height) {
    *width = 0;
    *height = 0;
    auto window = platform::Application::sharedApplication()->keyWindow();
    if (!window) return;
    platform::Rect frame = window->frame();
    *width = static_cast<int>(frame.size.width);
    *height = static_cast<int>(frame.size.height);
}

// Numbers the five-minute spans since 1970; the offset is added, so it means server time minus
// client time. 1700000000000 ms with offset 0 gives slot 5666666, and with 120000 it gives
// 5666667.
long long SignedUpdateRequest::timeSlot(double clientTimeMs, double serverTimeOffsetMs) {
    return static_cast<long long>(std::trunc((clientTimeMs + serverTimeOffsetMs) / 1000 / 60 / 5));
}

std::string SignedUpdateRequest::signature(std::uint64_t random, int width, int height, long long slot) {
    char hex[32];
    std::snprintf(hex, sizeof hex, "%llx", static_cast<unsigned long long>(random));
    // The first five hex digits are used: 0x1a2b3c4 gives "1a2b3", while 0xabc has only three
    // digits and takes the fallback text.
    std::string r = std::string(hex).size() < 5 ? std::string(UpdateServiceSettings::kSignatureFallbackText)
                                                 : std::string(hex, 5);
    // The order of the parts is fixed, as any change gives another digest. "-1" is the same text
    // that request() sends as uid.
    std::string signedText = r + std::to_string(width) + UpdateServiceSettings::signingText() +
                             std::to_string(height) + "-1" + std::to_string(slot) +
                             UpdateServiceSettings::signingSuffix();
    // The random part replaces the first five characters of the digest, so it can be read back
    // from the signature.
    return r + Tools::MD5Encode(signedText).substr(5);
}

double SignedUpdateRequest::nowMilliseconds() {
    return platform::WallClock::now().timeIntervalSince1970() * 1000.0;
}

platform::URLRequest SignedUpdateRequest::request(const std::string& baseURL, const std::string& xType,
                                                  const std::string& signature) {
    std::string url =
        baseURL + "/m?uid=" + "-1" + "&s=" + Tools::screenSizeString() + "&option=" + "clientsource";
    platform::URLRequest request(platform::addPercentEscapes(url));
    request.setHTTPMethod("GET");
    std::string machine = SysUtils::getDevicePlatform();
    platform::HTTPHeaderFields headers;
    headers.set("x-os", Tools::OSString().value_or("iOS"));
    headers.set("x-type", xType);
    headers.set("x-sstr", signature);
    headers.set("x-Platform-UA", machine);
    headers.set("x-Phone-UA", machine);
    headers.set("x-App-Version", Tools::getCurrentVersionNumber().stringValue());
    headers.set("x-Channel-ID", Tools::getChannelID().stringValue());
    request.setAllHTTPHeaderFields(std::move(headers));
    request.setHTTPShouldHandleCookies(false);
    // The server signs and serves plain bodies; no compression is offered.
    request.setAllowsCompression(false);
    return request;
}

namespace {
// The pointer is borrowed and lasts only as long as the response. A null or non-HTTP response
// gives null.
const platform::HTTPURLResponse* http(const std::shared_ptr<const platform::URLResponse>& response) {
    return dynamic_cast<const platform::HTTPURLResponse*>(response.get());
}
}  // namespace

// Reads a header named "Status", not the HTTP status code. No such header gives nullopt; text that
// does not begin with a number gives 0.
std::optional<int> SignedUpdateRequest::replyStatus(
    const std::shared_ptr<const platform::URLResponse>& response) {
    const platform::HTTPURLResponse* reply = http(response);
    if (!reply || !reply->allHeaderFields().contains("Status")) return std::nullopt;
    return std::atoi(reply->valueForHTTPHeaderField("Status").c_str());
}

// 0 means that no time could be read.
double SignedUpdateRequest::replyServerTime(const std::shared_ptr<const platform::URLResponse>& response) {
    const platform::HTTPURLResponse* reply = http(response);
    return reply ? std::atof(reply->valueForHTTPHeaderField("X-Sts").c_str()) : 0.0;
}

bool SignedUpdateRequest::replyHasHeaders(const std::shared_ptr<const platform::URLResponse>& response) {
    const platform::HTTPURLResponse* reply = http(response);
    return reply && !reply->allHeaderFields().empty();
}

}  // namespace browser

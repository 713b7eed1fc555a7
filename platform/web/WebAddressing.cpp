/*
 * Cuts fragments and schemes out of addresses by plain text search, without parsing or checking
 * the rest, and builds the web view's own errors around a failing address.
 */
#include "platform/web/WebAddressing.h"

#include <cctype>

#include "platform/base/AsciiText.h"

namespace platform::web_addressing {

// Without a '#', find() gives npos and substr() returns the whole address.
std::string withoutFragment(const std::string& url) { return url.substr(0, url.find('#')); }

std::string schemeOf(const std::string& url) {
    std::size_t colon = url.find(':');
    if (colon == std::string::npos || colon == 0) return "";
    for (std::size_t i = 0; i < colon; ++i) {
        char c = url[i];
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.')) return "";
    }
    return asciiLower(url.substr(0, colon));
}

// Codes other than the two tested get the "Frame load interrupted" text. The address is stored
// under three keys as well as in failingURL.
Error webKitError(int code, const std::string& url) {
    Error e;
    e.domain = WebKitErrorDomain;
    e.code = code;
    e.failingURL = url;
    e.description = code == WebKitErrorCannotShowURL            ? "The URL can\xE2\x80\x99t be shown"
                    : code == WebKitErrorCannotUseRestrictedPort ? "Not allowed to use restricted network port"
                                                                 : "Frame load interrupted";
    e.userInfo = Value::dictionary({{"NSErrorFailingURLKey", Value(url)},
                                    {"NSErrorFailingURLStringKey", Value(url)},
                                    {"NSURLErrorFailingURLStringErrorKey", Value(url)},
                                    {"NSLocalizedDescription", Value(e.description)}});
    return e;
}

}  // namespace platform::web_addressing

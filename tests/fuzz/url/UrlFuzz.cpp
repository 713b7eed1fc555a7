// Feeds arbitrary bytes to the URL parser and checks the invariants that must hold for any input:
// no crash, a parsed URL reads back to itself, resolution gives a parsable URL, escaping round-trips.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/base/PercentEscape.h"
#include "platform/base/URL.h"
#include "platform/base/Utf16.h"

using platform::URL;

namespace {

void check(bool condition) {
    if (!condition) __builtin_trap();
}

void exercise(const URL& url) {
    auto again = URL::URLWithString(url.absoluteString());
    check(again && *again == url);
    check(again->scheme() == url.scheme() && again->host() == url.host() && again->port() == url.port());
    (void)url.path();
    (void)url.resourceSpecifier();
    (void)url.lastPathComponent();
    (void)url.pathExtension();
    (void)url.pathComponents();
    (void)url.queryItems();
    (void)url.isFileURL();
    (void)url.URLByDeletingLastPathComponent();
    URL appended = url.URLByAppendingPathComponent("a b%/c");
    check(URL::URLWithString(appended.absoluteString()).has_value());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);

    static const URL base = *URL::URLWithString("http://u:p@a.example:8080/b/c/d;p?q#f");
    if (auto url = URL::URLWithString(text)) {
        exercise(*url);
        if (auto resolved = URL::URLWithString(text, base)) exercise(*resolved);
        if (auto reversed = URL::URLWithString("../x/./y?z#w", *url)) exercise(*reversed);
    }

    // Escaping always yields a URL-safe text that unescapes to the input bytes.
    std::string strict = platform::addPercentEscapesUnreserved(text);
    check(platform::replacePercentEscapesToBytes(strict) == text);
    std::string escaped = platform::addPercentEscapesEscapingPercent(text);
    check(platform::replacePercentEscapesToBytes(escaped) == text);
    if (auto decoded = platform::replacePercentEscapes(text)) check(platform::isValidUtf8(*decoded));
    if (auto url = URL::URLWithString(platform::addPercentEscapes(text))) exercise(*url);
    return 0;
}

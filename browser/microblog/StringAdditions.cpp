/*
 * Percent-encodes and decodes text and turns the service's dates into short display text, leaving
 * the work to platform helpers; the two encoders differ only in the punctuation they keep.
 */
#include "browser/microblog/StringAdditions.h"

#include "platform/base/DateFormatter.h"
#include "platform/base/PercentEscape.h"
#include "platform/foundation/WallClock.h"

namespace microblog {

std::string URLEncodedString(std::string_view text) { return platform::addPercentEscapesKeeping(text, "-_.~"); }

// Unlike URLEncodedString this also escapes "." and "~": "v1.0" becomes "v1%2E0".
std::string encodeAsURIComponent(std::string_view text) { return platform::addPercentEscapesKeeping(text, "-_"); }

std::optional<std::string> URLDecodedString(std::string_view text) {
    return platform::replacePercentEscapes(text);
}

std::optional<std::string> weiboDisplayDateStringFromWeiboDateString(const std::optional<std::string>& serviceDate) {
    if (!serviceDate || serviceDate->empty()) return std::nullopt;
    // English day and month names whatever the device's language.
    platform::DateFormatter parser("EEE MMM d HH:mm:ss Z yyyy");
    parser.setLocale("en_US");
    std::optional<platform::Date> date = parser.dateFromString(*serviceDate);
    if (!date) return std::nullopt;
    // With the device in UTC, "Tue May 31 17:46:55 +0800 2011" shows as "05/31 09:46".
    return platform::WallClock::formatter("MM/dd HH:mm").stringFromDate(*date);
}

std::optional<std::string> intervalSinceNow(const std::optional<std::string>& serviceDate) {
    return weiboDisplayDateStringFromWeiboDateString(serviceDate);
}

}  // namespace microblog

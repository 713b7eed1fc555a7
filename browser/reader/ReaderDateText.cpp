#include "browser/reader/ReaderDateText.h"

#include <cmath>

#include "platform/base/DateFormatter.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/WallClock.h"

namespace browser::ReaderDateText {
namespace {

constexpr double kDay = 86400;
// 2001-01-01 00:00 UTC, the platform's reference date: a whole number of days after 1970.
constexpr double kReferenceDate = 978307200;

// The zone's offset at the moment: its wall-clock reading there, read back as UTC, less the moment.
double secondsFromGMT(const platform::Date& date) {
    constexpr const char* pattern = "yyyy-MM-dd HH:mm:ss";
    platform::DateFormatter local = platform::WallClock::formatter(pattern);
    local.setLocale("en_US_POSIX");
    platform::DateFormatter utc(pattern);
    utc.setLocale("en_US_POSIX");
    utc.setTimeZoneSecondsFromGMT(0);
    const double whole = std::floor(date.timeIntervalSince1970());
    const auto reading = utc.dateFromString(local.stringFromDate(platform::Date(whole)));
    return reading ? reading->timeIntervalSince1970() - whole : 0;
}

}  // namespace

platform::Date localTime(const platform::Date& date) {
    return date.dateByAddingTimeInterval(secondsFromGMT(date));
}

std::optional<std::string> timeSinceNow(const platform::Date& date) {
    // Both moments as local wall-clock readings, so that whole days are calendar days even across a change
    // of daylight saving time (a day of 23 or 25 hours).
    const platform::Date local = localTime(date);
    const double now = localTime(platform::WallClock::now()).timeIntervalSince1970();
    const platform::Date midnight(kReferenceDate + std::floor((now - kReferenceDate) / kDay) * kDay);
    const char* key = nullptr;
    if (local >= midnight)
        key = "KLReader_Today";
    else if (local >= midnight.dateByAddingTimeInterval(-kDay))
        key = "KLReader_Yestoday";
    if (!key) return std::nullopt;
    return platform::Bundle::mainBundle()->localizedStringForKey(key, "");
}

std::string dateForMatter(const platform::Date& date, const std::string& format) {
    platform::DateFormatter formatter(format);
    formatter.setLocale("zh-CN");
    const std::string zone = platform::WallClock::timeZone();
    if (!zone.empty()) formatter.setTimeZone(zone);
    return formatter.stringFromDate(date);
}

}  // namespace browser::ReaderDateText

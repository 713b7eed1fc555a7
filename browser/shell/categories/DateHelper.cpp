#include "browser/shell/categories/DateHelper.h"

#include <cmath>

#include "platform/foundation/WallClock.h"
#include "platform/base/DateFormatter.h"
#include "platform/base/Format.h"
#include "platform/foundation/Bundle.h"

namespace browser::DateHelper {
namespace {

constexpr double kDay = 86400;

std::string format(const platform::Date& date, const std::string& pattern) {
    return platform::WallClock::formatter(pattern).stringFromDate(date);
}

}  // namespace

std::optional<platform::Date> dateFromString(const std::string& text) {
    return dateFromString(text, dbFormatString);
}

std::optional<platform::Date> dateFromString(const std::string& text, const std::string& pattern) {
    return platform::WallClock::formatter(pattern).dateFromString(text);
}

std::string stringFromDate(const platform::Date& date, const std::string& pattern) {
    return stringWithFormat(date, pattern);
}

std::string stringFromDate(const platform::Date& date) { return string(date); }

std::string dateForMatter(const std::string& pattern) { return format(platform::WallClock::now(), pattern); }

std::string stringWithFormat(const platform::Date& date, const std::string& pattern) {
    return format(date, pattern);
}

std::string string(const platform::Date& date) { return format(date, dbFormatString); }

std::string stringWithDateStyle(const platform::Date& date, unsigned dateStyle, unsigned timeStyle) {
    static const char* const datePatterns[] = {"", "M/d/yy", "MMM d, y", "MMMM d, y", "EEEE, MMMM d, y"};
    static const char* const timePatterns[] = {"", "h:mm a", "h:mm:ss a", "h:mm:ss a z", "h:mm:ss a zzzz"};
    std::string pattern = datePatterns[dateStyle < 5 ? dateStyle : 0];
    std::string time = timePatterns[timeStyle < 5 ? timeStyle : 0];
    if (!pattern.empty() && !time.empty()) pattern += " ";
    pattern += time;
    return pattern.empty() ? "" : format(date, pattern);
}

std::string stringForDisplayFromDate(const platform::Date& date, bool prefixed, bool alwaysDisplayTime) {
    platform::Date now = platform::WallClock::now();
    platform::Date midnight = beginningOfDay(now);
    std::string pattern;
    if (date > midnight) {
        pattern = prefixed ? "'at' h:mm a" : "h:mm a";
    } else {
        if (date > now.dateByAddingTimeInterval(-7 * kDay)) {
            pattern = alwaysDisplayTime ? "EEEE h:mm a" : "EEEE";
        } else if (format(date, "yyyy") != format(now, "yyyy") && date < now) {
            pattern = alwaysDisplayTime ? "MMM d, yyyy h:mm a" : "MMM d, yyyy";
        } else {
            pattern = alwaysDisplayTime ? "MMM d h:mm a" : "MMM d";
        }
        if (prefixed) pattern = "'on' " + pattern;
    }
    return format(date, pattern);
}

unsigned daysAgo(const platform::Date& date) {
    double days = std::trunc(platform::WallClock::now().timeIntervalSinceDate(date) / kDay);
    return days > 0 ? static_cast<unsigned>(days) : 0;
}

int daysAgoAgainstMidnight(const platform::Date& date) {
    double seconds = std::trunc(platform::WallClock::now().timeIntervalSinceDate(beginningOfDay(date)));
    return static_cast<int>(seconds / kDay);
}

std::string stringDaysAgo(const platform::Date& date) { return stringDaysAgoAgainstMidnight(date, true); }

std::string stringDaysAgoAgainstMidnight(const platform::Date& date, bool againstMidnight) {
    long long days = againstMidnight ? daysAgoAgainstMidnight(date) : static_cast<long long>(daysAgo(date));
    auto bundle = platform::Bundle::mainBundle();
    if (days == 0) return bundle->localizedStringForKey("KLReader_Today", "");
    if (days == 1) return bundle->localizedStringForKey("KLReader_Yestoday", "");
    return platform::stringWithFormat("%d days ago", days);
}

int weekday(const platform::Date& date) {
    platform::DateFormatter formatter = platform::WallClock::formatter("EEE");
    formatter.setLocale("en_US_POSIX");
    static const char* const names[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    std::string name = formatter.stringFromDate(date);
    for (int i = 0; i < 7; ++i)
        if (name == names[i]) return i + 1;
    return 1;
}

platform::Date beginningOfWeek(const platform::Date& date) {
    return beginningOfDay(date.dateByAddingTimeInterval(-(weekday(date) - 1) * kDay));
}

platform::Date endOfWeek(const platform::Date& date) {
    return date.dateByAddingTimeInterval((7 - weekday(date)) * kDay);
}

platform::Date beginningOfDay(const platform::Date& date) {
    platform::DateFormatter formatter = platform::WallClock::formatter(dateFormatString);
    std::optional<platform::Date> start = formatter.dateFromString(formatter.stringFromDate(date));
    return start.value_or(date);
}

platform::Date endOfDay(const platform::Date& date) {
    // A day is 23 to 25 hours long across a change of daylight saving time.
    return beginningOfDay(beginningOfDay(date).dateByAddingTimeInterval(26 * 3600));
}

}  // namespace browser::DateHelper

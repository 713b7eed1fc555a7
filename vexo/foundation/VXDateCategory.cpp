/*
 * Turns dates into display texts: clock times, day names, relative ages and day numbers. Most
 * formatters pick a pattern, often by the date's age, and hand it to formatWithCached, which keeps
 * one formatter per pattern behind a lock. Day arithmetic goes through plainFormatter instead,
 * formatting a date and reading the text back, so both paths use the same time zone rule. The
 * relative forms fall back to the absolute ones once the age passes their limit.
 */
#include "vexo/foundation/VXDateCategory.h"

#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>

#include "platform/base/DateFormatter.h"
#include "platform/base/Format.h"
#include "platform/foundation/Singletons.h"
#include "platform/foundation/WallClock.h"
#include "vexo/foundation/VXText.h"
#include "vexo/foundation/VXUtility.h"

namespace vexo::VXDateCategory {
namespace {

constexpr double kDay = 86400;

// A formatter in the user's time zone (the wall clock's zone when one is set).
platform::DateFormatter plainFormatter(const std::string& pattern) {
    // With an empty zone name the formatter keeps its own default zone.
    platform::DateFormatter formatter(pattern);
    const std::string zone = platform::WallClock::timeZone();
    if (!zone.empty()) formatter.setTimeZone(zone);
    return formatter;
}

// Shared by all callers through the singletons. The mutex guards the map and is also held while a
// formatter is in use.
struct FormatterCache {
    std::mutex mutex;
    std::map<std::string, std::unique_ptr<platform::DateFormatter>> formatters;
};

// The named formatter of a pattern: the pattern through the text table, the preferred locale.
std::string formatWithCached(const std::string& pattern, const platform::Date& date) {
    std::shared_ptr<FormatterCache> cache = platform::Singletons::get<FormatterCache>();
    std::lock_guard<std::mutex> lock(cache->mutex);
    // The key is the untranslated pattern. Indexing creates an empty slot on first use, which the
    // block below fills; the translated pattern, zone and locale are read only then and stay with
    // the formatter.
    std::unique_ptr<platform::DateFormatter>& formatter = cache->formatters[pattern];
    if (!formatter) {
        formatter = std::make_unique<platform::DateFormatter>(plainFormatter(VXLocalizedString(pattern)));
        formatter->setLocale(VXPreferredLocale());
    }
    return formatter->stringFromDate(date);
}

// Whole seconds between the date and now, without sign.
double age(const platform::Date& date) {
    // Drops the fraction before the sign, so 59.9 seconds count as 59. A date ahead of now gets
    // the same age as one equally far behind.
    const double interval = std::trunc(platform::WallClock::now().timeIntervalSinceDate(date));
    return std::fabs(interval);
}

std::string withNumber(const std::string& key, double value) {
    return platform::stringWithFormat(VXLocalizedString(key).c_str(), static_cast<int>(value));
}

platform::Date midnightOf(const platform::Date& date) {
    // The pattern has no time fields, so formatting discards the clock time and parsing yields the
    // start of that day. If the text cannot be parsed, the date comes back unchanged.
    platform::DateFormatter formatter = plainFormatter("yyyy-d-M");
    return formatter.dateFromString(formatter.stringFromDate(date)).value_or(date);
}

}  // namespace

DayComponents dayComponents(const platform::Date& date) {
    const std::string text = plainFormatter("yyyy-M-d").stringFromDate(date);
    DayComponents components;
    char* end = nullptr;
    // Each strtol stops at a dash, and end + 1 steps over it: "2013-3-5" gives 2013, 3 and 5. The
    // parsing depends on the field order and the one-character separators of the pattern above.
    components.year = static_cast<int>(std::strtol(text.c_str(), &end, 10));
    components.month = static_cast<int>(std::strtol(end + 1, &end, 10));
    components.day = static_cast<int>(std::strtol(end + 1, &end, 10));
    return components;
}

platform::Date dateWithToday() { return midnightOf(platform::WallClock::now()); }
platform::Date dateAtMidnight(const platform::Date& date) { return midnightOf(date); }

std::string currentDateStringWithYearMonthDay() {
    const DayComponents today = dayComponents(platform::WallClock::now());
    return platform::stringWithFormat("%d-%2d-%2d", today.year, today.month, today.day);
}

std::string formatTime(const platform::Date& date) { return formatWithCached("h:mm a", date); }
// The calendar year ("yyyy"): the week-based year ("YYYY") is wrong in the last days of December.
std::string formatDate(const platform::Date& date) { return formatWithCached("EEEE, LLLL d, yyyy", date); }
std::string formatMonth(const platform::Date& date) { return formatWithCached("MMMM", date); }
std::string formatYear(const platform::Date& date) { return formatWithCached("yyyy", date); }

std::string formatShortTime(const platform::Date& date) {
    const double d = age(date);
    // The limit is 24 hours of age, not a change of calendar day, so yesterday evening seen this
    // morning still shows as a clock time.
    if (d < kDay) return formatTime(date);
    if (d < 5 * kDay) return formatWithCached("EEEE", date);
    return formatWithCached("M/d/yy", date);
}

std::string formatDateTime(const platform::Date& date) {
    const double d = age(date);
    if (d < kDay) return formatTime(date);
    if (d < 5 * kDay) return formatWithCached("EEE h:mm a", date);
    return formatWithCached("MMM d h:mm a", date);
}

std::string formatRelativeTime(const platform::Date& date) {
    const double d = age(date);
    // The limits must rise from line to line, since each test relies on the earlier ones having
    // failed.
    if (d <= 1) return VXLocalizedString("just a moment ago");
    if (d < 60) return withNumber("%d seconds ago", d);
    if (d < 120) return VXLocalizedString("about a minute ago");
    if (d < 3600) return withNumber("%d minutes ago", std::trunc(d / 60));
    if (d < 5400) return VXLocalizedString("about an hour ago");
    // Adding half an hour rounds to the nearest hour: 5400 seconds give 7200 / 3600 = 2, and 86399
    // give 24. Minutes above are cut instead, so 3599 seconds give 59.
    if (d < kDay) return withNumber("%d hours ago", std::trunc((d + 1800) / 3600));
    return formatDateTime(date);
}

std::string formatShortRelativeTime(const platform::Date& date) {
    const double d = age(date);
    if (d < 60) return VXLocalizedString("<1m");
    if (d < 3600) return withNumber("%dm", std::trunc(d / 60));
    if (d < kDay) return withNumber("%dh", std::trunc((d + 1800) / 3600));
    // Half a day is added to round: 129600 seconds (a day and a half) give 2, and just under seven
    // days gives 7.
    if (d < 7 * kDay) return withNumber("%dd", std::trunc((d + 43200) / kDay));
    // An age of seven days is past the five-day limit in formatShortTime, so the "M/d/yy" form
    // results.
    return formatShortTime(date);
}

std::string formatDay(const platform::Date& date, const DayComponents& today,
                      const DayComponents& yesterday) {
    // The clock is not read here: the caller supplies both reference days and must renew them when
    // the day changes.
    const DayComponents day = dayComponents(date);
    if (day == today) return VXLocalizedString("Today");
    if (day == yesterday) return VXLocalizedString("Yesterday");
    return formatWithCached("MMMM d", date);
}

// The calendar year ("yyyy"), for the same reason as formatDate.
std::string formatDateFull(const platform::Date& date) {
    // Uses neither the text table nor the cache, so the layout stays the same whatever the user's
    // language table holds.
    return plainFormatter("yyyy:MM:dd HH:mm:ss").stringFromDate(date);
}

}  // namespace vexo::VXDateCategory

#pragma once
// Date texts in the user's time zone: fixed formats, parsing, the display text of a date relative to now
// ("at 3:05 PM", the weekday, "Mar 4"), days ago as words, the weekday and the bounds of weeks and days.
// "Now" is the browser's wall clock, so tests drive it.
#include <optional>
#include <string>

#include "platform/base/Date.h"

namespace browser::DateHelper {

inline constexpr const char* dateFormatString = "yyyy-MM-dd";
inline constexpr const char* timeFormatString = "HH:mm:ss";
inline constexpr const char* timestampFormatString = "yyyy-MM-dd HH:mm:ss";
inline constexpr const char* dbFormatString = timestampFormatString;

std::optional<platform::Date> dateFromString(const std::string& text);
std::optional<platform::Date> dateFromString(const std::string& text, const std::string& format);
std::string stringFromDate(const platform::Date& date, const std::string& format);
std::string stringFromDate(const platform::Date& date);
// Now, formatted.
std::string dateForMatter(const std::string& format);
std::string stringForDisplayFromDate(const platform::Date& date, bool prefixed = false,
                                     bool alwaysDisplayTime = false);

std::string stringWithFormat(const platform::Date& date, const std::string& format);
std::string string(const platform::Date& date);
// Styles: 0 none, 1 short, 2 medium, 3 long, 4 full.
std::string stringWithDateStyle(const platform::Date& date, unsigned dateStyle, unsigned timeStyle);
unsigned daysAgo(const platform::Date& date);
int daysAgoAgainstMidnight(const platform::Date& date);
std::string stringDaysAgo(const platform::Date& date);
std::string stringDaysAgoAgainstMidnight(const platform::Date& date, bool againstMidnight);
// 1 Sunday ... 7 Saturday.
int weekday(const platform::Date& date);
platform::Date beginningOfWeek(const platform::Date& date);
platform::Date endOfWeek(const platform::Date& date);
// The start of the date's day and of the next day, in the user's time zone.
platform::Date beginningOfDay(const platform::Date& date);
platform::Date endOfDay(const platform::Date& date);

}  // namespace browser::DateHelper

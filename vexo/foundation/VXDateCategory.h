#pragma once
// The component's date texts: clock times, relative ages, today and yesterday, and the day key. Patterns
// are looked up as keys of the component's text table and use the user's preferred locale; the nine named
// formatters are made once and kept. "Now" is the platform's wall clock (it moves with the virtual clock
// in tests).
#include <string>

#include "platform/base/Date.h"

namespace vexo::VXDateCategory {

// A calendar day in the user's time zone.
struct DayComponents {
    int year = 0;
    int month = 0;
    int day = 0;
    bool operator==(const DayComponents&) const = default;
};
DayComponents dayComponents(const platform::Date& date);

// The start of today / of the date's day (formatted with "yyyy-d-M" and parsed back).
platform::Date dateWithToday();
platform::Date dateAtMidnight(const platform::Date& date);
// "%d-%2d-%2d" of today: month and day padded with a blank ("2013- 3- 5").
std::string currentDateStringWithYearMonthDay();

std::string formatTime(const platform::Date& date);
std::string formatDate(const platform::Date& date);
std::string formatShortTime(const platform::Date& date);
std::string formatDateTime(const platform::Date& date);
std::string formatRelativeTime(const platform::Date& date);
std::string formatShortRelativeTime(const platform::Date& date);
// "Today" or "Yesterday" when the date's day matches one of them, else the "MMMM d" text.
std::string formatDay(const platform::Date& date, const DayComponents& today, const DayComponents& yesterday);
std::string formatMonth(const platform::Date& date);
std::string formatYear(const platform::Date& date);
// "yyyy:MM:dd HH:mm:ss" with the default locale.
std::string formatDateFull(const platform::Date& date);

}  // namespace vexo::VXDateCategory

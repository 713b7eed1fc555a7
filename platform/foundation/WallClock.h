#pragma once
// The wall-clock date and the user's time zone and locale for day keys and date texts. Under
// the platform's virtual clock the date moves with that clock, so tests drive days and durations without
// sleeping.
#include <string>
#include <string_view>

#include "platform/base/Date.h"

namespace platform {

class DateFormatter;

class WallClock {
public:
    // The current date: the system's wall clock, or under the virtual clock a date that advances with it.
    static Date now();
    // Under the virtual clock: now() answers `date` at this moment and moves on with the clock.
    static void setVirtualDate(Date date);

    // The zone of the user's calendar days ("" = the system's zone).
    static void setTimeZone(const std::string& name);
    static std::string timeZone();
    // The locale of date texts ("" = the process's locale).
    static void setLocale(const std::string& identifier);
    static std::string locale();
    // A formatter in the user's zone and locale.
    static DateFormatter formatter(std::string_view pattern);
};

}  // namespace platform

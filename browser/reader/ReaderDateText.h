#pragma once
// The reader's short date texts: the words for today and yesterday (by the calendar day in the user's time
// zone, now being the wall clock) and dates written in a given format with the "zh-CN" locale.
#include <optional>
#include <string>

#include "platform/base/Date.h"

namespace browser::ReaderDateText {

// The date moved forward by the user's zone's offset from GMT at that moment, in whole seconds: its local
// wall-clock reading counted as if it were UTC.
platform::Date localTime(const platform::Date& date);
// "KLReader_Today" from local midnight on (also for future dates), "KLReader_Yestoday" for the calendar day
// before, otherwise none.
std::optional<std::string> timeSinceNow(const platform::Date& date);
std::string dateForMatter(const platform::Date& date, const std::string& format);

}  // namespace browser::ReaderDateText

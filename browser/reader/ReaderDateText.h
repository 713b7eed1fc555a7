#pragma once
// The reader's short date texts: the words for today and yesterday (against the user's local midnight, now
// being the wall clock) and dates written in a given format with the "zh-CN" locale.
#include <optional>
#include <string>

#include "platform/base/Date.h"

namespace browser::ReaderDateText {

// "KLReader_Today" from local midnight on (also for future dates), "KLReader_Yestoday" for the day before,
// otherwise none.
std::optional<std::string> timeSinceNow(const platform::Date& date);
std::string dateForMatter(const platform::Date& date, const std::string& format);

}  // namespace browser::ReaderDateText

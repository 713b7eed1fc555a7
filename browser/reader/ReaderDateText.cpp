#include "browser/reader/ReaderDateText.h"

#include "browser/shell/categories/DateHelper.h"
#include "platform/base/DateFormatter.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/WallClock.h"

namespace browser::ReaderDateText {

std::optional<std::string> timeSinceNow(const platform::Date& date) {
    const platform::Date midnight = DateHelper::beginningOfDay(platform::WallClock::now());
    const char* key = nullptr;
    if (date >= midnight)
        key = "KLReader_Today";
    else if (date >= midnight.dateByAddingTimeInterval(-86400))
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

// The display form of the service's date texts in the device's zone.
#include <gtest/gtest.h>
#include <unicode/locid.h>

#include "browser/microblog/StringAdditions.h"
#include "platform/foundation/WallClock.h"
#include "tests/support/KesuTest.h"

namespace {

class DateTextTest : public KesuTest {};

TEST_F(DateTextTest, ServiceTimesShowAsMonthDayAndLocalTime) {
    struct Case {
        const char* zone;
        const char* locale;
        std::optional<std::string> given;
        std::optional<std::string> shown;
    };
    const Case cases[] = {
        {"Asia/Shanghai", "zh_CN", "Tue May 31 17:46:55 +0800 2011", "05/31 17:46"},
        {"UTC", "zh_CN", "Tue May 31 17:46:55 +0800 2011", "05/31 09:46"},
        {"America/New_York", "de_DE", "Tue May 31 17:46:55 +0800 2011", "05/31 05:46"},
        {"Asia/Shanghai", "zh_CN", "Sat Dec 31 23:59:00 +0800 2005", "12/31 23:59"},  // no year
        {"UTC", "zh_CN", "Sun Jan 1 00:30:00 +0100 2012", "12/31 23:30"},  // the offset moves the day
        {"Asia/Shanghai", "zh_CN", "", std::nullopt},
        {"Asia/Shanghai", "zh_CN", std::nullopt, std::nullopt},
        {"Asia/Shanghai", "zh_CN", "yesterday", std::nullopt},
        {"Asia/Shanghai", "zh_CN", "2011-05-31 17:46:55", std::nullopt},
    };
    // The process's own locale follows the device's language too, so English names must still be read.
    const icu::Locale processLocale = icu::Locale::getDefault();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given.value_or("(none)") + " in " + c.zone + ", " + c.locale);
        platform::WallClock::setTimeZone(c.zone);
        platform::WallClock::setLocale(c.locale);
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(icu::Locale(c.locale), status);
        EXPECT_EQ(microblog::weiboDisplayDateStringFromWeiboDateString(c.given), c.shown);
        EXPECT_EQ(microblog::intervalSinceNow(c.given), c.shown);
    }
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(processLocale, status);
}

}  // namespace

/*
 * Checks the age, day and calendar texts that VXDateCategory makes from dates. The fixture fixes
 * the time zone, the language and a small translation table before each test, and at() turns
 * readable local times into dates of that same zone. Tests whose results depend on the present set
 * the virtual clock first, so the expected texts are the same on whatever day they run.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/base/DateFormatter.h"
#include "platform/base/Value.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/WallClock.h"
#include "tests/support/KesuTest.h"
#include "vexo/foundation/VXDateCategory.h"
#include "vexo/foundation/VXText.h"

using platform::Date;
using platform::Value;
namespace dc = vexo::VXDateCategory;

class DateCategoryTest : public KesuTest {
protected:
    void SetUp() override {
        // The base set-up runs first, so the zone, language and table below are laid on top of it.
        KesuTest::SetUp();
        platform::WallClock::setTimeZone("Asia/Shanghai");
        platform::UserDefaults::standardUserDefaults()->setObject(Value::array({"en_US"}), "AppleLanguages");
        // Patterns and age texts through a table of our own, so the results are exact.
        vexo::VXText::sharedVXText()->setLanguageDict(Value::dictionary(
            {{"%d hours ago", Value("%d h ago")}, {"%dd", Value("%d days")}, {"M/d/yy", Value("yy.M.d")}}));
    }
    // A local time in the user's zone.
    static Date at(const char* text) {
        platform::DateFormatter formatter("yyyy-MM-dd HH:mm:ss");
        formatter.setTimeZone("Asia/Shanghai");
        // The result is dereferenced unchecked, so the text must follow the pattern above exactly.
        return *formatter.dateFromString(text);
    }
};

TEST_F(DateCategoryTest, AgesReadAsRelativeTexts) {
    const Date now = at("2013-03-05 12:00:00");
    platform::WallClock::setVirtualDate(now);
    struct Case {
        double secondsAgo;
        std::string relative;
        std::string shortRelative;
    };
    // 100 * 60 s is 1 h 40 min and reads as 2 hours, not cut down to 1. Two days before Tuesday
    // noon is Sunday noon, and 30 days before March 5, 2013 is February 3. "2 h ago", "2 days" and
    // "13.2.3" use the table from SetUp.
    const Case cases[] = {
        {1, "just a moment ago", "<1m"},       {30, "30 seconds ago", "<1m"},
        {90, "about a minute ago", "1m"},      {100 * 60, "2 h ago", "2h"},
        {2 * 86400, "Sun 12:00 PM", "2 days"}, {30 * 86400, "Feb 3 12:00 PM", "13.2.3"},
    };
    for (const Case& c : cases) {
        const Date date = now.dateByAddingTimeInterval(-c.secondsAgo);
        EXPECT_EQ(dc::formatRelativeTime(date), c.relative) << c.secondsAgo;
        EXPECT_EQ(dc::formatShortRelativeTime(date), c.shortRelative) << c.secondsAgo;
    }
    // The future is aged by the same distance.
    EXPECT_EQ(dc::formatShortRelativeTime(now.dateByAddingTimeInterval(90)), "1m");
}

TEST_F(DateCategoryTest, DayKeyIsBlankPaddedAndTodayLastsUntilMidnight) {
    platform::WallClock::setVirtualDate(at("2013-03-05 08:00:00"));
    EXPECT_EQ(dc::currentDateStringWithYearMonthDay(), "2013- 3- 5");
    EXPECT_EQ(dc::dateWithToday(), at("2013-03-05 00:00:00"));
    EXPECT_EQ(dc::dateAtMidnight(at("2013-03-04 23:59:00")), at("2013-03-04 00:00:00"));

    // The caller supplies both days, and a date is matched by its calendar day, not by elapsed
    // hours: one second past midnight on March 4 is already "Yesterday".
    const dc::DayComponents today{2013, 3, 5}, yesterday{2013, 3, 4};
    EXPECT_EQ(dc::formatDay(at("2013-03-05 23:59:00"), today, yesterday), "Today");
    EXPECT_EQ(dc::formatDay(at("2013-03-04 00:00:01"), today, yesterday), "Yesterday");
    EXPECT_EQ(dc::formatDay(at("2013-03-01 10:00:00"), today, yesterday), "March 1");
}

TEST_F(DateCategoryTest, LastDaysOfDecemberKeepTheirCalendarYear) {
    // This Tuesday lies in ISO week 1 of 2025, so a pattern using the week-based year would print
    // 2025 here.
    const Date newYearsEve = at("2024-12-31 18:30:05");
    EXPECT_EQ(dc::formatDate(newYearsEve), "Tuesday, December 31, 2024");
    EXPECT_EQ(dc::formatDateFull(newYearsEve), "2024:12:31 18:30:05");
    EXPECT_EQ(dc::formatYear(newYearsEve), "2024");
    EXPECT_EQ(dc::formatMonth(newYearsEve), "December");
}

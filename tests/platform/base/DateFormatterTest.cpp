/*
 * Checks that dates turn into text and back under a given pattern, locale and time zone. Most
 * cases use one fixed instant, so the expected texts differ only through those three settings.
 * Parsing must consume the whole text and reject impossible dates, and a refused zone or pattern
 * must leave the formatter usable.
 */
#include <gtest/gtest.h>

#include "platform/base/DateFormatter.h"

using platform::Date;
using platform::DateFormatter;

namespace {
// 2024-01-01 00:00:00 UTC, a Monday.
const Date kNewYear(1704067200);

DateFormatter make(const char* pattern, const char* locale, const char* zone) {
    DateFormatter f(pattern);
    f.setLocale(locale);
    // EXPECT is used because gtest's ASSERT macros need a function returning void; an unknown zone
    // is reported as a failure and the formatter is still returned.
    EXPECT_TRUE(f.setTimeZone(zone));
    return f;
}
}  // namespace

TEST(DateFormatterTest, FormatsPatternsInLocaleAndZone) {
    struct Case {
        const char* pattern;
        const char* locale;
        const char* zone;
        std::string expected;
    };
    // Several zones move the instant across a date line: New York is five hours behind, giving
    // 19:00 on 31 December, and Honolulu ten hours behind, so the weekday is still Sunday.
    const Case cases[] = {
        {"yyyy-MM-dd", "zh_CN", "Asia/Shanghai", "2024-01-01"},
        {"yyyy-MM-dd HH:mm:ss", "zh_CN", "Asia/Shanghai", "2024-01-01 08:00:00"},
        {"yyyy-MM-dd HH:mm:ss", "en_US_POSIX", "America/New_York", "2023-12-31 19:00:00"},
        {"EEEE", "zh_CN", "Asia/Shanghai", "星期一"},
        {"EEEE", "en_US_POSIX", "UTC", "Monday"},
        {"EEEE", "en_US_POSIX", "Pacific/Honolulu", "Sunday"},
        {"HH:mm", "zh_CN", "GMT+08:00", "08:00"},
        {"MMdd", "zh_CN", "Asia/Shanghai", "0101"},
        {"yyyy'T'HH:mm:ss.SSS Z", "en_US_POSIX", "Asia/Kolkata", "2024T05:30:00.000 +0530"},
    };
    for (const auto& c : cases) {
        DateFormatter f = make(c.pattern, c.locale, c.zone);
        EXPECT_EQ(f.stringFromDate(kNewYear), c.expected) << c.pattern << " " << c.zone;
    }
    DateFormatter millis = make("ss.SSS", "en_US_POSIX", "UTC");
    EXPECT_EQ(millis.stringFromDate(Date(1.25)), "01.250");
    // Half a second before the epoch is second -1 plus 500 ms, which is 23:59:59.500 on the
    // previous day.
    EXPECT_EQ(millis.stringFromDate(Date(-0.5)), "59.500");  // before 1970 rounds down, not toward zero
}

TEST(DateFormatterTest, FixedOffsetsAndUnknownZones) {
    DateFormatter f("yyyy-MM-dd HH:mm");
    f.setLocale("en_US_POSIX");
    // This is -19800 seconds, so the epoch shows as 18:30 on the day before, and the zone name is
    // built from the offset as sign, hours and minutes.
    f.setTimeZoneSecondsFromGMT(-(5 * 3600 + 1800));
    EXPECT_EQ(f.timeZoneName(), "GMT-0530");
    EXPECT_EQ(f.stringFromDate(Date(0)), "1969-12-31 18:30");
    f.setTimeZoneSecondsFromGMT(8 * 3600);
    EXPECT_EQ(f.stringFromDate(kNewYear), "2024-01-01 08:00");
    EXPECT_FALSE(f.setTimeZone("Mars/Olympus_Mons"));
    EXPECT_EQ(f.timeZoneName(), "GMT+0800");  // unchanged
    EXPECT_TRUE(f.setTimeZone("Asia/Shanghai"));
    EXPECT_EQ(f.timeZoneName(), "Asia/Shanghai");
}

TEST(DateFormatterTest, ParsesWholeTextsStrictly) {
    DateFormatter f = make("yyyy-MM-dd HH:mm:ss", "zh_CN", "Asia/Shanghai");
    EXPECT_EQ(f.dateFromString("2024-01-01 08:00:00"), kNewYear);
    // The round trip is exact because the date is a whole number of seconds; this pattern has no
    // field for fractions.
    EXPECT_EQ(f.dateFromString(f.stringFromDate(Date(1234567890))), Date(1234567890));
    // Out-of-range fields are refused, not carried over: 30 February does not become 1 March, nor
    // hour 25 the next day. Text that stops early or runs on past the pattern fails too.
    const char* bad[] = {"",
                         "garbage",
                         "2024-01-01",
                         "2024-01-01 08:00:00 extra",
                         "2024-02-30 00:00:00",
                         "2024-13-01 00:00:00",
                         "2024-01-01 25:00:00"};
    for (const char* text : bad) EXPECT_FALSE(f.dateFromString(text)) << text;

    DateFormatter day = make("yyyy-MM-dd", "en_US_POSIX", "UTC");
    // Fields absent from the pattern default to midnight in the formatter's zone, so the day
    // before the epoch is exactly -86400.
    EXPECT_EQ(day.dateFromString("1969-12-31"), Date(-86400));
    DateFormatter zoned = make("yyyy-MM-dd'T'HH:mm:ssZ", "en_US_POSIX", "UTC");
    // An offset in the text wins over the formatter's own zone: 08:00 at +0800 is midnight UTC,
    // although the formatter is set to UTC.
    EXPECT_EQ(zoned.dateFromString("2024-01-01T08:00:00+0800"), kNewYear);
    DateFormatter weekday = make("EEEE yyyy-MM-dd", "zh_CN", "Asia/Shanghai");
    // Midnight in Shanghai comes eight hours before midnight UTC, hence 28800 seconds less than
    // the new year instant.
    EXPECT_EQ(weekday.dateFromString("星期一 2024-01-01"), Date(1704067200 - 8 * 3600));
}

TEST(DateFormatterTest, MalformedPatternGivesEmptyResults) {
    DateFormatter f("yyyy-MM-dd t");  // "t" is no field letter
    f.setTimeZone("UTC");
    EXPECT_EQ(f.stringFromDate(kNewYear), "");
    EXPECT_FALSE(f.dateFromString("2024-01-01 t"));
    // A new pattern replaces the bad one completely, so the same object works again and keeps its
    // UTC zone.
    f.setDateFormat("yyyy");
    EXPECT_EQ(f.stringFromDate(kNewYear), "2024");
    EXPECT_EQ(f.dateFormat(), "yyyy");
}

#pragma once
// Formats dates as text and parses them back with a pattern ("yyyy-MM-dd HH:mm:ss", "EEEE", "MMdd"...),
// a locale ("zh_CN", "en_US_POSIX") and a time zone (a name such as "Asia/Shanghai" or "GMT+08:00", or a
// fixed offset), through ICU. Pattern letters are ICU's (Unicode TR 35), as the platform used them.
// Parsing is strict: the whole text must match the pattern and name a real date.
// A formatter may be used from several threads; each call is serialised.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/Date.h"

namespace platform {

class DateFormatter {
public:
    // The process's default locale and time zone, and an empty pattern.
    DateFormatter();
    explicit DateFormatter(std::string_view pattern);
    ~DateFormatter();
    DateFormatter(DateFormatter&&) noexcept;
    DateFormatter& operator=(DateFormatter&&) noexcept;

    void setDateFormat(std::string_view pattern);
    std::string dateFormat() const;

    void setLocale(std::string_view identifier);
    std::string localeIdentifier() const;

    // A zone by name; answers false and keeps the current zone when the name is unknown.
    bool setTimeZone(std::string_view identifier);
    // A fixed offset east of Greenwich, in seconds.
    void setTimeZoneSecondsFromGMT(int seconds);
    // The zone's name ("Asia/Shanghai", "GMT+0800" for a fixed offset).
    std::string timeZoneName() const;

    std::string stringFromDate(const Date& date) const;
    // nullopt when the text does not match the pattern in full or names no valid date.
    std::optional<Date> dateFromString(std::string_view text) const;

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

}  // namespace platform

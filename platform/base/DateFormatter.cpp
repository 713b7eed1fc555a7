/*
 * Formats and parses dates through an ICU SimpleDateFormat that is built on first use and then
 * kept. The setters store the pattern, locale or zone and drop the kept format, so the next
 * conversion builds one from the current settings. Settings and format sit in one Impl behind one
 * mutex, which the public methods take before touching them.
 */
#include "platform/base/DateFormatter.h"

#include <unicode/locid.h>
#include <unicode/parsepos.h>
#include <unicode/simpletz.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace platform {

namespace {

std::string toUtf8(const icu::UnicodeString& s) {
    std::string out;
    s.toUTF8String(out);
    return out;
}

icu::UnicodeString fromUtf8(std::string_view s) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
}

}  // namespace

struct DateFormatter::Impl {
    std::mutex mutex;
    std::string pattern;
    icu::Locale locale = icu::Locale::getDefault();
    std::unique_ptr<icu::TimeZone> zone{icu::TimeZone::createDefault()};
    // Made again whenever pattern, locale or zone change.
    mutable std::unique_ptr<icu::SimpleDateFormat> format;

    // Call with the mutex held; the pointer is valid only until a setter resets the format. When
    // ICU rejects the settings this gives null and keeps nothing, so the next call tries again.
    icu::SimpleDateFormat* formatter() {
        if (format) return format.get();
        UErrorCode status = U_ZERO_ERROR;
        auto made = std::make_unique<icu::SimpleDateFormat>(fromUtf8(pattern), locale, status);
        if (U_FAILURE(status)) return nullptr;
        // ICU copies the zone here, which is why a new zone takes effect only through a new
        // format.
        made->setTimeZone(*zone);
        // Without this, ICU would roll 30 February over into March instead of refusing it.
        made->setLenient(false);
        format = std::move(made);
        return format.get();
    }
};

DateFormatter::DateFormatter() : _impl(std::make_unique<Impl>()) {}

DateFormatter::DateFormatter(std::string_view pattern) : DateFormatter() { setDateFormat(pattern); }

// Defined here, where Impl is complete, as unique_ptr needs that to delete it. A move hands over
// the Impl with its mutex and leaves the source null, so a moved-from formatter may only be
// assigned to or destroyed.
DateFormatter::~DateFormatter() = default;
DateFormatter::DateFormatter(DateFormatter&&) noexcept = default;
DateFormatter& DateFormatter::operator=(DateFormatter&&) noexcept = default;

void DateFormatter::setDateFormat(std::string_view pattern) {
    std::lock_guard lock(_impl->mutex);
    _impl->pattern = std::string(pattern);
    _impl->format.reset();
}

std::string DateFormatter::dateFormat() const {
    std::lock_guard lock(_impl->mutex);
    return _impl->pattern;
}

void DateFormatter::setLocale(std::string_view identifier) {
    std::lock_guard lock(_impl->mutex);
    _impl->locale = icu::Locale(std::string(identifier).c_str());
    _impl->format.reset();
}

std::string DateFormatter::localeIdentifier() const {
    std::lock_guard lock(_impl->mutex);
    return _impl->locale.getName();
}

bool DateFormatter::setTimeZone(std::string_view identifier) {
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(fromUtf8(identifier)));
    // ICU answers an unrecognised name with its "unknown" zone, not with null, so the result is
    // compared with that zone.
    if (!zone || *zone == icu::TimeZone::getUnknown()) return false;
    std::lock_guard lock(_impl->mutex);
    _impl->zone = std::move(zone);
    _impl->format.reset();
    return true;
}

void DateFormatter::setTimeZoneSecondsFromGMT(int seconds) {
    int minutes = std::abs(seconds) / 60;
    char name[32];
    // 28800 seconds are 480 minutes and give "GMT+0800"; -12600 give "GMT-0330". The name drops
    // odd seconds, but the offset below keeps them.
    std::snprintf(name, sizeof name, "GMT%c%02d%02d", seconds < 0 ? '-' : '+', minutes / 60, minutes % 60);
    auto zone = std::make_unique<icu::SimpleTimeZone>(seconds * 1000, icu::UnicodeString(name, -1, US_INV));
    std::lock_guard lock(_impl->mutex);
    _impl->zone = std::move(zone);
    _impl->format.reset();
}

std::string DateFormatter::timeZoneName() const {
    std::lock_guard lock(_impl->mutex);
    icu::UnicodeString id;
    _impl->zone->getID(id);
    return toUtf8(id);
}

std::string DateFormatter::stringFromDate(const Date& date) const {
    std::lock_guard lock(_impl->mutex);
    icu::SimpleDateFormat* format = _impl->formatter();
    double seconds = date.timeIntervalSince1970();
    // Infinity and NaN have no calendar date and give an empty text, as does a format that could
    // not be built.
    if (!format || !std::isfinite(seconds)) return "";
    icu::UnicodeString out;
    UErrorCode status = U_ZERO_ERROR;
    // ICU counts in milliseconds. Rounding down also moves times before 1970 to the earlier
    // millisecond: -0.0005 s becomes -1 ms.
    format->format(std::floor(seconds * 1000.0), out, nullptr, status);
    if (U_FAILURE(status)) return "";  // a pattern with a letter that is no field
    return toUtf8(out);
}

std::optional<Date> DateFormatter::dateFromString(std::string_view text) const {
    std::lock_guard lock(_impl->mutex);
    icu::SimpleDateFormat* format = _impl->formatter();
    if (!format) return std::nullopt;
    icu::UnicodeString input = fromUtf8(text);
    icu::ParsePosition position(0);
    UDate parsed = format->parse(input, position);
    // ICU stops quietly where the pattern ends, so the index must reach the end of the input:
    // "2024-01-02x" with "yyyy-MM-dd" stops at 10 of 11 and is refused. The test for empty input
    // matters with an empty pattern, which would otherwise match it.
    if (position.getErrorIndex() >= 0 || position.getIndex() != input.length() || input.isEmpty())
        return std::nullopt;
    return Date(parsed / 1000.0);
}

}  // namespace platform

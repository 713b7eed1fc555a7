/*
 * Reads and writes property lists in XML or binary form, and supplies the UTF-8, UTF-16 and ISO
 * 8601 conversions of the propertylist namespace. The reading calls all end in read() on raw
 * bytes, which picks the parser from the leading bytes; writeFile goes through write(). Failure is
 * an empty optional or false, with a message if the caller passed a place for it. Nothing is
 * shared between calls.
 */
#include "platform/foundation/PropertyList.h"

#include <cmath>
#include <cstring>
#include <ctime>

#include "platform/foundation/FileManager.h"
#include "platform/foundation/PropertyListFormats.h"

namespace platform {

namespace propertylist {

namespace {
// Decodes one UTF-8 sequence at text[i]; returns the code point or -1 when malformed.
long decodeUtf8(std::string_view text, std::size_t& i) {
    // On failure i stays where it was, so a caller that loops must stop at -1.
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    unsigned char c = byte(i);
    if (c < 0x80) {
        ++i;
        return c;
    }
    int extra;
    long cp;
    long minimum;
    // The lead byte gives the number of continuation bytes, the first bits and the smallest value
    // allowed for that length. E2 82 AC has two continuation bytes and grows from 0x2 to 0x82 to
    // 0x20AC.
    if ((c & 0xE0) == 0xC0) {
        extra = 1, cp = c & 0x1F, minimum = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
        extra = 2, cp = c & 0x0F, minimum = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
        extra = 3, cp = c & 0x07, minimum = 0x10000;
    } else {
        return -1;
    }
    // The index of the last continuation byte must lie inside the text before any of them is read.
    if (i + extra >= text.size()) return -1;
    for (int k = 1; k <= extra; ++k) {
        unsigned char b = byte(i + k);
        if ((b & 0xC0) != 0x80) return -1;
        cp = (cp << 6) | (b & 0x3F);
    }
    // Rejects overlong forms (C0 80 would decode to 0, below 0x80), values past the Unicode range,
    // and surrogates.
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return -1;
    i += extra + 1;
    return cp;
}

// Does not check cp, so callers must pass a valid code point that is not a surrogate. utf16ToUtf8
// ensures this by pairing surrogates first.
void appendUtf8(std::string& out, long cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // Years are counted from March, which puts the leap day last. For 1970-01-01 the year becomes
    // 1969, era 4, year of era 369 and day of year 306; the sum 584388 + 135080 - 719468 is 0.
    y -= m <= 2;
    // Division truncates toward zero, so the shift by 399 makes negative years round down and
    // keeps yoe within 0 to 399.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void civilFromDays(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // The corrections remove leap days before dividing by 365. On the last day of an era, 146096,
    // they give 145999 / 365 = 399 rather than 400.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y += m <= 2;
}
}  // namespace

bool isValidUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();)
        if (decodeUtf8(text, i) < 0) return false;
    return true;
}

bool utf8ToUtf16(std::string_view text, std::u16string& out) {
    out.clear();
    // UTF-16 never needs more units than UTF-8 needs bytes, so this is enough.
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        long cp = decodeUtf8(text, i);
        if (cp < 0) return false;
        // Code points past 16 bits become a surrogate pair: 0x1F600 less 0x10000 is 0xF600, giving
        // D83D and DE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return true;
}

bool utf16ToUtf8(const std::u16string& text, std::string& out) {
    out.clear();
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        long cp = text[i];
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            // A high surrogate must be followed directly by a low one. The pair is consumed
            // together, so a low surrogate met on its own below is malformed.
            if (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) return false;
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            return false;
        }
        appendUtf8(out, cp);
    }
    return true;
}

std::string formatISO8601(double secondsSince1970) {
    // Rounding down drops the fraction and keeps times before 1970 in the right second: -0.5
    // becomes -1, written as 1969-12-31T23:59:59Z.
    double whole = std::floor(secondsSince1970);
    // Infinities, NaN and huge values are written as the epoch, since casting them to an integer
    // could be undefined.
    if (!std::isfinite(whole) || std::fabs(whole) > 2.5e14) whole = 0;
    auto total = static_cast<std::int64_t>(whole);
    // Rounds down for negative totals too: -1 gives day -1, leaving 86399 seconds of that day.
    std::int64_t days = total >= 0 ? total / 86400 : -((-total + 86399) / 86400);
    std::int64_t secondsOfDay = total - days * 86400;
    std::int64_t year;
    unsigned month, day;
    civilFromDays(days, year, month, day);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%04lld-%02u-%02uT%02lld:%02lld:%02lldZ",
                  static_cast<long long>(year), month, day, static_cast<long long>(secondsOfDay / 3600),
                  static_cast<long long>(secondsOfDay / 60 % 60), static_cast<long long>(secondsOfDay % 60));
    return buffer;
}

std::optional<double> parseISO8601(std::string_view text) {
    // YYYY-MM-DDTHH:MM:SS[.fraction]Z
    auto digits = [&](std::size_t at, std::size_t count, int& out) {
        if (at + count > text.size()) return false;
        out = 0;
        for (std::size_t k = at; k < at + count; ++k) {
            if (text[k] < '0' || text[k] > '9') return false;
            out = out * 10 + (text[k] - '0');
        }
        return true;
    };
    int year, month, day, hour, minute, second;
    // The length test comes before the fixed positions are indexed. Twenty characters are the
    // shortest form, 19 for date and time plus the Z.
    if (!digits(0, 4, year) || text.size() < 20 || text[4] != '-' || !digits(5, 2, month) || text[7] != '-' ||
        !digits(8, 2, day) || text[10] != 'T' || !digits(11, 2, hour) || text[13] != ':' ||
        !digits(14, 2, minute) || text[16] != ':' || !digits(17, 2, second))
        return std::nullopt;
    // Second 60 admits a leap second, which counts as the first second of the next minute.
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60)
        return std::nullopt;
    std::size_t i = 19;
    double fraction = 0;
    if (text[i] == '.') {
        double scale = 0.1;
        ++i;
        std::size_t start = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            fraction += (text[i] - '0') * scale;
            scale /= 10;
            ++i;
        }
        // A point needs at least one digit after it.
        if (i == start) return std::nullopt;
    }
    // The fraction loop may stop at the end of the text, so the length is compared before text[i]
    // is read.
    if (i + 1 != text.size() || text[i] != 'Z') return std::nullopt;
    std::int64_t days = daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
    return static_cast<double>(days * 86400 + hour * 3600 + minute * 60 + second) + fraction;
}

}  // namespace propertylist

std::optional<Value> PropertyList::read(const void* bytes, std::size_t length, std::string* error,
                                        Format* format) {
    std::string message;
    std::optional<Value> result;
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    // The length test keeps memcmp within the buffer. Input that is shorter or has another
    // beginning goes to the XML reader. The format is reported before parsing, so it is set even
    // when parsing fails.
    if (length >= 8 && std::memcmp(p, "bplist00", 8) == 0) {
        if (format) *format = Format::Binary;
        result = propertylist::readBinary(p, length, message);
    } else {
        if (format) *format = Format::XML;
        result = propertylist::readXML(p, length, message);
    }
    if (!result && error) *error = message;
    return result;
}

std::optional<Value> PropertyList::read(const Data& data, std::string* error, Format* format) {
    return read(data.bytes(), data.length(), error, format);
}

std::optional<Data> PropertyList::write(const Value& value, Format format, std::string* error) {
    std::string message;
    if (format == Format::XML) {
        std::string text;
        if (propertylist::writeXML(value, text, message)) return Data::fromString(text);
    } else {
        std::vector<std::uint8_t> bytes;
        if (propertylist::writeBinary(value, bytes, message)) return Data(std::move(bytes));
    }
    if (error) *error = message;
    return std::nullopt;
}

std::optional<Value> PropertyList::readFile(const std::string& path, std::string* error, Format* format) {
    FileError fileError;
    std::optional<Data> data = FileManager::contentsAtPath(path, &fileError);
    if (!data) {
        if (error) *error = fileError.message;
        return std::nullopt;
    }
    std::string message;
    std::optional<Value> value = read(*data, &message, format);
    // Parse errors gain the path here, while file errors above are passed on unchanged.
    if (!value && error) *error = path + ": " + message;
    return value;
}

// Gives up the reason for a failure: a missing file, bad content and a root that is not a
// dictionary all return nullopt.
std::optional<Value> PropertyList::readDictionaryFile(const std::string& path) {
    if (path.empty()) return std::nullopt;
    std::optional<Value> value = readFile(path);
    if (!value || !value->isDictionary()) return std::nullopt;
    return value;
}

bool PropertyList::writeFile(const Value& value, const std::string& path, Format format, std::string* error) {
    // Conversion comes first, so a value that cannot be written leaves an existing file untouched.
    std::optional<Data> data = write(value, format, error);
    if (!data) return false;
    FileError fileError;
    if (!FileManager::writeToFile(*data, path, true, &fileError)) {
        if (error) *error = fileError.message;
        return false;
    }
    return true;
}

}  // namespace platform

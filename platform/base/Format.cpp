/*
 * Expands printf-style formats over typed arguments and renders Values as property-list text.
 * stringWithFormatArgs copies literal text and parses each directive into a Spec, while an ArgList
 * hands out arguments in the order width, precision, value. Numeric conversions read the argument
 * through signedOf, unsignedOf or realOf, then rebuild a C format for snprintf. Text conversions
 * go through descriptionOf and are padded by appendText, because snprintf would count bytes. Value
 * arguments reach describeInto, which recurses through arrays and dictionaries and uses its depth
 * for both indentation and quoting.
 */
#include "platform/base/Format.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <limits>

#include "platform/base/Utf16.h"
#include "platform/base/Value.h"

namespace platform {

namespace {

// Widths and precisions beyond this are clamped: a format must not be able to demand gigabytes.
constexpr long kMaxField = 100000;

// One parsed directive. A width or precision of -1 means that none was given, which differs from
// an explicit 0: "%.0f" has precision 0, "%f" has -1.
struct Spec {
    std::string flags;
    long width = -1;
    long precision = -1;
    char conversion = 0;
};

class ArgList {
public:
    ArgList(const FormatArg* args, std::size_t count) : _args(args), _count(count) {}
    // The next argument in order, or the one at a 1-based position; nullptr when there is none.
    const FormatArg* take(long position) {
        // A positional request leaves _next alone, so with arguments a, b the format "%2$@ %@"
        // prints b and then a. The counter moves on even past the end, where the result is
        // nullptr.
        std::size_t index = position > 0 ? static_cast<std::size_t>(position - 1) : _next++;
        return index < _count ? &_args[index] : nullptr;
    }

private:
    const FormatArg* _args;
    std::size_t _count;
    std::size_t _next = 0;
};

std::int64_t truncateToInt64(double v) {
    if (std::isnan(v)) return 0;
    // This constant is 2^63, one more than the largest int64. Casting a double outside the int64
    // range is undefined, so such values saturate first; others truncate towards zero, 3.9 to 3
    // and -3.9 to -3.
    if (v >= 9.2233720368547758e18) return std::numeric_limits<std::int64_t>::max();
    if (v <= -9.2233720368547758e18) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(v);
}

// The argument as a signed integer, read at the width the caller passed it.
std::int64_t signedOf(const FormatArg* arg) {
    if (!arg) return 0;
    switch (arg->kind()) {
        case FormatArg::Kind::Signed:
        case FormatArg::Kind::Unsigned:
            // Going through uint32_t keeps the low 32 bits and then applies their sign, as C does
            // for %d: a 32-bit unsigned 4294967295 reads as -1. Wider integers are returned whole.
            if (arg->integerBytes() <= 4)
                return static_cast<std::int32_t>(static_cast<std::uint32_t>(arg->integer()));
            return arg->integer();
        case FormatArg::Kind::Real:
            return truncateToInt64(arg->real());
        case FormatArg::Kind::String:
            return Value(arg->string()).integerValue();
        case FormatArg::Kind::ValueRef:
            return arg->value()->integerValue();
        case FormatArg::Kind::Pointer:
            return static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(arg->pointer()));
        case FormatArg::Kind::NullString:
            return 0;
    }
    return 0;
}

// Unsigned counterpart of signedOf. An int of -1 is stored sign-extended to 64 bits, so it is cut
// back to 32 here and %x prints ffffffff instead of sixteen f's. Strings, Values and reals go
// through signedOf, so a real -1.5 becomes -1 and then wraps to the full 64-bit pattern.
std::uint64_t unsignedOf(const FormatArg* arg) {
    if (!arg) return 0;
    if (arg->kind() == FormatArg::Kind::Signed || arg->kind() == FormatArg::Kind::Unsigned) {
        if (arg->integerBytes() <= 4) return static_cast<std::uint32_t>(arg->integer());
        return static_cast<std::uint64_t>(arg->integer());
    }
    if (arg->kind() == FormatArg::Kind::Pointer) return reinterpret_cast<std::uintptr_t>(arg->pointer());
    return static_cast<std::uint64_t>(signedOf(arg));
}

double realOf(const FormatArg* arg) {
    if (!arg) return 0;
    switch (arg->kind()) {
        case FormatArg::Kind::Real:
            return arg->real();
        case FormatArg::Kind::Signed:
            // Integers pass through the width-aware readers first, so a 32-bit value converts with
            // the sign and size the caller gave it.
            return static_cast<double>(signedOf(arg));
        case FormatArg::Kind::Unsigned:
            return static_cast<double>(unsignedOf(arg));
        case FormatArg::Kind::String:
            return Value(arg->string()).doubleValue();
        case FormatArg::Kind::ValueRef:
            return arg->value()->doubleValue();
        default:
            return 0;
    }
}

std::string pointerText(const void* p) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "0x%llx",
                  static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(p)));
    return buffer;
}

// Uses Value's own number text, so a plain double and a Value holding the same real print alike
// under %@.
std::string realText(double v) { return Value(v).stringValue(); }

// What %@ and %s print for an argument.
std::string descriptionOf(const FormatArg* arg) {
    if (!arg) return "";
    switch (arg->kind()) {
        case FormatArg::Kind::String:
            return std::string(arg->string());
        case FormatArg::Kind::NullString:
            return "(null)";
        case FormatArg::Kind::ValueRef:
            return describeValue(*arg->value());
        case FormatArg::Kind::Signed:
            return std::to_string(signedOf(arg));
        case FormatArg::Kind::Unsigned:
            return std::to_string(unsignedOf(arg));
        case FormatArg::Kind::Real:
            return realText(arg->real());
        case FormatArg::Kind::Pointer:
            // A null pointer is "(null)" here, for %@ and %s, whereas %p prints it as 0x0.
            return arg->pointer() ? pointerText(arg->pointer()) : "(null)";
    }
    return "";
}

bool hasFlag(const Spec& spec, char flag) { return spec.flags.find(flag) != std::string::npos; }

// Pads or cuts text, counting characters rather than bytes.
void appendText(std::string& out, const std::string& text, const Spec& spec) {
    // Precision cuts first, then width pads what is left. With "%5.2s" and "héllo", two characters
    // are kept, which are three bytes, and three spaces go in front. Both loops rely on decodeUtf8
    // setting a length of at least 1, or they would not advance.
    std::string body;
    std::size_t chars = 0;
    if (spec.precision >= 0) {
        std::size_t pos = 0;
        while (pos < text.size() && chars < static_cast<std::size_t>(spec.precision)) {
            std::size_t length = 0;
            decodeUtf8(text, pos, length);
            pos += length;
            ++chars;
        }
        body = text.substr(0, pos);
    } else {
        body = text;
        std::size_t pos = 0;
        while (pos < text.size()) {
            std::size_t length = 0;
            decodeUtf8(text, pos, length);
            pos += length;
            ++chars;
        }
    }
    std::size_t pad = spec.width > 0 && static_cast<std::size_t>(spec.width) > chars
                          ? static_cast<std::size_t>(spec.width) - chars
                          : 0;
    // Text is padded with spaces even when the 0 flag is set; the '-' flag moves the padding to
    // the right.
    if (hasFlag(spec, '-')) {
        out += body;
        out.append(pad, ' ');
    } else {
        out.append(pad, ' ');
        out += body;
    }
}

// Runs snprintf twice: once to measure, once to write straight into the string. T must be exactly
// the type that cformat names, which the callers ensure by casting to long long or unsigned long
// long, or by passing a double.
template <class T>
void appendPrintf(std::string& out, const std::string& cformat, T value) {
    int needed = std::snprintf(nullptr, 0, cformat.c_str(), value);
    if (needed <= 0) return;
    std::size_t start = out.size();
    // The extra byte is room for the terminating zero that snprintf writes. It is trimmed
    // afterwards, so a result of 5 characters grows the string by 6 and then shrinks it by 1.
    out.resize(start + static_cast<std::size_t>(needed) + 1);
    std::snprintf(out.data() + start, static_cast<std::size_t>(needed) + 1, cformat.c_str(), value);
    out.resize(start + static_cast<std::size_t>(needed));
}

// Rebuilds a directive with width and precision as literal digits, so snprintf reads just the one
// value and no '*' arguments. Flags "-", width 8, precision 2 and conversion 'f' give "%-8.2f".
std::string cFormat(const Spec& spec, const char* length, char conversion) {
    std::string f = "%" + spec.flags;
    if (spec.width >= 0) f += std::to_string(spec.width);
    if (spec.precision >= 0) f += "." + std::to_string(spec.precision);
    f += length;
    f += conversion;
    return f;
}

// Reads digits at pos; returns -1 when there are none.
long readNumber(std::string_view format, std::size_t& pos) {
    if (pos >= format.size() || format[pos] < '0' || format[pos] > '9') return -1;
    long n = 0;
    while (pos < format.size() && format[pos] >= '0' && format[pos] <= '9') {
        // Once n reaches 1000000, further digits are consumed but not added, so a long run of
        // digits cannot overflow. The result stays below 10000000, and callers clamp it to
        // kMaxField.
        if (n < kMaxField * 10) n = n * 10 + (format[pos] - '0');
        ++pos;
    }
    return n;
}

// Reads "n$" at pos; returns the position or 0, leaving pos unchanged when there is none.
long readPosition(std::string_view format, std::size_t& pos) {
    // Works on a copy of pos, because digits without a '$' are a width that must be read again.
    // "%2$d" yields 2, while "%12d" yields 0 and leaves the 12 in place. Position 0 is not
    // accepted, since positions count from 1.
    std::size_t p = pos;
    long n = readNumber(format, p);
    if (n > 0 && p < format.size() && format[p] == '$') {
        pos = p + 1;
        return n;
    }
    return 0;
}

void appendCharacter(std::string& out, const FormatArg* arg, const Spec& spec) {
    std::string text;
    if (arg && (arg->kind() == FormatArg::Kind::String || arg->kind() == FormatArg::Kind::ValueRef)) {
        std::string s = descriptionOf(arg);
        std::size_t length = 0;
        // A string or Value given to %c contributes its first character, not its first byte.
        if (!s.empty()) appendUtf8(text, decodeUtf8(s, 0, length));
    } else if (arg) {
        // Keeps the low 21 bits, enough for every Unicode code point up to 0x10FFFF. Code 0 adds
        // no character, but the width still pads.
        auto code = static_cast<char32_t>(unsignedOf(arg) & 0x1FFFFF);
        if (code != 0) appendUtf8(text, code);
    }
    Spec plain = spec;
    // Precision has no meaning for a single character; left in, "%.0c" would cut it away.
    plain.precision = -1;
    appendText(out, text, plain);
}

}  // namespace

std::string stringWithFormatArgs(std::string_view format, const FormatArg* args, std::size_t count) {
    std::string out;
    out.reserve(format.size() + 16 * count);
    ArgList list(args, count);
    std::size_t i = 0;
    while (i < format.size()) {
        char c = format[i];
        if (c != '%') {
            std::size_t next = format.find('%', i);
            if (next == std::string_view::npos) next = format.size();
            out.append(format.substr(i, next - i));
            i = next;
            continue;
        }
        // Remembers where the '%' stands, so that an unfinished or unknown directive can be copied
        // out unchanged.
        std::size_t start = i++;
        if (i < format.size() && format[i] == '%') {
            out += '%';
            ++i;
            continue;
        }
        Spec spec;
        // The position comes before the flags. In "%05d" the digits have no '$' after them, so i
        // stays put and the 0 is then read as a flag.
        long position = readPosition(format, i);
        while (i < format.size() && std::string_view("-+ #0'").find(format[i]) != std::string_view::npos) {
            // The apostrophe is accepted but not passed on, and repeated flags are stored once.
            if (format[i] != '\'' && !hasFlag(spec, format[i])) spec.flags += format[i];
            ++i;
        }
        if (i < format.size() && format[i] == '*') {
            ++i;
            // The width argument is taken before the precision and the value: "%*d" with 6, 42
            // pads 42 to six columns. In "%1$*2$d" the width has a position of its own.
            long w = signedOf(list.take(readPosition(format, i)));
            if (w < 0) {
                if (!hasFlag(spec, '-')) spec.flags += '-';
                // A negative width means left-justify, so -6 becomes the '-' flag with width 6.
                // The smallest long has no positive counterpart, and negating it would overflow.
                w = w == std::numeric_limits<long>::min() ? kMaxField : -w;
            }
            spec.width = std::min(w, kMaxField);
        } else {
            spec.width = readNumber(format, i);
        }
        if (i < format.size() && format[i] == '.') {
            ++i;
            if (i < format.size() && format[i] == '*') {
                ++i;
                long p = signedOf(list.take(readPosition(format, i)));
                // A negative precision from '*' counts as none given, while a bare '.' in the
                // branch below means 0.
                spec.precision = p < 0 ? -1 : std::min(p, kMaxField);
            } else {
                long p = readNumber(format, i);
                spec.precision = p < 0 ? 0 : std::min(p, kMaxField);
            }
        }
        // Limits a width written as digits. A missing one is -1 and passes through unchanged.
        spec.width = std::min(spec.width, kMaxField);
        // Length modifiers are skipped because each FormatArg records its own size; the C format
        // is later built with "ll" for integers.
        while (i < format.size() && std::string_view("hlqLzjt").find(format[i]) != std::string_view::npos)
            ++i;
        // The format ended inside a directive, so its text is copied as it stands: "50%" prints as
        // "50%".
        if (i >= format.size()) {
            out.append(format.substr(start));
            break;
        }
        spec.conversion = format[i++];
        switch (spec.conversion) {
            case 'd':
            case 'i':
            case 'D':
                appendPrintf(out, cFormat(spec, "ll", 'd'),
                             static_cast<long long>(signedOf(list.take(position))));
                break;
            case 'u':
            case 'U':
            case 'o':
            case 'O':
            case 'x':
            case 'X': {
                // The capital forms U and O are not standard C conversions, so they are mapped to
                // the lower-case ones before snprintf sees them. X stays, since its case selects
                // the digits.
                char conversion = spec.conversion == 'U'   ? 'u'
                                  : spec.conversion == 'O' ? 'o'
                                                           : spec.conversion;
                appendPrintf(out, cFormat(spec, "ll", conversion),
                             static_cast<unsigned long long>(unsignedOf(list.take(position))));
                break;
            }
            case 'f':
            case 'F':
            case 'e':
            case 'E':
            case 'g':
            case 'G':
            case 'a':
            case 'A':
                appendPrintf(out, cFormat(spec, "", spec.conversion), realOf(list.take(position)));
                break;
            case 'c':
            case 'C':
                appendCharacter(out, list.take(position), spec);
                break;
            case 's':
            case 'S':
            case '@':
                appendText(out, descriptionOf(list.take(position)), spec);
                break;
            case 'p': {
                // Other kinds of argument print their unsigned reading as an address, and a
                // missing one prints 0x0.
                const FormatArg* arg = list.take(position);
                const void* p =
                    arg && arg->kind() == FormatArg::Kind::Pointer
                        ? arg->pointer()
                        : reinterpret_cast<const void*>(static_cast<std::uintptr_t>(unsignedOf(arg)));
                Spec plain = spec;
                plain.precision = -1;
                appendText(out, pointerText(p), plain);
                break;
            }
            case 'n':
                // The argument is still consumed, so the conversions after it stay matched to
                // theirs.
                list.take(position);
                break;  // never writes through an argument
            default:
                // No argument is taken here, so the next conversion gets the one this directive
                // might have claimed.
                out.append(format.substr(start, i - start));
                break;
        }
    }
    return out;
}

namespace {

// An empty string needs quotes to be visible at all. Bytes of non-ASCII characters are outside the
// plain set too, so such text is quoted.
bool needsQuotes(const std::string& s) {
    if (s.empty()) return true;
    for (char c : s) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                     c == '.' || c == '$' || c == '/' || c == ':';
        if (!plain) return true;
    }
    return false;
}

void describeInto(std::string& out, const Value& value, int depth) {
    auto indent = [&](int level) { out.append(static_cast<std::size_t>(level) * 4, ' '); };
    switch (value.kind()) {
        case Value::Kind::Null:
            // A null on its own prints as "(null)"; inside a container it is "<null>".
            out += depth == 0 ? "(null)" : "<null>";
            break;
        case Value::Kind::Bool:
        case Value::Kind::Integer:
        case Value::Kind::Real:
            out += value.stringValue();
            break;
        case Value::Kind::String: {
            const std::string& s = *value.string();
            // A top-level string is printed raw, so %@ shows plain text. Nested strings are quoted
            // where needed, with quotes and backslashes escaped, to keep them apart from the
            // surrounding punctuation.
            if (depth == 0 || !needsQuotes(s)) {
                out += s;
            } else {
                out += '"';
                for (char c : s) {
                    if (c == '"' || c == '\\') out += '\\';
                    out += c;
                }
                out += '"';
            }
            break;
        }
        case Value::Kind::Data: {
            std::string hex = value.data()->hexString();
            out += '<';
            // Eight hex digits are four bytes, so five bytes print as one group of eight digits, a
            // space and a group of two.
            for (std::size_t k = 0; k < hex.size(); k += 8) {
                if (k) out += ' ';
                out.append(hex, k, 8);
            }
            out += '>';
            break;
        }
        case Value::Kind::Date: {
            // Rounds down rather than towards zero, so half a second before 1970 shows as 23:59:59
            // of the previous day. gmtime_r gives UTC, which makes the fixed +0000 correct.
            std::time_t t = static_cast<std::time_t>(std::floor(value.date()->timeIntervalSince1970()));
            std::tm tm{};
            gmtime_r(&t, &tm);
            char buffer[64];
            std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S +0000", &tm);
            out += buffer;
            break;
        }
        case Value::Kind::Array: {
            out += "(\n";
            const auto& items = *value.arrayValue();
            for (std::size_t k = 0; k < items.size(); ++k) {
                indent(depth + 1);
                describeInto(out, items[k], depth + 1);
                // Items are separated by commas with none after the last, whereas every dictionary
                // entry below ends in a semicolon. An array of 1 and 2 prints "(", then "    1,"
                // and "    2" on their own lines, then ")".
                out += k + 1 < items.size() ? ",\n" : "\n";
            }
            indent(depth);
            out += ')';
            break;
        }
        case Value::Kind::Dictionary: {
            out += "{\n";
            for (const auto& [key, item] : *value.dictionaryValue()) {
                indent(depth + 1);
                // The key is wrapped in a Value so that it follows the same quoting rule as nested
                // strings; a key "a b" prints in quotes.
                describeInto(out, Value(key), depth + 1);
                out += " = ";
                describeInto(out, item, depth + 1);
                out += ";\n";
            }
            indent(depth);
            out += '}';
            break;
        }
    }
}

}  // namespace

std::string describeValue(const Value& value) {
    std::string out;
    describeInto(out, value, 0);
    return out;
}

}  // namespace platform

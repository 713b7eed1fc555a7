/*
 * Converts bytes between encodings with iconv and finds the charset in a Content-Type value. Names
 * first go through canonicalName, which maps aliases and turns down what iconv cannot open. An
 * ordinary conversion then runs from the source to UTF-8 and from there to the target, so
 * malformed input is dealt with in the first step and characters the target lacks in the second.
 * Converter owns the iconv handle and drives the loop, while a callback decides what happens at
 * refused bytes. The bounded conversion goes straight from source to target, because it reports
 * how much output was made before it stopped.
 */
#include "platform/base/TextEncoding.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <unordered_map>

#include "platform/base/AsciiText.h"

namespace platform {

namespace {

// Lower-case letters and digits only, so "UTF-8", "utf8" and "Shift_JIS" / "shift-jis" meet.
std::string normalized(std::string_view name) {
    // Punctuation and non-ASCII bytes are dropped, so "iso_8859-1:1987" becomes "iso885911987".
    // The result is a key for comparing names, not a name iconv would know.
    std::string out;
    for (char c : name) {
        if (c >= 'A' && c <= 'Z')
            out += static_cast<char>(c - 'A' + 'a');
        else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
            out += c;
    }
    return out;
}

// Maps normalized aliases to the names given to iconv. The table is built on the first call and
// stays constant, so references into it remain valid.
const std::unordered_map<std::string, std::string>& aliases() {
    static const std::unordered_map<std::string, std::string> table = [] {
        std::unordered_map<std::string, std::string> t;
        auto add = [&](const char* canonical, std::initializer_list<const char*> names) {
            // Keys pass through the same normalized() as the lookup in canonicalName; without
            // that, an alias such as "gb_2312-80" could not be found. A repeated key takes the
            // name added last.
            for (const char* n : names) t[normalized(n)] = canonical;
        };
        add("UTF-8", {"utf-8", "utf8", "unicode-1-1-utf-8", "x-unicode20utf8"});
        add("UTF-16", {"utf-16", "unicode", "ucs-2"});
        add("UTF-16LE", {"utf-16le"});
        add("UTF-16BE", {"utf-16be"});
        add("UTF-32", {"utf-32"});
        add("UTF-32LE", {"utf-32le"});
        add("UTF-32BE", {"utf-32be"});
        add("GBK", {"gbk", "cp936", "ms936", "windows-936", "x-gbk"});
        add("GB18030", {"gb18030", "gb-18030"});
        add("GB2312", {"gb2312", "gb_2312-80", "euc-cn", "x-euc-cn", "cn-gb", "csgb2312", "chinese"});
        add("BIG5", {"big5", "csbig5", "x-x-big5", "cn-big5"});
        add("BIG5-HKSCS", {"big5-hkscs"});
        add("ISO-8859-1", {"iso-8859-1", "iso8859-1", "latin1", "l1", "iso-latin-1", "iso_8859-1:1987",
                           "cp819", "ibm819", "csisolatin1"});
        add("CP1252", {"windows-1252", "cp1252", "x-cp1252"});
        add("SHIFT_JIS", {"shift_jis", "shift-jis", "sjis", "ms_kanji", "x-sjis", "csshiftjis"});
        add("CP932", {"windows-31j", "cp932"});
        add("EUC-KR", {"euc-kr", "ks_c_5601-1987", "ksc5601", "cseuckr"});
        add("CP949", {"cp949", "uhc"});
        add("EUC-JP", {"euc-jp", "x-euc-jp"});
        add("ASCII", {"us-ascii", "ascii"});
        return t;
    }();
    return table;
}

// Names handed to iconv are plain names: no "//IGNORE" or "//TRANSLIT" suffixes, nothing odd.
bool plainName(std::string_view name) {
    // An empty name is refused because iconv implementations may take it for the locale's own
    // encoding.
    if (name.empty() || name.size() > 64) return false;
    for (char c : name) {
        bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                  c == '_' || c == '.' || c == ':';
        if (!ok) return false;
    }
    return true;
}

// Owns one iconv handle for one direction. Callers check ok() before run() or handle(), since a
// failed open leaves the value -1, which must not be passed to iconv or closed.
class Converter {
public:
    Converter(const std::string& to, const std::string& from) : _cd(iconv_open(to.c_str(), from.c_str())) {}
    ~Converter() {
        if (ok()) iconv_close(_cd);
    }
    // A copy would close the same handle a second time.
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    bool ok() const { return _cd != reinterpret_cast<iconv_t>(-1); }
    iconv_t handle() const { return _cd; }

    // What to do at bytes iconv refuses: how many input bytes to skip, or nullopt to fail.
    using Recover =
        std::function<std::optional<std::size_t>(std::string_view rest, bool incomplete, std::string& out)>;

    // Converts the whole input, collecting the output in pieces through a working buffer. Gives
    // nullopt when recover declines to go on or iconv reports an error that is not about the input
    // bytes.
    std::optional<std::string> run(std::string_view input, const Recover& recover) {
        std::string out;
        // The buffer grows with the input up to a limit: 100 bytes of input give 4096 + 200 = 4296
        // bytes. Its size does not limit the result, as a full buffer is emptied into out and used
        // again.
        std::string buffer(4096 + std::min<std::size_t>(input.size() * 2, 1u << 20), '\0');
        char* in = const_cast<char*>(input.data());
        std::size_t inLeft = input.size();
        // Puts the converter in its initial state, so a second run on the same handle does not
        // inherit shift state from the first.
        iconv(_cd, nullptr, nullptr, nullptr, nullptr);
        while (true) {
            char* outPtr = buffer.data();
            std::size_t outLeft = buffer.size();
            // iconv advances in and inLeft past what it has consumed, so the next round resumes
            // where this one stopped. With no input left, the null arguments ask for the closing
            // shift sequence instead.
            std::size_t result = inLeft ? iconv(_cd, &in, &inLeft, &outPtr, &outLeft)
                                        : iconv(_cd, nullptr, nullptr, &outPtr, &outLeft);
            // Saved before the append, which may allocate and change errno.
            int error = errno;
            // Done before the result is examined, because a call that fails has still written the
            // characters ahead of the failure.
            out.append(buffer.data(), buffer.size() - outLeft);
            if (result != static_cast<std::size_t>(-1)) {
                // Input used up does not end the loop yet. A null in marks that the next
                // successful round is the flush, after which the loop breaks.
                if (inLeft == 0) {
                    if (in == nullptr) break;
                    in = nullptr;  // flush any shift state next
                }
                continue;
            }
            // The buffer was full and has just been emptied, so the same call is simply repeated.
            if (error == E2BIG) continue;
            if (error != EILSEQ && error != EINVAL) return std::nullopt;
            // EINVAL means the input ends in the middle of a character, EILSEQ that the bytes are
            // invalid or have no counterpart in the target. The callback may append its
            // replacement to out, already in the target encoding.
            std::optional<std::size_t> skip = recover(std::string_view(in, inLeft), error == EINVAL, out);
            // A skip of zero would meet the same bytes again and loop forever, so it counts as
            // failure.
            if (!skip || *skip == 0) return std::nullopt;
            if (*skip > inLeft) *skip = inLeft;
            in += *skip;
            inLeft -= *skip;
            iconv(_cd, nullptr, nullptr, nullptr, nullptr);
        }
        return out;
    }

private:
    iconv_t _cd;
};

const char kReplacementUtf8[] = "\xEF\xBF\xBD";

// The length of the well-formed UTF-8 character at the start of s, or 0 when it is malformed.
std::size_t utf8CharacterLength(std::string_view s) {
    // The text must not be empty: its first byte is read without a check.
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char b = byte(0);
    if (b < 0x80) return 1;
    // Continuation bytes, C0, C1 and anything above F4 cannot begin a character and leave extra at
    // 0.
    std::size_t extra = b >= 0xC2 && b <= 0xDF   ? 1
                        : b >= 0xE0 && b <= 0xEF ? 2
                        : b >= 0xF0 && b <= 0xF4 ? 3
                                                 : 0;
    if (extra == 0 || s.size() <= extra) return 0;
    // The mask keeps the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for one, two or three
    // further bytes. For E2 82 AC the value goes 0x2, 0x82, 0x20AC, the euro sign.
    char32_t value = b & (0x3F >> extra);
    for (std::size_t k = 1; k <= extra; ++k) {
        if ((byte(k) & 0xC0) != 0x80) return 0;
        value = value << 6 | (byte(k) & 0x3F);
    }
    // The smallest value that needs each length. E0 80 80 decodes to 0, below 0x800, and is
    // refused as overlong; surrogates and values past U+10FFFF are refused as well.
    static const char32_t minimum[] = {0, 0x80, 0x800, 0x10000};
    if (value < minimum[extra] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
    return extra + 1;
}

// UTF-8 input checked (and, in lossy mode, repaired) without iconv, whose UTF-8 reader is lenient.
std::optional<std::string> checkedUtf8(std::string_view bytes, TextEncoding::Mode mode) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        std::size_t n = utf8CharacterLength(bytes.substr(i));
        if (n == 0) {
            if (mode == TextEncoding::Mode::Strict) return std::nullopt;
            out += kReplacementUtf8;
            // Moves on by one byte, not by the length the lead byte promised, so a valid character
            // right behind is kept. E2 82 41 gives two replacement characters and then "A".
            n = 1;
        } else {
            out.append(bytes.substr(i, n));
        }
        i += n;
    }
    return out;
}

// The step for skipping bad input. UTF-16 and UTF-32 must be skipped by whole units, or every
// later unit would be read out of alignment.
std::size_t codeUnitSize(const std::string& canonical) {
    if (canonical.rfind("UTF-16", 0) == 0) return 2;
    if (canonical.rfind("UTF-32", 0) == 0) return 4;
    return 1;
}

std::optional<std::string> decodeToUtf8(std::string_view bytes, const std::string& from,
                                        TextEncoding::Mode mode) {
    if (from == "UTF-8") return checkedUtf8(bytes, mode);
    Converter converter("UTF-8", from);
    if (!converter.ok()) return std::nullopt;
    std::size_t unit = codeUnitSize(from);
    return converter.run(
        bytes, [&](std::string_view rest, bool incomplete, std::string& out) -> std::optional<std::size_t> {
            if (mode == TextEncoding::Mode::Strict) return std::nullopt;
            out += kReplacementUtf8;
            // An incomplete character can only stand at the end, so all that remains is covered by
            // the one replacement.
            return incomplete ? rest.size() : std::min(unit, rest.size());
        });
}

// Expects well-formed UTF-8, which decodeToUtf8 provides; a UTF-8 target therefore gets a plain
// copy.
std::optional<std::string> encodeFromUtf8(const std::string& utf8, const std::string& to,
                                          TextEncoding::Mode mode) {
    if (to == "UTF-8") return utf8;
    Converter converter(to, "UTF-8");
    if (!converter.ok()) return std::nullopt;
    std::string replacement;
    if (mode == TextEncoding::Mode::Lossy) {
        // The replacement is encoded up front because the callback writes straight into target
        // bytes. For ASCII, U+FFFD fails and "?" is used; if both fail, the replacement stays
        // empty and the character is dropped.
        auto strict = [&](std::string_view text) {
            Converter c(to, "UTF-8");
            return c.ok() ? c.run(text, [](std::string_view, bool, std::string&) { return std::nullopt; })
                          : std::nullopt;
        };
        auto encoded = strict(kReplacementUtf8);
        if (!encoded) encoded = strict("?");
        if (encoded) replacement = *encoded;
    }
    // The input is well-formed here, so a refusal means the target has no such character.
    return converter.run(utf8,
                         [&](std::string_view rest, bool, std::string& out) -> std::optional<std::size_t> {
                             if (mode == TextEncoding::Mode::Strict) return std::nullopt;
                             out += replacement;
                             // Skips the whole character, so a three-byte euro sign sent to ASCII
                             // gives one "?" and not three.
                             std::size_t n = utf8CharacterLength(rest);
                             return n ? n : 1;
                         });
}

}  // namespace

std::optional<std::string> TextEncoding::canonicalName(std::string_view name) {
    std::string_view trimmedName = trimmedView(name);
    auto it = aliases().find(normalized(trimmedName));
    std::string candidate = it != aliases().end() ? it->second : std::string(trimmedName);
    // Matters for names outside the alias table, which reach iconv as given: "GBK//IGNORE" has no
    // alias and stops here at the slash.
    if (!plainName(candidate)) return std::nullopt;
    if (candidate != "UTF-8") {
        // Both directions are opened as a test, since the caller may use the name as source or as
        // target.
        Converter in("UTF-8", candidate), out(candidate, "UTF-8");
        if (!in.ok() || !out.ok()) return std::nullopt;
    }
    return candidate;
}

std::optional<std::string> TextEncoding::convert(std::string_view bytes, std::string_view from,
                                                 std::string_view to, Mode mode) {
    auto source = canonicalName(from);
    auto target = canonicalName(to);
    if (!source || !target) return std::nullopt;
    auto utf8 = decodeToUtf8(bytes, *source, mode);
    if (!utf8) return std::nullopt;
    return encodeFromUtf8(*utf8, *target, mode);
}

std::optional<TextEncoding::Bounded> TextEncoding::convertBounded(std::string_view bytes,
                                                                  std::string_view from, std::string_view to,
                                                                  std::size_t capacity) {
    auto source = canonicalName(from);
    auto target = canonicalName(to);
    if (!source || !target) return std::nullopt;
    Converter converter(*target, *source);
    if (!converter.ok()) return std::nullopt;
    // iconv's UTF-8 reader lets some malformed forms through, so UTF-8 input stops where it stops being
    // well-formed.
    std::string_view input = bytes;
    // With the bytes "ab", FF, "c", valid ends at 2: "ab" is converted, and complete is false
    // because the input was cut short.
    if (*source == "UTF-8") {
        std::size_t valid = 0;
        for (std::size_t n; valid < bytes.size() && (n = utf8CharacterLength(bytes.substr(valid))) != 0;)
            valid += n;
        input = bytes.substr(0, valid);
    }
    std::string buffer(capacity, '\0');
    char* in = const_cast<char*>(input.data());
    std::size_t inLeft = input.size();
    char* out = buffer.data();
    std::size_t outLeft = capacity;
    Bounded result;
    // The order matters: the flush runs only after the whole input was converted. Whichever step
    // fails, outLeft still tells how many bytes were written, and those are returned.
    result.complete =
        iconv(converter.handle(), &in, &inLeft, &out, &outLeft) != static_cast<std::size_t>(-1) &&
        input.size() == bytes.size() &&
        iconv(converter.handle(), nullptr, nullptr, &out, &outLeft) != static_cast<std::size_t>(-1);
    result.converted.assign(buffer.data(), capacity - outLeft);
    return result;
}

// Walks the parameters behind each semicolon and returns the first charset with a value that is
// not blank. The media type ahead of the first semicolon is not examined.
std::optional<std::string> charsetFromContentType(std::string_view contentType) {
    std::size_t semicolon = contentType.find(';');
    while (semicolon != std::string_view::npos) {
        std::string_view rest = contentType.substr(semicolon + 1);
        std::size_t equals = rest.find('=');
        std::size_t next = rest.find(';');
        // An "=" behind the next semicolon belongs to a later parameter. In "text/html; foo;
        // charset=GBK", "foo" has none of its own and is passed over.
        if (equals != std::string_view::npos && (next == std::string_view::npos || equals < next)) {
            std::string_view name = trimmedView(rest.substr(0, equals));
            std::string_view value = rest.substr(equals + 1);
            std::string parsed;
            std::size_t consumed = 0;
            // The min turns npos, for a value that is all blanks, into an empty view instead of an
            // out-of-range substr.
            value = value.substr(std::min(value.find_first_not_of(" \t"), value.size()));
            if (!value.empty() && value.front() == '"') {
                // A quoted string, with backslash escapes; it may hold ';'.
                std::size_t k = 1;
                for (; k < value.size() && value[k] != '"'; ++k) {
                    if (value[k] == '\\' && k + 1 < value.size()) ++k;
                    parsed += value[k];
                }
                // Stops at the closing quote, so the search for the next semicolon starts behind
                // any that stand inside the quotes.
                consumed = k;
            } else {
                std::size_t end = value.find(';');
                parsed = std::string(trimmedView(value.substr(0, end)));
                consumed = end == std::string_view::npos ? value.size() : end;
            }
            // normalized() drops punctuation, so "char-set" would also become "charset"; the
            // length test keeps such names out.
            if (name.size() == 7 && normalized(name) == "charset" && !trimmedView(parsed).empty())
                return std::string(trimmedView(parsed));
            // value is a view into contentType, so the pointer difference is its offset there.
            std::size_t advance = static_cast<std::size_t>(value.data() - contentType.data()) + consumed;
            semicolon = contentType.find(';', advance);
        } else {
            semicolon = next == std::string_view::npos ? next : semicolon + 1 + next;
        }
    }
    return std::nullopt;
}

}  // namespace platform

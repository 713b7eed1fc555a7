/*
 * Runs ICU regular expressions over UTF-8 text and reports results in both UTF-8 bytes and UTF-16
 * units. compile() stores the ICU pattern in an Impl, and each operation then builds its own
 * Search, which decodes the text to UTF-16, drives a fresh matcher and maps the ranges it finds
 * back to byte offsets. Matched text and the text between matches are cut from the caller's bytes,
 * so malformed input survives unchanged. A text too long for ICU's 32-bit lengths makes the Search
 * invalid, which callers must test before using it.
 */
#include "platform/base/Regex.h"

#include <unicode/regex.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utypes.h>

#include <algorithm>
#include <climits>

namespace platform {

struct Regex::Impl {
    std::string pattern;
    unsigned options = 0;
    std::unique_ptr<icu::RegexPattern> compiled;
};

namespace {

// A text decoded to UTF-16 with, for every code unit, the UTF-8 byte offset of its character, so that
// ranges found by ICU map back to the caller's bytes exactly. Malformed bytes become one U+FFFD each.
struct Utf16Text {
    std::u16string units;
    // For "a€b" the offsets are 0, 1, 4, 5: one for each unit and a last one for the end. Both
    // halves of a surrogate pair carry the same offset.
    std::vector<std::size_t> offsets;  // offsets[units.size()] == text size
};

Utf16Text decode(std::string_view text) {
    Utf16Text out;
    out.units.reserve(text.size());
    out.offsets.reserve(text.size() + 1);
    std::size_t i = 0;
    while (i < text.size()) {
        auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
        unsigned char b = byte(i);
        char32_t cp = 0xFFFD;
        std::size_t length = 1;
        // The number of continuation bytes the lead byte calls for. Stray continuation bytes, C0,
        // C1 and F5 upwards cannot start a character and give -1.
        int extra = b < 0x80                 ? 0
                    : b >= 0xC2 && b <= 0xDF ? 1
                    : b >= 0xE0 && b <= 0xEF ? 2
                    : b >= 0xF0 && b <= 0xF4 ? 3
                                             : -1;
        if (extra == 0) {
            cp = b;
        } else if (extra > 0) {
            // The mask keeps the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for one, two or
            // three continuation bytes. E2 82 AC starts as 2, grows to 0x82 and ends as 0x20AC.
            char32_t value = b & (0x3F >> extra);
            bool ok = true;
            for (int k = 1; k <= extra; ++k) {
                if (i + k >= text.size() || (byte(i + k) & 0xC0) != 0x80) {
                    ok = false;
                    break;
                }
                value = value << 6 | (byte(i + k) & 0x3F);
            }
            // Overlong forms, surrogates and values past U+10FFFF are malformed.
            static const char32_t minimum[] = {0, 0x80, 0x800, 0x10000};
            if (ok && value >= minimum[extra] && value <= 0x10FFFF && (value < 0xD800 || value > 0xDFFF)) {
                cp = value;
                // The length stays 1 unless the whole sequence is valid, so decoding resumes at
                // the very next byte: E2 82 41 gives U+FFFD twice and then "A".
                length = static_cast<std::size_t>(extra) + 1;
            }
        }
        // Splits into a surrogate pair: U+1F600 leaves 0xF600 after the subtraction and becomes
        // D83D DE00.
        if (cp >= 0x10000) {
            out.units.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
            out.units.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
            out.offsets.push_back(i);
            out.offsets.push_back(i);
        } else {
            out.units.push_back(static_cast<char16_t>(cp));
            out.offsets.push_back(i);
        }
        i += length;
    }
    // Gives a match that ends at the end of the text an offset to map to.
    out.offsets.push_back(text.size());
    return out;
}

std::string toUtf8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

}  // namespace

bool Regex::isDigitCharacter(char32_t c) {
    return c <= 0x10FFFF && u_charType(static_cast<UChar32>(c)) == U_DECIMAL_DIGIT_NUMBER;
}

// Counts letters and other alphabetic characters, marks, decimal digits, connector punctuation
// such as "_", and the two zero-width joiners U+200C and U+200D.
bool Regex::isWordCharacter(char32_t c) {
    if (c > 0x10FFFF) return false;
    const auto u = static_cast<UChar32>(c);
    if (c == 0x200C || c == 0x200D || u_hasBinaryProperty(u, UCHAR_ALPHABETIC)) return true;
    return (U_GET_GC_MASK(u) & (U_GC_M_MASK | U_GC_ND_MASK | U_GC_PC_MASK)) != 0;
}

// An index past the last group yields a shared empty range, the same as for a group that took no
// part in the match, so callers need no bounds check.
const Regex::Range& Regex::Match::range(std::size_t index) const {
    static const Range missing;
    return index < ranges.size() ? ranges[index] : missing;
}

const std::string& Regex::Match::group(std::size_t index) const {
    static const std::string missing;
    return index < groups.size() ? groups[index] : missing;
}

std::optional<Regex> Regex::compile(std::string_view pattern, unsigned options, std::string* error) {
    // ICU takes lengths as int32_t; this check makes the narrowing cast below exact.
    if (pattern.size() > static_cast<std::size_t>(INT32_MAX)) {
        if (error) *error = "pattern too long";
        return std::nullopt;
    }
    uint32_t flags = 0;
    if (options & CaseInsensitive) flags |= UREGEX_CASE_INSENSITIVE;
    if (options & DotAll) flags |= UREGEX_DOTALL;
    if (options & Multiline) flags |= UREGEX_MULTILINE;

    UParseError parseError{};
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString source =
        icu::UnicodeString::fromUTF8(icu::StringPiece(pattern.data(), static_cast<int32_t>(pattern.size())));
    std::unique_ptr<icu::RegexPattern> compiled(
        icu::RegexPattern::compile(source, flags, parseError, status));
    if (U_FAILURE(status) || !compiled) {
        if (error) {
            *error = std::string("invalid regular expression (") + u_errorName(status) + ")";
            if (parseError.offset >= 0) *error += " at offset " + std::to_string(parseError.offset);
        }
        return std::nullopt;
    }
    auto impl = std::make_shared<Impl>();
    impl->pattern = std::string(pattern);
    impl->options = options;
    impl->compiled = std::move(compiled);
    return Regex(std::move(impl));
}

const std::string& Regex::pattern() const { return _impl->pattern; }

unsigned Regex::options() const { return _impl->options; }

// Asks a matcher created without any text. The whole match, group 0, is not counted, and a failure
// gives 0, as does a pattern without groups.
std::size_t Regex::groupCount() const {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(_impl->compiled->matcher(status));
    if (U_FAILURE(status) || !matcher) return 0;
    return static_cast<std::size_t>(matcher->groupCount());
}

namespace {

// One search over a decoded text; the matcher reads the text in place, so the text outlives it.
class Search {
public:
    Search(const icu::RegexPattern& pattern, std::string_view text) : _text(text), _decoded(decode(text)) {
        if (_decoded.units.size() > static_cast<std::size_t>(INT32_MAX)) return;
        // The false argument says the buffer is not zero-terminated. The string only refers to the
        // units in _decoded, and the matcher in turn refers to _subject, so neither may change or
        // move during the search.
        _subject.setTo(false, _decoded.units.data(), static_cast<int32_t>(_decoded.units.size()));
        UErrorCode status = U_ZERO_ERROR;
        _matcher.reset(pattern.matcher(_subject, status));
        if (U_FAILURE(status)) _matcher.reset();
    }

    bool valid() const { return _matcher != nullptr; }
    icu::RegexMatcher& matcher() { return *_matcher; }

    // Continues after the previous match; ICU steps forward itself after an empty one, so loops
    // over find() end. An ICU error while matching counts as no match.
    bool find() {
        UErrorCode status = U_ZERO_ERROR;
        bool found = _matcher->find(status);
        return found && U_SUCCESS(status);
    }
    bool findFrom(std::size_t utf8Start) {
        // A start inside a character moves to the next one: in "é" with offsets 0 and 2, byte 1
        // leads to the end of the text. For a surrogate pair the first half is found.
        auto it = std::lower_bound(_decoded.offsets.begin(), _decoded.offsets.end(), utf8Start);
        if (it == _decoded.offsets.end()) return false;
        UErrorCode status = U_ZERO_ERROR;
        bool found = _matcher->find(static_cast<int64_t>(it - _decoded.offsets.begin()), status);
        return found && U_SUCCESS(status);
    }

    Regex::Range range(int group) {
        UErrorCode status = U_ZERO_ERROR;
        int32_t start = _matcher->start(group, status);
        int32_t end = _matcher->end(group, status);
        Regex::Range r;
        // ICU reports -1 for a group that took no part in the match.
        if (U_FAILURE(status) || start < 0 || end < start) return r;
        r.utf16Location = static_cast<std::size_t>(start);
        r.utf16Length = static_cast<std::size_t>(end - start);
        r.utf8Location = _decoded.offsets[static_cast<std::size_t>(start)];
        // For "€" in "a€b" the UTF-16 range is 1 with length 1, and the byte range is 1 with
        // length 4 - 1 = 3.
        r.utf8Length = _decoded.offsets[static_cast<std::size_t>(end)] - r.utf8Location;
        return r;
    }

    Regex::Match match() {
        Regex::Match m;
        int groups = _matcher->groupCount();
        // Group 0 is the whole match, hence the inclusive bound. Groups and ranges are filled in
        // step, so one index serves both.
        for (int g = 0; g <= groups; ++g) {
            Regex::Range r = range(g);
            m.groups.push_back(r.found() ? std::string(_text.substr(r.utf8Location, r.utf8Length))
                                         : std::string());
            m.ranges.push_back(r);
        }
        return m;
    }

    std::string_view text() const { return _text; }

private:
    std::string_view _text;
    Utf16Text _decoded;
    icu::UnicodeString _subject;
    // Declared last, so it is destroyed before the text it reads.
    std::unique_ptr<icu::RegexMatcher> _matcher;
};

}  // namespace

// True for a match anywhere in the text; the pattern needs anchors to demand the whole of it.
bool Regex::matches(std::string_view text) const {
    Search search(*_impl->compiled, text);
    return search.valid() && search.find();
}

std::optional<Regex::Match> Regex::firstMatch(std::string_view text, std::size_t utf8Start) const {
    // A start equal to the size is allowed, as an empty match can still be found there.
    if (utf8Start > text.size()) return std::nullopt;
    Search search(*_impl->compiled, text);
    if (!search.valid() || !search.findFrom(utf8Start)) return std::nullopt;
    return search.match();
}

std::vector<Regex::Match> Regex::allMatches(std::string_view text) const {
    std::vector<Match> out;
    Search search(*_impl->compiled, text);
    if (!search.valid()) return out;
    while (search.find()) out.push_back(search.match());
    return out;
}

std::optional<std::string> Regex::replaceAll(std::string_view text, std::string_view replacement,
                                             std::string* error) const {
    Search search(*_impl->compiled, text);
    if (!search.valid()) {
        if (error) *error = "text too long";
        return std::nullopt;
    }
    // The template follows ICU's syntax, with "$1" for a group and a backslash to escape. It is
    // examined at the first match, so a bad template goes unreported when nothing matches.
    icu::UnicodeString tmpl = icu::UnicodeString::fromUTF8(
        icu::StringPiece(replacement.data(), static_cast<int32_t>(replacement.size())));
    // The bytes between matches are copied from the input as they are; ICU expands only the template.
    std::string out;
    std::size_t copiedUtf8 = 0;
    int32_t appendedUtf16 = 0;
    while (search.find()) {
        Range whole = search.range(0);
        icu::UnicodeString piece;
        UErrorCode status = U_ZERO_ERROR;
        search.matcher().appendReplacement(piece, tmpl, status);
        if (U_FAILURE(status)) {
            if (error) *error = std::string("invalid replacement template (") + u_errorName(status) + ")";
            return std::nullopt;
        }
        // ICU puts the text since the previous match in front of the expansion; this many units
        // are cut off and the original bytes copied instead. Replacing digits in "x1y2" by "<$0>",
        // the second piece is "y<2>" and 3 - 2 = 1 unit is dropped. Both positions must advance
        // with each match to stay in step with ICU's own.
        int32_t skipped = static_cast<int32_t>(whole.utf16Location) - appendedUtf16;
        out.append(text.substr(copiedUtf8, whole.utf8Location - copiedUtf8));
        out += toUtf8(piece.tempSubString(skipped));
        copiedUtf8 = whole.utf8Location + whole.utf8Length;
        appendedUtf16 = static_cast<int32_t>(whole.utf16Location + whole.utf16Length);
    }
    out.append(text.substr(copiedUtf8));
    return out;
}

std::vector<std::string> Regex::split(std::string_view text) const {
    std::vector<std::string> pieces;
    std::size_t from = 0;
    Search search(*_impl->compiled, text);
    if (search.valid()) {
        while (search.find()) {
            Range whole = search.range(0);
            // An empty match separates nothing and would cut the text between characters.
            if (whole.utf8Length == 0) continue;
            pieces.emplace_back(text.substr(from, whole.utf8Location - from));
            from = whole.utf8Location + whole.utf8Length;
        }
    }
    // Runs in every case, so the result has at least one piece: splitting "a," at commas gives "a"
    // and "", and an invalid search returns the whole text.
    pieces.emplace_back(text.substr(from));
    return pieces;
}

}  // namespace platform

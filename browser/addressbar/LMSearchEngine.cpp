/*
 * Describes one search engine and converts both ways between a keyword and the engine's address.
 * urlForSearchKeyword escapes the keyword and puts it into the entry template; keywordForUrlString
 * runs the engine's pattern over the lower-cased address and takes the keyword from a group. A few
 * engines, recognised by name, differ in their escaping or in the group used. The pattern is
 * compiled once when the engine is created, and an engine without a working pattern recognises no
 * address.
 */
#include "browser/addressbar/LMSearchEngine.h"

#include <cstdio>

#include "browser/shell/categories/UrlCoding.h"
#include "platform/base/AsciiText.h"
#include "platform/base/Log.h"
#include "platform/base/PercentEscape.h"
#include "platform/base/TextEncoding.h"
#include "platform/base/Utf16.h"

namespace browser {
namespace {

// The video searches that carry non-Latin characters as "%uXXXX", the one that takes GB 18030 and the
// one whose pattern puts the keyword in its second group.
constexpr const char* kOwnVideoSearch = "维索搜索";
constexpr const char* kPortalVideoSearch = "搜狐视频";
constexpr const char* kGbVideoSearch = "百度视频";
constexpr const char* kFamilyVideoSite = "Oru影视";

bool isHexDigit(char16_t c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// Every unit of 256 or more as "%u" and four lower-case hexadecimal digits.
std::string withUnicodeEscapes(const std::string& text) {
    std::u16string out;
    // Works on UTF-16 units, so a character beyond U+FFFF becomes two escapes, one for each
    // surrogate. "a中" becomes "a%u4e2d".
    for (char16_t unit : platform::utf8ToUtf16(text)) {
        if (unit < 256) {
            out.push_back(unit);
            continue;
        }
        // Two characters, four digits and the terminator take 7 bytes; a 16-bit unit never needs
        // more digits.
        char hex[8];
        std::snprintf(hex, sizeof hex, "%%u%04x", static_cast<unsigned>(unit));
        for (const char* p = hex; *p; ++p) out.push_back(static_cast<char16_t>(*p));
    }
    return platform::utf16ToUtf8(out);
}

// "%uXXXX" and "\uXXXX" become the unit they give; anything else, a malformed escape included, is copied.
std::string withoutUnicodeEscapes(const std::string& text) {
    std::u16string in = platform::utf8ToUtf16(text);
    std::u16string out;
    for (std::size_t i = 0; i < in.size(); ++i) {
        // An escape is six units long, so the last one must lie at i + 5; a shorter tail is copied
        // unit by unit.
        bool escape = (in[i] == u'%' || in[i] == u'\\') && i + 5 < in.size() && in[i + 1] == u'u' &&
                      isHexDigit(in[i + 2]) && isHexDigit(in[i + 3]) && isHexDigit(in[i + 4]) &&
                      isHexDigit(in[i + 5]);
        if (escape) {
            out.push_back(LMSearchEngine::unicharForUnichars(in.data() + i + 2, 4));
            // Skips five units here, and the loop's own step passes the sixth.
            i += 5;
        } else {
            out.push_back(in[i]);
        }
    }
    return platform::utf16ToUtf8(out);
}

}  // namespace

std::shared_ptr<LMSearchEngine> LMSearchEngine::searchEngineWithDictionary(const platform::Value& dictionary) {
    auto engine = std::make_shared<LMSearchEngine>();
    engine->_name = dictionary["name"].stringValue();
    engine->_entry = dictionary["entry"].stringValue();
    engine->_host = dictionary["host"].stringValue();
    engine->_query = dictionary["query"].stringValue();
    engine->_key = dictionary["key"].stringValue();
    engine->_desc = dictionary["desc"].stringValue();
    engine->_type = dictionary["type"].stringValue();
    engine->_pos = dictionary["pos"].integerValue();
    engine->_identify = dictionary["identify"].boolValue();
    engine->_statistics = dictionary["statistics"].integerValue();
    engine->_offer = dictionary["offer"].stringValue();
    engine->_regex = dictionary["regex"].stringValue();
    engine->_orignData = dictionary;
    // A pattern that does not compile is only logged. The engine can still build search addresses
    // but matches none.
    if (!engine->_regex.empty()) {
        std::string error;
        engine->_compiled = platform::Regex::compile(engine->_regex, 0, &error);
        if (!engine->_compiled)
            platform::log::warn("LMSearchEngine: pattern of {} does not compile: {}", engine->_host, error);
    }
    return engine;
}

// Orders by position, lowest first: 2 against 5 gives -1, and equal positions give 0.
int LMSearchEngine::compare(const LMSearchEngine& other) const {
    if (other._pos < _pos) return 1;
    if (_pos < other._pos) return -1;
    return 0;
}

// Goes by the exact name, so renaming such an engine in its dictionary changes how its keywords
// are escaped and read back.
bool LMSearchEngine::usesUnicodeEscapes() const { return _name == kOwnVideoSearch || _name == kPortalVideoSearch; }

std::optional<platform::URL> LMSearchEngine::urlForSearchKeyword(const std::string& keyword) const {
    std::string escaped;
    if (!keyword.empty()) {
        // Decoding first keeps an already escaped keyword from being escaped twice: "a%20b" ends
        // as "a%20b", not "a%2520b". If decoding fails, the keyword is taken as it is.
        std::string decoded = UrlCoding::decodeUrl(keyword).value_or(keyword);
        if (usesUnicodeEscapes()) {
            // The percent sign of each "%uXXXX" is itself escaped here, so "中" ends as "%25u4e2d".
            escaped = platform::addPercentEscapesUnreserved(withUnicodeEscapes(decoded));
        } else if (_name == kGbVideoSearch) {
            // The bytes that get escaped are those of the GB 18030 form; if the conversion gives
            // nothing, the UTF-8 bytes are used.
            std::string gb = platform::TextEncoding::fromUTF8(decoded, "GB18030", platform::TextEncoding::Mode::Lossy)
                                 .value_or(decoded);
            escaped = platform::addPercentEscapesUnreserved(gb);
        } else {
            escaped = platform::addPercentEscapesUnreserved(decoded);
        }
    }
    std::string text = _entry;
    std::size_t at = text.find("%@");
    // Only the first "%@" is replaced. An empty keyword just removes it, and an entry without one
    // is used unchanged.
    if (at != std::string::npos) text.replace(at, 2, escaped);
    return platform::URL::URLWithString(text);
}

// The caller must pass lower-case text, as the pattern is applied to it directly.
bool LMSearchEngine::matchesLowercasedUrl(const std::string& lowercased) const {
    return _compiled && _compiled->matches(lowercased);
}

std::optional<std::string> LMSearchEngine::keywordForUrl(const platform::URL& url) const {
    return keywordForUrlString(url.absoluteString());
}

std::optional<std::string> LMSearchEngine::keywordForUrlString(const std::string& absolute) const {
    // Patterns have to be written for lower-case text, and the keyword comes back in lower case
    // too: "News" is returned as "news".
    std::string text = platform::asciiLower(absolute);
    if (text.empty() || !_compiled) return std::nullopt;
    std::optional<platform::Regex::Match> match = _compiled->firstMatch(text);
    if (!match) return std::nullopt;
    std::size_t group = _name == kFamilyVideoSite ? 2 : 1;
    // Range 0 is the whole match, so reading group 2 takes at least three ranges.
    if (match->ranges.size() < group + 1) return std::nullopt;
    std::string keyword = match->group(group);
    // An empty string means that the address matched but carried no keyword, which callers can
    // tell from nullopt for no match.
    if (keyword.empty()) return keyword;
    if (usesUnicodeEscapes()) {
        // Undoes the double escaping of urlForSearchKeyword: "%25u4e2d" decodes to "%u4e2d" and
        // then to "中". For the other engines the keyword keeps its percent escapes.
        std::optional<std::string> decoded = UrlCoding::decodeUrl(keyword);
        keyword = decoded ? withoutUnicodeEscapes(platform::asciiLower(*decoded)) : std::string();
        platform::log::debug("word:{}", keyword);
    }
    // Queries commonly write a space as "+", so "news+today" becomes "news today".
    for (char& c : keyword)
        if (c == '+') c = ' ';
    return keyword;
}

// Reads the units as hexadecimal, highest digit first: "4e2d" runs through 4, 78 and 1250 to
// 20013. A unit that is no hex digit counts as 0, so withoutUnicodeEscapes checks all four
// beforehand.
char16_t LMSearchEngine::unicharForUnichars(const char16_t* characters, std::size_t length) {
    unsigned value = 0;
    for (std::size_t i = 0; i < length; ++i) {
        char16_t c = characters[i];
        unsigned digit = c >= u'0' && c <= u'9' ? c - u'0' : c >= u'a' && c <= u'f' ? c - u'a' + 10
                       : c >= u'A' && c <= u'F' ? c - u'A' + 10 : 0;
        value = value * 16 + digit;
    }
    // The cast keeps the low 16 bits, so with more than four digits only the last four count.
    return static_cast<char16_t>(value);
}

}  // namespace browser

#include "vexo/player/audio/VXLyricParse.h"

#include <cctype>

#include "platform/base/Utf16.h"
#include "vexo/foundation/StringExtensions.h"
#include "vexo/foundation/VXLog.h"

namespace vexo {

namespace {

constexpr uint32_t kLogArea = 0x200000;

// Splits at every newline character (LF, VT, FF, CR, NEL, LS, PS); CR LF leaves an empty line between.
std::vector<std::string_view> splitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0, i = 0;
    while (i < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        std::size_t width = 0;
        if (c >= 0x0A && c <= 0x0D)
            width = 1;
        else if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x85)
            width = 2;
        else if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
                 (static_cast<unsigned char>(text[i + 2]) == 0xA8 ||
                  static_cast<unsigned char>(text[i + 2]) == 0xA9))
            width = 3;
        if (width == 0) {
            ++i;
            continue;
        }
        lines.push_back(text.substr(start, i - start));
        i += width;
        start = i;
    }
    lines.push_back(text.substr(start));
    return lines;
}

bool containsTagIgnoringCase(std::string_view line, std::string_view tag) {
    if (line.size() < tag.size()) return false;
    for (std::size_t i = 0; i + tag.size() <= line.size(); ++i) {
        std::size_t k = 0;
        while (k < tag.size() && std::tolower(static_cast<unsigned char>(line[i + k])) == tag[k]) ++k;
        if (k == tag.size()) return true;
    }
    return false;
}

}  // namespace

VXLyricParse::VXLyricParse() { _results.reserve(68); }

void VXLyricParse::setLyric(std::string lyric) {
    _lyric = std::move(lyric);
    parse();
}

void VXLyricParse::setResults(std::vector<VXLyricParseItem> results) {
    _results = std::move(results);
}

void VXLyricParse::parse() {
    _results.clear();
    _author.reset();
    _album.reset();
    _title.reset();
    struct Tag {
        std::string_view marker;
        std::optional<std::string>* value;
    };
    const Tag tags[] = {{"[ar:", &_author}, {"[al:", &_album}, {"[ti:", &_title}};
    for (std::string_view line : splitLines(_lyric)) {
        bool information = false;
        for (const Tag& tag : tags) {
            if (!containsTagIgnoringCase(line, tag.marker)) continue;
            *tag.value = StringVXAdditions::substringBetweenString(line, ":", "]");
            information = true;
            break;
        }
        if (information) continue;
        // The first decisive character decides: a digit before any "t", "a" or "]" makes a timed line, so
        // a plain line with a number in it ("Chorus 2") is kept, at the time its digits give.
        if (detectTypeForString(line, 0) == 4)
            _results.push_back({StringLyric::lyricTime(line), std::string(line)});
    }
}

int32_t VXLyricParse::additionalInfoCount() const {
    return (_title ? 1 : 0) + (_author ? 1 : 0) + (_album ? 1 : 0);
}

int32_t VXLyricParse::count() const { return static_cast<int32_t>(_results.size()) + additionalInfoCount(); }

std::vector<std::string> VXLyricParse::lyricStrings() const {
    std::vector<std::string> lines;
    lines.reserve(static_cast<std::size_t>(count()));
    for (const auto* value : {&_title, &_author, &_album})
        if (*value) lines.push_back(**value);
    for (const auto& item : _results) lines.push_back(item.strLyric);
    return lines;
}

int32_t VXLyricParse::indexForPlaybackTime(double seconds) const {
    if (_results.empty()) return kVXLyricNotFound;
    // A binary search over the lines as stored; between two line times it ends on whichever neighbour it
    // probed last. Line times are compared in single precision.
    int64_t low = 0;
    int64_t high = static_cast<int64_t>(_results.size()) - 1;
    int64_t middle = 0;
    while (low <= high) {
        middle = (low + high) / 2;
        const float lineTime = static_cast<float>(_results[static_cast<std::size_t>(middle)].playbackTime);
        if (seconds < lineTime)
            high = middle - 1;
        else if (seconds > lineTime)
            low = middle + 1;
        else
            break;
    }
    return static_cast<int32_t>(middle) + additionalInfoCount();
}

double VXLyricParse::playbackTimeForIndex(int32_t index) const {
    if (_results.empty()) return 0;
    // Taken unsigned, an index on an information line (or before them) lies past the end like one after the
    // last line: both give the last line's time.
    uint32_t k = static_cast<uint32_t>(index) - static_cast<uint32_t>(additionalInfoCount());
    if (k >= _results.size()) k = static_cast<uint32_t>(_results.size() - 1);
    return _results[k].playbackTime;
}

int32_t VXLyricParse::detectTypeForString(std::string_view text, int32_t fromIndex) {
    const std::u16string units = platform::utf8ToUtf16(text);
    for (std::size_t i = fromIndex < 0 ? 0 : static_cast<std::size_t>(fromIndex); i < units.size(); ++i) {
        const char16_t c = units[i];
        if (c >= u'0' && c <= u'9') return 4;
        if (c == u't') return 1;
        if (c == u'a') {
            if (i + 1 == units.size()) break;
            // "ar" artist, "al" album, any other "a" an information tag of no known kind.
            return units[i + 1] == u'r' ? 2 : units[i + 1] == u'l' ? 3 : 1;
        }
        if (c == u']') break;
    }
    VXLOG_ERROR(kLogArea, "failed 2 find author or album");
    return 0;
}

}  // namespace vexo

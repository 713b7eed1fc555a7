#include "vexo/player/audio/VXLyricParse.h"

#include <algorithm>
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

// Whether the line begins, after blanks (and a byte-order mark), with a time tag: "[", digits, ":".
bool beginsWithTimeTag(std::string_view line) {
    std::size_t i = line.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i >= line.size() || line[i] != '[') return false;
    std::size_t digits = 0;
    for (++i; i < line.size() && std::isdigit(static_cast<unsigned char>(line[i])); ++i) ++digits;
    return digits > 0 && i < line.size() && line[i] == ':';
}

// The words of a timed line: what follows its leading blanks, byte-order mark and time tags
// ("[00:12.34][01:30.00]words" shows "words").
std::string_view wordsOf(std::string_view line) {
    std::size_t i = line.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
    for (;;) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        if (i >= line.size() || line[i] != '[') break;
        std::size_t j = i + 1;
        while (j < line.size() && (std::isdigit(static_cast<unsigned char>(line[j])) || line[j] == ':' ||
                                   line[j] == '.'))
            ++j;
        if (j == i + 1 || j >= line.size() || line[j] != ']') break;
        i = j + 1;
    }
    return line.substr(i);
}

}  // namespace

void VXLyricParse::setLyric(std::string lyric) {
    _lyric = std::move(lyric);
    parse();
}

void VXLyricParse::setResults(std::vector<VXLyricParseItem> results) {
    _results = std::move(results);
    sortByTime();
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
        // A digit anywhere decides the kind, so plain lines with numbers ("Chorus 2") are told apart by
        // where the line starts.
        if (detectTypeForString(line, 0) == 4 && beginsWithTimeTag(line))
            _results.push_back({StringLyric::lyricTime(line), std::string(line)});
    }
    sortByTime();
}

void VXLyricParse::sortByTime() {
    _byTime.resize(_results.size());
    for (std::size_t i = 0; i < _byTime.size(); ++i) _byTime[i] = i;
    std::stable_sort(_byTime.begin(), _byTime.end(), [this](std::size_t a, std::size_t b) {
        return _results[a].playbackTime < _results[b].playbackTime;
    });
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
    for (const auto& item : _results) lines.emplace_back(wordsOf(item.strLyric));
    return lines;
}

int32_t VXLyricParse::indexForPlaybackTime(double seconds) const {
    if (_results.empty()) return kVXLyricNotFound;
    // The first line in time order whose time is past `seconds`; the one before it is being sung.
    auto after = std::upper_bound(_byTime.begin(), _byTime.end(), seconds,
                                  [this](double t, std::size_t i) { return t < _results[i].playbackTime; });
    const std::size_t line = after == _byTime.begin() ? _byTime.front() : *(after - 1);
    return static_cast<int32_t>(line) + additionalInfoCount();
}

double VXLyricParse::playbackTimeForIndex(int32_t index) const {
    if (_results.empty()) return 0;
    const int64_t k = static_cast<int64_t>(index) - additionalInfoCount();
    if (k < 0) return _results.front().playbackTime;
    if (k >= static_cast<int64_t>(_results.size())) return _results.back().playbackTime;
    return _results[static_cast<std::size_t>(k)].playbackTime;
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

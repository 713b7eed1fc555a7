#pragma once
// Timed lyric texts: the information tags ([ti:], [ar:], [al:]) and the lines that begin with a time tag
// ([mm:ss.xx]) become the display lines of the audio screen, with the mapping between a playback time and
// the display line being sung. Display lines are numbered from 0: title, artist and album when present,
// then the timed lines in file order. Main thread only.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vexo {

// The platform's not-found index, answered when there is no timed line.
inline constexpr int32_t kVXLyricNotFound = 2147483647;

struct VXLyricParseItem {
    double playbackTime = 0;  // whole seconds, from the line's first time tag
    std::string strLyric;     // the source line as it stands, time tags included
};

class VXLyricParse {
public:
    VXLyricParse();
    static std::shared_ptr<VXLyricParse> create() { return std::make_shared<VXLyricParse>(); }

    // Stores the text and parses it at once.
    void setLyric(std::string lyric);
    const std::string& lyric() const { return _lyric; }
    // Rebuilds the timed lines and the information tags from the stored text.
    void parse();

    const std::vector<VXLyricParseItem>& results() const { return _results; }
    void setResults(std::vector<VXLyricParseItem> results);
    const std::optional<std::string>& author() const { return _author; }
    const std::optional<std::string>& title() const { return _title; }
    const std::optional<std::string>& album() const { return _album; }

    int32_t additionalInfoCount() const;
    int32_t count() const;
    // The display lines: the information values, then each timed line as it stands, time tags included.
    std::vector<std::string> lyricStrings() const;
    // The display line for `seconds`, found by a binary search over the timed lines in file order: a line
    // of that time, else the neighbour the search probed last; kVXLyricNotFound without timed lines.
    int32_t indexForPlaybackTime(double seconds) const;
    // The time of a display line. An index on an information line, or outside the lines, gives the last
    // timed line's time; 0 without timed lines.
    double playbackTimeForIndex(int32_t index) const;
    // The kind of line from `fromIndex` (UTF-16 units): 4 a time tag starts, 1 to 3 an information tag,
    // 0 undecided (logged).
    static int32_t detectTypeForString(std::string_view text, int32_t fromIndex);

private:
    std::vector<VXLyricParseItem> _results;  // in file order
    std::string _lyric;
    std::optional<std::string> _author;
    std::optional<std::string> _title;
    std::optional<std::string> _album;
};

}  // namespace vexo

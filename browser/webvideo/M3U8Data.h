#pragma once
// An HLS play list as the downloader keeps it: the head lines before the first media entry, the entries
// (each its tag lines and its URI line last) and the tail lines after them. The download replaces each
// finished entry's URI by its local address and writes the list back.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace browser {

class M3U8Section {
public:
    static std::shared_ptr<M3U8Section> initWithArray(std::vector<std::string> lines);
    explicit M3U8Section(std::vector<std::string> lines) : _section(std::move(lines)) {}

    // The URI line (the last one).
    const std::string& videoUrl() const { return _section.back(); }
    std::string serialize() const;
    // The URI of a variant entry (one with a "#EXT-X-STREAM-INF" line), else nullopt.
    std::optional<std::string> embedM3u8Section() const;
    void replaceUrl(const std::string& url) { _section.back() = url; }
    const std::vector<std::string>& section() const { return _section; }

private:
    std::vector<std::string> _section;
};

class M3U8Data {
public:
    static std::shared_ptr<M3U8Data> initWithm3u8String(std::string_view text);
    // Reads "index.m3u8" of the folder; null when it cannot be read as UTF-8.
    static std::shared_ptr<M3U8Data> deserializem3u8DataWithPath(const std::string& folder);

    // The URI of each entry, in order; built on the first call and then kept.
    const std::vector<std::string>& downloadUrls();
    // For a master list, the variant to follow: the first whose URI holds "mp4", else the last entry's.
    std::optional<std::string> embedM3u8Url() const;
    void deleteContentFromIndex(std::size_t index);
    void replaceUrlAtIndex(const std::string& url, std::size_t index);
    bool isLive() const { return _isLive; }
    std::size_t sectionCount() const { return m3u8Groups.size(); }

    // The list's text: head, entries, tail, joined by line feeds, no final line feed.
    std::string serializedText() const;
    // Writes the text atomically to "index.m3u8" in the folder / to the file; false when it fails.
    bool serializem3u8DataWithPath(const std::string& folder) const;
    bool serializem3u8Data(const std::string& file) const;

    std::vector<std::string> m3u8Tail;
    std::vector<std::string> m3u8Title;
    std::vector<std::shared_ptr<M3U8Section>> m3u8Groups;

private:
    void parseM3U8Content(std::string_view text);

    std::optional<std::vector<std::string>> _allVideoUrls;
    bool _isLive = true;
};

}  // namespace browser

/*
 * Splits an M3U8 playlist into head lines, entries and tail lines, lets callers change the
 * entries, and joins the parts into text again. An entry is a group of tag lines with the address
 * line that ends them, so removing it takes its tags along. The list of addresses is built on
 * first use and then kept beside the entries. Saving and loading use the file "index.m3u8" in a
 * given folder.
 */
#include "browser/webvideo/M3U8Data.h"

#include <algorithm>

#include "platform/base/Data.h"
#include "platform/base/Utf16.h"
#include "platform/foundation/FileManager.h"

namespace browser {

namespace {

// Only the line is folded to upper case, so the prefix must be given in upper case: "#extinf:10,"
// matches "#EXTINF".
bool startsWithUpper(std::string_view line, std::string_view prefix) {
    if (line.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = line[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c != prefix[i]) return false;
    }
    return true;
}

// Line breaks go between lines only, so callers add their own before the next part.
std::string join(const std::vector<std::string>& lines) {
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i) text += '\n';
        text += lines[i];
    }
    return text;
}

}  // namespace

std::shared_ptr<M3U8Section> M3U8Section::initWithArray(std::vector<std::string> lines) {
    return std::make_shared<M3U8Section>(std::move(lines));
}

std::string M3U8Section::serialize() const { return join(_section); }

// A group counts as a variant stream when it has a stream tag, here matched with case; the result
// is then the group's address, otherwise nullopt.
std::optional<std::string> M3U8Section::embedM3u8Section() const {
    for (const auto& line : _section)
        if (line.rfind("#EXT-X-STREAM-INF", 0) == 0) return videoUrl();
    return std::nullopt;
}

std::shared_ptr<M3U8Data> M3U8Data::initWithm3u8String(std::string_view text) {
    auto data = std::make_shared<M3U8Data>();
    data->parseM3U8Content(text);
    return data;
}

void M3U8Data::parseM3U8Content(std::string_view text) {
    _isLive = true;
    std::vector<std::string> pending;
    std::size_t start = 0;
    while (start <= text.size()) {
        // Either character ends a line, so "\r\n" gives an empty line in between, which is dropped
        // below. Without a final break, end becomes the text's size and start moves past it, which
        // ends the loop.
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) end = text.size();
        std::string line(text.substr(start, end - start));
        start = end + 1;
        if (line.empty()) continue;
        if (startsWithUpper(line, "#")) {
            // Tags before the first entry form the head; later ones wait in front of the next entry's URI
            // (key and discontinuity tags keep their place) and end in the tail when no entry follows.
            if (m3u8Groups.empty() && pending.empty() && !startsWithUpper(line, "#EXTINF") &&
                !startsWithUpper(line, "#EXT-X-STREAM-INF"))
                m3u8Title.push_back(std::move(line));
            else
                pending.push_back(std::move(line));
            continue;
        }
        // A line without "#" closes the entry: "#EXTM3U", "#EXTINF:10,", "a.ts", "#EXT-X-ENDLIST"
        // give one head line, one entry of two lines and one tail line, and the list is not live.
        pending.push_back(std::move(line));
        m3u8Groups.push_back(M3U8Section::initWithArray(std::move(pending)));
        // A moved-from vector has no guaranteed content, so it is emptied before the next entry.
        pending.clear();
    }
    for (auto& line : pending) {
        if (line == "#EXT-X-ENDLIST") _isLive = false;
        m3u8Tail.push_back(std::move(line));
    }
}

// Once built, the list is not refreshed by replaceUrlAtIndex: a caller that needs the addresses
// from before a replacement must call this first.
const std::vector<std::string>& M3U8Data::downloadUrls() {
    if (!_allVideoUrls) {
        _allVideoUrls.emplace();
        for (const auto& group : m3u8Groups) _allVideoUrls->push_back(group->videoUrl());
    }
    return *_allVideoUrls;
}

std::optional<std::string> M3U8Data::embedM3u8Url() const {
    for (const auto& group : m3u8Groups) {
        auto variant = group->embedM3u8Section();
        if (!variant) continue;
        std::string lower = *variant;
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        // The first variant with "mp4" in its address, in upper or lower case, wins; failing that,
        // the last entry decides, and gives nullopt when it is no variant.
        if (lower.find("mp4") != std::string::npos) return variant;
    }
    if (m3u8Groups.empty()) return std::nullopt;
    return m3u8Groups.back()->embedM3u8Section();
}

void M3U8Data::deleteContentFromIndex(std::size_t index) {
    if (index >= m3u8Groups.size()) return;
    m3u8Groups.erase(m3u8Groups.begin() + static_cast<std::ptrdiff_t>(index));
    // Only this entry's address goes: the addresses stay in step with the entries, also where several
    // entries name the same file (byte ranges of one file).
    if (_allVideoUrls && index < _allVideoUrls->size())
        _allVideoUrls->erase(_allVideoUrls->begin() + static_cast<std::ptrdiff_t>(index));
}

void M3U8Data::replaceUrlAtIndex(const std::string& url, std::size_t index) {
    // Changes the entry alone; an index past the end is ignored.
    if (index < m3u8Groups.size()) m3u8Groups[index]->replaceUrl(url);
}

std::string M3U8Data::serializedText() const {
    std::string text = join(m3u8Title);
    for (const auto& group : m3u8Groups) text += "\n" + group->serialize();
    for (const auto& line : m3u8Tail)
        if (!line.empty()) text += "\n" + line;
    return text;
}

bool M3U8Data::serializem3u8DataWithPath(const std::string& folder) const {
    return serializem3u8Data(folder + "/index.m3u8");
}

bool M3U8Data::serializem3u8Data(const std::string& file) const {
    std::string text = serializedText();
    return platform::FileManager::writeToFile(platform::Data::fromString(text), file, true);
}

std::shared_ptr<M3U8Data> M3U8Data::deserializem3u8DataWithPath(const std::string& folder) {
    auto bytes = platform::FileManager::contentsAtPath(folder + "/index.m3u8");
    // A missing file and text that is not valid UTF-8 both give null, while an empty file gives a
    // playlist without entries.
    if (!bytes) return nullptr;
    std::string text = bytes->toString();
    if (!platform::isValidUtf8(text)) return nullptr;
    return initWithm3u8String(text);
}

}  // namespace browser

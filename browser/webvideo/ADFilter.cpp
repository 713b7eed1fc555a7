/*
 * Removes a list of words from a text; the optional overload hands the packaged list to the
 * two-argument one, which takes a list from the caller.
 */
#include "browser/webvideo/ADFilter.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/PropertyList.h"

namespace browser {

const std::vector<std::string>& ADFilter::filterEntries() {
    // Filled on the first call and kept, so a list that could not be read stays empty for the rest
    // of the run.
    static const std::vector<std::string> entries = [] {
        std::vector<std::string> out;
        std::string path = platform::Bundle::mainBundle()->pathForResource(
            "ADFilterResources.bundle/plist/ADFilter", "plist");
        auto list = path.empty() ? std::nullopt : platform::PropertyList::readFile(path);
        if (list)
            if (const auto* array = list->arrayValue())
                for (const auto& item : *array)
                    if (const std::string* text = item.string()) out.push_back(*text);
        return out;
    }();
    return entries;
}

std::string ADFilter::filteredString(const std::string& text, const std::vector<std::string>& entries) {
    std::string out = text;
    for (const std::string& entry : entries) {
        // An empty entry would match without moving on, and the loop below would not end.
        if (entry.empty()) continue;
        std::string next;
        std::size_t from = 0;
        // Pieces joined by a removal are not searched again for the same entry: taking "ab" out of
        // "aabb" leaves "ab".
        for (std::size_t at = out.find(entry); at != std::string::npos; at = out.find(entry, from)) {
            next.append(out, from, at - from);
            from = at + entry.size();
        }
        next.append(out, from, std::string::npos);
        out = std::move(next);
    }
    return out;
}

std::optional<std::string> ADFilter::filteredString(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    return filteredString(*text, filterEntries());
}

}  // namespace browser

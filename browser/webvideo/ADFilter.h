#pragma once
// Strips advertisement words from a page title before it becomes a download name. The words come from
// the package's "ADFilterResources.bundle/plist/ADFilter.plist" (an array of strings), read once per run.
#include <optional>
#include <string>
#include <vector>

namespace browser {

class ADFilter {
public:
    // The text with every filter entry removed, entry by entry in list order (case-sensitive; blanks
    // around removed words stay). A missing or empty list leaves the text as it is.
    static std::optional<std::string> filteredString(const std::optional<std::string>& text);
    static std::string filteredString(const std::string& text, const std::vector<std::string>& entries);
    static const std::vector<std::string>& filterEntries();
};

}  // namespace browser

#pragma once
// Reads a page's HTML for its video: the first "video" element under the body, its "src", else the
// "src" of the first "source" element inside it. A relative address is resolved against the document's
// base (its "base" element, else the page address) so that it can be downloaded and played.
#include <optional>
#include <string>

namespace browser {

class PageVideoSource {
public:
    // The video address of the HTML (UTF-8), or nullopt when the page has none; parse errors are ignored.
    static std::optional<std::string> firstVideoSource(const std::string& html,
                                                       const std::string& pageAddress);
};

}  // namespace browser

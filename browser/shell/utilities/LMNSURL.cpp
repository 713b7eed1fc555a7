/*
 * Turns text into a URL with a source tag; the platform parser decides what is valid.
 */
#include "browser/shell/utilities/LMNSURL.h"

namespace browser {

std::optional<LMNSURL> LMNSURL::URLWithString(std::string_view text) {
    if (text.empty()) return std::nullopt;
    std::optional<platform::URL> url = platform::URL::URLWithString(text);
    if (!url) return std::nullopt;
    return LMNSURL(std::move(*url));
}

}  // namespace browser

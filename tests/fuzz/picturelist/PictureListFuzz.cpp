// Feeds arbitrary text to the picture-list parser. Each picture comes from one ";"-separated entry, so no
// address holds ";" or "||size:", there are never more pictures than entries, and every size is a finite
// whole number of pixels. The same text always parses the same way.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "browser/reader/RSSImage.h"

namespace {
bool wholeNumber(float value) { return std::isfinite(value) && std::nearbyint(value) == value; }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const browser::ArticleImageList images = browser::getRSSImage(text);

    std::size_t entries = 1;
    for (char c : text) entries += c == ';';
    if (images.size() > entries) std::abort();
    for (const auto& image : images) {
        if (!image) std::abort();
        const std::string& url = image->imgUrl();
        if (url.find(';') != std::string::npos || url.find("||size:") != std::string::npos) std::abort();
        if (!wholeNumber(image->size().width) || !wholeNumber(image->size().height)) std::abort();
    }
    const browser::ArticleImageList again = browser::getRSSImage(text);
    if (again.size() != images.size()) std::abort();
    for (std::size_t i = 0; i < images.size(); ++i)
        if (again[i]->imgUrl() != images[i]->imgUrl() || !(again[i]->size() == images[i]->size())) std::abort();
    return 0;
}

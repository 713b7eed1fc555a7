#include "browser/reader/RSSImage.h"

#include <cstdlib>
#include <string_view>

namespace browser {
namespace {

// The pieces between separators, empty ones included.
std::vector<std::string_view> split(std::string_view text, std::string_view separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t at = text.find(separator, start);
        if (at == std::string_view::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, at - start));
        start = at + separator.size();
    }
}

// The integer value of a decimal text as the platform's string reads it (leading blanks and sign, 0 without
// digits).
float integerValue(std::string_view text) {
    return static_cast<float>(std::strtoll(std::string(text).c_str(), nullptr, 10));
}

}  // namespace

ArticleImageList getRSSImage(const std::string& text) {
    ArticleImageList images;
    images.reserve(10);
    for (std::string_view part : split(text, ";")) {
        if (part.empty()) continue;
        const auto pieces = split(part, "||size:");
        if (pieces.size() == 2) {
            const auto size = split(pieces[1], "*");
            if (size.size() == 2)
                images.push_back(ArticleImage::create(std::string(pieces[0]),
                                                      {integerValue(size[0]), integerValue(size[1])}));
        } else if (pieces.size() == 1 && pieces[0] == "*") {
            images.push_back(ArticleImage::create("*", {0, 0}));
        }
    }
    return images;
}

std::shared_ptr<ArticleImage> getArticleImage(const std::string& text) {
    return ArticleImage::create(text, {320, 480});
}

}  // namespace browser

/*
 * Turns the picture-list text into picture references by splitting it three times: into entries,
 * then into address and size, then into width and height.
 */
#include "browser/reader/RSSImage.h"

#include <cstdlib>
#include <string_view>

#include "platform/base/AsciiText.h"

namespace browser {
namespace {

// The integer value of a decimal text as the platform's string reads it (leading blanks and sign, 0 without
// digits).
float integerValue(std::string_view text) {
    // The slice is copied into a string first because strtoll reads up to a terminating zero,
    // which a slice of a longer text lacks.
    return static_cast<float>(std::strtoll(std::string(text).c_str(), nullptr, 10));
}

}  // namespace

ArticleImageList getRSSImage(const std::string& text) {
    ArticleImageList images;
    images.reserve(10);
    for (std::string_view part : platform::splitText(text, ";")) {
        if (part.empty()) continue;
        const auto pieces = platform::splitText(part, "||size:");
        if (pieces.size() == 2) {
            const auto size = platform::splitText(pieces[1], "*");
            // "a.jpg||size:640*480" becomes a.jpg at 640 x 480, while "a.jpg||size:640" has one
            // part here and adds nothing.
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

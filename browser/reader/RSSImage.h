#pragma once
// The reader server's picture-list text as picture references.
#include <memory>
#include <string>
#include <vector>

#include "browser/reader/ArticleImage.h"

namespace browser {

using ArticleImageList = std::vector<std::shared_ptr<ArticleImage>>;

// "addr||size:W*H;*;..." in order: a sized entry is a picture of that size, a lone "*" a placeholder of
// 0 x 0; every other entry, and every empty one, is skipped.
ArticleImageList getRSSImage(const std::string& text);
// The text as the address of one 320 x 480 picture.
std::shared_ptr<ArticleImage> getArticleImage(const std::string& text);

}  // namespace browser

/*
 * Computes the bounding rectangle of two layout rectangles from their outer edges.
 */
#include "browser/reader/ArticleLayoutRecords.h"

#include <algorithm>

namespace browser {

// {0,0,10,10} with {20,5,10,10} gives {0,0,30,15}; an all-zero rectangle still pulls in the
// origin.
LayoutRect LayoutRect::unionWith(const LayoutRect& other) const {
    const float left = std::min(x, other.x);
    const float top = std::min(y, other.y);
    const float right = std::max(x + width, other.x + other.width);
    const float bottom = std::max(y + height, other.y + other.height);
    return {left, top, right - left, bottom - top};
}

}  // namespace browser

/*
 * Builds a picture's display record by scaling its recorded size to the tighter of two bounds; a
 * null image yields an empty address and a zero size.
 */
#include "browser/reader/detail/RSSCTImage.h"

#include <algorithm>
#include <cmath>

#include "platform/base/Format.h"
#include "platform/base/Log.h"

namespace browser {

std::shared_ptr<RSSCTImage> RSSCTImage::initWithRSSImage(std::shared_ptr<ArticleImage> image, long offset,
                                                         double maxWidth, double maxHeight) {
    auto out = std::make_shared<RSSCTImage>();
    ArticleImageSize recorded = image ? image->size() : ArticleImageSize{};
    out->_origSize = {recorded.width, recorded.height};
    out->_url = image ? image->imgUrl() : std::string();
    out->_offset = offset;
    double fw = recorded.width != 0 ? maxWidth / recorded.width : 1;
    double fh = recorded.height != 0 ? maxHeight / recorded.height : 1;
    // The smaller factor makes both sides fit: 640 × 400 in 320 × 300 gives 0.5 and 0.75, hence
    // 320 × 200. Factors above 1 are kept, so 100 × 50 in 200 × 200 grows to 200 × 100.
    double scale = std::min(fw, fh);
    out->_size = {std::floor(recorded.width * scale), std::floor(recorded.height * scale)};
    // Moved last, since the size and address above are read through this pointer.
    out->_rawImage = std::move(image);
    platform::log::debug(
        "{}", platform::stringWithFormat("RSSCTImage.init %u, %@, [%f, %f], [%f, %f]", offset, out->_url,
                                         maxWidth, maxHeight, out->_size.width, out->_size.height));
    return out;
}

}  // namespace browser

/*
 * Fits a picture to the view's frame by scaling and cropping it, and keeps the result in the URL
 * cache. A local lookup or a finished download leads to prepareAndShow, which takes its geometry
 * from detailImageCut, stores the copy with its scale and shows it. The frame has to be final
 * before either path runs, because its size is part of the cache address.
 */
#include "browser/microblog/views/WeiBoDetailImageView.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "browser/shell/HIURLCache.h"
#include "platform/base/Data.h"
#include "platform/ui/Image.h"

namespace microblog {
namespace {

std::shared_ptr<platform::Image> cachedImage(const std::string& url) {
    if (url.empty()) return nullptr;
    auto cache = browser::HIURLCache::sharedHIURLCache();
    if (!cache->isCached(url)) return nullptr;
    auto data = cache->cachedDataForURL(url);
    return data ? platform::Image::imageWithData(*data) : nullptr;
}

}  // namespace

DetailImageCut detailImageCut(platform::Size p, platform::Size f) {
    DetailImageCut out;
    if (p.width <= 0 || p.height <= 0) return out;
    if (f.width > p.width && f.height > p.height) {
        // The smaller ratio keeps the enlarged picture whole: 200x100 in a 400x400 frame gets
        // scale 2 and a 400x200 window.
        out.scale = std::min(f.width / p.width, f.height / p.height);
        out.cut = {0, 0, p.width * out.scale, p.height * out.scale};
        return out;
    }
    if (f.width < p.width && f.height < p.height) {
        // The larger ratio makes the shrunk picture cover the frame: 800x400 in 400x300 gives
        // max(0.5, 0.75) = 0.75, so 600x300, and x = 100 trims both sides equally.
        out.scale = std::max(f.width / p.width, f.height / p.height);
        const double scaledWidth = p.width * out.scale;
        const double x = scaledWidth > f.width ? std::floor((scaledWidth - f.width) / 2) : 0;
        out.cut = {x, 0, f.width, f.height};
    } else if (f.width < p.width) {
        // Too wide but not too tall: the middle is kept unscaled. For 800x200 in 400x300, x is 200
        // and the height is clamped below to 200.
        out.cut = {std::floor((p.width - f.width) / 2), 0, f.width, f.height};
    } else {
        out.cut = {0, 0, f.width, f.height};
    }
    // The window never reaches past the scaled picture.
    const double w = p.width * out.scale, h = p.height * out.scale;
    out.cut.size.width = std::min(out.cut.size.width, w - out.cut.origin.x);
    out.cut.size.height = std::min(out.cut.size.height, h - out.cut.origin.y);
    return out;
}

std::string WeiBoDetailImageView::preparedAddress(const std::string& url, platform::Size frame) {
    char size[64];
    std::snprintf(size, sizeof size, "%.0f%.0f", frame.width, frame.height);
    return url + "detail" + size;
}

void WeiBoDetailImageView::setDefaultImage() { setImage(platform::Image::imageNamed("pic_default.png")); }

bool WeiBoDetailImageView::setImageFromLocalWithUrl(const std::string& url) {
    const std::string prepared = preparedAddress(url, frame().size);
    if (auto copy = cachedImage(prepared)) {
        auto cache = browser::HIURLCache::sharedHIURLCache();
        if (auto scale = cache->cachedDataForURL(prepared + "scale"))
            _fScale = std::atof(scale->toString().c_str());
        setImage(std::move(copy));
        return true;
    }
    _bLoadedFromMiddle = false;
    if (auto large = cachedImage(url)) {
        prepareAndShow(large, url);
        return true;
    }
    if (auto middle = cachedImage(_strMiddlePicUrl)) {
        _bLoadedFromMiddle = true;
        // The middle picture is stored under the large picture's address, so the next lookup for
        // the same url and frame finds it as the prepared copy.
        prepareAndShow(middle, url);
        return true;
    }
    return false;
}

void WeiBoDetailImageView::showImage(std::shared_ptr<platform::Image> picture) {
    if (picture) prepareAndShow(picture, strUrl());
}

void WeiBoDetailImageView::prepareAndShow(const std::shared_ptr<platform::Image>& picture,
                                          const std::string& url) {
    const DetailImageCut cut = detailImageCut(picture->size(), frame().size);
    std::shared_ptr<platform::Image> result = picture;
    if (cut.scale != 1)
        result =
            result->scaledToSize({picture->size().width * cut.scale, picture->size().height * cut.scale});
    const double s = result->scale();
    // The window is in points, so it is multiplied by the image's own scale: at scale 2, x = 100
    // crops from 200.
    result = result->croppedToRect(
        {cut.cut.origin.x * s, cut.cut.origin.y * s, cut.cut.size.width * s, cut.cut.size.height * s});
    // A failed crop leaves _fScale, the cache and the shown image as they were.
    if (!result) return;
    _fScale = cut.scale;
    const std::string prepared = preparedAddress(url, frame().size);
    auto cache = browser::HIURLCache::sharedHIURLCache();
    cache->storeData(result->jpegData(1.0), prepared);
    char scale[32];
    std::snprintf(scale, sizeof scale, "%g", cut.scale);
    cache->storeData(platform::Data::fromString(scale), prepared + "scale");
    setImage(std::move(result));
}

}  // namespace microblog

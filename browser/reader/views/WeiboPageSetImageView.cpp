#include "browser/reader/views/WeiboPageSetImageView.h"

#include <cstdio>

#include "browser/reader/gif/GifVideo.h"
#include "browser/reader/gif/PlayerView.h"
#include "browser/shell/HIURLCache.h"
#include "browser/shell/categories/ImageExtra.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Color.h"
#include "platform/ui/Image.h"

namespace browser {

WeiboPageSetImageView::~WeiboPageSetImageView() {
    if (_operationQueue) _operationQueue->cancelAllOperations();
}

void WeiboPageSetImageView::initWithFrame(const platform::Rect& frame) {
    UrlImageView::initWithFrame(frame);
    _operationQueue = platform::OperationQueue::create("WeiboPageSetImageView cuts", 1);
}

std::string WeiboPageSetImageView::cutKey(const std::string& url, platform::Size box) {
    char size[96];
    std::snprintf(size, sizeof size, ".%f%f", box.width, box.height);
    return url + "pageset" + size;
}

std::string WeiboPageSetImageView::getNewUrlWithStrUrl(const std::string& url) const {
    return cutKey(url, frame().size);
}

platform::Size WeiboPageSetImageView::coveringSize(platform::Size image, platform::Size box) {
    if (image.width / box.width > image.height / box.height)
        return {image.width * box.height / image.height, box.height};
    return {box.width, image.height * box.width / image.width};
}

platform::Rect WeiboPageSetImageView::frameOfImageWillClipsByImageSize(platform::Size target, platform::Size box) {
    const double x = target.width > box.width ? (target.width - box.width) * 0.5 : 0;
    return {x, 0, box.width, box.height};
}

bool WeiboPageSetImageView::setImageFromLocalWithUrl(const std::string& url) {
    _bNeedHandle = true;
    if (url.empty()) return false;
    auto cache = HIURLCache::sharedHIURLCache();
    std::optional<platform::Data> data;
    const std::string key = getNewUrlWithStrUrl(url);
    if (cache->isCached(key)) {
        data = cache->cachedDataForURL(key);
        _bNeedHandle = false;  // already cut for this box
    } else if (cache->isCached(url)) {
        data = cache->cachedDataForURL(url);
    }
    if (!data) return false;
    if (auto image = platform::Image::imageWithData(*data)) {
        showImage(std::move(image));
        return true;
    }
    // Data the still decoder cannot read plays as an animation when it is a GIF.
    if (!isGifAddress(url)) return false;
    auto player = PlayerView::create(frame());
    if (!player) return false;
    addSubview(player);
    VideoSource* source = VideoSourceCreate(*data);
    auto video = GifVideo::initWithSource(source, player->context());
    VideoSourceRelease(source);
    if (auto placeholder = viewWithTag(kPlaceholderTag)) placeholder->removeFromSuperview();
    if (!video) return false;
    player->startAnimation(video);
    return true;
}

void WeiboPageSetImageView::showImage(std::shared_ptr<platform::Image> image) {
    if (!_bNeedHandle) {
        _fScale = HIURLCache::sharedHIURLCache()->getCachedImageScaleWithUrl(getNewUrlWithStrUrl(strUrl()));
        display(std::move(image));
        return;
    }
    _operationQueue->cancelAllOperations();
    if (!image) return;
    // The box and the key are taken now, on the main thread; the cut runs on the queue.
    const platform::Size box = frame().size;
    const std::string key = cutKey(strUrl(), box);
    std::weak_ptr<WeiboPageSetImageView> weak = std::static_pointer_cast<WeiboPageSetImageView>(sharedView());
    // The scale kept with the cut is the view's own, as last read back with a cut picture.
    const float scale = _fScale;
    _operationQueue->addOperationWithBlock([weak, image, box, key, scale] {
        if (!(box.width > 0) || !(box.height > 0)) return;
        const platform::Size target = coveringSize(image->size(), box);
        auto cut = ImageExtra::rescaleAndcropImageWithRescaleSize(*image, target, frameOfImageWillClipsByImageSize(target, box));
        if (!cut) return;
        platform::RunLoop::main().post([weak, cut] {
            if (auto view = weak.lock()) view->handelImageFinished(cut);
        });
        auto cache = HIURLCache::sharedHIURLCache();
        cache->storeData(cut->jpegData(1.0), key);
        cache->saveCachedImageScale(scale, key);
    });
}

void WeiboPageSetImageView::handelImageFinished(const std::shared_ptr<platform::Image>& image) {
    // A cut made for an earlier box size is dropped.
    const platform::Size box = frame().size;
    if (image->size().width != box.width || image->size().height != box.height) return;
    display(image);
}

void WeiboPageSetImageView::display(std::shared_ptr<platform::Image> image) {
    if (auto placeholder = viewWithTag(kPlaceholderTag)) placeholder->removeFromSuperview();
    setBackgroundColor(platform::Color::clearColor());
    setImage(std::move(image));
}

void WeiboPageSetImageView::cancelOpreationQueue() { _operationQueue->cancelAllOperations(); }

void WeiboPageSetImageView::waitUntilCutsAreDone() { _operationQueue->waitUntilAllOperationsAreFinished(); }

}  // namespace browser

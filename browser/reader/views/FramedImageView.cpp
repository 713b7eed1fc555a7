/*
 * Shows one picture in a white border with a shadow strip below, fed by a middle and a large
 * address. The address setters note what the cache already holds, and loadImage picks an address
 * from those flags. When the image view reports an arrival, the flags are updated, the delegate
 * hears of it, a GIF gets a player laid over the still picture, and touches are enabled half a
 * second later. sizeToFit derives the outer size from the picture, and layoutSubviews undoes the
 * same sums to place the parts.
 */
#include "browser/reader/views/FramedImageView.h"

#include "browser/reader/gif/GifVideo.h"
#include "browser/reader/gif/PlayerView.h"
#include "browser/shell/HIURLCache.h"
#include "browser/shell/utilities/GlobalDictionary.h"
#include "platform/base/AsciiText.h"
#include "platform/base/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Color.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ViewAnimation.h"

namespace browser {
namespace {

constexpr double kLongSide = 422;
constexpr double kFrameMargin = 10;

}  // namespace

FramedImageView::~FramedImageView() {
    // The image view is shared and may outlive this object, so its link back is cut first. The
    // null check covers a view that was never initialised.
    if (_imageView) _imageView->setDelegate({});
    if (_gifView) {
        _gifView->stopAnimation();
        _gifView->removeFromSuperview();
    }
}

void FramedImageView::initWithFrame(const platform::Rect& frame) {
    platform::View::initWithFrame(frame);
    // The placeholder is kept in the global dictionary, so later views reuse one image; a failed
    // load is not stored and is tried again by the next view.
    auto placeholder = GlobalDictionary::objectForKey<platform::Image>(kReaderImagePlaceHolderKey);
    if (!placeholder) {
        placeholder = platform::Image::imageNamed("ReaderLibraryResources.bundle/Images/image_default.png");
        if (placeholder) GlobalDictionary::setObject(placeholder, kReaderImagePlaceHolderKey);
    }
    setBackgroundColor(platform::Color::clearColor());

    _imageView = UrlImageView::create();
    _imageView->setImage(placeholder);
    _imageView->setContentMode(platform::ContentMode::Center);
    _imageView->setDelegate(std::dynamic_pointer_cast<UrlImageViewDelegate>(sharedView()));
    _imageView->setClipsToBounds(true);
    _imageView->setBackgroundColor(platform::Color(0.8671875, 0.86328125, 0.859375, 1.0));

    auto shadow = platform::Image::imageNamed("ReaderLibraryResources.bundle/Images/img_shadow.png");
    _shadowView = platform::ImageView::withImage(shadow ? shadow->stretchableImage(172, 0) : nullptr);
    _frameView = platform::ImageView::create();
    _frameView->setBackgroundColor(platform::Color::whiteColor());

    // Order matters: the picture goes in last so that it covers the white frame except for the
    // border.
    addSubview(_shadowView);
    addSubview(_frameView);
    addSubview(_imageView);
}

// Layout writes this same height back, so the value stays stable across passes.
double FramedImageView::shadowHeight() const { return _shadowView->frame().size.height; }

void FramedImageView::layoutSubviews() {
    const platform::Size size = bounds().size;
    const double s = shadowHeight();
    // With a 432 × 336.5 view and a shadow 10 high, the picture gets 422 × 316.5 at (5, 5) and the
    // white frame 432 × 326.5.
    _imageView->setFrame({5, 5, size.width - kFrameMargin, size.height - kFrameMargin - s});
    _frameView->setFrame({0, 0, size.width, _imageView->frame().size.height + kFrameMargin});
    _shadowView->setFrame({0, size.height - s, size.width, s});
}

void FramedImageView::sizeToFit() {
    const auto& image = _imageView->image();
    if (!image) return;
    const double w = image->size().width;
    const double h = image->size().height;
    // Rejects empty pictures before the divisions below.
    if (!(w * h > 0)) return;
    double width = kLongSide + kFrameMargin;
    double pictureHeight = kLongSide;
    platform::ContentMode mode = platform::ContentMode::ScaleToFill;
    if (w > h) {
        // Wider than about 1.43 to 1, the picture is cropped to 422 × 295; otherwise it keeps its
        // proportions, so 800 × 600 becomes 422 × 316.5.
        if (w / h > kLongSide / 295) {
            mode = platform::ContentMode::ScaleAspectFill;
            pictureHeight = 295;
        } else {
            pictureHeight = h * kLongSide / w;
        }
    } else if (h > w) {
        // Taller than about 1.22 to 1, the picture area is cropped to 345 × 422, the border making
        // the width 355; 700 × 800 stays whole at 369.25 × 422.
        if (h / w > kLongSide / 345) {
            mode = platform::ContentMode::ScaleAspectFill;
            width = 355;
        } else {
            width = w * kLongSide / h + kFrameMargin;
        }
    } else {
        pictureHeight = h * kLongSide / w;
    }
    _imageView->setContentMode(mode);
    const platform::Point origin = frame().origin;
    setFrame({origin.x, origin.y, width, pictureHeight + kFrameMargin + shadowHeight()});
}

void FramedImageView::setMiddleImageUrl(const std::string& url) {
    _middleImageUrl = url;
    if (!_middleImageCached) _middleImageCached = HIURLCache::sharedHIURLCache()->isCached(url);
}

void FramedImageView::setLargeImageUrl(const std::string& url) {
    _largeImageUrl = url;
    if (!_largeImageCached) _largeImageCached = HIURLCache::sharedHIURLCache()->isCached(url);
}

void FramedImageView::setMiddleImageUrlLargeImageUrl(const std::string& middle, const std::string& large) {
    setMiddleImageUrl(middle);
    setLargeImageUrl(large);
    loadImage();
}

// A cached large picture wins, then a cached middle one; with neither, the large one is requested.
void FramedImageView::loadImage() {
    if (_largeImageCached)
        _imageView->setStrUrl(_largeImageUrl);
    else if (_middleImageCached)
        _imageView->setStrUrl(_middleImageUrl);
    else
        _imageView->setStrUrl(_largeImageUrl);
}

void FramedImageView::stopImageDownloading() { _imageView->cancelConnection(); }

void FramedImageView::pictureArrived() {
    platform::log::info("image finished downloaded");
    if (!_imageView->loadFromCache()) {
        _imageView->setAlpha(0);
        // The weak reference keeps the animation from prolonging the image view's life.
        std::weak_ptr<UrlImageView> picture = _imageView;
        platform::ViewAnimation::animateWithDuration(0.3, [picture] {
            if (auto view = picture.lock()) view->setAlpha(1);
        });
    }
    // loadGifImage chooses its address by these flags, so they must be set before it runs.
    if (_imageView->strUrl() == _largeImageUrl)
        _largeImageCached = true;
    else
        _middleImageCached = true;
    // Called before any player is made, so a delegate that resizes this view here also determines
    // the player's size.
    if (auto delegate = _delegate.lock()) delegate->imageReady(*this, _imageView->image());
}

void FramedImageView::enableTouchesLater() {
    std::weak_ptr<View> weak = sharedView();
    // If the view is gone within the half second, the call is skipped.
    platform::performOnMainThreadAfter(0.5, [weak] {
        if (auto view = std::static_pointer_cast<FramedImageView>(weak.lock())) view->delayedEnableButton(true);
    });
}

void FramedImageView::imageIsFinishedDownLoad(long) {
    pictureArrived();
    loadGifImage();
    enableTouchesLater();
}

// Plays the bytes it is handed instead of reading the cache, and returns true even when they are
// empty.
bool FramedImageView::gifImageIsFinishedDownLoad(const platform::Data& data) {
    pictureArrived();
    loadGifImageWithNSData(data);
    enableTouchesLater();
    return true;
}

void FramedImageView::playGif(const platform::Data& data) {
    setContentMode(platform::ContentMode::ScaleToFill);
    // An earlier player is stopped and detached first, so two never overlap.
    if (_gifView) {
        _gifView->stopAnimation();
        _gifView->removeFromSuperview();
        _gifView.reset();
    }
    const platform::Size size = frame().size;
    _gifView = PlayerView::create({0, 0, size.width, size.height});
    if (_gifView) {
        // The player places itself in this view when it draws its first frame.
        _gifView->setParentView(sharedView());
        VideoSource* source = VideoSourceCreate(data);
        auto video = GifVideo::initWithSource(source, _gifView->context());
        VideoSourceRelease(source);
        if (video) _gifView->startAnimation(video);
    }
    // A still from the same data replaces the picture beneath the player, stretched to the same
    // shape.
    if (auto first = platform::Image::imageWithData(data)) {
        _imageView->setImage(std::move(first));
        _imageView->setContentMode(platform::ContentMode::ScaleToFill);
    }
}

bool FramedImageView::loadGifImage() {
    const std::string address = _largeImageCached || !_middleImageCached ? _largeImageUrl : _middleImageUrl;
    // The address played last is not restarted, ignoring letter case.
    if (platform::equalsIgnoringAsciiCase(address, _pLastGifString) || !isGifAddress(address)) return false;
    auto cache = HIURLCache::sharedHIURLCache();
    if (!cache->isCached(address)) return false;
    std::optional<platform::Data> data = cache->cachedDataForURL(address);
    if (!data) return false;
    playGif(*data);
    // Recorded only after playing, so an address whose data was missing can be tried again.
    _pLastGifString = address;
    return true;
}

bool FramedImageView::loadGifImageWithNSData(const platform::Data& data) {
    if (data.length() == 0) return false;
    playGif(data);
    return true;
}

void FramedImageView::touchesEnded(const platform::TouchSet& touches, platform::Event* event) {
    platform::View::touchesEnded(touches, event);
    // A playing GIF takes the taps away.
    if (!isUserInteractionEnabled() || _gifView) return;
    if (auto delegate = _delegate.lock()) delegate->onClicked(*this);
}

}  // namespace browser

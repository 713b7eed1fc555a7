/*
 * Shows one cached picture over the whole screen, with zooming, saving to the album and animated
 * opening and closing. ImagePreviewView owns the button column and the busy overlay and passes
 * picture work to ZoomingScrollView, which sizes and centres a WeiBoPreviewImageView. Opening a
 * picture resets the old zoom, sizes the new picture, derives the zoom limits from that size and
 * only then starts the animation. _bNeedLayout decides who places the picture: while it is false
 * the animations do, and once it is true each layout pass centres it again. Closing ends by hiding
 * the scroll view and telling the action delegate.
 */
#include "browser/microblog/views/ImagePreviewView.h"

#include <algorithm>
#include <limits>

#include "browser/shell/HIURLCache.h"
#include "browser/shell/utilities/BusyViewController.h"
#include "browser/shell/utilities/UIWindowMessage.h"
#include "platform/device/PhotoAlbum.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Timer.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Image.h"
#include "platform/ui/ViewAnimation.h"
#include "platform/ui/Window.h"

namespace microblog {
namespace {

std::string localized(const std::string& key) {
    return platform::Bundle::mainBundle()->localizedStringForKey(key, "");
}

// Gives null for an empty address, an address that is not cached, or an entry without data, so
// callers can try the next address without further checks.
std::shared_ptr<platform::Image> cachedImage(const std::string& url) {
    if (url.empty()) return nullptr;
    auto cache = browser::HIURLCache::sharedHIURLCache();
    if (!cache->isCached(url)) return nullptr;
    auto data = cache->cachedDataForURL(url);
    return data ? platform::Image::imageWithData(*data) : nullptr;
}

// The size centred in the bounds per axis; offset 0 on an axis where it is larger.
platform::Rect centredFrame(platform::Size size, platform::Size bounds) {
    // For 400 x 1200 in 768 x 1004, x is (768 - 400) / 2 = 184, while y would be -98 and becomes
    // 0, so a tall picture starts at its top edge and can be scrolled.
    return {std::max(0.0, (bounds.width - size.width) / 2), std::max(0.0, (bounds.height - size.height) / 2),
            size.width, size.height};
}

}  // namespace

// ---- WeiBoPreviewImageView ----

void WeiBoPreviewImageView::setFScale(double scale) {
    _fScale = scale;
    sizeToPicture();
}

// Without a picture the view shrinks to 0 x 0, which setMaxMinZoomScalesForCurrentBounds treats as
// a case of its own. The origin goes back to (0, 0), so centring has to follow.
void WeiBoPreviewImageView::sizeToPicture() {
    const auto& picture = image();
    const platform::Size size = picture ? picture->size() : platform::Size{};
    setFrame({0, 0, size.width * _fScale, size.height * _fScale});
}

bool WeiBoPreviewImageView::setImageFromLocalWithUrl(const std::string& url) {
    // The large picture wins whenever it is cached; the middle one stands in otherwise.
    _bLoadedFromMiddle = false;
    // Drops the previous picture first, so that a miss for both addresses leaves the view empty
    // and not showing the last post's picture.
    setImage(nullptr);
    if (auto large = cachedImage(url)) {
        setImage(std::move(large));
    } else if (auto middle = cachedImage(_strMiddlePicUrl)) {
        setImage(std::move(middle));
        // From here on showImage ignores pictures handed to it, until another lookup or
        // setBLoadedFromMiddle clears the flag.
        _bLoadedFromMiddle = true;
    }
    sizeToPicture();
    return true;
}

void WeiBoPreviewImageView::showImage(std::shared_ptr<platform::Image> picture) {
    if (_bLoadedFromMiddle) return;
    setImage(std::move(picture));
    sizeToPicture();
}

// ---- ZoomingScrollView ----

void ZoomingScrollView::initWithFrame(const platform::Rect& frame) {
    platform::ScrollView::initWithFrame(frame);
    _imgv = WeiBoPreviewImageView::create();
    _imgv->setContentMode(platform::ContentMode::ScaleAspectFit);
    addSubview(_imgv);
    setShowsHorizontalScrollIndicator(false);
    setShowsVerticalScrollIndicator(false);
    setBouncesZoom(true);
    setBounces(true);
    setAlwaysBounceHorizontal(true);
    setAlwaysBounceVertical(true);
    setDecelerationRate(platform::ScrollViewDecelerationRateFast);
    // The action is read when the tap happens, not when the recognizer is built, so setTapAction
    // may be called after initWithFrame, as both create functions do.
    auto tap = platform::TapGestureRecognizer::create([this](platform::GestureRecognizer&) {
        if (_tapAction) _tapAction();
    });
    addGestureRecognizer(tap);
}

std::shared_ptr<platform::View> ZoomingScrollView::viewForZoomingInScrollView(platform::ScrollView&) {
    return _imgv;
}

std::shared_ptr<platform::Image> ZoomingScrollView::getImage() const { return _imgv->image(); }

// The order matters throughout: undo the old zoom, size the picture, compute limits and target
// from that size, and only then collapse the frame for the animation.
void ZoomingScrollView::displayImage(const std::string& largeUrl, bool loadedFromMiddle,
                                     const std::string& middleUrl, double scale) {
    // The scroll view is its own delegate, which is how viewForZoomingInScrollView gets asked for
    // the picture to zoom.
    setDelegate(std::static_pointer_cast<ZoomingScrollView>(sharedView()));
    // The transform and zoom left by the last picture are cleared before any frame is set, because
    // a frame set under a scaled transform would give wrong bounds.
    _imgv->setTransform(platform::AffineTransform::identity());
    setContentOffset({0, 0});
    setContentSize({0, 0});
    setMinimumZoomScale(1);
    setMaximumZoomScale(1);
    setZoomScale(1);
    setBackgroundColor(platform::Color::clearColor());
    // Keeps layoutSubviews from moving the picture to its final place while the opening animation
    // is still growing it.
    _bNeedLayout = false;

    _imgv->setFScale(scale);
    _imgv->setBLoadedFromMiddle(loadedFromMiddle);
    // The middle address is set ahead of the large one because setImageFromLocalWithUrl reads it
    // as its fallback.
    _imgv->setStrMiddlePicUrl(middleUrl);
    _imgv->setStrUrl(largeUrl);
    _imgv->sizeToPicture();

    setContentSize(_imgv->frame().size);
    setMaxMinZoomScalesForCurrentBounds();
    setHidden(false);

    // The target is taken while the frame still has the full size; the lines below shrink it to a
    // point in the middle.
    const platform::Rect target = centredFrame(_imgv->frame().size, bounds().size);
    const platform::Point centre = {bounds().size.width / 2, bounds().size.height / 2};
    _imgv->setFrame({centre.x, centre.y, 0, 0});
    setBackgroundColor(platform::Color::blackColor());
    std::weak_ptr<ZoomingScrollView> weak = std::static_pointer_cast<ZoomingScrollView>(sharedView());
    platform::ViewAnimation::animateWithDuration(
        0.35, [this, target] { _imgv->setFrame(target); },
        [weak](bool) {
            // Centring on layout starts only when the growth has ended. The weak pointer lets the
            // view go away during the animation.
            if (auto self = weak.lock()) self->_bNeedLayout = true;
        });
}

// The upper limit lets the picture outgrow the bounds by 100 points on at least one axis. In
// bounds of 768 x 1004, a 1536 x 1004 picture at scale 1 gets max(868 / 1536, 1104 / 1004), about
// 1.1, as maximum and min(0.5, 1) = 0.5 as minimum, which fits it whole.
void ZoomingScrollView::setMaxMinZoomScalesForCurrentBounds() {
    const platform::Size b = bounds().size;
    const platform::Size i = _imgv->bounds().size;
    // An empty picture would divide by zero below; equal limits of 1 switch zooming off instead.
    if (i.width <= 0 || i.height <= 0) {
        setMaximumZoomScale(1);
        setMinimumZoomScale(1);
        return;
    }
    const double maxScale = std::max((b.width + 100) / i.width, (b.height + 100) / i.height);
    const double s = _imgv->fScale();
    double minScale = 1;
    // A picture enlarged by its scale may be zoomed out to its own size: scale 2 gives a minimum
    // of 0.5. A picture that already fits keeps 1.
    if (s > 1)
        minScale = 1 / s;
    else if (i.width > b.width || i.height > b.height)
        minScale = std::min(b.width / i.width, b.height / i.height);
    setMaximumZoomScale(maxScale);
    // A very large picture can have a maximum below 1, so the minimum is capped to keep the two
    // limits in order.
    setMinimumZoomScale(std::min(minScale, maxScale));
}

// Zoom returns to 1 first so that the new frame, the limits and the content size are all measured
// unzoomed. setFScale puts the picture at (0, 0), and the requested layout centres it again once
// _bNeedLayout is true.
void ZoomingScrollView::setNewDisplayImageScale(double scale) {
    setZoomScale(1);
    _imgv->setFScale(scale);
    setMaxMinZoomScalesForCurrentBounds();
    setContentSize(_imgv->frame().size);
    setNeedsLayout();
}

void ZoomingScrollView::setOriginalPosition(const platform::Rect& rect) {
    setZoomScale(1);
    _rectOriginal = rect;
    _imgv->setFrame(rect);
    setNeedsLayout();
}

void ZoomingScrollView::animateImgViewToOriginalPosition() {
    // Centring must stop first, or a layout pass during the animation would pull the shrinking
    // picture back.
    _bNeedLayout = false;
    // The bounds' origin moves with scrolling, so it is added to hit the middle of the visible
    // part and not of the content.
    const platform::Point centre = {bounds().origin.x + bounds().size.width / 2,
                                    bounds().origin.y + bounds().size.height / 2};
    std::weak_ptr<ZoomingScrollView> weak = std::static_pointer_cast<ZoomingScrollView>(sharedView());
    platform::ViewAnimation::animateWithDuration(
        0.25,
        [this, centre] {
            setZoomScale(1, true);
            _imgv->setFrame({centre.x, centre.y, 0, 0});
        },
        [weak](bool) {
            // The strong pointer keeps the view alive through the delegate call, which comes last,
            // when the picture is released and the view hidden, so the delegate may drop the
            // viewer there.
            auto self = weak.lock();
            if (!self) return;
            self->_imgv->setImage(nullptr);
            self->setHidden(true);
            self->setBackgroundColor(platform::Color::clearColor());
            if (auto d = self->actionDelegate()) d->hiddenContentInZoomingScrollView(*self);
        });
}

// Uses the frame's size, which includes the zoom, so the picture stays in the middle while it is
// pinched smaller than the screen.
void ZoomingScrollView::centreImage() { _imgv->setFrame(centredFrame(_imgv->frame().size, bounds().size)); }

void ZoomingScrollView::layoutSubviews() {
    platform::ScrollView::layoutSubviews();
    if (_bNeedLayout) centreImage();
}

// The visible middle in the picture's own coordinates, which stay valid when the bounds change;
// restoreCenterPoint converts it back afterwards.
platform::Point ZoomingScrollView::pointToCenterAfterRotation() const {
    const platform::Point centre = {bounds().origin.x + bounds().size.width / 2,
                                    bounds().origin.y + bounds().size.height / 2};
    return convertPointToView(centre, _imgv.get());
}

// 0 stands for "was at the minimum". restoreCenterPoint raises it to the minimum then in force, so
// a picture at its old minimum of 0.5 lands on a new minimum of 0.65 and not on a stale 0.5. The
// epsilon absorbs rounding in the zoom scale.
double ZoomingScrollView::scaleToRestoreAfterRotation() const {
    const double epsilon = std::numeric_limits<float>::epsilon();
    return zoomScale() <= minimumZoomScale() + epsilon ? 0 : zoomScale();
}

// Negative on an axis where the content is smaller than the bounds; restoreCenterPoint allows for
// that.
platform::Point ZoomingScrollView::maximumContentOffset() const {
    return {contentSize().width - bounds().size.width, contentSize().height - bounds().size.height};
}

void ZoomingScrollView::restoreCenterPoint(platform::Point point, double scale) {
    // std::clamp needs its lower bound not to exceed the upper one, hence the inner max. The zoom
    // is set before the conversion below, whose result depends on it.
    setZoomScale(std::clamp(scale, minimumZoomScale(), std::max(minimumZoomScale(), maximumZoomScale())));
    const platform::Point inSelf = _imgv->convertPointToView(point, this);
    const platform::Point maxOffset = maximumContentOffset();
    const platform::Point minOffset = minimumContentOffset();
    platform::Point offset = {inSelf.x - bounds().size.width / 2, inSelf.y - bounds().size.height / 2};
    // The lower limit is applied last so that it wins: content 600 wide in 768 gives a maximum of
    // -168, and the offset still ends at 0.
    offset.x = std::max(minOffset.x, std::min(maxOffset.x, offset.x));
    offset.y = std::max(minOffset.y, std::min(maxOffset.y, offset.y));
    setContentOffset(offset);
}

platform::Rect ZoomingScrollView::calculateRealImageFrameWithCurrentFrame(const platform::Rect& r,
                                                                          platform::Size s) {
    const double k = std::min(r.size.width / s.width, r.size.height / s.height);
    return {r.origin.x + (r.size.width - s.width * k) / 2, r.origin.y + (r.size.height - s.height * k) / 2,
            r.size.width, r.size.height};
}

// ---- ImagePreviewView ----

std::shared_ptr<ImagePreviewView> ImagePreviewView::create(
    const platform::Rect& frame, std::weak_ptr<ZoomingScrollViewActionDelegate> delegate,
    std::function<void()> quitAction) {
    auto view = make<ImagePreviewView>(frame);
    // The action is copied here and moved afterwards, so the quit button and the tap each hold
    // their own. The setters need _zoomingsv, which initWithFrame creates.
    view->_quitAction = quitAction;
    view->_zoomingsv->setTapAction(std::move(quitAction));
    view->_zoomingsv->setActionDelegate(std::move(delegate));
    return view;
}

void ImagePreviewView::initWithFrame(const platform::Rect& frame) {
    platform::View::initWithFrame(frame);
    _zoomingsv = ZoomingScrollView::create(frame, {});
    addSubview(_zoomingsv);

    // The column hugs the right edge; 44-point buttons at x 8 sit in the middle of its 60 points.
    _vBtnContainer = platform::View::create({frame.size.width - 60, 0, 60, 274});
    if (auto bg = platform::Image::imageNamed("ReaderLibraryResources.bundle/Images/picview_containerbg.png"))
        _vBtnContainer->setBackgroundColor(platform::Color::patternImage(bg->stretchableImage(0, 5)));
    struct ButtonSpec {
        long tag;
        double y;
        const char* image;
        void (ImagePreviewView::*action)();
    };
    const ButtonSpec buttons[] = {
        {kZoomInTag, 29, "btnzoomin", &ImagePreviewView::zoomIn},
        {kZoomOutTag, 86, "btnzoomout", &ImagePreviewView::zoomOut},
        {kSaveTag, 149, "btnimgsave", &ImagePreviewView::save},
        {kQuitTag, 215, "btnpreviewquit", &ImagePreviewView::quit},
    };
    for (const ButtonSpec& spec : buttons) {
        auto button = platform::Button::create({8, spec.y, 44, 44});
        button->setTag(spec.tag);
        button->setImage(platform::Image::imageNamed(std::string("ReaderLibraryResources.bundle/Images/") +
                                                     spec.image + ".png"),
                         platform::ControlStateNormal);
        // Copied out of the table, which is gone by the time a button is pressed.
        auto action = spec.action;
        button->addTarget(
            this, [this, action](platform::Control&, platform::Event*) { (this->*action)(); },
            platform::ControlEventTouchUpInside);
        _vBtnContainer->addSubview(button);
    }
    addSubview(_vBtnContainer);
    busyVController = browser::BusyViewController::create();
}

// The column keeps its size and moves to the new right edge, ending at 359 + 274 = 633 of 748 in
// landscape and at 898 of 1004 otherwise.
void ImagePreviewView::setOrientation(int orientation) {
    if (orientation == _orientation) return;
    _orientation = orientation;
    const bool landscape = orientation == 3 || orientation == 4;
    setFrame(landscape ? platform::Rect{0, 0, 1024, 748} : platform::Rect{0, 0, 768, 1004});
    _zoomingsv->setFrame(bounds());
    platform::Rect column = _vBtnContainer->frame();
    column.origin = {bounds().size.width - 60, landscape ? 359.0 : 624.0};
    _vBtnContainer->setFrame(column);
}

void ImagePreviewView::displayImage(const std::string& largeUrl, bool loadedFromMiddle,
                                    const std::string& middleUrl, double scale) {
    _zoomingsv->displayImage(largeUrl, loadedFromMiddle, middleUrl, scale);
    // Five presses cross the whole zoom range. The limits are known only after the call above;
    // without a picture both are 1 and the step is 0.
    _fstep = (_zoomingsv->maximumZoomScale() - _zoomingsv->minimumZoomScale()) / 5;
}

void ImagePreviewView::setNewDisplayImageScale(double scale) { _zoomingsv->setNewDisplayImageScale(scale); }

void ImagePreviewView::animateImgViewToOriginalPosition() { _zoomingsv->animateImgViewToOriginalPosition(); }

void ImagePreviewView::showBusyView() {
    busyVController->showOnView(sharedView(), {0, 65, frame().size.width, frame().size.height - 65},
                                localized("downloading"));
}

void ImagePreviewView::hideBusyView() { busyVController->hide(); }

// Stops at the maximum when less than a full step is left; zoomOut does the same at the minimum.
void ImagePreviewView::zoomIn() {
    _zoomingsv->setZoomScale(std::min(_zoomingsv->zoomScale() + _fstep, _zoomingsv->maximumZoomScale()),
                             true);
}

void ImagePreviewView::zoomOut() {
    _zoomingsv->setZoomScale(std::max(_zoomingsv->zoomScale() - _fstep, _zoomingsv->minimumZoomScale()),
                             true);
}

void ImagePreviewView::save() {
    showBusyView();
    std::weak_ptr<ImagePreviewView> weak = std::static_pointer_cast<ImagePreviewView>(sharedView());
    // The short delay returns to the run loop, so the overlay can appear before saving starts. If
    // the viewer is gone by then, nothing is saved.
    platform::Timer::scheduledTimer(0.1, false, [weak](platform::Timer&) {
        if (auto self = weak.lock()) self->saveNow();
    });
}

// An empty path in the callback means failure. The overlay is hidden even when there is no key
// window to show the message in.
void ImagePreviewView::saveNow() {
    std::weak_ptr<ImagePreviewView> weak = std::static_pointer_cast<ImagePreviewView>(sharedView());
    platform::PhotoAlbum::saveImage(
        _zoomingsv->getImage(), [weak](const std::string& path, const std::string&) {
            auto self = weak.lock();
            if (!self) return;
            if (auto window = platform::Application::sharedApplication()->keyWindow()) {
                if (path.empty())
                    browser::UIWindowMessage::showMessage(*window, localized("Photo Save To Library Failed"),
                                                          2, 2.0);
                else
                    browser::UIWindowMessage::showMessage(
                        *window, localized("Photo Save To Library Successed"), 1, 2.0);
            }
            self->hideBusyView();
        });
}

void ImagePreviewView::quit() {
    if (_quitAction) _quitAction();
}

}  // namespace microblog

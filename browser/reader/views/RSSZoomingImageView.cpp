/*
 * Shows one picture in a scroll view that acts as its own zoom delegate. The end of a pinch picks
 * a resting scale and animates to it, and when that animation finishes at 1 the overlay asks its
 * delegate to close it. A single tap makes the same request after a short delay. The overlay never
 * removes itself, and its delayed work holds weak pointers because it may be gone by then.
 */
#include "browser/reader/views/RSSZoomingImageView.h"

#include "platform/base/Log.h"
#include "platform/base/Value.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Color.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Touch.h"
#include "platform/ui/ViewAnimation.h"

namespace browser {

namespace {
void postPanEnabled(bool enabled) {
    platform::Value info = platform::Value::dictionary();
    info.set("kPanGestureEnableValue", platform::Value(enabled));
    platform::NotificationCenter::defaultCenter()->postNotificationName(KSPanGestureEnableSetterNotification,
                                                                        nullptr, info);
}
}  // namespace

void RSSZoomingImageView::initWithFrame(const platform::Rect& frame) {
    platform::ScrollView::initWithFrame(frame);
    setMinimumZoomScale(0.5);
    setMaximumZoomScale(2.5);
    setBounces(true);
    setBouncesZoom(true);
    setShowsHorizontalScrollIndicator(false);
    setShowsVerticalScrollIndicator(false);
    setBackgroundColor(platform::Color::blackColor());
    setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
    setDelegate(std::static_pointer_cast<RSSZoomingImageView>(sharedView()));
    _imageView = platform::ImageView::create({0, 0, frame.size.width, frame.size.height});
    _imageView->setContentMode(platform::ContentMode::Center);
    _imageView->setBackgroundColor(platform::Color::blackColor());
    _imageView->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
    addSubview(_imageView);
    // Paired with the destructor, which posts true; the pan stays off for as long as the overlay
    // object is alive, not merely while it is visible.
    postPanEnabled(false);
}

RSSZoomingImageView::~RSSZoomingImageView() { postPanEnabled(true); }

void RSSZoomingImageView::setImage(std::shared_ptr<platform::Image> image) {
    _image = image;
    _imageView->setImage(std::move(image));
}

// Animates to the scale over 0.3 s. With closeAtOne, the scale is read again at the end and the
// overlay asks to close if it is exactly 1; the exact comparison works because the target itself
// is a literal 1.
void RSSZoomingImageView::animateZoomTo(double scale, bool closeAtOne) {
    std::weak_ptr<RSSZoomingImageView> weak = std::static_pointer_cast<RSSZoomingImageView>(sharedView());
    platform::ViewAnimation::animateWithDuration(
        0.3,
        [weak, scale] {
            platform::log::debug("scale : {}", scale);
            if (auto self = weak.lock()) self->setZoomScale(scale);
        },
        [weak, closeAtOne](bool) {
            auto self = weak.lock();
            if (self && closeAtOne && self->zoomScale() == 1) self->singleClicked();
        });
}

void RSSZoomingImageView::KSZoomingWithScale(double scale) {
    double target = scale > 1 ? 1.5 : 1;
    platform::log::debug("scale : {}", target);
    // Passing false keeps an overlay that opens at 1 from closing itself at once. A pinch of 1.2
    // opens at 1.5, one of 0.8 at 1.
    animateZoomTo(target, false);
}

void RSSZoomingImageView::zoomInWithScale2() { animateZoomTo(1.5, false); }

void RSSZoomingImageView::singleClicked() {
    if (auto d = _zoomingViewDelegate.lock()) d->singleClieckedForExitInView(*this);
}

void RSSZoomingImageView::touchesEnded(const platform::TouchSet& touches, platform::Event* event) {
    platform::ScrollView::touchesEnded(touches, event);
    if (touches.empty() || touches.front()->tapCount() != 1) return;
    std::weak_ptr<RSSZoomingImageView> weak = std::static_pointer_cast<RSSZoomingImageView>(sharedView());
    // The overlay may be closed during the 0.4 s wait, and the weak pointer then turns the call
    // into nothing.
    platform::performOnMainThreadAfter(0.4, [weak] {
        if (auto self = weak.lock()) self->singleClicked();
    });
}

std::shared_ptr<platform::View> RSSZoomingImageView::viewForZoomingInScrollView(platform::ScrollView&) {
    return _imageView;
}

void RSSZoomingImageView::scrollViewDidEndZooming(platform::ScrollView&, platform::View*, double) {
    double z = zoomScale();
    // A pinch ending at 0.7 goes back to 1 and closes the overlay, 1.3 stays as it is, and 2.4
    // settles at 2.
    double target = z < 1 ? 1 : std::min(z, 2.0);
    animateZoomTo(target, true);
}

}  // namespace browser

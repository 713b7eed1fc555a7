/*
 * Renders views into bitmaps and drives the disc animation from a repeating timer. startAnimation
 * puts a picture of one view into _bkImageView and starts the timer; each tick enters nextFrame,
 * which has animation resize the disc for 20 ticks and on the following tick calls
 * animationFinished. The object holds itself through _self for that time, so a caller need not
 * keep it.
 */
#include "browser/reader/views/RSSAnimation.h"

#include <cmath>

#include "platform/foundation/Timer.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Layer.h"

namespace browser {
namespace {
constexpr int kFrames = 20;
constexpr double kTick = 0.01;

platform::Size wholePixels(platform::Size size) {
    // A size of 10.7 becomes 10, and a side of 0 becomes 1, so that the bitmap has at least one
    // pixel.
    return {std::max(1.0, std::floor(size.width)), std::max(1.0, std::floor(size.height))};
}
}  // namespace

std::shared_ptr<platform::Image> imageOfView(platform::View& view) {
    auto ctx = platform::GraphicsContext::bitmap(wholePixels(view.frame().size), 1.0);
    const platform::Rect b = view.bounds();
    ctx->translate(-b.origin.x, -b.origin.y);
    view.renderInContext(*ctx);
    return ctx->takeImage();
}

std::shared_ptr<platform::Image> imageOfViewWithPostion(platform::View& view, platform::Size size,
                                                        platform::Point position) {
    auto ctx = platform::GraphicsContext::bitmap(wholePixels(size), 1.0);
    // For a 100 by 100 picture and position (30, 40) the shift is (20, 10), which brings that
    // point to (50, 50), the middle.
    ctx->translate(size.width * 0.5 - position.x, size.height * 0.5 - position.y);
    view.renderInContext(*ctx);
    return ctx->takeImage();
}

std::shared_ptr<platform::Image> imageInCenter(platform::View& view, platform::Size size) {
    return imageOfViewWithPostion(view, size, view.center());
}

RSSAnimation::~RSSAnimation() {
    if (_timer) _timer->invalidate();
}

void RSSAnimation::startAnimation(const std::shared_ptr<platform::View>& front,
                                  const std::shared_ptr<platform::View>& back, bool zoomIn) {
    if (!front || !back) return;
    _self = shared_from_this();
    _count = 0;
    _isZoomIn = zoomIn;
    _forntView = front;
    _backView = back;
    auto parent = front->superview();
    _parentView = parent;
    _bkImageView = platform::ImageView::create();
    _bkImageView->setContentMode(platform::ContentMode::Center);
    _bkImageView->setImage(imageOfView(zoomIn ? *back : *front));
    if (zoomIn) {
        front->addSubview(_bkImageView);
    } else {
        back->addSubview(_bkImageView);
        // The back view goes in under the front one, so it stays covered until the first frame
        // raises it.
        if (parent) parent->insertSubviewBelow(back, front.get());
    }
    if (auto d = _delegate.lock()) d->RSSAnimationWillStart(*this);
    // The timer block holds a weak pointer, which leaves _self as the animation's only hold on
    // itself.
    std::weak_ptr<RSSAnimation> weak = _self;
    _timer = platform::Timer::scheduledTimer(kTick, true, [weak](platform::Timer&) {
        if (auto self = weak.lock()) self->nextFrame();
    });
}

void RSSAnimation::nextFrame() {
    if (_count < kFrames) {
        ++_count;
        animation();
        return;
    }
    if (_timer) {
        _timer->invalidate();
        _timer.reset();
    }
    animationFinished();
    // Dropped last: the caller's copy or the timer block keeps this alive until it returns.
    auto keep = std::move(_self);
}

void RSSAnimation::animation() {
    const platform::Size b = _backView->frame().size;
    const double c = b.height < b.width ? b.width : b.height;
    // With a back view of 320 by 460 the side changes by 23 a frame: zooming in runs from 23 to
    // 460, zooming out from 437 to 0.
    const double e = _isZoomIn ? c / kFrames * _count : c / kFrames * (kFrames - _count);
    _bkImageView->layer().setCornerRadius(e * 0.5);
    _bkImageView->layer().setMasksToBounds(true);
    _bkImageView->setFrame({0, 0, e, e});
    _bkImageView->setCenter(_forntView->center());
    if (!_isZoomIn && _count == 1)
        if (auto parent = _parentView.lock()) parent->bringSubviewToFront(_backView.get());
}

void RSSAnimation::animationFinished() {
    // The back view is raised before the disc is removed, so the front view does not show through
    // in between.
    if (_isZoomIn)
        if (auto parent = _parentView.lock()) parent->insertSubviewAbove(_backView, _forntView.get());
    _bkImageView->removeFromSuperview();
    if (auto d = _delegate.lock()) d->RSSAnimationDidFinished(*this);
}

}  // namespace browser

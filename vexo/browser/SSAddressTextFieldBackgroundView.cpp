/*
 * Animates a tiled pattern behind other content by sliding an oversized inner view under a
 * clipping, rounded outer one. The outer view owns a repeating timer that is created paused;
 * setLoading wakes or pauses it and fades the inner view, and each firing moves that view by one
 * step. Neither view takes touches, so they pass to what lies around them.
 */
#include "vexo/browser/SSAddressTextFieldBackgroundView.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/Timer.h"
#include "platform/ui/Color.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/Layer.h"
#include "vexo/uikit/UIViewAnimationAdditions.h"
#include "vexo/uikit/VXImage.h"

namespace vexo {

void SSAddressTextFieldBackgroundViewInnerView::initWithFrame(const platform::Rect& frame) {
    View::initWithFrame(frame);
    setBackgroundColor(platform::Color::clearColor());
    setOpaque(false);
    setClipsToBounds(true);
    setUserInteractionEnabled(false);
    setContentMode(platform::ContentMode::Redraw);
}

void SSAddressTextFieldBackgroundViewInnerView::drawRect(const platform::Rect&) {
    auto image = platform::Image::imageNamed(std::string(VXImage::kNamedImageFolder) + "/SSAddressBg.png");
    auto* context = platform::GraphicsContext::current();
    if (!image || !context) return;
    // Tiles over the full bounds and not just the dirty rectangle, so the pattern starts from the
    // same origin on each redraw.
    context->drawTiledImage(*image, {0, 0, bounds().width(), bounds().height()});
}

void SSAddressTextFieldBackgroundView::initWithFrame(const platform::Rect& frame) {
    View::initWithFrame(frame);
    layer().setCornerRadius(6);
    setBackgroundColor(platform::Color::clearColor());
    setAlpha(0.8);
    setOpaque(false);
    setClipsToBounds(true);
    setUserInteractionEnabled(false);
    setContentMode(platform::ContentMode::Redraw);
    _innerView = SSAddressTextFieldBackgroundViewInnerView::create();
    addSubview(_innerView);
    // The timer's callback holds the view weakly; a strong reference would form a cycle, as the
    // view owns the timer, and the destructor that invalidates it would not run.
    std::weak_ptr<platform::View> weak = sharedView();
    _timer = platform::Timer::scheduledTimer(kStepInterval, true, [weak](platform::Timer&) {
        if (auto self = std::static_pointer_cast<SSAddressTextFieldBackgroundView>(weak.lock()))
            self->_moveStep();
    });
    // A scheduled timer would start firing after one interval, so it is put off until loading
    // begins.
    _timer->setFireDate(platform::Timer::kDistantFuture);
}

SSAddressTextFieldBackgroundView::~SSAddressTextFieldBackgroundView() {
    if (_timer) _timer->invalidate();
}

void SSAddressTextFieldBackgroundView::setLoading(bool loading) {
    if (loading == _loading) return;
    _loading = loading;
    if (loading) {
        // Firing from now on starts the stripes at once instead of after a full interval.
        _timer->setFireDate(platform::Clock::now());
        UIViewAnimationAdditions::fadeIn(_innerView);
    } else {
        _timer->setFireDate(platform::Timer::kDistantFuture);
        UIViewAnimationAdditions::fadeOut(_innerView);
    }
    setNeedsDisplay();
}

void SSAddressTextFieldBackgroundView::_moveStep() {
    const platform::Rect own = frame();
    double x = _innerView->frame().x();
    // The extra 1 cancels the step added below, so the jump is exactly one pattern width: with an
    // own x of 1, the inner view goes from 1 to -48, then climbs back to 1 a point at a time.
    if (x >= own.x()) x = own.x() - kPatternWidth - 1;
    x += 1;
    // The inner view is created with an empty frame and gets its size here. The added pattern
    // width keeps the right edge covered at the leftmost position: at x -48 and an own width of
    // 198, it still reaches 199.
    _innerView->setFrame({x, own.y(), own.width() + kPatternWidth, own.height()});
}

}  // namespace vexo

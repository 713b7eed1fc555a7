#include "platform/ui/PageControl.h"

#include <algorithm>

#include "platform/ui/GraphicsContext.h"

namespace platform {

namespace {
constexpr double kDot = 7, kGap = 9;
}

void PageControl::initWithFrame(const Rect& frame) {
    Control::initWithFrame(frame);
    setOpaque(false);
}

void PageControl::setNumberOfPages(long n) {
    pages_ = std::max(0L, n);
    setCurrentPage(current_);
    updateVisibility();
}

void PageControl::setCurrentPage(long p) {
    current_ = pages_ > 0 ? std::clamp(p, 0L, pages_ - 1) : 0;
    displayed_ = current_;
    setNeedsDisplay();
}

void PageControl::setHidesForSinglePage(bool h) {
    hidesForSinglePage_ = h;
    updateVisibility();
}

void PageControl::updateVisibility() { setHidden(hidesForSinglePage_ && pages_ <= 1); }

void PageControl::updateCurrentPageDisplay() {
    displayed_ = current_;
    setNeedsDisplay();
}

Size PageControl::sizeForNumberOfPages(long n) const { return {n > 0 ? n * kDot + (n - 1) * kGap : 0, 36}; }

void PageControl::endTrackingWithTouch(Touch* touch, Event* event) {
    if (!touch || pages_ <= 0 || !pointInside(touch->locationInView(this), event)) return;
    double x = touch->locationInView(this).x;
    long next = x < bounds().midX() ? current_ - 1 : current_ + 1;
    next = std::clamp(next, 0L, pages_ - 1);
    if (next == current_) return;
    current_ = next;
    if (!defers_) displayed_ = current_;
    setNeedsDisplay();
    sendActionsForControlEvents(ControlEventValueChanged, event);
}

void PageControl::drawRect(const Rect&) {
    GraphicsContext* ctx = GraphicsContext::current();
    if (!ctx || pages_ <= 0) return;
    Rect b = bounds();
    Size s = sizeForNumberOfPages(pages_);
    double x = b.midX() - s.width / 2, y = b.midY() - kDot / 2;
    for (long i = 0; i < pages_; ++i) {
        ctx->setFillColor(i == displayed_ ? currentDotColor_.value_or(Color::whiteColor())
                                          : dotColor_.value_or(Color::colorWithWhite(1, 0.3)));
        ctx->fillEllipseInRect(Rect(x + i * (kDot + kGap), y, kDot, kDot));
    }
}

}  // namespace platform

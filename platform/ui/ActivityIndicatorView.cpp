/*
 * Draws twelve spokes fading behind a bright one, and moves the bright one along with a repeating
 * timer. The timer's existence is itself the animating state: startAnimating creates it,
 * stopAnimating drops it, and each tick advances phase_ and asks for a redraw, which drawRect
 * turns into spoke opacities.
 */
#include "platform/ui/ActivityIndicatorView.h"

#include <cmath>

#include "platform/foundation/Timer.h"
#include "platform/ui/GraphicsContext.h"

namespace platform {

std::shared_ptr<ActivityIndicatorView> ActivityIndicatorView::withStyle(ActivityIndicatorViewStyle style) {
    auto v = std::make_shared<ActivityIndicatorView>();
    // The style has to be set before sizeThatFits is asked, as it decides between 37 and 20
    // points.
    v->style_ = style;
    v->initWithFrame({});
    v->setFrame(Rect(Point{}, v->sizeThatFits({})));
    return v;
}

ActivityIndicatorView::~ActivityIndicatorView() {
    if (timer_) timer_->invalidate();
}

void ActivityIndicatorView::initWithFrame(const Rect& frame) {
    View::initWithFrame(frame);
    setOpaque(false);
    setUserInteractionEnabled(false);
    setHidden(hidesWhenStopped_);
}

// Leaves the frame alone; a caller that wants the new style's size has to set it.
void ActivityIndicatorView::setActivityIndicatorViewStyle(ActivityIndicatorViewStyle s) {
    style_ = s;
    setNeedsDisplay();
}

void ActivityIndicatorView::setHidesWhenStopped(bool h) {
    hidesWhenStopped_ = h;
    if (!isAnimating()) setHidden(h);
}

void ActivityIndicatorView::startAnimating() {
    if (timer_) return;
    setHidden(false);
    // Weak, so that a running timer does not keep the view alive.
    std::weak_ptr<View> weak = sharedView();
    timer_ = Timer::scheduledTimer(1.0 / 12, true, [weak](Timer& t) {
        auto self = std::static_pointer_cast<ActivityIndicatorView>(weak.lock());
        if (!self) {
            t.invalidate();
            return;
        }
        // Twelve ticks a second over twelve spokes make one turn a second. Stopping does not reset
        // phase_, so a restart goes on from the same spoke.
        self->phase_ = (self->phase_ + 1) % 12;
        self->setNeedsDisplay();
    });
}

void ActivityIndicatorView::stopAnimating() {
    if (timer_) {
        timer_->invalidate();
        timer_.reset();
    }
    if (hidesWhenStopped_) setHidden(true);
}

Size ActivityIndicatorView::sizeThatFits(Size) const {
    return style_ == ActivityIndicatorViewStyle::WhiteLarge ? Size{37, 37} : Size{20, 20};
}

void ActivityIndicatorView::drawRect(const Rect&) {
    GraphicsContext* ctx = GraphicsContext::current();
    if (!ctx) return;
    Rect b = bounds();
    Color base = color_.value_or(style_ == ActivityIndicatorViewStyle::Gray ? Color::grayColor()
                                                                            : Color::whiteColor());
    double r = std::min(b.width(), b.height()) / 2;
    ctx->setLineWidth(r * 0.22);
    ctx->setLineCap(LineCap::Round);
    for (int i = 0; i < 12; ++i) {
        double angle = (i - 3) * M_PI / 6;
        // Counts how many ticks ago spoke i was the bright one; the + 12 keeps the remainder from
        // going negative. At phase 2, spoke 2 has age 0 and full opacity, spoke 1 has age 1 and
        // 13/14, and spoke 3 has age 11 and 3/14, so no spoke vanishes.
        int age = (phase_ - i + 12) % 12;
        ctx->setStrokeColor(base.withAlpha(base.alpha() * (1.0 - age / 14.0)));
        double c = std::cos(angle), s = std::sin(angle);
        ctx->strokeLineSegments({{b.midX() + c * r * 0.5, b.midY() + s * r * 0.5},
                                 {b.midX() + c * r * 0.9, b.midY() + s * r * 0.9}});
    }
}

}  // namespace platform

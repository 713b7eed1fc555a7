/*
 * Draws the track over the full bounds and then the done part over it, its width being the bounds'
 * width times progress_. For either part an image takes the place of the tint colour.
 */
#include "platform/ui/ProgressView.h"

#include <algorithm>

#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"

namespace platform {

std::shared_ptr<ProgressView> ProgressView::withStyle(ProgressViewStyle style) {
    auto v = create(Rect(0, 0, 150, style == ProgressViewStyle::Bar ? 11 : 9));
    v->style_ = style;
    return v;
}

void ProgressView::initWithFrame(const Rect& frame) {
    View::initWithFrame(frame);
    // The rounded ends leave the corners unpainted, so what lies behind must show there.
    setOpaque(false);
    setUserInteractionEnabled(false);
}

void ProgressView::setProgress(double p, bool) {
    progress_ = std::clamp(p, 0.0, 1.0);
    setNeedsDisplay();
}

void ProgressView::drawRect(const Rect&) {
    GraphicsContext* ctx = GraphicsContext::current();
    if (!ctx) return;
    Rect b = bounds();
    double radius = style_ == ProgressViewStyle::Bar ? 0 : b.height() / 2;
    if (trackImage_) {
        ctx->drawImage(*trackImage_, b);
    } else {
        ctx->setFillColor(trackTint_.value_or(Color::colorWithWhite(0.85)));
        ctx->beginPath();
        ctx->addRoundedRect(b, radius);
        ctx->fillPath();
    }
    Rect filled{b.x(), b.y(), b.width() * progress_, b.height()};
    if (filled.width() <= 0) return;
    if (progressImage_) {
        ctx->saveGState();
        ctx->clipToRect(filled);
        // Drawn at full size and clipped, so growing progress uncovers the image instead of
        // stretching it.
        ctx->drawImage(*progressImage_, b);
        ctx->restoreGState();
    } else {
        ctx->setFillColor(progressTint_.value_or(Color::rgb255(0, 127, 234)));
        ctx->beginPath();
        // The radius shrinks with a short fill: at 2% of a 150 by 9 bar the fill is 3 wide, so the
        // radius is 1.5 instead of 4.5.
        ctx->addRoundedRect(filled, std::min(radius, filled.width() / 2));
        ctx->fillPath();
    }
}

}  // namespace platform

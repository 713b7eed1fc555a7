/*
 * Two views paint themselves from stored settings: a tinted rectangle with an optional gloss, and
 * an upward triangle. Each drawRect reads the tint at paint time and nothing is kept between
 * paints, which is why the setters only store a value and then ask for a redraw.
 */
#include "vexo/uikit/GradientView.h"

#include "platform/ui/GraphicsContext.h"

namespace vexo {

void GradientView::setTintColor(const platform::Color& color) {
    _tintColor = color;
    setNeedsDisplay();
}

void GradientView::setGradient(bool gradient) {
    _gradient = gradient;
    setNeedsDisplay();
}

void GradientView::drawRect(const platform::Rect& rect) {
    platform::GraphicsContext* context = platform::GraphicsContext::current();
    if (!context) return;
    context->setFillColor(_tintColor);
    context->fillRect(rect);
    if (!_gradient) return;
    const double x = rect.x(), y = rect.y(), w = rect.width(), h = rect.height();
    context->saveGState();
    // The clip keeps the gloss in the upper half. It is undone by the restore below, before the
    // top line is stroked, or it would cut that line too.
    context->clipToRect(platform::Rect(x, y, w, h / 2));
    context->drawLinearGradient({platform::Color(1, 1, 1, 0.35), platform::Color(1, 1, 1, 0.1)}, {0, 1},
                                {x + w / 2, y}, {x + w / 2, y + h / 2});
    context->restoreGState();
    context->saveGState();
    context->setStrokeColor(_tintColor);
    context->setLineWidth(2.0);
    context->beginPath();
    // A stroke is centred on its path, so one of the two points of width lies above y = 0.
    context->moveTo(0, 0);
    context->addLineTo(w, 0);
    context->strokePath();
    context->restoreGState();
}

void ArrowView::initWithFrame(const platform::Rect& frame) {
    View::initWithFrame(frame);
    setBackgroundColor(platform::Color::clearColor());
}

void ArrowView::setTintColor(const platform::Color& color) {
    _tintColor = color;
    setNeedsDisplay();
}

void ArrowView::drawRect(const platform::Rect& rect) {
    platform::GraphicsContext* context = platform::GraphicsContext::current();
    if (!context) return;
    const double w = rect.width(), h = rect.height();
    context->saveGState();
    context->beginPath();
    // For a 14 × 7 rect the corners are (7, 0), (14, 7) and (0, 7).
    context->moveTo(w / 2, 0);
    context->addLineTo(w, h);
    context->addLineTo(0, h);
    context->closePath();
    context->setFillColor(_tintColor);
    context->fillPath();
    context->restoreGState();
}

}  // namespace vexo

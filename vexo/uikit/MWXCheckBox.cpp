/*
 * Draws a check box from its stored colours and widths and flips its state as soon as a touch
 * begins. Tracking then goes on without changing the state again until the next touch begins.
 */
#include "vexo/uikit/MWXCheckBox.h"

#include <cmath>

#include "platform/ui/GraphicsContext.h"

namespace vexo {

void MWXCheckBox::initWithFrame(const platform::Rect& frame) {
    Control::initWithFrame(frame);
    setBackgroundColor(platform::Color::clearColor());
}

void MWXCheckBox::drawRect(const platform::Rect& rect) {
    platform::GraphicsContext* context = platform::GraphicsContext::current();
    if (!context) return;
    context->saveGState();
    // The inset leaves room for the outline, half of whose width falls outside the box's edge.
    const platform::Rect box = rect.insetBy(2, 2);
    context->setFillColor(platform::Color::whiteColor());
    context->fillRect(box);
    context->setStrokeColor(_boxColor);
    context->strokeRect(box, _lineWidth);
    if (_checked) {
        const platform::Rect mark = box.insetBy(2, 2);
        // For a 25 × 25 rect the mark area is 17 × 17 at (4, 4). The fractions round down to 11, 5
        // and 4, so the mark runs from (4, 15) through (9, 21) to (21, 8).
        const double cx = mark.x(), cy = mark.y(), cw = mark.width(), ch = mark.height();
        // The first two fractions are single-precision values before they are rounded down.
        const double twoThirds = std::floor(static_cast<float>(ch * 2.0 / 3.0));
        const double oneThird = std::floor(static_cast<float>(cw * 1.0 / 3.0));
        const double quarter = std::floor(ch * 1.0 / 4.0);
        context->beginPath();
        context->moveTo(cx, cy + twoThirds);
        context->addLineTo(cx + oneThird, cy + ch);
        context->addLineTo(cx + cw, cy + quarter);
        context->setStrokeColor(_checkColor);
        context->setLineWidth(_checkWidth);
        context->setLineCap(platform::LineCap::Butt);
        context->setLineJoin(platform::LineJoin::Bevel);
        context->drawPath(platform::PathDrawingMode::Stroke);
    }
    context->restoreGState();
}

bool MWXCheckBox::beginTrackingWithTouch(platform::Touch&, platform::Event* event) {
    // Flipped before the action is sent, so that a handler reading checked() sees the new state.
    _checked = !_checked;
    sendActionsForControlEvents(platform::ControlEventValueChanged, event);
    setNeedsDisplay();
    return true;
}

bool MWXCheckBox::continueTrackingWithTouch(platform::Touch& touch, platform::Event* event) {
    // The base's answer is dropped, so tracking continues whatever it returns.
    Control::continueTrackingWithTouch(touch, event);
    return true;
}

}  // namespace vexo

/*
 * A toggle fixed at 79 by 27 points that draws itself from one flag. A touch ending inside flips
 * the flag and sends value-changed, while setOn changes it silently; both ask for a redraw.
 */
#include "platform/ui/Switch.h"

#include "platform/ui/GraphicsContext.h"

namespace platform {

void Switch::initWithFrame(const Rect& frame) {
    Control::initWithFrame(Rect(frame.origin, Size{79, 27}));
    setOpaque(false);
}

void Switch::setFrame(const Rect& frame) { Control::setFrame(Rect(frame.origin, Size{79, 27})); }

void Switch::setOn(bool on, bool) {
    on_ = on;
    setNeedsDisplay();
}

void Switch::endTrackingWithTouch(Touch* touch, Event* event) {
    if (!touch || !pointInside(touch->locationInView(this), event)) return;
    on_ = !on_;
    setNeedsDisplay();
    sendActionsForControlEvents(ControlEventValueChanged, event);
}

void Switch::drawRect(const Rect&) {
    GraphicsContext* ctx = GraphicsContext::current();
    if (!ctx) return;
    // Bounds of 79 by 27 shrink to 78 by 26, so the ends get radius 13 and the knob is 26 across.
    // When on, the knob starts at 78.5 - 26 = 52.5.
    Rect b = bounds().insetBy(0.5, 0.5);
    ctx->setFillColor(on_ ? onTint_.value_or(Color::rgb255(0, 127, 234)) : Color::colorWithWhite(0.93));
    ctx->setStrokeColor(Color::colorWithWhite(0.6));
    ctx->beginPath();
    ctx->addRoundedRect(b, b.height() / 2);
    ctx->drawPath(PathDrawingMode::FillStroke);
    double d = b.height();
    Rect knob{on_ ? b.maxX() - d : b.x(), b.y(), d, d};
    ctx->setFillColor(Color::whiteColor());
    ctx->beginPath();
    ctx->addEllipseInRect(knob);
    ctx->drawPath(PathDrawingMode::FillStroke);
}

}  // namespace platform

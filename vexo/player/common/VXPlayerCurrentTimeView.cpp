/*
 * Paints a play time inside a small speech bubble, in a fixed order: drop shadow, gloss, grey
 * edge, then text. The outline is laid afresh for the first three, because filling, clipping and
 * stroking each use up the current path. The stored time and orientation flag are read only at
 * draw time.
 */
#include "vexo/player/common/VXPlayerCurrentTimeView.h"

#include "platform/ui/Font.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/StringDrawing.h"

namespace vexo {

namespace {

constexpr double kWidth = 80, kHeight = 30, kArrow = 6, kCorner = 3;

// Runs from the pointer's tip at (80, 15) to (74, 21), round the body's four corners and back by
// (74, 9), so the body itself is 74 wide.
void addOutline(platform::GraphicsContext& c) {
    c.beginPath();
    c.moveTo(kWidth, kHeight / 2);
    c.addLineTo(kWidth - kArrow, kHeight / 2 + kArrow);
    c.addArcToPoint(kWidth - kArrow, kHeight, kWidth - kArrow - kCorner, kHeight, kCorner);
    c.addArcToPoint(0, kHeight, 0, kHeight - kCorner, kCorner);
    c.addArcToPoint(0, 0, kCorner, 0, kCorner);
    c.addArcToPoint(kWidth - kArrow, 0, kWidth - kArrow, kCorner, kCorner);
    c.addLineTo(kWidth - kArrow, kHeight / 2 - kArrow);
    c.closePath();
}

platform::Color scaled(const platform::Color& base, double factor) {
    return {base.red() * factor, base.green() * factor, base.blue() * factor, base.alpha()};
}

}  // namespace

void VXPlayerCurrentTimeView::initWithFrame(const platform::Rect& frame) {
    View::initWithFrame(frame);
    setBackgroundColor(platform::Color::clearColor());
    _timeStr = "00:00:00";
    _bPosRight = true;
}

void VXPlayerCurrentTimeView::drawRect(const platform::Rect&) {
    platform::GraphicsContext* c = platform::GraphicsContext::current();
    if (!c) return;
    c->setStrokeColor({0, 0, 0, 1});
    c->setLineWidth(1);
    const platform::Color base = platform::Color::grayColor();

    // The drop shadow goes down before the clip so that it lies outside the bubble.
    addOutline(*c);
    c->saveGState();
    c->setShadow({0, 3}, 5, {0, 0, 0, 1.0 / 3});
    c->setFillColor({0, 0, 0, 1});
    c->fillPath();
    c->restoreGState();

    addOutline(*c);
    c->clip();

    // A view 30 high puts the split at 15 / 30 = 0.5, with stops at 0.47, 0.5 and 0.53; a zero
    // height would divide by zero, hence the fallback.
    const double height = bounds().height();
    const double split = height > 0 ? (kHeight / 2) / height : 0.5;
    c->drawLinearGradient({scaled(base, 1.16), scaled(base, 1.16), scaled(base, 1.08), base, base},
                          {0, split - 0.03, split, split + 0.03, 1}, {0, 0}, {0, 35});

    // The clip is still in force, so only the inner half of the line shows.
    c->setStrokeColor({0.4, 0.4, 0.4, 1});
    addOutline(*c);
    c->strokePath();

    c->saveGState();
    // Together these map (x, y) to (70 - x, 30 - y): the text's corner (5, 5) lands on (65, 25),
    // while (35, 15) stays put.
    if (!_bPosRight) {
        c->scaleBy(-1, -1);
        c->translate(-70, -30);
    }
    if (_timeStr) {
        c->setFillColor(platform::Color::whiteColor());
        platform::drawInRect(c, *_timeStr, {5, 5, 80, 30}, platform::Font::systemFontOfSize(15));
    }
    c->restoreGState();
}

}  // namespace vexo

/*
 * Turns a value from 0 to 1 into an angle on an arc and keeps thumb, track and listeners in step
 * with it. A touch becomes an angle, then a fraction, and enters the same setProgress as a
 * programmatic change. That method stores the value, moves the thumb, asks for a redraw and last
 * sends the event, so listeners already read the new value. Radius and angles must be set first,
 * because the thumb is placed only when a value is set.
 */
#include "vexo/player/common/VXSectorProgressView.h"

#include <cmath>

#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Touch.h"

namespace vexo {

void VXSectorProgressView::initWithFrame(const platform::Rect& frame) {
    VXArcControl::initWithFrame(frame);
    _btouchVolumeView = true;
}

void VXSectorProgressView::setProgress(float p) {
    // Written as a negated range test because comparisons with NaN are false, so NaN lands here
    // too.
    if (!(p >= 0 && p <= 1)) {
        if (_btouchVolumeView) sendActionsForControlEvents(platform::ControlEventValueChanged);
        return;
    }
    _progress = p;
    const double a = static_cast<double>(_startRadians) + static_cast<double>(_wholeRadians) * p;
    const double ringRadius = _radius - 20;
    const double ix = isVolumeRing() ? 25 : 15;
    const double iy = isVolumeRing() ? 15 : 0;
    if (_thumbImageView) {
        // The arc's centre is (_radius, _radius), and the absolute values keep the thumb above and
        // left of it. With radius 200, start π, span π/2, p = 0.5 and the plain insets, x = 200 -
        // 165 × 0.707 ≈ 83.3 and y = 200 - 180 × 0.707 ≈ 72.7.
        _thumbImageView->setCenter({_radius - (ringRadius - ix) * std::fabs(std::cos(a)),
                                    _radius - (ringRadius - iy) * std::fabs(std::sin(a))});
        if (p - 0 < 1e-7) {
            if (isVolumeRing()) _thumbImageView->setTransform(platform::AffineTransform::rotation(3.1415927));
        } else {
            _thumbImageView->setTransform(platform::AffineTransform::rotation(a));
        }
    }
    setNeedsDisplay();
    if (_btouchVolumeView) sendActionsForControlEvents(platform::ControlEventValueChanged);
}

void VXSectorProgressView::setProgressWithTouch(platform::Touch& touch) {
    const platform::Point p = touch.locationInView(this);
    // Only the angle counts; the centre itself gives 0 / 0, which setProgress refuses.
    const float angle = static_cast<float>(std::fabs(std::atan((_radius - p.y) / (_radius - p.x))));
    // A span below π/2 can give a quotient above 1, which setProgress refuses: 1.5 / 1.44 ≈ 1.04
    // leaves the last value standing.
    setProgress(angle / _wholeRadians);
}

void VXSectorProgressView::setThumbHighlighted(bool highlighted) {
    if (_thumbImageView) _thumbImageView->setHighlighted(highlighted);
}

bool VXSectorProgressView::beginTrackingWithTouch(platform::Touch&, platform::Event*) {
    _btouchVolumeView = true;
    setThumbHighlighted(true);
    return true;
}

bool VXSectorProgressView::continueTrackingWithTouch(platform::Touch& touch, platform::Event*) {
    _btouchVolumeView = true;
    setThumbHighlighted(true);
    setProgressWithTouch(touch);
    return true;
}

void VXSectorProgressView::endTrackingWithTouch(platform::Touch* touch, platform::Event*) {
    _btouchVolumeView = true;
    if (touch) setProgressWithTouch(*touch);
    setThumbHighlighted(false);
}

void VXSectorProgressView::cancelTrackingWithEvent(platform::Event*) { setThumbHighlighted(false); }

std::shared_ptr<platform::View> VXSectorProgressView::hitTest(platform::Point p, platform::Event*) {
    if (isHidden() || !isUserInteractionEnabled()) return nullptr;
    const double d = std::hypot(_radius - p.x, _radius - p.y);
    if (d > 370 && d < 440) return sharedView();
    return nullptr;
}

void VXSectorProgressView::drawTrack(platform::GraphicsContext& c, bool roundCap) {
    c.setShouldAntialias(true);
    if (_progressImageView && _progressImageView->image())
        c.drawImage(*_progressImageView->image(), _progressImageView->frame());
    // Clear wipes pixels already drawn, so the image has to come first.
    c.setBlendMode(platform::BlendMode::Clear);
    c.beginPath();
    c.moveTo(_origin.x, _origin.y);
    // The wedge starts at the value's angle and covers the rest of the span: at 0.25 of π/2 it
    // starts π/8 in and covers 3π/8.
    c.addArc(_origin.x, _origin.y, _radius + 3, _startRadians + _wholeRadians * _progress,
             _wholeRadians * (1 - _progress), false);
    c.closePath();
    if (roundCap) c.setLineCap(platform::LineCap::Round);
    c.fillPath();
}

void VXSectorProgressView::drawRect(const platform::Rect&) {
    if (auto* c = platform::GraphicsContext::current()) {
        VXOwnBacking backing(*c);
        drawTrack(*c, true);
    }
}

}  // namespace vexo

/*
 * Maps a value to a thumb position along the track and maps a drag back to a value. Drawing and
 * tracking share the same track and thumb rectangles, so what is seen is also what is grabbed. A
 * drag starts by recording where the thumb was held, then each move goes through trackTo, which
 * stores the value and may send value-changed. Images are looked up by control state, and plain
 * shapes are drawn where none is found.
 */
#include "platform/ui/Slider.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"

namespace platform {

void Slider::initWithFrame(const Rect& frame) {
    Control::initWithFrame(frame);
    setOpaque(false);
}

void Slider::setValue(double v, bool) {
    // std::clamp needs its lower bound not to exceed the upper one, hence the max.
    value_ = std::clamp(v, min_, std::max(min_, max_));
    setNeedsDisplay();
}
void Slider::setMinimumValue(double v) {
    min_ = v;
    // The newer limit wins: raising the minimum of a 0 to 1 range to 5 moves the maximum to 5, and
    // the value follows.
    if (max_ < min_) max_ = min_;
    // Brings the current value back into the changed range without sending an event.
    setValue(value_);
}
void Slider::setMaximumValue(double v) {
    max_ = v;
    if (min_ > max_) min_ = max_;
    setValue(value_);
}

// Looks for the exact state mask, then falls back to the normal state. Combined states are not
// split into their parts. A null stored for the exact state is returned as it is, with no
// fallback.
std::shared_ptr<Image> Slider::pick(const std::map<unsigned, std::shared_ptr<Image>>& m, unsigned state) {
    auto it = m.find(state);
    if (it != m.end()) return it->second;
    it = m.find(ControlStateNormal);
    return it != m.end() ? it->second : nullptr;
}

void Slider::setThumbImage(std::shared_ptr<Image> image, unsigned state) {
    thumbs_[state] = std::move(image);
    setNeedsDisplay();
}
std::shared_ptr<Image> Slider::thumbImageForState(unsigned state) const { return pick(thumbs_, state); }
void Slider::setMinimumTrackImage(std::shared_ptr<Image> image, unsigned state) {
    minTracks_[state] = std::move(image);
    setNeedsDisplay();
}
std::shared_ptr<Image> Slider::minimumTrackImageForState(unsigned state) const {
    return pick(minTracks_, state);
}
void Slider::setMaximumTrackImage(std::shared_ptr<Image> image, unsigned state) {
    maxTracks_[state] = std::move(image);
    setNeedsDisplay();
}
std::shared_ptr<Image> Slider::maximumTrackImageForState(unsigned state) const {
    return pick(maxTracks_, state);
}
void Slider::setMinimumValueImage(std::shared_ptr<Image> image) {
    minValueImage_ = std::move(image);
    setNeedsDisplay();
}
void Slider::setMaximumValueImage(std::shared_ptr<Image> image) {
    maxValueImage_ = std::move(image);
    setNeedsDisplay();
}

// Depends on the current state, so an image of another size for the highlighted state also changes
// the thumb's travel.
Size Slider::thumbSize() const {
    auto t = thumbImageForState(state());
    return t ? t->size() : Size{23, 23};
}

Rect Slider::minimumValueImageRectForBounds(const Rect& b) const {
    if (!minValueImage_) return {};
    Size s = minValueImage_->size();
    return {b.x(), b.midY() - s.height / 2, s.width, s.height};
}

Rect Slider::maximumValueImageRectForBounds(const Rect& b) const {
    if (!maxValueImage_) return {};
    Size s = maxValueImage_->size();
    return {b.maxX() - s.width, b.midY() - s.height / 2, s.width, s.height};
}

Rect Slider::trackRectForBounds(const Rect& b) const {
    double left = b.x(), right = b.maxX();
    // Leaves a gap of 4 beside an end image: one 20 wide at x 0 makes the track start at 24.
    if (minValueImage_) left = minimumValueImageRectForBounds(b).maxX() + 4;
    if (maxValueImage_) right = maximumValueImageRectForBounds(b).minX() - 4;
    // The minimum track image sets the height for both halves; without one it is 9.
    auto track = minimumTrackImageForState(state());
    double h = track ? track->size().height : 9;
    return {left, b.midY() - h / 2, std::max(0.0, right - left), h};
}

Rect Slider::thumbRectForBounds(const Rect& b, const Rect& track, double value) const {
    (void)b;
    Size t = thumbSize();
    // An empty range puts the thumb at the left end and avoids dividing by zero.
    double f = max_ > min_ ? (value - min_) / (max_ - min_) : 0;
    // The thumb stays within the track, so it travels the track width less its own. On a track 200
    // wide from x 0, a 23-wide thumb at half way starts at 88.5.
    double x = track.x() + f * std::max(0.0, track.width() - t.width);
    return {x, track.midY() - t.height / 2, t.width, t.height};
}

void Slider::trackTo(double x, Event* event, bool send) {
    Rect track = trackRectForBounds(bounds());
    // The tiny lower limit prevents division by zero when the track is no wider than the thumb.
    double span = std::max(1e-9, track.width() - thumbSize().width);
    double f = std::clamp((x - grabOffset_ - track.x()) / span, 0.0, 1.0);
    double v = min_ + f * (max_ - min_);
    // A move that leaves the value alone, such as dragging beyond an end, sends nothing.
    if (v == value_) return;
    setValue(v);
    changedWhileTracking_ = true;
    if (send) sendActionsForControlEvents(ControlEventValueChanged, event);
}

bool Slider::beginTrackingWithTouch(Touch& touch, Event*) {
    Point p = touch.locationInView(this);
    Rect thumb = thumbRectForBounds(bounds(), trackRectForBounds(bounds()), value_);
    // Cleared for each new touch, so an earlier drag cannot cause an event at the end of this one.
    changedWhileTracking_ = false;
    // The negative inset widens the target by 10 on each side, so a 23-point thumb accepts touches
    // over 43 points.
    if (!thumb.insetBy(-10, -10).containsPoint(p)) return false;  // only the thumb is dragged
    // Remembering the hold point stops the thumb from jumping to the finger on the first move.
    grabOffset_ = p.x - thumb.x();
    return true;
}

bool Slider::continueTrackingWithTouch(Touch& touch, Event* event) {
    trackTo(touch.locationInView(this).x, event, continuous_);
    return true;
}

void Slider::endTrackingWithTouch(Touch* touch, Event* event) {
    // With no touch there is no final position, so the last tracked value stands.
    if (touch) trackTo(touch->locationInView(this).x, event, continuous_);
    // In continuous mode trackTo has already sent the events. Otherwise one is sent here if the
    // value moved at any time, even if it was dragged back to its start.
    if (!continuous_ && changedWhileTracking_) sendActionsForControlEvents(ControlEventValueChanged, event);
}

void Slider::drawRect(const Rect&) {
    GraphicsContext* ctx = GraphicsContext::current();
    if (!ctx) return;
    Rect b = bounds();
    Rect track = trackRectForBounds(b);
    Rect thumb = thumbRectForBounds(b, track, value_);
    // The two halves meet under the centre of the thumb, which is drawn last and covers the joint.
    double split = thumb.midX();
    Rect minPart{track.x(), track.y(), split - track.x(), track.height()};
    Rect maxPart{split, track.y(), track.maxX() - split, track.height()};
    if (auto img = minimumTrackImageForState(state())) {
        ctx->saveGState();
        // The image is drawn across the full track and clipped to its half, so it stays still
        // while the thumb moves and uncovers more or less of it.
        ctx->clipToRect(minPart);
        ctx->drawImage(*img, track);
        ctx->restoreGState();
    } else {
        ctx->setFillColor(Color::rgb255(0, 127, 234));
        ctx->beginPath();
        // On the default 9-point track the inset leaves a bar 4 high, and a radius of 2 rounds its
        // ends fully.
        ctx->addRoundedRect(minPart.insetBy(0, 2.5), 2);
        ctx->fillPath();
    }
    if (auto img = maximumTrackImageForState(state())) {
        ctx->saveGState();
        ctx->clipToRect(maxPart);
        ctx->drawImage(*img, track);
        ctx->restoreGState();
    } else {
        ctx->setFillColor(Color::colorWithWhite(0.8));
        ctx->beginPath();
        ctx->addRoundedRect(maxPart.insetBy(0, 2.5), 2);
        ctx->fillPath();
    }
    if (minValueImage_) ctx->drawImage(*minValueImage_, minimumValueImageRectForBounds(b));
    if (maxValueImage_) ctx->drawImage(*maxValueImage_, maximumValueImageRectForBounds(b));
    if (auto img = thumbImageForState(state())) {
        ctx->drawImage(*img, thumb);
    } else {
        ctx->setFillColor(Color::whiteColor());
        ctx->setStrokeColor(Color::colorWithWhite(0.6));
        ctx->beginPath();
        ctx->addEllipseInRect(thumb.insetBy(0.5, 0.5));
        ctx->drawPath(PathDrawingMode::FillStroke);
    }
}

// Keeps the offered width and grows taller than 23 only for a taller thumb image.
Size Slider::sizeThatFits(Size size) const { return {size.width, std::max(23.0, thumbSize().height)}; }

}  // namespace platform

/*
 * A time slider with fine control: the farther the finger moves up or down from the thumb, the
 * slower the value follows it sideways. Starting a drag records the thumb's centre and the value,
 * each move picks a speed from the vertical distance and adds a scaled step, and the end restores
 * the first speed and sends a last change event. Two subviews go with it: a bar for the playable
 * part, laid out again with the slider, and a popup above the thumb that shows the time.
 */
#include "browser/webvideo/player/TFScrubber.h"

#include <cmath>

#include "browser/webvideo/player/TFMoviePlayerControlView.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/StringDrawing.h"
#include "platform/ui/Touch.h"
#include "platform/ui/ViewAnimation.h"

namespace browser {

using platform::Rect;

void TFSliderValuePopupView::initWithFrame(const Rect& frame) {
    platform::View::initWithFrame(frame);
    _font = platform::Font::boldSystemFontOfSize(15);
}

void TFSliderValuePopupView::setTime(double time) {
    // The text is rebuilt and redrawn only for a new value, which matters because each move of a
    // drag calls this.
    if (time == _time) return;
    _time = time;
    _text = TFFormattedTime(time);
    setNeedsDisplay();
}

void TFSliderValuePopupView::drawRect(const Rect&) {
    auto* ctx = platform::GraphicsContext::current();
    if (!ctx) return;
    const Rect b = bounds();
    // The body takes the upper 80 percent and the pointer the rest. At the popup's height of 35
    // the body is 28 high and the pointer 7, with its tip at the middle of the bottom edge.
    const double bodyHeight = std::floor(b.height() * 0.8);
    ctx->setFillColor(platform::Color::colorWithWhite(0.2, 0.8));
    ctx->beginPath();
    ctx->addRoundedRect({b.minX(), b.minY(), b.width(), bodyHeight}, 6);
    ctx->moveTo(b.midX(), b.maxY());
    ctx->addLineTo(b.midX() - 10, b.minY() + bodyHeight);
    ctx->addLineTo(b.midX() + 10, b.minY() + bodyHeight);
    ctx->closePath();
    ctx->fillPath();
    if (_text.empty()) return;
    ctx->setFillColor(platform::Color::colorWithWhite(1, 0.8));
    const platform::Size textSize = platform::sizeWithFont(_text, _font);
    // Centred in the body alone, so the pointer's height does not pull the text down.
    const Rect textRect{b.minX(), b.minY() + (bodyHeight - textSize.height) / 2, b.width(), textSize.height};
    platform::drawInRect(ctx, _text, textRect, _font, platform::LineBreakMode::WordWrap, platform::TextAlignment::Center);
}

void TFScrubber::initWithFrame(const Rect& frame) {
    platform::Slider::initWithFrame(frame);
    _scrubbingSpeeds = defaultScrubbingSpeeds();
    _scrubbingSpeedChangePositions = defaultScrubbingSpeedChangePositions();
    // The speed list must not be empty: front() is read here and again at the end of each drag.
    _scrubbingSpeed = _scrubbingSpeeds.front();
    _playableValueColor = platform::Color::colorWithWhite(1, 0.7);
    _showPopupDuringScrubbing = true;
    _playableView = platform::View::create({});
    // The bar lies on the slider, so it must let touches through to it.
    _playableView->setUserInteractionEnabled(false);
    _playableView->setBackgroundColor(_playableValueColor);
    addSubview(_playableView);
    _valuePopupView = TFSliderValuePopupView::create({});
    _valuePopupView->setBackgroundColor(platform::Color::clearColor());
    _valuePopupView->setAlpha(0);
    addSubview(_valuePopupView);
}

// Finds the first position beyond the offset, so the positions must be in ascending order. With
// positions 0, 50 and 100, an offset of 60 gives 2, and an offset of 100 or more gives kNotFound.
int TFScrubber::indexOfLowerScrubbingSpeed(const std::vector<float>& positions, float offset) {
    for (size_t i = 0; i < positions.size(); ++i)
        if (offset < positions[i]) return static_cast<int>(i);
    return kNotFound;
}

void TFScrubber::setPlayableValue(float value) {
    // Stored before any early return, because layoutSubviews() applies it again when the size
    // changes.
    _playableValue = value;
    if (value == 0 || std::isnan(value)) {
        _playableView->setFrame({});
        return;
    }
    const Rect track = trackRectForBounds(bounds());
    const double range = maximumValue() - minimumValue();
    // With a range of 200 and a track 300 wide, a value of 50 gives a width of 75. An empty range
    // gives 0 in place of a division by zero, and the next line keeps a large value within the
    // slider's width.
    double width = range > 0 ? value / range * track.width() : 0;
    width = std::min(width, bounds().width());
    const double x0 = std::floor(track.minX()), y0 = std::floor(track.minY());
    // Edges are rounded outward to whole points: a track starting at 2.5 with a width of 75 gives
    // a bar from 2 to 78.
    _playableView->setFrame({x0, y0, std::ceil(track.minX() + width) - x0, std::ceil(track.maxY()) - y0});
}

void TFScrubber::setPlayableValueColor(const platform::Color& color) {
    if (color == _playableValueColor) return;
    _playableValueColor = color;
    _playableView->setBackgroundColor(color);
}

void TFScrubber::setPlayableValueRoundedRectRadius(double radius) {
    _playableView->layer().setMasksToBounds(true);
    _playableView->layer().setCornerRadius(radius);
    _playableView->layer().setBorderWidth(0);
}

double TFScrubber::playableValueRoundedRectRadius() const { return _playableView->layer().cornerRadius(); }

void TFScrubber::fadePopupViewInAndOut(bool in) {
    // The local copy lets the animation block hold the popup itself and not the scrubber.
    auto popup = _valuePopupView;
    if (!_showPopupDuringScrubbing) {
        popup->setAlpha(0);
        return;
    }
    platform::ViewAnimation::animateWithDuration(0.4, [popup, in] { popup->setAlpha(in ? 1 : 0); });
}

void TFScrubber::positionAndUpdatePopupView() {
    const Rect thumb = thumbRectForBounds(bounds(), trackRectForBounds(bounds()), value());
    const Rect moved{thumb.minX(), thumb.minY() - 40, thumb.width(), thumb.height()};
    const double middle = moved.midY();
    // The popup is 50 wider than the thumb and shares its centre. For a 20x20 thumb at (100, 10)
    // the frame is (75, -37.5, 70, 35), so the pointer's tip ends 12.5 above the thumb.
    _valuePopupView->setFrame({moved.minX() - 25, middle - 35.0 / 2, moved.width() + 50, 35});
    _valuePopupView->setTime(value());
}

bool TFScrubber::pointInside(platform::Point p, platform::Event*) const {
    // The negative inset widens the touch area by 10 on each side, which makes a thin slider
    // easier to hit.
    return bounds().insetBy(-10, -10).containsPoint(p);
}

void TFScrubber::layoutSubviews() {
    platform::Slider::layoutSubviews();
    setPlayableValue(_playableValue);
}

bool TFScrubber::beginTrackingWithTouch(platform::Touch& touch, platform::Event* event) {
    const bool began = platform::Slider::beginTrackingWithTouch(touch, event);
    if (!began) return false;
    const Rect thumb = thumbRectForBounds(bounds(), trackRectForBounds(bounds()), value());
    // Vertical distance is measured from the thumb's centre, not from where the finger landed.
    _beganTrackingLocation = thumb.center();
    // Tracks where the value would be if the whole drag ran at full speed; the catch-up step in
    // continueTrackingWithTouch() works towards it.
    _realPositionValue = static_cast<float>(value());
    // The popup appears only for a touch within 20 points of the thumb; a drag begun elsewhere
    // moves it but leaves it transparent.
    if (thumb.insetBy(-20, -20).containsPoint(touch.locationInView(this))) {
        positionAndUpdatePopupView();
        fadePopupViewInAndOut(true);
    }
    return began;
}

bool TFScrubber::continueTrackingWithTouch(platform::Touch& touch, platform::Event*) {
    if (!isTracking()) return false;
    const platform::Point previous = touch.previousLocationInView(this);
    const platform::Point current = touch.locationInView(this);
    const float offset = static_cast<float>(std::fabs(current.y - _beganTrackingLocation.y));
    int band = indexOfLowerScrubbingSpeed(_scrubbingSpeedChangePositions, offset);
    if (band == kNotFound) band = static_cast<int>(_scrubbingSpeeds.size());
    // The found position is the end of the current band, so the speed is one index lower. Beyond
    // the last position the last speed applies, and the max() keeps an index of 0 from going
    // negative.
    _scrubbingSpeed = _scrubbingSpeeds[static_cast<size_t>(std::max(band - 1, 0))];

    const double width = trackRectForBounds(bounds()).width();
    const double dx = current.x - previous.x;
    const double range = maximumValue() - minimumValue();
    if (width > 0) _realPositionValue += static_cast<float>(dx / width * range);
    const double startY = _beganTrackingLocation.y;
    double catchUp = 0;
    if ((startY < current.y && current.y < previous.y) || (startY > current.y && current.y > previous.y))
        catchUp = (_realPositionValue - value()) / (offset + 1);
    // Moving 30 along a 300-wide track with a range of 200 is a step of 20 at full speed and 10 at
    // speed 0.5.
    const double next = value() + (width > 0 ? dx / width * _scrubbingSpeed * range : 0) + catchUp;
    setValue(next);
    if (isContinuous()) sendActionsForControlEvents(platform::ControlEventValueChanged);
    // Must follow setValue(), since the popup takes both its place and its text from value().
    positionAndUpdatePopupView();
    // Asked again because an action run by the change event may have ended the tracking.
    return isTracking();
}

void TFScrubber::endTrackingWithTouch(platform::Touch*, platform::Event*) {
    if (isTracking()) {
        _scrubbingSpeed = _scrubbingSpeeds.front();
        // Sent even when the slider is not continuous; in that mode this is the event that
        // delivers the dragged value.
        sendActionsForControlEvents(platform::ControlEventValueChanged);
    }
    fadePopupViewInAndOut(false);
}

}  // namespace browser

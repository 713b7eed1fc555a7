/*
 * Declares a control that keeps its value within a range, along with the state of the current
 * drag. Every setter that touches the range or value ends in setValue, so the value stays between
 * the limits. The rectangle methods are virtual, and since both drawing and dragging call them, an
 * override changes the two together.
 */
#pragma once
// A slider: a value between a minimum and a maximum, set by dragging the thumb; track, thumb and end
// images per state; value-changed while dragging (continuous) or at the end.
#include <map>

#include "platform/ui/Control.h"

namespace platform {

class Image;

class Slider : public Control {
public:
    static std::shared_ptr<Slider> create(const Rect& frame = {}) { return make<Slider>(frame); }
    void initWithFrame(const Rect& frame) override;

    double value() const { return value_; }
    // Clamped to the range; no event.
    void setValue(double v, bool animated = false);
    double minimumValue() const { return min_; }
    // Raises the maximum if needed, as setMaximumValue lowers the minimum, so the limits never
    // cross.
    void setMinimumValue(double v);
    double maximumValue() const { return max_; }
    void setMaximumValue(double v);
    bool isContinuous() const { return continuous_; }
    // When off, value-changed waits for the end of the drag, although value() already follows the
    // thumb.
    void setContinuous(bool c) { continuous_ = c; }

    void setThumbImage(std::shared_ptr<Image> image, unsigned state);
    // Gives the normal state's image when this state has no entry, and null when neither has one.
    std::shared_ptr<Image> thumbImageForState(unsigned state) const;
    void setMinimumTrackImage(std::shared_ptr<Image> image, unsigned state);
    std::shared_ptr<Image> minimumTrackImageForState(unsigned state) const;
    void setMaximumTrackImage(std::shared_ptr<Image> image, unsigned state);
    std::shared_ptr<Image> maximumTrackImageForState(unsigned state) const;
    const std::shared_ptr<Image>& minimumValueImage() const { return minValueImage_; }
    void setMinimumValueImage(std::shared_ptr<Image> image);
    const std::shared_ptr<Image>& maximumValueImage() const { return maxValueImage_; }
    void setMaximumValueImage(std::shared_ptr<Image> image);

    // Returns an empty rectangle when there is no image at that end.
    virtual Rect minimumValueImageRectForBounds(const Rect& bounds) const;
    virtual Rect maximumValueImageRectForBounds(const Rect& bounds) const;
    virtual Rect trackRectForBounds(const Rect& bounds) const;
    // Takes the track rectangle from the caller, so an overridden track also moves the thumb.
    virtual Rect thumbRectForBounds(const Rect& bounds, const Rect& trackRect, double value) const;

    bool beginTrackingWithTouch(Touch& touch, Event* event) override;
    // Keeps tracking wherever the finger goes; positions beyond the track are clamped to its ends.
    bool continueTrackingWithTouch(Touch& touch, Event* event) override;
    void endTrackingWithTouch(Touch* touch, Event* event) override;
    void drawRect(const Rect& rect) override;
    Size sizeThatFits(Size size) const override;

private:
    Size thumbSize() const;
    // The send flag decides whether a changed value is announced at once.
    void trackTo(double x, Event* event, bool send);
    static std::shared_ptr<Image> pick(const std::map<unsigned, std::shared_ptr<Image>>& m, unsigned state);

    double value_ = 0, min_ = 0, max_ = 1;
    bool continuous_ = true;
    // Distance from the thumb's left edge to the touch. It can be negative, since touches slightly
    // outside the thumb are accepted.
    double grabOffset_ = 0;
    bool changedWhileTracking_ = false;
    // Keyed by the control state mask, with ControlStateNormal as the fallback entry.
    std::map<unsigned, std::shared_ptr<Image>> thumbs_, minTracks_, maxTracks_;
    std::shared_ptr<Image> minValueImage_, maxValueImage_;
};

}  // namespace platform

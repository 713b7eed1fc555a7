/*
 * Declares the slider and its time bubble; the tracking and layout work sits in out-of-line
 * methods. The scrubber holds the bubble and the playable-range view through shared pointers and
 * hands both out. Scrubbing is governed by two lists matched by index, one of speeds and one of
 * vertical distances. A drag comes in through the three tracking overrides, and members such as
 * the start location and the current speed carry its state from one call to the next.
 */
#pragma once
// The movie player's time slider: a slider with a bar showing the playable range, a bubble above the thumb
// with the time under the finger, and scrubbing speeds (the further the finger moves away from the
// slider vertically, the finer the thumb follows it).
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Slider.h"

namespace browser {

// The time and the text are stored separately. setText and setFont only store their argument and
// request no redraw themselves.
class TFSliderValuePopupView : public platform::View {
public:
    static std::shared_ptr<TFSliderValuePopupView> create(const platform::Rect& frame) {
        return make<TFSliderValuePopupView>(frame);
    }
    void initWithFrame(const platform::Rect& frame) override;
    double time() const { return _time; }
    void setTime(double time);
    const std::string& text() const { return _text; }
    void setText(const std::string& text) { _text = text; }
    const platform::Font& font() const { return _font; }
    void setFont(const platform::Font& font) { _font = font; }
    void drawRect(const platform::Rect& rect) override;

private:
    // Lies before the start of any movie, so a bubble that was never given a time differs from one
    // at 0.
    double _time = -1;
    std::string _text;
    platform::Font _font = platform::Font::boldSystemFontOfSize(15);
};

class TFScrubber : public platform::Slider {
public:
    // The largest 32-bit int, far beyond any index into a speed list; compare with it before
    // indexing.
    static constexpr int kNotFound = 0x7FFFFFFF;
    static std::shared_ptr<TFScrubber> create(const platform::Rect& frame) { return make<TFScrubber>(frame); }
    void initWithFrame(const platform::Rect& frame) override;

    // Pairs by index with the positions below: 1.0 from 0 points, 0.5 from 50, 0.25 from 100 and
    // 0.1 from 150.
    static std::vector<float> defaultScrubbingSpeeds() { return {1.0f, 0.5f, 0.25f, 0.1f}; }
    static std::vector<float> defaultScrubbingSpeedChangePositions() { return {0.0f, 50.0f, 100.0f, 150.0f}; }
    static int indexOfLowerScrubbingSpeed(const std::vector<float>& positions, float offset);

    float playableValue() const { return _playableValue; }
    void setPlayableValue(float value);
    void setPlayableValueColor(const platform::Color& color);
    const platform::Color& playableValueColor() const { return _playableValueColor; }
    void setPlayableValueRoundedRectRadius(double radius);
    double playableValueRoundedRectRadius() const;
    bool showPopupDuringScrubbing() const { return _showPopupDuringScrubbing; }
    void setShowPopupDuringScrubbing(bool show) { _showPopupDuringScrubbing = show; }
    float scrubbingSpeed() const { return _scrubbingSpeed; }
    const std::vector<float>& scrubbingSpeeds() const { return _scrubbingSpeeds; }
    // Replaces this list alone and leaves scrubbingSpeed() as it was. A list of another length
    // needs matching change positions too.
    void setScrubbingSpeeds(std::vector<float> speeds) { _scrubbingSpeeds = std::move(speeds); }
    const std::vector<float>& scrubbingSpeedChangePositions() const { return _scrubbingSpeedChangePositions; }
    void setScrubbingSpeedChangePositions(std::vector<float> p) { _scrubbingSpeedChangePositions = std::move(p); }
    float realPositionValue() const { return _realPositionValue; }
    const platform::Color& fillColor() const { return _fillColor; }
    void setFillColor(const platform::Color& color) { _fillColor = color; }
    const std::shared_ptr<TFSliderValuePopupView>& valuePopupView() const { return _valuePopupView; }
    const std::shared_ptr<platform::View>& playableView() const { return _playableView; }

    void fadePopupViewInAndOut(bool in);
    void positionAndUpdatePopupView();
    bool pointInside(platform::Point p, platform::Event* event) const override;
    void layoutSubviews() override;
    bool beginTrackingWithTouch(platform::Touch& touch, platform::Event* event) override;
    bool continueTrackingWithTouch(platform::Touch& touch, platform::Event* event) override;
    // The touch is a pointer here but a reference in the two calls above, so an override must
    // allow for null.
    void endTrackingWithTouch(platform::Touch* touch, platform::Event* event) override;

private:
    platform::Point _beganTrackingLocation;
    float _realPositionValue = 0;
    std::shared_ptr<TFSliderValuePopupView> _valuePopupView;
    platform::Color _fillColor = platform::Color::clearColor();
    std::vector<float> _scrubbingSpeeds = defaultScrubbingSpeeds();
    bool _showPopupDuringScrubbing = true;
    std::shared_ptr<platform::View> _playableView;
    std::vector<float> _scrubbingSpeedChangePositions = defaultScrubbingSpeedChangePositions();
    float _playableValue = 0;
    float _scrubbingSpeed = 1.0f;
    platform::Color _playableValueColor = platform::Color::colorWithWhite(1, 0.7);
};

}  // namespace browser

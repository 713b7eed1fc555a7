/*
 * Skins the platform slider and sets its value from the point where a touch ends. The lift-off
 * position becomes a share of the width, and targets are told only if the value really moved.
 */
#include "vexo/player/common/VXSlider.h"

#include "platform/ui/Touch.h"
#include "vexo/foundation/VXLog.h"
#include "vexo/uikit/VXImage.h"

namespace vexo {

void VXSlider::initWithFrame(const platform::Rect& frame) {
    Slider::initWithFrame(frame);
    setAttribution();
    setBackgroundColor(platform::Color::clearColor());
}

void VXSlider::setAttribution() {
    setMinimumTrackImage(VXImage::namedImage("playerVolumeSliderMinTrack"), platform::ControlStateNormal);
    setMaximumTrackImage(VXImage::namedImage("playerVolumeSliderMaxTrack"), platform::ControlStateNormal);
    setThumbImage(VXImage::sliderBall(), platform::ControlStateNormal);
}

void VXSlider::touchesEnded(const platform::TouchSet& touches, platform::Event* event) {
    if (!touches.empty() && isEnabled()) {
        const platform::Point p = touches.front()->locationInView(this);
        const double width = frame().width();
        const double before = value();
        // With x = 50, width 200 and maximum 1 the value becomes 0.25. A zero width would divide
        // by zero, so the value then stays.
        if (width > 0) setValue(p.x / width * maximumValue());
        const double timestamp = event ? event->timestamp() : 0;
        VXLOG(0x200000, "down: %f, width: %f, value:%f, lastTimestamp:%lf, current timestamp:%lf", p.x, width,
              value(), _lastTimestamp, timestamp);
        _lastTimestamp = timestamp;
        // Compared after setValue, so a lift-off past the end of a full slider sends nothing.
        if (value() != before) sendActionsForControlEvents(platform::ControlEventValueChanged, event);
    }
    // Calls Control directly, passing by the platform slider's own handling.
    Control::touchesEnded(touches, event);
}

}  // namespace vexo

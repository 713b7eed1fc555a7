#pragma once
// The skinned horizontal slider of the player's volume: the platform slider with the component's track
// and thumb images, whose value jumps to the point where the finger is lifted, so that a tap anywhere on
// the track sets it.
#include <memory>

#include "platform/ui/Slider.h"

namespace vexo {

class VXSlider : public platform::Slider {
public:
    static std::shared_ptr<VXSlider> create(const platform::Rect& frame = {}) {
        return make<VXSlider>(frame);
    }
    void initWithFrame(const platform::Rect& frame) override;
    // The track and thumb images.
    void setAttribution();

    // The jump: value = lift-off x / width × maximum (the minimum is not in the formula), kept in range.
    // Targets hear value changed when the value moved, so a tap on the track reaches them.
    void touchesEnded(const platform::TouchSet& touches, platform::Event* event) override;
    // The lift-off is the jump's, not the drag's.
    void endTrackingWithTouch(platform::Touch*, platform::Event*) override {}

    double lastTimestamp() const { return _lastTimestamp; }

private:
    double _lastTimestamp = 0;
};

}  // namespace vexo

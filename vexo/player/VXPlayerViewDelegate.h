#pragma once
// What the overlay's controls report to the player screen. A screen answers the events it handles; the
// rest do nothing.
namespace platform {
class Slider;
}

namespace vexo {

class VXPlayerViewDelegate {
public:
    virtual ~VXPlayerViewDelegate() = default;

    virtual void pauseOrPlayButtonTouchUpInside() {}
    virtual void forwardButtonTouchUpInside() {}
    virtual void backwardButtonTouchUpInside() {}
    virtual void nextButtonTouchUpinside() {}
    virtual void previousButtonTouchUpinside() {}
    virtual void smartPlayerInside() {}
    virtual void muteButtonAction() {}
    virtual void volumeViewVolumeDidChanged(float /*volume*/) {}
    virtual void lockOrientationButtonAction() {}
    virtual void videoInfoButtonTouchUpInside() {}
    virtual void playerProgressViewTouchDown(platform::Slider& /*progress*/) {}
    virtual void playerProgressViewValueDidChange(platform::Slider& /*progress*/) {}
    virtual void playerProgressViewTouchUpInside(platform::Slider& /*progress*/) {}
    virtual void customPlayerProgressViewTouchUpInside(float /*fraction*/) {}
    virtual void doneButtonTouchUpInside() {}
    virtual void changeContentMode() {}
};

}  // namespace vexo

#pragma once
// The player's transport bar: a fixed-size panel with backward, play/pause and forward buttons, previous
// and next (shown only for a play list), the television button unless hidden, and the volume slider in
// the lower half. It reports taps and volume changes to its delegate; while locked every tap becomes
// controlLocked.
#include <memory>
#include <vector>

#include "platform/ui/View.h"
#include "vexo/player/common/VXControlLockedDelegate.h"
#include "vexo/player/common/VXMPVolumeView.h"

namespace platform {
class Button;
class ImageView;
}  // namespace platform

namespace vexo {

class VXPlayerControlViewDelegate : public VXMPVolumeViewDelegate, public virtual VXControlLockedDelegate {
public:
    virtual void pauseOrPlayButtonTouchUpInside() {}
    virtual void forwardButtonTouchUpInside() {}
    virtual void backwardButtonTouchUpInside() {}
    virtual void nextButtonTouchUpinside() {}
    virtual void previousButtonTouchUpinside() {}
    virtual void smartPlayerInside() {}
};

class VXPlayerControlView : public platform::View {
public:
    using ButtonPtr = std::shared_ptr<platform::Button>;
    static std::shared_ptr<VXPlayerControlView> create(const platform::Rect& frame = {}) {
        return make<VXPlayerControlView>(frame);
    }
    void initWithFrame(const platform::Rect& frame) override;
    // (374, 90) on a tablet, (320, 90) on a phone, whatever is asked.
    platform::Size sizeThatFits(platform::Size size) const override;
    // Backward, play/pause and forward, then the television button unless it is hidden.
    std::vector<ButtonPtr> buttons();
    void layoutSubviews() override;
    void buttonActions(platform::Button& sender);

    std::shared_ptr<VXPlayerControlViewDelegate> delegate() const { return _delegate.lock(); }
    // Also the volume view's delegate.
    void setDelegate(std::weak_ptr<VXPlayerControlViewDelegate> delegate);

    void setButtonForPlayState(bool playing);
    // What setButtonForPlayState last showed (true: the pause images).
    bool showsPlayingState() const { return _playing; }
    void enablePlayButton(bool enabled);
    void setNextButtonEnabled(bool enabled);
    void setPreviousButtonEnabled(bool enabled);
    void enableForwardAndBackward(bool enabled);
    // Backward, forward, play/pause and television.
    void enableAllControl(bool enabled);
    // From any thread: applied on the main thread, the caller waiting until it is done.
    void enableControl(bool enabled);
    void enableForwardAndBackwardControl(bool enabled);
    void setNextAndPreviousButtonHidden(bool hidden);
    void setSmartPlayerButtonHidden(bool hidden);
    void setControlLocked(bool locked) { _bLock = locked; }
    bool controlLocked() const { return _bLock; }
    // Moves the volume slider without reporting.
    void setCurrentVolume(float volume);
    float currentVolume() const;

    const ButtonPtr& backwardButton() const { return _btnBackforward; }
    const ButtonPtr& forwardButton() const { return _btnForward; }
    const ButtonPtr& playOrPauseButton() const { return _btnPlayOrPause; }
    const ButtonPtr& previousButton() const { return _btnPrevious; }
    const ButtonPtr& nextButton() const { return _btnNext; }
    const ButtonPtr& smartPlayerButton() const { return _btnSmartPlayer; }
    const std::shared_ptr<VXMPVolumeView>& volumeView() const { return _volumeView; }

private:
    void createButtons();
    void nextOrPreviousTapped(bool next);

    ButtonPtr _btnBackforward, _btnForward, _btnPlayOrPause, _btnPrevious, _btnNext, _btnSmartPlayer;
    bool _bSmartPlayerButtonHidden = false;
    std::shared_ptr<platform::ImageView> _backgroundView;
    bool _bNextAndPreviousButtonHidden = false;
    std::shared_ptr<VXMPVolumeView> _volumeView;
    std::weak_ptr<VXPlayerControlViewDelegate> _delegate;
    bool _bLock = false;
    bool _playing = true;
};

}  // namespace vexo

#pragma once
// The player's small rounded side panel with the sound (mute) and picture scale-mode buttons. It also
// owns the orientation-lock button, keeping its images current without placing it. Taps go to the
// delegate; while locked the sound button sends controlLocked, the lock and scale-mode buttons still send.
#include <memory>
#include <vector>

#include "platform/ui/View.h"
#include "vexo/player/common/VXControlLockedDelegate.h"

namespace platform {
class Button;
}

namespace vexo {

class VXPlayerLeftViewDelegate : public virtual VXControlLockedDelegate {
public:
    virtual void muteButtonAction(platform::Button& /*sender*/) {}
    virtual void lockOrientationButtonAction(platform::Button& /*sender*/) {}
    virtual void showInfo() {}
    virtual void changeContentMode() {}
};

class VXPlayerLeftView : public platform::View {
public:
    using ButtonPtr = std::shared_ptr<platform::Button>;
    static std::shared_ptr<VXPlayerLeftView> create(const platform::Rect& frame = {}) {
        return make<VXPlayerLeftView>(frame);
    }
    // 1 on a tablet, 0.6 on a phone (the panel's scale transform there).
    static double scaleRatio();
    void initWithFrame(const platform::Rect& frame) override;
    // (78, 160) on a tablet, (40, 80) on a phone, whatever is asked.
    platform::Size sizeThatFits(platform::Size size) const override;
    // The sound and the scale-mode button.
    std::vector<ButtonPtr> buttons();
    void layoutSubviews() override;
    void buttonActions(platform::Button& sender);

    void setMute(bool muted);
    bool isMute() const { return _muted; }
    void setOrientationLocked(bool locked);
    void setScaleModeButton(int mode);
    void setScaleModeButtonHidden(bool hidden);
    void setControlLocked(bool locked) { _bLocked = locked; }
    // ±0.00001 counts as muted; a higher value unmutes; a lower one changes nothing.
    void setCurrentVolume(float volume);

    const ButtonPtr& btnLock() const { return _btnLock; }
    const ButtonPtr& soundButton() const { return _btnCtlSound; }
    const ButtonPtr& infoButton() const { return _btnInfo; }
    const ButtonPtr& scaleModeButton() const { return _btnScaleMode; }
    std::shared_ptr<VXPlayerLeftViewDelegate> delegate() const { return _delegate.lock(); }
    void setDelegate(std::weak_ptr<VXPlayerLeftViewDelegate> delegate) { _delegate = std::move(delegate); }

private:
    ButtonPtr _btnLock, _btnCtlSound, _btnInfo, _btnScaleMode;
    std::weak_ptr<VXPlayerLeftViewDelegate> _delegate;
    bool _bLocked = false;
    bool _muted = false;
};

}  // namespace vexo

#pragma once
// The television remote panel: a background in three pieces, the media name, a position slider between a
// position and a duration text, and six buttons (volume up and down, mute, stop, pause or play, quit). Its
// hide button shrinks it in 0.5 s into a small show button in a corner; the show button brings it back.
// Every control reports to one action, told apart by its tag (1000 slider, 1001 volume up, 1002 volume
// down, 1003 mute, 1004 stop, 1005 pause, 1006 quit, 1007 show, 1008 hide).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/ui/View.h"

namespace platform {
class Button;
class Control;
class ImageView;
class Label;
class Slider;
}  // namespace platform

namespace vexo {

class VXScrollLabel;

inline constexpr const char* VXNoti_hideCtrlView = "VXNoti_hideCtrlView";

class NScreenControlView : public platform::View {
public:
    using ControlAction = std::function<void(platform::Control& sender)>;

    static std::shared_ptr<NScreenControlView> create(const platform::Rect& frame = {}) {
        return make<NScreenControlView>(frame);
    }

    void initControlWithTarget(ControlAction action);
    // The end of a slider drag (touch up inside or outside) and a tap on the slider track.
    void setSliderDragEndWithTarget(std::function<void()> action);
    void refreshLayoutWithOrientation(int orientation);
    void layoutSubviews() override;
    void adjustImageWithInterfaceOrientation(int orientation);

    // 0 enables the pause, quit, volume and mute buttons and the slider; 1 disables them; 2 enables them
    // but the quit button; other numbers change no control. Deferred while an animation runs.
    void setStatus(std::int32_t status);
    void setPause(bool paused);
    void setMute(bool muted);
    void setMovieName(const std::string& name);
    void setCurrentPosition(std::int32_t position, std::int32_t total);
    void beginDragSlider();
    void endDragSlider();
    // A tap at `x` on the slider track (in the slider's coordinates) seeks there.
    void sliderTappedAt(double x);

    void hide();
    void maximize();
    void hideControl();
    void showControl();
    void hideAninationEnd();
    // On the application's window over a dimming cover.
    void show();
    void dismiss();

    // Only records the minimized flag: the panel never hides itself this way.
    void setHidden(bool hidden) override { _Hidden = hidden; }
    bool Hidden() const { return _Hidden; }
    bool isDraggingSlider() const { return _isDraggingSlider; }
    void setIsDraggingSlider(bool dragging) { _isDraggingSlider = dragging; }
    bool isAnimating() const { return _Animating; }
    std::int32_t currentStatus() const { return _currentStatus; }
    std::int32_t nextStatus() const { return _nextStatus; }

    const std::shared_ptr<platform::Slider>& progressSlider() const { return _progressSlider; }
    const std::shared_ptr<platform::Button>& volumeUpButton() const { return _volumeUpButton; }
    const std::shared_ptr<platform::Button>& volumeDownButton() const { return _volumeDownButton; }
    const std::shared_ptr<platform::Button>& volumeMuteButton() const { return _volumeMuteButton; }
    const std::shared_ptr<platform::Button>& stopButton() const { return _stopButton; }
    const std::shared_ptr<platform::Button>& pauseButton() const { return _pauseButton; }
    const std::shared_ptr<platform::Button>& quitButton() const { return _quitButton; }
    const std::shared_ptr<platform::Label>& progressLabel() const { return _progressLabel; }
    const std::shared_ptr<platform::Label>& videoTimeLabel() const { return _videoTimeLabel; }
    const std::shared_ptr<VXScrollLabel>& videoNameLabel() const { return _videoNameLabel; }
    const std::shared_ptr<platform::ImageView>& ctrlViewTopBgView() const { return _ctrlViewTopBgView; }
    const std::shared_ptr<platform::ImageView>& ctrlViewMiddleBgView() const { return _ctrlViewMiddleBgView; }
    const std::shared_ptr<platform::ImageView>& ctrlViewbuttomBgView() const { return _ctrlViewbuttomBgView; }
    const std::shared_ptr<platform::Button>& showButton() const { return _showButton; }
    const std::shared_ptr<platform::Button>& hideButton() const { return _hideButton; }
    const std::shared_ptr<platform::View>& coverView() const { return _coverView; }

private:
    std::shared_ptr<platform::Button> makeButton(long tag, const platform::Rect& frame);
    void applyStatus(std::int32_t status);
    void animate(std::function<void()> changes);

    bool _Animating = false;
    std::int32_t _currentStatus = 0;
    std::int32_t _nextStatus = 3;
    std::shared_ptr<platform::View> _coverView;
    ControlAction _action;
    std::function<void()> _sliderAction;
    std::shared_ptr<platform::Slider> _progressSlider;
    std::shared_ptr<platform::Button> _volumeUpButton;
    std::shared_ptr<platform::Button> _volumeDownButton;
    std::shared_ptr<platform::Button> _volumeMuteButton;
    std::shared_ptr<platform::Button> _stopButton;
    std::shared_ptr<platform::Button> _pauseButton;
    std::shared_ptr<platform::Button> _quitButton;
    std::shared_ptr<platform::Label> _progressLabel;
    std::shared_ptr<platform::Label> _videoTimeLabel;
    std::shared_ptr<VXScrollLabel> _videoNameLabel;
    std::shared_ptr<platform::ImageView> _ctrlViewTopBgView;
    std::shared_ptr<platform::ImageView> _ctrlViewMiddleBgView;
    std::shared_ptr<platform::ImageView> _ctrlViewbuttomBgView;
    bool _isDraggingSlider = false;
    bool _Hidden = false;
    std::shared_ptr<platform::Button> _showButton;
    std::shared_ptr<platform::Button> _hideButton;
};

}  // namespace vexo

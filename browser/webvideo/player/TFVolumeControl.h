#pragma once
// The movie player's volume control: a speaker button that mutes and unmutes and a 150-point slider bound
// to the system volume; it follows volume changes made elsewhere and sends value-changed on every volume
// change it makes.
#include <memory>

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Color.h"
#include "platform/ui/Control.h"
#include "platform/ui/Slider.h"

namespace platform {
class Button;
class ImageView;
class GestureRecognizer;
}  // namespace platform

namespace browser {

// A slider whose touch area reaches 10 points left and right and 30 points above and below.
class TFVolumeSlider : public platform::Slider {
public:
    static std::shared_ptr<TFVolumeSlider> create(const platform::Rect& frame) { return make<TFVolumeSlider>(frame); }
    bool pointInside(platform::Point p, platform::Event* event) const override;
};

class TFVolumeControlDelegate {
public:
    virtual ~TFVolumeControlDelegate() = default;
};

class TFVolumeControl : public platform::Control {
public:
    static constexpr float kSilence = 0.001f;
    static std::shared_ptr<TFVolumeControl> create(const platform::Rect& frame) { return make<TFVolumeControl>(frame); }
    ~TFVolumeControl() override;
    void initWithFrame(const platform::Rect& frame) override;

    float volume() const { return systemVolume(); }
    void setVolume(float volume);
    static float systemVolume();
    static void setSystemVolume(float volume);
    void onVolumeBtnPressed();
    void updateUI();
    void handleSliderValueChanged();
    void handleTouchesBeganAtPoint(platform::Point p);
    void handleTouchesMovedToPoint(platform::Point p);
    void customizeSlider(platform::Slider& slider);
    void setMinimumTrackColor(const platform::Color& color);
    void setMaximumTrackColor(const platform::Color& color);
    void setHighlighted(bool highlighted) override;
    void layoutSubviews() override;
    void willMoveToSuperview(platform::View* newSuperview) override;
    void willMoveToWindow(platform::Window* newWindow) override;
    bool pointInside(platform::Point p, platform::Event* event) const override;
    bool beginTrackingWithTouch(platform::Touch& touch, platform::Event* event) override;
    bool continueTrackingWithTouch(platform::Touch& touch, platform::Event* event) override;
    void endTrackingWithTouch(platform::Touch* touch, platform::Event* event) override;
    void cancelTrackingWithEvent(platform::Event* event) override;

    // A hidden system volume view in the application's first window keeps the system's volume overlay away
    // while the volume buttons are pressed; the end takes it out of its window.
    static void beginPreventingSystemVolumePopup();
    static void endPreventingSystemVolumePopup();
    // The hidden volume view, once made.
    static std::shared_ptr<platform::View> systemVolumePopupBlocker();

    float previousVolume() const { return _previousVolume; }
    bool isMuted() const { return _muted; }
    // The control's own touch handling stays visible beside the accessor of the same name.
    using platform::Control::touchesMoved;
    bool touchesMoved() const { return _touchesMoved; }
    const std::shared_ptr<platform::Button>& volumeBtn() const { return _volumeBtn; }
    const std::shared_ptr<TFVolumeSlider>& slider() const { return _slider; }
    const std::shared_ptr<platform::View>& sliderView() const { return _sliderView; }
    std::shared_ptr<TFVolumeControlDelegate> volumeDelegate() const { return _volumeDelegate.lock(); }
    void setVolumeDelegate(std::weak_ptr<TFVolumeControlDelegate> d) { _volumeDelegate = std::move(d); }

private:
    void showMuted(bool muted);

    bool _touchesMoved = false;
    platform::Color _minimumTrackColor = platform::Color::clearColor();
    float _previousVolume = 0;
    std::shared_ptr<platform::ImageView> _sliderBackgroundView;
    platform::Color _maximumTrackColor = platform::Color::clearColor();
    std::shared_ptr<platform::Button> _volumeBtn;
    platform::Point _touchStartPoint;
    std::shared_ptr<TFVolumeSlider> _slider;
    std::weak_ptr<TFVolumeControlDelegate> _volumeDelegate;
    std::shared_ptr<platform::View> _sliderView;
    bool _muted = false;
    platform::NotificationCenter::Token _volumeToken = 0;
};

}  // namespace browser

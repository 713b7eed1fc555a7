/*
 * Keeps a mute button and a slider in step with the system volume, which is the only place the
 * level is stored. The button, the slider and drags all end in setVolume, which notes the old
 * level, writes the new one, refreshes the display and sends value-changed. Changes made elsewhere
 * arrive as a notification and go straight to updateUI, which sends no event. The picture on the
 * button depends on which side of kSilence the remembered and the current level lie. Separately, a
 * shared off-screen volume view can be put into a window and taken out again.
 */
#include "browser/webvideo/player/TFVolumeControl.h"

#include <algorithm>
#include <cmath>

#include "browser/webvideo/player/TFPlayerImages.h"
#include "platform/foundation/Singletons.h"
#include "platform/media/AudioSession.h"
#include "platform/media/VolumeView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Path.h"
#include "platform/ui/Touch.h"
#include "platform/ui/Window.h"

namespace browser {

using platform::Rect;

bool TFVolumeSlider::pointInside(platform::Point p, platform::Event*) const {
    // Worked in the slider's own coordinates: a slider of 150 by 33 accepts x from -10 to 160 and
    // y from -30 to 63.
    const Rect b = bounds();
    return Rect{b.minX() - 10, b.minY() - 30, b.width() + 20, b.height() + 60}.containsPoint(p);
}

TFVolumeControl::~TFVolumeControl() {
    // The observer's closure holds the control weakly, so the registration does not keep it alive;
    // it has to be taken out here or it would outlive the control.
    platform::NotificationCenter::defaultCenter()->removeObserver(_volumeToken);
    _volumeDelegate.reset();
}

namespace {

// The hidden volume view, made once.
struct PopupBlocker {
    std::shared_ptr<platform::VolumeView> view;
};

}  // namespace

void TFVolumeControl::beginPreventingSystemVolumePopup() {
    auto blocker = platform::Singletons::get<PopupBlocker>();
    if (!blocker->view) {
        // The view has to sit in a window yet not be noticed, hence the far-off origin, the empty
        // size, the low alpha and the disabled touches.
        blocker->view = platform::VolumeView::create({-2000, -2000, 0, 0});
        blocker->view->setAlpha(0.1);
        blocker->view->setUserInteractionEnabled(false);
    }
    // Calls are not counted: a second begin does nothing, and a single end undoes any number of
    // begins.
    if (blocker->view->superview()) return;
    auto windows = platform::Application::sharedApplication()->windows();
    // Without a window the view is made but stays unattached, and a later call can still attach
    // it.
    if (!windows.empty()) windows.front()->addSubview(blocker->view);
}

void TFVolumeControl::endPreventingSystemVolumePopup() {
    // Only detaches the view. The singleton keeps it, so the next begin reuses it.
    if (auto view = platform::Singletons::get<PopupBlocker>()->view) view->removeFromSuperview();
}

std::shared_ptr<platform::View> TFVolumeControl::systemVolumePopupBlocker() {
    return platform::Singletons::get<PopupBlocker>()->view;
}

float TFVolumeControl::systemVolume() { return platform::SystemVolume::volume(); }
void TFVolumeControl::setSystemVolume(float volume) { platform::SystemVolume::setVolume(volume); }

void TFVolumeControl::initWithFrame(const Rect& frame) {
    platform::Control::initWithFrame(frame);
    setOpaque(false);
    setBackgroundColor(platform::Color::clearColor());
    if (auto image = TFPlayerImage("TFVolumeControl.bundle/bg_volume_progress"))
        _minimumTrackColor = platform::Color::patternImage(image);
    if (auto image = TFPlayerImage("TFVolumeControl.bundle/bg_volume_remain"))
        _maximumTrackColor = platform::Color::patternImage(image);
    _touchesMoved = false;
    _touchStartPoint = {};

    // The control owns the button, slider and recognizer that store these closures, so a strong
    // reference would form a cycle and the control would never be destroyed.
    std::weak_ptr<TFVolumeControl> weak = std::static_pointer_cast<TFVolumeControl>(sharedView());
    _volumeBtn = platform::Button::buttonWithType(platform::ButtonType::Custom);
    _volumeBtn->setFrame({0, (frame.height() - 33) / 2, 31, 33});
    _volumeBtn->setAutoresizingMask(platform::FlexibleLeftMargin | platform::FlexibleRightMargin |
                                    platform::FlexibleTopMargin | platform::FlexibleBottomMargin);
    _volumeBtn->setContentHorizontalAlignment(platform::ContentHorizontalAlignment::Center);
    showMuted(false);
    _volumeBtn->addTarget(
        this,
        [weak](platform::Control&, platform::Event*) {
            if (auto self = weak.lock()) self->onVolumeBtnPressed();
        },
        platform::ControlEventTouchUpInside);
    addSubview(_volumeBtn);

    const Rect button = _volumeBtn->frame();
    _sliderView = platform::View::create({button.maxX() + 5, button.minY(), 150, button.height()});
    _sliderView->setBackgroundColor(platform::Color::clearColor());
    _sliderView->setContentMode(platform::ContentMode::Top);
    _sliderView->setClipsToBounds(true);
    _sliderView->setAutoresizingMask(platform::FlexibleWidth);
    auto pan = platform::PanGestureRecognizer::create([weak](platform::GestureRecognizer& r) {
        auto self = weak.lock();
        if (!self) return;
        // The start point is recorded first because each later move measures its distance from it.
        if (r.state() == platform::GestureRecognizerState::Began)
            self->handleTouchesBeganAtPoint(r.locationInView(self->_sliderView.get()));
        else if (r.state() == platform::GestureRecognizerState::Changed)
            self->handleTouchesMovedToPoint(r.locationInView(self->_sliderView.get()));
    });
    pan->setCancelsTouchesInView(true);
    _sliderView->addGestureRecognizer(pan);
    addSubview(_sliderView);

    _slider = TFVolumeSlider::create({0, 0, _sliderView->bounds().width(), _sliderView->bounds().height()});
    _slider->setAutoresizingMask(platform::FlexibleLeftMargin | platform::FlexibleWidth | platform::FlexibleRightMargin);
    const float volume = systemVolume();
    _slider->setMinimumValue(0);
    _slider->setMaximumValue(1);
    _slider->setValue(volume);
    _previousVolume = volume;
    // updateUI changes the picture only on a crossing of kSilence. As the remembered level equals
    // the current one here, a control that starts silent must be given its muted picture directly.
    if (volume < kSilence) showMuted(true);
    _slider->addTarget(
        this,
        [weak](platform::Control&, platform::Event*) {
            if (auto self = weak.lock()) self->handleSliderValueChanged();
        },
        platform::ControlEventValueChanged);
    customizeSlider(*_slider);
    _sliderView->addSubview(_slider);

    // Prepares the white glow only; setHighlighted decides whether it shows by changing its
    // opacity.
    layer().setShadowPath(platform::Path::rect(layer().bounds()));
    layer().setShadowOffset({0, 0});
    layer().setShadowColor(platform::Color::whiteColor());
    layer().setShadowRadius(10);

    _volumeToken = platform::NotificationCenter::defaultCenter()->addObserver(
        platform::SystemVolumeDidChangeNotification, nullptr, [weak](const platform::Notification&) {
            if (auto self = weak.lock()) self->updateUI();
        });
}

void TFVolumeControl::showMuted(bool muted) {
    _muted = muted;
    // The muted stem gives names such as bg_volume_mute_pressed, the other bg_volume_pressed. Only
    // the flag and the pictures change here, not the volume.
    const std::string stem = muted ? "TFVolumeControl.bundle/bg_volume_mute_" : "TFVolumeControl.bundle/bg_volume_";
    _volumeBtn->setImage(TFPlayerImage(stem + "normal"), platform::ControlStateNormal);
    _volumeBtn->setImage(TFPlayerImage(stem + "pressed"), platform::ControlStateHighlighted);
}

void TFVolumeControl::setVolume(float volume) {
    // Must be read before the write, since updateUI compares it with the new level. Going from 0.6
    // to 0 leaves 0.6 here and 0 in the system, which counts as a crossing and shows the muted
    // picture.
    _previousVolume = systemVolume();
    setSystemVolume(std::clamp(volume, 0.0f, 1.0f));
    updateUI();
    sendActionsForControlEvents(platform::ControlEventValueChanged);
}

void TFVolumeControl::updateUI() {
    const float volume = systemVolume();
    if (_previousVolume <= kSilence && volume > kSilence)
        showMuted(false);
    else if (_previousVolume > kSilence && volume <= kSilence)
        showMuted(true);
    _slider->setValue(volume);
}

// Muting at 0.6 makes setVolume(0) remember 0.6, and the next press brings that level back.
void TFVolumeControl::onVolumeBtnPressed() {
    if (systemVolume() > kSilence) {
        showMuted(true);
        setVolume(0);
    } else {
        // If the remembered level is silent as well, for example after starting at 0, restoring it
        // would change nothing, so half volume is used.
        if (_previousVolume < kSilence) _previousVolume = 0.5f;
        showMuted(false);
        // The argument is passed by value. That matters because setVolume overwrites
        // _previousVolume with the silent level before it uses the argument.
        setVolume(_previousVolume);
    }
    updateUI();
}

void TFVolumeControl::handleSliderValueChanged() { setVolume(static_cast<float>(_slider->value())); }

void TFVolumeControl::handleTouchesBeganAtPoint(platform::Point p) { _touchStartPoint = p; }

void TFVolumeControl::handleTouchesMovedToPoint(platform::Point p) {
    // The flag needs more than 10 points of straight-line distance: a move of 6 across and 8 down
    // is exactly 10 and does not set it. It keeps the glow on in setHighlighted.
    if (std::hypot(p.x - _touchStartPoint.x, p.y - _touchStartPoint.y) > 10) _touchesMoved = true;
    const double width = _sliderView->bounds().width();
    // The position across the slider view is the level: 75 of 150 points gives 0.5. A finger at
    // 180 gives 1.2, which setVolume clamps to 1, and an empty view gives 0 instead of a division
    // by zero.
    const float value = width > 0 ? static_cast<float>(p.x / width) : 0;
    _slider->setValue(value);
    setVolume(value);
}

void TFVolumeControl::customizeSlider(platform::Slider& slider) {
    slider.setThumbImage(TFPlayerImage("TFVolumeControl.bundle/bg_volume_scrub"), platform::ControlStateNormal);
    slider.setMinimumTrackImage(TFResizableImage("TFVolumeControl.bundle/bg_volume_progress"),
                                platform::ControlStateNormal);
    slider.setMaximumTrackImage(TFResizableImage("TFVolumeControl.bundle/bg_volume_remain"),
                                platform::ControlStateNormal);
}

// Needs the slider, so it may be called only after initWithFrame. An equal colour returns early
// and saves reloading the pictures.
void TFVolumeControl::setMinimumTrackColor(const platform::Color& color) {
    if (color == _minimumTrackColor) return;
    _minimumTrackColor = color;
    customizeSlider(*_slider);
}

void TFVolumeControl::setMaximumTrackColor(const platform::Color& color) {
    if (color == _maximumTrackColor) return;
    _maximumTrackColor = color;
    customizeSlider(*_slider);
}

void TFVolumeControl::setHighlighted(bool highlighted) {
    platform::Control::setHighlighted(highlighted);
    // A finger that drags off the control may end the highlight, but the glow stays while
    // _touchesMoved is set.
    layer().setShadowOpacity(highlighted || _touchesMoved ? 0.9 : 0);
}

void TFVolumeControl::layoutSubviews() {
    platform::Control::layoutSubviews();
    const double h = bounds().height();
    _volumeBtn->setFrame({0, (h - 33) / 2, 31, 33});
    const Rect button = _volumeBtn->frame();
    // The slider view starts at 31 + 10 = 41 and keeps its 150 points whatever the control's
    // width.
    _sliderView->setFrame({button.width() + 10, button.minY(), 150, button.height()});
}

void TFVolumeControl::willMoveToSuperview(platform::View* newSuperview) {
    platform::Control::willMoveToSuperview(newSuperview);
    // A null superview means removal. On being added the display is refreshed, as the level may
    // have changed meanwhile.
    if (newSuperview) updateUI();
}

void TFVolumeControl::willMoveToWindow(platform::Window* newWindow) {
    platform::Control::willMoveToWindow(newWindow);
    if (newWindow) updateUI();
}

bool TFVolumeControl::pointInside(platform::Point p, platform::Event*) const {
    Rect area = bounds();
    // Enlarges the area only if both sides are under 44. A 30 by 30 control is then touchable from
    // -7 to 37 on both axes.
    if (area.width() < 44 && area.height() < 44) {
        const platform::Point c = area.center();
        area = {c.x - 22, c.y - 22, 44, 44};
    }
    // The slider view reaches to x = 191 after layout and can stick out of a narrow control, so
    // its frame is accepted too.
    return area.containsPoint(p) || _sliderView->frame().containsPoint(p);
}

bool TFVolumeControl::beginTrackingWithTouch(platform::Touch& touch, platform::Event*) {
    _touchStartPoint = touch.locationInView(_sliderView.get());
    _touchesMoved = false;
    // While the control tracks, the slider must not react to the same finger. The volume stays as
    // it is until the first move.
    _slider->setUserInteractionEnabled(false);
    return true;
}

bool TFVolumeControl::continueTrackingWithTouch(platform::Touch& touch, platform::Event*) {
    handleTouchesMovedToPoint(touch.locationInView(_sliderView.get()));
    return true;
}

void TFVolumeControl::endTrackingWithTouch(platform::Touch*, platform::Event*) {
    _touchesMoved = false;
    _slider->setUserInteractionEnabled(true);
}

// A cancelled touch does not pass through endTrackingWithTouch, so the slider has to be switched
// on again here as well.
void TFVolumeControl::cancelTrackingWithEvent(platform::Event*) {
    _touchesMoved = false;
    _slider->setUserInteractionEnabled(true);
}

}  // namespace browser

/*
 * Builds the side panel, places its two visible buttons and passes their taps to a weakly held
 * delegate. Initialisation has to come first: it makes the buttons through buttons(), and layout
 * and the state setters use them without a null check. The setters only change what the panel
 * shows and do not call the delegate, so the owner can push state in without getting it back as a
 * tap.
 */
#include "vexo/player/common/VXPlayerLeftView.h"

#include <cmath>

#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Layer.h"
#include "vexo/foundation/VXDevice.h"
#include "vexo/uikit/VXImage.h"

namespace vexo {
namespace {

constexpr float kMutedVolume = 0.00001f;
constexpr double kRaise = 8;

void setImages(platform::Button& button, const VXImage::ImagePtr& normal,
               const VXImage::ImagePtr& highlighted) {
    button.setImage(normal, platform::ControlStateNormal);
    button.setImage(highlighted, platform::ControlStateHighlighted);
}

// The button takes its image's size; without an image it gets an empty frame.
std::shared_ptr<platform::Button> imageButton(const VXImage::ImagePtr& normal) {
    auto button = platform::Button::buttonWithType(platform::ButtonType::Custom);
    button->setImage(normal, platform::ControlStateNormal);
    const platform::Size size = normal ? normal->size() : platform::Size{};
    button->setFrame({0, 0, size.width, size.height});
    return button;
}

}  // namespace

double VXPlayerLeftView::scaleRatio() { return VXIsPad() ? 1.0 : 0.6; }

// The frame's size does not last, because the bounds are replaced by the fitted size at the end.
// Only the buttons that buttons() returns are added and given a tap handler here; the lock and
// info buttons get neither.
void VXPlayerLeftView::initWithFrame(const platform::Rect& frame) {
    View::initWithFrame(frame);
    layer().setBorderWidth(0);
    layer().setCornerRadius(5);
    setBackgroundColor(platform::Color::rgba(0, 0, 0, 0.6));
    for (const ButtonPtr& button : buttons()) {
        addSubview(button);
        button->addTarget(
            this,
            [this](platform::Control& sender, platform::Event*) {
                buttonActions(static_cast<platform::Button&>(sender));
            },
            platform::ControlEventTouchUpInside);
    }
    // The panel always has its fitted size; on a phone it is drawn scaled around its centre.
    setBounds({{}, sizeThatFits({})});
    if (!VXIsPad()) {
        const double r = scaleRatio();
        setTransform(platform::AffineTransform::scale(r, r));
    }
}

platform::Size VXPlayerLeftView::sizeThatFits(platform::Size) const {
    return VXIsPad() ? platform::Size{78, 160} : platform::Size{40, 80};
}

// Creates all four buttons on the first call and keeps them, so later calls return the same
// objects. Only two are returned, which is what keeps the other two off the panel.
std::vector<VXPlayerLeftView::ButtonPtr> VXPlayerLeftView::buttons() {
    if (!_btnLock) _btnLock = imageButton(VXImage::screenLock(false, false));
    if (!_btnCtlSound) _btnCtlSound = imageButton(VXImage::soundMute(false, false));
    if (!_btnInfo) {
        _btnInfo = platform::Button::buttonWithType(platform::ButtonType::InfoLight);
        _btnInfo->sizeToFit();
    }
    if (!_btnScaleMode) {
        _btnScaleMode = imageButton(VXImage::playControlScaleMode(0, false));
        setImages(*_btnScaleMode, VXImage::playControlScaleMode(0, false),
                  VXImage::playControlScaleMode(0, true));
    }
    std::vector<ButtonPtr> answer = {_btnCtlSound, _btnScaleMode};
    for (const ButtonPtr& button : answer) button->setShowsTouchWhenHighlighted(true);
    return answer;
}

void VXPlayerLeftView::layoutSubviews() {
    const platform::Size fitted = sizeThatFits({});
    const double r = scaleRatio();
    platform::Rect sound = _btnCtlSound->frame();
    platform::Rect scale = _btnScaleMode->frame();
    if (_btnScaleMode->isHidden()) {
        sound.origin = {(fitted.width - sound.width() * r) / 2, (fitted.height - sound.height() * r) / 2};
    } else {
        const double gap = (fitted.height - sound.height() * r - scale.height() * r) / 3;
        sound.origin = {(fitted.width - sound.width() * r) / 2, gap};
        scale.origin = {(fitted.width - scale.width() * r) / 2, sound.maxY() + gap};
    }
    sound.origin.y -= kRaise;
    scale.origin.y -= kRaise;
    _btnCtlSound->setFrame(sound);
    if (!_btnScaleMode->isHidden()) _btnScaleMode->setFrame(scale);
}

// The sender is recognised by identity. The locked pointer keeps the delegate alive through its
// callback, and a tap without a delegate is dropped.
void VXPlayerLeftView::buttonActions(platform::Button& sender) {
    auto d = delegate();
    if (!d) return;
    if (&sender == _btnCtlSound.get()) {
        if (_bLocked)
            d->controlLocked();
        else
            d->muteButtonAction(sender);
    } else if (&sender == _btnLock.get()) {
        d->lockOrientationButtonAction(sender);
    } else if (&sender == _btnScaleMode.get()) {
        d->changeContentMode();
    }
}

void VXPlayerLeftView::setMute(bool muted) {
    _muted = muted;
    setImages(*_btnCtlSound, VXImage::soundMute(muted, false), VXImage::soundMute(muted, true));
}

// Only the images change; the locked state is not stored here.
void VXPlayerLeftView::setOrientationLocked(bool locked) {
    setImages(*_btnLock, VXImage::screenLock(locked, false), VXImage::screenLock(locked, true));
}

void VXPlayerLeftView::setScaleModeButton(int mode) {
    setImages(*_btnScaleMode, VXImage::playControlScaleMode(mode, false),
              VXImage::playControlScaleMode(mode, true));
}

// Layout is not requested here, though layoutSubviews chooses between its two arrangements by this
// state.
void VXPlayerLeftView::setScaleModeButtonHidden(bool hidden) { _btnScaleMode->setHidden(hidden); }

// For example 0 mutes, 0.5 unmutes, and -1 leaves the state alone; so does NaN, which fails every
// comparison.
void VXPlayerLeftView::setCurrentVolume(float volume) {
    if (volume >= -kMutedVolume && volume <= kMutedVolume)
        setMute(true);
    else if (volume > 0)
        setMute(false);
}

}  // namespace vexo

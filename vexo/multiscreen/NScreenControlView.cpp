#include "vexo/multiscreen/NScreenControlView.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Button.h"
#include "platform/ui/Font.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Slider.h"
#include "platform/ui/ViewAnimation.h"
#include "vexo/foundation/StringExtensions.h"
#include "vexo/foundation/VXLog.h"
#include "vexo/multiscreen/NScreenConnectModel.h"
#include "vexo/multiscreen/NScreenCtrlViewController.h"
#include "vexo/multiscreen/VXAlertView.h"
#include "vexo/multiscreen/VXNScreenImage.h"
#include "vexo/multiscreen/VXNScreenLayout.h"
#include "vexo/multiscreen/VXNScreenRotation.h"
#include "vexo/multiscreen/VXNScreenText.h"
#include "vexo/uikit/VXScrollLabel.h"

namespace vexo {

namespace {
using L = VXNScreenLayout;
using I = VXNScreenImage;
using platform::ControlStateDisabled;
using platform::ControlStateHighlighted;
using platform::ControlStateNormal;

int statusBar() { return VXResouce::statusBarOrientation(); }

std::shared_ptr<platform::Label> timeLabel(const platform::Rect& frame) {
    auto label = platform::Label::create(frame);
    label->setBackgroundColor(platform::Color::clearColor());
    label->setFont(platform::Font::systemFontOfSize(12));
    label->setTextAlignment(platform::TextAlignment::Center);
    return label;
}
}  // namespace

std::shared_ptr<platform::Button> NScreenControlView::makeButton(long tag, const platform::Rect& frame) {
    auto button = platform::Button::buttonWithType(platform::ButtonType::Custom);
    button->setFrame(frame);
    button->setTag(tag);
    button->addTarget(
        this,
        [this](platform::Control& sender, platform::Event*) {
            if (_action) _action(sender);
        },
        platform::ControlEventTouchUpInside);
    return button;
}

void NScreenControlView::initControlWithTarget(ControlAction action) {
    _action = std::move(action);
    setAutoresizingMask(platform::AutoresizingNone);
    const int o = statusBar();
    setFrame(L::view_controlView_RectWithOrientation(o));

    _ctrlViewTopBgView = platform::ImageView::withImage(I::ctrlTopBgImage());
    _ctrlViewTopBgView->setFrame(L::bgimg_ctrltop_rectWithOrientation(o));
    _ctrlViewMiddleBgView = platform::ImageView::withImage(I::ctrlMiddleBgImage());
    _ctrlViewMiddleBgView->setFrame(L::bgimg_ctrlMiddle_rectWithOrientation(o));
    _ctrlViewbuttomBgView = platform::ImageView::withImage(I::ctrlButtomBgImage());
    _ctrlViewbuttomBgView->setFrame(L::bgimg_ctrlbuttom_rectWithOrientation(o));

    _volumeUpButton = makeButton(1001, L::btn_volumeUp_RectWithOrientation(o));
    _volumeUpButton->setImage(I::volumeUpImage(true), ControlStateNormal);
    _volumeUpButton->setBackgroundImage(I::volumebgImage(false), ControlStateNormal);
    _volumeUpButton->setBackgroundImage(I::volumebgImage(true), ControlStateHighlighted);
    _volumeDownButton = makeButton(1002, L::btn_volumeDown_RectWithOrientation(o));
    _volumeDownButton->setImage(I::volumedownImage(true), ControlStateNormal);
    _volumeDownButton->setBackgroundImage(I::volumebgImage(false), ControlStateNormal);
    _volumeDownButton->setBackgroundImage(I::volumebgImage(true), ControlStateHighlighted);
    _volumeMuteButton = makeButton(1003, L::btn_volumeMute_RectWithOrientation(o));
    _volumeMuteButton->setImage(I::volumeRecoverImage(true), ControlStateNormal);
    _volumeMuteButton->setBackgroundImage(I::volumemutebgImage(false), ControlStateNormal);
    _volumeMuteButton->setBackgroundImage(I::volumemutebgImage(true), ControlStateHighlighted);
    _stopButton = makeButton(1004, L::btn_stop_rectWithOrientation(o));
    _stopButton->setImage(I::stopImage(false), ControlStateNormal);
    _stopButton->setImage(I::stopImage(true), ControlStateHighlighted);
    _pauseButton = makeButton(1005, L::btn_pause_rectWithOrientation(o));
    _pauseButton->setImage(I::pauseImage(false), ControlStateNormal);
    _pauseButton->setImage(I::pauseImage(true), ControlStateHighlighted);
    _quitButton = makeButton(1006, L::btn_quit_rectWithOrientation(o));
    _quitButton->setImage(I::quitImage(false), ControlStateNormal);
    _quitButton->setImage(I::quitImage(true), ControlStateHighlighted);

    _progressSlider = platform::Slider::create(L::slider_progressSlider_RectWithOrientation(o));
    _progressSlider->setThumbImage(I::sliderPullImage(true), ControlStateNormal);
    _progressSlider->setMaximumValue(0);
    _progressSlider->setTag(1000);
    _progressSlider->addTarget(
        this,
        [this](platform::Control& sender, platform::Event*) {
            if (_action) _action(sender);
        },
        platform::ControlEventValueChanged);
    _progressSlider->addTarget(
        this, [this](platform::Control&, platform::Event*) { beginDragSlider(); },
        platform::ControlEventTouchDragInside);
    _progressSlider->addTarget(
        this, [this](platform::Control&, platform::Event*) { endDragSlider(); },
        platform::ControlEventTouchCancel);
    std::weak_ptr<NScreenControlView> weak = std::static_pointer_cast<NScreenControlView>(sharedView());
    _progressSlider->addGestureRecognizer(
        platform::TapGestureRecognizer::create([weak](platform::GestureRecognizer& tap) {
            auto self = weak.lock();
            if (!self) return;
            self->sliderTappedAt(tap.locationInView(self->_progressSlider.get()).x);
        }));

    _progressLabel = timeLabel(L::progress_label_rectWithOrientation(o));
    _videoTimeLabel = timeLabel(L::video_time_label_rectWithOrientation(o));
    _videoNameLabel = VXScrollLabel::create(L::video_name_label_rectWithOrientation(o));
    _videoNameLabel->setBackgroundColor(platform::Color::clearColor());
    _videoNameLabel->setTextAlignment(platform::TextAlignment::Center);
    _videoNameLabel->setTextColor(platform::Color::whiteColor());
    _videoNameLabel->setFont(platform::Font::systemFontOfSize(20));

    _showButton = makeButton(1007, platform::Rect());
    _showButton->setClipsToBounds(true);  // nothing of it shows while it has no size
    _showButton->setImage(I::showControlviewImage(), ControlStateNormal);
    _showButton->setImage(I::showControlviewImage(), ControlStateHighlighted);
    _hideButton = makeButton(1008, L::btn_hide_RectWithOrientation(o));
    _hideButton->setImage(I::hideControlviewImage(), ControlStateNormal);
    _hideButton->setImage(I::hideControlviewImage(), ControlStateHighlighted);

    for (const std::shared_ptr<platform::View>& part : std::initializer_list<std::shared_ptr<platform::View>>{
             _ctrlViewTopBgView, _ctrlViewMiddleBgView, _ctrlViewbuttomBgView, _stopButton, _pauseButton,
             _quitButton, _volumeUpButton, _volumeDownButton, _volumeMuteButton, _progressSlider,
             _videoNameLabel, _progressLabel, _videoTimeLabel, _hideButton, _showButton})
        addSubview(part);
    setStatus(0);
    setCurrentPosition(0, 0);
}

void NScreenControlView::setSliderDragEndWithTarget(std::function<void()> action) {
    _sliderAction = std::move(action);
    _progressSlider->addTarget(
        this,
        [this](platform::Control&, platform::Event*) {
            if (_sliderAction) _sliderAction();
        },
        platform::ControlEventTouchUpInside | platform::ControlEventTouchUpOutside);
}

void NScreenControlView::refreshLayoutWithOrientation(int o) {
    if (!_progressSlider) return;
    if (_Hidden) {
        setFrame(L::view_controlView_HidenRectWithOrientation(o));
        _showButton->setFrame(L::btn_show_rectWithOrientation(o));
    } else {
        setFrame(L::view_controlView_RectWithOrientation(o));
        _progressSlider->setFrame(L::slider_progressSlider_RectWithOrientation(o));
        _volumeUpButton->setFrame(L::btn_volumeUp_RectWithOrientation(o));
        _volumeDownButton->setFrame(L::btn_volumeDown_RectWithOrientation(o));
        _volumeMuteButton->setFrame(L::btn_volumeMute_RectWithOrientation(o));
        _stopButton->setFrame(L::btn_stop_rectWithOrientation(o));
        _pauseButton->setFrame(L::btn_pause_rectWithOrientation(o));
        _quitButton->setFrame(L::btn_quit_rectWithOrientation(o));
        _progressLabel->setFrame(L::progress_label_rectWithOrientation(o));
        _videoTimeLabel->setFrame(L::video_time_label_rectWithOrientation(o));
        _videoNameLabel->setFrame(L::video_name_label_rectWithOrientation(o));
        _ctrlViewTopBgView->setFrame(L::bgimg_ctrltop_rectWithOrientation(o));
        _ctrlViewMiddleBgView->setFrame(L::bgimg_ctrlMiddle_rectWithOrientation(o));
        _ctrlViewbuttomBgView->setFrame(L::bgimg_ctrlbuttom_rectWithOrientation(o));
        _hideButton->setFrame(L::btn_hide_RectWithOrientation(o));
    }
    adjustImageWithInterfaceOrientation(o);
}

void NScreenControlView::layoutSubviews() {
    platform::View::layoutSubviews();
    refreshLayoutWithOrientation(statusBar());
}

void NScreenControlView::adjustImageWithInterfaceOrientation(int o) { nscreenTurnView(*this, o); }

void NScreenControlView::applyStatus(std::int32_t status) {
    std::initializer_list<platform::Control*> controls = {_pauseButton.get(),      _quitButton.get(),
                                                          _volumeUpButton.get(),   _volumeDownButton.get(),
                                                          _volumeMuteButton.get(), _progressSlider.get()};
    if (status == 0 || status == 1) {
        for (platform::Control* c : controls) c->setEnabled(status == 0);
    } else if (status == 2) {
        for (platform::Control* c : controls) c->setEnabled(true);
        _quitButton->setEnabled(false);
    }
}

void NScreenControlView::setStatus(std::int32_t status) {
    if (_Animating) {
        _nextStatus = status;
        return;
    }
    _nextStatus = 3;
    if (status == _currentStatus) return;
    _currentStatus = status;
    applyStatus(status);
}

void NScreenControlView::setPause(bool paused) {
    _pauseButton->setImage(paused ? I::playImage(false) : I::pauseImage(false), ControlStateNormal);
    _pauseButton->setImage(paused ? I::playImage(true) : I::pauseImage(true), ControlStateHighlighted);
}

void NScreenControlView::setMute(bool muted) {
    _volumeMuteButton->setImage(muted ? I::volumeMuteImage(true) : I::volumeRecoverImage(true),
                                ControlStateNormal);
    _volumeMuteButton->setImage(muted ? I::volumeMuteImage(false) : I::volumeRecoverImage(false),
                                ControlStateDisabled);
}

void NScreenControlView::setMovieName(const std::string& name) { _videoNameLabel->setText(name); }

void NScreenControlView::setCurrentPosition(std::int32_t position, std::int32_t total) {
    _progressLabel->setText(StringTime::stringPlayTimeWidthTime(position));
    _videoTimeLabel->setText(StringTime::stringPlayTimeWidthTime(total));
    _progressSlider->setMaximumValue(total);
    _progressSlider->setValue(position);
}

void NScreenControlView::beginDragSlider() {
    VXLOG(0x1, "beginDragSlider");
    _isDraggingSlider = true;
}

void NScreenControlView::endDragSlider() {
    VXLOG(0x1, "cancelDragSlider");
    _isDraggingSlider = false;
}

void NScreenControlView::sliderTappedAt(double x) {
    const int total = static_cast<int>(_progressSlider->maximumValue());
    const float width = static_cast<float>(_progressSlider->frame().width());
    const int value =
        width > 0 ? static_cast<int>((static_cast<float>(total) * static_cast<float>(x)) / width) : 0;
    _progressSlider->setValue(value);
    setCurrentPosition(value, total);
    if (_sliderAction) _sliderAction();
}

void NScreenControlView::animate(std::function<void()> changes) {
    std::weak_ptr<NScreenControlView> weak = std::static_pointer_cast<NScreenControlView>(sharedView());
    platform::ViewAnimation::animateWithDuration(0.5, 0, platform::ViewAnimationOptionCurveLinear, changes,
                                                 [weak](bool) {
                                                     if (auto self = weak.lock()) self->hideAninationEnd();
                                                 });
}

void NScreenControlView::hide() {
    setStatus(0);
    _Animating = true;
    _Hidden = true;
    _showButton->setFrame(_hideButton->frame());
    animate([this] {
        hideControl();
        if (_coverView) _coverView->setAlpha(0);
    });
}

void NScreenControlView::maximize() {
    _Hidden = false;
    _Animating = true;
    _showButton->setFrame(platform::Rect());
    animate([this] {
        showControl();
        if (_coverView) _coverView->setAlpha(0.5);
    });
}

void NScreenControlView::hideControl() {
    for (const auto& part : subviews())
        if (part != _showButton) part->setFrame(platform::Rect(25, 25, 0, 0));
    const int o = statusBar();
    setFrame(L::view_controlView_HidenRectWithOrientation(o));
    _showButton->setFrame(L::btn_show_rectWithOrientation(o));
}

void NScreenControlView::showControl() {
    refreshLayoutWithOrientation(statusBar());
    setBackgroundColor(platform::Color::clearColor());
}

void NScreenControlView::hideAninationEnd() {
    _Animating = false;
    setStatus(_nextStatus);
    if (_Hidden) {
        platform::NotificationCenter::defaultCenter()->postNotificationName(VXNoti_hideCtrlView);
        return;
    }
    auto device = NScreenConnectModel::shareNScreenConnectModel()->ConnectDevice();
    if (!device || !device->connected()) {
        VXAlertView::create(L::lose_connect_alert(), VXNScreenText::loseConnectText())->show();
        setStatus(1);
    }
    if (NScreenCtrlViewController::sharedNScreenCtrlViewController()->playFinished()) setStatus(1);
}

void NScreenControlView::show() {
    auto window = nscreenApplicationWindow();
    if (!window) return;
    _coverView = platform::View::create(platform::Screen::mainScreen()->bounds());
    _coverView->setBackgroundColor(platform::Color::blackColor());
    _coverView->setAlpha(0.5);
    window->addSubview(_coverView);
    window->addSubview(sharedView());
    window->bringSubviewToFront(this);
}

void NScreenControlView::dismiss() {
    removeFromSuperview();
    if (_coverView) _coverView->removeFromSuperview();
}

}  // namespace vexo

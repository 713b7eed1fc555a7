#include "vexo/player/VXPlayerView.h"

#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/Slider.h"
#include "vexo/foundation/StringExtensions.h"
#include "vexo/player/VXPlayerViewDelegate.h"

namespace vexo {
namespace {

constexpr double kTopBarHeight = 44;
constexpr double kBottomBarHeight = 56;
constexpr double kButtonWidth = 64;

std::shared_ptr<platform::View> makeBar() {
    auto bar = platform::View::create();
    bar->setBackgroundColor(platform::Color::rgba(0, 0, 0, 0.6));
    return bar;
}

std::shared_ptr<platform::Label> makeLabel(platform::TextAlignment alignment) {
    auto label = platform::Label::create();
    label->setTextColor(platform::Color::whiteColor());
    label->setBackgroundColor(platform::Color::clearColor());
    label->setFont(platform::Font::boldSystemFontOfSize(14));
    label->setTextAlignment(alignment);
    return label;
}

}  // namespace

template <class Call>
void VXPlayerView::tell(Call call) const {
    if (auto d = _delegate.lock()) call(*d);
}

std::shared_ptr<platform::Button> VXPlayerView::addButton(const std::shared_ptr<platform::View>& bar,
                                                          const std::string& title,
                                                          std::function<void(VXPlayerViewDelegate&)> report) {
    auto button = platform::Button::create();
    button->setTitle(title, platform::ControlStateNormal);
    button->setTitleColor(platform::Color::whiteColor(), platform::ControlStateNormal);
    button->setTitleColor(platform::Color::grayColor(), platform::ControlStateDisabled);
    button->addTarget(
        this, [this, report](platform::Control&, platform::Event*) { tell(report); },
        platform::ControlEventTouchUpInside);
    bar->addSubview(button);
    return button;
}

void VXPlayerView::initWithFrame(const platform::Rect& frame) {
    View::initWithFrame(frame);
    _controlView = platform::View::create(bounds());
    _controlView->setBackgroundColor(platform::Color::clearColor());
    addSubview(_controlView);
    _topBar = makeBar();
    _bottomBar = makeBar();
    _controlView->addSubview(_topBar);
    _controlView->addSubview(_bottomBar);

    _done = addButton(_topBar, "Done", [](VXPlayerViewDelegate& d) { d.doneButtonTouchUpInside(); });
    _previous =
        addButton(_bottomBar, "Prev", [](VXPlayerViewDelegate& d) { d.previousButtonTouchUpinside(); });
    _backward = addButton(_bottomBar, "<<", [](VXPlayerViewDelegate& d) { d.backwardButtonTouchUpInside(); });
    _play =
        addButton(_bottomBar, "Play", [](VXPlayerViewDelegate& d) { d.pauseOrPlayButtonTouchUpInside(); });
    _forward = addButton(_bottomBar, ">>", [](VXPlayerViewDelegate& d) { d.forwardButtonTouchUpInside(); });
    _next = addButton(_bottomBar, "Next", [](VXPlayerViewDelegate& d) { d.nextButtonTouchUpinside(); });
    _smartPlayer = addButton(_bottomBar, "TV", [](VXPlayerViewDelegate& d) { d.smartPlayerInside(); });
    _mute = addButton(_bottomBar, "Mute", [](VXPlayerViewDelegate& d) { d.muteButtonAction(); });
    _lock = addButton(_bottomBar, "Lock", [](VXPlayerViewDelegate& d) { d.lockOrientationButtonAction(); });
    _scale = addButton(_bottomBar, "Fit", [](VXPlayerViewDelegate& d) { d.changeContentMode(); });
    _elapsedLabel = makeLabel(platform::TextAlignment::Right);
    _totalLabel = makeLabel(platform::TextAlignment::Left);
    _topBar->addSubview(_elapsedLabel);
    _topBar->addSubview(_totalLabel);
    _progress = platform::Slider::create();
    _progress->addTarget(
        this,
        [this](platform::Control& c, platform::Event*) {
            tell([&c](auto& d) { d.playerProgressViewTouchDown(static_cast<platform::Slider&>(c)); });
        },
        platform::ControlEventTouchDown);
    _progress->addTarget(
        this,
        [this](platform::Control& c, platform::Event*) {
            tell([&c](auto& d) { d.playerProgressViewValueDidChange(static_cast<platform::Slider&>(c)); });
        },
        platform::ControlEventValueChanged);
    _progress->addTarget(
        this,
        [this](platform::Control& c, platform::Event*) {
            tell([&c](auto& d) { d.playerProgressViewTouchUpInside(static_cast<platform::Slider&>(c)); });
        },
        platform::ControlEventTouchUpInside | platform::ControlEventTouchUpOutside);
    _topBar->addSubview(_progress);
    _info = makeLabel(platform::TextAlignment::Center);
    _info->setBackgroundColor(platform::Color::rgba(0, 0, 0, 0.6));
    _info->setHidden(true);
    addSubview(_info);
    setElapsedTime(0);
    setTotalTime(0);
}

void VXPlayerView::layoutSubviews() {
    View::layoutSubviews();
    const platform::Rect b = bounds();
    _controlView->setFrame(b);
    _topBar->setFrame({0, 0, b.size.width, kTopBarHeight});
    _bottomBar->setFrame({0, b.size.height - kBottomBarHeight, b.size.width, kBottomBarHeight});
    _done->setFrame({4, 0, kButtonWidth, kTopBarHeight});
    const double timeWidth = 80;
    _elapsedLabel->setFrame({kButtonWidth + 8, 0, timeWidth, kTopBarHeight});
    _totalLabel->setFrame({b.size.width - timeWidth - 8, 0, timeWidth, kTopBarHeight});
    const double progressLeft = kButtonWidth + 16 + timeWidth;
    _progress->setFrame(
        {progressLeft, 10, std::max(0.0, b.size.width - 2 * timeWidth - kButtonWidth - 32), 24});
    // The bottom bar's buttons sit side by side from the left, hidden ones leaving no gap.
    double x = 8;
    for (const auto& button :
         {_previous, _backward, _play, _forward, _next, _smartPlayer, _mute, _lock, _scale}) {
        if (!button || button->isHidden()) continue;
        button->setFrame({x, 0, kButtonWidth, kBottomBarHeight});
        x += kButtonWidth + 4;
    }
    _info->setFrame({b.size.width / 2 - 200, kTopBarHeight + 12, 400, 32});
}

void VXPlayerView::setControlViewHidden(bool hidden) { _controlView->setHidden(hidden); }
bool VXPlayerView::controlViewHidden() const { return _controlView->isHidden(); }

void VXPlayerView::setElapsedTime(double seconds) {
    _elapsed = seconds;
    _elapsedLabel->setText(StringTime::stringPlayTimeWidthTime(seconds));
    refreshProgress();
}

void VXPlayerView::setTotalTime(double seconds) {
    _total = seconds;
    _totalLabel->setText(StringTime::stringPlayTimeWidthTime(seconds));
    refreshProgress();
}

void VXPlayerView::refreshProgress() {
    if (!_progress->isTracking()) _progress->setValue(_total > 0 ? _elapsed / _total : 0);
}

void VXPlayerView::showVideoInfo(const std::string& name) {
    _info->setText(name);
    _info->setHidden(false);
}

void VXPlayerView::hideVideoInfo() { _info->setHidden(true); }
bool VXPlayerView::videoInfoHidden() const { return _info->isHidden(); }

void VXPlayerView::setButtonForPlayState(bool playing) {
    _playing = playing;
    _play->setTitle(playing ? "Pause" : "Play", platform::ControlStateNormal);
}

void VXPlayerView::enableForwardAndBackwardControl(bool enabled) {
    _forward->setEnabled(enabled);
    _backward->setEnabled(enabled);
}

void VXPlayerView::enableControl(bool enabled) {
    _play->setEnabled(enabled);
    _progress->setEnabled(enabled);
    enableForwardAndBackwardControl(enabled);
}

void VXPlayerView::setPreviousButtonEnabled(bool enabled) { _previous->setEnabled(enabled); }
void VXPlayerView::setNextButtonEnabled(bool enabled) { _next->setEnabled(enabled); }

void VXPlayerView::setNextAndPreviousButtonHidden(bool hidden) {
    _previous->setHidden(hidden);
    _next->setHidden(hidden);
    setNeedsLayout();
}

void VXPlayerView::setAllSubviewAlpha() {
    for (const auto& view : _controlView->subviews()) view->setAlpha(1);
    _controlView->setAlpha(1);
}

void VXPlayerView::setCurrentVolume(float volume) { _volume = volume; }

void VXPlayerView::setMute(bool muted) {
    _muted = muted;
    _mute->setTitle(muted ? "Unmute" : "Mute", platform::ControlStateNormal);
}

void VXPlayerView::setControlLocked(bool locked) {
    _locked = locked;
    for (const auto& button : {_previous, _backward, _play, _forward, _next, _smartPlayer, _mute, _scale})
        button->setEnabled(!locked);
    _progress->setEnabled(!locked);
}

void VXPlayerView::setOrientationLocked(bool locked) {
    _lock->setTitle(locked ? "Unlock" : "Lock", platform::ControlStateNormal);
}

void VXPlayerView::setSmartPlayerButtonHidden(bool hidden) {
    _smartPlayer->setHidden(hidden);
    setNeedsLayout();
}

void VXPlayerView::updateDownloadBlock() { setNeedsDisplay(); }

}  // namespace vexo

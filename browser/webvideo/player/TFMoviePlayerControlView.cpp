/*
 * Builds the on-screen controls of the movie player and turns touches on them into numbered
 * actions for a delegate. Control events pass through send, with the scrubber's value changes
 * first refreshing the time labels when times are shown inline. In the other direction, the update
 * methods push time, duration, playable range and play state into the labels, scrubber and
 * buttons. Positions are left largely to an attached layout object, which is told the control
 * style and called from layoutSubviews. The two bars must be built before the event targets are
 * attached, because the targets use the controls created there.
 */
#include "browser/webvideo/player/TFMoviePlayerControlView.h"

#include <cmath>
#include <cstdio>

#include "browser/webvideo/player/LMRelativeVideoView.h"
#include "browser/webvideo/player/TFMoviePlayerLayout.h"
#include "browser/webvideo/player/TFPlayerImages.h"
#include "browser/webvideo/player/TFScrubber.h"
#include "browser/webvideo/player/TFVolumeControl.h"
#include "platform/ui/Button.h"
#include "platform/ui/Font.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ViewAnimation.h"

namespace browser {

using platform::Button;
using platform::ButtonType;
using platform::Color;
using platform::Font;

// Drops the fraction and shows hours only from 60 minutes on: 75.9 gives "1:15" and 3725 gives
// "1:02:05". Negative and not-a-number input gives "0:00", so an unknown time still has a readable
// label.
std::string TFFormattedTime(double seconds) {
    if (seconds < 0 || std::isnan(seconds)) return "0:00";
    const long long whole = static_cast<long long>(seconds);
    const long long m = whole / 60;
    const long long s = whole % 60;
    // Three ints of at most 11 characters each, two colons and the terminator need 36 bytes, so 48
    // holds either format.
    char text[48];
    if (m < 60)
        std::snprintf(text, sizeof text, "%d:%02d", static_cast<int>(m), static_cast<int>(s));
    else
        std::snprintf(text, sizeof text, "%d:%02d:%02d", static_cast<int>(m / 60), static_cast<int>(m % 60),
                      static_cast<int>(s));
    return text;
}

// Cuts the difference to whole seconds: 40.5 of 100 leaves 59.5 and shows "0:59". An unknown
// duration makes the difference not a number, which becomes 0, and a time past the end also shows
// "0:00".
std::string TFFormattedRemainingTime(double time, double duration) {
    const double left = duration - time;
    return TFFormattedTime(std::isnan(left) ? 0 : std::trunc(left));
}

namespace {

// Sets a size of 70 by 42 at the origin and no position, so the buttons made here overlap until
// they are placed.
std::shared_ptr<Button> barButton(const std::string& title) {
    auto button = Button::buttonWithType(ButtonType::Custom);
    button->setFrame({0, 0, 70, 42});
    button->setTitle(title, platform::ControlStateNormal);
    button->titleLabel()->setFont(Font::boldSystemFontOfSize(14));
    button->setBackgroundImage(TFStretchableImage("TFMoviePlayer.bundle/bg_player_btn_normal.png", 7, 0),
                               platform::ControlStateNormal);
    button->setBackgroundImage(TFStretchableImage("TFMoviePlayer.bundle/bg_player_btn_pressed.png", 7, 0),
                               platform::ControlStateHighlighted);
    return button;
}

// Derives three picture names from one stem: "bg_next" becomes bg_next_normal, bg_next_pressed and
// bg_next_disabled inside the bundle. No frame is set, so the caller has to give one.
std::shared_ptr<Button> imageButton(const std::string& stem) {
    auto button = Button::buttonWithType(ButtonType::Custom);
    button->setShowsTouchWhenHighlighted(true);
    button->setImage(TFPlayerImage("TFMoviePlayer.bundle/" + stem + "_normal"), platform::ControlStateNormal);
    button->setImage(TFPlayerImage("TFMoviePlayer.bundle/" + stem + "_pressed"), platform::ControlStateHighlighted);
    button->setImage(TFPlayerImage("TFMoviePlayer.bundle/" + stem + "_disabled"), platform::ControlStateDisabled);
    return button;
}

// The margin is the side that may stretch when the bar is resized: a flexible right margin keeps
// the label at the left, a flexible left margin keeps it at the right.
std::shared_ptr<platform::Label> timeLabel(platform::TextAlignment alignment, unsigned margin) {
    auto label = platform::Label::create();
    label->setBackgroundColor(Color::clearColor());
    label->setTextColor(Color::whiteColor());
    label->setShadowColor(Color::blackColor());
    label->setShadowOffset({0, 1});
    label->setFont(Font::boldSystemFontOfSize(13));
    label->setTextAlignment(alignment);
    label->setAutoresizingMask(margin);
    return label;
}

}  // namespace

void TFMoviePlayerControlView::initWithFrame(const platform::Rect& frame) {
    platform::View::initWithFrame(frame);
    setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
    buildTopBar();
    buildBottomBar();

    // Needs a shared pointer that already owns this view, since the handlers below are built on a
    // weak reference taken from it.
    auto self = std::static_pointer_cast<TFMoviePlayerControlView>(sharedView());
    std::weak_ptr<TFMoviePlayerControlView> weak = self;
    // The view owns its controls and the controls own these handlers, so a strong reference here
    // would form a cycle and keep the view alive forever. With the weak one, an event arriving
    // after the view is gone is dropped. The action number is copied into each handler.
    auto on = [this, weak](const std::shared_ptr<platform::Control>& control, unsigned events, int action) {
        control->addTarget(
            this,
            [weak, action](platform::Control& sender, platform::Event*) {
                if (auto s = weak.lock()) s->send(&sender, action);
            },
            events);
    };

    _volumeControl = TFVolumeControl::create({0, 0, 170, 35});
    _volumeControl->setAutoresizingMask(platform::FlexibleLeftMargin);
    addSubview(_volumeControl);
    on(_volumeControl, platform::ControlEventValueChanged, TFMoviePlayerControlActionVolumeChanged);

    // Starts hidden and later sends the same lock action as the small lock button in the bottom
    // bar, so the receiver can tell them apart only by the sender.
    _bigLockControl = Button::buttonWithType(ButtonType::Custom);
    _bigLockControl->setTitle(std::string("荧幕锁"), platform::ControlStateNormal);
    _bigLockControl->titleLabel()->setFont(Font::boldSystemFontOfSize(32));
    _bigLockControl->setBackgroundColor(Color::colorWithWhite(0.2, 0.8));
    _bigLockControl->sizeToFit();
    _bigLockControl->setHidden(true);
    addSubview(_bigLockControl);

    _relativeVideoView = LMRelativeVideoView::create({});
    _relativeVideoView->setHidden(true);
    addSubview(_relativeVideoView);

    on(_playPauseControl, platform::ControlEventTouchUpInside, TFMoviePlayerControlActionTogglePlayPause);
    on(_scrubberControl, platform::ControlEventTouchDown, TFMoviePlayerControlActionBeginScrubbing);
    // Has its own handler instead of the shared one because the time labels may have to change
    // before the action is sent.
    _scrubberControl->addTarget(
        this,
        [weak](platform::Control&, platform::Event*) {
            if (auto s = weak.lock()) s->scrubberValueChanged();
        },
        platform::ControlEventValueChanged);
    // Listens for release both inside and outside, so a finger that slides off the scrubber before
    // lifting still ends the scrubbing that its touch down began.
    on(_scrubberControl, platform::ControlEventTouchUpInside | platform::ControlEventTouchUpOutside,
       TFMoviePlayerControlActionEndScrubbing);
    on(_backControl, platform::ControlEventTouchUpInside, TFMoviePlayerControlActionClose);
    on(_scaleControl, platform::ControlEventTouchUpInside, TFMoviePlayerControlActionScale);
    on(_lockControl, platform::ControlEventTouchUpInside, TFMoviePlayerControlActionLock);
    on(_bigLockControl, platform::ControlEventTouchUpInside, TFMoviePlayerControlActionLock);
    on(_pickControl, platform::ControlEventTouchUpInside, TFMoviePlayerControlActionPick);
    on(_forwardControl, platform::ControlEventTouchUpInside, TFMoviePlayerControlActionPlayNext);
    on(_rewindControl, platform::ControlEventTouchUpInside, TFMoviePlayerControlActionPlayPrevious);
    on(_downloadControl, platform::ControlEventTouchUpInside, TFMoviePlayerControlActionDownload);

    // Written straight to the field because there may be no layout yet; setLayout passes the
    // stored style on when one is attached.
    _controlStyle = TFMoviePlayerControlStyleInline;
    _scrubbingTimeDisplay = TFMoviePlayerControlScrubbingTimeDisplayPopup;
}

void TFMoviePlayerControlView::buildTopBar() {
    _topControlsView = platform::View::create();
    addSubview(_topControlsView);
    _topControlsContainerView = platform::View::create();
    _topControlsContainerView->setBackgroundColor(Color::clearColor());
    _topControlsView->addSubview(_topControlsContainerView);
    // Added before the title and the buttons so that they are drawn on top of it.
    auto background = platform::ImageView::create();
    background->setImage(TFStretchableImage("TFMoviePlayer.bundle/bg_top.png", 3, 0));
    background->setAutoresizingMask(platform::FlexibleWidth);
    _topControlsView->addSubview(background);

    _titleLabel = platform::Label::create();
    _titleLabel->setBackgroundColor(Color::clearColor());
    _titleLabel->setTextColor(Color::colorWithWhite(0.9, 1));
    _titleLabel->setFont(Font::boldSystemFontOfSize(20));
    _topControlsView->addSubview(_titleLabel);

    _backControl = Button::buttonWithType(ButtonType::Custom);
    _backControl->setTitle(std::string("  返回"), platform::ControlStateNormal);
    _backControl->titleLabel()->setFont(Font::boldSystemFontOfSize(14));
    auto backNormal = TFPlayerImage("TFMoviePlayer.bundle/bg_back_normal.png");
    _backControl->setBackgroundImage(backNormal, platform::ControlStateNormal);
    _backControl->setBackgroundImage(TFPlayerImage("TFMoviePlayer.bundle/bg_back_pressed.png"),
                                     platform::ControlStateHighlighted);
    // The button takes the size of its normal picture, or 60 by 30 when that picture could not be
    // loaded, so it never ends up with an empty frame for lack of an image.
    const platform::Size backSize = backNormal ? backNormal->size() : platform::Size{60, 30};
    _backControl->setFrame({0, 0, backSize.width, backSize.height});
    _topControlsView->addSubview(_backControl);

    _pickControl = barButton("选集");
    _topControlsView->addSubview(_pickControl);
    _downloadControl = barButton("下载");
    _topControlsView->addSubview(_downloadControl);
}

void TFMoviePlayerControlView::buildBottomBar() {
    _bottomControlsView = platform::ImageView::create();
    // The buttons and the scrubber are children of this image view, so it must accept touches
    // itself for theirs to arrive.
    _bottomControlsView->setUserInteractionEnabled(true);
    addSubview(_bottomControlsView);

    _bottomUpView = platform::ImageView::create();
    auto up = TFStretchableImage("TFMoviePlayer.bundle/bg_bottom_up.png", 2, 0);
    _bottomUpView->setImage(up);
    // The zero width is only a start, to be widened with the bar through the flexible width mask.
    // The height comes from the picture, or is 40 without it.
    _bottomUpView->setFrame({0, 0, 0, up ? up->size().height : 40});
    _bottomUpView->setAutoresizingMask(platform::FlexibleWidth);
    _bottomControlsView->addSubview(_bottomUpView);
    _bottomDownView = platform::ImageView::create();
    _bottomDownView->setImage(TFStretchableImage("TFMoviePlayer.bundle/bg_bottom_down.png", 2, 0));
    _bottomDownView->setAutoresizingMask(platform::FlexibleWidth);
    _bottomControlsView->addSubview(_bottomDownView);

    _rewindControl = imageButton("bg_previous");
    _rewindControl->setFrame({60, 10, 40, 40});
    _rewindControl->setAutoresizingMask(platform::FlexibleRightMargin | platform::FlexibleBottomMargin);
    // Previous and next both stay disabled until setStateForCurrentIndex reports a position in a
    // list.
    _rewindControl->setEnabled(false);
    _bottomControlsView->addSubview(_rewindControl);
    _forwardControl = imageButton("bg_next");
    _forwardControl->setFrame(_rewindControl->frame());
    _forwardControl->setAutoresizingMask(platform::FlexibleLeftMargin | platform::FlexibleBottomMargin);
    _forwardControl->setEnabled(false);
    _bottomControlsView->addSubview(_forwardControl);

    // Gets no picture here; updateButtonsWithPlaybackStatus chooses one from the play state and
    // the control style, so it has to be called before the button shows an icon.
    _playPauseControl = Button::buttonWithType(ButtonType::Custom);
    _playPauseControl->setFrame({0, 0, 54, 54});
    _playPauseControl->setContentMode(platform::ContentMode::Center);
    _playPauseControl->setShowsTouchWhenHighlighted(true);
    _playPauseControl->setAutoresizingMask(platform::FlexibleRightMargin | platform::FlexibleBottomMargin);
    _bottomControlsView->addSubview(_playPauseControl);

    _scrubberControl = TFScrubber::create({});
    _scrubberControl->setAutoresizingMask(platform::FlexibleWidth);
    _bottomControlsView->addSubview(_scrubberControl);

    _currentTimeLabel = timeLabel(platform::TextAlignment::Right, platform::FlexibleRightMargin);
    _bottomControlsView->addSubview(_currentTimeLabel);
    _remainingTimeLabel = timeLabel(platform::TextAlignment::Left, platform::FlexibleLeftMargin);
    _bottomControlsView->addSubview(_remainingTimeLabel);

    _captureControl = Button::buttonWithType(ButtonType::Custom);
    _captureControl->setTitle(std::string("截图"), platform::ControlStateNormal);
    _captureControl->sizeToFit();
    _captureControl->setHidden(true);
    _bottomControlsView->addSubview(_captureControl);

    _lockControl = Button::buttonWithType(ButtonType::Custom);
    _lockControl->setTitle(std::string("荧幕锁"), platform::ControlStateNormal);
    _lockControl->sizeToFit();
    _bottomControlsView->addSubview(_lockControl);

    _scaleControl = Button::buttonWithType(ButtonType::Custom);
    _scaleControl->setBackgroundColor(Color::clearColor());
    _scaleControl->setAutoresizingMask(platform::FlexibleRightMargin);
    _scaleControl->setImage(TFPlayerImage("TFMoviePlayer.bundle/bg_zoom_normal"), platform::ControlStateNormal);
    _scaleControl->setImage(TFPlayerImage("TFMoviePlayer.bundle/bg_zoom_pressed"), platform::ControlStateHighlighted);
    _scaleControl->sizeToFit();
    _bottomControlsView->addSubview(_scaleControl);
}

// The sender is passed on so the receiver can read the control's state. Without a delegate the
// action is dropped.
void TFMoviePlayerControlView::send(platform::View* sender, int action) {
    if (auto d = delegate()) d->moviePlayerControlDidPerformAction(sender, action);
}

// Inline display shows the dragged position at once: value 90 with maximum 600 gives "1:30" and
// "8:30". In other display modes the labels are left alone here. The labels change first, so the
// delegate is called with them already up to date.
void TFMoviePlayerControlView::scrubberValueChanged() {
    if (_scrubbingTimeDisplay == TFMoviePlayerControlScrubbingTimeDisplayInline) {
        _currentTimeLabel->setText(TFFormattedTime(_scrubberControl->value()));
        _remainingTimeLabel->setText(
            TFFormattedRemainingTime(_scrubberControl->value(), _scrubberControl->maximumValue()));
    }
    send(_scrubberControl.get(), TFMoviePlayerControlActionScrubbingValueChanged);
}

// Hands over the current style at once, so a layout attached late does not miss an earlier
// setControlStyle. Passing null detaches the layout, and layoutSubviews then leaves the controls
// where they are.
void TFMoviePlayerControlView::setLayout(const std::shared_ptr<TFMoviePlayerLayout>& layout) {
    _layout = layout;
    if (_layout) _layout->updateControlStyle(_controlStyle);
}

// The style is remembered even without a layout. This method does not itself swap the play
// button's pictures; they follow the style at the next updateButtonsWithPlaybackStatus.
void TFMoviePlayerControlView::setControlStyle(int style) {
    _controlStyle = style;
    if (_layout) _layout->updateControlStyle(style);
}

void TFMoviePlayerControlView::setScrubbingTimeDisplay(int display) {
    // Setting the mode already in force does nothing, so the scrubber's popup setting is touched
    // only on a real change.
    if (display == _scrubbingTimeDisplay) return;
    _scrubbingTimeDisplay = display;
    _scrubberControl->setShowPopupDuringScrubbing(display == TFMoviePlayerControlScrubbingTimeDisplayPopup);
}

double TFMoviePlayerControlView::playableDuration() const { return _scrubberControl->playableValue(); }

// The scrubber holds the only copy, stored as a float, so reading it back through playableDuration
// can differ slightly from the double passed in.
void TFMoviePlayerControlView::setPlayableDuration(double seconds) {
    _scrubberControl->setPlayableValue(static_cast<float>(seconds));
}

// The range is set before the value, so the new time is judged against the new duration and not
// against that of the previous media. Time 30 of 100 shows "0:30" and "1:10".
void TFMoviePlayerControlView::updateScrubberWithCurrentTime(double time, double duration) {
    _currentTimeLabel->setText(TFFormattedTime(time));
    _remainingTimeLabel->setText(TFFormattedRemainingTime(time, duration));
    _scrubberControl->setMinimumValue(0);
    _scrubberControl->setMaximumValue(static_cast<float>(duration));
    _scrubberControl->setValue(static_cast<float>(time));
}

void TFMoviePlayerControlView::updateButtonsWithPlaybackStatus(bool playing) {
    const std::string bundle = "TFMoviePlayer.bundle/";
    // The button shows what a tap will do, so playing selects the pause picture. Outside the
    // inline style each of the three states has its own picture.
    if (_controlStyle != TFMoviePlayerControlStyleInline) {
        const std::string stem = playing ? "bg_pause" : "bg_play";
        _playPauseControl->setImage(TFPlayerImage(bundle + stem + "_normal"), platform::ControlStateNormal);
        _playPauseControl->setImage(TFPlayerImage(bundle + stem + "_pressed"), platform::ControlStateHighlighted);
        _playPauseControl->setImage(TFPlayerImage(bundle + stem + "_disabled"), platform::ControlStateDisabled);
    } else {
        _playPauseControl->setImage(TFPlayerImage(bundle + (playing ? "pause" : "play")), platform::ControlStateNormal);
        // Clears the pictures another style may have left behind; otherwise a pressed or disabled
        // button would still show the icon of the earlier style.
        _playPauseControl->setImage(nullptr, platform::ControlStateHighlighted);
        _playPauseControl->setImage(nullptr, platform::ControlStateDisabled);
    }
}

void TFMoviePlayerControlView::setTitle(const std::string& title) { _titleLabel->setText(title); }

void TFMoviePlayerControlView::setSourceImage(const std::shared_ptr<platform::Image>& image) {
    if (image) setNeedsLayout();
}

void TFMoviePlayerControlView::setRelativeData(const std::vector<std::shared_ptr<LMVideoItem>>& items,
                                               std::weak_ptr<LMRelativeVideoViewDelegate> delegate) {
    _relativeVideoView->setDataArray(items, std::move(delegate));
    const platform::Rect top = _topControlsView->frame();
    // Fills the gap between the bars: with a top bar 44 high and the bottom bar starting at 260,
    // the panel starts at 44 and is 216 high. It reads the bars' present frames, so they should be
    // laid out before this call.
    _relativeVideoView->setFrame({0, top.height(), top.width(), _bottomControlsView->frame().minY() - top.height()});
    // The block holds its own reference to the panel and not to this view, so it stays valid even
    // if the view is released before the block has run.
    auto panel = _relativeVideoView;
    platform::ViewAnimation::animateWithDuration(0.3, [panel] { panel->setHidden(false); });
}

// The first argument means hidden: true puts the panel away and false shows it. The list set by
// setRelativeData is not changed here.
void TFMoviePlayerControlView::setRelativeView(bool hidden, bool animated) {
    auto panel = _relativeVideoView;
    if (animated)
        platform::ViewAnimation::animateWithDuration(0.3, [panel, hidden] { panel->setHidden(hidden); });
    else
        panel->setHidden(hidden);
}

// True hides the button, in the same sense as in setRelativeView.
void TFMoviePlayerControlView::setPickControlState(bool hidden) { _pickControl->setHidden(hidden); }

// The index counts from 0. Of 3 items, index 0 allows only next, index 1 allows both and index 2
// allows only previous; a single item disables both.
void TFMoviePlayerControlView::setStateForCurrentIndex(long index, long count) {
    _rewindControl->setEnabled(index != 0);
    _forwardControl->setEnabled(count - 1 > index);
}

void TFMoviePlayerControlView::setAlpha(double alpha) {
    // Asks for a fresh layout whenever the controls are to be visible, so they do not appear with
    // positions from before they were hidden. Fading to 0 needs none.
    if (alpha > 0) setNeedsLayout();
    platform::View::setAlpha(alpha);
}

void TFMoviePlayerControlView::layoutSubviews() {
    platform::View::layoutSubviews();
    if (!_layout) return;
    // Both bars are placed before the controls, so the last call can work from bar frames that are
    // already settled.
    _layout->layoutTopControlsViewWithControlStyle(_controlStyle);
    _layout->layoutBottomControlsViewWithControlStyle(_controlStyle);
    _layout->layoutControlsWithControlStyle(_controlStyle);
}

// Claims only touches on the bars or on the visible panel, so a tap elsewhere falls through to
// what lies beneath. All three are direct children, so their frames share the point's coordinates.
bool TFMoviePlayerControlView::pointInside(platform::Point p, platform::Event*) const {
    if (_topControlsView->frame().containsPoint(p) || _bottomControlsView->frame().containsPoint(p)) return true;
    // The hidden test matters because a hidden panel keeps its frame and would otherwise go on
    // swallowing touches between the bars.
    return !_relativeVideoView->isHidden() && _relativeVideoView->frame().containsPoint(p);
}

}  // namespace browser

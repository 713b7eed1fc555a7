/*
 * Builds the transport bar, with buttons in the upper half and a volume view in the lower, and
 * turns taps into delegate calls. A tap with no delegate does nothing, and a tap while locked
 * reports only controlLocked. initWithFrame has to run before the other methods, which use the
 * buttons and the volume view without checking them. Buttons are created once and kept as members,
 * so hiding one only takes it out of the view tree and showing it adds the same object again.
 */
#include "vexo/player/common/VXPlayerControlView.h"

#include "platform/base/Format.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "vexo/foundation/VXDevice.h"
#include "vexo/foundation/VXLog.h"
#include "vexo/uikit/VXImage.h"

namespace vexo {
namespace {

constexpr double kNeighbourGap = 20;

std::string describe(const platform::Rect& r) {
    return platform::stringWithFormat("{{%g, %g}, {%g, %g}}", r.origin.x, r.origin.y, r.size.width,
                                      r.size.height);
}

// A custom button sized to its normal image, at the origin.
std::shared_ptr<platform::Button> imageButton(const VXImage::ImagePtr& normal,
                                              const VXImage::ImagePtr& highlighted) {
    auto button = platform::Button::buttonWithType(platform::ButtonType::Custom);
    button->setImage(normal, platform::ControlStateNormal);
    button->setImage(highlighted, platform::ControlStateHighlighted);
    // A missing normal image gives a button of zero size instead of a null access.
    const platform::Size size = normal ? normal->size() : platform::Size{};
    button->setFrame({0, 0, size.width, size.height});
    return button;
}

// On the main thread the task runs at once, before this returns; from other threads it is handed
// over, because views are to be changed on the main thread only.
void runOnMainThread(std::function<void()> task) {
    if (platform::RunLoop::isMainThread())
        task();
    else
        platform::performOnMainThread(std::move(task), true);
}

}  // namespace

void VXPlayerControlView::initWithFrame(const platform::Rect& frame) {
    View::initWithFrame(frame);
    setBackgroundColor(platform::Color::clearColor());
    _backgroundView = platform::ImageView::withImage(VXImage::namedImage("playControlBackground"));
    const platform::Size size = sizeThatFits({});
    // Only the origin of the requested frame is kept; the size comes from sizeThatFits, 374 by 90
    // on a tablet and 320 by 90 otherwise.
    setFrame({frame.origin.x, frame.origin.y, size.width, size.height});
    _backgroundView->setFrame({0, 0, size.width, size.height});
    addSubview(_backgroundView);
    _bNextAndPreviousButtonHidden = false;
    // The call to buttons() also creates previous and next, although it does not return them. It
    // must therefore come before the lines below that add their targets.
    for (const ButtonPtr& button : buttons()) {
        addSubview(button);
        button->addTarget(
            this,
            [this](platform::Control& sender, platform::Event*) {
                buttonActions(static_cast<platform::Button&>(sender));
            },
            platform::ControlEventTouchUpInside);
    }
    // Previous and next enter the bar only through setNextAndPreviousButtonHidden(false).
    _btnPrevious->addTarget(
        this, [this](platform::Control&, platform::Event*) { nextOrPreviousTapped(false); },
        platform::ControlEventTouchUpInside);
    _btnNext->addTarget(
        this, [this](platform::Control&, platform::Event*) { nextOrPreviousTapped(true); },
        platform::ControlEventTouchUpInside);
    _volumeView = VXMPVolumeView::create();
    addSubview(_volumeView);
}

platform::Size VXPlayerControlView::sizeThatFits(platform::Size) const {
    return VXIsPad() ? platform::Size{374, 90} : platform::Size{320, 90};
}

// Each button is made only if it is still null, so calling this again keeps the existing buttons
// with their targets and state.
void VXPlayerControlView::createButtons() {
    if (!_btnBackforward)
        _btnBackforward =
            imageButton(VXImage::playControlBackforward(false), VXImage::playControlBackforward(true));
    if (!_btnPlayOrPause)
        _btnPlayOrPause = imageButton(VXImage::playControlPause(false), VXImage::playControlPause(true));
    if (!_btnForward)
        _btnForward = imageButton(VXImage::playControlForward(false), VXImage::playControlForward(true));
    if (!_btnPrevious)
        _btnPrevious = imageButton(VXImage::playControlPrevious(false), VXImage::playControlPrevious(true));
    if (!_btnNext) _btnNext = imageButton(VXImage::playControlNext(false), VXImage::playControlNext(true));
    if (!_btnSmartPlayer)
        _btnSmartPlayer =
            imageButton(VXImage::playControlSmartPlayer(false), VXImage::playControlSmartPlayer(true));
}

// Returns the buttons served by buttonActions. Previous and next are left out because they have
// their own handler, nextOrPreviousTapped.
std::vector<VXPlayerControlView::ButtonPtr> VXPlayerControlView::buttons() {
    createButtons();
    std::vector<ButtonPtr> answer = {_btnBackforward, _btnPlayOrPause, _btnForward};
    if (!_bSmartPlayerButtonHidden) answer.push_back(_btnSmartPlayer);
    for (const ButtonPtr& button : answer) button->setShowsTouchWhenHighlighted(true);
    return answer;
}

// Moves the buttons without resizing them, working outward from the centred play button. In a 320
// by 90 bar with a 40 point play button and 36 point neighbours, top is (45 - 40) / 2 = 2.5, play
// starts at x 140, backward at 84, forward at 200, previous at 28 and next at 256.
void VXPlayerControlView::layoutSubviews() {
    const double width = bounds().width(), height = bounds().height();
    platform::Rect play = _btnPlayOrPause->frame();
    const double top = (height / 2 - play.height()) / 2;
    play.origin = {(width - play.width()) / 2, top};
    _btnPlayOrPause->setFrame(play);
    platform::Rect backward = _btnBackforward->frame();
    backward.origin = {play.minX() - kNeighbourGap - backward.width(), top};
    _btnBackforward->setFrame(backward);
    platform::Rect forward = _btnForward->frame();
    forward.origin = {play.maxX() + kNeighbourGap, top};
    _btnForward->setFrame(forward);
    // Previous and next are placed even while they are out of the bar, which does no harm to the
    // others' positions.
    platform::Rect previous = _btnPrevious->frame();
    previous.origin = {backward.minX() - kNeighbourGap - previous.width(), top};
    _btnPrevious->setFrame(previous);
    platform::Rect next = _btnNext->frame();
    next.origin = {forward.maxX() + kNeighbourGap, top};
    _btnNext->setFrame(next);
    // Centres a strip 20 high in the lower half, with 36 points free on each side. For 320 by 90
    // that gives y 57.5 and width 248.
    _volumeView->setFrame({36, height / 2 + (height / 2 - 20) / 2, width - 72, 20});
    VXLOG(0x200000, "%s frame:%s\n", "self", describe(frame()).c_str());
    VXLOG(0x200000, "%s frame:%s\n", "_volumeView", describe(_volumeView->frame()).c_str());
}

void VXPlayerControlView::buttonActions(platform::Button& sender) {
    auto d = delegate();
    if (!d) return;
    if (_bLock) {
        d->controlLocked();
        return;
    }
    // One handler serves several buttons and tells them apart by object identity.
    if (&sender == _btnBackforward.get())
        d->backwardButtonTouchUpInside();
    else if (&sender == _btnPlayOrPause.get())
        d->pauseOrPlayButtonTouchUpInside();
    else if (&sender == _btnForward.get())
        d->forwardButtonTouchUpInside();
    else if (&sender == _btnSmartPlayer.get() && !_bSmartPlayerButtonHidden)
        d->smartPlayerInside();
}

void VXPlayerControlView::nextOrPreviousTapped(bool next) {
    auto d = delegate();
    if (!d) return;
    if (_bLock)
        d->controlLocked();
    else if (next)
        d->nextButtonTouchUpinside();
    else
        d->previousButtonTouchUpinside();
}

void VXPlayerControlView::setDelegate(std::weak_ptr<VXPlayerControlViewDelegate> delegate) {
    _delegate = delegate;
    // Locking first gives a shared pointer that converts to the volume view's own delegate type.
    // If the delegate is already gone, the volume view gets an empty one.
    _volumeView->setDelegate(std::weak_ptr<VXMPVolumeViewDelegate>(delegate.lock()));
}

void VXPlayerControlView::setButtonForPlayState(bool playing) {
    _playing = playing;
    // The picture shows what a tap will do, so playing shows pause. Both control states change
    // together; otherwise a pressed button would flash the other glyph. The frame is not touched.
    _btnPlayOrPause->setImage(playing ? VXImage::playControlPause(false) : VXImage::playControlPlay(false),
                              platform::ControlStateNormal);
    _btnPlayOrPause->setImage(playing ? VXImage::playControlPause(true) : VXImage::playControlPlay(true),
                              platform::ControlStateHighlighted);
}

void VXPlayerControlView::enablePlayButton(bool enabled) { _btnPlayOrPause->setEnabled(enabled); }
void VXPlayerControlView::setNextButtonEnabled(bool enabled) { _btnNext->setEnabled(enabled); }
void VXPlayerControlView::setPreviousButtonEnabled(bool enabled) { _btnPrevious->setEnabled(enabled); }

void VXPlayerControlView::enableForwardAndBackward(bool enabled) {
    _btnBackforward->setEnabled(enabled);
    _btnForward->setEnabled(enabled);
}

// Leaves previous, next and the volume view as they are; the first two have their own setters.
void VXPlayerControlView::enableAllControl(bool enabled) {
    enableForwardAndBackward(enabled);
    _btnPlayOrPause->setEnabled(enabled);
    _btnSmartPlayer->setEnabled(enabled);
}

void VXPlayerControlView::enableControl(bool enabled) {
    auto self = std::static_pointer_cast<VXPlayerControlView>(sharedView());
    // Capturing the shared pointer by value keeps the view alive until the task has run.
    runOnMainThread([self, enabled] { self->enableAllControl(enabled); });
}

void VXPlayerControlView::enableForwardAndBackwardControl(bool enabled) {
    auto self = std::static_pointer_cast<VXPlayerControlView>(sharedView());
    runOnMainThread([self, enabled] { self->enableForwardAndBackward(enabled); });
}

void VXPlayerControlView::setNextAndPreviousButtonHidden(bool hidden) {
    _bNextAndPreviousButtonHidden = hidden;
    // The superview test keeps a button that is already in the bar from being added again.
    for (const ButtonPtr& button : {_btnPrevious, _btnNext}) {
        if (hidden)
            button->removeFromSuperview();
        else if (!button->superview())
            addSubview(button);
    }
    setNeedsLayout();
}

// buttonActions reads this flag too, so a hidden smart player button triggers no action.
void VXPlayerControlView::setSmartPlayerButtonHidden(bool hidden) {
    _bSmartPlayerButtonHidden = hidden;
    if (hidden)
        _btnSmartPlayer->removeFromSuperview();
    else if (!_btnSmartPlayer->superview())
        addSubview(_btnSmartPlayer);
    setNeedsLayout();
}

void VXPlayerControlView::setCurrentVolume(float volume) { _volumeView->setCurrentVolume(volume); }
float VXPlayerControlView::currentVolume() const { return _volumeView->currentVolume(); }

}  // namespace vexo

/*
 * Builds the three control groups over the picture, places them for the current orientation and
 * slides them in and out, passing the screen's state on to the group that shows it. The flag
 * _barHidden ties the placing together: layoutSubviews and setControlViewHidden work out the same
 * resting places from it, so a change to one formula belongs in both. The groups are created in
 * initWithFrame, and the forwarding methods use them without a null check, so initialisation must
 * come first.
 */
#include "vexo/player/VXPlayerView.h"

#include "platform/base/Format.h"
#include "platform/ui/Application.h"
#include "platform/ui/Label.h"
#include "vexo/foundation/VXDevice.h"
#include "vexo/foundation/VXLog.h"
#include "vexo/player/VXPlayerViewDelegate.h"
#include "vexo/player/common/VXPlayerControlView.h"
#include "vexo/player/common/VXPlayerLeftView.h"
#include "vexo/player/common/VXPlayerNavigationBar.h"
#include "vexo/uikit/UIViewAnimationAdditions.h"
#include "vexo/uikit/VXLayout.h"

namespace vexo {
namespace {

// Gives the form {{x, y}, {width, height}} for the log, such as {{0, 20}, {320, 44}}.
std::string describe(const platform::Rect& r) {
    return platform::stringWithFormat("{{%g, %g}, {%g, %g}}", r.origin.x, r.origin.y, r.size.width,
                                      r.size.height);
}

}  // namespace

void VXPlayerView::initWithFrame(const platform::Rect& frame) {
    View::initWithFrame(frame);
    createPlayControlView();
    _barHidden = false;
    _leftCtlView = VXPlayerLeftView::create();
    // The column gets no frame here; layoutSubviews gives it its size and place.
    _leftCtlView->setAutoresizingMask(platform::FlexibleTopMargin);
    addSubview(_leftCtlView);
    createNavigationBar();
}

void VXPlayerView::createPlayControlView() {
    // A repeated call keeps the existing panel, so a second one is not stacked over it.
    if (_controlPanelView) return;
    _controlPanelView = VXPlayerControlView::create();
    const platform::Size size = _controlPanelView->sizeThatFits({});
    const platform::Rect b = bounds();
    // This first place leaves one panel height free below: a panel 50 high in a view 320 high
    // starts at y = 320 - 100 = 220. layoutSubviews later replaces it with the place that uses
    // controlPanelBottomOffsetY().
    _controlPanelView->setFrame(
        {(b.width() - size.width) / 2, b.height() - 2 * size.height, size.width, size.height});
    _controlPanelView->setAutoresizingMask(platform::FlexibleLeftMargin | platform::FlexibleTopMargin);
    VXLOG(0x200000, "%s frame:%s\n", "_controlPanelView", describe(_controlPanelView->frame()).c_str());
    VXLOG(0x200000, "%s frame:%s\n", "self", describe(frame()).c_str());
    addSubview(_controlPanelView);
}

void VXPlayerView::createNavigationBar() {
    _naviBar =
        VXPlayerNavigationBar::create({0, VXLayout::statusHeight(), bounds().width(), kNavigationBarHeight});
    _naviBar->setAutoresizesSubviews(true);
    // The bar follows the view's width by this mask, as layoutSubviews sets no frame for it.
    _naviBar->setAutoresizingMask(platform::FlexibleWidth);
    _naviBar->setTranslucent(true);
    _naviBar->setBarStyle(VXSystemVersion() < 5.0f ? platform::BarStyle::BlackTranslucent
                                                   : platform::BarStyle::Black);
    addSubview(_naviBar);
}

// The size follows the status bar's orientation and not this view's own bounds, so both placing
// methods work with the same width and height even while the bounds differ.
platform::Size VXPlayerView::screenSize() {
    const auto orientation = platform::Application::sharedApplication()->statusBarOrientation();
    return VXLayout::screenBoundsWithOrientation(static_cast<int>(orientation)).size;
}

double VXPlayerView::controlPanelBottomOffsetY() { return VXIsPad() ? 65 : 25; }

// Places the panel and the column according to _barHidden, so a layout pass during hiding does not
// bring them back. On a phone screen of 480 by 320 a panel 50 high stands at y = 320 - 50 - 25 =
// 245 when shown and at 370 when hidden; a column 60 wide stands at x = 420 or 540.
void VXPlayerView::layoutSubviews() {
    const platform::Size screen = screenSize();
    const double width = screen.width, height = screen.height;
    const platform::Size panel = _controlPanelView->sizeThatFits({});
    _controlPanelView->setFrame(
        {(width - panel.width) / 2,
         _barHidden ? height + panel.height : height - panel.height - controlPanelBottomOffsetY(),
         panel.width, panel.height});
    VXLOG(0x200000, "self frame:%s\n", describe(frame()).c_str());
    const platform::Size column = _leftCtlView->sizeThatFits({});
    // While hidden the column stays parked beyond the right edge, as the panel stays below the screen.
    _leftCtlView->setFrame({_barHidden ? width + column.width : width - column.width,
                            (height - column.height) / 2, column.width, column.height});
    _leftCtlView->layoutSubviews();
    _naviBar->layoutSubviews();
}

// The early return lets the refresh timer ask for hiding again and again without starting a new
// slide. The flag changes before the animations, so a layout pass meanwhile aims at the same
// places.
void VXPlayerView::setControlViewHidden(bool hidden) {
    if (hidden == _barHidden) return;
    _barHidden = hidden;
    const platform::Size screen = screenSize();
    const double width = screen.width, height = screen.height;
    // Sizes are the groups' own (bounds) sizes, as layout gives them: the phone's side column is drawn
    // scaled, and its frame is placed by its centre.
    platform::Rect bar{{}, _naviBar->bounds().size};
    // A hidden bar 44 high goes to y = -44, just above the screen; a shown one sits right below
    // the status bar.
    bar.origin = {0, hidden ? -bar.height() : VXLayout::statusHeight()};
    platform::Rect panel{{}, _controlPanelView->bounds().size};
    panel.origin = {(width - panel.width()) / 2,
                    hidden ? height + panel.height() : height - panel.height() - controlPanelBottomOffsetY()};
    platform::Rect column{{}, _leftCtlView->bounds().size};
    column.origin = {hidden ? width + column.width() : width - column.width(),
                     (height - column.height()) / 2};
    UIViewAnimationAdditions::animationToFrame(_naviBar, bar);
    UIViewAnimationAdditions::animationToFrame(_controlPanelView, panel);
    UIViewAnimationAdditions::animationToFrame(_leftCtlView, column);
}

void VXPlayerView::setDelegate(std::weak_ptr<VXPlayerViewDelegate> delegate) {
    // The pointer is locked once, so the three groups get the same object; an expired delegate
    // gives each of them an empty one.
    auto d = delegate.lock();
    _controlPanelView->setDelegate(std::weak_ptr<VXPlayerControlViewDelegate>(d));
    _naviBar->setPnDelegate(std::weak_ptr<UIPlayerNavigationBarDelegate>(d));
    _leftCtlView->setDelegate(std::weak_ptr<VXPlayerLeftViewDelegate>(d));
}

std::shared_ptr<VXPlayerViewDelegate> VXPlayerView::delegate() const {
    // The transport bar stores a narrower delegate type, so the full type is recovered by a cast,
    // which gives null when the delegate is gone or is of another kind.
    return std::dynamic_pointer_cast<VXPlayerViewDelegate>(_controlPanelView->delegate());
}

void VXPlayerView::setAllSubviewAlpha() {
    _naviBar->setAlpha(1);
    _controlPanelView->setAlpha(1);
    _leftCtlView->setAlpha(1);
}

// The label is made on first use and reused. Adding it each time brings it back after
// hideVideoInfo has taken it out, and sizing follows the text because the size depends on it.
void VXPlayerView::showVideoInfo(const std::string& text) {
    if (!_viewVideoInfo) {
        _viewVideoInfo = platform::Label::create();
        _viewVideoInfo->setTextColor(platform::Color::whiteColor());
        _viewVideoInfo->setBackgroundColor(platform::Color::clearColor());
    }
    _viewVideoInfo->setText(text);
    _viewVideoInfo->sizeToFit();
    addSubview(_viewVideoInfo);
    setNeedsLayout();
}

void VXPlayerView::hideVideoInfo() {
    // The label object is kept; having no superview is what videoInfoHidden() takes as hidden.
    if (_viewVideoInfo) _viewVideoInfo->removeFromSuperview();
}

bool VXPlayerView::videoInfoHidden() const { return !_viewVideoInfo || !_viewVideoInfo->superview(); }

// The base logs a warning and returns null, so a caller must be ready for a view without a
// picture.
std::shared_ptr<platform::View> VXPlayerView::contentView() const {
    VXLOG_WARNING(0x200000, "subclass should implement this method");
    return nullptr;
}

void VXPlayerView::setTotalTime(double seconds) { _naviBar->setTotalTime(seconds); }
void VXPlayerView::setElapsedTime(double seconds) { _naviBar->setElapsedTime(seconds); }
double VXPlayerView::currentElapsedTime() const { return _naviBar->currentElapsedTime(); }
double VXPlayerView::totalTime() const { return _naviBar->progressView()->totalTime(); }
void VXPlayerView::setDownloadRecordHash(std::optional<std::string> hash) {
    _naviBar->setDownloadRecordHash(std::move(hash));
}
void VXPlayerView::updateDownloadBlock() { _naviBar->updateDownloadBlock(); }
void VXPlayerView::setButtonForPlayState(bool playing) { _controlPanelView->setButtonForPlayState(playing); }
bool VXPlayerView::showsPlayingState() const { return _controlPanelView->showsPlayingState(); }
void VXPlayerView::setNextAndPreviousButtonHidden(bool hidden) {
    _controlPanelView->setNextAndPreviousButtonHidden(hidden);
}
void VXPlayerView::enableForwardAndBackwardControl(bool enabled) {
    _controlPanelView->enableForwardAndBackwardControl(enabled);
}
void VXPlayerView::setSmartPlayerButtonHidden(bool hidden) {
    _controlPanelView->setSmartPlayerButtonHidden(hidden);
}
// Any number other than 0 enables the button, so a bool passed by the controller works as 1 or 0.
void VXPlayerView::setNextButtonEnabled(long number) { _controlPanelView->setNextButtonEnabled(number != 0); }
void VXPlayerView::setPreviousButtonEnabled(long number) {
    _controlPanelView->setPreviousButtonEnabled(number != 0);
}
void VXPlayerView::setMute(bool muted) { _leftCtlView->setMute(muted); }
bool VXPlayerView::isMute() const { return _leftCtlView->isMute(); }
void VXPlayerView::setScaleModeButtonHidden(bool hidden) { _leftCtlView->setScaleModeButtonHidden(hidden); }
void VXPlayerView::setOrientationLocked(bool locked) { _leftCtlView->setOrientationLocked(locked); }
// Both groups show a volume, so both are set together; currentVolume() can then read the transport
// bar alone.
void VXPlayerView::setCurrentVolume(float volume) {
    _controlPanelView->setCurrentVolume(volume);
    _leftCtlView->setCurrentVolume(volume);
}
float VXPlayerView::currentVolume() const { return _controlPanelView->currentVolume(); }
// The side column is left as it is, so its controls do not follow this switch.
void VXPlayerView::enableControl(bool enabled) {
    _controlPanelView->enableControl(enabled);
    _naviBar->enableControl(enabled);
}

const std::shared_ptr<platform::Button>& VXPlayerView::playButton() const {
    return _controlPanelView->playOrPauseButton();
}
const std::shared_ptr<platform::Button>& VXPlayerView::previousButton() const {
    return _controlPanelView->previousButton();
}
const std::shared_ptr<platform::Button>& VXPlayerView::nextButton() const {
    return _controlPanelView->nextButton();
}
const std::shared_ptr<platform::Button>& VXPlayerView::smartPlayerButton() const {
    return _controlPanelView->smartPlayerButton();
}

}  // namespace vexo

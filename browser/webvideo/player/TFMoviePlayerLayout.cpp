/*
 * Places the player's controls by arithmetic on the bounds of the controls view. A layout first
 * adopts a controls view, directly or through its player, and copies its control pointers; a style
 * change then restyles them and asks for a layout pass. The bars must be framed before the
 * controls, because both placements read the bars' frames. Within a placement, later controls are
 * put beside earlier ones, so the order of the statements is part of the result.
 */
#include "browser/webvideo/player/TFMoviePlayerLayout.h"

#include <cmath>

#include "browser/webvideo/player/LMRelativeVideoView.h"
#include "browser/webvideo/player/TFMoviePlayer.h"
#include "browser/webvideo/player/TFMoviePlayerControlView.h"
#include "browser/webvideo/player/TFMoviePlayerView.h"
#include "browser/webvideo/player/TFPlayerImages.h"
#include "browser/webvideo/player/TFScrubber.h"
#include "browser/webvideo/player/TFVolumeControl.h"
#include "platform/ui/Button.h"
#include "platform/ui/Device.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

namespace browser {

using platform::Rect;

namespace {

// With no device object the answer is false, so the phone sizes apply; every idiom other than
// Phone counts as a tablet.
bool isTablet() {
    auto device = platform::Device::currentDevice();
    return device && device->userInterfaceIdiom() != platform::UserInterfaceIdiom::Phone;
}

// y that centres a control of height h in a bar of height barHeight.
double centredY(double barHeight, double h) { return std::fabs(std::ceil((barHeight - h) / 2)); }

void moveTo(platform::View& v, double x, double y) {
    const Rect f = v.frame();
    v.setFrame({x, y, f.width(), f.height()});
}

}  // namespace

// Null drops the player but keeps the adopted controls, and controlsView() then falls back to the
// last adopted view. A new player must already have its view and controls view, as the pointers
// are copied at once.
void TFMoviePlayerLayout::setMoviePlayer(const std::shared_ptr<TFMoviePlayer>& player) {
    if (player == _moviePlayer.lock()) return;
    _moviePlayer = player;
    if (player) adoptControlsOf(player->view()->controlsView());
}

// The pointers are a snapshot: a control replaced in the view later is not seen until the view is
// adopted again. The view itself is kept weakly because it owns its layout.
void TFMoviePlayerLayout::adoptControlsOf(const std::shared_ptr<TFMoviePlayerControlView>& c) {
    _controlsView = c;
    topControlsView = c->topControlsView();
    bigLockControl = c->bigLockControl();
    volumeControl = c->volumeControl();
    bottomControlsView = c->bottomControlsView();
    currentTimeLabel = c->currentTimeLabel();
    remainingTimeLabel = c->remainingTimeLabel();
    forwardControl = c->forwardControl();
    bottomDownView = c->bottomDownView();
    bottomUpView = c->bottomUpView();
    scrubberControl = c->scrubberControl();
    lockControl = c->lockControl();
    relativeVideoView = c->relativeVideoView();
    playPauseControl = c->playPauseControl();
    backControl = c->backControl();
    titleLabel = c->titleLabel();
    rewindControl = c->rewindControl();
    captureControl = c->captureControl();
    pickControl = c->pickControl();
    scaleControl = c->scaleControl();
    topControlsContainerView = c->topControlsContainerView();
    downloadControl = c->downloadControl();
}

// Moves nothing itself: new frames come with the layout pass requested last. The style is not
// stored here; controlStyle() still answers from the controls view.
void TFMoviePlayerLayout::updateControlStyle(int style) {
    customizeTopControlsViewWithControlStyle(style);
    customizeBottomControlsViewWithControlStyle(style);
    customizeControlsWithControlStyle(style);
    invalidateLayout();
}

void TFMoviePlayerLayout::invalidateLayout() {
    if (auto c = controlsView()) c->setNeedsLayout();
}

std::shared_ptr<TFMoviePlayerControlView> TFMoviePlayerLayout::controlsView() const {
    if (auto player = _moviePlayer.lock()) return player->view()->controlsView();
    return _controlsView.lock();
}

int TFMoviePlayerLayout::controlStyle() const {
    auto c = controlsView();
    return c ? c->controlStyle() : 0;
}

bool TFMoviePlayerLayout::isPlayingLivestream() const {
    auto player = _moviePlayer.lock();
    return player && player->isPlayingLivestream();
}

double TFMoviePlayerLayout::width() const {
    auto c = controlsView();
    return c ? c->bounds().width() : 0;
}

double TFMoviePlayerLayout::height() const {
    auto c = controlsView();
    return c ? c->bounds().height() : 0;
}

// Matters in full screen only, as the inline placement hides both skip buttons whatever the flag
// says.
void TFMoviePlayerDefaultLayout::setSkipButtonsHidden(bool hidden) {
    if (hidden == _skipButtonsHidden) return;
    _skipButtonsHidden = hidden;
    invalidateLayout();
}

double TFMoviePlayerDefaultLayout::bottomControlsViewHeightForControlStyle(int style) { return style == 1 ? 100 : 40; }

void TFMoviePlayerDefaultLayout::setupScrubber(TFScrubber& scrubber, int style) {
    scrubber.setThumbImage(TFPlayerImage(style == 1 ? "TFMoviePlayer.bundle/bg_progress_scrub"
                                                    : "TFMoviePlayer.bundle/scrubberKnob"),
                           platform::ControlStateNormal);
    scrubber.setMinimumTrackImage(TFResizableImage("TFMoviePlayer.bundle/bg_progress"), platform::ControlStateNormal);
    scrubber.setMaximumTrackImage(TFResizableImage("TFMoviePlayer.bundle/bg_progress_remain"),
                                  platform::ControlStateNormal);
    scrubber.setPlayableValueRoundedRectRadius(0);
    scrubber.setPlayableValue(scrubber.playableValue());
}

void TFMoviePlayerDefaultLayout::customizeBottomControlsViewWithControlStyle(int style) {
    if ((style == 0 || style == 1) && bottomControlsView) bottomControlsView->setImage(nullptr);
}

void TFMoviePlayerDefaultLayout::customizeControlsWithControlStyle(int style) {
    if (scrubberControl) setupScrubber(*scrubberControl, style);
}

void TFMoviePlayerDefaultLayout::layoutTopControlsViewWithControlStyle(int style) {
    topControlsView->setFrame({0, 20, width(), topControlsViewHeightForControlStyle(style)});
    topControlsContainerView->setFrame({0, 0, width(), 40});
}

void TFMoviePlayerDefaultLayout::layoutBottomControlsViewWithControlStyle(int style) {
    const double h = bottomControlsViewHeightForControlStyle(style);
    bottomControlsView->setFrame({0, height() - h, width(), h});
}

void TFMoviePlayerDefaultLayout::layoutControlsWithControlStyle(int style) {
    if (style == 0)
        layoutSubviewsForControlStyleInline();
    else
        layoutSubviewsForControlStyleFullscreen();
}

// On a phone with a view 320 wide, the play button takes x 0 to 44, the current time 44 to 99, the
// remaining time 216 to 276 and the volume control 276 to 320. The scrubber comes last because it
// fills the gap between the labels, here 117 wide.
void TFMoviePlayerDefaultLayout::layoutSubviewsForControlStyleInline() {
    const double B = isTablet() ? 50 : 44;
    const double W = width(), H = 40;
    rewindControl->setHidden(true);
    forwardControl->setHidden(true);
    playPauseControl->setFrame({0, 0, B, H});
    volumeControl->setFrame({W - B, bottomControlsView->frame().minY(), B, H});
    currentTimeLabel->setFrame({playPauseControl->frame().maxX(), 0, 55, H});
    currentTimeLabel->setTextAlignment(platform::TextAlignment::Center);
    remainingTimeLabel->setFrame({volumeControl->frame().minX() - 60, 0, 60, H});
    remainingTimeLabel->setTextAlignment(platform::TextAlignment::Center);
    const double left = currentTimeLabel->frame().maxX();
    scrubberControl->setFrame({left, 0, remainingTimeLabel->frame().minX() - left, H});
}

void TFMoviePlayerDefaultLayout::layoutSubviewsForControlStyleFullscreen() {
    const bool tablet = isTablet();
    const double B = tablet ? 50 : 44, M = tablet ? 20 : 5, S = tablet ? 66 : 54;
    const double Wb = bottomControlsView->bounds().width();
    // Must equal the height bottomControlsViewHeightForControlStyle() gives for style 1, since the
    // play button, the lower strip and the relative videos are fitted to it.
    const double Hb = 100;
    const double Hu = bottomUpView->frame().height();
    const double barH = bottomControlsView->bounds().height();

    // The bar must be wider than the minimum: with the default, 420 hides the skip buttons and 421
    // lets them show if neither other condition hides them.
    const bool hideSkip = _skipButtonsHidden || isPlayingLivestream() || !(Wb > _minWidthToDisplaySkipButtons);

    // The fraction is cut off, so 748.5 matches 748. Heights outside both tests leave the top bar
    // at y 20, where the earlier step put it. Without a controls view the height is 0, so the
    // dereference below is not reached.
    const int controlsHeight = static_cast<int>(height());
    if (controlsHeight == 748 || controlsHeight == 1004)
        moveTo(*topControlsView, topControlsView->frame().minX(), controlsView()->frame().minY());
    else if (controlsHeight == 768 || controlsHeight == 1024)
        moveTo(*topControlsView, topControlsView->frame().minX(), 20);

    const double topH = topControlsView->bounds().height();
    const double topW = topControlsView->bounds().width();
    moveTo(*backControl, 8, centredY(topH, backControl->frame().height()));
    moveTo(*pickControl, backControl->frame().maxX() + 20, centredY(topH, pickControl->frame().height()));
    moveTo(*downloadControl, topW - downloadControl->frame().width() - 20,
           centredY(topH, downloadControl->frame().height()));

    // An earlier pass may have narrowed the label, so it is fitted to its text again before it is
    // centred.
    titleLabel->sizeToFit();
    Rect title = titleLabel->frame();
    title.origin.y = std::ceil((40 - title.height()) / 2);
    title.origin.x = std::ceil((topW - title.width()) / 2);
    const Rect L = pickControl->isHidden() ? backControl->frame() : pickControl->frame();
    // In a top bar 320 wide, a title 200 wide is centred at x 60. If the left button ends at 108
    // and the download button starts at 260, the title moves to 113 and is cut to 137, ending 10
    // before the download button.
    if (title.minX() < L.maxX()) {
        title.origin.x = L.maxX() + 5;
        title.size.width = downloadControl->frame().minX() - title.origin.x - 10;
    }
    titleLabel->setFrame(title);

    const double y0 = (Hu - currentTimeLabel->frame().height()) / 2;
    currentTimeLabel->setFrame({M, y0, 55, 20});
    currentTimeLabel->setTextAlignment(platform::TextAlignment::Center);
    remainingTimeLabel->setFrame({Wb - 55 - M, y0, 55, 20});
    remainingTimeLabel->setTextAlignment(platform::TextAlignment::Center);
    const double left = currentTimeLabel->frame().maxX();
    // Leaves a gap of 8 on both sides: in a tablet bar 1024 wide the labels cover 20 to 75 and 949
    // to 1004, so the scrubber runs from 83 to 941.
    scrubberControl->setFrame({left + 8, y0, remainingTimeLabel->frame().minX() - left - 16, 20});

    moveTo(*bottomUpView, 0, 0);
    const Rect play = playPauseControl->frame();
    playPauseControl->setFrame({(bottomControlsView->frame().width() - play.width()) / 2,
                                Hu + (Hb - Hu - play.height()) / 2, play.width(), play.height()});
    Rect previous = playPauseControl->frame();
    previous.origin.x -= S;
    rewindControl->setFrame(previous);
    Rect next = playPauseControl->frame();
    next.origin.x += S;
    forwardControl->setFrame(next);
    rewindControl->setHidden(hideSkip);
    forwardControl->setHidden(hideSkip);

    // Uses the rewind button's y, which is set above even when that button is hidden. The capture
    // and lock buttons then each start 20 after the one before.
    moveTo(*scaleControl, 20, rewindControl->frame().minY() + 5);
    moveTo(*captureControl, scaleControl->frame().maxX() + 20, centredY(barH, captureControl->frame().height()));
    moveTo(*lockControl, captureControl->frame().maxX() + 20, centredY(barH, lockControl->frame().height()));

    const double Hd = bottomDownView->frame().height();
    const double volumeH = volumeControl->frame().height();
    const Rect bar = bottomControlsView->frame();
    // In a tablet bar 1024 wide at x 0, the control starts at 824 and ends at 994, 30 inside the
    // bar's right edge.
    volumeControl->setFrame({bar.minX() + Wb - B - 150, bar.minY() + Hu + (Hd - volumeH) / 2, 170, 35});
    bottomDownView->setFrame({0, Hu, Wb, Hb - Hu});
    moveTo(*bigLockControl, Wb / 2 - bigLockControl->frame().width() / 2, bar.minY());

    // Fills the space between the bars: with a height of 768 and a top bar ending at 60, the panel
    // is 608 high and ends at 668, where the bottom bar starts. A hidden panel keeps its old
    // frame.
    if (!relativeVideoView->isHidden()) {
        const double topBottom = topControlsView->frame().maxY();
        relativeVideoView->setFrame({0, topBottom, topControlsView->frame().width(), height() - topBottom - Hb});
    }
}

}  // namespace browser

/*
 * Connects the overlay, the refresh timer, the system volume and the application's state to a
 * player that a subclass supplies. Appearing registers the observers, sets the overlay's delegate
 * and starts the timer, and disappearing undoes this in turn. Overlay events end in play, pause,
 * seek or volume calls, and many of them restart the countdown that hides the controls. Changing
 * the item keeps a fixed order: save the position, close the player, move the index, load the new
 * item. The player and the overlay can both be null, so they are checked at each use.
 */
#include "vexo/player/VXPlayerViewController.h"

#include "kit/ProgressOverlay.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Timer.h"
#include "platform/media/AudioSession.h"
#include "platform/ui/Application.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PopoverController.h"
#include "platform/ui/TableViewCell.h"
#include "vexo/foundation/UserDefaultsAdditions.h"
#include "vexo/foundation/VXDevice.h"
#include "vexo/foundation/VXLog.h"
#include "vexo/foundation/VXPreferenceProxy.h"
#include "vexo/multiscreen/NScreenControlView.h"
#include "vexo/netmodule/VXDownloadModel.h"
#include "vexo/netmodule/VXLinkFormat.h"
#include "vexo/player/VXPlayerDelegate.h"
#include "vexo/player/VXPlayerView.h"
#include "vexo/player/common/VXPlayerNavigationBar.h"
#include "vexo/player/common/VXPlayerSlider.h"
#include "vexo/player/video/VXVideoListViewController.h"
#include "vexo/uikit/UIBarAdditions.h"
#include "vexo/uikit/UIViewAdditions.h"
#include "vexo/uikit/VXScreenBars.h"

namespace vexo {

namespace {
constexpr uint32_t kLogArea = 0x200000;
}

// The notification blocks and the timer hold the screen weakly, so it can end while they are still
// registered; they are released here in case viewWillDisappear did not run last.
VXPlayerViewController::~VXPlayerViewController() {
    platform::NotificationCenter::defaultCenter()->removeObserversOwnedBy(this);
    if (_refreshTimer) _refreshTimer->invalidate();
    if (_loadingView) _loadingView->removeFromSuperview();
}

std::shared_ptr<VXPlayerViewController> VXPlayerViewController::self() {
    return std::static_pointer_cast<VXPlayerViewController>(shared_from_this());
}

// The base has no player of its own, which is why the methods here test the result before using
// it.
std::shared_ptr<VXPlayerDelegate> VXPlayerViewController::player() {
    VXLOG_WARNING(kLogArea, "subclass should implement this method");
    return nullptr;
}

std::shared_ptr<VXPlayerView> VXPlayerViewController::playerView() {
    // Asking isViewLoaded() first keeps a mere query from loading the view. The result is also
    // null when the root view is of another type.
    return std::dynamic_pointer_cast<VXPlayerView>(isViewLoaded() ? view() : nullptr);
}

// The buttons change to the playing state even when there is no player. Seeking forward and back
// is enabled here and is not disabled again by pause().
void VXPlayerViewController::play() {
    if (auto p = player()) p->play();
    if (auto v = playerView()) {
        v->setButtonForPlayState(true);
        v->enableForwardAndBackwardControl(true);
    }
    if (_singleHandPlayerView) _singleHandPlayerView->setButtonForPlayState(true);
}

void VXPlayerViewController::pause() {
    if (auto p = player()) p->pause();
    if (auto v = playerView()) v->setButtonForPlayState(false);
    if (_singleHandPlayerView) _singleHandPlayerView->setButtonForPlayState(false);
}

void VXPlayerViewController::stop() {
    if (auto p = player()) p->stop();
}

void VXPlayerViewController::close() {
    if (auto p = player()) p->close();
}

// Reopens the current item at its saved progress, as on the return to the foreground. Unlike
// loadAndPlayCurrentVideo, it leaves the loading indicator and the previous and next buttons
// alone.
void VXPlayerViewController::loadVideo() {
    auto p = player();
    auto url = currentRecordURL();
    if (p && url) p->loadMediaFile(*url, isLocalPlaying(), currentRecordPlaybackProgress());
    play();
}

void VXPlayerViewController::loadAndPlayCurrentVideo() {
    auto p = player();
    auto url = currentRecordURL();
    if (p && url) p->loadMediaFile(*url, isLocalPlaying(), initialPlaybackTime());
    // The view must be loaded by now, since loadingView() gives null before that.
    loadingView()->hide(false);
    play();
    // The index may have moved before this call, so the ends of the list are judged again.
    setPreviousAndNextButtonState();
}

void VXPlayerViewController::seekTime(double seconds) {
    if (auto p = player()) p->seekTime(seconds);
    if (auto v = playerView()) v->enableForwardAndBackwardControl(true);
}

// Moves by the preferred step and keeps the target within the item. With a step of 10, going
// forward from 95 in an item of 100 gives 105, cut to 100; going back from 4 gives -6, raised to
// 0. The target is returned so that the callers can show it at once, without asking the player for
// its time again.
double VXPlayerViewController::playbackForward(bool forward) {
    auto p = player();
    if (!p) return 0;
    double step = static_cast<double>(VXPreferenceProxy::sharedVXPreferenceProxy()->fastForwardTime());
    if (!forward) step = -step;
    double target = p->currentTime() + step;
    const double duration = p->duration();
    if (target > duration) target = duration;
    // The lower bound is applied last, so the target is not negative whatever duration the player
    // reports.
    if (target < 0) target = 0;
    seekTime(target);
    return target;
}

// Writes to the record at the current index, so it has to run before the index moves and before
// close(), while the player still knows its time.
void VXPlayerViewController::saveCurrentPlaybackTime() {
    auto p = player();
    if (p) savePlaybackTime(p->currentTime(), p->duration());
}

// Runs once a second while the screen is up: it refreshes the shown times and drives two
// countdowns, one for the controls and one for the line of video information.
void VXPlayerViewController::refreshTimerFired() {
    auto v = playerView();
    if (!v) return;
    auto p = player();
    // State 1 is the one pauseOrPlayButtonTouchUpInside treats as playing. While the controls are
    // hidden the time is not refreshed, so touchesEnded sets it before showing them.
    if (!v->controlViewHidden() && p && p->state() == 1) v->setElapsedTime(p->currentTime());
    if (_singleHandPlayerView && p) {
        _singleHandPlayerView->setTotalTime(p->duration());
        if (p->state() == 1) _singleHandPlayerView->setElapsedTime(p->currentTime());
    }
    // The old value is compared and then lowered: starting from 3, the firings see 3, 2, 1, 0 and
    // -1, and the fifth one hides the controls. The count stays negative until it is reset, so
    // later firings ask again, which the overlay ignores once it is hidden.
    if (_controlViewTimer-- < 0) {
        v->setControlViewHidden(true);
        platform::Application::sharedApplication()->setStatusBarHidden(true, true);
    }
    // The test for exactly 0 makes this happen once per countdown. Set to 5, the value is seen as
    // 5, 4, 3, 2, 1 and 0, so the sixth firing removes the line, five to six seconds after the
    // request.
    if (_videoInfoTimerThreshold-- == 0) v->hideVideoInfo();
}

// With three entries, index 0 enables next alone, index 1 both buttons and index 2 previous alone.
// A list with a single entry takes the first branch, but viewWillAppear hides both buttons for
// fewer than two entries.
void VXPlayerViewController::setPreviousAndNextButtonState() {
    auto v = playerView();
    if (!v) return;
    if (currentPlayingIndex() == 0) {
        v->setPreviousButtonEnabled(false);
        v->setNextButtonEnabled(true);
    } else if (currentPlayingIndex() == vidoeCount() - 1) {
        v->setPreviousButtonEnabled(true);
        v->setNextButtonEnabled(false);
    } else {
        v->setPreviousButtonEnabled(true);
        v->setNextButtonEnabled(true);
    }
}

void VXPlayerViewController::exitPlayerViewController() {
    // Whoever gave a dismiss block takes the screen away itself, so nothing is popped in that
    // case.
    if (_didDismissBlock) {
        _didDismissBlock();
        return;
    }
    // The lists and the component's browser push the screen without a dismiss block: it leaves their
    // navigation stack itself, as the system movie player's screen does.
    auto navigation = navigationController();
    // The test for the top place keeps a repeated call, or one made while another screen lies
    // above, from popping the wrong screen.
    if (navigation && navigation->topViewController().get() == this) navigation->popViewControllerAnimated(true);
}

// Does nothing before the view is loaded or when the indicator exists. The indicator takes no
// touches, so taps still reach the screen beneath, and it starts out hidden.
void VXPlayerViewController::createLoadingView() {
    if (_loadingView || !isViewLoaded()) return;
    _loadingView = kit::ProgressOverlay::showHUDAddedTo(view(), false);
    _loadingView->setBackgroundColor(platform::Color::clearColor());
    _loadingView->setUserInteractionEnabled(false);
    _loadingView->hide(false);
}

std::shared_ptr<kit::ProgressOverlay> VXPlayerViewController::loadingView() {
    if (!_loadingView) createLoadingView();
    // An indicator that has left its superview is added again, so the caller gets one that can be
    // seen.
    if (_loadingView && !_loadingView->superview() && isViewLoaded()) view()->addSubview(_loadingView);
    return _loadingView;
}

bool VXPlayerViewController::shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation) {
    return !_bLockScreenOrientaion;
}

// ---- view life ----

void VXPlayerViewController::viewDidLoad() {
    VXPlayerMediaRecordsViewController::viewDidLoad();
    createLoadingView();
    // Reads the level viewDidDisappear stored; a missing value or one that is not a number gives
    // the default volume.
    const platform::Value stored = UserDefaultsAdditions::objectForKey(kCurrentVolumeKey);
    _currentVolume =
        stored.isNumber() ? static_cast<float>(stored.doubleValue()) : VXConstValue::defaultVolume();
}

void VXPlayerViewController::observeNotifications() {
    auto center = platform::NotificationCenter::defaultCenter();
    // The notification centre keeps the blocks, so a strong reference in them would keep the
    // screen alive for as long as they are registered.
    std::weak_ptr<VXPlayerViewController> weak = self();
    // Registers a member function for one notification. The inner block copies the weak pointer
    // and the handler, so it stays valid after this method returns; the last argument marks the
    // owner by which removeObserversOwnedBy finds the block.
    auto on = [&](const char* name, void (VXPlayerViewController::*handler)(const platform::Notification&)) {
        center->addObserver(
            name, nullptr,
            [weak, handler](const platform::Notification& n) {
                if (auto screen = weak.lock()) ((*screen).*handler)(n);
            },
            this);
    };
    on(platform::SystemVolumeDidChangeNotification, &VXPlayerViewController::volumeDidChanged);
    on(platform::ApplicationDidBecomeActiveNotification,
       &VXPlayerViewController::handleApplicationDidBecomeActiveNotification);
    on(platform::ApplicationWillResignActiveNotification,
       &VXPlayerViewController::handleApplicationWillResignActiveNotification);
    on(platform::ApplicationDidEnterBackgroundNotification,
       &VXPlayerViewController::handleApplicationEnterBackgroundNotification);
    on(platform::ApplicationWillEnterForegroundNotification,
       &VXPlayerViewController::handleApplicationWillEnterForgroundNotification);
    on(VXNoti_ReinitP2PComplete, &VXPlayerViewController::handleP2PInitCompleteNotification);
    center->addObserver(
        VXNoti_hideCtrlView, nullptr,
        [weak](const platform::Notification&) {
            if (auto screen = weak.lock()) screen->exitPlayerViewController();
        },
        this);
    center->addObserver(
        VXNoti_resumePlay, nullptr,
        [weak](const platform::Notification&) {
            if (auto screen = weak.lock()) screen->playClientStatus();
        },
        this);
}

void VXPlayerViewController::viewWillAppear(bool animated) {
    VXPlayerMediaRecordsViewController::viewWillAppear(animated);
    auto app = platform::Application::sharedApplication();
    // The style is read before it is changed, because viewWillDisappear puts this value back.
    _oldStatusBarStyle = static_cast<int>(app->statusBarStyle());
    app->setStatusBarStyle(platform::StatusBarStyle::BlackTranslucent, true);
    // An earlier disappearance set this flag; while it is set, volume changes and slider releases
    // are ignored.
    _bIgnoreVolumeChangeCozExit = false;
    _enterGigScreen = false;
    UIBarAdditions::showCustomBackgroundImage(false);
    UIViewAdditions::removeBackgroundImage(*view());
    // This is paired with the removal in viewWillDisappear. Without that pairing, a second
    // appearance would have each notification handled twice.
    observeNotifications();
    auto v = playerView();
    if (v) {
        // The overlay reports to this screen again after an earlier disappearance cleared it.
        v->setDelegate(std::static_pointer_cast<VXPlayerViewDelegate>(self()));
        v->setNextAndPreviousButtonHidden(vidoeCount() < 2);
    }
    // Keeps the device from dimming while a film plays without touches; viewDidDisappear allows it
    // again.
    app->setIdleTimerDisabled(true);
    setPreviousAndNextButtonState();
    if (v) {
        v->setSmartPlayerButtonHidden(!UserDefaultsAdditions::boolForKey(kNScreenHaveSearchSmartPlayerKey));
        v->setAllSubviewAlpha();
    }
    startDeviceLink();
}

void VXPlayerViewController::viewDidAppear(bool animated) {
    VXPlayerMediaRecordsViewController::viewDidAppear(animated);
    if (auto v = playerView()) v->setControlViewHidden(false);
    // A timer left from an earlier appearance is stopped first, since two running timers would
    // count both countdowns down at double speed.
    if (_refreshTimer) _refreshTimer->invalidate();
    std::weak_ptr<VXPlayerViewController> weak = self();
    _refreshTimer = platform::Timer::scheduledTimer(1.0, true, [weak](platform::Timer&) {
        if (auto screen = weak.lock()) screen->refreshTimerFired();
    });
    platform::SystemVolume::setVolume(_currentVolume);
    // The slider shows the level set here: the change notification only comes when the system volume
    // stood elsewhere (not after an earlier player of the run left it at this level).
    if (auto v = playerView()) v->setCurrentVolume(_currentVolume);
    placeSingleHandPlayerView();
}

// Runs at each appearance, so a changed setting takes effect then: the value 1 creates or keeps
// the panel, and any other value removes and releases it.
void VXPlayerViewController::placeSingleHandPlayerView() {
    const bool wanted = UserDefaultsAdditions::objectForKey(kSingleHandKey).intValue() == 1;
    auto overlay = playerView();
    if (!wanted || !overlay) {
        if (_singleHandPlayerView) _singleHandPlayerView->removeFromSuperview();
        _singleHandPlayerView.reset();
        return;
    }
    if (!_singleHandPlayerView) {
        _singleHandPlayerView = VXSingleHandPlayerView::create();
        _singleHandPlayerView->setDelegate(std::static_pointer_cast<VXSingleHandPlayerViewDeletate>(self()));
        _singleHandPlayerView->setDelegatePV(std::static_pointer_cast<VXPlayerViewDelegate>(self()));
        _singleHandPlayerView->setAutoresizingMask(platform::FlexibleLeftMargin |
                                                   platform::FlexibleTopMargin);
    }
    auto panel = _singleHandPlayerView;
    const platform::Rect b = overlay->bounds();
    const platform::Size size = panel->bounds().size;
    // Puts the panel in the lower right corner: 100 by 80 in an overlay of 480 by 320 starts at
    // (380, 240). The flexible left and top margins hold it there when the overlay is resized.
    panel->setFrame({b.width() - size.width, b.height() - size.height, size.width, size.height});
    overlay->addSubview(panel);
    // While muted the panel shows 0, but _currentVolume keeps the level to return to.
    panel->setCurrentVolume(_bMute ? 0.0f : _currentVolume);
    // A local item is given no hash, as there is no download whose progress could be shown.
    panel->setDownloadRecordHash(isLocalPlaying() ? std::nullopt : currentRecordHash());
}

void VXPlayerViewController::viewWillDisappear(bool animated) {
    VXPlayerMediaRecordsViewController::viewWillDisappear(animated);
    // A device search that ends after this point no longer reports to a screen that is leaving.
    NScreenConnectModel::shareNScreenConnectModel()->setConnectDelegate({});
    if (_refreshTimer) _refreshTimer->invalidate();
    _refreshTimer.reset();
    // From here on a volume change is not taken over, so _currentVolume still holds the player's
    // own level when viewDidDisappear stores it.
    _bIgnoreVolumeChangeCozExit = true;
    platform::Application::sharedApplication()->setStatusBarStyle(
        static_cast<platform::StatusBarStyle>(_oldStatusBarStyle), true);
    UIBarAdditions::showCustomBackgroundImage(true);
    platform::NotificationCenter::defaultCenter()->removeObserversOwnedBy(this);
    // The screens under the player get their bar's background back, tiled to the bar's size now.
    if (auto navigation = navigationController())
        if (const auto& bar = navigation->navigationBar())
            UIViewAdditions::setBackgroundImage(*bar, VXScreenBars::tiledBarBackground(bar->bounds().size));
}

void VXPlayerViewController::viewDidDisappear(bool animated) {
    VXPlayerMediaRecordsViewController::viewDidDisappear(animated);
    // Muting leaves _currentVolume alone, so leaving while muted by the button stores the level
    // from before and not 0.
    UserDefaultsAdditions::saveObject(platform::Value(static_cast<double>(_currentVolume)),
                                      kCurrentVolumeKey);
    if (auto navigation = navigationController()) navigation->setNavigationBarHidden(false, true);
    platform::Application::sharedApplication()->setIdleTimerDisabled(false);
}

// Taps belong to the remote control while it exists, plays and is not hidden; in any other case
// the player overlay gets them.
bool VXPlayerViewController::televisionHasTouches() const {
    return _nscreenCtrlViewController && _nscreenCtrlViewController->isPlaying() &&
           !_nscreenCtrlViewController->Hidden();
}

void VXPlayerViewController::touchesEnded(const platform::TouchSet&, platform::Event*) {
    if (televisionHasTouches()) return;
    auto v = playerView();
    if (!v) return;
    // The time is set before the controls slide in, because the timer does not refresh it while
    // they are hidden.
    if (auto p = player()) v->setElapsedTime(p->currentTime());
    const bool hide = !v->controlViewHidden();
    v->setControlViewHidden(hide);
    // The status bar goes in and out together with the controls, both here and in the timer.
    platform::Application::sharedApplication()->setStatusBarHidden(hide, true);
    resetHiddenControlViewTimer();
}

// ---- overlay events ----

void VXPlayerViewController::pauseOrPlayButtonTouchUpInside() {
    auto p = player();
    // Any state other than 1 leads to play(), and so does having no player, where just the buttons
    // change.
    if (p && p->state() == 1)
        pause();
    else
        play();
    resetHiddenControlViewTimer();
}

void VXPlayerViewController::forwardButtonTouchUpInside() {
    const double target = playbackForward(true);
    // The target is shown at once; the timer puts the player's own time in its place while it is
    // playing.
    if (auto v = playerView()) v->setElapsedTime(target);
    resetHiddenControlViewTimer();
}

void VXPlayerViewController::backwardButtonTouchUpInside() {
    const double target = playbackForward(false);
    if (auto v = playerView()) v->setElapsedTime(target);
    resetHiddenControlViewTimer();
}

// The order matters: saving needs the open player and the old index, the old item is closed before
// the index moves, and loading then reads the record at the new index.
void VXPlayerViewController::nextButtonTouchUpinside() {
    saveCurrentPlaybackTime();
    close();
    moveToNextVideo();
    loadAndPlayCurrentVideo();
}

void VXPlayerViewController::previousButtonTouchUpinside() {
    saveCurrentPlaybackTime();
    close();
    moveToPreivousVideo();
    loadAndPlayCurrentVideo();
}

void VXPlayerViewController::muteButtonAction(platform::Button&) { toggleMute(); }

// Switches between silence and the remembered level. At 0.6, muting sets the system volume to 0
// while _currentVolume stays at 0.6, and the next call brings 0.6 back.
void VXPlayerViewController::toggleMute() {
    // Set before the system volume changes, so that the notification this causes is not taken for
    // a change by the user; volumeDidChanged would otherwise overwrite the remembered level with
    // 0.
    _bVolumeChangeCozMute = true;
    _bMute = !_bMute;
    const bool singleHand = UserDefaultsAdditions::objectForKey(kSingleHandKey).intValue() == 1;
    auto v = playerView();
    if (!_bMute) {
        platform::SystemVolume::setVolume(_currentVolume);
        if (v && !singleHand) v->setCurrentVolume(_currentVolume);
    } else {
        platform::SystemVolume::setVolume(0);
        if (v && !singleHand) v->setCurrentVolume(0);
    }
    if (v) v->setMute(_bMute);
    resetHiddenControlViewTimer();
}

// Takes over a volume changed outside the screen's own mute, for example by the device's buttons,
// and brings both volume displays in line. A level of exactly 0 counts as muted.
void VXPlayerViewController::volumeDidChanged(const platform::Notification&) {
    if (!_bVolumeChangeCozMute && !_bIgnoreVolumeChangeCozExit) {
        const float volume = platform::SystemVolume::volume();
        auto v = playerView();
        if (v) v->setCurrentVolume(volume);
        if (_singleHandPlayerView) _singleHandPlayerView->setCurrentVolume(volume);
        _currentVolume = volume;
        _bMute = volume == 0.0f;
        if (v) v->setMute(_bMute);
    }
    // The mark is used up by one notification, whether or not it was acted on, so the next change
    // is heard again.
    _bVolumeChangeCozMute = false;
}

void VXPlayerViewController::volumeViewVolumeDidChanged(VXMPVolumeView&, float volume) {
    applyVolume(volume);
}

// Serves both the volume slider and the single-hand panel. Choosing a level ends muting, and no
// mute mark is set, so the resulting notification passes through volumeDidChanged and updates the
// displays.
void VXPlayerViewController::applyVolume(float volume) {
    if (_bIgnoreVolumeChangeCozExit) return;
    _bMute = false;
    _currentVolume = volume;
    platform::SystemVolume::setVolume(volume);
    if (auto v = playerView()) v->setMute(false);
    resetHiddenControlViewTimer();
}

void VXPlayerViewController::lockOrientationButtonAction(platform::Button&) {
    // shouldAutorotateToInterfaceOrientation reads this flag, so the lock works from the next
    // rotation on.
    _bLockScreenOrientaion = !_bLockScreenOrientaion;
    if (auto v = playerView()) {
        v->setControlLocked(_bLockScreenOrientaion);
        v->setOrientationLocked(_bLockScreenOrientaion);
    }
    resetHiddenControlViewTimer();
}

void VXPlayerViewController::videoInfoButtonTouchUpInside() {
    if (auto v = playerView()) v->showVideoInfo(currentVideoName());
    // refreshTimerFired counts this down; pressing again while the line is shown starts the count
    // anew.
    _videoInfoTimerThreshold = 5;
}

void VXPlayerViewController::playerProgressViewTouchDown(VXPlayerSlider&) { resetHiddenControlViewTimer(); }

// Each movement restarts the hiding countdown, so the controls stay while the user drags. The seek
// itself waits for the release.
void VXPlayerViewController::playerProgressViewValueDidChange(VXPlayerSlider&) {
    resetHiddenControlViewTimer();
}

void VXPlayerViewController::playerProgressViewTouchUpInside(VXPlayerSlider& progress) {
    if (_bIgnoreVolumeChangeCozExit) return;
    // The value is read before setElapsedTime, which updates the time display, and is put back
    // after the seek, so the thumb stays where the finger left it.
    const double value = progress.value();
    auto p = player();
    if (auto v = playerView(); v && p) v->setElapsedTime(p->currentTime());
    // The slider's value is a fraction of the duration: 0.25 in an item of 1200 seconds seeks to
    // 300.
    if (p) seekTime(p->duration() * value);
    progress.setValue(value);
    resetHiddenControlViewTimer();
}

// The single-hand panel's form of the release above: it gets the fraction directly, so there is no
// slider value to put back.
void VXPlayerViewController::customPlayerProgressViewTouchUpInside(float fraction) {
    if (_bIgnoreVolumeChangeCozExit) return;
    auto p = player();
    if (auto v = playerView(); v && p) v->setElapsedTime(p->currentTime());
    if (p) seekTime(p->duration() * fraction);
    resetHiddenControlViewTimer();
}

void VXPlayerViewController::doneButtonTouchUpInside() {
    if (platform::RunLoop::isMainThread()) {
        exitPlayerViewController();
        return;
    }
    // The call may come from another thread, and the view changes belong on the main one. The
    // strong reference keeps the screen alive until the block has run.
    auto screen = self();
    platform::performOnMainThread([screen] { screen->exitPlayerViewController(); }, true);
}

// Codes 1 and 2 leave the hiding countdown alone, while 3, 4 and 5 restart it through the methods
// they share with the overlay's buttons. Unknown codes are ignored.
void VXPlayerViewController::singleHandPlayerViewButtonTouchUpinsde(int code) {
    switch (code) {
        case 1:
            pause();
            break;
        case 2:
            play();
            break;
        case 3:
            forwardButtonTouchUpInside();
            break;
        case 4:
            backwardButtonTouchUpInside();
            break;
        case 5:
            toggleMute();
            break;
        default:
            break;
    }
}

// The same number means different things: 0.5 seeks to the middle of the item under control 1 and
// sets half volume under control 2. Other controls do nothing.
void VXPlayerViewController::singleHandPlayerViewProgressControl(int control, float progress) {
    if (control == 1)
        customPlayerProgressViewTouchUpInside(progress);
    else if (control == 2)
        applyVolume(progress);
}

// ---- application state ----

void VXPlayerViewController::handleApplicationDidBecomeActiveNotification(const platform::Notification&) {
    if (auto p = player()) p->play();
}

void VXPlayerViewController::handleApplicationWillResignActiveNotification(const platform::Notification&) {
    // The player is called directly and not through pause(), so the buttons keep the state they
    // showed before the interruption.
    if (auto p = player()) p->pause();
}

void VXPlayerViewController::handleApplicationEnterBackgroundNotification(const platform::Notification&) {
    close();
}

void VXPlayerViewController::handleApplicationWillEnterForgroundNotification(const platform::Notification&) {
    // Entering the background closed the media, so it has to be loaded again here. The system
    // sends this notification before the one for becoming active, whose handler then finds an item
    // to play.
    loadVideo();
}

void VXPlayerViewController::handleP2PInitCompleteNotification(const platform::Notification&) {
    VXLOG(kLogArea, "p2p init complete\n");
}

// ---- play-list picker ----

// Serves the list's table for the screen: one row per play-list entry, and a choice goes to the screen.
class VXPlayerViewController::VideoListSource : public platform::TableViewDataSource,
                                                public platform::TableViewDelegate {
public:
    // The screen owns this source, so a strong pointer back would keep both alive for good.
    explicit VideoListSource(std::weak_ptr<VXPlayerViewController> screen) : _screen(std::move(screen)) {}

    long tableViewNumberOfRowsInSection(platform::TableView&, long) override {
        auto screen = _screen.lock();
        // The rows count the named entries, so the number can be smaller than the list; without a
        // screen the table is empty.
        return screen ? static_cast<long>(screen->videoNames().size()) : 0;
    }
    std::shared_ptr<platform::TableViewCell> tableViewCellForRowAtIndexPath(
        platform::TableView& table, const platform::IndexPath& path) override {
        static const std::string kIdentifier = "Cell";
        auto cell = table.dequeueReusableCellWithIdentifier(kIdentifier);
        if (!cell) cell = platform::TableViewCell::create(platform::TableViewCellStyle::Default, kIdentifier);
        cell->setAccessoryType(platform::TableViewCellAccessoryType::DisclosureIndicator);
        auto screen = _screen.lock();
        const auto names = screen ? screen->videoNames() : std::vector<std::string>{};
        // The names are fetched for each cell, so they follow the current list. A negative row
        // becomes a huge unsigned number and fails the range test below, which sets an empty text
        // and so clears what a reused cell showed before.
        const auto row = static_cast<size_t>(path.row);
        cell->textLabel()->setText(row < names.size() ? names[row] : std::string());
        return cell;
    }
    void tableViewDidSelectRowAtIndexPath(platform::TableView&, const platform::IndexPath& path) override {
        if (auto screen = _screen.lock()) screen->videoListDidSelectRow(path.row);
    }

private:
    std::weak_ptr<VXPlayerViewController> _screen;
};

void VXPlayerViewController::showTableViewMovieList() {
    // The controller, its source and its navigation are made once and kept; the reload below
    // brings the rows up to date at each showing.
    if (!_videoListViewController) {
        _videoListViewController = VXVideoListViewController::create();
        _videoListSource = std::make_shared<VideoListSource>(self());
        auto table = _videoListViewController->tableView();
        table->setDataSource(_videoListSource);
        table->setDelegate(_videoListSource);
        _videoListNavigation = platform::NavigationController::create(_videoListViewController);
    }
    _videoListViewController->tableView()->reloadData();
    auto overlay = playerView();
    if (VXIsPad() && overlay) {
        if (!_videoListPopover) _videoListPopover = platform::PopoverController::create(_videoListNavigation);
        _videoListPopover->setPopoverContentSize({480, overlay->bounds().height()});
        // The top bar's right end, where its logo sits, stays active while the list is shown.
        auto bar = overlay->naviBar();
        const platform::Rect barFrame =
            bar ? bar->frame() : platform::Rect(0, 0, overlay->bounds().width(), 44);
        // The popover points at the last 60 points of the bar: with a bar 1024 wide the anchor
        // starts at x = 964.
        const platform::Rect anchor{barFrame.maxX() - 60, barFrame.minY(), 60, barFrame.height()};
        if (bar) _videoListPopover->setPassthroughViews({bar});
        _videoListPopover->presentPopoverFromRect(anchor, overlay, platform::PopoverArrowDirectionUp, true);
    } else if (!_videoListShownModally) {
        // The flag is set before presenting, so another request while the list is up does not
        // present it twice.
        _videoListShownModally = true;
        presentModalViewController(_videoListNavigation, true);
    }
}

// Closes whichever form is showing and does nothing when neither is, so it can be called without
// asking first.
void VXPlayerViewController::hideTableViewMovieList() {
    if (_videoListPopover && _videoListPopover->isPopoverVisible())
        _videoListPopover->dismissPopoverAnimated(true);
    if (_videoListShownModally) {
        _videoListShownModally = false;
        dismissModalViewControllerAnimated(true);
    }
}

bool VXPlayerViewController::isTableViewMovieListHidden() const {
    // The popover is asked for its own visibility because a touch outside can close it without
    // hideTableViewMovieList; the modal form is tracked by the flag.
    return !(_videoListPopover && _videoListPopover->isPopoverVisible()) && !_videoListShownModally;
}

void VXPlayerViewController::videoListDidSelectRow(long row) {
    // Rows list only the named entries, so a row is turned back into its entry's index.
    const int32_t index = listIndexOfNameRow(row);
    // A row without an entry ends here, before anything is saved or closed, so the current item
    // plays on. With three entries whose second has no name, row 1 gives index 2 and row 2 gives
    // -1.
    if (index < 0) return;
    // The position is saved while the old index and the open player are still in place, as with
    // the next and previous buttons.
    saveCurrentPlaybackTime();
    hideTableViewMovieList();
    close();
    moveToVideoAtIndex(index);
    loadAndPlayCurrentVideo();
}

}  // namespace vexo

/*
 * Plays the current record through the system movie player, driven by notifications and a
 * one-second timer. viewWillAppear sets the bars and starts the timer; viewDidAppear then builds
 * the overlay and a player that is prepared but not started. The player's load-state notification
 * starts playback and sets _hideLoadingView, which the timer reads to hide the overlay. A finish
 * notification pops the screen, and viewWillDisappear stops the timer and writes the position to
 * the record, from which the next player takes its start time.
 */
#include "vexo/player/VXPlayMovieViewController.h"

#include "kit/ProgressOverlay.h"
#include "platform/base/Format.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Timer.h"
#include "platform/media/MoviePlayerController.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Toolbar.h"
#include "vexo/foundation/VXLog.h"
#include "vexo/foundation/VXText.h"
#include "vexo/netmodule/VXDownloadModel.h"
#include "vexo/uikit/UIViewAdditions.h"
#include "vexo/uikit/VXShowAlert.h"

namespace vexo {
namespace {
constexpr uint32_t kLogArea = 0x200000;
}

// The timer and observer blocks hold the screen weakly, so a late call does nothing; withdrawing
// them here keeps a repeating timer and dead registrations from outliving the screen.
VXPlayMovieViewController::~VXPlayMovieViewController() {
    if (_moviePlayer) _moviePlayer->stop();
    if (_timer) _timer->invalidate();
    platform::NotificationCenter::defaultCenter()->removeObserversOwnedBy(this);
}

// Observers are added once per view load, not per appearance, and stay until the destructor, so
// repeated appearances do not double the handlers.
void VXPlayMovieViewController::viewDidLoad() {
    VXPlayerMediaRecordsViewController::viewDidLoad();
    addObserver4MoviePlayerController();
}

void VXPlayMovieViewController::addObserver4MoviePlayerController() {
    auto center = platform::NotificationCenter::defaultCenter();
    std::weak_ptr<VXPlayMovieViewController> weak =
        std::static_pointer_cast<VXPlayMovieViewController>(shared_from_this());
    auto on = [&](const char* name,
                  std::function<void(VXPlayMovieViewController&, const platform::Notification&)> f) {
        // The null sender accepts these notifications from any object, so the registration stays
        // valid when a later appearance replaces _moviePlayer.
        center->addObserver(
            name, nullptr,
            [weak, f](const platform::Notification& n) {
                if (auto screen = weak.lock()) f(*screen, n);
            },
            this);
    };
    auto debug = [](VXPlayMovieViewController&, const platform::Notification& n) {
        VXLOG(kLogArea, "movie player notification:%@\n", n.name);
    };
    on(platform::MPMoviePlayerPlaybackDidFinishNotification,
       [](VXPlayMovieViewController& s, const platform::Notification& n) { s.moviePlayBackDidFinish(n); });
    on(platform::MPMoviePlayerLoadStateDidChangeNotification,
       [](VXPlayMovieViewController& s, const platform::Notification& n) { s.moviePreloadDidFinish(n); });
    on(platform::MPMoviePlayerLoadStateDidChangeNotification, debug);
    on(platform::MPMoviePlayerPlaybackStateDidChangeNotification, debug);
    on("FrameDecodeCompleted",
       [](VXPlayMovieViewController& s, const platform::Notification& n) { s.allNoti(n); });
    on(platform::MPMovieMediaTypesAvailableNotification, debug);
    on(platform::MPMovieSourceTypeAvailableNotification, debug);
}

void VXPlayMovieViewController::viewWillAppear(bool animated) {
    VXPlayerMediaRecordsViewController::viewWillAppear(animated);
    view()->setBackgroundColor(platform::Color::blackColor());
    setWantsFullScreenLayout(true);
    if (auto navigation = navigationController()) {
        navigation->navigationBar()->setBarStyle(platform::BarStyle::Black);
        navigation->navigationBar()->setTranslucent(true);
        navigation->setNavigationBarHidden(true, false);
        UIViewAdditions::removeSubviewClass<platform::Toolbar>(*navigation->navigationBar());
    }
    // A second appearance without a disappearance between would otherwise leave two timers
    // ticking.
    if (_timer) _timer->invalidate();
    std::weak_ptr<VXPlayMovieViewController> weak =
        std::static_pointer_cast<VXPlayMovieViewController>(shared_from_this());
    // The screen owns the timer, so a strong capture here would form a cycle and the destructor
    // would not run.
    _timer = platform::Timer::scheduledTimer(1.0, true, [weak](platform::Timer&) {
        if (auto screen = weak.lock()) screen->refreshDownloadSpeedTimer();
    });
}

// The overlay must exist and the local flag be current before refreshDownloadSpeedTimer runs;
// calling it directly shows the speed at once instead of a second later.
void VXPlayMovieViewController::viewDidAppear(bool animated) {
    VXPlayerMediaRecordsViewController::viewDidAppear(animated);
    detectIsLocalPlaying();
    if (_loadingView) _loadingView->removeFromSuperview();
    _loadingView = kit::ProgressOverlay::showHUDAddedTo(view(), false);
    _loadingView->setBackgroundColor(platform::Color::clearColor());
    _loadingView->setUserInteractionEnabled(false);
    _loadingView->hide(false);
    refreshDownloadSpeedTimer();
    createMoviePlayerControllerWithURL();
    if (isAudio()) {
        if (auto navigation = navigationController()) navigation->setNavigationBarHidden(false, true);
        const auto names = videoNames();
        setTitle(names.empty() ? "" : names.front());
    }
}

void VXPlayMovieViewController::createMoviePlayerControllerWithURL() {
    const auto url = currentRecordURL();
    if (!url) return;
    // The old player is stopped and its view taken out first, so two pictures and two sounds never
    // overlap.
    if (_moviePlayer) {
        _moviePlayer->stop();
        if (_moviePlayer->view()) _moviePlayer->view()->removeFromSuperview();
    }
    _moviePlayer = platform::MoviePlayerController::create(url->absoluteString());
    if (!_moviePlayer) return;
    auto playerView = _moviePlayer->view();
    playerView->setFrame(view()->bounds());
    playerView->setBackgroundColor(platform::Color::blackColor());
    playerView->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
    view()->setAutoresizesSubviews(true);
    // Index 0 puts the picture beneath the overlay that viewDidAppear has already added.
    view()->insertSubview(playerView, 0);
    // Positions are whole seconds: leaving at 83.7 stores 83, and the next player starts at 83.
    _moviePlayer->setInitialPlaybackTime(
        static_cast<double>(static_cast<int>(currentRecordPlaybackProgress())));
    _moviePlayer->setControlStyle(platform::MPMovieControlStyleFullscreen);
    // Playback waits for moviePreloadDidFinish, which calls play() itself.
    _moviePlayer->setShouldAutoplay(false);
    _moviePlayer->prepareToPlay();
}

std::string VXPlayMovieViewController::loadingText() const {
    if (!_loadingView || !_loadingView->isShowing()) return "";
    return _loadingView->detailsLabelText();
}

// Runs at each tick. A speed of 122880 bytes per second puts "120KB/s" in the brackets; once
// _hideLoadingView is set, the same tick hides the overlay instead.
void VXPlayMovieViewController::refreshDownloadSpeedTimer() {
    if (isLocalPlaying() || !_loadingView) return;
    if (!_hideLoadingView) {
        _loadingView->setDetailsLabelText(platform::stringWithFormat(
            "%@(%@)", VXText::localString("Buffering"), currentRecordDownloadSpeedString().value_or("")));
        // An overlay without a parent view cannot be seen, so it is attached again before being
        // shown.
        if (!_loadingView->superview()) view()->addSubview(_loadingView);
        _loadingView->show(false);
    } else {
        _loadingView->hide(false);
    }
}

void VXPlayMovieViewController::moviePreloadDidFinish(const platform::Notification&) {
    if (_loadingView) _loadingView->hide(false);
    if (_moviePlayer) _moviePlayer->play();
    _hideLoadingView = true;
}

// Only sets the flag; the overlay goes at the next timer tick.
void VXPlayMovieViewController::allNoti(const platform::Notification&) { _hideLoadingView = true; }

void VXPlayMovieViewController::moviePlayBackDidFinish(const platform::Notification& n) {
    // Stays -1 when the notification carries no reason, which counts as an ordinary end: no alert,
    // but the pop below still happens.
    int reason = -1;
    if (const auto* info = n.userInfo.dictionaryValue())
        if (auto found = info->find(platform::MPMoviePlayerPlaybackDidFinishReasonUserInfoKey);
            found != info->end())
            reason = found->second.intValue();
    if (reason == platform::MPMovieFinishReasonPlaybackError) {
        VXLOG_ERROR(kLogArea, "playback error: %@ error: %@", n.name, n.userInfo["error"].stringValue());
        VXShowAlertWithDelegate(isLocalPlaying() ? VXText::localString("VideoFileIsCorrupt") : "连接超时!",
                                std::static_pointer_cast<VXPlayMovieViewController>(shared_from_this()));
    }
    // Pops only while this screen is on top; otherwise a finish arriving after another screen was
    // pushed would remove that one.
    auto navigation = navigationController();
    if (navigation && navigation->topViewController().get() == this)
        navigation->popViewControllerAnimated(true);
}

void VXPlayMovieViewController::viewWillDisappear(bool animated) {
    VXPlayerMediaRecordsViewController::viewWillDisappear(animated);
    setWantsFullScreenLayout(false);
    if (_timer) _timer->invalidate();
    _timer.reset();
    if (_moviePlayer) {
        // Paused before the position is read, so the saved time is where the picture stopped.
        _moviePlayer->pause();
        const double time = _moviePlayer->currentPlaybackTime();
        setCurrentRecordPlaybackProgress(static_cast<double>(static_cast<int>(time)));
        savePlaybackTime(time, _moviePlayer->duration());
    }
    VXDownloadModel::sharedVXDownloadModel()->restartMission();
    setTitle("");
}

}  // namespace vexo

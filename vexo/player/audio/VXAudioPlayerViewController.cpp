/*
 * Joins three parts: the audio player object, the lyric lookup and the view that shows both. The
 * view and the lookup are made once with the screen, whereas each appearance makes a new player,
 * starts it, seeks to the saved position and then asks for lyrics. From then on the refresh tick
 * moves the highlight and the elapsed time. _currentHighlightedLyricLineIndex mirrors the line the
 * view highlights, so the two must change together. Disappearing saves the position, cancels the
 * lookup and stops playback.
 */
#include "vexo/player/audio/VXAudioPlayerViewController.h"


#include "kit/ProgressOverlay.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "vexo/foundation/VXLog.h"
#include "vexo/foundation/VXText.h"
#include "vexo/netmodule/VXDownloadModel.h"
#include "vexo/player/audio/VXLyricView.h"

namespace vexo {

namespace {
constexpr uint32_t kLogArea = 0x200000;
// The screen leaves within this many seconds of the end, and a seek stops this far before it.
constexpr double kEndMargin = 3.0;
}  // namespace

std::shared_ptr<VXAudioPlayerViewController> VXAudioPlayerViewController::audioSelf() {
    return std::static_pointer_cast<VXAudioPlayerViewController>(shared_from_this());
}

std::shared_ptr<VXPlayerView> VXAudioPlayerViewController::playerView() { return _audioPlayerView; }

// ---- view life ----

void VXAudioPlayerViewController::loadView() {
    _audioPlayerView = VXAudioPlayerView::create(platform::Screen::mainScreen()->applicationFrame());
    _audioPlayerView->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
    _audioPlayerView->setBackgroundColor(platform::Color::blackColor());
    _audioPlayerView->setDelegate(std::static_pointer_cast<VXPlayerViewDelegate>(self()));
    setView(_audioPlayerView);
}

void VXAudioPlayerViewController::viewDidLoad() {
    VXPlayerViewController::viewDidLoad();
    _lyrics = VXAudioLyrics::audioLyricWithUrl(currentRecordURL());
    _lyrics->setDelegate(std::static_pointer_cast<VXAudioLyricDelegate>(audioSelf()));
}

void VXAudioPlayerViewController::viewWillAppear(bool animated) {
    VXPlayerViewController::viewWillAppear(animated);
    // Undone in viewWillDisappear, so the button is hidden only while this screen shows.
    _audioPlayerView->setScaleModeButtonHidden(true);
}

void VXAudioPlayerViewController::viewDidAppear(bool animated) {
    VXPlayerViewController::viewDidAppear(animated);
    // Comes before the load and loadLyric, as both depend on isLocalPlaying().
    detectIsLocalPlaying();
    _audioPlayer = VXAudioPlayer::create();
    _audioPlayer->setDelegate(std::static_pointer_cast<VXPlayBackDelegate>(audioSelf()));
    if (auto url = currentRecordURL())
        _audioPlayer->loadMediaFile(*url, isLocalPlaying(), currentRecordPlaybackProgress());
    // The load has already started the sound but leaves the state at 0, and refreshTimerFired
    // works only in state 1.
    play();
    // The audio player ignores the start time passed to its load, so the saved position is applied
    // here.
    seekTime(currentRecordPlaybackProgress());
    loadLyric();
}

void VXAudioPlayerViewController::viewWillDisappear(bool animated) {
    VXPlayerViewController::viewWillDisappear(animated);
    _audioPlayerView->setScaleModeButtonHidden(false);
    _audioPlayerView->showLyric({});
    // The position is read before stop(), while the player still stands where the user left it.
    if (_audioPlayer) savePlaybackTime(_audioPlayer->currentTime(), _audioPlayer->duration());
    // Keeps a late answer from putting lyrics or a failure message on a screen that is leaving.
    _lyrics->cancelDownload();
    stop();
    if (!isLocalPlaying()) VXDownloadModel::sharedVXDownloadModel()->restartMission();
    removeFailureMessage();
}

void VXAudioPlayerViewController::play() {
    VXPlayerViewController::play();
    if (_audioPlayer) _audioPlayerView->setTotalTime(_audioPlayer->duration());
}

void VXAudioPlayerViewController::seekTime(double seconds) {
    const double duration = _audioPlayer ? _audioPlayer->duration() : 0;
    // Never closer to the end than the leave margin; in a song shorter than it the player itself stops
    // the seek at its beginning.
    if (seconds + kEndMargin >= duration) seconds = duration - kEndMargin;
    VXPlayerViewController::seekTime(seconds);
    _audioPlayerView->setTotalTime(duration);
    // Looked up afresh because the tick moves only one line at a time and could not follow a jump.
    _currentHighlightedLyricLineIndex = _lyrics ? _lyrics->indexForPlaybackTime(seconds) : kVXLyricNotFound;
    _audioPlayerView->setCurrentHighlightedIndex(_currentHighlightedLyricLineIndex);
}

void VXAudioPlayerViewController::refreshTimerFired() {
    // While paused or stopped nothing advances, and the screen does not leave. The null check also
    // covers updateLyricOffset, which uses the player without testing it.
    if (!_audioPlayer || _audioPlayer->state() != 1) return;
    VXPlayerViewController::refreshTimerFired();
    updateLyricOffset();
    const double now = _audioPlayer->currentTime();
    // The screen leaves in the last second: a 200 s song ends its screen at the first tick from
    // 199 s on. The first condition keeps it open during the first 3 s, so a very short file does
    // not close it at once.
    if (now > kEndMargin && now + 1.0 >= _audioPlayer->duration()) {
        if (auto navigation = navigationController()) navigation->popViewControllerAnimated(true);
    }
}

void VXAudioPlayerViewController::updateLyricOffset() {
    const double now = _audioPlayer->currentTime();
    const int32_t next = wrappingAdd(_currentHighlightedLyricLineIndex, 1);
    // The highlight moves one line a tick, a second ahead of the line's time. The line after the last one
    // answers the last one's time, so the highlight then goes past the end and on, one line a second.
    if (_lyrics && _lyrics->playbackTimeForIndex(next) <= now + 1.0) {
        _audioPlayerView->MoveToNextLine();
        _currentHighlightedLyricLineIndex = next;
    }
    _audioPlayerView->setElapsedTime(now);
}

void VXAudioPlayerViewController::applyPlayerVolume() {
    // The system output volume, which the common screen sets to the slider's level, already scales what the
    // player plays: the player's own volume only mutes, or the song would sound at the square of that level.
    if (_audioPlayer) _audioPlayer->setVolume(isMute() ? 0.0f : 1.0f);
}

void VXAudioPlayerViewController::muteButtonAction(platform::Button& sender) {
    // The common screen goes first, because applyPlayerVolume reads the mute state it leaves
    // behind.
    VXPlayerViewController::muteButtonAction(sender);
    applyPlayerVolume();
}

void VXAudioPlayerViewController::volumeViewVolumeDidChanged(VXMPVolumeView& view, float volume) {
    VXPlayerViewController::volumeViewVolumeDidChanged(view, volume);
    applyPlayerVolume();
}

// Playback goes on in the background: the application's state changes are only noted.
void VXAudioPlayerViewController::handleApplicationDidBecomeActiveNotification(
    const platform::Notification& n) {
    VXLOG(kLogArea, "%@\n", n.name);
}

void VXAudioPlayerViewController::handleApplicationWillResignActiveNotification(
    const platform::Notification& n) {
    VXLOG(kLogArea, "%@\n", n.name);
}

void VXAudioPlayerViewController::handleApplicationEnterBackgroundNotification(
    const platform::Notification& n) {
    VXLOG(kLogArea, "%@\n", n.name);
}

void VXAudioPlayerViewController::handleApplicationWillEnterForgroundNotification(
    const platform::Notification& n) {
    VXLOG(kLogArea, "%@\n", n.name);
}

void VXAudioPlayerViewController::willRotateToInterfaceOrientation(platform::InterfaceOrientation, double) {
    // Only a visible failure message needs moving. In bounds of 480 by 320 at the origin its
    // centre becomes (240, 160).
    if (!_bLoadLyricFailure || !_lableErrorMsg || !isViewLoaded()) return;
    const platform::Rect bounds = view()->bounds();
    _lableErrorMsg->setCenter(
        {bounds.origin.x + bounds.size.width / 2, bounds.origin.y + bounds.size.height / 2});
}

// ---- lyrics ----

void VXAudioPlayerViewController::loadLyric() {
    removeFailureMessage();
    // The loading view is shown before setUrl, since a lookup without a usable server fails within
    // that call and hides it again. Shown afterwards, it would stay on screen.
    if (auto loading = loadingView()) {
        loading->setDetailsLabelText(VXText::localString("LyricLoading"));
        loading->show(false);
    }
    if (isLocalPlaying())
        if (auto url = currentRecordURL()) _lyrics->setUrl(*url);
    // Normally the search is still running, so index 0 waits for its candidates and the first one
    // is fetched when they arrive.
    _lyrics->requestLyricForIndex(0);
}

void VXAudioPlayerViewController::removeFailureMessage() {
    _bLoadLyricFailure = false;
    // The label is only taken off the screen; the next failure shows the same one.
    if (_lableErrorMsg) _lableErrorMsg->removeFromSuperview();
}

void VXAudioPlayerViewController::showLoadLyricFailMsg() {
    _bLoadLyricFailure = true;
    if (!_lableErrorMsg) {
        _lableErrorMsg = platform::Label::create(view()->bounds());
        _lableErrorMsg->setBackgroundColor(platform::Color::clearColor());
        _lableErrorMsg->setFont(platform::Font::boldSystemFontOfSize(20));
        _lableErrorMsg->setText(VXText::localString("Failed 2 get lyric!"));
        _lableErrorMsg->setTextColor(platform::Color::redColor());
        _lableErrorMsg->setTextAlignment(platform::TextAlignment::Center);
        _lableErrorMsg->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
    }
    // The label may still be in place from an earlier failure, so it is added only when it has no
    // superview, then raised above whatever was added since.
    if (!_lableErrorMsg->superview()) view()->addSubview(_lableErrorMsg);
    view()->bringSubviewToFront(_lableErrorMsg.get());
}

// Lyrics arrive while the song is already running, so the line is found from the current time
// instead of starting at the first.
void VXAudioPlayerViewController::adjustLyricPosition() {
    _currentHighlightedLyricLineIndex =
        _lyrics->indexForPlaybackTime(_audioPlayer ? _audioPlayer->currentTime() : 0);
    _audioPlayerView->setCurrentHighlightedIndex(_currentHighlightedLyricLineIndex);
}

void VXAudioPlayerViewController::audioLyricRequestLyricForIndexSuccess(VXAudioLyrics& lyrics, bool success) {
    if (auto loading = loadingView()) loading->hide(false);
    if (!success) {
        showLoadLyricFailMsg();
        return;
    }
    // The new lines go in before the highlight is set, because the index counts lines of this
    // lyric.
    _audioPlayerView->showLyric(lyrics.currentLyricStrings());
    adjustLyricPosition();
}

// Covers files that end without the tick having left, such as one of 2 s, which never passes the 3
// s condition there.
void VXAudioPlayerViewController::playerPlaybackDidFinished(VXPlayerDelegate&) { exitPlayerViewController(); }

}  // namespace vexo

/*
 * Takes one video from its address to the end of playback, between a media player, the movie view
 * and a delegate. setURL loads an asset; doneLoadingAsset puts it into the view's layer and
 * listens to it, and its ready report starts playback if play was asked for earlier. The player is
 * kept in the view's layer, so there is none before the view exists. Control actions become play,
 * scrub, skip or delegate calls. Timers feed time and loaded range to the view, and scrubbing
 * suspends the time updates. Timers and completions hold this object weakly.
 */
#include "browser/webvideo/player/TFMoviePlayer.h"

#include <cmath>
#include <limits>

#include "browser/webvideo/player/TFMoviePlayerControlView.h"
#include "browser/webvideo/player/TFMoviePlayerLayout.h"
#include "browser/webvideo/player/TFMoviePlayerView.h"
#include "browser/webvideo/player/TFPlayerLayer.h"
#include "browser/webvideo/player/TFScrubber.h"
#include "platform/base/Log.h"
#include "platform/foundation/Timer.h"
#include "platform/media/AssetPlayer.h"
#include "platform/media/AudioSession.h"
#include "platform/ui/Application.h"

namespace browser {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr int kSkipBackwards = 3;
constexpr int kSkipForwards = 4;

void logLine(const std::string& text) { platform::log::write("moviePlayer", platform::log::Level::Info, text); }

}  // namespace

// The category is set once per process, with the first player, so a category chosen later survives
// further players. The object is owned by a shared_ptr before setURL runs, because setURL and the
// view it builds use weak_from_this and shared_from_this.
std::shared_ptr<TFMoviePlayer> TFMoviePlayer::create(const std::string& url, double initialPlaybackTime) {
    static const bool categorySet = [] {
        setAudioSessionCategory(TFMoviePlayerAudioSessionCategoryPlayback);
        return true;
    }();
    (void)categorySet;
    std::shared_ptr<TFMoviePlayer> player(new TFMoviePlayer());
    player->_initialPlaybackTime = initialPlaybackTime;
    player->setURL(url);
    return player;
}

void TFMoviePlayer::setAudioSessionCategory(int category) {
    static const char* const kCategories[] = {
        platform::AVAudioSessionCategoryPlayback,      platform::AVAudioSessionCategoryAmbient,
        platform::AVAudioSessionCategorySoloAmbient,   platform::AVAudioSessionCategoryRecord,
        platform::AVAudioSessionCategoryPlayAndRecord, platform::AVAudioSessionCategoryAudioProcessing,
    };
    // The category number is the index into the table, so the order there must match the
    // constants. A value outside 0 to 5, such as 7, falls back to playback.
    const char* name = category >= 0 && category <= 5 ? kCategories[category] : kCategories[0];
    if (!platform::AudioSession::sharedInstance()->setCategory(name))
        logLine("There was an error setting the AudioCategory to AVAudioSessionCategoryPlayback");
}

TFMoviePlayer::~TFMoviePlayer() {
    if (_playableDurationTimer) _playableDurationTimer->invalidate();
    if (_skippingTimer) _skippingTimer->invalidate();
    if (_view) {
        _view->setDelegate({});
        _view->removeFromSuperview();
    }
    stopObservingPlayerTimeChanges();
    // _view must still be set here, since player() finds the player through the view's layer. The
    // media player is paused directly, so the delegate gets no pause message.
    if (auto p = player()) {
        p->pause();
        p->setListener({});
    }
    if (_playerItem) _playerItem->setListener({});
}

// The view is built at first use, because its delegate and layout links need an object already
// held by a shared_ptr; do not call this from the constructor.
std::shared_ptr<TFMoviePlayerView> TFMoviePlayer::view() {
    if (!_view) {
        // Assigned before setLayout, which calls view() again; otherwise that call would build
        // another view without end.
        _view = TFMoviePlayerView::create(platform::Rect{});
        _view->setDelegate(weak_from_this());
        setLayout(TFMoviePlayerDefaultLayout::create());
    }
    return _view;
}

void TFMoviePlayer::addToSuperview(const std::shared_ptr<platform::View>& superview, const platform::Rect& frame) {
    view()->setFrame(frame);
    superview->addSubview(view());
}

void TFMoviePlayer::setTitle(const std::string& title) { view()->setVideoTitle(title); }

void TFMoviePlayer::setLayout(const std::shared_ptr<TFMoviePlayerLayout>& layout) {
    layout->setMoviePlayer(shared_from_this());
    view()->controlsView()->setLayout(layout);
    layout->invalidateLayout();
}

std::shared_ptr<TFMoviePlayerLayout> TFMoviePlayer::layout() { return view()->controlsView()->layout(); }

void TFMoviePlayer::setDelegate(const std::shared_ptr<TFMoviePlayerDelegate>& delegate) {
    // The flags are read when a different delegate is set. Setting the same one returns here, and
    // the flags read earlier stay in use.
    if (delegate == _delegate.lock()) return;
    _delegate = delegate;
    _delegateFlags = delegate ? (delegate->implementedMessages() & 0xFFFu) : 0;
}

// The flags outlive the weakly held delegate, so expiry is tested too.
bool TFMoviePlayer::flagged(unsigned message) const { return (_delegateFlags & message) && !_delegate.expired(); }

std::shared_ptr<TFMediaPlayer> TFMoviePlayer::player() const {
    // Null until the view exists; asking does not create one.
    return _view ? _view->playerLayer().player() : nullptr;
}

void TFMoviePlayer::setPlayer(const std::shared_ptr<TFMediaPlayer>& player) {
    auto& layer = view()->playerLayer();
    if (layer.player() == player) return;
    layer.setPlayer(player);
    // Setting the delegate again passes the player on to the controls.
    view()->setDelegate(weak_from_this());
    currentItemChanged(player != nullptr);
}

void TFMoviePlayer::setURL(const std::string& url, double initialPlaybackTime) {
    _initialPlaybackTime = initialPlaybackTime;
    setURL(url);
}

void TFMoviePlayer::setURL(const std::string& url) {
    // With no address before or now there is nothing to clear. An empty address after a real one
    // goes on and drops the old player, and the same address again reloads it.
    if (url.empty() && _URL.empty()) return;
    _URL = url;
    if (_view) {
        if (auto p = player()) p->pause();
        setPlayer(nullptr);
    }
    // The old asset, item and player are one media player here: it goes before the new one loads, so the
    // player core it holds is free for the new address.
    if (_playerItem) _playerItem->setListener({});
    // The layer was given null above, and these are the two references kept here. The core is
    // freed only when the last one goes; a load before that would be refused.
    _playerItem.reset();
    _asset.reset();
    if (url.empty()) return;
    _asset = TFMediaPlayer::make();
    std::weak_ptr<TFMoviePlayer> weak = weak_from_this();
    // The asset may store this callback, so a strong capture would tie the two objects together in
    // a cycle. _asset is read when the callback runs and may be null by then, which
    // doneLoadingAsset accepts.
    _asset->loadAsset(url, [weak](bool playable) {
        if (auto self = weak.lock()) self->doneLoadingAsset(self->_asset, playable);
    });
    view()->updateWithCurrentTime(0, 0);
    auto placeholder = view()->placeholderView();
    if (!placeholder || placeholder->alpha() != 1.0) view()->showPlaceholderViewAnimated(true);
}

// Ends a load. The item, the initial-seek flag and the layer's player are set before the listener,
// because setListener may report ready at once and so reach play(), which depends on them.
void TFMoviePlayer::doneLoadingAsset(const std::shared_ptr<TFMediaPlayer>& asset, bool playable) {
    if (!asset) return;
    if (!playable) {
        if (flagged(TFMoviePlayerDidFailToLoad))
            if (auto d = delegate()) d->moviePlayerDidFailToLoadURL(*this, _URL);
        return;
    }
    if (_playerItem && _playerItem != asset) _playerItem->setListener({});
    _playerItem = asset;
    _seekToInitialPlaybackTimeBeforePlay = true;
    if (player() != _playerItem) {
        setPlayer(_playerItem);
        // A new player reports its rate once at the start, as it does on every later change.
        mediaPlayerRateChanged();
        view()->updateWithPlaybackStatus(isPlaying());
    }
    // Observing the new item reports its status at once.
    _playerItem->setListener(std::static_pointer_cast<TFMediaPlayerListener>(shared_from_this()));
}

void TFMoviePlayer::currentItemChanged(bool present) {
    if (!present) {
        stopObservingPlayerTimeChanges();
        return;
    }
    view()->updateWithPlaybackStatus(isPlaying());
    startObservingPlayerTimeChanges();
}

void TFMoviePlayer::play() {
    auto p = player();
    if (!p || p->status() != TFMediaPlayer::StatusReadyToPlay) {
        // Remembers the wish; mediaPlayerStatusChanged calls play again once the item is ready.
        _autostartWhenReady = true;
    } else {
        // The first play of an item seeks to the initial time. A negative or NaN time fails this
        // test, and playback then takes the resume branch without a seek.
        if (_seekToInitialPlaybackTimeBeforePlay && _initialPlaybackTime >= 0) {
            const double tolerance = initialPlaybackToleranceCMTime();
            // The placeholder stays until the seek reports back, and only then is the start
            // reported. The p->play() below does not wait for that.
            view()->showPlaceholderViewAnimated(false);
            std::weak_ptr<TFMoviePlayer> weak = weak_from_this();
            p->seekToTime(_initialPlaybackTime, tolerance, tolerance, [weak](bool) {
                auto self = weak.lock();
                if (!self) return;
                self->view()->hidePlaceholderViewAnimated(true);
                self->moviePlayerDidStartToPlay();
                self->updateControlsViewForLivestreamStatus();
                if (self->flagged(TFMoviePlayerDidStartPlayback))
                    if (auto d = self->delegate()) d->moviePlayerDidStartPlaybackOfURL(*self, self->_URL);
            });
            // Cleared at once, so another play before the seek ends counts as a resume and does
            // not seek again.
            _seekToInitialPlaybackTimeBeforePlay = false;
        } else {
            view()->hidePlaceholderViewAnimated(true);
            if (flagged(TFMoviePlayerDidResumePlayback))
                if (auto d = delegate()) d->moviePlayerDidResumePlayback(*this);
            moviePlayerDidResumePlayback();
        }
        p->play();
        view()->setControlsVisible(true, true);
    }
    // The old timer is ended first, or each play would leave one more running. The new one starts
    // even while playback still waits for the item.
    if (_playableDurationTimer) _playableDurationTimer->invalidate();
    std::weak_ptr<TFMoviePlayer> weak = weak_from_this();
    _playableDurationTimer = platform::Timer::scheduledTimer(1.0, true, [weak](platform::Timer&) {
        if (auto self = weak.lock()) self->updatePlayableDurationTimerFired();
    });
}

// Ends the loaded-range timer and the skip timer; the time updates go on. The delegate is told
// even if there was no player to pause.
void TFMoviePlayer::pause() {
    if (auto p = player()) p->pause();
    if (_playableDurationTimer) _playableDurationTimer->invalidate();
    _playableDurationTimer.reset();
    if (_skippingTimer) _skippingTimer->invalidate();
    _skippingTimer.reset();
    if (flagged(TFMoviePlayerDidPausePlayback))
        if (auto d = delegate()) d->moviePlayerDidPausePlayback(*this);
    moviePlayerDidPausePlayback();
}

void TFMoviePlayer::togglePlaybackState() {
    if (isPlaying())
        pause();
    else
        play();
}

bool TFMoviePlayer::isPlaying() const {
    auto p = player();
    return p && p->rate() != 0;
}

// Also true while an address is still loading, because the duration is NaN until the item is
// ready.
bool TFMoviePlayer::isPlayingLivestream() const {
    if (_URL.empty()) return false;
    const double d = duration();
    return std::isnan(d) || d <= 0;
}

double TFMoviePlayer::currentPlaybackTime() const {
    auto p = player();
    return p ? p->currentTime() : kNaN;
}

double TFMoviePlayer::CMDuration() const {
    double result = kNaN;
    auto p = player();
    if (p && p->status() == TFMediaPlayer::StatusReadyToPlay && std::isfinite(p->itemDuration()))
        result = p->itemDuration();
    // An item duration under 2 s is checked against the asset: 1.5 truncates to 1 and is replaced
    // by a finite asset duration, while 600 stays. The isfinite test comes first because
    // converting NaN to an integer is undefined.
    if (!std::isfinite(result) || static_cast<long long>(result) < 2) {
        if (p && std::isfinite(p->assetDuration())) result = p->assetDuration();
    }
    return result;
}

double TFMoviePlayer::duration() const { return CMDuration(); }

double TFMoviePlayer::playableDuration() const {
    auto p = player();
    double start = 0, length = 0;
    if (!p || !p->loadedTimeRange(start, length)) return 0;
    // The end of the loaded range rather than its length: a range from 20 of length 30 gives 50.
    return start + length;
}

double TFMoviePlayer::toleranceTime(double seconds) {
    // From 1000 s up the tolerance is unlimited, up to 0.001 s the seek is asked to be exact, and
    // between them the value is used as given, so 2.5 stays 2.5.
    if (seconds >= 1000) return std::numeric_limits<double>::infinity();
    if (seconds <= 0.001) return 0;
    return seconds;
}

void TFMoviePlayer::setCurrentPlaybackTime(double seconds) {
    // Negative requests start at 0; with a known duration the target stops at the duration. An unknown
    // duration (a live stream) leaves the request as it is rather than seeking to an invalid time.
    double target = seconds < 0 ? 0 : seconds;
    const double d = duration();
    // With a duration of 600, a request for 605 becomes 600, and -6 has already become 0. The
    // negated test also turns a NaN request into the duration.
    if (!std::isnan(d) && !(target < d)) target = d;
    auto p = player();
    if (!p) return;
    const double tolerance = seekingToleranceCMTime();
    std::weak_ptr<TFMoviePlayer> weak = weak_from_this();
    p->seekToTime(target, tolerance, tolerance, [weak](bool finished) {
        auto self = weak.lock();
        // A seek that did not finish leaves the display as it was. The time is read anew because
        // the player may land within the tolerance rather than on the target.
        if (self && finished) self->view()->updateWithCurrentTime(self->currentPlaybackTime(), self->duration());
    });
}

int TFMoviePlayer::videoGravity() {
    const std::string& g = view()->playerLayer().videoGravity();
    if (g == platform::AVLayerVideoGravityResizeAspectFill) return TFMoviePlayerVideoGravityResizeAspectFill;
    if (g == platform::AVLayerVideoGravityResize) return TFMoviePlayerVideoGravityResize;
    return TFMoviePlayerVideoGravityResizeAspect;
}

void TFMoviePlayer::setVideoGravity(int gravity) {
    auto& layer = view()->playerLayer();
    if (gravity == TFMoviePlayerVideoGravityResizeAspectFill)
        layer.setVideoGravity(platform::AVLayerVideoGravityResizeAspectFill);
    else if (gravity == TFMoviePlayerVideoGravityResize)
        layer.setVideoGravity(platform::AVLayerVideoGravityResize);
    else
        layer.setVideoGravity(platform::AVLayerVideoGravityResizeAspect);
    layer.setBounds(layer.bounds());
}

// The time updates stop first so they cannot move the display while the user drags. The rate is
// saved before it is set to 0, so each begin needs its end: a second begin would save 0.
void TFMoviePlayer::beginScrubbing() {
    stopObservingPlayerTimeChanges();
    auto p = player();
    _rateToRestoreAfterScrubbing = p ? p->rate() : 0;
    if (p) p->setRate(0);
    _scrubbing = true;
    if (flagged(TFMoviePlayerDidBeginScrubbing))
        if (auto d = delegate()) d->moviePlayerDidBeginScrubbing(*this);
}

// Also ends skipping, which begins through beginScrubbing. A player that ran at rate 1 gets 1
// back; one that was paused stays at 0.
void TFMoviePlayer::endScrubbing() {
    _scrubbing = false;
    if (auto p = player()) p->setRate(_rateToRestoreAfterScrubbing);
    _rateToRestoreAfterScrubbing = 0;
    if (_skippingTimer) _skippingTimer->invalidate();
    _skippingTimer.reset();
    startObservingPlayerTimeChanges();
    if (flagged(TFMoviePlayerDidEndScrubbing))
        if (auto d = delegate()) d->moviePlayerDidEndScrubbing(*this);
}

void TFMoviePlayer::startSkipping(int direction, double firstStep) {
    beginScrubbing();
    setCurrentPlaybackTime(currentPlaybackTime() + firstStep);
    // Skipping speeds up while it lasts: from 100 s forward the first step gives 110, then the
    // timer adds 5, 6 and 7 for 115, 121 and 128, if each seek has landed by the next tick.
    _timeToSkip = 5.0;
    if (_skippingTimer) _skippingTimer->invalidate();
    std::weak_ptr<TFMoviePlayer> weak = weak_from_this();
    _skippingTimer = platform::Timer::scheduledTimer(1.0, true, [weak, direction](platform::Timer&) {
        if (auto self = weak.lock()) self->skipTimerFired(direction);
    });
}

void TFMoviePlayer::beginSkippingBackwards() { startSkipping(kSkipBackwards, -10); }
void TFMoviePlayer::beginSkippingForwards() { startSkipping(kSkipForwards, 10); }

void TFMoviePlayer::skipTimerFired(int direction) {
    if (direction != kSkipBackwards && direction != kSkipForwards) return;
    const double step = _timeToSkip;
    _timeToSkip = step + 1;
    setCurrentPlaybackTime(currentPlaybackTime() + (direction == kSkipBackwards ? -step : step));
}

void TFMoviePlayer::startObservingPlayerTimeChanges() {
    // Both a new player and the end of scrubbing come here; one timer is enough.
    if (_playerTimeObserver) return;
    std::weak_ptr<TFMoviePlayer> weak = weak_from_this();
    _playerTimeObserver = platform::Timer::scheduledTimer(0.5, true, [weak](platform::Timer&) {
        auto self = weak.lock();
        if (!self || !self->player()) return;
        const double time = self->currentPlaybackTime();
        const double duration = self->CMDuration();
        // Without a known duration, as in a live stream, neither the view nor the delegate gets
        // time updates.
        if (std::isnan(time) || std::isnan(duration)) return;
        self->view()->updateWithCurrentTime(time, duration);
        self->moviePlayerDidUpdateCurrentPlaybackTime(time);
        if (self->flagged(TFMoviePlayerDidUpdateCurrentTime))
            if (auto d = self->delegate()) d->moviePlayerDidUpdateCurrentTime(*self, time);
    });
}

void TFMoviePlayer::stopObservingPlayerTimeChanges() {
    if (_playerTimeObserver) _playerTimeObserver->invalidate();
    _playerTimeObserver.reset();
}

void TFMoviePlayer::updateControlsViewForLivestreamStatus() {
    if (auto l = layout()) l->invalidateLayout();
}

void TFMoviePlayer::updatePlayableDurationTimerFired() { view()->controlsView()->setPlayableDuration(playableDuration()); }

void TFMoviePlayer::playerItemDidPlayToEndTime() {
    // Pauses the media player directly, so the delegate hears of the end but gets no pause
    // message. The flag set next makes a later play start from the initial time again.
    if (auto p = player()) p->pause();
    _seekToInitialPlaybackTimeBeforePlay = true;
    view()->setControlsVisible(true, true);
    if (flagged(TFMoviePlayerDidFinishPlayback))
        if (auto d = delegate()) d->moviePlayerDidFinishPlaybackOfURL(*this, _URL);
}

void TFMoviePlayer::mediaPlayerStatusChanged(int status) {
    if (status == TFMediaPlayer::StatusUnknown || status == TFMediaPlayer::StatusFailed) {
        stopObservingPlayerTimeChanges();
        view()->updateWithCurrentTime(currentPlaybackTime(), duration());
    } else if (status == TFMediaPlayer::StatusReadyToPlay) {
        auto app = platform::Application::sharedApplication();
        const bool active = app && app->applicationState() == platform::ApplicationState::Active;
        // If scrubbing, a missing superview or an inactive application prevents the start, the
        // wish stays stored for the next ready report. It is cleared before play() because the
        // media player can report ready twice for one load.
        if (!_scrubbing && _autostartWhenReady && view()->superview() && active) {
            _autostartWhenReady = false;
            play();
        }
    }
    view()->updateWithPlaybackStatus(isPlaying());
    if (flagged(TFMoviePlayerDidChangeStatus))
        if (auto d = delegate()) d->moviePlayerDidChangeStatus(*this, status);
}

void TFMoviePlayer::mediaPlayerDurationChanged() { view()->updateWithCurrentTime(currentPlaybackTime(), duration()); }

void TFMoviePlayer::mediaPlayerRateChanged() {
    view()->updateWithPlaybackStatus(isPlaying());
    if (flagged(TFMoviePlayerDidChangePlaybackRate))
        if (auto d = delegate()) d->moviePlayerDidChangePlaybackRate(*this, player() ? player()->rate() : 0);
}

void TFMoviePlayer::mediaPlayerDidPlayToEnd() { playerItemDidPlayToEndTime(); }

void TFMoviePlayer::mediaPlayerPictureChanged() { view()->playerLayer().pictureChanged(); }

void TFMoviePlayer::restartFadeOut() { view()->restartFadeOutControlsViewTimer(); }

void TFMoviePlayer::moviePlayerControlDidPerformAction(platform::View* sender, int action) {
    // Each action first stops the fade timer. Cases that call restartFadeOut let the controls fade
    // again; beginning to scrub or skip leaves the timer stopped until the matching end action.
    view()->stopFadeOutControlsViewTimer();
    auto d = delegate();
    switch (action) {
        case TFMoviePlayerControlActionStartToPlay:
            play();
            restartFadeOut();
            break;
        case TFMoviePlayerControlActionTogglePlayPause:
            togglePlaybackState();
            restartFadeOut();
            break;
        case TFMoviePlayerControlActionToggleZoom: {
            // A style other than inline turns into inline, and inline into full screen.
            const int style = view()->controlStyle() != TFMoviePlayerControlStyleInline
                                  ? TFMoviePlayerControlStyleInline
                                  : TFMoviePlayerControlStyleFullscreen;
            view()->setControlStyle(style);
            restartFadeOut();
            if (flagged(TFMoviePlayerDidChangeControlStyle) && d) d->moviePlayerDidChangeControlStyle(*this, style);
            break;
        }
        case TFMoviePlayerControlActionBeginSkippingBackwards: beginSkippingBackwards(); break;
        case TFMoviePlayerControlActionBeginSkippingForwards: beginSkippingForwards(); break;
        case TFMoviePlayerControlActionBeginScrubbing: beginScrubbing(); break;
        case TFMoviePlayerControlActionScrubbingValueChanged:
            // The scrubber's value is a time in seconds; another kind of sender, or null, changes
            // nothing.
            if (auto* scrubber = dynamic_cast<TFScrubber*>(sender)) {
                setCurrentPlaybackTime(scrubber->value());
                // The user has chosen a position, so the next play must not jump back to the
                // initial time.
                _seekToInitialPlaybackTimeBeforePlay = false;
            }
            break;
        case TFMoviePlayerControlActionEndScrubbing:
        case TFMoviePlayerControlActionEndSkipping:
            endScrubbing();
            restartFadeOut();
            _seekToInitialPlaybackTimeBeforePlay = false;
            break;
        case TFMoviePlayerControlActionVolumeChanged:
        case TFMoviePlayerControlActionAirPlay: restartFadeOut(); break;
        case TFMoviePlayerControlActionWillShowControls:
            moviePlayerWillShowControlsWithDuration(0.33);
            restartFadeOut();
            break;
        case TFMoviePlayerControlActionDidShowControls:
            moviePlayerDidShowControls();
            restartFadeOut();
            break;
        case TFMoviePlayerControlActionWillHideControls:
            moviePlayerWillHideControlsWithDuration(0.33);
            restartFadeOut();
            break;
        case TFMoviePlayerControlActionDidHideControls:
            moviePlayerDidHideControls();
            restartFadeOut();
            break;
        case TFMoviePlayerControlActionClose:
            restartFadeOut();
            // The close, pick, next, previous and download calls skip the flag test, so a delegate
            // gets them whether or not implementedMessages lists them.
            if (d) d->moviePlayerDidClose();
            break;
        case TFMoviePlayerControlActionScale: view()->changeVideoGravity(); break;
        case TFMoviePlayerControlActionLock: view()->toggleVideoScreenLock(); break;
        case TFMoviePlayerControlActionPick:
            // The fade timer starts again only if the delegate answers true; otherwise it stays
            // stopped.
            if (d && d->moviePlayerDidPickTVPlays()) restartFadeOut();
            break;
        case TFMoviePlayerControlActionPlayNext:
            if (d) d->moviePlayerWannerPlayNextItem();
            break;
        case TFMoviePlayerControlActionPlayPrevious:
            if (d) d->moviePlayerWannerPlayPreviousItem();
            break;
        case TFMoviePlayerControlActionDownload:
            if (d) d->moviePlayerWannerDownload();
            break;
        default: break;
    }
}

// These hooks only write a log line; play, pause and the control actions call them.
void TFMoviePlayer::moviePlayerDidStartToPlay() { logLine("TFMoviePlayer-moviePlayerDidStartToPlay"); }
void TFMoviePlayer::moviePlayerDidPausePlayback() { logLine("TFMoviePlayer-moviePlayerDidPausePlayback"); }
void TFMoviePlayer::moviePlayerDidResumePlayback() { logLine("TFMoviePlayer-moviePlayerDidResumePlayback"); }
void TFMoviePlayer::moviePlayerDidShowControls() { logLine("TFMoviePlayer-moviePlayerDidShowControls"); }
void TFMoviePlayer::moviePlayerDidHideControls() { logLine("TFMoviePlayer-moviePlayerDidHideControls"); }

}  // namespace browser

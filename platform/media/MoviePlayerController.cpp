#include "platform/media/MoviePlayerController.h"

#include <algorithm>

#include "platform/base/Value.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Thread.h"
#include "platform/media/MediaProbe.h"
#include "platform/ui/Color.h"
#include "platform/ui/View.h"

namespace platform {

std::shared_ptr<MoviePlayerController> MoviePlayerController::create(const std::string& contentURL) {
    std::shared_ptr<MoviePlayerController> player(new MoviePlayerController());
    player->_url = contentURL;
    return player;
}

MoviePlayerController::~MoviePlayerController() { cancelEndTimer(); }

void MoviePlayerController::setContentURL(const std::string& url) {
    stop();
    ++_generation;
    _url = url;
    _probing = _prepared = _failed = _playRequested = _started = false;
    _duration = _position = 0;
    _naturalSize = {};
    _sourceType = MPMovieSourceTypeUnknown;
    _error.clear();
    if (_loadState != MPMovieLoadStateUnknown) {
        _loadState = MPMovieLoadStateUnknown;
        post(MPMoviePlayerLoadStateDidChangeNotification);
    }
}

void MoviePlayerController::post(const char* name) {
    NotificationCenter::defaultCenter()->postNotificationName<MoviePlayerController>(name,
                                                                                     shared_from_this());
}

void MoviePlayerController::prepareToPlay() {
    if (_probing || _prepared || _failed) return;
    _probing = true;
    std::weak_ptr<MoviePlayerController> weak = shared_from_this();
    std::uint64_t generation = _generation;
    std::string url = _url;
    Thread::detachNewThread("movie probe", [weak, generation, url] {
        MediaInfo info = MediaProbe::probe(url);
        RunLoop::main().post([weak, generation, info] {
            if (auto self = weak.lock())
                self->loaded(generation, info.ok, info.duration, info.width, info.height, info.hasVideo,
                             info.error);
        });
    });
}

void MoviePlayerController::loaded(std::uint64_t generation, bool ok, double duration, int width, int height,
                                   bool hasVideo, const std::string& error) {
    if (generation != _generation) return;
    _probing = false;
    auto keep = shared_from_this();  // observers may drop their last reference
    if (!ok) {
        _failed = true;
        _error = error;
        setPlaybackState(MPMoviePlaybackStateStopped);
        finish(MPMovieFinishReasonPlaybackError, error);
        return;
    }
    _duration = duration;
    bool local = _url.find("://") == std::string::npos || _url.rfind("file:", 0) == 0;
    _sourceType = local ? MPMovieSourceTypeFile : MPMovieSourceTypeStreaming;
    post(MPMovieSourceTypeAvailableNotification);
    if (hasVideo) _naturalSize = Size{static_cast<double>(width), static_cast<double>(height)};
    post(MPMovieMediaTypesAvailableNotification);
    post(MPMovieDurationAvailableNotification);
    if (hasVideo) post(MPMovieNaturalSizeAvailableNotification);
    _prepared = true;
    post(MPMediaPlaybackIsPreparedToPlayDidChangeNotification);
    _loadState = MPMovieLoadStatePlayable | MPMovieLoadStatePlaythroughOK;
    post(MPMoviePlayerLoadStateDidChangeNotification);
    if (generation == _generation && (_playRequested || _autoplay) &&
        _playbackState != MPMoviePlaybackStatePlaying)
        startPlaying();
}

void MoviePlayerController::play() {
    if (_failed) return;
    if (!_prepared) {
        _playRequested = true;
        prepareToPlay();
        return;
    }
    if (_playbackState != MPMoviePlaybackStatePlaying) startPlaying();
}

void MoviePlayerController::startPlaying() {
    if (!_started) {
        _started = true;
        if (_initialTime > 0 && (_duration <= 0 || _initialTime < _duration)) _position = _initialTime;
    }
    if (_duration > 0 && _position >= _duration) _position = 0;
    _anchorClock = Clock::now();
    setPlaybackState(MPMoviePlaybackStatePlaying);
    cancelEndTimer();
    if (_duration > 0) {
        std::weak_ptr<MoviePlayerController> weak = shared_from_this();
        _endTimer = RunLoop::main().postAfter(_duration - _position, [weak] {
            auto self = weak.lock();
            if (!self || self->_playbackState != MPMoviePlaybackStatePlaying) return;
            self->_endTimer = 0;
            self->_position = self->_duration;
            self->_started = false;
            self->setPlaybackState(MPMoviePlaybackStateStopped);
            self->finish(MPMovieFinishReasonPlaybackEnded);
        });
    }
}

void MoviePlayerController::pause() {
    _playRequested = false;
    if (_playbackState != MPMoviePlaybackStatePlaying && _playbackState != MPMoviePlaybackStateSeekingForward &&
        _playbackState != MPMoviePlaybackStateSeekingBackward)
        return;
    _position = currentPlaybackTime();
    cancelEndTimer();
    setPlaybackState(MPMoviePlaybackStatePaused);
}

void MoviePlayerController::stop() {
    _playRequested = false;
    cancelEndTimer();
    _position = 0;
    _started = false;
    setPlaybackState(MPMoviePlaybackStateStopped);
}

void MoviePlayerController::exitByUser() {
    double position = currentPlaybackTime();
    cancelEndTimer();
    _playRequested = false;
    _position = position;
    setPlaybackState(MPMoviePlaybackStateStopped);
    finish(MPMovieFinishReasonUserExited);
}

void MoviePlayerController::beginSeekingForward() {
    if (!_prepared) return;
    _position = currentPlaybackTime();
    cancelEndTimer();
    setPlaybackState(MPMoviePlaybackStateSeekingForward);
}

void MoviePlayerController::beginSeekingBackward() {
    if (!_prepared) return;
    _position = currentPlaybackTime();
    cancelEndTimer();
    setPlaybackState(MPMoviePlaybackStateSeekingBackward);
}

void MoviePlayerController::endSeeking() {
    if (_playbackState == MPMoviePlaybackStateSeekingForward || _playbackState == MPMoviePlaybackStateSeekingBackward)
        startPlaying();
}

double MoviePlayerController::currentPlaybackTime() const {
    if (_playbackState != MPMoviePlaybackStatePlaying) return _position;
    double t = _position + (Clock::now() - _anchorClock);
    return _duration > 0 ? std::min(t, _duration) : t;
}

void MoviePlayerController::setCurrentPlaybackTime(double seconds) {
    seconds = std::max(0.0, seconds);
    if (_duration > 0) seconds = std::min(seconds, _duration);
    bool playing = _playbackState == MPMoviePlaybackStatePlaying;
    _position = seconds;
    _started = _started || _prepared;
    if (playing) startPlaying();
}

void MoviePlayerController::setPlaybackState(MPMoviePlaybackState state) {
    if (_playbackState == state) return;
    _playbackState = state;
    post(MPMoviePlayerPlaybackStateDidChangeNotification);
}

void MoviePlayerController::finish(MPMovieFinishReason reason, const std::string& error) {
    Value info = Value::dictionary(
        {{MPMoviePlayerPlaybackDidFinishReasonUserInfoKey, Value(static_cast<int>(reason))}});
    if (reason == MPMovieFinishReasonPlaybackError)
        info.set("error", Value(error.empty() ? "playback error" : error));
    NotificationCenter::defaultCenter()->postNotificationName<MoviePlayerController>(
        MPMoviePlayerPlaybackDidFinishNotification, shared_from_this(), info);
}

void MoviePlayerController::cancelEndTimer() {
    if (_endTimer) RunLoop::main().cancel(_endTimer);
    _endTimer = 0;
}

void MoviePlayerController::setFullscreen(bool fullscreen, bool) {
    if (_fullscreen == fullscreen) return;
    post(fullscreen ? MPMoviePlayerWillEnterFullscreenNotification
                    : MPMoviePlayerWillExitFullscreenNotification);
    _fullscreen = fullscreen;
    post(fullscreen ? MPMoviePlayerDidEnterFullscreenNotification
                    : MPMoviePlayerDidExitFullscreenNotification);
}

std::shared_ptr<View> MoviePlayerController::view() {
    if (!_view) {
        _view = View::create();
        _view->setBackgroundColor(Color::blackColor());
    }
    return _view;
}

}  // namespace platform

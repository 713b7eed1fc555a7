/*
 * Runs one MediaPlayback for a content address and turns its callbacks into player state and
 * notifications. play or prepareToPlay creates the playback, loaded publishes what was found and
 * may start it, and startPlaying decides where playback begins. The flags _prepared, _started,
 * _ended and _rewound together with _pendingTime carry that decision between calls. The view and
 * its controls are built late, so frame, scaling mode and control style are stored first and
 * applied when the view is made. Posting needs the controller to be owned by a shared_ptr.
 */
#include "platform/media/MoviePlayerController.h"

#include <algorithm>

#include "platform/base/Value.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/media/MediaPlayback.h"
#include "platform/media/MovieControlsView.h"
#include "platform/ui/Color.h"
#include "platform/ui/Layer.h"
#include "platform/ui/View.h"

namespace platform {

MoviePlayerController::MoviePlayerController() = default;

std::shared_ptr<MoviePlayerController> MoviePlayerController::create(const std::string& contentURL) {
    // The constructor is private, which rules out make_shared; the shared_ptr made here is what
    // lets shared_from_this work later.
    std::shared_ptr<MoviePlayerController> player(new MoviePlayerController());
    player->_url = contentURL;
    return player;
}

MoviePlayerController::~MoviePlayerController() {
    if (_controlsTimer) RunLoop::main().cancel(_controlsTimer);
}

void MoviePlayerController::setContentURL(const std::string& url) {
    // Must come before the resets: stop sets _rewound from _prepared, and its state notification
    // goes out while the old address is still in place.
    stop();
    _playback.reset();
    _url = url;
    // Clearing _failed is what allows loading again after an error. The initial time, autoplay,
    // scaling mode and control style carry over to the new content.
    _prepared = _failed = _playRequested = _started = _ended = _rewound = false;
    _duration = 0;
    _pendingTime = -1;
    _naturalSize = {};
    _sourceType = MPMovieSourceTypeUnknown;
    _error.clear();
    showFrame(nullptr);
    if (_loadState != MPMovieLoadStateUnknown) {
        _loadState = MPMovieLoadStateUnknown;
        post(MPMoviePlayerLoadStateDidChangeNotification);
    }
}

void MoviePlayerController::post(const char* name) {
    NotificationCenter::defaultCenter()->postNotificationName<MoviePlayerController>(name,
                                                                                     shared_from_this());
}

// Does nothing once a playback exists or a load has failed, so repeated calls do not load twice.
void MoviePlayerController::prepareToPlay() {
    if (_playback || _failed) return;
    // The controller owns the playback, which is handed these callbacks; strong references in them
    // would form a cycle and keep the controller alive.
    std::weak_ptr<MoviePlayerController> weak = shared_from_this();
    MediaPlayback::Listener listener;
    listener.loaded = [weak](const MediaPlaybackInfo& info) {
        if (auto self = weak.lock()) self->loaded(info);
    };
    listener.failed = [weak](const std::string& error) {
        if (auto self = weak.lock()) self->failed(error);
    };
    listener.frame = [weak](std::shared_ptr<Image> image, double) {
        if (auto self = weak.lock()) self->showFrame(std::move(image));
    };
    listener.stalledChanged = [weak](bool stalled) {
        if (auto self = weak.lock()) self->stalledChanged(stalled);
    };
    listener.ended = [weak] {
        if (auto self = weak.lock()) self->ended();
    };
    _playback = MediaPlayback::create(_url, std::move(listener));
}

// Each value is stored before its notification, so an observer can read it at once. _prepared
// turns true only after the "available" notifications: a play() made from one of those is recorded
// in _playRequested and honoured at the end.
void MoviePlayerController::loaded(const MediaPlaybackInfo& info) {
    auto keep = shared_from_this();  // observers may drop their last reference
    _duration = info.duration;
    bool local = _url.find("://") == std::string::npos || _url.rfind("file:", 0) == 0;
    _sourceType = local ? MPMovieSourceTypeFile : MPMovieSourceTypeStreaming;
    post(MPMovieSourceTypeAvailableNotification);
    if (info.hasVideo) _naturalSize = Size{static_cast<double>(info.width), static_cast<double>(info.height)};
    post(MPMovieMediaTypesAvailableNotification);
    post(MPMovieDurationAvailableNotification);
    if (info.hasVideo) post(MPMovieNaturalSizeAvailableNotification);
    _prepared = true;
    post(MPMediaPlaybackIsPreparedToPlayDidChangeNotification);
    _loadState = MPMovieLoadStatePlayable | MPMovieLoadStatePlaythroughOK;
    post(MPMoviePlayerLoadStateDidChangeNotification);
    // With autoplay on, prepareToPlay alone leads to playing. The state check avoids a second
    // start when an observer of the notifications above has already called play().
    if ((_playRequested || _autoplay) && _playbackState != MPMoviePlaybackStatePlaying) startPlaying();
    updateControls();
}

// _failed is set before anything is posted, so a play() from an observer returns at once. The
// finish notification comes last, after load state and playback state have settled.
void MoviePlayerController::failed(const std::string& error) {
    auto keep = shared_from_this();
    _failed = true;
    // A failure without a text still gets one, as an empty errorText means that nothing failed.
    _error = error.empty() ? "the movie cannot be played" : error;
    if (_loadState != MPMovieLoadStateUnknown) {
        _loadState = MPMovieLoadStateUnknown;
        post(MPMoviePlayerLoadStateDidChangeNotification);
    }
    setPlaybackState(MPMoviePlaybackStateStopped);
    finish(MPMovieFinishReasonPlaybackError, _error);
}

void MoviePlayerController::ended() {
    auto keep = shared_from_this();
    // Clearing _started sends the next play through the first-start branch of startPlaying, and
    // _ended makes it seek back even if no start time is set.
    _started = false;
    _ended = true;
    setPlaybackState(MPMoviePlaybackStateStopped);
    finish(MPMovieFinishReasonPlaybackEnded);
    updateControls();
}

void MoviePlayerController::stalledChanged(bool stalled) {
    // Gives 5 (playable and stalled) or 3 (playable and playing through). The latter equals what
    // loaded sets, so a first "not stalled" report posts nothing.
    unsigned state = MPMovieLoadStatePlayable | (stalled ? MPMovieLoadStateStalled : MPMovieLoadStatePlaythroughOK);
    if (state == _loadState) return;
    _loadState = state;
    post(MPMoviePlayerLoadStateDidChangeNotification);
}

// Before loading is done this only records the wish and starts loading; loaded then begins
// playback. From the paused and seeking states it plays on.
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
        // A time set before loading wins over the initial time. As -1 marks "none", a pending 0
        // also wins and starts at the beginning.
        double from = _pendingTime >= 0 ? _pendingTime : _initialTime;
        // A start time at or past a known end is ignored: 30 of 120 seconds seeks to 30, while 150
        // starts from 0. With an unknown duration of 0 any positive time is tried. A fresh
        // playback already standing at 0 is not sought at all.
        if (from > 0 && (_duration <= 0 || from < _duration))
            _playback->seek(from);
        else if (_ended || _rewound || _playback->position() > 0)
            _playback->seek(0);
    } else if (_pendingTime >= 0) {
        _playback->seek(_pendingTime);
    }
    _pendingTime = -1;
    // Cleared before the state notification, so that observers reading currentPlaybackTime get the
    // real position, not the 0 of a stopped player.
    _ended = _rewound = false;
    _playback->play();
    setPlaybackState(MPMoviePlaybackStatePlaying);
    scheduleControlsUpdate();
}

void MoviePlayerController::pause() {
    // Withdraws a play() still waiting for the load, even though the state is not yet playing.
    // Autoplay is a separate setting and is not changed.
    _playRequested = false;
    if (_playbackState != MPMoviePlaybackStatePlaying && _playbackState != MPMoviePlaybackStateSeekingForward &&
        _playbackState != MPMoviePlaybackStateSeekingBackward)
        return;
    if (_playback) _playback->pause();
    setPlaybackState(MPMoviePlaybackStatePaused);
    updateControls();
}

void MoviePlayerController::stop() {
    _playRequested = false;
    if (_playback) _playback->pause();
    // The rewind waits for the next play: seeking now would restart a stream's downloads for a player that
    // is often dropped right after stopping, and taking those down while they start crashes the HTTP source.
    _rewound = _prepared;
    // The next play counts as a first start, so the initial playback time applies again.
    _started = false;
    setPlaybackState(MPMoviePlaybackStateStopped);
    updateControls();
}

// Unlike stop, this leaves _started and _rewound alone: the position still reads where the user
// left, and a later play goes on from there. The finish notification is posted even if the player
// was already stopped.
void MoviePlayerController::exitByUser() {
    if (_playback) _playback->pause();
    _playRequested = false;
    setPlaybackState(MPMoviePlaybackStateStopped);
    finish(MPMovieFinishReasonUserExited);
}

void MoviePlayerController::beginSeekingForward() {
    // _prepared also guards the use of _playback below; setContentURL clears the two together.
    if (!_prepared) return;
    _playback->pause();
    setPlaybackState(MPMoviePlaybackStateSeekingForward);
}

void MoviePlayerController::beginSeekingBackward() {
    if (!_prepared) return;
    _playback->pause();
    setPlaybackState(MPMoviePlaybackStateSeekingBackward);
}

void MoviePlayerController::endSeeking() {
    if (_playbackState == MPMoviePlaybackStateSeekingForward || _playbackState == MPMoviePlaybackStateSeekingBackward)
        startPlaying();
}

// A pending time is reported as if already reached. After stop the result is 0 although the
// playback itself has not moved yet.
double MoviePlayerController::currentPlaybackTime() const {
    if (_pendingTime >= 0) return _pendingTime;
    return _prepared && !_rewound ? _playback->position() : 0;
}

void MoviePlayerController::setCurrentPlaybackTime(double seconds) {
    seconds = std::max(0.0, seconds);
    // With 120 seconds known, 150 becomes 120. Before loading the duration is 0, so there is no
    // upper limit yet and startPlaying checks the range later.
    if (_duration > 0) seconds = std::min(seconds, _duration);
    if (!_prepared) {
        _pendingTime = seconds;
        return;
    }
    // Marks playback as begun, so the next play goes on from this position and does not jump to
    // the initial time.
    _started = true;
    _ended = _rewound = false;
    _pendingTime = -1;
    _playback->seek(seconds);
    updateControls();
}

// The new state is stored before posting, and an unchanged state posts nothing.
void MoviePlayerController::setPlaybackState(MPMoviePlaybackState state) {
    if (_playbackState == state) return;
    _playbackState = state;
    post(MPMoviePlayerPlaybackStateDidChangeNotification);
}

void MoviePlayerController::finish(MPMovieFinishReason reason, const std::string& error) {
    // The reason travels as an int under its key; the "error" entry is added for playback errors
    // only.
    Value info = Value::dictionary(
        {{MPMoviePlayerPlaybackDidFinishReasonUserInfoKey, Value(static_cast<int>(reason))}});
    if (reason == MPMovieFinishReasonPlaybackError)
        info.set("error", Value(error.empty() ? "playback error" : error));
    NotificationCenter::defaultCenter()->postNotificationName<MoviePlayerController>(
        MPMoviePlayerPlaybackDidFinishNotification, shared_from_this(), info);
}

void MoviePlayerController::setFullscreen(bool fullscreen, bool) {
    if (_fullscreen == fullscreen) return;
    // Observers of the "will" notification still see the old isFullscreen value, those of the
    // "did" one the new.
    post(fullscreen ? MPMoviePlayerWillEnterFullscreenNotification
                    : MPMoviePlayerWillExitFullscreenNotification);
    _fullscreen = fullscreen;
    post(fullscreen ? MPMoviePlayerDidEnterFullscreenNotification
                    : MPMoviePlayerDidExitFullscreenNotification);
}

// ---- the view ----

std::shared_ptr<View> MoviePlayerController::view() {
    if (!_view) {
        _view = View::create();
        _view->setBackgroundColor(Color::blackColor());
        _view->setAutoresizesSubviews(true);
        _picture = View::create();
        _picture->setBackgroundColor(Color::blackColor());
        _picture->setUserInteractionEnabled(false);
        _picture->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
        _view->addSubview(_picture);
        // Applies what was set or received while there was no view. The picture is added before
        // the controls so that they lie above it.
        applyScalingMode();
        showFrame(_frame);
        setControlStyle(_controlStyle);
    }
    return _view;
}

std::shared_ptr<MovieControlsView> MoviePlayerController::controlsView() const { return _controls; }

void MoviePlayerController::showFrame(std::shared_ptr<Image> frame) {
    // Kept even without a view, so that view() can show the latest picture straight away.
    _frame = std::move(frame);
    if (_picture) _picture->layer().setContents(_frame);
}

void MoviePlayerController::setScalingMode(MPMovieScalingMode mode) {
    _scalingMode = mode;
    applyScalingMode();
}

void MoviePlayerController::applyScalingMode() {
    if (!_picture) return;
    ContentsGravity gravity = ContentsGravity::ResizeAspect;
    switch (_scalingMode) {
        case MPMovieScalingModeNone:
            gravity = ContentsGravity::Center;
            break;
        case MPMovieScalingModeAspectFit:
            gravity = ContentsGravity::ResizeAspect;
            break;
        case MPMovieScalingModeAspectFill:
            gravity = ContentsGravity::ResizeAspectFill;
            break;
        case MPMovieScalingModeFill:
            gravity = ContentsGravity::Resize;
            break;
    }
    _picture->layer().setContentsGravity(gravity);
    // Center and ResizeAspectFill can draw beyond the view's edges, so the layer has to clip.
    _picture->layer().setMasksToBounds(true);
    _picture->setNeedsDisplay();
}

// Without a view the style is only remembered, and view() calls this again. Style None drops the
// controls, so a later style builds new ones; switching between the other styles keeps the
// existing object.
void MoviePlayerController::setControlStyle(MPMovieControlStyle style) {
    _controlStyle = style;
    if (!_view) return;
    if (style == MPMovieControlStyleNone) {
        if (_controls) _controls->removeFromSuperview();
        _controls.reset();
        return;
    }
    if (!_controls) {
        _controls = MovieControlsView::create(_view->bounds());
        _controls->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
        // The player owns the controls, so their callbacks must not own the player.
        std::weak_ptr<MoviePlayerController> weak = shared_from_this();
        _controls->onDone = [weak] {
            if (auto self = weak.lock()) self->exitByUser();
        };
        _controls->onPlayPause = [weak] {
            auto self = weak.lock();
            if (!self) return;
            if (self->_playbackState == MPMoviePlaybackStatePlaying)
                self->pause();
            else
                self->play();
        };
        _view->addSubview(_controls);
    }
    _controls->setFullscreenStyle(style == MPMovieControlStyleFullscreen);
    updateControls();
}

void MoviePlayerController::updateControls() {
    if (!_controls) return;
    _controls->update(currentPlaybackTime(), _duration, _playbackState == MPMoviePlaybackStatePlaying);
}

void MoviePlayerController::scheduleControlsUpdate() {
    updateControls();
    // A non-zero _controlsTimer means a callback is already waiting, so pausing and playing again
    // quickly does not start a second chain.
    if (_controlsTimer || !_controls) return;
    std::weak_ptr<MoviePlayerController> weak = shared_from_this();
    _controlsTimer = RunLoop::main().postAfter(0.5, [weak] {
        auto self = weak.lock();
        if (!self) return;
        // Must be cleared before rescheduling, or the check above would end the chain. It ends by
        // itself once the state is no longer playing.
        self->_controlsTimer = 0;
        if (self->_playbackState == MPMoviePlaybackStatePlaying) self->scheduleControlsUpdate();
    });
}

}  // namespace platform

/*
 * Plays media by passing readiness up a chain of objects and pictures down to a layer. An asset
 * probes its URL on a background thread and posts the result to the main run loop; the item turns
 * that into a status, and the player, observing it, starts a MediaPlayback. Decoded frames become
 * the player's currentFrame, which the layer observes and shows. Rate and position set before the
 * item is ready are remembered and applied when decoding starts. The state has no locks, and the
 * probe thread touches only a copy of the URL.
 */
#include "platform/media/AssetPlayer.h"

#include <algorithm>
#include <limits>

#include "platform/foundation/Clock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Thread.h"
#include "platform/media/MediaPlayback.h"
#include "platform/ui/Image.h"

namespace platform {
namespace {
// Stands for an unknown duration, so callers must test it with std::isfinite: comparisons with it
// are false.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
}

// ---- URLAsset ----

std::shared_ptr<URLAsset> URLAsset::create(const std::string& url) {
    auto asset = std::make_shared<URLAsset>();
    asset->_url = url;
    return asset;
}

// The key names are ignored because one probe answers for all of them. Calls made during a probe
// just join the waiting list, so a single thread serves them all.
void URLAsset::loadValuesAsynchronouslyForKeys(const std::vector<std::string>&,
                                               std::function<void()> completion) {
    if (completion) _waiting.push_back(std::move(completion));
    // Already settled, yet the completion is still posted, so callers never see it run inside
    // their own call. A cancelled asset is not probed again.
    if (_state == State::Loaded || _state == State::Cancelled) {
        std::weak_ptr<URLAsset> weak = shared_from_this();
        RunLoop::main().post([weak] {
            if (auto self = weak.lock()) self->finished(self->_info);
        });
        return;
    }
    if (_state == State::Loading) return;
    _state = State::Loading;
    // Weak, so a running probe does not keep the asset alive; if the asset is gone, its result is
    // dropped.
    std::weak_ptr<URLAsset> weak = shared_from_this();
    std::string url = _url;
    Thread::detachNewThread("asset probe", [weak, url] {
        MediaInfo info = MediaProbe::probe(url);
        RunLoop::main().post([weak, info] {
            if (auto self = weak.lock()) self->finished(info);
        });
    });
}

void URLAsset::finished(const MediaInfo& info) {
    // A probe that returns after cancelLoading() finds the state Cancelled, and its result is
    // ignored.
    if (_state == State::Loading) {
        _info = info;
        _state = State::Loaded;
    }
    // The list is emptied before the calls, so a completion that asks to load again is queued for
    // a later round instead of changing the vector being walked.
    auto waiting = std::move(_waiting);
    _waiting.clear();
    for (auto& completion : waiting) completion();
}

AVKeyValueStatus URLAsset::statusOfValueForKey(const std::string& key, std::string* error) const {
    // Checked before the state, so an unknown key fails even while the asset is idle or loading.
    // The error text is written only for failures, not for a cancelled load.
    if (key != "duration" && key != "playable" && key != "tracks") {
        if (error) *error = "unknown key \"" + key + "\"";
        return AVKeyValueStatusFailed;
    }
    switch (_state) {
        case State::Idle:
            return AVKeyValueStatusUnknown;
        case State::Loading:
            return AVKeyValueStatusLoading;
        case State::Cancelled:
            return AVKeyValueStatusCancelled;
        case State::Loaded:
            break;
    }
    if (!_info.ok) {
        if (error) *error = _info.error;
        return AVKeyValueStatusFailed;
    }
    return AVKeyValueStatusLoaded;
}

// Does not stop the probe thread; it changes the state so that finished() discards the result. The
// waiting completions run right here and see the Cancelled status.
void URLAsset::cancelLoading() {
    if (_state != State::Loading) return;
    _state = State::Cancelled;
    auto waiting = std::move(_waiting);
    _waiting.clear();
    for (auto& completion : waiting) completion();
}

double URLAsset::duration() const {
    if (_state != State::Loaded || !_info.ok) return kNaN;
    return _info.duration;
}

// ---- PlayerItem ----

std::shared_ptr<PlayerItem> PlayerItem::create(std::shared_ptr<URLAsset> asset) {
    auto item = std::make_shared<PlayerItem>();
    item->_asset = std::move(asset);
    return item;
}

void PlayerItem::load() {
    // Loads once: a call while loading, or after the item became ready or failed, does nothing.
    if (_loading || _status != AVPlayerItemStatusUnknown || !_asset) return;
    _loading = true;
    std::weak_ptr<PlayerItem> weak = shared_from_this();
    _asset->loadValuesAsynchronouslyForKeys({"duration", "playable", "tracks"}, [weak] {
        auto self = weak.lock();
        if (!self) return;
        self->_loading = false;
        std::string error;
        if (self->_asset->statusOfValueForKey("playable", &error) == AVKeyValueStatusLoaded) {
            // Set before the notifications, because duration() and loadedTimeRanges() give real
            // values only in the ready state and observers may read them at once.
            self->_status = AVPlayerItemStatusReadyToPlay;
            self->didChangeValueForKey("duration");
            self->didChangeValueForKey("loadedTimeRanges");
        } else {
            self->_status = AVPlayerItemStatusFailed;
            // A cancelled asset lands here with an empty error, so the general text is used.
            self->_error = error.empty() ? "cannot open media" : error;
        }
        self->didChangeValueForKey("status");
    });
}

double PlayerItem::duration() const {
    return _status == AVPlayerItemStatusReadyToPlay ? _asset->duration() : kNaN;
}

std::vector<TimeRange> PlayerItem::loadedTimeRanges() const {
    if (_status != AVPlayerItemStatusReadyToPlay) return {};
    double duration = _asset->duration();
    // A plain path or a file: URL counts as fully loaded. For other URLs the range ends at what
    // the player has buffered: with a duration of 60 and 12.5 buffered it is 0 to 12.5, and
    // without a player it is empty.
    bool local = _asset->URL().find("://") == std::string::npos || _asset->URL().rfind("file:", 0) == 0;
    if (local) return {TimeRange{0, duration}};
    return {TimeRange{0, _player ? std::min(duration, _player->bufferedUntil()) : 0.0}};
}

Size PlayerItem::presentationSize() const {
    if (_status != AVPlayerItemStatusReadyToPlay) return {};
    return Size{static_cast<double>(_asset->info().width), static_cast<double>(_asset->info().height)};
}

void PlayerItem::failWhilePlaying(const std::string& error) {
    // Only the first failure is kept. The status change below is what makes the player drop its
    // playback and set its rate to 0.
    if (_status == AVPlayerItemStatusFailed) return;
    _status = AVPlayerItemStatusFailed;
    _error = error.empty() ? "cannot play media" : error;
    didChangeValueForKey("status");
}

// ---- AssetPlayer ----

std::shared_ptr<AssetPlayer> AssetPlayer::create(std::shared_ptr<PlayerItem> item) {
    std::shared_ptr<AssetPlayer> player(new AssetPlayer());
    // Attached only after the shared_ptr owns the player, since weak_from_this() would be empty
    // inside the constructor and the status observer would never reach it.
    if (item) player->replaceCurrentItemWithPlayerItem(std::move(item));
    return player;
}

std::shared_ptr<AssetPlayer> AssetPlayer::createWithURL(const std::string& url) {
    return create(PlayerItem::createWithURL(url));
}

AssetPlayer::~AssetPlayer() {
    for (auto& [token, observer] : _observers)
        if (observer.timer) RunLoop::main().cancel(observer.timer);
    if (_item) {
        _item->removeObserver(_itemToken);
        // The item's back pointer is raw, so it must be cleared before the player goes. The test
        // spares an item that another player has taken over since.
        if (_item->_player == this) _item->_player = nullptr;
    }
}

void AssetPlayer::replaceCurrentItemWithPlayerItem(std::shared_ptr<PlayerItem> item) {
    if (_item) {
        _item->removeObserver(_itemToken);
        if (_item->_player == this) _item->_player = nullptr;
    }
    // The position restarts at 0 but the rate is kept, so a player that was playing goes on with
    // the new item once it is ready.
    _playback.reset();
    _position = 0;
    _item = std::move(item);
    if (_frame) {
        _frame = nullptr;
        didChangeValueForKey("currentFrame");
    }
    if (_item) {
        std::weak_ptr<AssetPlayer> weak = weak_from_this();
        _itemToken = _item->addObserver("status", [weak] {
            if (auto self = weak.lock()) self->itemStatusChanged();
        });
        _item->load();
        // An item that is already ready sends no new status change, so decoding has to be started
        // here.
        if (_item->status() == AVPlayerItemStatusReadyToPlay) startDecoding();
    }
    didChangeValueForKey("currentItem");
    didChangeValueForKey("status");
    reschedule();
}

AVPlayerStatus AssetPlayer::status() const {
    if (!_item) return AVPlayerStatusUnknown;
    switch (_item->status()) {
        case AVPlayerItemStatusReadyToPlay:
            return AVPlayerStatusReadyToPlay;
        case AVPlayerItemStatusFailed:
            return AVPlayerStatusFailed;
        default:
            return AVPlayerStatusUnknown;
    }
}

void AssetPlayer::itemStatusChanged() {
    // The _playback test keeps a repeated ready status from starting a second decoder.
    if (_item && _item->status() == AVPlayerItemStatusReadyToPlay && !_playback) startDecoding();
    if (_item && _item->status() == AVPlayerItemStatusFailed) {
        _playback.reset();
        if (_rate != 0) {
            _rate = 0;
            didChangeValueForKey("rate");
        }
    }
    didChangeValueForKey("status");
    reschedule();
}

// Connects a new playback to the player and item. The listeners hold both weakly, because the
// player owns the playback and a strong reference back would form a cycle.
void AssetPlayer::startDecoding() {
    std::weak_ptr<AssetPlayer> weak = weak_from_this();
    std::weak_ptr<PlayerItem> weakItem = _item;
    MediaPlayback::Listener listener;
    listener.frame = [weak](std::shared_ptr<Image> image, double) {
        auto self = weak.lock();
        if (!self) return;
        self->_frame = std::move(image);
        self->didChangeValueForKey("currentFrame");
    };
    listener.failed = [weakItem](const std::string& error) {
        if (auto item = weakItem.lock()) item->failWhilePlaying(error);
    };
    listener.ended = [weak] {
        if (auto self = weak.lock()) self->reachedEnd();
    };
    listener.loaded = [weakItem](const MediaPlaybackInfo&) {
        if (auto item = weakItem.lock()) item->didChangeValueForKey("loadedTimeRanges");
    };
    listener.stalledChanged = [weakItem](bool) {
        if (auto item = weakItem.lock()) item->didChangeValueForKey("loadedTimeRanges");
    };
    _playback = MediaPlayback::create(_item->asset()->URL(), std::move(listener));
    // Lets the item's loadedTimeRanges() ask this player how far it has buffered.
    _item->_player = this;
    // Applies a seek or rate that was requested before there was a playback to receive it.
    if (_position > 0) _playback->seek(_position);
    if (_rate > 0) _playback->play();
}

double AssetPlayer::bufferedUntil() const { return _playback ? _playback->bufferedUntil() : 0; }

bool AssetPlayer::advancing() const {
    return _rate != 0 && _item && _item->status() == AVPlayerItemStatusReadyToPlay;
}

// Before decoding starts this answers the stored position, such as the target of an early seek.
double AssetPlayer::currentTime() const { return _playback ? _playback->position() : _position; }

void AssetPlayer::setRate(float rate) {
    if (rate == _rate) return;
    _rate = rate;
    if (_playback) {
        // Sound and picture play at the normal speed; any positive rate plays.
        if (rate > 0)
            _playback->play();
        else
            _playback->pause();
    }
    didChangeValueForKey("rate");
    reschedule();
    // Observers hear of the change at once instead of after a full interval.
    fireObservers();
}

void AssetPlayer::seekToTime(double seconds, std::function<void(bool)> completion) {
    seekToTime(seconds, 0, 0, std::move(completion));
}

void AssetPlayer::seekToTime(double seconds, double toleranceBefore, double toleranceAfter,
                             std::function<void(bool)> completion) {
    double duration = _item ? _item->duration() : kNaN;
    // With a duration of 60, -3 becomes 0 and 75 becomes 60. While the duration is unknown only
    // the lower bound applies. NaN also becomes 0, since std::max returns its first argument when
    // the comparison fails.
    seconds = std::max(0.0, seconds);
    if (std::isfinite(duration) && duration > 0) seconds = std::min(seconds, duration);
    // A newer seek replaces one still waiting. The old completion gets false through the run loop,
    // so it cannot run in the middle of this call.
    if (_pendingSeek) {
        auto replaced = std::move(_pendingSeek);
        _pendingSeek = nullptr;
        RunLoop::main().post([replaced] { replaced(false); });
    }
    _position = seconds;
    if (_playback) {
        // The second argument is true only when neither tolerance is positive.
        _playback->seek(seconds, toleranceBefore <= 0 && toleranceAfter <= 0);
        // A seek after the end plays again from there.
        if (_rate > 0) _playback->play();
    }
    reschedule();
    _pendingSeek = std::move(completion);
    // Tells the posted tasks apart. If seeks 1 and 2 are made before the loop runs, task 1 sees
    // generation 2 and returns, and task 2 reports true. So true means that no later seek replaced
    // this one.
    std::uint64_t generation = ++_seekGeneration;
    std::weak_ptr<AssetPlayer> weak = weak_from_this();
    RunLoop::main().post([weak, generation] {
        auto self = weak.lock();
        if (!self || generation != self->_seekGeneration) return;
        // Taken out before the observers run, so a block that seeks again does not turn this
        // completion into a replaced one.
        auto done = std::move(self->_pendingSeek);
        self->_pendingSeek = nullptr;
        self->fireObservers();
        if (done) done(true);
    });
}

// Cancels each observer's timer and starts new ones only while playing, so it must be called after
// any change of rate, item or status. Intervals count afresh from this call.
void AssetPlayer::reschedule() {
    for (auto& [token, observer] : _observers) {
        if (observer.timer) RunLoop::main().cancel(observer.timer);
        observer.timer = 0;
    }
    if (!advancing()) return;
    std::weak_ptr<AssetPlayer> weak = weak_from_this();
    for (auto& [token, observer] : _observers) {
        // The closure keeps the token, not a reference to the entry, because the entry may be
        // erased before the timer fires.
        TimeObserver id = token;
        auto schedule = std::make_shared<std::function<void()>>();
        // The closure refers to itself weakly: only the pending timer keeps it alive, so a cancelled
        // timer frees it.
        std::weak_ptr<std::function<void()>> itself = schedule;
        *schedule = [weak, id, itself] {
            auto self = weak.lock();
            if (!self) return;
            auto it = self->_observers.find(id);
            if (it == self->_observers.end()) return;
            it->second.block(self->currentTime());
            it = self->_observers.find(id);  // the block may have removed it
            auto next = itself.lock();
            if (it != self->_observers.end() && self->advancing() && next)
                it->second.timer = RunLoop::main().postAfter(it->second.interval, [next] { (*next)(); });
        };
        observer.timer = RunLoop::main().postAfter(observer.interval, [schedule] { (*schedule)(); });
    }
}

void AssetPlayer::reachedEnd() {
    if (!_item) return;
    _position = currentTime();
    // Set directly, not through setRate(), so the playback gets no pause call. It must precede
    // reschedule(), which then leaves the timers stopped.
    _rate = 0;
    reschedule();
    didChangeValueForKey("rate");
    fireObservers();
    auto item = _item;
    NotificationCenter::defaultCenter()->postNotificationName<PlayerItem>(
        AVPlayerItemDidPlayToEndTimeNotification, item);
}

AssetPlayer::TimeObserver AssetPlayer::addPeriodicTimeObserverForInterval(double interval,
                                                                          std::function<void(double)> block) {
    TimeObserver token = _nextObserver++;
    // An interval that is zero, negative or NaN becomes 0.1. A timer of 0 means none is pending.
    _observers[token] = Observer{interval > 0 ? interval : 0.1, std::move(block), 0};
    reschedule();
    return token;
}

void AssetPlayer::removeTimeObserver(TimeObserver token) {
    auto it = _observers.find(token);
    if (it == _observers.end()) return;
    if (it->second.timer) RunLoop::main().cancel(it->second.timer);
    _observers.erase(it);
}

// Walks a copy of the tokens and looks each one up again, so blocks may add or remove observers.
// One added during the round is not called in it, and all blocks get the same time.
void AssetPlayer::fireObservers() {
    std::vector<TimeObserver> tokens;
    for (auto& [token, observer] : _observers) tokens.push_back(token);
    double now = currentTime();
    for (auto token : tokens) {
        auto it = _observers.find(token);
        if (it != _observers.end()) it->second.block(now);
    }
}

// ---- PlayerLayer ----

std::shared_ptr<PlayerLayer> PlayerLayer::create(std::shared_ptr<AssetPlayer> player) {
    auto layer = std::make_shared<PlayerLayer>();
    layer->setPlayer(std::move(player));
    return layer;
}

PlayerLayer::~PlayerLayer() {
    if (_player)
        for (auto token : _tokens) _player->removeObserver(token);
}

void PlayerLayer::setPlayer(std::shared_ptr<AssetPlayer> player) {
    // The observers capture a raw this, so they must be taken off the old player before the tokens
    // are forgotten.
    if (_player)
        for (auto token : _tokens) _player->removeObserver(token);
    _tokens.clear();
    _player = std::move(player);
    if (_player) {
        // The layer is owned by its view; the observers go away with it (see the destructor).
        auto update = [this] { this->update(); };
        _tokens.push_back(_player->addObserver("status", update));
        _tokens.push_back(_player->addObserver("currentItem", update));
        _tokens.push_back(_player->addObserver("currentFrame", update));
    }
    applyGravity();
    // Shows the new player's present frame without waiting for a notification; with a null player
    // it clears the contents.
    update();
}

void PlayerLayer::setVideoGravity(const std::string& gravity) {
    // Any other string falls back to fitting the whole picture inside the layer.
    _gravity = (gravity == AVLayerVideoGravityResizeAspectFill || gravity == AVLayerVideoGravityResize)
                   ? gravity
                   : std::string(AVLayerVideoGravityResizeAspect);
    applyGravity();
}

void PlayerLayer::applyGravity() {
    setContentsGravity(_gravity == AVLayerVideoGravityResize         ? ContentsGravity::Resize
                       : _gravity == AVLayerVideoGravityResizeAspectFill ? ContentsGravity::ResizeAspectFill
                                                                         : ContentsGravity::ResizeAspect);
    // Aspect fill can make the picture larger than the layer, so the overflow has to be clipped.
    setMasksToBounds(true);
    setNeedsDisplay();
}

void PlayerLayer::update() {
    auto frame = _player && _player->currentItem() ? _player->currentFrame() : nullptr;
    if (frame != contents()) setContents(frame);
    bool ready = frame != nullptr;
    // Runs for every new frame, but readyForDisplay is announced only when a frame first appears
    // or the last one goes away.
    if (ready == _ready) return;
    _ready = ready;
    didChangeValueForKey("readyForDisplay");
}

}  // namespace platform

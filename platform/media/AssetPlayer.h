#pragma once
// The media player for the AV player paths: assets with keys loaded asynchronously (probed with FFmpeg off
// the main thread), player items with status, duration and loaded ranges, a player with rate, tolerant
// seeks and periodic time observers, and a player layer with ready-for-display. The player decodes its
// item with MediaPlayback: the picture goes to the player layers, the sound to the platform's audio
// output, and its time follows the Clock. Everything else runs on the main thread.
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/media/KeyValueObservable.h"
#include "platform/media/MediaProbe.h"
#include "platform/ui/Layer.h"

namespace platform {

enum AVKeyValueStatus {
    AVKeyValueStatusUnknown = 0,
    AVKeyValueStatusLoading = 1,
    AVKeyValueStatusLoaded = 2,
    AVKeyValueStatusFailed = 3,
    AVKeyValueStatusCancelled = 4
};
enum AVPlayerItemStatus {
    AVPlayerItemStatusUnknown = 0,
    AVPlayerItemStatusReadyToPlay = 1,
    AVPlayerItemStatusFailed = 2
};
enum AVPlayerStatus { AVPlayerStatusUnknown = 0, AVPlayerStatusReadyToPlay = 1, AVPlayerStatusFailed = 2 };

inline constexpr const char* AVPlayerItemDidPlayToEndTimeNotification =
    "AVPlayerItemDidPlayToEndTimeNotification";
inline constexpr const char* AVLayerVideoGravityResizeAspect = "AVLayerVideoGravityResizeAspect";
inline constexpr const char* AVLayerVideoGravityResizeAspectFill = "AVLayerVideoGravityResizeAspectFill";
inline constexpr const char* AVLayerVideoGravityResize = "AVLayerVideoGravityResize";

struct TimeRange {
    double start = 0;
    double duration = 0;
};

class URLAsset : public std::enable_shared_from_this<URLAsset> {
public:
    static std::shared_ptr<URLAsset> create(const std::string& url);
    const std::string& URL() const { return _url; }
    // Known keys: "duration", "playable", "tracks". The completion runs once on the main thread when every
    // key has loaded or failed (at once, on the next pass, when they are already known).
    void loadValuesAsynchronouslyForKeys(const std::vector<std::string>& keys,
                                         std::function<void()> completion);
    AVKeyValueStatus statusOfValueForKey(const std::string& key, std::string* error = nullptr) const;
    void cancelLoading();
    double duration() const;  // NaN until loaded
    bool isPlayable() const { return _state == State::Loaded && _info.ok; }
    const MediaInfo& info() const { return _info; }

private:
    enum class State { Idle, Loading, Loaded, Cancelled };
    void finished(const MediaInfo& info);
    std::string _url;
    State _state = State::Idle;
    MediaInfo _info;
    std::vector<std::function<void()>> _waiting;
};

class AssetPlayer;
class Image;
class MediaPlayback;

class PlayerItem : public KeyValueObservable, public std::enable_shared_from_this<PlayerItem> {
public:
    static std::shared_ptr<PlayerItem> create(std::shared_ptr<URLAsset> asset);
    static std::shared_ptr<PlayerItem> createWithURL(const std::string& url) {
        return create(URLAsset::create(url));
    }
    const std::shared_ptr<URLAsset>& asset() const { return _asset; }
    AVPlayerItemStatus status() const { return _status; }  // observable: "status"
    const std::string& error() const { return _error; }
    double duration() const;                          // NaN until ready; observable: "duration"
    // What has arrived so far: the whole item for local files, the buffered part of network media while
    // a player decodes it.
    std::vector<TimeRange> loadedTimeRanges() const;  // observable: "loadedTimeRanges"
    Size presentationSize() const;

private:
    friend class AssetPlayer;
    void load();
    void failWhilePlaying(const std::string& error);
    std::shared_ptr<URLAsset> _asset;
    AVPlayerItemStatus _status = AVPlayerItemStatusUnknown;
    std::string _error;
    bool _loading = false;
    const AssetPlayer* _player = nullptr;  // the player decoding it, for the loaded ranges
};

class AssetPlayer : public KeyValueObservable, public std::enable_shared_from_this<AssetPlayer> {
public:
    static std::shared_ptr<AssetPlayer> create(std::shared_ptr<PlayerItem> item = nullptr);
    static std::shared_ptr<AssetPlayer> createWithURL(const std::string& url);
    ~AssetPlayer();

    std::shared_ptr<PlayerItem> currentItem() const { return _item; }  // observable: "currentItem"
    void replaceCurrentItemWithPlayerItem(std::shared_ptr<PlayerItem> item);
    AVPlayerStatus status() const;        // observable: "status"
    float rate() const { return _rate; }  // observable: "rate"
    void setRate(float rate);
    void play() { setRate(1.0f); }
    void pause() { setRate(0.0f); }

    double currentTime() const;
    // Seeks within [0, duration]; the completion runs on the main thread with true, or with false when a
    // later seek replaced this one. Zero tolerances land exactly (decoding forward from the key frame
    // before the target); with tolerance the seek lands on that key frame.
    void seekToTime(double seconds, std::function<void(bool finished)> completion = nullptr);
    void seekToTime(double seconds, double toleranceBefore, double toleranceAfter,
                    std::function<void(bool finished)> completion = nullptr);

    using TimeObserver = std::uint64_t;
    // Calls `block` with the current time every `interval` seconds of Clock time while playing, and when
    // the time jumps (seeks) or the rate changes.
    TimeObserver addPeriodicTimeObserverForInterval(double interval, std::function<void(double)> block);
    void removeTimeObserver(TimeObserver token);

    // The picture decoded last (nullptr before the first); observable: "currentFrame".
    const std::shared_ptr<Image>& currentFrame() const { return _frame; }
    // The time up to which the current item's media has arrived.
    double bufferedUntil() const;

private:
    AssetPlayer() = default;
    void itemStatusChanged();
    void startDecoding();
    void reschedule();
    void reachedEnd();
    void fireObservers();
    bool advancing() const;

    std::shared_ptr<PlayerItem> _item;
    KeyValueObservable::Token _itemToken = 0;
    std::unique_ptr<MediaPlayback> _playback;
    std::shared_ptr<Image> _frame;
    float _rate = 0;
    double _position = 0;
    std::function<void(bool)> _pendingSeek;
    std::uint64_t _seekGeneration = 0;
    struct Observer {
        double interval;
        std::function<void(double)> block;
        std::uint64_t timer = 0;
    };
    std::map<TimeObserver, Observer> _observers;
    TimeObserver _nextObserver = 1;
};

class PlayerLayer : public Layer, public KeyValueObservable {
public:
    static std::shared_ptr<PlayerLayer> create(std::shared_ptr<AssetPlayer> player = nullptr);
    ~PlayerLayer() override;
    std::shared_ptr<AssetPlayer> player() const { return _player; }
    void setPlayer(std::shared_ptr<AssetPlayer> player);
    const std::string& videoGravity() const { return _gravity; }
    // Unknown names select aspect fit, as the platform does.
    void setVideoGravity(const std::string& gravity);
    // True once a picture of the player's current item is shown; observable: "readyForDisplay".
    bool isReadyForDisplay() const { return _ready; }

private:
    void update();
    void applyGravity();
    std::shared_ptr<AssetPlayer> _player;
    std::vector<KeyValueObservable::Token> _tokens;
    std::string _gravity = AVLayerVideoGravityResizeAspect;
    bool _ready = false;
};

}  // namespace platform

#pragma once
// The media player the movie player drives: one object is the asset (loaded asynchronously, playable or
// not), its item (status, duration, loaded range, end of item) and the player (rate, seek, time). Every
// report reaches the listener on the main thread. The player core's adaptor (TFCoreMediaPlayer) is the one
// the program uses; tests may install a scripted one through TFMediaPlayer::factory().
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace platform {
class Image;
}

namespace browser {

class TFMediaPlayerListener {
public:
    virtual ~TFMediaPlayerListener() = default;
    virtual void mediaPlayerStatusChanged(int /*status*/) {}
    virtual void mediaPlayerDurationChanged() {}
    virtual void mediaPlayerRateChanged() {}
    virtual void mediaPlayerDidPlayToEnd() {}
    // A new picture is ready (the first one makes the player ready for display).
    virtual void mediaPlayerPictureChanged() {}
};

class TFMediaPlayer {
public:
    enum Status { StatusUnknown = 0, StatusReadyToPlay = 1, StatusFailed = 2 };
    using Factory = std::function<std::shared_ptr<TFMediaPlayer>()>;

    virtual ~TFMediaPlayer() = default;
    // Makes the player for a new address: the installed factory's, else the player core's adaptor.
    static std::shared_ptr<TFMediaPlayer> make();
    static Factory& factory();

    // Starts loading the address; `done(playable)` runs once on the main thread.
    virtual void loadAsset(const std::string& url, std::function<void(bool playable)> done) = 0;
    // Reports go to this listener (not owned) from now on; a new item reports its status at once.
    virtual void setListener(std::weak_ptr<TFMediaPlayerListener> listener) = 0;

    virtual int status() const = 0;
    // Seconds; not a number while unknown.
    virtual double itemDuration() const = 0;
    virtual double assetDuration() const = 0;
    // Seconds; not a number when there is no time yet.
    virtual double currentTime() const = 0;
    // Start and length of the first loaded range; false when there is none.
    virtual bool loadedTimeRange(double& start, double& length) const = 0;
    virtual float rate() const = 0;
    virtual void setRate(float rate) = 0;
    void play() { setRate(1); }
    void pause() { setRate(0); }
    // Seeks with tolerances in seconds (infinite allowed); `done(finished)` on the main thread.
    virtual void seekToTime(double seconds, double toleranceBefore, double toleranceAfter,
                            std::function<void(bool finished)> done) = 0;
    virtual bool isReadyForDisplay() const = 0;
    // The last picture presented, or null.
    virtual std::shared_ptr<platform::Image> currentPicture() const = 0;
};

}  // namespace browser

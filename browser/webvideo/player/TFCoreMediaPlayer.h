#pragma once
// The movie player's media player over the process-wide player core: loading opens the address in the
// core, the core's parameters give time and duration, seeking and the rate become the core's seek, play
// and pause, presented pictures become images, and the decoded sound is pulled through an audio output
// unit. One adaptor holds the core at a time; a load while another one holds it fails.
#include <atomic>
#include <memory>
#include <mutex>

#include "browser/webvideo/player/TFMediaPlayer.h"

namespace platform {
class AudioOutputUnit;
}

namespace browser {

class TFCoreMediaPlayer : public TFMediaPlayer, public std::enable_shared_from_this<TFCoreMediaPlayer> {
public:
    static std::shared_ptr<TFCoreMediaPlayer> create();
    ~TFCoreMediaPlayer() override;

    void loadAsset(const std::string& url, std::function<void(bool playable)> done) override;
    void setListener(std::weak_ptr<TFMediaPlayerListener> listener) override;
    int status() const override { return _status; }
    double itemDuration() const override;
    double assetDuration() const override;
    double currentTime() const override;
    bool loadedTimeRange(double& start, double& length) const override;
    float rate() const override { return _rate; }
    void setRate(float rate) override;
    void seekToTime(double seconds, double toleranceBefore, double toleranceAfter,
                    std::function<void(bool finished)> done) override;
    bool isReadyForDisplay() const override { return _picture != nullptr; }
    std::shared_ptr<platform::Image> currentPicture() const override { return _picture; }

    // Whether this adaptor holds the core now.
    bool ownsCore() const;
    // The audio unit pulling the core's sound while one exists (tests read what it pulled).
    platform::AudioOutputUnit* audioUnit() const;

    // Called on the main thread by the core's event bridge.
    void coreLoaded();
    void coreFailed(int code);
    void coreFinished();
    void corePicture(std::shared_ptr<platform::Image> picture);
    void coreBuffering(double fraction);

private:
    TFCoreMediaPlayer() = default;
    void releaseCore();

    std::weak_ptr<TFMediaPlayerListener> _listener;
    std::function<void(bool)> _loadDone;
    int _status = StatusUnknown;
    bool _loaded = false;
    bool _remote = false;
    float _rate = 0;
    double _bufferedFraction = 0;
    std::shared_ptr<platform::Image> _picture;
};

}  // namespace browser

#pragma once
// The audio screen's player object: the player interface over the system's audio file player, for local
// files only. The end of playback and decoding errors go to its own delegate; interruptions pause and
// resume it. Main thread only.
#include <memory>
#include <string>

#include "platform/media/AudioPlayer.h"
#include "vexo/player/VXPlayerDelegate.h"

namespace vexo {

class VXPlayBackDelegate {
public:
    virtual ~VXPlayBackDelegate() = default;
    virtual void playerPlaybackDidFinished(VXPlayerDelegate& player) = 0;
    // Whether the delegate takes decoding errors.
    virtual bool respondsToPlayerDecodeError() const { return false; }
    virtual void playerDecodeError(VXPlayerDelegate& player, const std::string& error) {
        (void)player;
        (void)error;
    }
    virtual void playerBeginInterruption(VXPlayerDelegate&) {}
    virtual void playerEndInterruption(VXPlayerDelegate&) {}
};

class VXAudioPlayer : public VXPlayerDelegate,
                      public platform::AudioPlayerDelegate,
                      public std::enable_shared_from_this<VXAudioPlayer> {
public:
    static std::shared_ptr<VXAudioPlayer> create() { return std::make_shared<VXAudioPlayer>(); }

    // A local file replaces the system player and starts playing at once; `state` stays as it was and
    // the start time is left to a later seek. False when the file cannot be played or is not local.
    bool loadMediaFile(const platform::URL& url, bool isLocalFile, double initPlaybackTime) override;
    void play() override;
    void pause() override;
    void stop() override;
    // Stops and drops the system player.
    void close() override;
    void seekTime(double seconds) override;
    double duration() override;
    double currentTime() override;
    std::string url() const override { return _url; }
    void setUrl(const std::string& url) override { _url = url; }
    int32_t state() override { return _state; }
    void setVolume(float volume);

    std::shared_ptr<VXPlayBackDelegate> delegate() const { return _delegate.lock(); }
    void setDelegate(std::weak_ptr<VXPlayBackDelegate> delegate) { _delegate = std::move(delegate); }
    const std::shared_ptr<platform::AudioPlayer>& player() const { return _player; }

    void audioPlayerDidFinishPlaying(platform::AudioPlayer& player, bool successfully) override;
    void audioPlayerDecodeErrorDidOccur(platform::AudioPlayer& player, const std::string& error) override;
    void audioPlayerBeginInterruption(platform::AudioPlayer& player) override;
    void audioPlayerEndInterruption(platform::AudioPlayer& player, unsigned flags) override;

private:
    int32_t _state = 0;
    std::weak_ptr<VXPlayBackDelegate> _delegate;
    std::shared_ptr<platform::AudioPlayer> _player;
    std::string _url;
};

}  // namespace vexo

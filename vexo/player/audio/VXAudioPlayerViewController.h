#pragma once
// The audio screen: a common player screen that plays a local audio file through the audio player object
// and shows its lyrics behind the controls, looked up on the lyric server and highlighted in step with
// playback. Playback goes on while the application is in the background; near the end of the file the
// screen leaves by itself. Main thread only.
#include <cstdint>
#include <memory>

#include "vexo/player/VXPlayerViewController.h"
#include "vexo/player/audio/VXAudioLyrics.h"
#include "vexo/player/audio/VXAudioPlayer.h"

namespace platform {
class Label;
}

namespace vexo {

class VXAudioPlayerView;

class VXAudioPlayerViewController : public VXPlayerViewController,
                                    public VXAudioLyricDelegate,
                                    public VXPlayBackDelegate {
public:
    static std::shared_ptr<VXAudioPlayerViewController> create() {
        return make<VXAudioPlayerViewController>();
    }

    std::shared_ptr<VXPlayerDelegate> player() override { return _audioPlayer; }
    std::shared_ptr<VXPlayerView> playerView() override;
    const std::shared_ptr<VXAudioPlayer>& audioPlayer() const { return _audioPlayer; }
    const std::shared_ptr<VXAudioPlayerView>& audioPlayerView() const { return _audioPlayerView; }
    const std::shared_ptr<VXAudioLyrics>& lyrics() const { return _lyrics; }
    int32_t currentHighlightedLyricLineIndex() const { return _currentHighlightedLyricLineIndex; }
    bool loadLyricFailure() const { return _bLoadLyricFailure; }
    // The lyric failure message, made at the first failure.
    const std::shared_ptr<platform::Label>& errorMessageLabel() const { return _lableErrorMsg; }

    // ---- replaced steps of the common screen ----
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void play() override;
    // Stays at least 3 s before the end and highlights the line of the new time.
    void seekTime(double seconds) override;
    // Only while playing: the common tick, the lyric highlight, the elapsed time and the leave near the end.
    void refreshTimerFired() override;
    void muteButtonAction(platform::Button& sender) override;
    void volumeViewVolumeDidChanged(VXMPVolumeView& view, float volume) override;
    void handleApplicationDidBecomeActiveNotification(const platform::Notification& n) override;
    void handleApplicationWillResignActiveNotification(const platform::Notification& n) override;
    void handleApplicationEnterBackgroundNotification(const platform::Notification& n) override;
    void handleApplicationWillEnterForgroundNotification(const platform::Notification& n) override;
    void willRotateToInterfaceOrientation(platform::InterfaceOrientation to, double duration) override;
    bool decidesOwnRotation() const override { return true; }

    // ---- lyrics ----
    void loadLyric();
    void showLoadLyricFailMsg();
    void adjustLyricPosition();
    void audioLyricRequestLyricForIndexSuccess(VXAudioLyrics& lyrics, bool success) override;

    // ---- player object events ----
    void playerPlaybackDidFinished(VXPlayerDelegate& player) override;

private:
    std::shared_ptr<VXAudioPlayerViewController> audioSelf();
    void updateLyricOffset();
    void applyPlayerVolume();
    void removeFailureMessage();

    bool _bLoadLyricFailure = false;
    std::shared_ptr<platform::Label> _lableErrorMsg;
    std::shared_ptr<VXAudioLyrics> _lyrics;
    std::shared_ptr<VXAudioPlayerView> _audioPlayerView;
    std::shared_ptr<VXAudioPlayer> _audioPlayer;
    int32_t _currentHighlightedLyricLineIndex = kVXLyricNotFound;
};

}  // namespace vexo

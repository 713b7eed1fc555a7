#pragma once
// The component's video screen over the FFmpeg player: it loads the current item, shows "Loading" or the
// buffering text with the download speed while the engine fetches, plays, pauses, seeks and closes with
// the position saved, sizes the picture and fixes the orientation from the first picture, turns player
// errors into messages, passes read positions to the engine, asks for cloud acceleration, and holds the
// item paused without sound while the application is inactive.
#include <atomic>
#include <memory>

#include "vexo/player/VXFFmpegPlayerDelegate.h"
#include "vexo/player/VXPlayerViewController.h"

namespace vexo {

class VXVideoPlayer;
class VXFFmpegPlayerView;

inline constexpr const char* VXNoti_VideoCloseDidFinished = "VXNoti_VideoCloseDidFinished";

class VXFFmpegPlayerViewController : public VXPlayerViewController, public VXFFmpegPlayerDelegate {
public:
    static std::shared_ptr<VXFFmpegPlayerViewController> create();
    VXFFmpegPlayerViewController();
    ~VXFFmpegPlayerViewController() override;

    std::shared_ptr<VXPlayerDelegate> player() override;
    std::shared_ptr<VXPlayerView> playerView() override;
    const std::shared_ptr<VXVideoPlayer>& videoPlayer() const { return _videoPlayer; }
    std::shared_ptr<VXFFmpegPlayerView> ffmpegPlayerView() const { return _ffmpegPlayerView; }

    bool bClose() const { return _bCloseVideo; }
    bool bCloseFinished() const { return _bCloseFinished; }
    bool loadVideoFinished() const { return _bLoadVideoFinished; }
    bool showLoadingWanted() const { return _bShowLoadingView; }
    int contentMode() const { return _contentMode; }
    // The player state recorded when the application last went inactive with an item open.
    static int playerStateWhenResignActive();

    void reloadVideo();
    void closeVideoWithExit(bool exit);
    void closeVideo() { closeVideoWithExit(true); }
    void showLoadingMsg();
    void hideLoadingMsg();
    void updateLoadingViewMessage(const std::string& text);
    // The text the loading indicator shows.
    std::string loadingText() const;
    void changeContentMode() override;
    void UISetOpenGLTexture(uint32_t textureWidth, uint32_t textureHeight, uint32_t frameWidth,
                            uint32_t frameHeight);
    void pauseFinished();
    void playFinished();
    void resetCloudAcceleration();
    bool setCloudAccelerationForRecord(const std::shared_ptr<VXNetDownloadRecord>& record, bool acceleration);

    // ---- replaced steps of the common screen ----
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void loadVideo() override;
    void loadAndPlayCurrentVideo() override { reloadVideo(); }
    void play() override;
    void pause() override;
    void saveCurrentPlaybackTime() override;
    double playbackForward(bool forward) override;
    void playerProgressViewTouchDown(VXPlayerSlider&) override {}
    void playerProgressViewTouchUpInside(VXPlayerSlider& progress) override;
    void refreshTimerFired() override;
    void doneButtonTouchUpInside() override { closeVideo(); }
    void nextButtonTouchUpinside() override;
    void previousButtonTouchUpinside() override;
    void handleApplicationDidBecomeActiveNotification(const platform::Notification& n) override;
    void handleApplicationWillResignActiveNotification(const platform::Notification& n) override;
    void handleApplicationEnterBackgroundNotification(const platform::Notification& n) override;
    void handleApplicationWillEnterForgroundNotification(const platform::Notification& n) override;
    void handleP2PInitCompleteNotification(const platform::Notification& n) override;
    bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation orientation) override;
    void willRotateToInterfaceOrientation(platform::InterfaceOrientation to, double duration) override;
    bool decidesOwnRotation() const override { return true; }
    void willAnimateRotationToInterfaceOrientation(platform::InterfaceOrientation to,
                                                   double duration) override;

    // ---- player object events ----
    void setPrepareTexture(uint32_t textureWidth, uint32_t textureHeight, uint32_t frameWidth,
                           uint32_t frameHeight) override;
    bool respondsToRefreshWithVideoFrameBufferData() const override { return true; }
    void refreshWithVideoFrameBufferData(const AVFrame* frame) override;
    void playbackDidFinish() override;
    void notifySeekPos(int64_t position) override;
    void notifyReadIndex(int64_t position) override;
    void encounterError(const _EMSG* message) override;
    void prepareBuffering(void*) override { _bShowLoadingView = true; }
    void waitNetworkData(void* data) override;
    void updateBufferingProgress(const int32_t* percent) override;
    void resumeFromWaitNetworkData(void* data) override;
    void loadFinished(void* data) override;
    void closeFinished(void* data) override;
    void getDownloadSpeed(int32_t* speed) override;

private:
    std::shared_ptr<VXFFmpegPlayerViewController> ffmpegSelf();
    // Runs on the main run loop while this screen lives.
    void onMain(std::function<void(VXFFmpegPlayerViewController&)> work);
    void setPlayerDelegates();

    std::atomic<bool> _bShowLoadingView{false};
    std::atomic<bool> _bLoadVideoFinished{false};
    std::atomic<bool> _bCloseVideo{false};
    std::atomic<bool> _bCloseFinished{false};
    bool _dropPlayerDelegateAfterClose = false;  // main thread: the screen left while its close ran
    std::atomic<bool> _bResignActive{false};
    std::atomic<bool> _bPlayAfterLoading{false};
    std::atomic<bool> _bRefreshBuffer{false};
    // An error -4 reopened the item during the current load.
    std::atomic<bool> _reopenedAfterOpenFailure{false};
    // Counts the loads, so that a delayed step meant for one load leaves a later one alone.
    std::atomic<unsigned> _loadSerial{0};
    int _contentMode = 0;
    std::atomic<int> _loadingProgress{0};
    std::shared_ptr<VXVideoPlayer> _videoPlayer;
    std::shared_ptr<VXFFmpegPlayerView> _ffmpegPlayerView;
    std::string _loadingText;
};

}  // namespace vexo

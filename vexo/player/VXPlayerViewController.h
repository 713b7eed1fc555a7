#pragma once
// The common full-screen player screen: the one-second tick with the automatic hiding of the controls and
// of the information panel, the touch toggle, seeking by the progress bar and by steps, the volume and
// mute model tied to the system volume, the orientation lock, the loading indicator, moves in the play
// list, the application's state changes, the exit through the dismiss block, and the television
// hand-over. Concrete screens supply the player.
#include <memory>
#include <vector>

#include "vexo/multiscreen/NScreenConnectModel.h"
#include "vexo/multiscreen/NScreenCtrlViewController.h"
#include "vexo/player/VXPlayerMediaRecordsViewController.h"
#include "vexo/player/VXPlayerViewDelegate.h"
#include "vexo/player/common/VXSingleHandPlayerView.h"

namespace platform {
class NavigationController;
class PopoverController;
class Timer;
struct Notification;
}  // namespace platform

namespace kit {
class ProgressOverlay;
}

namespace vexo {

class VXPlayerDelegate;
class VXPlayerView;
class VXNetDownloadRecord;
class VXVideoListViewController;

inline constexpr const char* VXNoti_resumePlay = "VXNoti_resumePlay";
// The user default of the player's volume.
inline constexpr const char* kCurrentVolumeKey = "currentVolume";
inline constexpr const char* kSingleHandKey = "singleHand";
inline constexpr const char* kLastConnectDeviceFile = "/Library/Preferences/lastConnectDevice.dat";

class VXPlayerViewController : public VXPlayerMediaRecordsViewController,
                               public VXPlayerViewDelegate,
                               public NScreenConnectDelegate,
                               public NScreenQuitDelegate,
                               public VXSingleHandPlayerViewDeletate {
public:
    ~VXPlayerViewController() override;

    // The player object; the base has none.
    virtual std::shared_ptr<VXPlayerDelegate> player();
    virtual std::shared_ptr<VXPlayerView> playerView();
    virtual void play();
    virtual void pause();
    virtual void stop();
    virtual void close();
    virtual void loadVideo();
    virtual void loadAndPlayCurrentVideo();
    virtual void seekTime(double seconds);
    // One fast-forward or rewind step; the target.
    virtual double playbackForward(bool forward);
    virtual void saveCurrentPlaybackTime();
    virtual void refreshTimerFired();
    void resetHiddenControlViewTimer() { _controlViewTimer = 5; }
    void setPreviousAndNextButtonState();
    void exitPlayerViewController();
    void createLoadingView();
    std::shared_ptr<kit::ProgressOverlay> loadingView();

    virtual void handleApplicationDidBecomeActiveNotification(const platform::Notification& n);
    virtual void handleApplicationWillResignActiveNotification(const platform::Notification& n);
    virtual void handleApplicationEnterBackgroundNotification(const platform::Notification& n);
    virtual void handleApplicationWillEnterForgroundNotification(const platform::Notification& n);
    virtual void handleP2PInitCompleteNotification(const platform::Notification& n);
    void volumeDidChanged(const platform::Notification& n);
    // The sound button's toggle and a volume chosen on a slider, from whichever control.
    void toggleMute();
    void applyVolume(float volume);

    // ---- view life ----
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation orientation) override;
    void touchesEnded(const platform::TouchSet& touches, platform::Event* event) override;

    // ---- overlay events ----
    void pauseOrPlayButtonTouchUpInside() override;
    void forwardButtonTouchUpInside() override;
    void backwardButtonTouchUpInside() override;
    void nextButtonTouchUpinside() override;
    void previousButtonTouchUpinside() override;
    void smartPlayerInside() override;
    void muteButtonAction(platform::Button& sender) override;
    void volumeViewVolumeDidChanged(VXMPVolumeView& view, float volume) override;
    void lockOrientationButtonAction(platform::Button& sender) override;
    void videoInfoButtonTouchUpInside() override;
    void playerProgressViewTouchDown(VXPlayerSlider& progress) override;
    void playerProgressViewValueDidChange(VXPlayerSlider& progress) override;
    void playerProgressViewTouchUpInside(VXPlayerSlider& progress) override;
    void customPlayerProgressViewTouchUpInside(float fraction) override;
    void doneButtonTouchUpInside() override;
    // One-hand control: buttons 1 pause, 2 play, 3 forward, 4 backward, 5 mute; controls 1 seek, 2 volume.
    void singleHandPlayerViewButtonTouchUpinsde(int code);
    void singleHandPlayerViewProgressControl(int control, float progress);
    void singleHandPlayerViewButtonTouchUpinsde(VXSingleHandPlayerView&, int tag) override {
        singleHandPlayerViewButtonTouchUpinsde(tag);
    }
    void singleHandPlayerViewProgressControl(VXSingleHandPlayerView&, int ring, float progress) override {
        singleHandPlayerViewProgressControl(ring, progress);
    }

    // The one-hand control, placed over the overlay's bottom-right corner (under a right thumb) when the
    // "singleHand" default is 1; none otherwise.
    const std::shared_ptr<VXSingleHandPlayerView>& singleHandPlayerView() const {
        return _singleHandPlayerView;
    }
    void placeSingleHandPlayerView();

    // ---- play-list picker ----
    // On the tablet a 480-point popover from the top bar's right end, pointing up; elsewhere a modal list.
    void showTableViewMovieList();
    void hideTableViewMovieList();
    bool isTableViewMovieListHidden() const;
    // A chosen row: the position is saved, the list hidden, the item closed, and the chosen one played.
    void videoListDidSelectRow(long row);
    const std::shared_ptr<VXVideoListViewController>& videoListViewController() const {
        return _videoListViewController;
    }
    const std::shared_ptr<platform::PopoverController>& videoListPopover() const { return _videoListPopover; }

    // ---- television ----
    void didFinishSearchDevice() override;
    void showPhoneCtrlView();
    void showSmartPlayerSearchView();
    void playClientStatus() override;
    bool respondsToPlayNScreenStatus() const override { return true; }
    void playNScreenStatus(double seconds) override;

    float currentVolume() const { return _currentVolume; }
    void setCurrentVolume(float v) { _currentVolume = v; }
    bool isMute() const { return _bMute; }
    bool bLockScreenOrientaion() const { return _bLockScreenOrientaion; }
    bool bVolumeChangeCozMute() const { return _bVolumeChangeCozMute; }
    bool enterGigScreen() const { return _enterGigScreen; }
    // The refresh tick runs while the screen is shown.
    bool refreshTimerRunning() const { return _refreshTimer != nullptr; }

protected:
    std::shared_ptr<VXPlayerViewController> self();
    // The remote panel of this screen's hand-over is in charge of touches.
    bool televisionHasTouches() const;
    // Starts again the downloads that the hand-over stopped.
    void restartDownloadsAfterTelevision();
    void startDeviceLink();
    void observeNotifications();

    bool _enterGigScreen = false;
    int _playingRecordStateBackup = 0;
    int _controlViewTimer = 0;
    int _videoInfoTimerThreshold = 0;
    bool _bIgnoreVolumeChangeCozExit = false;
    std::shared_ptr<platform::Timer> _refreshTimer;
    std::shared_ptr<kit::ProgressOverlay> _loadingView;
    int _oldStatusBarStyle = 0;
    std::shared_ptr<NScreenCtrlViewController> _nscreenCtrlViewController;
    // The downloads the hand-over stopped, started again at the hand-back.
    std::vector<std::shared_ptr<VXNetDownloadRecord>> _stoppedForTelevision;
    float _currentVolume = 0;
    bool _bMute = false;
    std::shared_ptr<VXSingleHandPlayerView> _singleHandPlayerView;
    // The picker: the list screen, its navigation controller, the popover on the tablet, and the object
    // that serves the list's rows on this screen's behalf.
    class VideoListSource;
    std::shared_ptr<VXVideoListViewController> _videoListViewController;
    std::shared_ptr<platform::NavigationController> _videoListNavigation;
    std::shared_ptr<platform::PopoverController> _videoListPopover;
    std::shared_ptr<VideoListSource> _videoListSource;
    bool _videoListShownModally = false;
    bool _bLockScreenOrientaion = false;
    bool _bVolumeChangeCozMute = false;
};

}  // namespace vexo

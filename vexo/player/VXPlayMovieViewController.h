#pragma once
// The screen that plays a record with the system movie player: a new player for the record's URL at each
// appearance, starting at the stored position with the full-screen controls; for a record that is not on
// the device, a loading overlay with the download speed until the player has loaded; an alert for a
// playback error and a pop at the end; the position saved when the screen leaves.
#include <memory>

#include "platform/ui/AlertView.h"
#include "vexo/player/VXPlayerMediaRecordsViewController.h"

namespace platform {
class MoviePlayerController;
class Timer;
struct Notification;
}  // namespace platform

namespace kit {
class ProgressOverlay;
}

namespace vexo {

// It is the delegate of its playback-error alert, which asks nothing of it.
class VXPlayMovieViewController : public VXPlayerMediaRecordsViewController, public platform::AlertViewDelegate {
public:
    static std::shared_ptr<VXPlayMovieViewController> create() { return make<VXPlayMovieViewController>(); }
    ~VXPlayMovieViewController() override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    void createMoviePlayerControllerWithURL();
    void refreshDownloadSpeedTimer();
    void moviePreloadDidFinish(const platform::Notification& n);
    void allNoti(const platform::Notification& n);
    void moviePlayBackDidFinish(const platform::Notification& n);

    const std::shared_ptr<platform::MoviePlayerController>& moviePlayer() const { return _moviePlayer; }
    const std::shared_ptr<kit::ProgressOverlay>& loadingView() const { return _loadingView; }
    // The overlay's text while it shows, "" while hidden.
    std::string loadingText() const;

private:
    void addObserver4MoviePlayerController();

    std::shared_ptr<platform::MoviePlayerController> _moviePlayer;
    std::shared_ptr<kit::ProgressOverlay> _loadingView;
    std::shared_ptr<platform::Timer> _timer;
    // Set once a player has loaded or decoded; never cleared, so later appearances show no overlay.
    bool _hideLoadingView = false;
};

}  // namespace vexo

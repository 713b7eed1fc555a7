#pragma once
// The panel on native video views. The window and the root view report every view they gain; once the
// user has asked for a page video download in this run, the holder looks in each new view for a player
// (inline "FigPluginView" or full-screen "MPSwipableView", 26 attempts 0.2 s apart), lays the
// download/screenshot panel (tag 1986) over it, slides it in from the right edge and hides it 5 s later.
// A full-screen player stacks over the inline one and gives it back when it goes. The holder also owns the
// download-name dialog, the full-screen screenshot into the photo album, the one-time wizard tips and the
// picture that flies to the download list.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "browser/uikit/LMAlertViewController.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/LayerAnimation.h"

namespace platform {
class Button;
class Image;
class ImageView;
class View;
}  // namespace platform

namespace browser {

class LMVideoPlayerViewHolder : public LMAlertViewControllerDelegate,
                                public platform::LayerAnimationDelegate,
                                public std::enable_shared_from_this<LMVideoPlayerViewHolder> {
public:
    static constexpr unsigned kMaxNameLength = 256;
    static constexpr long kPanelTag = 1986;
    static constexpr int kMaxTries = 26;
    static constexpr double kRetryDelay = 0.2, kSlideDuration = 0.3, kHideDelay = 5.0, kCaptureDelay = 0.1;
    static constexpr const char* kWizardTipsKey = "first_show_video_download_wizard_tips";
    static constexpr long kFlyTag = 1987;
    static constexpr double kFlyDuration = 1.8, kFirstListDelay = 0.5;
    static constexpr const char* kFlyAnimationKey = "animationLayer";
    static constexpr const char* kFirstDownloadKey = "NotVideoFirstDownload";
    static std::shared_ptr<LMVideoPlayerViewHolder> sharedInstance();
    LMVideoPlayerViewHolder();
    ~LMVideoPlayerViewHolder() override;

    // A view joined the window or the root view: a panel is tried on it once a download address is known.
    void videoViewAddPanel(const std::shared_ptr<platform::View>& view);
    // A view is about to leave the window or the root view: when it takes the full-screen player with it,
    // the panel goes and the view under the player becomes current again. Other views leaving (messages,
    // alerts) change nothing.
    void videoViewWillRemove(platform::View* view);
    void tryAddPanelInVideoView(const std::shared_ptr<platform::View>& view);
    std::shared_ptr<platform::View> findOrCreatePanelInView(const std::shared_ptr<platform::View>& view);
    // The panel in `view` (the current video view when null), or null.
    std::shared_ptr<platform::View> findPanelViewInView(const std::shared_ptr<platform::View>& view) const;
    int tryCount() const { return _tryCount; }
    bool isFullScreen() const { return _fullScreen; }

    std::shared_ptr<platform::View> videoView() const { return _videoView; }
    // Null cancels the holder's delayed calls and returns to the view under a closed full-screen player.
    void setVideoView(const std::shared_ptr<platform::View>& view);
    void pushVideoView(const std::shared_ptr<platform::View>& view);
    void popVideoView();
    size_t videoStackDepth() const { return _videoStack.size(); }

    void showWithAnimation(const std::shared_ptr<platform::View>& panel);
    void hiddenWithAnimation(const std::shared_ptr<platform::View>& panel);
    void hiddenPanelWithAnimation(const std::shared_ptr<platform::View>& panel, double delay);
    void showOrHiddenPanel();
    void hiddenVideoPanel();

    // The panel's buttons.
    void downloadVideo();
    void captureVideoScreen();
    void captureScreen();
    void animationSaveCaptureImage(const std::shared_ptr<platform::Image>& image);
    void bounceAnimationStopped();
    const std::shared_ptr<platform::ImageView>& animationView() const { return _animationView; }
    // The picture orientation for an interface orientation: 2 → 1, 3 → 2, 4 → 3, else 0.
    static int UIInterfaceOrientation2UIImageOrientation(int interfaceOrientation);
    // The screen image turned upright for the picture orientation (1 half a turn, 2 a quarter turn
    // counter-clockwise, 3 a quarter turn clockwise).
    static std::shared_ptr<platform::Image> imageWithOrientation(
        const std::shared_ptr<platform::Image>& image, int imageOrientation);

    // The visible page's answer for the video elements at a point of the page (the page script is
    // injected first when the page does not have it yet).
    std::string videoDownloadUrlWithTouchPoint(double x, double y);
    const std::string& jsInjection() const { return _jsInjection; }

    // The download picture (tag 1987, made once per view) flies in `view` from `start` along a curve to
    // `end`, fading and shrinking over 1.8 s, and leaves the view when it lands. The first time ever, the
    // download list opens half a second later from the tool bar's list button.
    void downloadAnimation(const std::shared_ptr<platform::View>& view, platform::Point start,
                           platform::Point end);
    void animationDidStop(platform::LayerAnimation& animation, bool finished) override;

    const std::string& videoTitle() const { return _videoTitle; }
    void setVideoTitle(const std::string& title) { _videoTitle = title; }
    const std::string& downloadUrl() const { return _downloadUrl; }
    void setDownloadUrl(const std::string& url) { _downloadUrl = url; }
    // The download-name dialog: the name starts as videoTitle; confirming queues downloadUrl under the
    // edited name, and an empty name opens the dialog again.
    void showDownloadAlertView();
    const std::shared_ptr<LMAlertViewController>& downloadAlert() const { return _downloadAlert; }
    void lmAlertViewControllerClickedButtonAtIndex(LMAlertViewController& controller, int index) override;

    // The one-time download tips over the main view, their top-right corner at `point`.
    void showDownloadWizardTips(platform::Point point);
    void onFinishedWizardTips();
    void onRotate();
    void dismissDownloadWizardTips();
    const std::shared_ptr<platform::Button>& wizardTipsButton() const { return _wizardButton; }

private:
    std::uint64_t performAfter(double delay, std::function<void(LMVideoPlayerViewHolder&)> call);
    void cancelPendingCalls();
    // The video view's width and height as the panel sees them (turned with the interface in full screen).
    platform::Size placementSize() const;
    void setPlayerBarsHidden(bool hidden);
    void finishCapture();
    void showDownloadListFromListButton();

    int _tryCount = 0;
    std::vector<std::shared_ptr<platform::View>> _videoStack;
    std::shared_ptr<platform::ImageView> _animationView;
    std::shared_ptr<platform::View> _videoView;
    std::string _videoTitle, _downloadUrl, _jsInjection;
    bool _fullScreen = false;
    std::vector<std::uint64_t> _pending;
    std::shared_ptr<LMAlertViewController> _downloadAlert;
    // A capture finishes when both its shrinking picture and the album's answer are done.
    bool _captureAnimating = false;
    std::optional<std::string> _captureError;  // "" saved; set once the album answered
    std::shared_ptr<platform::Button> _wizardButton;
    std::shared_ptr<platform::ImageView> _wizardImage;
    // The flying pictures by their animation's number: a picture leaves its view when the last animation
    // running on it stops (a new flight replaces the old one under the same key and keeps the picture).
    std::uint64_t _lastFlight = 0;
    std::vector<std::pair<std::uint64_t, std::weak_ptr<platform::View>>> _flights;
};

}  // namespace browser

#pragma once
// The holder of a page video's panel, as far as the window and the address bar's download button need it
// until the panel on native video views comes: the video view shown full screen, its panel (the subview
// tagged 1986), the add, find and toggle calls, and the title and address the download dialog is asked for.
#include <memory>
#include <string>

#include "browser/uikit/LMAlertViewController.h"

namespace platform {
class View;
}

namespace browser {

class LMVideoPlayerViewHolder : public LMAlertViewControllerDelegate,
                                public std::enable_shared_from_this<LMVideoPlayerViewHolder> {
public:
    static constexpr unsigned kMaxNameLength = 256;
    static constexpr long kPanelTag = 1986;
    static std::shared_ptr<LMVideoPlayerViewHolder> sharedInstance();

    // A view joined the window or the root view: the panel is offered to it (there is no download address
    // without web-video detection, so nothing is added yet).
    void videoViewAddPanel(const std::shared_ptr<platform::View>& view);
    int panelOffers() const { return _offers; }
    bool isFullScreen() const { return _fullScreen; }
    void setFullScreen(bool fullScreen) { _fullScreen = fullScreen; }
    std::shared_ptr<platform::View> videoView() const { return _videoView.lock(); }
    void setVideoView(const std::shared_ptr<platform::View>& view) { _videoView = view; }
    // The panel in `view` (the holder's video view when null), or null.
    std::shared_ptr<platform::View> findPanelViewInView(const std::shared_ptr<platform::View>& view) const;
    void showOrHiddenPanel();
    int panelToggles() const { return _toggles; }

    const std::string& videoTitle() const { return _videoTitle; }
    void setVideoTitle(const std::string& title) { _videoTitle = title; }
    const std::string& downloadUrl() const { return _downloadUrl; }
    void setDownloadUrl(const std::string& url) { _downloadUrl = url; }
    // The download-name dialog: the name starts as videoTitle; confirming queues downloadUrl under the
    // edited name, and an empty name opens the dialog again.
    void showDownloadAlertView();
    int downloadAlerts() const { return _downloadAlerts; }
    const std::shared_ptr<LMAlertViewController>& downloadAlert() const { return _downloadAlert; }
    void lmAlertViewControllerClickedButtonAtIndex(LMAlertViewController& controller, int index) override;

private:
    int _offers = 0;
    int _toggles = 0;
    int _downloadAlerts = 0;
    std::string _videoTitle, _downloadUrl;
    bool _fullScreen = false;
    std::weak_ptr<platform::View> _videoView;
    std::shared_ptr<LMAlertViewController> _downloadAlert;
};

}  // namespace browser

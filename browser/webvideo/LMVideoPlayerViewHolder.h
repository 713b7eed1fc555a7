#pragma once
// The holder of a page video's panel, as far as the window needs it until web-video playback comes: the
// video view shown full screen, its panel (the subview tagged 1986) and the add, find and toggle calls.
#include <memory>

namespace platform {
class View;
}

namespace browser {

class LMVideoPlayerViewHolder {
public:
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

private:
    int _offers = 0;
    int _toggles = 0;
    bool _fullScreen = false;
    std::weak_ptr<platform::View> _videoView;
};

}  // namespace browser

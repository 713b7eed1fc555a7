#pragma once
// The title bar of the magazine pages: the channel's name as a large button with a drop-down mark, a
// button that adds the channel to the favourite channels, and a thin line under them. Tapping the name
// opens the my-subscription popover (the user's channels, three to a row) that switches channels.
#include <memory>
#include <string>

#include "platform/ui/PopoverController.h"
#include "platform/ui/View.h"

namespace platform {
class Button;
class ImageView;
}  // namespace platform

namespace browser {

class RSSThumbnailTitleView : public platform::View, public platform::PopoverControllerDelegate {
public:
    static std::shared_ptr<RSSThumbnailTitleView> create(const platform::Rect& frame = {}) {
        return make<RSSThumbnailTitleView>(frame);
    }
    ~RSSThumbnailTitleView() override;
    void initWithFrame(const platform::Rect& frame) override;
    void setFrame(const platform::Rect& frame) override;
    void layoutSubviews() override;

    // The name button's title; its width becomes the title's width in system font 32 plus 70.
    void setChannelTitle(const std::string& title);
    const std::string& channelTitle() const { return _channelTitle; }
    // Shows the add button only for a channel that is not selected and not the my-microblog channel.
    void setChannelKey(const std::string& key);
    const std::string& channelKey() const { return _channelKey; }
    void setIsShowLine(bool show);

    void onShowMyChannel();
    void onAddChannel();
    void dismissPopover();
    void handleChannelSelectionCanceled();
    void popoverControllerDidDismissPopover(platform::PopoverController& popover) override;

    double titleButtonWidth() const { return _titleButtonWidth; }
    void setTitleButtonWidth(double width) {
        _titleButtonWidth = width;
        setNeedsLayout();
    }
    const std::shared_ptr<platform::Button>& titleButton() const { return _titleButton; }
    const std::shared_ptr<platform::Button>& addChannelButton() const { return _addChannelButton; }
    const std::shared_ptr<platform::ImageView>& line() const { return _line; }
    const std::shared_ptr<platform::ImageView>& downImageView() const { return _downImageView; }
    const std::shared_ptr<platform::PopoverController>& popoverController() const {
        return _popoverController;
    }

private:
    void showWindowMessage(const std::string& key, long mode, double seconds);

    std::shared_ptr<platform::ImageView> _line;
    std::shared_ptr<platform::View> _titleView;
    std::shared_ptr<platform::Button> _titleButton;
    std::shared_ptr<platform::ImageView> _downImageView;
    std::shared_ptr<platform::Button> _addChannelButton;
    std::shared_ptr<platform::PopoverController> _popoverController;
    std::string _channelKey, _channelTitle;
    double _titleButtonWidth = 0;
    bool _isShowToast = true;
};

}  // namespace browser

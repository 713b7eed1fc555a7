#pragma once
// One channel tile of the my-subscription popover: the channel's picture with a thin grey border and its
// title under it. A touch switches to the channel ("rss_switch_channel", then "dismiss_mySubscription");
// the my-microblog tile asks for a microblog log-in first when no account is signed in.
#include <memory>

#include "browser/microblog/TwitterAuthController.h"
#include "platform/ui/View.h"

namespace platform {
class ImageView;
class Label;
}  // namespace platform

namespace browser {

class ChannelData;

class RSSItemImageView : public platform::View, public TwitterAuthControllerDelegate {
public:
    static std::shared_ptr<RSSItemImageView> create(const platform::Rect& frame = {}) {
        return make<RSSItemImageView>(frame);
    }
    void initWithFrame(const platform::Rect& frame) override;
    void layoutSubviews() override;
    void setItemImageView(std::shared_ptr<ChannelData> channel);
    const std::shared_ptr<ChannelData>& channelData() const { return _channelData; }
    const std::shared_ptr<platform::ImageView>& imageView() const { return _imageView; }
    const std::shared_ptr<platform::Label>& titleLabel() const { return _titleLabel; }
    const std::shared_ptr<TwitterAuthController>& authController() const { return _authController; }
    // Not retained; the tile never calls it.
    std::shared_ptr<void> delegate() const { return _delegate.lock(); }
    void setDelegate(std::weak_ptr<void> delegate) { _delegate = std::move(delegate); }

    void touchesBegan(const platform::TouchSet& touches, platform::Event* event) override;
    void touchesEnded(const platform::TouchSet&, platform::Event*) override {}
    void touchesCancelled(const platform::TouchSet&, platform::Event*) override {}
    // Posts the switch to the tile's channel and closes the popovers.
    void afterToucheDealWith();

    void twitterAuthControllerDidCanceled(TwitterAuthController& controller) override;
    void twitterAuthControllerAuthSucceeded(TwitterAuthController& controller) override;
    void twitterAuthControllerAuthFailed(TwitterAuthController& controller,
                                         const std::string& message) override;

private:
    std::shared_ptr<platform::ImageView> _imageView;
    std::shared_ptr<platform::Label> _titleLabel;
    std::shared_ptr<ChannelData> _channelData;
    std::shared_ptr<TwitterAuthController> _authController;
    std::weak_ptr<void> _delegate;
};

}  // namespace browser

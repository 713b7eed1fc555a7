/*
 * A channel is put into the tile with setItemImageView, and a touch-down then acts on it at once,
 * without waiting for the finger to lift. The touch either goes straight to afterToucheDealWith or
 * first opens a log-in controller, whose success callback comes back to the same method.
 * Cancelling or failing the log-in closes the controller and posts no switch. _channelData links
 * these steps: while it is null a touch does nothing.
 */
#include "browser/reader/views/RSSItemImageView.h"

#include "browser/microblog/DataProvider.h"
#include "browser/subscribe/ChannelData.h"
#include "platform/base/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/StringDrawing.h"

namespace browser {

void RSSItemImageView::initWithFrame(const platform::Rect& frame) {
    View::initWithFrame(frame);
    _imageView = platform::ImageView::create({17.5, 13, 60, 60});
    _imageView->layer().setBorderWidth(1);
    _imageView->layer().setBorderColor(platform::Color::rgb255(207, 207, 207));
    addSubview(_imageView);
    _titleLabel = platform::Label::create();
    _titleLabel->setFont(platform::Font::systemFontOfSize(14));
    _titleLabel->setTextAlignment(platform::TextAlignment::Center);
    _titleLabel->setBackgroundColor(platform::Color::clearColor());
    addSubview(_titleLabel);
    setMultipleTouchEnabled(true);
    setExclusiveTouch(true);
}

// Keeps the label's present width and only centres it: in a tile 95 wide, a label of 95 gets x = 0
// and one of 55 gets x = 20.
void RSSItemImageView::layoutSubviews() {
    _imageView->setFrame({17.5, 13, 60, 60});
    const double width = _titleLabel->frame().size.width;
    _titleLabel->setFrame({(frame().size.width - width) / 2, 78, width, 20});
}

void RSSItemImageView::setItemImageView(std::shared_ptr<ChannelData> channel) {
    _channelData = std::move(channel);
    // A null channel is stored, which makes touches do nothing, but the picture and title stay as
    // they were.
    if (!_channelData) return;
    auto picture = _channelData->thumbImage();
    if (!picture)
        picture = platform::Image::imageNamed(
            "ReaderLibraryResources.bundle/Images/default_thumb_channel_image.png");
    _imageView->setImage(picture);
    _titleLabel->setText(_channelData->title);
    _titleLabel->setFrame({0, 73, frame().size.width, 20});
}

void RSSItemImageView::touchesBegan(const platform::TouchSet&, platform::Event*) {
    if (!_channelData) return;
    platform::log::debug("channelData.type {}", _channelData->type);
    if (_channelData->type == 2 && !microblog::DataProvider::isSinaWeiboAuthorized()) {
        // Held in a member so that the controller outlives this call; the switch is left to the
        // success callback.
        _authController = TwitterAuthController::create();
        _authController->setDelegate(std::static_pointer_cast<RSSItemImageView>(sharedView()));
        _authController->show();
        return;
    }
    afterToucheDealWith();
}

void RSSItemImageView::afterToucheDealWith() {
    auto center = platform::NotificationCenter::defaultCenter();
    auto self = sharedView();
    platform::Notification change;
    change.name = "rss_switch_channel";
    change.sender = self.get();
    change.object = self;
    change.objectType = std::type_index(typeid(platform::View));
    change.setUserObject("key_rss_switch_channel", _channelData);
    center->postNotification(change);
    center->postNotificationName("dismiss_mySubscription", self);
}

// Posts _channelData as it is when the log-in ends, not as it was at the touch, so the tile must
// still hold the touched channel by then.
void RSSItemImageView::twitterAuthControllerAuthSucceeded(TwitterAuthController& controller) {
    afterToucheDealWith();
    controller.dismiss();
}

void RSSItemImageView::twitterAuthControllerDidCanceled(TwitterAuthController& controller) {
    controller.dismiss();
}

void RSSItemImageView::twitterAuthControllerAuthFailed(TwitterAuthController& controller,
                                                       const std::string&) {
    controller.dismiss();
}

}  // namespace browser

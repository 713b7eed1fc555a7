/*
 * Shows a channel's picture centred at its own size, with a coloured rim and a badge placed
 * relative to it. setChannel fills the subviews and requests a layout, which derives each frame
 * from the picture's size. A later change of the subscribed state only recolours the rim. The
 * subviews are made in initWithFrame, so it must run before the other calls.
 */
#include "browser/subscribe/views/ChannelIconView.h"

#include <cmath>

#include "browser/subscribe/views/SubscribeImages.h"

namespace browser {

platform::Color ChannelIconView::frameColor(bool selected) {
    return selected ? platform::Color::rgb255(76, 169, 14) : platform::Color::lightGrayColor();
}

void ChannelIconView::initWithFrame(const platform::Rect& frame) {
    platform::View::initWithFrame(frame);
    _bgView = platform::View::create();
    _bgView->setBackgroundColor(platform::Color::lightGrayColor());
    // Added before the picture, so the picture covers it and only the rim stays visible.
    addSubview(_bgView);
    _img = platform::ImageView::create();
    _img->setBackgroundColor(platform::Color::redColor());
    addSubview(_img);
    _weiBoFlag = platform::ImageView::create();
    _weiBoFlag->setImage(subscribeImage("channellist_weibo.png"));
    // Gives the badge the size that layoutSubviews later reads back and keeps.
    _weiBoFlag->sizeToFit();
    _weiBoFlag->setHidden(true);
    addSubview(_weiBoFlag);
    setNeedsLayout();
}

void ChannelIconView::setChannel(std::shared_ptr<ChannelData> channel) {
    _channel = std::move(channel);
    if (!_channel) return;
    _bgView->setBackgroundColor(frameColor(_channel->isSelected));
    auto thumb = _channel->thumbImage();
    _img->setImage(thumb ? thumb : subscribeImage("default_thumb_channel_image.png"));
    _weiBoFlag->setHidden(_channel->type != kChannelTypeMicroblog);
    setNeedsLayout();
}

void ChannelIconView::layoutSubviews() {
    platform::View::layoutSubviews();
    platform::Size size = _img->image() ? _img->image()->size() : platform::Size{};
    platform::Rect b = bounds();
    // In bounds of 100 x 100, a 60 x 40 picture lands at (20, 30) and the rim view at (19, 29)
    // with 62 x 42. A 20 x 20 badge is then centred on the rim's top-right corner, at (71, 19).
    _img->setFrame(platform::Rect((b.width() - size.width) / 2, (b.height() - size.height) / 2, size.width,
                                  size.height));
    platform::Rect f = _img->frame();
    _bgView->setFrame(platform::Rect(f.x() - 1, f.y() - 1, f.width() + 2, f.height() + 2));
    platform::Rect g = _bgView->frame();
    platform::Rect badge = _weiBoFlag->frame();
    _weiBoFlag->setFrame(platform::Rect(g.x() + g.width() - badge.width() / 2, g.y() - badge.height() / 2,
                                        badge.width(), badge.height()));
}

void ChannelIconView::handleChannelUpdate(const ChannelData& channel) {
    // Compares addresses, not keys: an update for another object, even an equal copy, is ignored.
    if (_channel.get() != &channel) return;
    _bgView->setBackgroundColor(frameColor(channel.isSelected));
    setNeedsDisplay();
}

platform::Value ChannelIconView::getChannelInfo() const {
    if (!_channel) return platform::Value::dictionary();
    return platform::Value::dictionary(
        {{"title", _channel->title}, {"icon", _channel->imageURL}, {"channel", _channel->key}});
}

}  // namespace browser

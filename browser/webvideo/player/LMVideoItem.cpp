/*
 * Builds video items and fills in their pictures. The short factories all go through the
 * seven-argument one, which sets the fields, installs the placeholder and then starts the picture
 * download. The download's completion swaps the picture in later, so image() can change after the
 * factory has returned. Separately, setting a source icon draws the strip with the site's icon and
 * name and stores it for the player screen.
 */
#include "browser/webvideo/player/LMVideoItem.h"

#include <cmath>

#include "browser/webvideo/player/TFPlayerImages.h"
#include "platform/foundation/URLConnection.h"
#include "platform/foundation/URLRequest.h"
#include "platform/ui/Font.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"

namespace browser {

std::shared_ptr<LMVideoItem> LMVideoItem::itemWithTitle(const std::string& title, const std::string& imgUrl,
                                                        const std::string& playUrl, const std::string& siteUrl,
                                                        const std::string& kestoUrl, int32_t type,
                                                        const std::string& source) {
    // The constructor is private, so make_shared cannot reach it. The shared_ptr must exist before
    // startPictureDownload runs, because weak_from_this gives an empty pointer until then.
    std::shared_ptr<LMVideoItem> item(new LMVideoItem());
    item->_title = title;
    item->_imgUrl = imgUrl;
    item->_playUrl = playUrl;
    item->_siteUrl = siteUrl;
    item->_kestoUrl = kestoUrl;
    item->_type = type;
    item->_source = source;
    item->_image = TFPlayerImage("TFMoviePlayer.bundle/play.png");
    item->startPictureDownload();
    return item;
}

std::shared_ptr<LMVideoItem> LMVideoItem::itemWithTitle(const std::string& title, const std::string& playUrl) {
    // Passes type 1, while the two factories below pass 0.
    return itemWithTitle(title, "", playUrl, "", "", 1, "");
}

std::shared_ptr<LMVideoItem> LMVideoItem::itemWithTitlePlayUrl(const std::string& title, const std::string& playUrl,
                                                               const std::string& kestoUrl) {
    return itemWithTitle(title, "", playUrl, "", kestoUrl, 0, "");
}

std::shared_ptr<LMVideoItem> LMVideoItem::itemWithTitleSiteUrl(const std::string& title, const std::string& siteUrl,
                                                               const std::string& kestoUrl) {
    return itemWithTitle(title, "", "", siteUrl, kestoUrl, 0, "");
}

void LMVideoItem::startPictureDownload() {
    // With no picture address no request begins, the downloading flag stays false and the
    // placeholder remains.
    if (_imgUrl.empty()) return;
    _downloading = true;
    // The fetch completes on this (the main) thread; an item released meanwhile hears nothing.
    std::weak_ptr<LMVideoItem> weak = weak_from_this();
    platform::URLConnection::sendAsynchronousRequest(
        platform::URLRequest::requestWithURL(_imgUrl), nullptr,
        [weak](std::shared_ptr<const platform::URLResponse>, std::optional<platform::Data> data,
               std::optional<platform::Error>) {
            auto self = weak.lock();
            if (!self) return;
            // Cleared before the data is checked, so a failed download also counts as finished.
            self->_downloading = false;
            if (!data) return;
            // Bytes that do not decode leave the current picture in place. A decoded one replaces
            // whatever is there, including a picture given through setImage in the meantime.
            if (auto picture = platform::Image::imageWithData(*data)) self->_image = picture;
        });
}

void LMVideoItem::setSourceIcon(std::shared_ptr<platform::Image> icon) {
    _sourceIcon = std::move(icon);
    // The strip is drawn once, here, from the _source of this moment. Call setSource first, since
    // changing the name later does not redraw it.
    _sourceImage = compositeSourceImage();
}

std::shared_ptr<platform::Image> LMVideoItem::compositeSourceImage() const {
    auto label = platform::Label::create();
    label->setText("来源: ");
    label->setFont(platform::Font::boldSystemFontOfSize(16));
    label->setTextColor(platform::Color::whiteColor());
    label->setBackgroundColor(platform::Color::clearColor());
    label->sizeToFit();
    // Moves the label to the origin and keeps the size that sizeToFit has just measured; the icon
    // and name are placed from its right edge.
    label->setFrame({0, 0, label->frame().width(), label->frame().height()});

    auto icon = platform::ImageView::create();
    icon->setImage(_sourceIcon);
    icon->setContentMode(platform::ContentMode::ScaleAspectFill);
    // Without an icon the size is zero, but both gaps of 5 remain, so the name starts 10 after the
    // label.
    const platform::Size iconSize = _sourceIcon ? _sourceIcon->size() : platform::Size{};
    icon->setFrame({label->frame().maxX() + 5, 3, iconSize.width, iconSize.height});

    auto name = platform::Label::create();
    name->setText(_source);
    name->setFont(platform::Font::boldSystemFontOfSize(14));
    name->setTextColor(platform::Color::whiteColor());
    name->setBackgroundColor(platform::Color::clearColor());
    name->sizeToFit();
    // Continues the row: with a label 50 wide and an icon 16 wide, the icon spans 55 to 71 and the
    // name starts at 76.
    name->setFrame({icon->frame().maxX() + 5, 3, name->frame().width(), name->frame().height()});

    // The right edge of the name gives the width, cut to a whole number, so 120.6 becomes 120. The
    // height comes from the first label alone; the icon and name, set 3 lower, do not enlarge it.
    const double width = std::trunc(name->frame().maxX());
    const double height = std::trunc(label->frame().height());
    auto container = platform::View::create({0, 0, width, height});
    container->setBackgroundColor(platform::Color::clearColor());
    container->addSubview(label);
    container->addSubview(icon);
    container->addSubview(name);
    return container->snapshotImage(platform::Screen::mainScreen()->scale());
}

}  // namespace browser

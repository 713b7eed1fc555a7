/*
 * Builds one movie poster from stacked subviews, loads its picture in the background and lays
 * everything out in a large or a small form. setImageType chooses the form and layoutSubviews
 * reads it, so a change of type asks for a new layout. setVideoItem replaces picture, link and
 * title together, and the stored link is what touchesEnded later posts. The running download is
 * kept in _download so that the next item, or clearVideoItem, can cancel it.
 */
#include "browser/moviepage/VideoItemView.h"

#include "kit/ImageDownloader.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Touch.h"

namespace browser {

namespace {

// The result can be null when the bundle lacks the picture, so callers that need its size check it
// first.
std::shared_ptr<platform::Image> movieImage(const char* name) {
    return platform::Image::imageNamed(std::string("VideoResources.bundle/Images/") + name);
}

}  // namespace

void VideoItemView::initWithFrame(const platform::Rect& frame) {
    platform::View::initWithFrame(frame);
    _backgroudImageView = platform::ImageView::create();
    _videoIcon = platform::ImageView::create();
    auto icon = movieImage("movie_default.png");
    _videoIcon->setImage(icon);
    // layoutSubviews takes the icon's size back from this frame and only moves it, so the size has
    // to be set here.
    if (icon) _videoIcon->setFrame(platform::Rect(platform::Point{}, icon->size()));
    _posterView = platform::ImageView::create();
    _indicatorView = platform::ActivityIndicatorView::withStyle(platform::ActivityIndicatorViewStyle::White);
    _videoTitle = platform::Label::create();
    _videoTitle->setTextColor(platform::Color::colorWithWhite(1));
    _videoTitle->setTextAlignment(platform::TextAlignment::Center);
    // The order is the stacking order: the default icon lies under the poster and shows until a
    // picture covers it, and the title lies on top of the poster, which the small form relies on.
    for (const auto& view : {std::static_pointer_cast<platform::View>(_backgroudImageView),
                             std::static_pointer_cast<platform::View>(_videoIcon),
                             std::static_pointer_cast<platform::View>(_posterView),
                             std::static_pointer_cast<platform::View>(_indicatorView),
                             std::static_pointer_cast<platform::View>(_videoTitle)})
        addSubview(view);
    // Touches _backgroudImageView, so it can run only after the subviews exist.
    setImageType(0);
}

void VideoItemView::setImageType(int type) {
    _imageType = type;
    _backgroudImageView->setImage(movieImage(type == 0 ? "movie_pic_bg.png" : "movie_picbg_small.png"));
    setNeedsLayout();
}

void VideoItemView::startRefresh() {
    if (!_indicatorView->isAnimating()) _indicatorView->startAnimating();
}

void VideoItemView::stopRefresh() {
    if (_indicatorView->isAnimating()) _indicatorView->stopAnimating();
}

void VideoItemView::setVideoItem(const std::optional<ContentItem>& item) {
    if (!item) return;
    // Posters are reused for other channels. Without the cancel, a slow download for the former
    // item could still put its picture over the new one.
    if (_download) _download->cancel();
    // Uncovers the default icon until the new picture arrives, or for good if the item has no
    // image address.
    _posterView->setImage(nullptr);
    // The callback holds the image view weakly, so a pending download does not keep it alive and a
    // late result for a destroyed view is dropped.
    std::weak_ptr<platform::ImageView> poster = _posterView;
    if (item->image_url && !item->image_url->empty())
        _download = kit::ImageDownloader::shared().download(*item->image_url,
                                                            [poster](auto image, const std::string&) {
                                                                if (auto view = poster.lock(); view && image)
                                                                    view->setImage(image);
                                                            });
    // A missing address becomes an empty link, which touchesEnded takes as nothing to open.
    _videoLink = item->url.value_or("");
    _videoTitle->setText(item->title.value_or(""));
    stopRefresh();
    setNeedsLayout();
}

void VideoItemView::clearVideoItem() {
    if (_download) _download->cancel();
    _download.reset();
    _posterView->setImage(nullptr);
    _videoLink.clear();
    _videoTitle->setText("");
}

void VideoItemView::layoutSubviews() {
    platform::View::layoutSubviews();
    platform::Size iconSize = _videoIcon->frame().size;
    // Large form. With the fallback size of 176 by 240 the background's centre is (74, 120), so
    // the 150 by 219 poster starts at x = 74 + 1 - 75 = 0 and y = 120 - 109.5 = 10.5. The shift of
    // -14 lets the background's border hang out to the left of the poster.
    if (_imageType == 0) {
        auto image = _backgroudImageView->image();
        platform::Size bg = image ? image->size() : platform::Size{176, 240};
        platform::Rect background(-14, 0, bg.width, bg.height);
        _backgroudImageView->setFrame(background);
        platform::Point center = background.center();
        _posterView->setFrame(platform::Rect(center.x + 1 - 75, center.y - 219 / 2.0, 150, 219));
        _videoIcon->setFrame(platform::Rect(center.x - iconSize.width / 2, center.y - iconSize.height / 2,
                                            iconSize.width, iconSize.height));
        _indicatorView->setCenter(center);
        _videoTitle->setFrame(platform::Rect(background.x(), background.maxY() + 8, background.width(), 20));
        _videoTitle->setBackgroundColor(platform::Color::clearColor());
    } else {
        // Small form with fixed sizes: the centre is (62, 81.5), which puts the poster at (5, 5)
        // with an even border of 5. The title covers the poster's lowest 20 points, from y = 138
        // to 158, hence its half-dark background.
        platform::Rect background(0, 0, 124, 163);
        _backgroudImageView->setFrame(background);
        platform::Point center = background.center();
        platform::Rect poster(center.x - 57, center.y - 76.5, 114, 153);
        _posterView->setFrame(poster);
        _videoIcon->setFrame(platform::Rect(center.x - iconSize.width / 2, center.y - iconSize.height / 2,
                                            iconSize.width, iconSize.height));
        _indicatorView->setCenter(center);
        _videoTitle->setFrame(platform::Rect(poster.x(), poster.maxY() - 20, poster.width(), 20));
        _videoTitle->setBackgroundColor(platform::Color::rgba(0, 0, 0, 0.6));
    }
}

void VideoItemView::touchesEnded(const platform::TouchSet& touches, platform::Event* event) {
    platform::View::touchesEnded(touches, event);
    if (touches.empty() || _videoLink.empty()) return;
    platform::Point at = touches.front()->locationInView(this);
    // A touch that began here may end elsewhere; dragging off the poster therefore opens nothing.
    if (!bounds().containsPoint(at)) return;
    auto self = std::static_pointer_cast<VideoItemView>(sharedView());
    platform::NotificationCenter::defaultCenter()->postNotificationName(
        kOpenVideoLinkNotification, self, platform::Value::dictionary({{"videoLink", _videoLink}}));
}

}  // namespace browser

#include "browser/reader/detail/RSSWeiboPageSetImageView.h"

#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Color.h"
#include "platform/ui/Image.h"
#include "platform/ui/Layer.h"

namespace browser {

void RSSWeiboPageSetImageView::initWithFrame(const platform::Rect& frame) {
    WeiboPageSetImageView::initWithFrame(frame);
    setBackgroundColor(platform::Color(236 / 255.0, 236 / 255.0, 236 / 255.0, 1));
    layer().setBorderWidth(3);
    layer().setBorderColor(platform::Color::whiteColor());
    _activityView = platform::ActivityIndicatorView::withStyle(platform::ActivityIndicatorViewStyle::Gray);
    addSubview(_activityView);
}

void RSSWeiboPageSetImageView::setStrUrl(const std::string& url) {
    if (_activityView) _activityView->startAnimating();
    UrlImageView::setStrUrl(url);
}

void RSSWeiboPageSetImageView::showImage(std::shared_ptr<platform::Image> image) {
    if (!image) return;
    // Every picture handed in is cut to the box when the view scales, and shown as it came otherwise.
    setNeedHandle(_bNeedScale);
    WeiboPageSetImageView::showImage(std::move(image));
    // The picture has arrived: the view answers taps and the indicator goes, even while the cut runs.
    setUserInteractionEnabled(true);
    if (_activityView) {
        _activityView->stopAnimating();
        _activityView->removeFromSuperview();
        _activityView.reset();
    }
}

void RSSWeiboPageSetImageView::layoutSubviews() {
    platform::Size size = bounds().size;
    if (_activityView) _activityView->setFrame({size.width / 2 - 10, size.height / 2 - 10, 20, 20});
}

void RSSWeiboPageSetImageView::touchesEnded(const platform::TouchSet& touches, platform::Event* event) {
    (void)touches;
    (void)event;
    if (auto d = _delegate.lock()) d->imageClickedWithUrl(strUrl());
}

}  // namespace browser

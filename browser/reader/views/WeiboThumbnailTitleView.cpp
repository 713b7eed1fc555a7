#include "browser/reader/views/WeiboThumbnailTitleView.h"

#include "browser/microblog/StringAdditions.h"
#include "browser/microblog/WeiboModels.h"
#include "browser/reader/Article.h"
#include "browser/reader/views/UrlImageView.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"

namespace browser {
namespace {

constexpr double kAvatarSide = 40;

std::shared_ptr<platform::Label> headerLabel() {
    auto label = platform::Label::create();
    label->setFont(platform::Font::systemFontOfSize(14));
    label->setTextColor(platform::Color::grayColor());
    label->setBackgroundColor(platform::Color::clearColor());
    return label;
}

}  // namespace

void WeiboThumbnailTitleView::initWithFrame(const platform::Rect& frame) {
    platform::View::initWithFrame(frame);
    setBackgroundColor(platform::Color::clearColor());
    _photoImageView = UrlImageView::create({0, 0, kAvatarSide, kAvatarSide});
    _photoImageView->setShowBusy(true);
    addSubview(_photoImageView);
    _nameLabel = headerLabel();
    _nameLabel->setLineBreakMode(platform::LineBreakMode::TailTruncation);
    addSubview(_nameLabel);
    _timeLabel = headerLabel();
    addSubview(_timeLabel);
}

std::optional<std::string> WeiboThumbnailTitleView::displayTime(
    const std::optional<std::string>& serviceDate) {
    return microblog::intervalSinceNow(serviceDate);
}

void WeiboThumbnailTitleView::setArticle(const std::shared_ptr<Article>& article) {
    if (!article) return;
    const auto& profile = article->profile;
    std::string name;
    if (article->retweet) {
        name = (profile && profile->name ? *profile->name : std::string()) + "  转发";
    } else if (article->author && !article->author->empty()) {
        name = *article->author;
    } else if (profile && profile->name) {
        name = *profile->name;
    }
    _nameLabel->setText(name);
    _timeLabel->setText(displayTime(article->created_date).value_or(std::string()));
    if (profile && profile->profile_image_url) _photoImageView->setStrUrl(*profile->profile_image_url);
    setNeedsLayout();
}

void WeiboThumbnailTitleView::layoutSubviews() {
    const platform::Size size = bounds().size;
    const double b = (size.height - kAvatarSide) / 2;
    _photoImageView->setFrame({0, b, kAvatarSide, kAvatarSide});
    _nameLabel->setFrame({45, b, 500, 100});
    _nameLabel->sizeToFit();
    _timeLabel->sizeToFit();
    const platform::Rect name = _nameLabel->frame();
    const platform::Size time = _timeLabel->frame().size;
    if (size.width > name.origin.x + name.size.width + 5 + time.width)
        _timeLabel->setFrame({name.origin.x + name.size.width + 5, b, time.width, time.height});
    else
        _timeLabel->setFrame({name.origin.x, b + 5 + name.size.height, time.width, time.height});
}

}  // namespace browser

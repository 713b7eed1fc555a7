#include "browser/reader/views/RSSThumbnailPageCellStory.h"

#include "browser/reader/Article.h"
#include "browser/reader/views/PictureCaption.h"
#include "browser/reader/views/UrlImageView.h"
#include "browser/shell/categories/DateHelper.h"
#include "platform/base/Log.h"
#include "platform/ui/Color.h"
#include "platform/ui/Label.h"

namespace browser {
namespace {

constexpr double kBarHeight = 30;

std::shared_ptr<platform::Label> captionLabel() {
    auto label = platform::Label::create();
    label->setFont(platform::Font::systemFontOfSize(16));
    label->setTextColor(platform::Color::whiteColor());
    label->setTextAlignment(platform::TextAlignment::Left);
    label->setBackgroundColor(platform::Color::clearColor());
    return label;
}

std::string rectText(const platform::Rect& r) {
    return "{{" + std::to_string(r.origin.x) + ", " + std::to_string(r.origin.y) + "}, {" +
           std::to_string(r.size.width) + ", " + std::to_string(r.size.height) + "}}";
}

}  // namespace

std::shared_ptr<RSSThumbnailPageCellStory> RSSThumbnailPageCellStory::create(const platform::Rect& frame,
                                                                             const std::shared_ptr<Article>& article) {
    auto story = make<RSSThumbnailPageCellStory>(frame);
    story->build();
    if (article) story->loadInfoWithArtical(*article);
    return story;
}

void RSSThumbnailPageCellStory::build() {
    const platform::Size size = bounds().size;
    _storyPicImageView = UrlImageView::create({0, 0, size.width, size.height});
    _storyPicImageView->setContentMode(platform::ContentMode::ScaleAspectFill);
    _storyPicImageView->setClipsToBounds(true);
    addSubview(_storyPicImageView);
    _infoBackgroundView = platform::View::create({0, size.height - kBarHeight, size.width, kBarHeight});
    _infoBackgroundView->setBackgroundColor(platform::Color::blackColor());
    _infoBackgroundView->setAlpha(0.5);
    addSubview(_infoBackgroundView);
    _titleLabel = captionLabel();
    _titleLabel->setAdjustsFontSizeToFitWidth(false);
    _infoBackgroundView->addSubview(_titleLabel);
    _dateLabel = captionLabel();
    _infoBackgroundView->addSubview(_dateLabel);
}

void RSSThumbnailPageCellStory::loadInfoWithArtical(const Article& article) {
    const std::string picture = article.images && !article.images->empty() ? article.images->front()->imgUrl() : "";
    platform::log::info("{}", picture);
    platform::log::info("{}", article.title.value_or(""));
    platform::log::info("{}", article.pubDate ? DateHelper::stringWithFormat(*article.pubDate, "yyyy-MM-dd HH:mm:ss")
                                              : std::string());
    setThumbPageStoryPic(picture);
    setThumbPageTitle(article.title);
    setThumbPageDate(article.pubDate);
    setThumbPageFrame(frame());
}

void RSSThumbnailPageCellStory::setThumbPageStoryPic(const std::string& url) { _storyPicImageView->setStrUrl(url); }

void RSSThumbnailPageCellStory::setThumbPageTitle(const std::optional<std::string>& title) {
    if (!title || *title == _titleLabel->text()) return;
    _titleLabel->setText(*title);
    _titleLabel->setFont(platform::Font::systemFontOfSize(16));
    _titleLabel->setTextColor(platform::Color::whiteColor());
    _titleLabel->setAdjustsFontSizeToFitWidth(false);
}

void RSSThumbnailPageCellStory::setThumbPageDate(const std::optional<platform::Date>& date) {
    if (!date) return;
    _dateLabel->setText(DateHelper::stringWithFormat(*date, "yyyy/MM/dd HH:mm:ss"));
}

void RSSThumbnailPageCellStory::setThumbPageFrame(const platform::Rect& frame) {
    const double w = frame.size.width;
    const double h = frame.size.height;
    _storyPicImageView->setFrame({0, 0, w, h});
    _infoBackgroundView->setFrame({0, h - kBarHeight, w, kBarHeight});
    platform::log::info("_storyPicImageView:{}", rectText(_storyPicImageView->frame()));
    platform::log::info("_infoBackgroundView:{}", rectText(_infoBackgroundView->frame()));
    layoutPictureCaption(_titleLabel.get(), _dateLabel.get(), w, h);
}

void RSSThumbnailPageCellStory::layoutSubviews() { setThumbPageFrame(frame()); }

}  // namespace browser

#include "browser/reader/views/RSSThumbnailPagePictureCell.h"

#include <algorithm>

#include "browser/reader/Article.h"
#include "browser/reader/views/PictureCaption.h"
#include "browser/reader/views/UrlImageView.h"
#include "browser/shell/categories/DateHelper.h"
#include "platform/base/Log.h"
#include "platform/ui/Color.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"

namespace browser {
namespace {

constexpr double kBarHeight = 30;
constexpr double kMargin = 10;

}  // namespace

std::shared_ptr<RSSThumbnailPagePictureCell> RSSThumbnailPagePictureCell::create(const platform::Rect& frame,
                                                                                 std::shared_ptr<Article> article) {
    auto cell = std::make_shared<RSSThumbnailPagePictureCell>();
    cell->initWithFrame(frame);
    cell->ThumbnailPageCell::setArticle(std::move(article));
    cell->setClipsToBounds(true);
    cell->initialize();
    return cell;
}

void RSSThumbnailPagePictureCell::initialize() {
    _storyPicImageView = UrlImageView::create(bounds());
    _storyPicImageView->setContentMode(platform::ContentMode::ScaleAspectFill);
    _storyPicImageView->setClipsToBounds(true);
    _storyPicImageView->setShowBusy(true);
    _storyPicImageView->setBackgroundColor(platform::Color::clearColor());
    addSubview(_storyPicImageView);
    if (article() && article()->thumbnailImage) _storyPicImageView->setStrUrl(article()->thumbnailImage->imgUrl());

    if (article() && article()->title && !article()->title->empty()) {
        const platform::Size size = bounds().size;
        _infoBackgroundView = platform::View::create({0, size.height - kBarHeight, size.width, kBarHeight});
        _infoBackgroundView->setBackgroundColor(platform::Color::blackColor());
        _infoBackgroundView->setAlpha(0.5);
        addSubview(_infoBackgroundView);
        _titleLabel = platform::Label::create();
        _titleLabel->setBackgroundColor(platform::Color::clearColor());
        _infoBackgroundView->addSubview(_titleLabel);
        setThumbPageTitle(article()->title);
    }
}

void RSSThumbnailPagePictureCell::setThumbPageTitle(const std::optional<std::string>& title) {
    if (!title || !_titleLabel || *title == _titleLabel->text()) return;
    _titleLabel->setText(*title);
    _titleLabel->setFont(platform::Font::systemFontOfSize(16));
    _titleLabel->setTextColor(platform::Color::whiteColor());
    _titleLabel->setTextAlignment(platform::TextAlignment::Left);
    _titleLabel->setAdjustsFontSizeToFitWidth(false);
}

void RSSThumbnailPagePictureCell::setThumbPageDate(const std::optional<platform::Date>& date) {
    if (!date || !_dateLabel) return;  // the picture cell has no date label: nothing shows
    _dateLabel->setText(DateHelper::stringWithFormat(*date, "yyyy/MM/dd HH:mm"));
}

void RSSThumbnailPagePictureCell::setThumbPageFrame(const platform::Rect& frame) {
    const double w = frame.size.width;
    const double h = frame.size.height;
    _storyPicImageView->setFrame({kMargin, kMargin, w - 2 * kMargin, h - 2 * kMargin});
    if (_infoBackgroundView) _infoBackgroundView->setFrame({kMargin, h - 40, w - 2 * kMargin, kBarHeight});
    layoutPictureCaption(_titleLabel.get(), _dateLabel.get(), w, h);
}

double RSSThumbnailPagePictureCell::ratio(double ratio, const platform::Rect& drawRect,
                                          const platform::Size& imageSize) {
    if (!(ratio > 0) || !(imageSize.width > 0)) return 0;
    const double k = 1 / ratio;
    const double height = drawRect.size.height;
    const double scaledHeight = drawRect.size.width * imageSize.height / imageSize.width;
    if (scaledHeight > height * k / (k - 2)) return ((k - 2) * scaledHeight - k * height) / (2 * k * scaledHeight);
    return 0;
}

void RSSThumbnailPagePictureCell::layoutSubviews() {
    _isLandscape = orientationFromSuperview();
    setThumbPageFrame(frame());
    if (const auto& image = _storyPicImageView->image()) {
        const double shift = ratio(0.1, bounds(), image->size());
        _storyPicImageView->layer().setContentsRect({0, -shift, 1, 1});
    }
}

}  // namespace browser

#include "browser/reader/views/WeiboThumbnailPageCell.h"

#include <cmath>

#include "browser/reader/Article.h"
#include "browser/reader/ArticleImage.h"
#include "browser/reader/views/RSSThumbnailPageView.h"
#include "browser/reader/views/WeiboThumbnailTitleView.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"

namespace browser {

std::shared_ptr<WeiboThumbnailPageCell> WeiboThumbnailPageCell::create(const platform::Rect& frame,
                                                                       std::shared_ptr<Article> article) {
    auto cell = std::make_shared<WeiboThumbnailPageCell>();
    cell->initWithFrame(frame);
    cell->setArticle(std::move(article));
    cell->setClipsToBounds(true);
    cell->initialize();
    return cell;
}

void WeiboThumbnailPageCell::initialize() {
    _contentLabel = platform::Label::create();
    _contentLabel->setNumberOfLines(0);
    _contentLabel->setLineBreakMode(platform::LineBreakMode::TailTruncation);
    _contentLabel->setFont(platform::Font::systemFontOfSize(18));
    _contentLabel->setBackgroundColor(platform::Color::clearColor());
    if (article() && article()->thumbnailText) _contentLabel->setText(*article()->thumbnailText);

    _imageView = UrlImageView::create();
    _imageView->setContentMode(platform::ContentMode::ScaleAspectFill);
    _imageView->setClipsToBounds(true);
    _imageView->setShowBusy(true);
    _imageView->setBackgroundColor(platform::Color(0.8, 0.8, 0.8, 0.5));
    _imageView->setDelegate(std::dynamic_pointer_cast<UrlImageViewDelegate>(sharedView()));
    if (article() && article()->thumbnailImage) _imageView->setStrUrl(article()->thumbnailImage->imgUrl());

    _titleView = WeiboThumbnailTitleView::create();
    _titleView->setArticle(article());

    addSubview(_titleView);
    addSubview(_imageView);
    addSubview(_contentLabel);
    setNeedsLayout();
}

const _tagArticleLayout& WeiboThumbnailPageCell::currentLayout() const {
    static const _tagArticleLayout none{};
    if (!article()) return none;
    return _isLandscape ? article()->layout.landscapeLayout : article()->layout.portraitLayout;
}

platform::Rect WeiboThumbnailPageCell::scaledFrame(const LayoutRect& rect, const _tagArticleLayout& layout,
                                                   const platform::Size& cellSize) {
    const double tw = layout.frame.frame.width;
    const double th = layout.frame.frame.height;
    // A template without a cell size cannot be scaled: the part keeps no room.
    if (!(tw > 0) || !(th > 0)) return {};
    const double sx = cellSize.width / tw;
    const double sy = cellSize.height / th;
    return {std::trunc(rect.x * sx), std::trunc(rect.y * sy), std::trunc(rect.width * sx),
            std::trunc(rect.height * sy)};
}

void WeiboThumbnailPageCell::adjustTitleViewFrame() {
    _titleView->setFrame(scaledFrame(currentLayout().titleFrame, currentLayout(), bounds().size));
}

void WeiboThumbnailPageCell::adjustImageViewFrame() {
    _imageView->setFrame(scaledFrame(currentLayout().imageFrame, currentLayout(), bounds().size));
}

void WeiboThumbnailPageCell::adjustContentLabelFrame() {
    _contentLabel->setFrame(scaledFrame(currentLayout().textFrame, currentLayout(), bounds().size));
}

void WeiboThumbnailPageCell::composeLayout() {
    adjustTitleViewFrame();
    adjustImageViewFrame();
    adjustContentLabelFrame();
}

void WeiboThumbnailPageCell::layoutSubviews() {
    const platform::Rect own = frame();
    _isLandscape = own.size.width > own.size.height;
    if (auto page = std::dynamic_pointer_cast<RSSThumbnailPageView>(superview()))
        _isLandscape = page->isLandscape();
    composeLayout();
}

bool WeiboThumbnailPageCell::gifImageIsFinishedDownLoad(const platform::Data& data) {
    if (auto image = platform::Image::imageWithData(data)) _imageView->setImage(image);
    return true;
}

}  // namespace browser

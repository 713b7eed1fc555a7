#include "browser/reader/views/RSSThumbnailPageCell.h"

#include <cmath>

#include "browser/reader/Article.h"
#include "browser/reader/views/RSSThumbnailPageView.h"
#include "browser/reader/views/TextLayoutLabel.h"
#include "browser/reader/views/UrlImageView.h"
#include "browser/shell/categories/DateHelper.h"
#include "browser/shell/utilities/GlobalDictionary.h"
#include "platform/ui/Color.h"
#include "platform/ui/Label.h"

namespace browser {
namespace {

constexpr double kSourceDateBand = 20;
constexpr double kSourceHeight = 15;

platform::Color colorFor(const char* key, bool read) {
    auto color = GlobalDictionary::objectForKey<platform::Color>(read ? std::string(key) + "Read" : key);
    return color ? *color : platform::Color::blackColor();
}

platform::Size measuredOneLine(const platform::Label& label) {
    if (label.text().empty()) return {0, 0};
    return platform::sizeWithFont(label.text(), label.font(), {1e9, kSourceHeight});
}

}  // namespace

std::shared_ptr<RSSThumbnailPageCell> RSSThumbnailPageCell::create(const platform::Rect& frame,
                                                                   std::shared_ptr<Article> article) {
    auto cell = std::make_shared<RSSThumbnailPageCell>();
    cell->initWithFrame(frame);
    cell->ThumbnailPageCell::setArticle(std::move(article));
    cell->setClipsToBounds(true);
    cell->initialize();
    return cell;
}

void RSSThumbnailPageCell::initWithFrame(const platform::Rect& frame) { ThumbnailPageCell::initWithFrame(frame); }

void RSSThumbnailPageCell::initialize() {
    const bool read = article() && article()->read;
    _titleLabel = platform::Label::create();
    _titleLabel->setNumberOfLines(0);
    _titleLabel->setLineBreakMode(platform::LineBreakMode::WordWrap);
    _titleLabel->setMinimumFontSize(26);
    _titleLabel->setBackgroundColor(platform::Color::clearColor());
    _titleLabel->setTextColor(colorFor("GlobalDictionaryKeyRSSReaderCellTitleFontColor", read));

    _sourceLabel = platform::Label::create();
    _sourceLabel->setFont(platform::Font::fontWithName("STHeitiSC-Medium", 14));
    _sourceLabel->setLineBreakMode(platform::LineBreakMode::TailTruncation);
    _sourceLabel->setBackgroundColor(platform::Color::clearColor());
    _sourceLabel->setTextColor(colorFor("GlobalDictionaryKeyRSSReaderCellDateFontColor", read));

    _dateLabel = platform::Label::create();
    _dateLabel->setFont(platform::Font::fontWithName("STHeitiSC-Medium", 14));
    _dateLabel->setBackgroundColor(platform::Color::clearColor());
    _dateLabel->setTextColor(colorFor("GlobalDictionaryKeyRSSReaderCellDateFontColor", read));

    _contentLabel = TextLayoutLabel::create();
    _contentLabel->setFont(platform::Font::fontWithName("STHeitiSC-Light", 16));
    _contentLabel->setLineBreakMode(platform::LineBreakMode::TailTruncation);
    _contentLabel->setLinesSpacing(9);
    _contentLabel->setCharacterSpacing(0);
    _contentLabel->setNumberOfLines(0);
    _contentLabel->setBackgroundColor(platform::Color::clearColor());
    _contentLabel->setTextColor(colorFor("GlobalDictionaryKeyRSSReaderCellTextFontColor", read));

    _imageView = UrlImageView::create();
    _imageView->setContentMode(platform::ContentMode::ScaleAspectFill);
    _imageView->setClipsToBounds(true);
    _imageView->setShowBusy(true);
    _imageView->setBackgroundColor(platform::Color::clearColor());

    if (const auto& item = article()) {
        setTitle(item->title.value_or(""));
        setSource(item->author.value_or(""));
        setDate(item->pubDate ? DateHelper::stringWithFormat(*item->pubDate, "yyyy-MM-dd HH:mm") : "");
        if (item->thumbnailImage) setImageUrl(item->thumbnailImage->imgUrl());
        setContent(item->thumbnailText.value_or(""));
    }
    addSubview(_titleLabel);
    addSubview(_dateLabel);
    addSubview(_sourceLabel);
    addSubview(_imageView);
    addSubview(_contentLabel);
    setBackgroundColor(platform::Color::clearColor());
}

bool RSSThumbnailPageCell::orientationFromSuperview() const {
    const platform::Rect own = frame();
    bool landscape = own.size.width > own.size.height;
    if (auto page = std::dynamic_pointer_cast<RSSThumbnailPageView>(superview())) landscape = page->isLandscape();
    return landscape;
}

void RSSThumbnailPageCell::layoutSubviews() {
    _isLandscape = orientationFromSuperview();
    composeLayout();
}

void RSSThumbnailPageCell::composeLayout() {
    adjustTitleLabelFrame();
    adjustSourceLabelFrame();
    adjustDateLabelFrame();
    adjustImageViewFrame();
    adjustContentLabelFrame();
}

_tagArticleLayout RSSThumbnailPageCell::currentLayout() const {
    if (!article()) return {};
    return _isLandscape ? article()->layout.landscapeLayout : article()->layout.portraitLayout;
}

platform::Rect RSSThumbnailPageCell::scaled(const LayoutRect& rect) const {
    const LayoutRect cellFrame = currentLayout().frame.frame;
    const platform::Size size = bounds().size;
    // A layout without a cell size cannot be scaled: its rectangle is taken as it stands.
    const double sx = cellFrame.width != 0 ? size.width / cellFrame.width : 1;
    const double sy = cellFrame.height != 0 ? size.height / cellFrame.height : 1;
    return {std::trunc(rect.x * sx), std::trunc(rect.y * sy), std::trunc(rect.width * sx),
            std::trunc(rect.height * sy)};
}

platform::Rect RSSThumbnailPageCell::getTitleFrame() const {
    platform::Rect title = scaled(currentLayout().titleFrame);
    title.size.height -= kSourceDateBand;
    return title;
}

platform::Rect RSSThumbnailPageCell::getImageFrame() const { return scaled(currentLayout().imageFrame); }
platform::Rect RSSThumbnailPageCell::getContentFrame() const { return scaled(currentLayout().textFrame); }

void RSSThumbnailPageCell::adjustTitleLabelFrame() {
    if (!_titleLabel) return;
    _titleLabel->setFont(platform::Font::fontWithName("Arial-BoldMT", currentLayout().titleFontSize));
    _titleLabel->setFrame(getTitleFrame());
}

void RSSThumbnailPageCell::adjustSourceLabelFrame() {
    if (!_sourceLabel || !_titleLabel) return;
    const platform::Rect title = _titleLabel->frame();
    _sourceLabel->setFrame({title.origin.x, title.origin.y + title.size.height + 5, bounds().size.width, kSourceHeight});
    const platform::Size measured = measuredOneLine(*_sourceLabel);
    _sourceLabel->setFrame({_sourceLabel->frame().origin, measured});
}

void RSSThumbnailPageCell::adjustDateLabelFrame() {
    if (!_dateLabel || !_sourceLabel || !_titleLabel) return;
    const platform::Rect source = _sourceLabel->frame();
    const double x = source.origin.x + source.size.width + (source.size.width > 0 ? 10 : 0);
    const double y = source.origin.y;
    _dateLabel->setFrame({x, y, bounds().size.width - x, kSourceHeight});
    const platform::Size measured = measuredOneLine(*_dateLabel);
    const platform::Rect title = _titleLabel->frame();
    const double overflow = (x + measured.width) - (title.origin.x + title.size.width);
    double shift = 0;
    if (overflow > 0) {
        shift = overflow;
        _sourceLabel->setFrame({source.origin.x, source.origin.y, source.size.width - overflow, source.size.height});
    }
    _dateLabel->setFrame({x - shift, y, measured.width, measured.height});
}

void RSSThumbnailPageCell::adjustImageViewFrame() {
    if (_imageView) _imageView->setFrame(getImageFrame());
}

void RSSThumbnailPageCell::adjustContentLabelFrame() {
    if (_contentLabel) _contentLabel->setFrame(getContentFrame());
}

void RSSThumbnailPageCell::setTitle(const std::string& title) {
    if (!_titleLabel) return;
    _titleLabel->setText(title);
    adjustTitleLabelFrame();
}

void RSSThumbnailPageCell::setSource(const std::string& source) {
    if (!_sourceLabel) return;
    _sourceLabel->setText(source.empty() ? "" : "源自：" + source);
    adjustSourceLabelFrame();
}

void RSSThumbnailPageCell::setDate(const std::string& date) {
    if (!_dateLabel) return;
    _dateLabel->setText(date.empty() ? "" : "日期：" + date);
    adjustDateLabelFrame();
}

void RSSThumbnailPageCell::setContent(const std::string& content) {
    if (!_contentLabel) return;
    _contentLabel->setText(content);
    adjustContentLabelFrame();
}

void RSSThumbnailPageCell::setImageUrl(const std::string& url) {
    if (!_imageView) return;
    _imageView->setStrUrl(url);
    adjustImageViewFrame();
}

void RSSThumbnailPageCell::setArticle(std::shared_ptr<Article> item) {
    if (item == article()) return;
    ThumbnailPageCell::setArticle(item);
    // No article empties the texts rather than leaving the previous article's.
    if (_titleLabel) _titleLabel->setText(item ? item->title.value_or("") : "");
    if (_dateLabel)
        _dateLabel->setText(item && item->pubDate ? DateHelper::stringWithFormat(*item->pubDate, "yyyyMMdd")
                                                  : "");
    if (_sourceLabel) _sourceLabel->setText(item ? item->author.value_or("") : "");
    if (_contentLabel) _contentLabel->setText(item ? item->body.value_or("") : "");
    composeLayout();
}

}  // namespace browser

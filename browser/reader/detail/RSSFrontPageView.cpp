/*
 * Builds an article's first page in one pass: it fills the labels of the head, lets the page kind
 * place head and pictures, then pours text into the rectangle that is left. buildFrame drives this
 * through the virtual layoutWithImages, where the three kinds set _rectColumns and may change the
 * start and length limit before buildFrameInternal uses them. The kinds share layoutHead, which
 * measures the labels, so texts and fonts have to be set before it runs. Clicks on the single
 * photo or the wall end in notifyImageClicked, and a double tap posts the back notification.
 */
#include "browser/reader/detail/RSSFrontPageView.h"

#include <cassert>
#include <cmath>

#include "browser/reader/Article.h"
#include "browser/reader/detail/DialogViewController.h"
#include "browser/shell/ModuleOperationStatistics.h"
#include "browser/shell/categories/DateHelper.h"
#include "platform/base/Format.h"
#include "platform/base/Utf16.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

namespace browser {

namespace {
std::string localized(const std::string& key) {
    return platform::Bundle::mainBundle()->localizedStringForKey(key, "");
}
}  // namespace

// A missing or empty author is replaced by the localized text, which then goes through the same
// cut. Length is counted in UTF-16 units: 12 stay as they are, 13 become 12 plus the dots.
std::string frontPageAuthor(const Article& rss) {
    std::string author = rss.author && !rss.author->empty() ? *rss.author : localized("KLRSSDetail_Unknown");
    if (platform::utf16Length(author) >= 13)
        author = platform::stringWithFormat("%@...", platform::utf16SubstringTo(author, 12));
    return author;
}

// The columns are made first by the base class, so the head's views are added after them.
void RSSFrontPageView::initWithFrame(const platform::Rect& frame, int cPage) {
    RSSPageView::initWithFrame(frame, cPage);
    initControls();
}

// Creates the head's views without text or position; buildFrame fills them and layoutHead places
// them.
void RSSFrontPageView::initControls() {
    _lblTitle = platform::Label::create();
    _lblTitle->setLineBreakMode(platform::LineBreakMode::WordWrap);
    _lblTitle->setNumberOfLines(0);
    _lblTitle->setBackgroundColor(platform::Color::clearColor());
    addSubview(_lblTitle);
    _lblAuthor = platform::Label::create();
    _lblAuthor->setBackgroundColor(platform::Color::clearColor());
    addSubview(_lblAuthor);
    _btnLink = platform::Button::buttonWithType(platform::ButtonType::Custom);
    _btnLink->setBackgroundColor(platform::Color::clearColor());
    _btnLink->setTitle(localized("KLRSSDetail_OriginalWeb"), platform::ControlStateNormal);
    _btnLink->setTitleColor(platform::Color::rgb255(60, 177, 210), platform::ControlStateNormal);
    // The page owns the button, so the handler holds the page weakly; a strong pointer would let
    // the two keep each other alive.
    std::weak_ptr<RSSFrontPageView> weak = std::static_pointer_cast<RSSFrontPageView>(sharedView());
    _btnLink->addTarget(
        this,
        [weak](platform::Control&, platform::Event*) {
            if (auto self = weak.lock()) self->OnLinkButtonClicked();
        },
        platform::ControlEventTouchUpInside);
    addSubview(_btnLink);
    _imgVSeparateLine = platform::ImageView::withImage(
        platform::Image::imageNamed("ReaderLibraryResources.bundle/Images/bg_detail_line.png"));
    // Stays hidden until showSeparator runs, which the picture wall page never calls.
    _imgVSeparateLine->setHidden(true);
    addSubview(_imgVSeparateLine);
}

// Returns the text range and the range of pictures the page has taken. The text range may start
// after the given pos, because layoutWithImages can move it, so a caller should continue from the
// returned location plus length.
_BuildFrame_Result_Range RSSFrontPageView::buildFrame(
    const std::shared_ptr<platform::Framesetter>& framesetter, size_t pos, size_t maxLen,
    const RSSCTImageList& images, size_t posImg, const Article* rss) {
    assert(rss);
    if (!rss) return {{pos, 0}, {posImg, 0}};
    _lblTitle->setText(rss->title.value_or(""));
    _lblTitle->setTextColor(colorTitle);
    _lblTitle->setFont(platform::Font::fontWithName(fontNameTitle, fontSizeTitle));
    const platform::Font transcript = platform::Font::fontWithName(fontNameTranscript, fontSizeTranscript);
    std::string date = rss->pubDate ? DateHelper::stringWithFormat(*rss->pubDate, "yyyy-MM-dd HH:mm") : "";
    _lblAuthor->setText(platform::stringWithFormat("%@: %@   %@", localized("KLRSSDetail_Source"),
                                                   frontPageAuthor(*rss), date));
    _lblAuthor->setTextColor(colorTranscript);
    _lblAuthor->setFont(transcript);
    _urlLink = rss->link.value_or("");
    // Without a link the button is only hidden: layoutHead still measures it and counts its
    // height.
    _btnLink->setHidden(_urlLink.empty());
    _btnLink->titleLabel()->setFont(transcript);

    // Zero means no length limit to buildFrameInternal. The layout has to come first, since it may
    // change pos and len and sets the columns' rectangle.
    size_t len = 0;
    platform::Utf16Range pictures = layoutWithImages(images, *rss, posImg, pos, len);
    platform::Utf16Range text = buildFrameInternal(framesetter, pos, len, maxLen, images);
    return {text, pictures};
}

platform::Utf16Range RSSFrontPageView::layoutWithImages(const RSSCTImageList&, const Article&, size_t imgPos,
                                                        size_t&, size_t&) {
    return {imgPos, 0};
}

// Works downwards from the title: width is fixed and sizeToFit finds the height, then the source
// line and the button hang from the title's bottom. The result counts the button's height from
// that bottom without buttonGap. With the title ending at 100, a button 30 high and gaps of 20, 19
// and 40, the button covers 119 to 149 and the result is 170.
double RSSFrontPageView::layoutHead(double x, double titleY, double width, double sourceGap, double buttonGap,
                                    double separatorGap) {
    _lblTitle->setFrame({x, titleY, width, 0});
    _lblTitle->sizeToFit();
    const double titleBottom = _lblTitle->frame().origin.y + _lblTitle->frame().size.height;
    _lblAuthor->sizeToFit();
    platform::Rect author = _lblAuthor->frame();
    author.origin = {x, titleBottom + sourceGap};
    _lblAuthor->setFrame(author);
    _btnLink->sizeToFit();
    platform::Rect button = _btnLink->frame();
    // The button follows the end of the source line by 20, so the source line must be sized first.
    button.origin = {author.origin.x + author.size.width + 20, titleBottom + buttonGap};
    _btnLink->setFrame(button);
    return titleBottom + button.size.height + separatorGap;
}

// The top-left mode with clipping shows the line picture unscaled, cut to the width and to a
// height of 1.
void RSSFrontPageView::showSeparator(double x, double y, double width) {
    _imgVSeparateLine->setFrame({x, y, width, 1});
    _imgVSeparateLine->setHidden(false);
    _imgVSeparateLine->setContentMode(platform::ContentMode::TopLeft);
    _imgVSeparateLine->setClipsToBounds(true);
}

// Adds or drops columns at the end, so the remaining ones keep their order. It has to run before
// buildFrameInternal, which divides the width by the number of columns.
void RSSFrontPageView::setColumnCount(size_t count) {
    while (_arrayColumnView.size() < count) addColumnView();
    while (_arrayColumnView.size() > count) removeColumnViewAtIndex(_arrayColumnView.size() - 1);
}

void RSSFrontPageView::OnLinkButtonClicked() {
    ModuleOperationStatistics::getInstance()->operationStatistics(42, 5, 0);
    DialogViewController::showSimpleWebView(_urlLink);
}

void RSSFrontPageView::touchesBegan(const platform::TouchSet& touches, platform::Event* event) {
    RSSPageView::touchesBegan(touches, event);
    postBackOnDoubleTap(touches);
}

// ---- one photo ----

void RSSFrontPageViewForSinglePhoto::initWithFrame(const platform::Rect& frame) {
    RSSFrontPageView::initWithFrame(frame, 1);
    _vFramedImage = RSSWeiboPageSetImageView::create();
    _vFramedImage->setDelegate(std::static_pointer_cast<RSSPageView>(sharedView()));
    _vFramedImage->setHidden(true);
    addSubview(_vFramedImage);
}

// A 1024 × 768 slot bounds the photo to 409.6 × 688, a 768 × 1024 slot to 384 × 574.4.
platform::Size RSSFrontPageViewForSinglePhoto::suggestedCTImageSizeWithPage(double w, double h) {
    if (w > h) return {w * 2 / 5, h - 80};
    return {w * 0.5, h * 3 / 5 - 40};
}

platform::Utf16Range RSSFrontPageViewForSinglePhoto::layoutWithImages(const RSSCTImageList& images,
                                                                      const Article&, size_t imgPos,
                                                                      size_t& pPos, size_t& pRangeLen) {
    if (isLandscapeMode()) {
        setColumnCount(1);
        layoutLandscapeWithImages(images);
    } else {
        setColumnCount(2);
        layoutPortraitWithImages(images);
    }
    // The front page's text ends before the second picture's placeholder; a placeholder at the start is
    // skipped (that picture stays in the picture story).
    if (images.size() >= 2) {
        // With the start at 0 and the second placeholder at 350, the limit becomes 350. A
        // placeholder exactly at the start gives a limit of 0, which means unlimited, and the
        // start moves past it by one. One that lies before the start changes nothing.
        long o = images[1]->offset();
        long p = static_cast<long>(pPos);
        if (o >= p) {
            pRangeLen = static_cast<size_t>(o - p);
            if (o == p) pPos += 1;
        }
    }
    // The frame's visibility tells whether a photo was placed, so the page claims one picture or
    // none.
    return {imgPos, _vFramedImage->isHidden() ? 0u : 1u};
}

// Puts the photo on the left, centred vertically, with head and text to its right. On a 1024 × 768
// page a 400 × 500 photo would be centred at x 5 within the left two fifths, but is moved to 50;
// its y is 134, and the head starts at 50 + 400 + 70 = 520 with a width of 410.
void RSSFrontPageViewForSinglePhoto::layoutLandscapeWithImages(const RSSCTImageList& images) {
    const platform::Size size = frame().size;
    const double w = size.width, h = size.height;
    _vFramedImage->setHidden(true);
    const double top = std::ceil(h / 13) + 30;
    double headWidth, headX;
    if (!images.empty()) {
        const auto& photo = images.front();
        const platform::Size ps = photo->size();
        double x = std::ceil((w * 2 / 5 - ps.width) * 0.5);
        if (x < 50) x = 50;
        const double y = std::ceil((h - ps.height) * 0.5);
        _vFramedImage->setFrame({x, y, ps.width, ps.height});
        _vFramedImage->setStrUrl(photo->url());
        _vFramedImage->setHidden(false);
        headWidth = std::ceil(w * 2 / 5);
        headX = std::ceil(x + ps.width + 70);
    } else {
        headWidth = std::ceil(w * 0.5);
        headX = std::ceil((w - std::ceil(w * 0.5)) * 0.5);
    }
    // Head and text never start left of the middle: a photo 200 wide on a page of 1024 sits at 105
    // and would give 375, which becomes 512.
    if (headX < w * 0.5) headX = std::ceil(w * 0.5);
    const double separatorY = layoutHead(headX, top, headWidth, 20, 19, 40);
    showSeparator(headX, separatorY, headWidth);
    // The text starts 30 below the separator, whose height is 1, and ends 60 above the page's
    // bottom.
    const double textY = separatorY + 1 + 30;
    _rectColumns = {headX, textY, headWidth, h - textY - 60};
}

// Stacks head, separator, photo and text with side margins of 30. The photo's frame takes the full
// head width but the photo's own height. With the separator at 200 the photo starts at 221; a
// height of 300 puts the text at 551, and without a photo it starts at 251.
void RSSFrontPageViewForSinglePhoto::layoutPortraitWithImages(const RSSCTImageList& images) {
    const platform::Size size = frame().size;
    const double w = size.width, h = size.height;
    _vFramedImage->setHidden(true);
    const double headWidth = w - 60;
    const double separatorY = layoutHead(30, std::ceil(h / 35) + 30, headWidth, 20, 19, 40);
    showSeparator(30, separatorY, headWidth);
    const double photoTop = separatorY + 1 + 20;
    double textTop = photoTop + 30;
    if (!images.empty()) {
        const auto& photo = images.front();
        _vFramedImage->setFrame({30, photoTop, headWidth, photo->size().height});
        _vFramedImage->setStrUrl(photo->url());
        _vFramedImage->setHidden(false);
        textTop = photoTop + photo->size().height + 30;
    }
    _rectColumns = {30, textTop, headWidth, h - textTop - 60};
}

// ---- picture wall ----

void RSSFrontPageViewForMultiPhotos::initWithFrame(const platform::Rect& frame) {
    RSSFrontPageView::initWithFrame(frame, 2);
    _vWall = RSSImagesWallView::create();
    // The wall takes its delegate as a weak pointer, so it doesn't keep the page that owns it
    // alive.
    _vWall->setDelegate(std::static_pointer_cast<RSSFrontPageViewForMultiPhotos>(sharedView()));
    addSubview(_vWall);
}

// Leaves the start and the limit alone, so the text runs on from the given position. The text
// rectangle begins 380 below the wall's top: 340 for the wall and 40 of space.
platform::Utf16Range RSSFrontPageViewForMultiPhotos::layoutWithImages(const RSSCTImageList& images,
                                                                      const Article&, size_t imgPos, size_t&,
                                                                      size_t&) {
    const platform::Size size = frame().size;
    const double w = size.width, h = size.height;
    const double headWidth = isLandscapeMode() ? w - 80 : w - 40;
    const double headX = std::ceil((w - headWidth) * 0.5);
    const double wallY = layoutHead(headX, 40, headWidth, 5, 5, 40);
    // The frame and the pictures have to be set before reloadData, which sizes the cells from the
    // wall's bounds.
    _vWall->setFrame({8, wallY, w - 16, 340});
    _vWall->setArrayOfImageInfo(images);
    _vWall->reloadData();
    _rectColumns = {headX, wallY + 380, headWidth, h - (wallY + 380) - 40};
    // Claims every picture from imgPos on, including those the wall's filter leaves out; an imgPos
    // past the end claims none.
    return {imgPos, images.size() > imgPos ? images.size() - imgPos : 0};
}

// The wall reports no single picture, so the page's delegate gets an empty URL value.
void RSSFrontPageViewForMultiPhotos::imagesWallViewClicked(RSSImagesWallView&) {
    notifyImageClicked(std::nullopt);
}

// ---- no photo ----

platform::Utf16Range RSSFrontPageViewForNoPhoto::layoutWithImages(const RSSCTImageList&, const Article&,
                                                                  size_t imgPos, size_t&, size_t&) {
    const double w = frame().size.width, h = frame().size.height;
    const double headWidth = std::ceil(w) - 140;
    const double separatorY = layoutHead(70, 30, headWidth, 20, 19, 40);
    showSeparator(70, separatorY, headWidth);
    const double textY = separatorY + 1 + 20;
    _rectColumns = {70, textY, headWidth, h - textY - 80};
    return {imgPos, 0};
}

}  // namespace browser

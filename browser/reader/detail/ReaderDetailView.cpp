/*
 * Turns an article into a stack of pages by handing two running positions, one in the text and one
 * in the picture list, from page to page. setContent stores the article and forgets the size last
 * built for; the following layoutSubviews then sees a changed size and calls buildFrames, which
 * parses, creates the pages and sets the scroll range. The recorded column size is the shared
 * state that decides whether a layout pass builds at all. Scrolling afterwards touches just the
 * counter, and a tap reported by a page leads to the picture story.
 */
#include "browser/reader/detail/ReaderDetailView.h"

#include <cassert>
#include <cmath>

#include "browser/reader/Article.h"
#include "browser/reader/detail/PageCountLabel.h"
#include "browser/reader/detail/RSSFrontPageView.h"
#include "browser/reader/views/UIImagesWallViewController.h"
#include "platform/ui/Color.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace browser {

// The counter is a sibling of the scroll view, not its child, so it stays in place while the pages
// move.
void ReaderDetailView::initWithFrame(const platform::Rect& frame) {
    platform::View::initWithFrame(frame);
    setBackgroundColor(platform::Color::clearColor());
    _scrollView = platform::ScrollView::create({0, 0, frame.size.width, frame.size.height});
    _scrollView->setPagingEnabled(true);
    _scrollView->setDelegate(std::static_pointer_cast<ReaderDetailView>(sharedView()));
    _scrollView->setBackgroundColor(platform::Color::clearColor());
    addSubview(_scrollView);
    platform::Size counter = PageCountLabel::suggestedSize();
    _lblPageCount = PageCountLabel::create({0, 0, counter.width, counter.height});
    addSubview(_lblPageCount);
    _parser = RSSArticleParser::create();
}

// A null article leaves the present one and its pages in place where asserts are compiled out.
// Zeroing the column size makes the next layout pass differ from any non-zero bounds, so a new
// article is built even when the view keeps its size. The old pages stay in the scroll view until
// that pass.
void ReaderDetailView::setContent(std::shared_ptr<Article> article) {
    assert(article);
    if (!article) return;
    _article = std::move(article);
    _attrContent.reset();
    _imageDatas.clear();
    _layoutManager = RSSDetailLayoutManager::initWithRSS(_article);
    // The pages are built in the next layout pass.
    _columnWidth = _columnHeight = 0;
    setNeedsLayout();
}

// Needs _article and _layoutManager, which buildFrames checks beforehand. The public style fields
// are copied to the parser here, so a changed font or colour shows after the next build and not
// before.
void ReaderDetailView::parseWithMode(bool isMixedMode) {
    _parser->fontNameArticle = fontNameArticle;
    _parser->fontSizeArticle = fontSizeArticle;
    _parser->colorArticle = colorArticle;
    _parser->linespace = linespace;
    // The indent is two font sizes, rounded up: size 18 gives 36, size 15.3 gives 31.
    _parser->lineheadIndent = std::ceil(fontSizeArticle * 2);
    _imageDatas.clear();
    platform::Rect slot = frame();
    _attrContent = _parser->parse(*_article, _imageDatas, isMixedMode,
                                  _layoutManager->getImageBoundsForFrontPageWithFrame(slot),
                                  _layoutManager->getImageBoundsForFullPageWithFrame(slot));
}

// The size is recorded even when there is no article yet; setContent clears it again, so the later
// article still gets its build. Text of length 0 with pictures still produces a front page.
void ReaderDetailView::buildFrames() {
    updateFrameOfSubviews();
    cleanUp();
    if (!_article || !_layoutManager) return;
    ++_buildCount;
    parseWithMode(!_layoutManager->isMultiPhotoMode());
    const size_t length = _attrContent->length();
    if (length == 0 && _imageDatas.empty()) return;
    auto framesetter = platform::Framesetter::create(*_attrContent);
    auto self = std::static_pointer_cast<ReaderDetailView>(sharedView());

    auto front = _layoutManager->createFrontPageWithFrame({0, 0, _columnWidth, _columnHeight});
    front->setPageViewdelegate(self);
    front->fontNameTitle = fontNameTitle;
    front->fontSizeTitle = fontSizeTitle;
    front->colorTitle = colorTitle;
    front->fontNameTranscript = fontNameTranscript;
    front->fontSizeTranscript = fontSizeTranscript;
    front->colorTranscript = colorTranscript;
    auto result = front->buildFrame(framesetter, 0, length, _imageDatas, 0, _article.get());
    _subPages.push_back(front);
    _scrollView->addSubview(front);

    // The front page starts at character 0 and picture 0, so the end of its text and its picture
    // count are where the first full page goes on.
    size_t position = result.rangeText.end();
    size_t picture = result.rangeImage.length;
    // Counting starts at 1 because the front page fills slot 0: with a height of 700 the first
    // full page lies at y = 700.
    for (size_t i = 1; position < length; ++i) {
        auto page = _layoutManager->createFullPageWithFrame(
            {0, static_cast<double>(i) * _columnHeight, _columnWidth, _columnHeight});
        page->setPageViewdelegate(self);
        auto built = page->buildFrame(framesetter, position, length, _imageDatas, picture, nullptr);
        // A page that can take no text ends the pages rather than adding empty ones for ever.
        if (built.rangeText.length == 0) break;
        _subPages.push_back(page);
        _scrollView->addSubview(page);
        // The end of the range is taken, not position plus length, because a page may pass over a
        // picture placeholder. From 500, a range starting at 501 with 300 characters leads to 801.
        position = built.rangeText.end();
        picture += built.rangeImage.length;
    }
    // The height is a whole number of pages, from which scrollViewDidScroll works the page count
    // out again.
    _scrollView->setContentSize({_columnWidth, static_cast<double>(_subPages.size()) * _columnHeight});
    _scrollView->setContentOffset({0, 0});
    _lblPageCount->setPageCount(static_cast<unsigned>(_subPages.size()), 0);
}

// An empty size builds nothing and leaves the recorded size alone, so the first real size triggers
// the build. The counter is placed in each pass, centred and 6 above the bottom edge.
void ReaderDetailView::layoutSubviews() {
    const platform::Size size = bounds().size;
    if (size.width != 0 && size.height != 0 && (size.width != _columnWidth || size.height != _columnHeight)) {
        updateFrameOfSubviews();
        cleanUp();
        buildFrames();
    }
    platform::Rect counter = _lblPageCount->frame();
    counter.origin = {std::ceil((size.width - counter.size.width) * 0.5),
                      size.height - counter.size.height - 6};
    _lblPageCount->setFrame(counter);
}

void ReaderDetailView::updateFrameOfSubviews() {
    _columnWidth = bounds().size.width;
    _columnHeight = bounds().size.height;
    _scrollView->setFrame({0, 0, _columnWidth, _columnHeight});
}

// The pages are taken out of the scroll view before the list is cleared, since clearing the list
// alone would leave them on display. With an empty list this does nothing, so the second call from
// buildFrames is harmless.
void ReaderDetailView::cleanUp() {
    for (auto& page : _subPages) page->removeFromSuperview();
    _subPages.clear();
}

// The index is the page at the top edge. With three pages of 700, an offset of 1399 gives index 1
// and 1400 gives 2; an offset of 2100 would give 3 and is held at 2.
void ReaderDetailView::scrollViewDidScroll(platform::ScrollView& scrollView) {
    const double height = scrollView.bounds().size.height;
    if (!(height > 0)) return;
    const auto count = static_cast<long>(std::trunc(scrollView.contentSize().height / height));
    const double offset = scrollView.contentOffset().y;
    auto index = offset < 0 ? 0L : static_cast<long>(std::trunc(offset / height));
    // Without pages there is nothing to count; an overscroll past the last page still shows the last.
    if (count <= 0) return;
    if (index >= count) index = count - 1;
    _lblPageCount->setPageCount(static_cast<unsigned>(count), static_cast<unsigned>(index));
}

// Null pictures and those of width 0 do not advance the index: with widths 0, 300 and 500, the
// third picture has index 1. If an address occurs twice, the first match wins.
size_t ReaderDetailView::pictureStoryIndex(const Article& article, const std::optional<std::string>& url) {
    if (!url || !article.images) return 0;
    size_t index = 0;
    for (const auto& image : *article.images) {
        if (!image || image->size().width == 0) continue;
        if (image->imgUrl() == *url) return index;
        ++index;
    }
    return 0;
}

void ReaderDetailView::imageClickedInImageView(RSSPageView&, const std::optional<std::string>& url) {
    if (!_article) return;
    auto story = UIImagesWallViewController::create();
    story->setArticle(_article);
    story->setIndex(static_cast<int>(pictureStoryIndex(*_article, url)));
    auto navigation = platform::NavigationController::create(story);
    navigation->setModalPresentationStyle(platform::ModalPresentationStyle::FullScreen);
    navigation->setModalTransitionStyle(platform::ModalTransitionStyle::CrossDissolve);
    navigation->setNavigationBarHidden(true);
    auto w = window();
    // Without a window, or with a root that is not a view controller, the tap shows nothing.
    auto root = w ? std::dynamic_pointer_cast<platform::ViewController>(w->rootViewController()) : nullptr;
    if (root) root->presentViewController(navigation, true);
}

}  // namespace browser

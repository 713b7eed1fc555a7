/*
 * Flows article text through side-by-side columns and supplies the picture views they need. A
 * derived page sets _rectColumns and calls buildFrameInternal, which hides all columns and shows
 * them again one at a time as they are laid out. The page is the factory of its columns and the
 * delegate of the picture views it makes, so their clicks come back here and go on to the page's
 * delegate. RSSFullPageView also passes over placeholders that do not fit and shows a decoration
 * line when at most one column is visible.
 */
#include "browser/reader/detail/RSSPageView.h"

#include <cassert>
#include <cmath>

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Color.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Touch.h"

namespace browser {

void RSSPageView::initWithFrame(const platform::Rect& frame, int cPage) {
    platform::View::initWithFrame(frame);
    assert(cPage >= 1);
    setBackgroundColor(platform::Color::clearColor());
    _rectColumns = {0, 0, frame.size.width, frame.size.height};
    // Where asserts are disabled, a count below 1 still gives one column.
    for (int i = 0; i < std::max(cPage, 1); ++i) addColumnView();
}

void RSSPageView::addColumnView() {
    // The page's frame is only a starting value; buildFrameInternal gives the column its real
    // place.
    auto column = RSSColumnView::create(frame());
    column->setFactory(std::static_pointer_cast<RSSPageView>(sharedView()));
    _arrayColumnView.push_back(column);
    addSubview(column);
}

void RSSPageView::removeColumnViewAtIndex(size_t index) {
    if (index >= _arrayColumnView.size()) return;
    auto column = _arrayColumnView[index];
    // The column is cleaned up while its factory is still set, so its picture views can still be
    // handed back through releaseImageView.
    column->cleanUp();
    column->setFactory({});
    column->removeFromSuperview();
    _arrayColumnView.erase(_arrayColumnView.begin() + static_cast<long>(index));
}

bool RSSPageView::isLandscapeMode() const { return frame().size.width >= frame().size.height; }

size_t RSSPageView::countOfVisibleColumn() const {
    size_t n = 0;
    for (const auto& c : _arrayColumnView)
        if (!c->isHidden()) ++n;
    return n;
}

// Here len is a count of characters, with 0 for no limit, while maxLen is compared with the
// position and so marks where the text ends. The result starts at the given pos and adds up what
// the columns took. With a limit of 350 and a first column taking 200, the second is offered 150.
platform::Utf16Range RSSPageView::buildFrameInternal(
    const std::shared_ptr<platform::Framesetter>& framesetter, size_t pos, size_t len, size_t maxLen,
    const RSSCTImageList& images) {
    const size_t start = pos;
    size_t taken = 0;
    if (_arrayColumnView.empty()) return {start, 0};
    for (auto& c : _arrayColumnView) c->setHidden(true);
    const bool limited = len != 0;
    const double n = static_cast<double>(_arrayColumnView.size());
    // The gaps lie only between columns, so n columns share the width less n - 1 gaps.
    const double width = (_rectColumns.size.width - xGapBetweenColumns() * (n - 1)) / n;
    double x = _rectColumns.origin.x;
    for (auto& column : _arrayColumnView) {
        column->setHidden(false);
        column->setFrame({x, _rectColumns.origin.y, width, _rectColumns.size.height});
        size_t m = column->buildFrame(framesetter, {pos, len}, images).length;
        pos += m;
        taken += m;
        // Once the text has ended the later columns stay hidden, which countOfVisibleColumn relies
        // on.
        if (pos >= maxLen) break;
        x = std::ceil(x + width + xGapBetweenColumns());
        if (limited) {
            // The subtraction is capped because len is unsigned and would wrap if a column took
            // more than was left.
            len -= std::min(len, m);
            if (len == 0) break;  // the limit is used up: later columns stay hidden
        }
    }
    return {start, taken};
}

std::shared_ptr<platform::View> RSSPageView::createImageViewWithFrame(const platform::Rect& frame,
                                                                      const std::string& url) {
    auto view = RSSWeiboPageSetImageView::create(frame);
    view->setDelegate(std::static_pointer_cast<RSSPageView>(sharedView()));
    view->setContentMode(platform::ContentMode::Center);
    view->setStrUrl(url);
    return view;
}

// Undoes createImageViewWithFrame: the delegate is cleared first, then the connection and the
// queue are cancelled. A view of another type trips the assert, or is ignored where asserts are
// disabled.
void RSSPageView::releaseImageView(const std::shared_ptr<platform::View>& view) {
    auto picture = std::dynamic_pointer_cast<RSSWeiboPageSetImageView>(view);
    assert(picture);
    if (!picture) return;
    picture->setDelegate({});
    picture->cancelConnection();
    picture->cancelOpreationQueue();
}

void RSSPageView::imageClickedWithUrl(const std::string& url) { notifyImageClicked(url); }

// An empty url means the click names no particular picture, as with the picture wall.
void RSSPageView::notifyImageClicked(const std::optional<std::string>& url) {
    if (auto d = _pageViewdelegate.lock()) d->imageClickedInImageView(*this, url);
}

void RSSPageView::postBackOnDoubleTap(const platform::TouchSet& touches) {
    // Only the first touch is looked at; the test for an empty set must come before front().
    if (touches.empty() || touches.front()->tapCount() != 2) return;
    platform::NotificationCenter::defaultCenter()->postNotificationName(RSS_onClick_detailView_backDetailView,
                                                                        sharedView());
}

void RSSFullPageView::initWithFrame(const platform::Rect& frame) {
    RSSPageView::initWithFrame(frame, 2);
    _decorationLine = platform::ImageView::withImage(
        platform::Image::imageNamed("ReaderLibraryResources.bundle/Images/rssdetail_fullpage_bgline.png"));
    addSubview(_decorationLine);
}

// The 140 stands for the two landscape margins of 70 used in buildFrame; half of what remains
// after the gap is one column.
platform::Size RSSFullPageView::suggestedCTImageSizeWithPage(double w, double h) {
    return {(w - 140 - xGapBetweenColumns()) * 0.5, h - 160};
}

// Takes no pictures for itself, so the picture range comes back empty at posImg. The text range
// can start after pos when placeholders were passed over, so its location matters as well as its
// length.
_BuildFrame_Result_Range RSSFullPageView::buildFrame(
    const std::shared_ptr<platform::Framesetter>& framesetter, size_t pos, size_t maxLen,
    const RSSCTImageList& images, size_t posImg, const Article*) {
    const double margin = isLandscapeMode() ? 70 : 30;
    const platform::Size size = frame().size;
    _rectColumns = {margin, 60, size.width - 2 * margin, size.height - 120};
    platform::Utf16Range text = buildFrameInternal(framesetter, pos, 0, maxLen, images);
    // A placeholder whose picture is taller than a column can never be shown in one: pass it over (the
    // picture stays in the picture story) and lay out what follows it.
    const std::string& s = framesetter->attributedString().string();
    // The end is tested before the character is read. The run delegate tells a picture's
    // placeholder from a plain U+FFFC in the text. Each turn moves the start on by one, so several
    // such placeholders in a row are passed and the loop ends at maxLen at the latest.
    while (text.length == 0 && text.location < maxLen &&
           platform::utf16CharacterAt(s, text.location) == u'\uFFFC' &&
           framesetter->attributedString().attributesAtIndex(text.location).runDelegate)
        text = buildFrameInternal(framesetter, text.location + 1, 0, maxLen, images);
    if (countOfVisibleColumn() > 1) {
        _decorationLine->setHidden(true);
    } else {
        platform::Rect f = _decorationLine->frame();
        // On a landscape page 1000 wide the columns' rectangle starts at 70 and is 860 wide, so
        // the line is placed at 70 + 430 + 120 = 620.
        f.origin = {std::ceil(_rectColumns.origin.x + _rectColumns.size.width * 0.5 + 120), 12};
        _decorationLine->setFrame(f);
        _decorationLine->setHidden(false);
    }
    return {text, {posImg, 0}};
}

void RSSFullPageView::touchesBegan(const platform::TouchSet& touches, platform::Event* event) {
    RSSPageView::touchesBegan(touches, event);
    postBackOnDoubleTap(touches);
}

}  // namespace browser

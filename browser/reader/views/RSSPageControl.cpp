/*
 * Draws the page strip with its marker and turns a finger's x into a page number. Outside a touch,
 * layoutSubviews places the marker from _currentPage; during a touch _isInTouching stops the
 * layout, and the touch methods move the marker and set _currentPage themselves. Each new page
 * under the finger makes setPageTableViewDataSource fetch its articles from the delegate and show
 * them in the list above the bar. finishTouch hides the list, hands the page to the delegate and
 * lets the layout run again.
 */
#include "browser/reader/views/RSSPageControl.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "browser/reader/Article.h"
#include "browser/reader/views/RSSPagePointView.h"
#include "browser/reader/views/RSSPageTableView.h"
#include "platform/ui/Color.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Touch.h"

namespace browser {
namespace {

constexpr double kBarHeight = 24;
constexpr double kStripHeight = 15;
constexpr double kStripPerPage = 20;
// Reached at 13 pages (13 * 20 = 260), the same number at which RSSPagePointView stops adding
// points.
constexpr double kWidestStrip = 260;

std::shared_ptr<platform::Label> endLabel() {
    auto label = platform::Label::create();
    label->setFont(platform::Font::systemFontOfSize(14));
    label->setTextColor(platform::Color::lightGrayColor());
    label->setBackgroundColor(platform::Color::clearColor());
    return label;
}

}  // namespace

void RSSPageControl::initWithFrame(const platform::Rect& frame) {
    platform::View::initWithFrame(frame);
    _pageTableView = RSSPageTableView::create();
    _pageTableView->setHidden(true);
    addSubview(_pageTableView);
    _pageView = platform::View::create();
    addSubview(_pageView);

    _pagePointView = RSSPagePointView::create();
    _pageView->addSubview(_pagePointView);
    _sdView = platform::View::create();
    _pageView->addSubview(_sdView);
    _pageDragBarImageView = platform::ImageView::withImage(
        platform::Image::imageNamed("ReaderLibraryResources.bundle/Images/Toolbar/jiantou.png"));
    _pageDragBarImageView->setCenter({5, 0});
    _pageDragBarImageView->setHidden(true);
    _sdView->addSubview(_pageDragBarImageView);
    _pageControlSdImageView = platform::ImageView::withImage(
        platform::Image::imageNamed("ReaderLibraryResources.bundle/Images/Toolbar/PageControlSd.png"));
    // Placed by the height of the drag image, which therefore has to exist first.
    _pageControlSdImageView->setCenter({5, _pageDragBarImageView->frame().size.height / 2 + 4});
    _sdView->addSubview(_pageControlSdImageView);
    _firstLabel = endLabel();
    _pageView->addSubview(_firstLabel);
    _finishLabel = endLabel();
    _pageView->addSubview(_finishLabel);
}

void RSSPageControl::setFrame(const platform::Rect& frame) {
    platform::View::setFrame(frame);
    setNeedsLayout();
}

void RSSPageControl::setTotalPage(int total) {
    // The point view keeps a count of its own for spacing the points and the marker, so both have
    // to change together.
    _pagePointView->setTotalPage(total);
    _totalPage = total;
    setNeedsLayout();
}

void RSSPageControl::setCurrentPage(int page) {
    if (page == _currentPage) return;
    _currentPage = page;
    setNeedsLayout();
}

void RSSPageControl::layoutSubviews() {
    // The finger owns the marker during a touch; a layout now would pull it back to the place
    // computed for _currentPage.
    if (_isInTouching) return;
    const platform::Size size = bounds().size;
    // The bar is inset by 20 on both sides and centred in height; trunc keeps y on a whole number,
    // so a control 45 high gives 10 and not 10.5.
    _pageView->setFrame({20, std::trunc((size.height - kBarHeight) / 2), size.width - 40, kBarHeight});
    const platform::Size bar = _pageView->bounds().size;
    // 5 pages make a strip 100 wide; from 13 pages on it stays at 260 and the pages move closer
    // together.
    const double stripWidth = std::min(kWidestStrip, kStripPerPage * _totalPage);
    const double stripX = (bar.width - stripWidth) / 2;
    _pagePointView->setFrame({stripX, std::trunc((bar.height - kStripHeight) / 2), stripWidth, kStripHeight});
    _firstLabel->sizeToFit();
    const platform::Size first = _firstLabel->frame().size;
    _firstLabel->setFrame({std::trunc(stripX - first.width - 15), std::trunc((bar.height - first.height) / 2),
                           first.width, first.height});
    _finishLabel->sizeToFit();
    const platform::Size finish = _finishLabel->frame().size;
    _finishLabel->setFrame({std::trunc(stripX + stripWidth + 15), std::trunc((bar.height - finish.height) / 2),
                            finish.width, finish.height});
    // locationForPage counts from the strip's left edge, so stripX is added to get a place in the
    // bar. Without pages the marker stays where it was.
    if (_totalPage != 0) _sdView->setCenter({stripX + _pagePointView->locationForPage(_currentPage).x - 4, 0});
}

void RSSPageControl::setBeginPage(unsigned begin, unsigned end) {
    _firstLabel->setText(std::to_string(begin));
    _finishLabel->setText(std::to_string(end));
    setNeedsLayout();
}

void RSSPageControl::setBeginTime(const platform::Date& begin, const platform::Date& end) {
    _firstLabel->setText(RSSPageTableView::dayText(begin));
    _finishLabel->setText(RSSPageTableView::dayText(end));
    setNeedsLayout();
}

void RSSPageControl::setPageTableViewDataSource() {
    auto delegate = _delegate.lock();
    if (!delegate) return;
    // The delegate decides whether a list appears: with no delegate or no articles value, the list
    // and the drag image are left just as they are.
    auto articles = delegate->pageControlArticlesForPage(*this, _currentPage);
    if (!articles) return;
    // The array has to be set before the reload and before viewRealHeight, since both count its
    // entries.
    _pageTableView->setPageArray(std::move(*articles));
    _pageTableView->tableView()->reloadData();
    const double h = _pageTableView->viewRealHeight();
    // With y = 14 - h the lower edge stays 14 below the control's top and the list grows upwards:
    // h = 200 gives y = -186. The owner must set the width beforehand, as it starts at 0.
    _pageTableView->setFrame(
        {(bounds().size.width - _rssPageTableViewWidth) / 2, 14 - h, _rssPageTableViewWidth, h});
    _pageTableView->setHidden(false);
    _pageDragBarImageView->setHidden(false);
}

// Each page gets an equal share of the strip. For 5 pages on a strip 100 wide starting at 50, x =
// 95 gives 45 * 5 / 100 = 2.25, so page 2. The right edge, x = 150, gives 5, one past the last
// index, which finishTouch takes back to 4. A strip without width gives 0 instead of a division by
// zero.
int RSSPageControl::pageAt(double x) const {
    const platform::Rect strip = _pagePointView->frame();
    if (!(strip.size.width > 0)) return 0;
    return static_cast<int>(std::trunc((x - strip.origin.x) * _totalPage / strip.size.width));
}

// The marker's images are centred at x = 5 inside _sdView, hence the 5 taken off here.
void RSSPageControl::moveMarkerTo(double x) { _sdView->setCenter({x - 5, _sdView->center().y}); }

void RSSPageControl::touchesBegan(const platform::TouchSet& touches, platform::Event*) {
    _isInTouching = true;
    if (touches.empty()) return;
    const double x = touches.front()->locationInView(_pageView.get()).x;
    const platform::Rect strip = _pagePointView->frame();
    // A touch beside the strip selects nothing, but the layout stays paused until the finger
    // lifts.
    if (!(strip.origin.x < x && x < strip.origin.x + strip.size.width)) return;
    moveMarkerTo(x);
    _currentPage = pageAt(x);
    setPageTableViewDataSource();
}

void RSSPageControl::touchesMoved(const platform::TouchSet& touches, platform::Event*) {
    if (_pagePointView->totalPage() < 2 || touches.empty()) return;
    const platform::Rect strip = _pagePointView->frame();
    // A finger that slides past an end keeps the marker on that end.
    const double x = std::clamp(touches.front()->locationInView(_pageView.get()).x, strip.origin.x,
                                strip.origin.x + strip.size.width);
    moveMarkerTo(x);
    const int page = pageAt(x);
    // The marker follows every move, but the articles are fetched again only when the page
    // changes.
    if (page != _currentPage) {
        _currentPage = page;
        setPageTableViewDataSource();
    }
}

void RSSPageControl::finishTouch() {
    _pageDragBarImageView->setHidden(true);
    _pageTableView->setHidden(true);
    // The right end of the strip counts as the last page.
    const int page = _currentPage >= _totalPage ? _currentPage - 1 : _currentPage;
    // The delegate is called while isInTouching() is still true, so a layout run inside the
    // callback leaves the marker alone.
    if (auto delegate = _delegate.lock()) delegate->pageControlDidSelectedPage(*this, page);
    _isInTouching = false;
}

void RSSPageControl::touchesEnded(const platform::TouchSet&, platform::Event*) { finishTouch(); }
// A cancelled touch reports its page just like a finished one.
void RSSPageControl::touchesCancelled(const platform::TouchSet&, platform::Event*) { finishTouch(); }

}  // namespace browser

/*
 * Shows the large posters as one paged row or as two rows of four, choosing by its own height on
 * each layout pass. setVideoArray stores the items, goes back to the first page and forces a
 * layout; layoutSubviews then hands the items to the rows. Arrows, page indicator and dragging all
 * lead to _pageIndex, and goToPage and scrollViewDidScroll update the arrows and the indicator
 * along with it. Page counts rest on five posters a page, the same number VideoListView centres in
 * landscape.
 */
#include "browser/moviepage/VideoScrollView.h"

#include <cmath>

#include "browser/moviepage/VideoListView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/PageControl.h"

namespace browser {

namespace {

std::shared_ptr<platform::Image> movieImage(const char* name) {
    return platform::Image::imageNamed(std::string("VideoResources.bundle/Images/") + name);
}

}  // namespace

void VideoScrollView::initWithFrame(const platform::Rect& frame) {
    platform::View::initWithFrame(frame);
    _scrollView = platform::ScrollView::create();
    _scrollView->setPagingEnabled(true);
    _scrollView->setBounces(true);
    _scrollView->setShowsHorizontalScrollIndicator(false);
    _scrollView->setShowsVerticalScrollIndicator(false);
    _scrollView->setDelegate(std::static_pointer_cast<VideoScrollView>(sharedView()));
    addSubview(_scrollView);
    _upperRow = VideoListView::create(platform::Rect(), 0);
    _lowerRow = VideoListView::create(platform::Rect(), 0);
    _scrollView->addSubview(_upperRow);
    _scrollView->addSubview(_lowerRow);
    // Builds one arrow button. layoutSubviews moves the buttons but keeps their size, so the
    // fallback of 30 by 40 leaves something to tap when the picture is missing.
    auto arrow = [this](const char* image, std::function<void()> action) {
        auto button = platform::Button::buttonWithType(platform::ButtonType::Custom);
        auto picture = movieImage(image);
        button->setImage(picture, platform::ControlStateNormal);
        platform::Size size = picture ? picture->size() : platform::Size{30, 40};
        button->setFrame(platform::Rect(0, 0, size.width, size.height));
        // Arrows start hidden; the paging code reveals one when there is a page in its direction.
        button->setHidden(true);
        button->addTarget(
            this, [action](platform::Control&, platform::Event*) { action(); },
            platform::ControlEventTouchUpInside);
        addSubview(button);
        return button;
    };
    _nextButton = arrow("movie_slide_right.png", [this] { nextPage(); });
    _previousButton = arrow("movie_slide_left.png", [this] { previousPage(); });
    _pageControl = platform::PageControl::create();
    _pageControl->addTarget(
        this,
        [this](platform::Control&, platform::Event*) {
            // By the time this event fires the indicator has already changed its page, so the
            // scroll view just follows it.
            goToPage(static_cast<int>(_pageControl->currentPage()));
        },
        platform::ControlEventValueChanged);
    addSubview(_pageControl);
}

std::optional<std::pair<std::vector<ContentItem>, std::vector<ContentItem>>>
VideoScrollView::makeSmallArrayForBigArray(const std::vector<ContentItem>& items) {
    // At least five items guarantee that the second half is not empty and that begin() + 4 is
    // valid. Five items split into 4 and 1, ten into 4 and 4 with the last two left out.
    if (items.size() < 5) return std::nullopt;
    std::vector<ContentItem> first(items.begin(), items.begin() + 4);
    std::vector<ContentItem> second(items.begin() + 4,
                                    items.begin() + std::min<std::size_t>(items.size(), 8));
    return std::make_pair(std::move(first), std::move(second));
}

void VideoScrollView::setVideoArray(const std::vector<ContentItem>& items) {
    _videoArray = items;
    if (!items.empty()) {
        // Rounds up to whole pages of five: 5 items give 9 / 5 = 1 page, 6 give 10 / 5 = 2.
        _countPage = static_cast<int>((items.size() + 4) / 5);
        _nextButton->setHidden(_countPage <= 1);
        _scrollView->setContentSize(
            platform::Size{_scrollView->frame().width() * _countPage, _scrollView->contentSize().height});
        _pageControl->setNumberOfPages(_countPage);
        _pageControl->setCurrentPage(0);
        _pageIndex = 0;
        _scrollView->setContentOffset(platform::Point{0, _scrollView->contentOffset().y}, false);
    }
    setNeedsLayout();
    // The rows get their items in layoutSubviews, so laying out at once means they are filled when
    // this call returns.
    layoutIfNeeded();
}

void VideoScrollView::startRefresh() {
    _upperRow->startRefresh();
    _lowerRow->startRefresh();
}

void VideoScrollView::stopRefresh() {
    _upperRow->stopRefresh();
    _lowerRow->stopRefresh();
}

void VideoScrollView::layoutSubviews() {
    platform::View::layoutSubviews();
    double W = frame().width(), H = frame().height();
    // The limit lies between the two heights VideoStartView assigns, 570 in portrait and 320 in
    // landscape.
    if (H >= 550) {
        if (auto pattern = movieImage("slide_bg_s.png"))
            setBackgroundColor(platform::Color::patternImage(pattern));
        _nextButton->setHidden(true);
        _previousButton->setHidden(true);
        _pageControl->setHidden(true);
        // Two rows of 260 with a gap of 10 end at 530, or 556 with the top margin of 26, so they
        // fit into 570 and need no scrolling.
        _scrollView->setFrame(platform::Rect(0, 26, W, H));
        _scrollView->setScrollEnabled(false);
        double width = _scrollView->frame().width();
        _upperRow->setFrame(platform::Rect(0, 0, width, 260));
        _upperRow->setIsLand(false);
        _lowerRow->setFrame(platform::Rect(0, 270, width, 260));
        _lowerRow->setIsLand(false);
        _lowerRow->setHidden(false);
    } else {
        if (auto pattern = movieImage("slide_bg_h.png"))
            setBackgroundColor(platform::Color::patternImage(pattern));
        // Leaves 50 points on either side for the arrows, which sit 10 points from the edges.
        _scrollView->setFrame(platform::Rect(50, 26, W - 100, 260));
        _scrollView->setScrollEnabled(true);
        double width = _scrollView->frame().width();
        // Content and row are two pages wide, room for the ten landscape posters, while
        // setShowWidth passes the width of a single page for centring.
        _scrollView->setContentSize(platform::Size{width * 2, 260});
        _upperRow->setFrame(platform::Rect(0, 0, width * 2, 260));
        _upperRow->setIsLand(true);
        _upperRow->setShowWidth(static_cast<int>(width));
        _lowerRow->setHidden(true);
        _pageControl->setHidden(false);
        _pageControl->setFrame(
            platform::Rect(_scrollView->frame().midX() - 5, _scrollView->frame().maxY(), 10, 30));
        platform::Size next = _nextButton->frame().size, previous = _previousButton->frame().size;
        _nextButton->setFrame(platform::Rect(W - 10 - next.width, 120, next.width, next.height));
        _previousButton->setFrame(platform::Rect(10, 120, previous.width, previous.height));
        if (_pageIndex + 1 >= _countPage) _nextButton->setHidden(true);
    }
    auto split = makeSmallArrayForBigArray(_videoArray);
    if (_countPage > 1 && H > 500 && split) {
        _upperRow->setVideoArray(split->first);
        _lowerRow->setVideoArray(split->second);
        // Scrolling is off in the two-row form, so an offset left over from the second landscape
        // page would keep the rows out of view.
        _scrollView->setContentOffset(platform::Point{0, _scrollView->contentOffset().y}, false);
    } else {
        _upperRow->setVideoArray(_videoArray);
    }
}

// Jumps without animation and brings index, indicator and arrows in line with the new page. It
// does no range check: nextPage and previousPage make sure of the range before they call it.
void VideoScrollView::goToPage(int page) {
    double width = _scrollView->frame().width();
    _scrollView->setContentOffset(platform::Point{page * width, _scrollView->contentOffset().y}, false);
    _pageIndex = page;
    _pageControl->setCurrentPage(page);
    _previousButton->setHidden(page == 0);
    _nextButton->setHidden(page + 1 >= _countPage);
}

void VideoScrollView::nextPage() {
    if (_pageIndex + 1 < _countPage) goToPage(_pageIndex + 1);
}

void VideoScrollView::previousPage() {
    if (_pageIndex >= 1) goToPage(_pageIndex - 1);
}

void VideoScrollView::scrollViewDidScroll(platform::ScrollView& scrollView) {
    double width = scrollView.frame().width();
    // The two-row form has no pages, so offset changes made there must not alter _pageIndex or
    // bring the arrows back. A zero width would break the division below.
    if (width <= 0 || frame().height() >= 550) return;
    // Rounds to the nearest page, switching at the halfway point. With a width of 924, offset 461
    // gives 923 / 924, cut to 0, and offset 462 gives 924 / 924 = 1. A bounce to -100 gives 362 /
    // 924 and stays at page 0.
    int page = static_cast<int>(std::ceil(scrollView.contentOffset().x + width / 2) / width);
    _pageIndex = page;
    _pageControl->setCurrentPage(page);
    _previousButton->setHidden(page == 0);
    _nextButton->setHidden(page + 1 >= _countPage);
}

void VideoScrollView::scrollViewDidEndDecelerating(platform::ScrollView& scrollView) {
    double width = scrollView.frame().width();
    if (width <= 0) return;
    // On the first and last page, where the view can bounce past the content, the offset is set
    // exactly to the page's edge; pages between are left to the scroll view's own paging.
    if (_pageIndex == 0 || _pageIndex + 1 == _countPage)
        scrollView.setContentOffset(platform::Point{_pageIndex * width, scrollView.contentOffset().y}, false);
}

}  // namespace browser

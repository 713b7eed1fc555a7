/*
 * Shows a selection of pictures as one row of cells and reports a click on any of them as a click
 * on the wall. The owner sets frame, pictures and delegate, then calls reloadData, which drops the
 * old cells, filters the list and builds new ones. The filtered list replaces the one that was
 * set, so new pictures have to be set again before the next reload.
 */
#include "browser/reader/detail/RSSImagesWallView.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/Color.h"

namespace browser {

RSSImagesWallView::~RSSImagesWallView() {
    for (auto& view : _arrayOfImagesView) {
        view->cancelOpreationQueue();
        view->cancelConnection();
    }
}

void RSSImagesWallView::initWithFrame(const platform::Rect& frame) {
    platform::View::initWithFrame(frame);
    setBackgroundColor(platform::Color::clearColor());
}

// The stable sort keeps pictures of equal height in their given order. Heights 280, 900, 310 and
// 500 become 900, 500, 310, and 280 is dropped because the fourth place needs more than 300.
// Filtering the result again changes nothing.
void RSSImagesWallView::filterImage() {
    auto height = [](const std::shared_ptr<RSSCTImage>& i) { return i->origSize().height; };
    RSSCTImageList sorted = _arrayOfImageInfo;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [&](const auto& a, const auto& b) { return height(a) > height(b); });
    RSSCTImageList kept;
    for (size_t i = 0; i < sorted.size() && i < 8; ++i)
        if (i < 3 || height(sorted[i]) > 300) kept.push_back(sorted[i]);
    _arrayOfImageInfo = std::move(kept);
    _rangeNeedDisplay = {0, _arrayOfImageInfo.size()};
}

void RSSImagesWallView::reloadData() {
    cleanUp();
    filterImage();
    size_t n = _rangeNeedDisplay.length;
    // An empty list leaves the wall without cells and keeps the divisions below from dividing by
    // zero.
    if (n == 0) return;
    const platform::Size size = bounds().size;
    // Whole-point cells share the width with the last one ending at the right edge; one picture fills it.
    const double cell = std::ceil((size.width - 4.0 * static_cast<double>(n - 1)) / static_cast<double>(n));
    // For a width of 1008 and three pictures the cell is 1000 / 3 rounded up to 334, and the step
    // is 334 + 6 / 2 = 337. The cells start at 0, 337 and 674, and the last one ends at 1008.
    const double step =
        n > 1 ? cell + (size.width - cell * static_cast<double>(n)) / static_cast<double>(n - 1) : 0;
    auto self = std::static_pointer_cast<RSSImagesWallView>(sharedView());
    for (size_t i = 0; i < n; ++i) {
        auto view = RSSWeiboPageSetImageView::create({step * static_cast<double>(i), 0, cell, size.height});
        view->setDelegate(self);
        view->setStrUrl(_arrayOfImageInfo[_rangeNeedDisplay.location + i]->url());
        _arrayOfImagesView.push_back(view);
        addSubview(view);
    }
}

void RSSImagesWallView::cleanUp() {
    for (auto& view : _arrayOfImagesView) {
        view->removeFromSuperview();
        view->cancelOpreationQueue();
        view->cancelConnection();
    }
    _arrayOfImagesView.clear();
}

// The URL is dropped on purpose of the interface: the delegate learns only which wall was clicked,
// and a click after the delegate is gone does nothing.
void RSSImagesWallView::imageClickedWithUrl(const std::string&) {
    if (auto d = _delegate.lock()) d->imagesWallViewClicked(*this);
}

}  // namespace browser

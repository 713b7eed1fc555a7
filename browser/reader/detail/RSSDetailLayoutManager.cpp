/*
 * Picks the page class for an article from its number of usable pictures and makes pages inside an
 * inset frame. Creation of the front page and its picture bounds go through the same
 * isMultiPhotoMode test, so pictures are fitted for the kind of page that will show them. The
 * bounds are worked out from the whole slot, while the pages themselves get the smaller frame from
 * adjustFrame.
 */
#include "browser/reader/detail/RSSDetailLayoutManager.h"

#include <cassert>

#include "browser/reader/Article.h"
#include "browser/reader/detail/RSSFrontPageView.h"

namespace browser {

std::shared_ptr<RSSDetailLayoutManager> RSSDetailLayoutManager::initWithRSS(std::shared_ptr<Article> rss) {
    assert(rss);
    auto manager = std::make_shared<RSSDetailLayoutManager>();
    manager->_rss = std::move(rss);
    return manager;
}

bool RSSDetailLayoutManager::isMultiPhotoMode() const { return _rss && _rss->vaildcountImage() > 2; }

// A missing article counts as having no photo; one or two pictures satisfy neither test and lead
// to the single photo page.
bool RSSDetailLayoutManager::isNoPhotoMode() const { return !_rss || _rss->vaildcountImage() == 0; }

// A 1024 × 768 slot at the origin becomes a 1008 × 752 frame at (8, 8).
platform::Rect RSSDetailLayoutManager::adjustFrame(const platform::Rect& r) {
    return {r.origin.x + 8, r.origin.y + 8, r.size.width - 16, r.size.height - 16};
}

std::shared_ptr<RSSFrontPageView> RSSDetailLayoutManager::createFrontPageWithFrame(
    const platform::Rect& rect) const {
    platform::Rect frame = adjustFrame(rect);
    if (isMultiPhotoMode()) return RSSFrontPageViewForMultiPhotos::create(frame);
    if (isNoPhotoMode()) return RSSFrontPageViewForNoPhoto::create(frame);
    return RSSFrontPageViewForSinglePhoto::create(frame);
}

std::shared_ptr<RSSFullPageView> RSSDetailLayoutManager::createFullPageWithFrame(
    const platform::Rect& rect) const {
    return RSSFullPageView::create(adjustFrame(rect));
}

// An article without photos gets the single photo bounds too, as only the wall is told apart here.
platform::Size RSSDetailLayoutManager::getImageBoundsForFrontPageWithFrame(const platform::Rect& rect) const {
    if (isMultiPhotoMode())
        return RSSFrontPageViewForMultiPhotos::suggestedCTImageSizeWithPage(rect.size.width,
                                                                            rect.size.height);
    return RSSFrontPageViewForSinglePhoto::suggestedCTImageSizeWithPage(rect.size.width, rect.size.height);
}

platform::Size RSSDetailLayoutManager::getImageBoundsForFullPageWithFrame(const platform::Rect& rect) const {
    return RSSFullPageView::suggestedCTImageSizeWithPage(rect.size.width, rect.size.height);
}

}  // namespace browser

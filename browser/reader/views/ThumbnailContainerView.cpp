/*
 * Shows one article group's thumbnail page at a time and slides to a neighbouring group by drag or
 * on request. setContentOffset moves the current page and fetches the neighbour it needs from the
 * data source; reposition then either completes the turn or slides back. A completed turn makes
 * the neighbour the current page, zeroes the offset and calls reposition again, which now finds
 * the page at rest, tells the delegate and refreshes the title. _animating keeps a second turn
 * from starting while one runs.
 */
#include "browser/reader/views/ThumbnailContainerView.h"

#include <cmath>

#include "browser/reader/ArticleGroup.h"
#include "browser/reader/views/RSSPageControl.h"
#include "browser/reader/views/RSSPageToolBarView.h"
#include "browser/reader/views/RSSThumbnailBottomBarView.h"
#include "browser/reader/views/RSSThumbnailPageCell.h"
#include "browser/reader/views/RSSThumbnailTitleView.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ViewAnimation.h"

namespace browser {
namespace {
constexpr double kTitleBarHeight = 70, kBottomBarHeight = 47, kTurnDuration = 0.2;

std::optional<platform::Color> backgroundPattern() {
    auto image = platform::Image::imageNamed("ReaderLibraryResources.bundle/Images/bg_reader_view.png");
    // A missing image gives plain white, so the background is set either way.
    if (!image) return platform::Color::whiteColor();
    return platform::Color::patternImage(image);
}

platform::Rect movedTo(platform::Rect frame, double x) {
    frame.origin.x = x;
    return frame;
}
}  // namespace

void ReaderControllerTransitionView::initWithFrame(const platform::Rect& frame) {
    View::initWithFrame(frame);
    setClipsToBounds(true);
}

// A page with a group holds a thumbnail view filling it. Without one it shows two logos and its
// articleGroup() stays null, which is what the container tests before it turns to a page.
std::shared_ptr<RSSThumbnailContainerTransitionView> RSSThumbnailContainerTransitionView::create(
    const platform::Rect& frame, std::shared_ptr<ArticleGroup> group) {
    auto view = make<RSSThumbnailContainerTransitionView>(frame);
    if (group) {
        view->_rssThumbnailPageView = RSSThumbnailPageView::create(frame, group);
        view->_rssThumbnailPageView->setFrame(view->bounds());
        view->addSubview(view->_rssThumbnailPageView);
        // Moved last, because the thumbnail view above is still created from the same pointer.
        view->_articleGroup = std::move(group);
    } else {
        auto logo = platform::Image::imageNamed("ReaderLibraryResources.bundle/Images/bounds_logo.png");
        for (auto* icon : {&view->_leftIconView, &view->_rightIconView}) {
            auto image = platform::ImageView::create();
            image->setImage(logo);
            image->setContentMode(platform::ContentMode::Center);
            image->setBackgroundColor(platform::Color::clearColor());
            view->addSubview(image);
            *icon = image;
        }
    }
    view->setBackgroundColor(backgroundPattern());
    return view;
}

void RSSThumbnailContainerTransitionView::layoutSubviews() {
    const platform::Rect b = bounds();
    if (_rssThumbnailPageView) {
        _rssThumbnailPageView->setFrame(b);
        return;
    }
    // Each logo gets 30 percent of the width at its edge: in a page 1000 wide they cover 0 to 300
    // and 700 to 1000.
    const double iw = b.size.width * 0.3;
    if (_leftIconView) _leftIconView->setFrame({0, 0, iw, b.size.height});
    if (_rightIconView) _rightIconView->setFrame({b.size.width - iw, 0, iw, b.size.height});
}

// Builds the view tree without frames, which layoutSubviews supplies later. The bottom bar is
// added after the page so that it lies on top, and it contains the toolbar, which in turn contains
// the page control.
std::shared_ptr<ThumbnailContainerView> ThumbnailContainerView::initWithArticleGroup(
    const std::shared_ptr<ArticleGroup>& group) {
    auto container = make<ThumbnailContainerView>();
    const std::string title = group && group->title ? *group->title : std::string();
    container->_titleView = RSSThumbnailTitleView::create();
    container->_titleView->setChannelTitle(title);
    container->addSubview(container->_titleView);
    container->_transitionView = container->makePage(group, {});
    container->addSubview(container->_transitionView);
    container->_bottomBar = RSSThumbnailBottomBarView::create();
    container->_pageControl = RSSPageControl::create();
    container->_toolbar = RSSPageToolBarView::initWithFrameTitle({}, title);
    container->_toolbar->addSubview(container->_pageControl);
    container->_bottomBar->addSubview(container->_toolbar);
    container->addSubview(container->_bottomBar);
    container->_animating = false;
    container->setClipsToBounds(true);
    container->setBackgroundColor(backgroundPattern());
    return container;
}

std::shared_ptr<RSSThumbnailContainerTransitionView> ThumbnailContainerView::makePage(
    const std::shared_ptr<ArticleGroup>& group, const platform::Rect& frame) {
    auto page = RSSThumbnailContainerTransitionView::create(frame, group);
    // A logo page has no thumbnail view and so no cell selection to pass on. For the others the
    // container becomes the delegate, which needs it to be held by a shared pointer already.
    if (page->rssThumbnailPageView())
        page->rssThumbnailPageView()->setDelegate(
            std::static_pointer_cast<ThumbnailContainerView>(sharedView()));
    return page;
}

void ThumbnailContainerView::layoutSubviews() {
    const double W = bounds().size.width, H = bounds().size.height;
    _titleView->setFrame({0, 0, W, kTitleBarHeight});
    _bottomBar->setFrame({0, H - kBottomBarHeight, W, kBottomBarHeight});
    // The toolbar sits inside the bottom bar, so its origin is relative to that bar and stays at
    // zero.
    _toolbar->setFrame({0, 0, _bottomBar->frame().size.width, _bottomBar->frame().size.height});
    const platform::Rect bar = _toolbar->frame();
    // Leaves 220 points free on both sides: a bar 768 wide gives the control 328.
    _pageControl->setFrame({220, bar.origin.y, bar.size.width - 440, bar.size.height});
    _pageControl->setRssPageTableViewWidth(bar.size.width - 50);
    // Keeps the page's own x, so a layout during a drag or turn does not pull it back. Vertically
    // it fills what the bars leave: a height of 1024 gives 1024 - 70 - 47 = 907.
    if (_transitionView)
        _transitionView->setFrame({_transitionView->frame().origin.x, _titleView->frame().size.height, W,
                                   H - _titleView->frame().size.height - _bottomBar->frame().size.height});
    const platform::Rect current = _transitionView ? _transitionView->frame() : platform::Rect{};
    // Neighbours are kept exactly one page width to either side of the current page, wherever that
    // page now is.
    if (_leftTransitionView)
        _leftTransitionView->setFrame(movedTo(current, current.origin.x - current.size.width));
    if (_rightTransitionView)
        _rightTransitionView->setFrame(movedTo(current, current.origin.x + current.size.width));
}

// Takes the member by reference and empties it; an empty slot is what makes the next drag towards
// that side create a fresh page.
void ThumbnailContainerView::dropView(std::shared_ptr<RSSThumbnailContainerTransitionView>& view) {
    if (!view) return;
    view->removeFromSuperview();
    view.reset();
}

// Sets frame and offset to the same number, while a drag places the page at minus the offset. The
// turns here pass 0, where the two agree.
void ThumbnailContainerView::setCurrentX(double x) {
    _transitionView->setFrame(movedTo(_transitionView->frame(), x));
    _contentOffset.x = x;
}

void ThumbnailContainerView::setContentOffset(platform::Point offset, bool) {
    _contentOffset = offset;
    // A positive offset pulls the page left and reveals the next group on the right; a negative
    // one reveals the previous group on the left.
    if (offset.x > 0) {
        dragTowards(_rightTransitionView, _leftTransitionView, &ThumbnailContainerView::nextGroup, offset.x, 1);
    } else if (offset.x < 0) {
        dragTowards(_leftTransitionView, _rightTransitionView, &ThumbnailContainerView::prevGroup, offset.x, -1);
    }
}

// The page follows the finger; the neighbour on the side it is dragged towards comes in beside it (made
// on first need) and the other neighbour goes. With no group on that side the page stays where it is.
void ThumbnailContainerView::dragTowards(std::shared_ptr<RSSThumbnailContainerTransitionView>& neighbour,
                                         std::shared_ptr<RSSThumbnailContainerTransitionView>& other,
                                         std::shared_ptr<ArticleGroup> (ThumbnailContainerView::*group)(),
                                         double x, double side) {
    const platform::Rect current = _transitionView->frame();
    dropView(other);
    // The data source is asked just while the slot is empty, so later moves of the same drag reuse
    // the page. While no group is returned, each move asks again.
    if (!neighbour) {
        if (auto next = (this->*group)()) {
            // The frame given here lasts only until the end of this method, where the neighbour is
            // placed beside the current page.
            neighbour = makePage(next, {0, 0, 1, 1});
            addSubview(neighbour);
            // A newly added page lies above its siblings and would otherwise cover the bottom bar.
            bringSubviewToFront(_bottomBar.get());
        }
    }
    // The stored offset is cleared as well, so that reposition finds the page at rest and does not
    // try to turn to a side without a group.
    if (!neighbour || !neighbour->articleGroup()) {
        x = 0;
        _contentOffset.x = 0;
    }
    // With a width of 320 and x = 100, the page goes to -100 and the right neighbour to 220. With
    // x = -100 and side -1, the page goes to 100 and the left neighbour to -220.
    _transitionView->setFrame(movedTo(current, -x));
    if (neighbour) neighbour->setFrame(movedTo(current, side * current.size.width - x));
}

void ThumbnailContainerView::reposition() {
    // A turn already running ends with its own reposition.
    if (_animating) return;
    const double x = _contentOffset.x;
    const double a = std::fabs(x);
    const double W = bounds().size.width;
    // A turn needs a drag of more than half the width plus half a point: at a width of 320, an
    // offset of 161 turns and 160 slides back.
    if (2 * a > W + 1) {
        if (x > 0)
            animateToLeft();
        else
            animateToRight();
        return;
    }
    // At rest there is nothing to animate. Completed turns also arrive here through their own call
    // to reposition, and this is where their end is reported.
    if (std::fabs(x - bounds().origin.x) < 0.0001) {
        calloutAnimationEnd();
        updateTitle();
        return;
    }
    if (_animating) return;
    _animating = true;
    // The closures hold a strong reference, so the container cannot be destroyed before they have
    // run.
    auto self = std::static_pointer_cast<ThumbnailContainerView>(sharedView());
    const double bx = bounds().origin.x;
    platform::ViewAnimation::animateWithDuration(
        kTurnDuration, 0, 0,
        [self, x, bx] {
            self->_transitionView->setFrame(movedTo(self->_transitionView->frame(), bx));
            const double width = self->_transitionView->frame().size.width;
            // Just the neighbour on the dragged side moves along, which keeps it touching the page
            // on its way out.
            if (x > 0 && self->_rightTransitionView)
                self->_rightTransitionView->setFrame(
                    movedTo(self->_rightTransitionView->frame(), bx + width));
            if (x <= 0 && self->_leftTransitionView)
                self->_leftTransitionView->setFrame(movedTo(self->_leftTransitionView->frame(), bx - width));
        },
        [self](bool) {
            // The turn was given up, so both neighbours go and the next drag asks the data source
            // anew. Zeroing the offset makes a later reposition take the branch for a page at
            // rest.
            self->dropView(self->_leftTransitionView);
            self->dropView(self->_rightTransitionView);
            self->setCurrentX(0);
            self->calloutAnimationEnd();
            self->updateTitle();
            self->_animating = false;
        });
}

void ThumbnailContainerView::animateToLeft() {
    // Does nothing without a right neighbour that has a group, or while another turn is running.
    if (!_rightTransitionView || !_rightTransitionView->articleGroup() || _animating) return;
    _animating = true;
    auto self = std::static_pointer_cast<ThumbnailContainerView>(sharedView());
    const double bx = bounds().origin.x;
    platform::ViewAnimation::animateWithDuration(
        kTurnDuration, 0, 0,
        [self, bx] {
            self->_rightTransitionView->setFrame(movedTo(self->_rightTransitionView->frame(), bx));
            self->_transitionView->setFrame(
                movedTo(self->_transitionView->frame(), bx - self->_transitionView->frame().size.width));
        },
        [self](bool) {
            // The old page leaves the view tree before its pointer is overwritten. The neighbour
            // is already a subview, so it only changes role from neighbour to current page.
            self->_transitionView->removeFromSuperview();
            self->_transitionView = std::move(self->_rightTransitionView);
            self->_rightTransitionView.reset();
            self->setCurrentX(0);
            // Has to be cleared before reposition, which returns at once while it is set and would
            // then report neither the end nor the new title.
            self->_animating = false;
            self->reposition();
        });
}

// Mirror image of animateToLeft: the left neighbour slides in, the current page leaves by the
// right edge, and the same ending follows.
void ThumbnailContainerView::animateToRight() {
    if (!_leftTransitionView || !_leftTransitionView->articleGroup() || _animating) return;
    _animating = true;
    auto self = std::static_pointer_cast<ThumbnailContainerView>(sharedView());
    const double bx = bounds().origin.x;
    platform::ViewAnimation::animateWithDuration(
        kTurnDuration, 0, 0,
        [self, bx] {
            self->_leftTransitionView->setFrame(movedTo(self->_leftTransitionView->frame(), bx));
            self->_transitionView->setFrame(
                movedTo(self->_transitionView->frame(), bx + self->_transitionView->frame().size.width));
        },
        [self](bool) {
            self->_transitionView->removeFromSuperview();
            self->_transitionView = std::move(self->_leftTransitionView);
            self->_leftTransitionView.reset();
            self->setCurrentX(0);
            self->_animating = false;
            self->reposition();
        });
}

// Turns to a given group without asking the data source. A true direction brings the new page in
// from the right, false from the left.
void ThumbnailContainerView::animateToGroup(const std::shared_ptr<ArticleGroup>& group, bool direction) {
    const platform::Rect current = _transitionView->frame();
    auto page = makePage(group, {0, 0, 1, 1});
    addSubview(page);
    bringSubviewToFront(_bottomBar.get());
    if (direction) {
        // Both old neighbours go before the new page takes its slot; dropping them afterwards
        // would remove the new page too.
        dropView(_leftTransitionView);
        dropView(_rightTransitionView);
        _rightTransitionView = page;
        // The page needs its place beside the current one before the turn starts, since the
        // animation changes only its x.
        page->setFrame(movedTo(current, current.origin.x + current.size.width));
        animateToLeft();
    } else {
        dropView(_rightTransitionView);
        dropView(_leftTransitionView);
        _leftTransitionView = page;
        page->setFrame(movedTo(current, current.origin.x - current.size.width));
        animateToRight();
    }
}

// Returns null when the data source is gone or the current page has no group, and dragTowards then
// holds the page still.
std::shared_ptr<ArticleGroup> ThumbnailContainerView::nextGroup() {
    auto source = _dataSource.lock();
    auto group = articleGroup();
    return source && group ? source->rssThumbnailContainerViewNextGroupOfGroup(*this, *group) : nullptr;
}

std::shared_ptr<ArticleGroup> ThumbnailContainerView::prevGroup() {
    auto source = _dataSource.lock();
    auto group = articleGroup();
    return source && group ? source->rssThumbnailContainerViewPreviousGroupOfGroup(*this, *group) : nullptr;
}

std::shared_ptr<ArticleGroup> ThumbnailContainerView::articleGroup() const {
    return _transitionView ? _transitionView->articleGroup() : nullptr;
}

// Lasts until the next turn or slide back ends, when updateTitle puts the group's own title in its
// place.
void ThumbnailContainerView::setTitle(const std::string& title) { _titleView->setChannelTitle(title); }

void ThumbnailContainerView::setPageNumber(int total) { _pageControl->setTotalPage(total); }

// Searches the current page alone, not the neighbours; null when that is a logo page or has no
// such cell.
std::shared_ptr<RSSThumbnailPageCell> ThumbnailContainerView::findCellForArticle(
    const Article& article) const {
    auto page = _transitionView ? _transitionView->rssThumbnailPageView() : nullptr;
    return page ? page->findCellForArticle(article) : nullptr;
}

void ThumbnailContainerView::calloutAnimationEnd() {
    if (auto delegate = _delegate.lock()) delegate->animationDidEnd(*this);
}

// A group without a title, or no group at all, clears the title so that the previous group's does
// not linger.
void ThumbnailContainerView::updateTitle() {
    auto group = articleGroup();
    _titleView->setChannelTitle(group && group->title ? *group->title : std::string());
}

void ThumbnailContainerView::rssThumbnailPageViewDidSelectCell(RSSThumbnailPageView&,
                                                               ThumbnailPageCell& cell) {
    if (auto delegate = _delegate.lock()) delegate->rssThumbnailContainerViewDidSelectCell(*this, cell);
}

std::shared_ptr<platform::Image> imageByRenderingView(platform::View& view, double scale) {
    // The view is made opaque for the snapshot alone, so a faded or hidden-by-alpha view is still
    // captured at full strength, and its own alpha is put back afterwards.
    const double alpha = view.alpha();
    view.setAlpha(1.0);
    auto image = view.snapshotImage(scale);
    view.setAlpha(alpha);
    return image;
}

}  // namespace browser

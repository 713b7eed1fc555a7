/*
 * Keeps one article page on screen and lets a horizontal drag or a story notification bring in the
 * page beside it. An offset goes from setContentOffset to dragTowards, which builds the neighbour
 * on demand and places both pages. On release, reposition either passes the move to completeMove
 * or slides the pages back. The three page slots, _contentOffset and _animating are shared by
 * these steps, and the slots refill only after a finished move or snap back empties them. A page
 * whose article() is null can be neither dragged to nor moved to.
 */
#include "browser/reader/views/ReaderDetailContainerView.h"

#include <cmath>

#include "browser/microblog/views/WeiboDetailView.h"
#include "browser/reader/Article.h"
#include "browser/reader/detail/ReaderDetailView.h"
#include "browser/reader/views/RSSImageStoryNavigationImageView.h"
#include "browser/reader/views/ReaderDetailToolBarView.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ViewAnimation.h"

namespace browser {
namespace {
constexpr double kToolBarHeight = 47, kMoveDuration = 0.2;
// Only a starting size for the detail views: layoutSubviews of the page later stretches them to
// its own bounds.
const platform::Rect kDetailFrame{0, 0, 1024, 768};

std::optional<platform::Color> backgroundPattern() {
    auto image = platform::Image::imageNamed("ReaderLibraryResources.bundle/Images/bg_reader_view.png");
    if (!image) return platform::Color::whiteColor();
    return platform::Color::patternImage(image);
}

platform::Rect movedTo(platform::Rect frame, double x) {
    frame.origin.x = x;
    return frame;
}
}  // namespace

// Picks the detail view from the article's type and, for type 0, its portrait style. Type 1 gets
// the microblog view, type 0 with style 1 the picture story, and type 0 with style 0 the text
// view. Another pair, such as type 0 with style 2, leaves _detailView null, so article() stays
// null and the container refuses to move to the page. A null article gives a placeholder with a
// logo at each side.
std::shared_ptr<ReaderDetailContainerTransitionView> ReaderDetailContainerTransitionView::create(
    const platform::Rect& frame, std::shared_ptr<Article> article) {
    auto view = make<ReaderDetailContainerTransitionView>(frame);
    if (article) {
        if (article->articleType == 1) {
            auto detail = microblog::WeiboDetailView::create(kDetailFrame);
            detail->setArticle(article);
            view->_detailView = detail;
        } else if (article->articleType == 0 && article->layout.portraitLayout.style == 1) {
            // The story asks its data source for the article while it reloads.
            view->_article = article;
            auto story = RSSImageStoryNavigationView::create(kDetailFrame);
            story->setDataSource(
                std::static_pointer_cast<ReaderDetailContainerTransitionView>(view->sharedView()));
            story->reloadData();
            story->setSelected(true, 0);
            story->hideToolBar();
            view->_detailView = story;
        } else if (article->articleType == 0 && article->layout.portraitLayout.style == 0) {
            auto detail = ReaderDetailView::create(kDetailFrame);
            detail->fontNameTitle = "STHeitiSC-Medium";
            detail->fontNameArticle = "STHeitiSC-Light";
            detail->fontNameTranscript = "TimesNewRomanPSMT";
            detail->fontSizeTitle = 36;
            detail->fontSizeArticle = 18;
            detail->fontSizeTranscript = 14;
            detail->linespace = 10;
            detail->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
            // Added before setContent, unlike the other two kinds, which are added further down;
            // the superview test there keeps this one from being added a second time.
            view->addSubview(detail);
            detail->setContent(article);
            view->_detailView = detail;
        }
        if (view->_detailView) {
            if (!view->_detailView->superview()) view->addSubview(view->_detailView);
            // The pointer is moved only here because the branches above still pass it on;
            // article() is non-null exactly when a detail view exists.
            view->_article = std::move(article);
        } else {
            view->_article.reset();
        }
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

// A detail view takes the whole page. Otherwise the logos take 30 percent of the width at each
// edge: at 1024 wide each is 307.2, and the right one starts at 716.8.
void ReaderDetailContainerTransitionView::layoutSubviews() {
    const platform::Rect b = bounds();
    if (_detailView) {
        _detailView->setFrame({0, 0, b.size.width, b.size.height});
        return;
    }
    const double iw = b.size.width * 0.3;
    if (_leftIconView) _leftIconView->setFrame({0, 0, iw, b.size.height});
    if (_rightIconView) _rightIconView->setFrame({b.size.width - iw, 0, iw, b.size.height});
}

// Answers the story's request from the article that create stores before it calls reloadData; with
// the field still empty the story would get null.
std::shared_ptr<Article> ReaderDetailContainerTransitionView::rssArticleForImageStoryNavigationView(
    RSSImageStoryNavigationView&) {
    return _article;
}

// Builds the page with an empty frame and leaves the sizing to layoutSubviews. The tool bar is
// added after the page so that it lies above it.
std::shared_ptr<ReaderDetailContainerView> ReaderDetailContainerView::initWithArticle(
    const std::shared_ptr<Article>& article) {
    auto container = make<ReaderDetailContainerView>();
    container->_titleLabel = platform::Label::create();
    container->_titleLabel->setFont(platform::Font::systemFontOfSize(32));
    container->_titleLabel->setTextAlignment(platform::TextAlignment::Center);
    container->_titleLabel->setBackgroundColor(platform::Color::clearColor());
    container->_titleLabel->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
    container->_transitionView = ReaderDetailContainerTransitionView::create({}, article);
    container->addSubview(container->_transitionView);
    container->_toolbar = ReaderDetailToolBarView::create();
    container->addSubview(container->_toolbar);
    // Neighbours wait up to a full page width outside the bounds; clipping keeps them from being
    // drawn beside the container.
    container->setClipsToBounds(true);
    container->_animating = false;
    // The observers hold the container weakly, so being registered does not keep it alive. The raw
    // pointer passed as owner is the key by which the destructor removes both of them.
    std::weak_ptr<ReaderDetailContainerView> weak =
        std::static_pointer_cast<ReaderDetailContainerView>(container->sharedView());
    auto center = platform::NotificationCenter::defaultCenter();
    center->addObserver(
        KSImageStoryNextArticleNotification, nullptr,
        [weak](const platform::Notification&) {
            if (auto self = weak.lock()) self->handleNextImageStory();
        },
        container.get());
    center->addObserver(
        KSImageStoryPreviousArticleNotification, nullptr,
        [weak](const platform::Notification&) {
            if (auto self = weak.lock()) self->handlePreviousImageStory();
        },
        container.get());
    return container;
}

ReaderDetailContainerView::~ReaderDetailContainerView() {
    platform::NotificationCenter::defaultCenter()->removeObserversOwnedBy(this);
}

// The current page keeps its x, so a layout in the middle of a drag does not undo the drag, and
// the neighbours are placed from it. With a width of 1024 and the page at -200, the right
// neighbour lands at 824 and the left one at -1224. The page and the tool bar are used unchecked
// because initWithArticle makes them.
void ReaderDetailContainerView::layoutSubviews() {
    const double W = bounds().size.width, H = bounds().size.height;
    _toolbar->setFrame({0, H - kToolBarHeight, W, kToolBarHeight});
    _transitionView->setFrame({_transitionView->frame().origin.x, 0, W, H});
    const platform::Rect current = _transitionView->frame();
    if (_leftTransitionView)
        _leftTransitionView->setFrame(movedTo(current, current.origin.x - current.size.width));
    if (_rightTransitionView)
        _rightTransitionView->setFrame(movedTo(current, current.origin.x + current.size.width));
}

std::shared_ptr<Article> ReaderDetailContainerView::article() const {
    return _transitionView ? _transitionView->article() : nullptr;
}

// Null when the data source is gone or the current page holds no article; dragTowards then finds
// no neighbour and keeps the page in place.
std::shared_ptr<Article> ReaderDetailContainerView::nextArticle() {
    auto source = _dataSource.lock();
    auto current = article();
    return source && current ? source->readerDetailContainerViewNextArticleOfArticle(*this, *current)
                             : nullptr;
}

std::shared_ptr<Article> ReaderDetailContainerView::prevArticle() {
    auto source = _dataSource.lock();
    auto current = article();
    return source && current ? source->readerDetailContainerViewPreviousArticleOfArticle(*this, *current)
                             : nullptr;
}

// Takes the slot by reference so that the member itself is emptied. The view must leave its
// superview first, since the superview would otherwise go on showing it after the slot lets go.
void ReaderDetailContainerView::dropView(Slot& view) {
    if (!view) return;
    view->removeFromSuperview();
    view.reset();
}

// The offset is stored before the drag because dragTowards may set its x back to 0 when there is
// nothing to move to.
void ReaderDetailContainerView::setContentOffset(platform::Point offset, bool) {
    _contentOffset = offset;
    if (offset.x > 0)
        dragTowards(_rightTransitionView, _leftTransitionView, &ReaderDetailContainerView::nextArticle,
                    offset.x, 1);
    else if (offset.x < 0)
        dragTowards(_leftTransitionView, _rightTransitionView, &ReaderDetailContainerView::prevArticle,
                    offset.x, -1);
}

// The article follows the finger; the neighbour on the side it is dragged towards comes in beside it (made
// on first need) and the other neighbour goes. Without a neighbour that has a detail view it stays put.
void ReaderDetailContainerView::dragTowards(Slot& neighbour, Slot& other,
                                            std::shared_ptr<Article> (ReaderDetailContainerView::*pick)(),
                                            double x, double side) {
    const platform::Rect current = _transitionView->frame();
    dropView(other);
    // A neighbour made earlier in the drag is reused, so the data source is not asked again for
    // each finger movement once a page exists.
    if (!neighbour) {
        if (auto next = (this->*pick)()) {
            // The 1 by 1 frame is a placeholder; the last line of this method gives the page the
            // current one's size and its place.
            neighbour = ReaderDetailContainerTransitionView::create({0, 0, 1, 1}, next);
            addSubview(neighbour);
            // The new page was added last and would otherwise cover the tool bar.
            bringSubviewToFront(_toolbar.get());
        }
    }
    // Clearing the stored x as well makes a later reposition see no drag, so it cannot try to
    // complete a move.
    if (!neighbour || !neighbour->article()) {
        x = 0;
        _contentOffset.x = 0;
    }
    // At a width of 1024, x = 300 with side 1 puts the current page at -300 and the neighbour at
    // 724; x = -300 with side -1 puts them at 300 and -724. The two edges always touch.
    _transitionView->setFrame(movedTo(current, -x));
    if (neighbour) neighbour->setFrame(movedTo(current, side * current.size.width - x));
}

void ReaderDetailContainerView::reposition() {
    const double x = _contentOffset.x;
    const double W = bounds().size.width;
    // The extra point means a drag of exactly half does not complete: at a width of 1024, x = 512
    // gives 1024 against 1025 and slides back, while 513 gives 1026 and moves on.
    if (2 * std::fabs(x) > W + 1) {
        if (x > 0)
            animateToLeft();
        else
            animateToRight();
        return;
    }
    // Nothing needs sliding back, so the delegate is told at once. A completed move also reports
    // through here, as completeMove zeroes the offset and calls reposition again.
    if (std::fabs(x - bounds().origin.x) < 0.0001) {
        calloutAnimationEnd();
        return;
    }
    if (_animating) return;
    _animating = true;
    // The strong pointer held by both callbacks keeps the container alive until the animation has
    // ended.
    auto self = std::static_pointer_cast<ReaderDetailContainerView>(sharedView());
    const double bx = bounds().origin.x;
    platform::ViewAnimation::animateWithDuration(
        kMoveDuration, 0, 0,
        [self, x, bx] {
            self->_transitionView->setFrame(movedTo(self->_transitionView->frame(), bx));
            const double width = self->_transitionView->frame().size.width;
            if (x > 0 && self->_rightTransitionView)
                self->_rightTransitionView->setFrame(
                    movedTo(self->_rightTransitionView->frame(), bx + width));
            if (x < 0 && self->_leftTransitionView)
                self->_leftTransitionView->setFrame(movedTo(self->_leftTransitionView->frame(), bx - width));
        },
        [self](bool) {
            // Both neighbours go, so the next drag asks the data source afresh.
            self->dropView(self->_leftTransitionView);
            self->dropView(self->_rightTransitionView);
            self->_transitionView->setFrame(movedTo(self->_transitionView->frame(), 0));
            self->_contentOffset.x = 0;
            self->calloutAnimationEnd();
            self->_animating = false;
        });
}

// The incoming side view slides to the bounds' origin while the current one slides to `currentTo`
// (relative to the bounds' origin); then the incoming view becomes the current one.
void ReaderDetailContainerView::completeMove(Slot ReaderDetailContainerView::*incoming, double currentTo) {
    // Without a usable page on that side, or while an animation runs, nothing happens and the
    // delegate is not called.
    Slot& side = this->*incoming;
    if (!side || !side->article() || _animating) return;
    _animating = true;
    auto self = std::static_pointer_cast<ReaderDetailContainerView>(sharedView());
    const double bx = bounds().origin.x;
    platform::ViewAnimation::animateWithDuration(
        kMoveDuration, 0, 0,
        [self, incoming, currentTo, bx] {
            // The slot is looked up through a member pointer when the callback runs; get() is
            // needed because shared_ptr has no ->* operator.
            Slot& in = self.get()->*incoming;
            in->setFrame(movedTo(in->frame(), bx));
            self->_transitionView->setFrame(movedTo(
                self->_transitionView->frame(), bx + currentTo * self->_transitionView->frame().size.width));
        },
        [self, incoming](bool) {
            // The old page must leave the superview before its slot is overwritten, or it would
            // stay behind as a subview with no slot pointing to it.
            self->_transitionView->removeFromSuperview();
            self->_transitionView = std::move(self.get()->*incoming);
            (self.get()->*incoming).reset();
            self->_transitionView->setFrame(movedTo(self->_transitionView->frame(), 0));
            self->_contentOffset.x = 0;
            // Cleared before reposition, whose snap-back path returns early while the flag is set.
            self->_animating = false;
            self->reposition();
        });
}

// The current page leaves to the left by its full width, so the page on the right takes its place.
void ReaderDetailContainerView::animateToLeft() {
    completeMove(&ReaderDetailContainerView::_rightTransitionView, -1);
}

void ReaderDetailContainerView::animateToRight() {
    completeMove(&ReaderDetailContainerView::_leftTransitionView, 1);
}

void ReaderDetailContainerView::calloutAnimationEnd() {
    if (auto delegate = _delegate.lock()) delegate->animationDidEnd(*this);
}

// An offset of 1 is enough for dragTowards to create the next page, at 1023 for a width of 1024.
// Calling animateToLeft directly skips the half-width test in reposition. With no next article the
// slot holds no usable page and completeMove returns.
void ReaderDetailContainerView::handleNextImageStory() {
    setContentOffset({1, 0});
    animateToLeft();
}

// The mirror case: -1 brings the previous page in on the left, at -1023 for a width of 1024.
void ReaderDetailContainerView::handlePreviousImageStory() {
    setContentOffset({-1, 0});
    animateToRight();
}

}  // namespace browser

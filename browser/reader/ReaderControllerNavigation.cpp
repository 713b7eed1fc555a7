// How a reader tab goes between its magazine pages and its articles: the zoom from a tapped cell into the
// article page and back into the cell, the article tool bar, the paging gesture over both containers and
// the notifications that ask an article page to go back.
#include <cmath>
#include <exception>

#include "browser/reader/LMPluginReader.h"
#include "browser/reader/ReaderController.h"
#include "browser/reader/views/RSSImageStoryNavigationView.h"
#include "browser/reader/views/RSSPageToolBarView.h"
#include "browser/reader/views/RSSThumbnailPageCell.h"
#include "browser/reader/views/ReaderDetailToolBarView.h"
#include "browser/shell/ModuleOperationStatistics.h"
#include "browser/shell/utilities/GlobalDictionary.h"
#include "platform/base/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/Button.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PopoverController.h"
#include "platform/ui/Touch.h"
#include "platform/ui/ViewAnimation.h"

namespace browser {
namespace {
// Times are in seconds and lengths in view units. kBottomStrip is the height at the foot of the
// view where the paging gesture takes no touch, and kPictureTop is where the cell's picture rests
// while the article page covers the view.
constexpr double kZoomDuration = 0.2, kBottomStrip = 47, kPictureTop = 70, kFlickSpeed = 350;
constexpr unsigned kFlexibleSize = platform::FlexibleWidth | platform::FlexibleHeight;

std::shared_ptr<platform::Image> toolbarImage(const std::string& name) {
    return platform::Image::imageNamed("ReaderLibraryResources.bundle/Images/Toolbar/" + name);
}
}  // namespace

// Builds an article page that is wired to the tool bar but not yet to the reader: it gets no
// delegate or data source here, because selectThumbnailPageCell sets them once the opening zoom
// has ended.
std::shared_ptr<ReaderDetailContainerView> ReaderController::detailContainerViewWithArticle(
    const std::shared_ptr<Article>& article) {
    auto container = ReaderDetailContainerView::initWithArticle(article);
    addDetailViewToolBarAction(*container);
    container->toolbar()->onUpdateScreenMode();
    container->setAutoresizingMask(kFlexibleSize);
    return container;
}

// Hooks the tool bar up once per container and then shapes it by _type. The handlers hold the
// controller weakly: the controller owns the container and so its tool bar, and a strong capture
// would keep both alive in a cycle.
void ReaderController::addDetailViewToolBarAction(ReaderDetailContainerView& container) {
    auto toolbar = container.toolbar();
    std::weak_ptr<ReaderController> weak = weak_from_this();
    toolbar->fullButton()->addTarget(
        this,
        [weak](platform::Control&, platform::Event*) {
            if (auto self = weak.lock()) self->onSwitchScreenMode(true);
        },
        platform::ControlEventTouchUpInside);
    toolbar->backButton()->addTarget(
        this,
        [weak](platform::Control&, platform::Event*) {
            if (auto self = weak.lock()) self->onBack();
        },
        platform::ControlEventTouchUpInside);
    toolbar->shareButton()->addTarget(
        this,
        [weak](platform::Control& button, platform::Event*) {
            if (auto self = weak.lock()) self->onShare(button.sharedView());
        },
        platform::ControlEventTouchUpInside);
    // This is the picture for every type but 3, which replaces it below.
    toolbar->backButton()->setImage(toolbarImage("rss_backward_normal.png"), platform::ControlStateNormal);
    if (_type == 3) {
        toolbar->commentButton()->setHidden(true);
        toolbar->shareButton()->setHidden(true);
        toolbar->downloadButton()->setHidden(false);
        // The download button takes the place of the full-screen button, which is hidden and
        // disabled below, so the two must keep sharing one frame.
        toolbar->downloadButton()->setFrame(toolbar->fullButton()->frame());
        toolbar->downloadButton()->addTarget(
            this,
            [weak](platform::Control&, platform::Event*) {
                if (auto self = weak.lock()) self->downloadImage();
            },
            platform::ControlEventTouchUpInside);
        toolbar->fullButton()->setHidden(true);
        toolbar->fullButton()->setEnabled(false);
        toolbar->backButton()->setImage(toolbarImage("pic_backward_normal.png"),
                                        platform::ControlStateNormal);
    } else if (_type == 1) {
        toolbar->commentButton()->setHidden(true);
        toolbar->shareButton()->setHidden(false);
        toolbar->fullButton()->setHidden(false);
        toolbar->fullButton()->setEnabled(true);
    } else if (_type == 2 || _type == 4) {
        // Only these two types connect the comment button. Type 1 and type 3 hide it, so it needs
        // no handler there.
        toolbar->commentButton()->setHidden(false);
        toolbar->commentButton()->addTarget(
            this,
            [weak](platform::Control&, platform::Event*) {
                if (auto self = weak.lock()) self->sendComment();
            },
            platform::ControlEventTouchUpInside);
        toolbar->shareButton()->setHidden(false);
        toolbar->fullButton()->setHidden(false);
        toolbar->fullButton()->setEnabled(true);
    }
}

std::shared_ptr<platform::View> ReaderController::makeZoomContainer(
    const Article& article, const platform::Rect& frame, const std::shared_ptr<platform::Image>& picture) {
    auto container = platform::View::create(frame);
    // The backdrop follows the article's layout: style 1 is black, any other style takes the
    // shared pattern. If the dictionary holds no pattern, no background is set.
    if (article.layout.portraitLayout.style == 1) {
        container->setBackgroundColor(platform::Color::blackColor());
    } else if (auto pattern = GlobalDictionary::objectForKey<platform::Color>(
                   "GlobalDictionaryKeyRSSReaderBackGroundPatternColor")) {
        container->setBackgroundColor(*pattern);
    }
    auto image = platform::ImageView::create();
    image->setImage(picture);
    image->setContentMode(platform::ContentMode::TopLeft);
    if (picture) image->setFrame({0, 0, picture->size().width, picture->size().height});
    container->addSubview(image);
    return container;
}

// Picks the module number from the reader type and the page that is up. For example, a back from
// an article in a type 2 reader reports module 22, control 0; the same back in any other type
// reports module 42.
void ReaderController::reportUsage(bool articlePage, int control) {
    const int module = _type == 2 ? (articlePage ? 22 : 21) : (articlePage ? 42 : 41);
    ModuleOperationStatistics::getInstance()->operationStatistics(module, control, 0);
}

// Saves the status only on the change from unread to read, so paging back to an article already
// read writes nothing.
void ReaderController::markRead(Article& article) {
    if (article.read) return;
    article.read = true;
    article.serializeReadStatus();
}

void ReaderController::rssThumbnailContainerViewDidSelectCell(ThumbnailContainerView&,
                                                              ThumbnailPageCell& cell) {
    // A failure while opening the article is dropped: the tap ends and the page stays usable.
    try {
        selectThumbnailPageCell(cell);
    } catch (const std::exception& error) {
        platform::log::warn("ReaderController: opening a tapped cell failed: {}", error.what());
    } catch (...) {
        platform::log::warn("ReaderController: opening a tapped cell failed");
    }
}

// Opens the article of a cell, for a tap as well as for a pick in the catalog. The article page is
// added hidden, a picture of the cell grows over it to full size, and the completion block swaps
// the two. True means that the zoom has started, not that the article is showing yet.
bool ReaderController::selectThumbnailPageCell(ThumbnailPageCell& cell) {
    // The member is set as soon as opening begins, so a second tap during the zoom is refused here
    // too.
    if (_readerDetailContainerView) return false;
    auto article = cell.article();
    if (!article) {
        platform::log::warn("ReaderController: a tapped cell has no article to open");
        return false;
    }
    if (!_view) return false;
    // onBackDetailView calls getterStart as the counterpart when the reader returns to its pages.
    getterStop();
    auto detail = detailContainerViewWithArticle(article);
    _readerDetailContainerView = detail;
    // The zoom view is added to _view, so the cell's bounds have to be converted to that view's
    // coordinates.
    const platform::Rect from = cell.convertRectToView(cell.bounds(), _view.get());
    const platform::Rect page = _view->bounds();
    auto picture = imageByRenderingView(cell);
    auto zoom = makeZoomContainer(*article, from, picture);
    auto image = zoom->subviews().front();
    detail->setFrame(page);
    detail->setAutoresizingMask(kFlexibleSize);
    _view->addSubview(detail);
    detail->setHidden(true);
    _view->addSubview(zoom);
    // While this is set, onBackDetailView ignores a back.
    _zoomTransitionView = zoom;
    const platform::Size size = image->frame().size;
    std::weak_ptr<ReaderController> weak = weak_from_this();
    platform::ViewAnimation::animateWithDuration(
        kZoomDuration, 0, 0,
        [zoom, image, page, size] {
            // The picture fades out as its backdrop grows to the page, and ends centred across it.
            // With a page 768 wide and a cell 300 wide, x becomes (768 - 300) * 0.5 = 234 and y
            // becomes 70 if the page starts at 0.
            image->setAlpha(0);
            zoom->setFrame(page);
            image->setFrame(
                {(page.size.width - size.width) * 0.5, page.origin.y + kPictureTop, size.width, size.height});
        },
        [weak, zoom, detail, article](bool) {
            // The view goes before the weak pointer is checked, so it leaves the screen even if
            // the controller is gone.
            zoom->removeFromSuperview();
            auto self = weak.lock();
            if (!self) return;
            // Clears the member only if it still refers to this zoom; a later zoom may have taken
            // its place.
            if (self->_zoomTransitionView == zoom) self->_zoomTransitionView.reset();
            // From here on the article page can ask for its neighbours and report page turns. The
            // frame is taken afresh because the bounds of _view may have changed since the zoom
            // began.
            detail->setDataSource(weak);
            detail->setDelegate(weak);
            detail->setFrame(self->_view->bounds());
            detail->setHidden(false);
            // The magazine page is removed in a later turn of the run loop, after the article page
            // has been unhidden. A back can slip in between, which is why removeTransitionView
            // checks the state again.
            platform::RunLoop::main().post([weak] {
                if (auto again = weak.lock()) again->removeTransitionView();
            });
            self->markRead(*article);
        });
    return true;
}

// Despite the name, this takes away the magazine page under the article, not the zoom view.
// Afterwards only the article page is left, and onBackDetailView has to build a new magazine page.
void ReaderController::removeTransitionView() {
    // Only while the article page is up: a back that came first keeps its new page.
    if (!_readerDetailContainerView || !_rssThumbnailContainerView) return;
    _rssThumbnailContainerView->removeFromSuperview();
    _rssThumbnailContainerView->setDelegate({});
    _rssThumbnailContainerView.reset();
}

// Goes back one level at a time: from an article to its magazine page, and from a magazine page
// out of the reader. Type 3 first clears its stored bottom bar flag and applies the screen mode
// last recorded in _fullScreenStatus.
void ReaderController::onBack() {
    if (_type == 3) {
        platform::UserDefaults::standardUserDefaults()->setBool(false, "kNeedHiddenBottomBar");
        LMPluginReader::setFullScreen(_fullScreenStatus);
    }
    if (_readerDetailContainerView) {
        reportUsage(true, 0);
        onBackDetailView();
        return;
    }
    reportUsage(false, 0);
    getterStop();
    exitReader();
}

// Prepares the way back: builds the magazine page that holds the article, puts it beneath the
// article page and leaves the closing zoom to delayedZoomin. The article page must exist; onBack
// checks that.
void ReaderController::onBackDetailView() {
    // A back while the opening zoom runs would have its new page taken away when that zoom ends, and the
    // reader would then leave the tab.
    if (_zoomTransitionView) return;
    auto article = _readerDetailContainerView->article();
    std::shared_ptr<ArticleGroup> group = article ? findGroupForArticle(*article) : nullptr;
    if (!group) {
        platform::log::warn("ReaderController: the article shown belongs to no page; back to the first page");
        group = firstGroup();
    }
    if (!group) {
        // Nothing to go back to: the article page goes and the reader leaves the tab.
        _readerDetailContainerView->removeFromSuperview();
        _readerDetailContainerView.reset();
        exitReader();
        return;
    }
    // A magazine page can still be here if the removal posted after the opening zoom has not run,
    // or if a second back comes before delayedZoomin.
    if (_rssThumbnailContainerView) {
        _rssThumbnailContainerView->removeFromSuperview();
        _rssThumbnailContainerView->setDelegate({});
    }
    _rssThumbnailContainerView = thumbnailContainerViewWithArticleGroup(group);
    _rssThumbnailContainerView->setFrame(_view->bounds());
    _rssThumbnailContainerView->setAutoresizingMask(kFlexibleSize);
    _view->addSubview(_rssThumbnailContainerView);
    // The new page was just added on top, so the article page is raised again to cover it until
    // the zoom begins.
    _view->bringSubviewToFront(_readerDetailContainerView.get());
    std::weak_ptr<ReaderController> weak = weak_from_this();
    platform::RunLoop::main().postAfter(kZoomDuration, [weak, article] {
        if (auto self = weak.lock()) self->delayedZoomin(article);
    });
    getterStart();
}

// Runs the opening zoom in reverse: a backdrop the size of the article page shrinks onto the
// article's cell while the cell's picture fades in.
void ReaderController::delayedZoomin(const std::shared_ptr<Article>& article) {
    auto detail = _readerDetailContainerView;
    // Two backs within the delay schedule this twice; the first run resets the member and the
    // second stops here.
    if (!detail) return;
    std::shared_ptr<RSSThumbnailPageCell> cell;
    if (_rssThumbnailContainerView && article)
        cell = _rssThumbnailContainerView->findCellForArticle(*article);
    // Without a cell there is no picture and the target is an empty rectangle at the origin, so
    // the backdrop shrinks into the top left corner of _view.
    const platform::Rect to = cell ? cell->convertRectToView(cell->bounds(), _view.get()) : platform::Rect{};
    auto picture = cell ? imageByRenderingView(*cell) : nullptr;
    auto zoom = makeZoomContainer(article ? *article : Article(), detail->frame(), picture);
    auto image = zoom->subviews().front();
    image->setAlpha(0);
    const platform::Rect frame = image->frame();
    // Starts the picture where the opening zoom left it: centred, at kPictureTop and transparent.
    image->setFrame({(detail->frame().size.width - frame.size.width) * 0.5, kPictureTop, frame.size.width,
                     frame.size.height});
    // The backdrop goes up before the article page comes down, so the magazine page is not
    // uncovered in between.
    _view->addSubview(zoom);
    _zoomTransitionView = zoom;
    detail->removeFromSuperview();
    detail->setDelegate({});
    detail->setDataSource({});
    // From here selectThumbnailPageCell accepts a new article, even while the closing zoom is
    // still running. That new zoom then replaces _zoomTransitionView, and the comparison in the
    // completion block keeps it from being cleared by this one.
    _readerDetailContainerView.reset();
    std::weak_ptr<ReaderController> weak = weak_from_this();
    platform::ViewAnimation::animateWithDuration(
        kZoomDuration, 0, 0,
        [zoom, image, to] {
            // The picture moves to the corner of the shrinking backdrop, so that at the end it
            // lies over the cell it was rendered from.
            image->setAlpha(1);
            platform::Rect f = image->frame();
            f.origin = {0, 0};
            image->setFrame(f);
            zoom->setFrame(to);
        },
        [weak, zoom](bool) {
            zoom->removeFromSuperview();
            auto self = weak.lock();
            if (!self) return;
            if (self->_zoomTransitionView == zoom) self->_zoomTransitionView.reset();
            // With no magazine page left to show, the reader leaves the tab.
            if (!self->_rssThumbnailContainerView) {
                platform::log::info("rssControllerWillExit");
                self->exitReader();
            }
        });
}

// The notification is broadcast, so it counts only if its object is a view inside this reader's
// own article page. Without that check, a request meant for another reader would send this one
// back too.
void ReaderController::onReturnToThumbnailView(const platform::Notification& notification) {
    auto object = notification.objectAs<platform::View>();
    if (!object || !_readerDetailContainerView) return;
    if (!object->isDescendantOfView(_readerDetailContainerView.get())) return;
    onBack();
}

// Only posts the request, with no object attached; whoever observes the name does the download.
void ReaderController::downloadImage() {
    platform::NotificationCenter::defaultCenter()->postNotificationName(
        KSRSSImageStoryDownloadImageNotification);
}

// Flips the shared full-screen flag and brings the tool bars in line. fromButton affects only the
// statistics, so other callers can switch without being counted as a button press.
void ReaderController::onSwitchScreenMode(bool fromButton) {
    const bool wasFull = LMPluginReader::isFullScreen();
    LMPluginReader::setFullScreen(!wasFull);
    if (_rssThumbnailContainerView) _rssThumbnailContainerView->toolbar()->onUpdateScreenMode();
    if (_readerDetailContainerView) {
        const bool nowFull = !wasFull;
        // The button shows the mode a press would lead to, so entering full screen gives it the
        // "unfull" pictures. For type 3 the normal picture is then "pic_unfull_normal.png"; the
        // highlighted one comes from the rss_ set for all types.
        const std::string kind = _type == 3 ? "pic_" : "rss_";
        auto button = _readerDetailContainerView->toolbar()->fullButton();
        button->setImage(toolbarImage(kind + (nowFull ? "unfull_normal.png" : "full_normal.png")),
                         platform::ControlStateNormal);
        button->setImage(toolbarImage(nowFull ? "rss_unfull_pressed.png" : "rss_full_pressed.png"),
                         platform::ControlStateHighlighted);
    }
    if (fromButton && (_readerDetailContainerView || _rssThumbnailContainerView)) {
        // If both containers exist, as during a back, the press counts for the article page. A
        // type 2 article page thus reports module 22, control 6, and a magazine page of another
        // type reports module 41, control 3.
        const bool article = _readerDetailContainerView != nullptr;
        if (_type == 2)
            reportUsage(article, article ? 6 : 4);
        else
            reportUsage(article, article ? 4 : 3);
    }
    // Read back from the plugin rather than derived, since onBack applies this value again for
    // type 3.
    _fullScreenStatus = LMPluginReader::isFullScreen();
}

// Refuses touches in the bottom strip, so that a drag starting there does not turn pages. In a
// view 1004 high the limit is 1004 - 47 = 957: a touch at 957 is accepted, one at 958 is not.
bool ReaderController::gestureRecognizerShouldReceiveTouch(platform::GestureRecognizer&,
                                                           platform::Touch& touch) {
    if (!_view) return true;
    return touch.locationInView(_view.get()).y <= _view->bounds().size.height - kBottomStrip;
}

// Drives whichever containers exist with one gesture: they follow the finger, and the release
// decides between turning and settling back. The cast is unchecked, so this may be attached only
// to a pan recognizer.
void ReaderController::onGesture(platform::GestureRecognizer& recognizer) {
    auto thumbnails = _rssThumbnailContainerView;
    auto detail = _readerDetailContainerView;
    auto& pan = static_cast<platform::PanGestureRecognizer&>(recognizer);
    switch (pan.state()) {
        case platform::GestureRecognizerState::Changed: {
            // A content offset runs against the finger: a drag of 40 to the right gives an offset
            // of -40. Vertical movement is dropped.
            const platform::Point offset{-pan.translationInView(_view.get()).x, 0};
            // A container still turning is left alone: a drag then would drop the page it turns to.
            if (thumbnails && !thumbnails->isAnimating()) thumbnails->setContentOffset(offset);
            if (detail && !detail->isAnimating()) detail->setContentOffset(offset);
            break;
        }
        // Cancelled and failed drags are handled like finished ones, so that a container is not
        // left halfway between two pages.
        case platform::GestureRecognizerState::Ended:
        case platform::GestureRecognizerState::Cancelled:
        case platform::GestureRecognizerState::Failed: {
            const double vx = pan.velocityInView(_view.get()).x;
            // Only the speed at release counts, not the distance. At -400 the containers turn
            // left; at exactly 350, or after a long slow drag, they return to their place.
            if (std::fabs(vx) > kFlickSpeed) {
                if (vx > 0) {
                    if (thumbnails) thumbnails->animateToRight();
                    if (detail) detail->animateToRight();
                } else {
                    if (thumbnails) thumbnails->animateToLeft();
                    if (detail) detail->animateToLeft();
                }
            } else {
                if (thumbnails) thumbnails->reposition();
                if (detail) detail->reposition();
            }
            break;
        }
        default:
            break;
    }
}

std::shared_ptr<Article> ReaderController::readerDetailContainerViewPreviousArticleOfArticle(
    ReaderDetailContainerView&, const Article& article) {
    return prevArticle(article);
}

std::shared_ptr<Article> ReaderController::readerDetailContainerViewNextArticleOfArticle(
    ReaderDetailContainerView&, const Article& article) {
    return nextArticle(article);
}

// Runs after a page turn in the article page. It loads more for the group now reached and marks
// the article read, as the opening zoom does for the first one. An article without a group is
// still marked.
void ReaderController::animationDidEnd(ReaderDetailContainerView& container) {
    auto article = container.article();
    if (!article) return;
    if (auto group = findGroupForArticle(*article)) loadMore(group);
    markRead(*article);
}

}  // namespace browser

namespace browser {

// Type 1 labels the control with the publication times of its first and last article; the others
// count pages from 1. If an article or a date is missing, type 1 leaves the range as it was
// instead of falling back to page numbers.
void ReaderController::setPageCtrlRange(RSSPageControl& control) {
    if (_type == 1) {
        auto first = firstArticle(), last = lastArticle();
        if (first && last && first->pubDate && last->pubDate)
            control.setBeginTime(*first->pubDate, *last->pubDate);
        return;
    }
    control.setBeginPage(1, static_cast<unsigned>(_ArticleGroups.size()));
}

// Pages count from 0 here, although the range set above begins at 1: with 12 groups, 0 to 11 are
// valid. Other types and pages outside the range get no list.
std::optional<std::vector<std::shared_ptr<Article>>> ReaderController::pageControlArticlesForPage(
    RSSPageControl&, int page) {
    if (_type != 1 || page < 0 || page >= static_cast<int>(_ArticleGroups.size())) return std::nullopt;
    return _ArticleGroups[page]->articles();
}

// Turns to the group picked in the page control. Picking the group already shown does nothing, and
// the flag passed on is true only when compare gives -1 for the shown group against the target.
void ReaderController::pageControlDidSelectedPage(RSSPageControl&, int page) {
    if (page < 0 || page >= static_cast<int>(_ArticleGroups.size()) || !_rssThumbnailContainerView) return;
    auto target = _ArticleGroups[page];
    auto shown = _rssThumbnailContainerView->articleGroup();
    if (!shown) return;
    const int d = compare(*shown, *target);
    if (d == 0) return;
    // Paging by hand is switched off for 0.3 seconds so that a drag does not interfere with the
    // turn just started.
    _panGestureRecognizer->setEnabled(false);
    _rssThumbnailContainerView->animateToGroup(target, d == -1);
    std::weak_ptr<ReaderController> weak = weak_from_this();
    platform::RunLoop::main().postAfter(0.3, [weak] {
        if (auto self = weak.lock()) self->_panGestureRecognizer->setEnabled(true);
    });
}

// The share sheet and the popover were placed for the old layout, so both go at once, without
// animation, before the view turns.
void ReaderController::onStatusBarOrientationWillChange() {
    dismissShareMenuSheet();
    if (_popoverController && _popoverController->isPopoverVisible()) {
        _popoverController->dismissPopoverAnimated(false);
        _popoverController.reset();
    }
}

void ReaderController::dismissShareMenuSheet() {
    if (!_shareMenuSheet) return;
    if (_shareMenuSheet->isVisible())
        _shareMenuSheet->dismissWithClickedButtonIndex(_shareMenuSheet->cancelButtonIndex(), false);
    _shareMenuSheet.reset();
}

void ReaderController::enterForegroundNotifaction() {
    if (_rssThumbnailContainerView) _rssThumbnailContainerView->animateToRight();
    if (_readerDetailContainerView) _readerDetailContainerView->animateToRight();
    if (_rssThumbnailContainerView) _rssThumbnailContainerView->animateToLeft();
    if (_readerDetailContainerView) _readerDetailContainerView->animateToLeft();
}

}  // namespace browser

namespace browser {

// Shows the article list in a popover above the tapped button. Any popover still held is dismissed
// first, because the member keeps only one.
void ReaderController::onShowCatalog(const std::shared_ptr<platform::View>& button) {
    reportUsage(false, 1);
    auto catalog = RSSCatalogViewController::create();
    catalog->setDelegate(weak_from_this());
    // The articles are copied into a vector, and only when the counts differ; with no articles, a
    // catalog that starts empty is left as it is.
    if (catalog->rssDataSource().size() != _rssArticles.size())
        catalog->setRssDataSource(
            std::vector<std::shared_ptr<Article>>(_rssArticles.begin(), _rssArticles.end()));
    catalog->setChannelTtitle(_title);
    auto navigation = platform::NavigationController::create(catalog);
    if (_popoverController) _popoverController->dismissPopoverAnimated(false);
    _popoverController = platform::PopoverController::create(navigation);
    _popoverController->setDelegate(weak_from_this());
    _popoverController->setPopoverContentSize({310, 600});
    platform::Rect from = button ? button->frame() : platform::Rect{};
    // Only the horizontal place and the size come from the button; y is counted from the bottom of
    // the view. For a view 1004 high and a button 44 high it is 1004 - 44 + 10 = 970.
    from.origin.y = _view->frame().size.height - from.size.height + 10;
    _popoverController->presentPopoverFromRect(from, _view, platform::PopoverArrowDirectionDown, true);
}

void ReaderController::popoverControllerDidDismissPopover(platform::PopoverController& popover) {
    // The comparison keeps a late message from a replaced popover from dropping the current one.
    if (_popoverController.get() == &popover) _popoverController.reset();
}

// Goes to a picked article in two steps: first the magazine page with its group replaces the
// current one, then delayedTransmitToDetail opens the article from its cell as a tap would. If no
// group holds the article, the popover is closed but the page stays.
void ReaderController::rssCatalogViewControllerDidSelectArticle(RSSCatalogViewController&,
                                                                const std::shared_ptr<Article>& article) {
    if (!article) return;
    if (_popoverController) {
        _popoverController->dismissPopoverAnimated(true);
        _popoverController.reset();
    }
    auto group = findGroupForArticle(*article);
    if (!group) {
        platform::log::warn("ReaderController: the picked article belongs to no page");
        return;
    }
    if (_rssThumbnailContainerView) {
        _rssThumbnailContainerView->setDelegate({});
        _rssThumbnailContainerView->removeFromSuperview();
    }
    _rssThumbnailContainerView = thumbnailContainerViewWithArticleGroup(group);
    _rssThumbnailContainerView->setFrame(_view->bounds());
    _rssThumbnailContainerView->setAutoresizingMask(kFlexibleSize);
    _view->addSubview(_rssThumbnailContainerView);
    loadMore(group);
    std::weak_ptr<ReaderController> weak = weak_from_this();
    // The article is opened a moment later because the zoom needs a cell on the new page to start
    // from.
    platform::RunLoop::main().postAfter(0.1, [weak, article] {
        if (auto self = weak.lock()) self->delayedTransmitToDetail(article);
    });
}

// Checks everything again, since the page may have changed during the delay. If the article has no
// cell there, nothing opens and the reader stays on the magazine page.
bool ReaderController::delayedTransmitToDetail(const std::shared_ptr<Article>& article) {
    if (!_rssThumbnailContainerView || !article) return false;
    auto cell = _rssThumbnailContainerView->findCellForArticle(*article);
    if (!cell) return false;
    return selectThumbnailPageCell(*cell);
}

}  // namespace browser

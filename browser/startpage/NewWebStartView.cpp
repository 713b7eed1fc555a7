/*
 * Shows three pages side by side in one scroll view and moves between them by setting its content
 * offset to the page index times the page width. Segment taps and swipes both end by updating the
 * current index, the offset and the stored index. Each layout pass that sees a new frame places
 * everything again and then reopens the page stored in the user defaults, so an index must be
 * stored whenever the page changes. The scrolling calls are forwarded to the navigation page
 * alone.
 */
#include "browser/startpage/NewWebStartView.h"

#include <cmath>

#include "browser/startpage/DeleteEventScheduler.h"
#include "browser/startpage/MostVisitView.h"
#include "browser/startpage/SVSegmentControl.h"
#include "browser/startpage/VideoRecommandView.h"
#include "browser/startpage/WebsitesManager.h"
#include "browser/startpage/WebsitesView.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Singletons.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ScrollView.h"

namespace browser {

namespace {

// Held as a singleton, so all pagers share one mark and it outlives each of them.
struct OrientationMark {
    int mark = 0;
};

int& mark() { return platform::Singletons::get<OrientationMark>()->mark; }

// Must follow every page change: layoutSubviews returns to the stored index, so a change left
// unstored would be undone by the next resize.
void storeIndex(int index) {
    auto defaults = platform::UserDefaults::standardUserDefaults();
    defaults->setInteger(index, kStartPageIndexKey);
    defaults->synchronize();
}

}  // namespace

int NewWebStartView::orientationMark() { return mark(); }

// The observer was registered with this view as owner, which is what lets this one call find and
// remove it.
NewWebStartView::~NewWebStartView() {
    platform::NotificationCenter::defaultCenter()->removeObserversOwnedBy(this);
    if (_pan) removeGestureRecognizer(_pan.get());
}

void NewWebStartView::initWithFrame(const platform::Rect& frame) {
    platform::View::initWithFrame(frame);
    setBackgroundColor(platform::Color::grayColor());
    _deleteEventScheduler = DeleteEventScheduler::create();

    _scrollView = platform::ScrollView::create();
    _scrollView->setDirectionalLockEnabled(true);
    _scrollView->setPagingEnabled(false);
    // The strip does not scroll by touch; handleGesture and the segments are what move it, one
    // page at a time.
    _scrollView->setScrollEnabled(false);
    _scrollView->setBackgroundColor(platform::Color::colorWithWhite(247 / 255.0));
    _scrollView->setFrame(platform::Rect(0, 0, frame.width(), frame.height()));
    _scrollView->setContentSize(platform::Size(3 * frame.width(), frame.height()));
    addSubview(_scrollView);

    // The view owns the recognizer and the segment control, which hold these callbacks. A strong
    // pointer in them would form a cycle and the view would never be destroyed.
    std::weak_ptr<NewWebStartView> weak = std::static_pointer_cast<NewWebStartView>(sharedView());
    _pan = platform::PanGestureRecognizer::create([weak](platform::GestureRecognizer& r) {
        if (auto self = weak.lock()) self->handleGesture(r);
    });
    _pan->setMinimumNumberOfTouches(1);
    _pan->setMaximumNumberOfTouches(1);
    // Touches still reach the tiles and links beneath while the recognizer follows the finger.
    _pan->setCancelsTouchesInView(false);
    addGestureRecognizer(_pan);

    _view1 = platform::View::make<MostVisitView>();
    _view2 = platform::View::make<WebsitesView>();
    _view3 = VideoRecommandView::create();
    for (const std::shared_ptr<platform::View>& page :
         {std::static_pointer_cast<platform::View>(_view1), std::static_pointer_cast<platform::View>(_view2),
          _view3})
        _scrollView->addSubview(page);

    _coverView = platform::ImageView::create(platform::Rect(0, 0, 1024, 52));
    if (auto bar = platform::Image::imageNamed("StartViewResources.bundle/Images/navi_slide_bg.png"))
        _coverView->setImage(bar->stretchableImage(32, 0));
    addSubview(_coverView);

    auto bundle = platform::Bundle::mainBundle();
    _segmentControl = SVSegmentControl::initWithTitleArray(
        platform::Value::array({bundle->localizedStringForKey("KLCommonMsg_Most_Used"),
                                bundle->localizedStringForKey("KLCommonMsg_Navigation"),
                                bundle->localizedStringForKey("KLCommonMsg_StartView_Video")}));
    _segmentControl->addTarget(
        this,
        [weak](platform::Control&, platform::Event*) {
            if (auto self = weak.lock()) self->segmentControlValueChange();
        },
        platform::ControlEventValueChanged);
    addSubview(_segmentControl);

    // The navigation page is rebuilt when this notification arrives, whichever page is showing at
    // the time.
    platform::NotificationCenter::defaultCenter()->addObserver(
        WebsitesManagerWebsitesUpgradedNotification, nullptr,
        [weak](const platform::Notification&) {
            if (auto self = weak.lock()) self->websiteResourceDidFinishUpgradeding();
        },
        this);
    // Layout passes do nothing until the frame differs from this one.
    _previousFrame = frame;
}

void NewWebStartView::layoutSubviews() {
    platform::Rect f = frame();
    // Stops repeated passes with an unchanged frame, which would otherwise jump back to the stored
    // page without animation and write the defaults again.
    if (f == _previousFrame) return;
    _previousFrame = f;
    platform::View::layoutSubviews();

    // A width of 1024 gives 1 and any other width gives 2, so 768 counts as 2.
    int newMark = f.width() == 1024 ? 1 : 2;
    bool orientationChanged = false;
    if (mark() != newMark) {
        mark() = newMark;
        orientationChanged = true;
    }
    // With w = 768 the pages start at 0, 768 and 1536, and the segment control at (768 - 314) *
    // 0.5 = 227. Pages end kBarHeight above the bottom edge, so the bar does not cover them.
    double w = f.width(), h = f.height();
    _coverView->setFrame(platform::Rect(0, h - kBarHeight, w, kBarHeight));
    _scrollView->setFrame(platform::Rect(0, 0, w, h));
    _scrollView->setContentSize(platform::Size(3 * w, h));
    _view1->setFrame(platform::Rect(0, 0, w, h - kBarHeight));
    _view2->setFrame(platform::Rect(w, 0, w, h - kBarHeight));
    _view3->setFrame(platform::Rect(2 * w, 0, w, h - kBarHeight));
    _segmentControl->setFrame(platform::Rect((w - 304 - 10) * 0.5, h - kBarHeight, 304, kBarHeight));
    // The mark is shared, so a second pager laid out after the same turn finds it already changed
    // and skips this. The call below sets the offset in either case.
    if (orientationChanged) _scrollView->setContentOffset(platform::Point(_currentPageIndex * w, 0), false);
    showStartPage();
}

// May run before initWithFrame has created the pages, hence the null test.
void NewWebStartView::setHidden(bool hidden) {
    platform::View::setHidden(hidden);
    if (_view2) _view2->setHidden(hidden);
}

// Only the video page is told, and only if it implements the plug-in protocol; for a null page or
// another type the cast gives null and nothing happens.
void NewWebStartView::onShow() {
    if (auto page = std::dynamic_pointer_cast<LMViewPluginProtocol>(_view3)) page->onShow();
}

void NewWebStartView::onHide() {
    if (auto page = std::dynamic_pointer_cast<LMViewPluginProtocol>(_view3)) page->onHide();
}

// Turning the swipe off keeps a drag made while editing from changing the page.
void NewWebStartView::enterEditMode() { _pan->setEnabled(false); }

void NewWebStartView::exitEditMode() { _pan->setEnabled(true); }

// The navigation page, index 1, is used on the first start and whenever the stored index lies
// outside 0 to 2; a stored 3 therefore opens page 1.
void NewWebStartView::showStartPage() {
    auto defaults = platform::UserDefaults::standardUserDefaults();
    int index = 1;
    if (defaults->boolForKey(kAppNotFirstStartKey)) {
        std::int64_t stored = defaults->integerForKey(kStartPageIndexKey);
        index = stored > 2 || stored < 0 ? 1 : static_cast<int>(stored);
    }
    setDefaultStartPage(index);
}

// Setting the flag ends the first start: from then on showStartPage trusts the stored index, which
// changePageToIndex has just written.
void NewWebStartView::setDefaultStartPage(int index) {
    changePageToIndex(index, false);
    auto defaults = platform::UserDefaults::standardUserDefaults();
    defaults->setBool(true, kAppNotFirstStartKey);
    defaults->synchronize();
}

// The index is not range checked, so callers pass 0 to 2. The offset is computed from the scroll
// view's width, so that frame has to be set first, as layoutSubviews does.
void NewWebStartView::changePageToIndex(int index, bool animated) {
    _currentPageIndex = index;
    _scrollView->setContentOffset(platform::Point(index * _scrollView->frame().width(), 0), animated);
    storeIndex(index);
    findAndResignFirstResponder(_view3);
    _segmentControl->setSelectedIndex(index, animated);
}

// Does what changePageToIndex does, except for setting the segment, which already shows the new
// choice.
void NewWebStartView::segmentControlValueChange() {
    findAndResignFirstResponder(_view3);
    int index = _segmentControl->selectedIndex();
    _currentPageIndex = index;
    _scrollView->setContentOffset(platform::Point(index * _scrollView->frame().width(), 0), true);
    storeIndex(index);
}

// Acts once, when the finger lifts, and needs more than kSwipeDistance: 50 points exactly is
// ignored. At width 768, resting on page 1 (offset 768), a move of 60 goes to page 0 and one of
// -60 to page 2. Resting on page 0, a right swipe fails because 0 is below 768; resting on page 2,
// a left swipe fails because 1536 is above it.
void NewWebStartView::handleGesture(platform::GestureRecognizer& recognizer) {
    if (&recognizer != _pan.get() || recognizer.state() != platform::GestureRecognizerState::Ended) return;
    double tx = _pan->translationInView(this).x;
    double x = _scrollView->contentOffset().x;
    double w = std::trunc(frame().width());
    if (tx > kSwipeDistance && x >= w && _currentPageIndex >= 1)
        changePageToIndex(_currentPageIndex - 1, true);
    else if (tx < -kSwipeDistance && x <= w && _currentPageIndex <= 2)
        changePageToIndex(_currentPageIndex + 1, true);
}

// The new page takes over the old frame here because layoutSubviews would not place it while the
// pager's own frame stays the same.
void NewWebStartView::websiteResourceDidFinishUpgradeding() {
    platform::Rect pageFrame = _view2->frame();
    _view2->removeFromSuperview();
    _view2 = platform::View::make<WebsitesView>(pageFrame);
    _scrollView->addSubview(_view2);
}

// The result tells the caller's loop to stop: once one view has resigned, its siblings are not
// searched.
bool NewWebStartView::findAndResignFirstResponder(const std::shared_ptr<platform::View>& view) {
    if (!view) return false;
    if (view->isFirstResponder()) {
        view->resignFirstResponder();
        return true;
    }
    for (const auto& sub : view->subviews())
        if (findAndResignFirstResponder(sub)) return true;
    return false;
}

// This and the scroll calls below act on the navigation page even while another page is showing,
// and give zero values when it does not exist.
void NewWebStartView::scrollToTop() {
    if (_view2) _view2->scrollToTop();
}
void NewWebStartView::scrollToBottom() {
    if (_view2) _view2->scrollToBottom();
}
void NewWebStartView::scrollTo(double offset) {
    if (_view2) _view2->scrollTo(offset);
}
platform::Size NewWebStartView::scrollViewContentSize() const {
    return _view2 ? _view2->scrollViewContentSize() : platform::Size();
}
platform::Point NewWebStartView::scrollViewContentOffset() const {
    return _view2 ? _view2->scrollViewContentOffset() : platform::Point();
}
platform::Rect NewWebStartView::scrollViewFrame() const {
    return _view2 ? _view2->scrollViewFrame() : platform::Rect();
}

}  // namespace browser

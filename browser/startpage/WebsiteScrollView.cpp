/*
 * Stacks the quick-link grid, a separator and the site directory in one scroll view and acts as
 * delegate to both of its content views. Addresses from either one end in openInCurrentTab. The
 * grid's height drives the layout: when its frame changes, the separator, the directory and the
 * content size are worked out again from it. Edit mode is bracketed by beginMonitorForCancelEdit
 * and endMonitorForCancelEdit, and the page being hidden, the application entering the background
 * and the picker opened during editing all lead to the latter.
 */
#include "browser/startpage/WebsiteScrollView.h"

#include "browser/startpage/QuickLinkSelectViewController.h"
#include "browser/tabs/LMPluginBridge.h"
#include "platform/base/URL.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Application.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Touch.h"
#include "platform/ui/ViewAnimation.h"
#include "platform/ui/Window.h"

namespace browser {

WebsiteScrollView::~WebsiteScrollView() {
    // Observers are registered with this object's address as their owner, so they must go before
    // the address becomes invalid.
    platform::NotificationCenter::defaultCenter()->removeObserversOwnedBy(this);
    if (_shortcutView) _shortcutView->releaseResource();
}

void WebsiteScrollView::initWithFrame(const platform::Rect& frame) {
    platform::ScrollView::initWithFrame(frame);
    setShowsVerticalScrollIndicator(false);
    setAlwaysBounceVertical(true);
    // The delegates are handed shared pointers made from sharedView(), so the view must already be
    // owned by a shared pointer when it is initialised.
    auto self = std::static_pointer_cast<WebsiteScrollView>(sharedView());
    setDelegate(std::static_pointer_cast<platform::ScrollViewDelegate>(self));
    // The page decides which touches may scroll it: those on a quick-link cell stay with the cell (its drag).
    panGestureRecognizer()->setDelegate(std::static_pointer_cast<platform::GestureRecognizerDelegate>(self));

    _shortcutView = platform::View::make<ShortcutView>();
    _shortcutView->setDelegate(std::static_pointer_cast<ShortcutViewDelegate>(self));
    _websiteContentView = platform::View::make<WebsiteContentView>();
    _websiteContentView->setDelegate(std::static_pointer_cast<WebsiteContentViewDelegate>(self));
    _seperatorLine = platform::ImageView::create();
    _seperatorLine->setImage(
        platform::Image::imageNamed("StartViewResources.bundle/Images/index_dashline.png"));
    _seperatorLine->setContentMode(platform::ContentMode::Center);
    // The line's frame is 1 point high; clipping keeps a taller centred image from showing above
    // and below it.
    _seperatorLine->setClipsToBounds(true);
    addSubview(_shortcutView);
    addSubview(_seperatorLine);
    addSubview(_websiteContentView);
}

void WebsiteScrollView::layoutSubviews() {
    platform::ScrollView::layoutSubviews();
    bool landscape = bounds().width() > bounds().height();
    double x = landscape ? 135 : 55, width = landscape ? 754 : 658;
    platform::Rect before = _shortcutView->frame();
    // The height of 20 is only what is handed in; the frame is read back afterwards because
    // everything below depends on the height the grid ends up with.
    _shortcutView->adjustFrame({x, 30, width, 20});
    platform::Rect grid = _shortcutView->frame();
    // With the grid unchanged, the parts below it are already in place. Going on would start the
    // directory's move animation again on every layout pass.
    if (grid == before) return;

    _seperatorLine->setFrame({grid.minX(), grid.maxY() + 20, grid.width(), 1});
    auto directory = _websiteContentView;
    // The 70 is the grid's top of 30 plus 20 above the separator and 20 below it. A grid 200 high
    // puts the separator at 250 and the directory at 270; a directory 775 high then ends at 1045,
    // and the content height is 1095.
    platform::Rect target{x, grid.height() + 70, width, directory->frame().height()};
    // An origin of (0, 0) means the directory has not been placed yet, so it goes straight to its
    // position. Later moves are animated; a placed directory has x 55 or 135, so it cannot be
    // mistaken for a new one.
    if (directory->frame().origin == platform::Point{0, 0}) {
        directory->setFrame(target);
    } else {
        platform::ViewAnimation::animateWithDuration(kMoveDuration,
                                                     [directory, target] { directory->setFrame(target); });
    }
    setContentSize({landscape ? 1024.0 : 768.0, target.maxY() + 50});
}

void WebsiteScrollView::setHidden(bool hidden) {
    platform::ScrollView::setHidden(hidden);
    // Hiding the page ends editing, and showing it again does not resume it.
    if (hidden) endMonitorForCancelEdit();
}

// Text that does not parse as a URL is dropped without any effect.
void WebsiteScrollView::openInCurrentTab(const std::string& url) {
    if (auto address = platform::URL::URLWithString(url))
        LMPluginBridge::sharedInstance()->openUrlInCurrentTab(*address, true);
}

void WebsiteScrollView::openShortcutURL(const std::string& url) { openInCurrentTab(url); }

void WebsiteScrollView::gotoWebsiteURL(const std::string& url) { openInCurrentTab(url); }

void WebsiteScrollView::beginMonitorForCancelEdit() {
    auto center = platform::NotificationCenter::defaultCenter();
    // Clearing first keeps repeated calls from stacking up observers. It removes every observer
    // this page owns, so one added for another purpose would be lost here and in
    // endMonitorForCancelEdit.
    center->removeObserversOwnedBy(this);
    std::weak_ptr<WebsiteScrollView> weak = std::static_pointer_cast<WebsiteScrollView>(sharedView());
    center->addObserver(
        platform::ApplicationDidEnterBackgroundNotification, nullptr,
        [weak](const platform::Notification&) {
            if (auto me = weak.lock()) me->enterBackground();
        },
        this);
}

// Can be reached with no editing under way, for instance when the page is simply hidden, so each
// step has to bear having nothing to end.
void WebsiteScrollView::endMonitorForCancelEdit() {
    if (_shortcutView) _shortcutView->exitEditMode();
    if (_tapGesture) removeGestureRecognizer(_tapGesture.get());
    _tapGesture.reset();
    platform::NotificationCenter::defaultCenter()->removeObserversOwnedBy(this);
}

void WebsiteScrollView::showQuickLinkAddViewWithEditState(bool editing) {
    // Editing ends before the picker appears; the picker is shown in either case.
    if (editing) endMonitorForCancelEdit();
    showNavListView();
}

void WebsiteScrollView::enterBackground() { endMonitorForCancelEdit(); }

void WebsiteScrollView::handleTapGestureForEditMode() { endMonitorForCancelEdit(); }

bool WebsiteScrollView::gestureRecognizerShouldReceiveTouch(platform::GestureRecognizer&,
                                                            platform::Touch& touch) {
    auto touched = touch.view();
    if (!touched) return true;
    // A touch on any view inside a cell counts as a touch on the cell.
    for (const auto& cell : _shortcutView->buttons())
        if (touched->isDescendantOfView(cell.get())) return false;
    return true;
}

void WebsiteScrollView::showNavListView() {
    auto host = window();
    if (!host) return;
    auto root = std::dynamic_pointer_cast<platform::ViewController>(host->rootViewController());
    if (!root) return;
    auto picker = QuickLinkSelectViewController::create();
    auto navigation = platform::NavigationController::create(picker);
    navigation->setModalPresentationStyle(platform::ModalPresentationStyle::FormSheet);
    root->presentModalViewController(navigation, true);
    // Held weakly, so this page does not keep the picker alive once it is dismissed.
    _picker = navigation;
    // The container is asked for only after presenting, since it belongs to the presentation.
    if (auto container = navigation->presentationContainer()) {
        // The sheet keeps its top and height and takes the picker's width, centred where it was.
        platform::Rect frame = container->frame();
        const double width = QuickLinkSelectViewController::suggestedWidth();
        // Half of the width difference moves the left edge. A sheet 540 wide at x 114 with a
        // suggested width of 400 moves to 184 and ends at 584, 70 points in on both sides.
        frame.origin.x += (frame.size.width - width) / 2;
        frame.size.width = width;
        container->setFrame(frame);
        container->setBackgroundColor(platform::Color::clearColor());
        for (const auto& view : container->subviews())
            if (auto image = std::dynamic_pointer_cast<platform::ImageView>(view)) {
                // Only the first image view among the container's direct subviews is hidden; later
                // ones stay visible.
                image->setHidden(true);
                break;
            }
    }
    navigation->setNavigationBarHidden(true);
    navigation->view()->setBackgroundColor(platform::Color::clearColor());
    // Comes last, so that the picker lays itself out for the new width and the hidden navigation
    // bar.
    picker->relayout();
}

}  // namespace browser

/*
 * Puts the browser's lists, forms and menus into popovers and one action sheet, anchored to the
 * buttons of the bar. The popovers are built once, on the first appearance, and reused from then
 * on. A bar command goes through a toggle that first closes whatever else is open, using
 * visibility as the only record of state. Page commands end editing and close the popovers before
 * the shared browser code runs. Results come back through delegates held weakly: list choices,
 * curved menu picks, account rows and the sign-out alert.
 */
#include "vexo/browser/VXBrowserViewController_iPad.h"

#include "platform/ui/Application.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/Window.h"
#include "vexo/browser/VXCurveMenu_iPad.h"
#include "vexo/browser/VXIEToolBarItem_iPad.h"
#include "vexo/foundation/VXLog.h"
#include "vexo/foundation/VXText.h"
#include "vexo/member/VXIPUser.h"
#include "vexo/member/VXIPViewController.h"
#include "vexo/uikit/UIBarAdditions.h"

namespace vexo {

namespace {

// The first tool bar inside a view, depth first.
std::shared_ptr<platform::Toolbar> firstToolbar(const std::shared_ptr<platform::View>& view) {
    // The view itself is tested before its children, so a tool bar passed in is returned at once.
    // A null view or a tree without a tool bar gives null.
    if (!view) return nullptr;
    if (auto bar = std::dynamic_pointer_cast<platform::Toolbar>(view)) return bar;
    for (const auto& sub : view->subviews())
        if (auto bar = firstToolbar(sub)) return bar;
    return nullptr;
}

}  // namespace

// Built on first use and kept, so later tag lookups reach the same buttons. self() relies on
// shared_from_this, so this must not be called from a constructor.
std::shared_ptr<VXIEToolBarItem> VXBrowserViewController_iPad::barItems() {
    if (!_barItems)
        _barItems = VXIEToolBarItem_iPad::create(std::static_pointer_cast<platform::ViewController>(self()));
    return _barItems;
}

void VXBrowserViewController_iPad::loadView() {
    VXBrowserViewController::loadView();
    const platform::Rect bounds = view()->bounds();
    // The square is pushed past the lower right corner: it ends 135 points beyond the right edge
    // and 50 below the bottom. With bounds of 768 by 1024 its origin is 583, 754 and its far
    // corner 903, 1074.
    _curveMenu =
        VXCurveMenu_iPad::create({bounds.size.width - 320 + 135, bounds.size.height - 320 + 50, 320, 320});
    // Flexible left and top margins keep those offsets from the right and bottom edges when the
    // view is resized, as on rotation.
    _curveMenu->setAutoresizingMask(platform::FlexibleLeftMargin | platform::FlexibleTopMargin);
    _curveMenu->setDelegate(weakAs<kit::ArcFanMenuDelegate>());
    view()->addSubview(_curveMenu);
}

void VXBrowserViewController_iPad::viewDidAppear(bool animated) {
    VXBrowserViewController::viewDidAppear(animated);
    initPopViewController();
}

void VXBrowserViewController_iPad::initPopViewController() {
    // The bookmark popover doubles as the mark that the whole set exists. Later appearances return
    // here, so popovers, lists and delegates are not replaced while in use.
    if (_bookmarkPopover) return;
    auto popoverDelegate = weakAs<platform::PopoverControllerDelegate>();

    _bookmarkList = VXWebBookmarkViewController::create();
    _bookmarkList->setIsMark(true);
    _bookmarkList->setDelegate(weakAs<VXWebBookmarkViewControllerDelegate>());
    _bookmarkList->setContentSizeForViewInPopover({320, 280});
    _bookmarkPopover =
        platform::PopoverController::create(platform::NavigationController::create(_bookmarkList));
    _bookmarkPopover->setDelegate(popoverDelegate);
    _bookmarkPopover->setPopoverContentSize({320, 480});

    // This fills the member inherited from the base class, so the shared code and the popover work
    // on the same list of searches.
    _recentSearchController = RecentSearchesController::create();
    _recentSearchController->setDelegate(weakAs<RecentSearchesDelegate>());
    auto recentNavigation = platform::NavigationController::create(_recentSearchController);
    UIBarAdditions::showMarkBackgroundImage(false);
    _recentPopover = platform::PopoverController::create(recentNavigation);
    _recentPopover->setDelegate(popoverDelegate);
    _recentPopover->setPopoverContentSize({320, 480});

    _addBookmarkPopover = platform::PopoverController::create(addBookmarkNaviContoller());

    if (!_vipSelect) {
        _vipSelect = VXVipSelectViewController::create();
        _vipSelect->setSelectDelegate(weakAs<VXVipSelectDelegate>());
        _vipSelect->view()->setAutoresizesSubviews(true);
        _vipSelect->view()->setFrame({0, 0, 220, 130});
        _vipSelect->tableView()->setScrollEnabled(false);
    }
    // No delegate is set on this popover or on the add-bookmark one, so closing them does not
    // reach popoverControllerDidDismissPopover here.
    _vipPopover = platform::PopoverController::create(_vipSelect);
    _vipPopover->setPopoverContentSize({250, 145});

    // The history list is the direct content, without a navigation controller around it.
    // popoverControllerDidDismissPopover depends on this, because it recognises the history
    // popover by the type of its content.
    _historyPopover = platform::PopoverController::create(_browseHistoryViewController);
    _historyPopover->setDelegate(popoverDelegate);
    _historyPopover->setPopoverContentSize({320, 480});
}

// Closes everything else, then flips the given popover. Before initPopViewController has run the
// popover is null and nothing happens. When the bar has no item with the tag, the others are still
// closed but nothing opens.
void VXBrowserViewController_iPad::togglePopover(const std::shared_ptr<platform::PopoverController>& popover,
                                                 long tag) {
    if (!popover) return;
    // The popover itself is spared so that the test below can still see it open. If it were closed
    // here too, a second tap on its button would open it again instead of closing it.
    dismissViewExceptObj(popover.get());
    if (popover->isPopoverVisible()) {
        popover->dismissPopoverAnimated(true);
        return;
    }
    auto item = barItems()->itemWithTag(tag);
    if (!item) return;
    popover->presentPopoverFromBarButtonItem(item, platform::PopoverArrowDirectionUp, true);
}

void VXBrowserViewController_iPad::showBookmarks() { togglePopover(_bookmarkPopover, kTagBookmarks); }

void VXBrowserViewController_iPad::showAddBookmark() {
    // The form is filled from the page only when the tap is about to open it. A tap that closes it
    // leaves the typed name alone.
    if (_addBookmarkViewContoller && _addBookmarkPopover && !_addBookmarkPopover->isPopoverVisible())
        _addBookmarkViewContoller->setName(_webView->stringByEvaluatingJavaScriptFromString("document.title"),
                                           _webView->request().URL());
    togglePopover(_addBookmarkPopover, kTagAction);
}

void VXBrowserViewController_iPad::vipLogin() {
    // Status 0 leads to the account menu, which includes signing out; any other status leads to
    // the login screen. The toggle closes the other popovers by itself, while the login path has
    // to call hidePopview first.
    if (VXIPUser::sharedVXIPUser()->chStatus() == 0) {
        togglePopover(_vipPopover, kTagAccount);
        return;
    }
    hidePopview();
    VXIPViewController::presentVIPLogin(*this);
}

void VXBrowserViewController_iPad::showActionSheet() {
    // On the first call the sheet is still null, so nothing is spared and every open popover
    // closes.
    dismissViewExceptObj(_actionSheet.get());
    if (!_actionSheet) {
        _actionSheet = platform::ActionSheet::create(
            "", weakAs<platform::ActionSheetDelegate>(), VXText::localString("Cancel"), "",
            {VXText::localString("AddBookMark"), VXText::localString("SetAsHomeUrl"),
             VXText::localString("RestoreHomeUrl")});
    }
    if (!_actionSheet->isVisible()) {
        if (auto item = barItems()->itemWithTag(kTagAction)) _actionSheet->showFromBarButtonItem(item, true);
    } else {
        // Closing with the cancel button's index keeps the dismissal from being taken for one of
        // the three page commands.
        _actionSheet->dismissWithClickedButtonIndex(_actionSheet->cancelButtonIndex(), true);
    }
}

void VXBrowserViewController_iPad::showSearchHistory() {
    // Unlike togglePopover, a popover that is already open stays open. This is called when editing
    // starts in the search bar, where a toggle would close the list on a repeated call.
    if (!_recentPopover) return;
    dismissViewExceptObj(_recentPopover.get());
    if (_recentPopover->isPopoverVisible()) return;
    UIBarAdditions::showMarkBackgroundImage(false);
    // The anchor is given in the view's coordinates but lies above its top edge: it runs from y
    // -165 to -15 and from x 560 to 740. The list therefore hangs below the bar area, with its
    // arrow pointing up.
    _recentPopover->presentPopoverFromRect({560, -165, 180, 150}, view(), platform::PopoverArrowDirectionUp,
                                           true);
}

// The argument is only compared by address and never dereferenced, which is why one untyped
// pointer can stand for a popover or the sheet. Null spares nothing. Popovers not built yet are
// skipped.
void VXBrowserViewController_iPad::dismissViewExceptObj(const void* keep) {
    for (const auto& popover :
         {_bookmarkPopover, _recentPopover, _addBookmarkPopover, _vipPopover, _historyPopover})
        if (popover && popover.get() != keep && popover->isPopoverVisible())
            popover->dismissPopoverAnimated(true);
    if (_actionSheet && _actionSheet.get() != keep && _actionSheet->isVisible())
        _actionSheet->dismissWithClickedButtonIndex(_actionSheet->cancelButtonIndex(), true);
}

void VXBrowserViewController_iPad::globalResignFirstResponderRec(
    const std::shared_ptr<platform::View>& view) {
    if (!view) return;
    if (view->isFirstResponder()) view->resignFirstResponder();
    // The loop runs over a copy of the children, because giving up focus can call delegates that
    // add or remove views, and that would invalidate an iteration over the live list.
    for (const auto& sub : std::vector<std::shared_ptr<platform::View>>(view->subviews()))
        globalResignFirstResponderRec(sub);
}

// The walk starts at the key window and not at this screen's view, so it also reaches the address
// and search fields, which sit in the bar outside that view. Without a key window only the
// popovers and the sheet are closed.
void VXBrowserViewController_iPad::hidePopview() {
    if (auto window = platform::Application::sharedApplication()->keyWindow())
        globalResignFirstResponderRec(window);
    dismissViewExceptObj(nullptr);
}

// This and the next four commands end editing and close every popover before the shared command
// acts, so no list stays open over a page that is changing.
void VXBrowserViewController_iPad::webViewGoBack() {
    hidePopview();
    VXBrowserViewController::webViewGoBack();
}
void VXBrowserViewController_iPad::webViewGoForward() {
    hidePopview();
    VXBrowserViewController::webViewGoForward();
}
void VXBrowserViewController_iPad::webViewReload() {
    hidePopview();
    VXBrowserViewController::webViewReload();
}
void VXBrowserViewController_iPad::webViewStop() {
    hidePopview();
    VXBrowserViewController::webViewStop();
}
void VXBrowserViewController_iPad::goHome() {
    hidePopview();
    VXBrowserViewController::goHome();
}

// Only the recent searches are closed here, before the shared code can push a player screen; the
// other popovers are left as they are.
void VXBrowserViewController_iPad::playVexoUrls(const std::vector<VXPlayEntry>& urls, std::uint32_t index) {
    if (_recentPopover && _recentPopover->isPopoverVisible()) _recentPopover->dismissPopoverAnimated(true);
    VXBrowserViewController::playVexoUrls(urls, index);
}

// The shared handling comes first, and then the list opens for the search about to be typed.
void VXBrowserViewController_iPad::searchBarTextDidBeginEditing(platform::SearchBar& bar) {
    VXBrowserViewController::searchBarTextDidBeginEditing(bar);
    showSearchHistory();
}

// The search is started before the list closes, the reverse of the order used when the address
// field takes the focus.
void VXBrowserViewController_iPad::searchBarSearchButtonClicked(platform::SearchBar& bar) {
    VXBrowserViewController::searchBarSearchButtonClicked(bar);
    if (_recentPopover && _recentPopover->isPopoverVisible()) _recentPopover->dismissPopoverAnimated(true);
}

void VXBrowserViewController_iPad::textFieldDidBeginEditing(platform::TextField& field) {
    if (_recentPopover && _recentPopover->isPopoverVisible()) _recentPopover->dismissPopoverAnimated(true);
    VXBrowserViewController::textFieldDidBeginEditing(field);
}

// The mask chooses which buttons to refresh: 1 for back, 2 for forward, 4 for bookmarks. They add
// up, so 5 means back and bookmarks and 7 means all three. Back and forward are disabled while
// there is no web view, and bookmarks while none are stored. The tool bar is searched for inside
// the navigation bar, and without one the call does nothing.
void VXBrowserViewController_iPad::synButtonsStatus(unsigned mask) {
    auto navigation = navigationController();
    if (!navigation) return;
    auto toolbar = firstToolbar(navigation->navigationBar());
    if (!toolbar) return;
    if (mask & 1) UIBarAdditions::setItemEnabled(*toolbar, _webView && _webView->canGoBack(), kTagBack);
    if (mask & 2) UIBarAdditions::setItemEnabled(*toolbar, _webView && _webView->canGoForward(), kTagForward);
    if (mask & 4)
        UIBarAdditions::setItemEnabled(*toolbar, VXWebBookmarkViewController::bookmarkCount() > 0,
                                       kTagBookmarks);
}

void VXBrowserViewController_iPad::didRotateFromInterfaceOrientation(platform::InterfaceOrientation from) {
    synButtonsStatus(7);
    VXBrowserViewController::didRotateFromInterfaceOrientation(from);
}

// The index is a position in the table, so index 1 triggers the download manager. The table must
// keep the order of the curved menu's buttons; an index outside 0 to 2 is ignored.
void VXBrowserViewController_iPad::arcFanMenuDidSelectIndex(kit::ArcFanMenu&, long index) {
    static constexpr long kTags[] = {kTagRefresh, kTagDownloadManager, kTagSetup};
    if (index >= 0 && index < 3) buttonAction(kTags[index]);
}

// The menu closes for every row before anything is presented. Rows 0 and 1 open a screen at once,
// while row 2 only asks; the sign-out itself happens in alertViewClickedButtonAtIndex.
void VXBrowserViewController_iPad::vipSelect(long row) {
    if (_vipPopover) _vipPopover->dismissPopoverAnimated(true);
    switch (row) {
        case 0:
            VXIPViewController::presentCloundStorage(*this);
            break;
        case 1:
            VXIPViewController::presentUserInforamtion(*this);
            break;
        case 2: {
            // The sign-out title takes the first button slot, and the handler reads index 0 as
            // consent. Swapping the two titles without changing the handler would make the cancel
            // button sign the member out.
            auto alert = platform::AlertView::create("确认退出", "确认退出登录？",
                                                     weakAs<platform::AlertViewDelegate>(), "退出", {"取消"});
            // The tag is what sets this alert apart from the base class's alerts, which arrive at
            // the same delegate method.
            alert->setTag(kLogoutAlertTag);
            _logoutAlert = alert;
            alert->show();
            break;
        }
        default:
            break;
    }
}

void VXBrowserViewController_iPad::alertViewClickedButtonAtIndex(platform::AlertView& alert,
                                                                 long buttonIndex) {
    VXLOG(8, "VXBrowserViewController_iPad clickedButtonAtIndex:%d\n", static_cast<int>(buttonIndex));
    // The base class sees every alert first, the sign-out one included, so its own tags must stay
    // different from kLogoutAlertTag.
    VXBrowserViewController::alertViewClickedButtonAtIndex(alert, buttonIndex);
    if (alert.tag() == kLogoutAlertTag && buttonIndex == 0) VXIPViewController::logoutVIP();
}

void VXBrowserViewController_iPad::alertViewCancel(platform::AlertView&) {
    VXLOG(8, "VXBrowserViewController_iPad alertViewCancel\n");
}

// The content's type decides which field gives up the focus: the address field for the history
// list, the search bar for the bookmarks and recent searches. The bookmarks button is then
// refreshed with mask 4, since the last bookmark may have been deleted while the list was open.
void VXBrowserViewController_iPad::popoverControllerDidDismissPopover(platform::PopoverController& popover) {
    auto items = barItems();
    if (std::dynamic_pointer_cast<VXBrowseHistoryViewController>(popover.contentViewController())) {
        if (auto field = items->viewWithTag(kTagAddressField)) field->resignFirstResponder();
        return;
    }
    if (auto bar = items->viewWithTag(kTagSearchBar)) bar->resignFirstResponder();
    synButtonsStatus(4);
}

}  // namespace vexo

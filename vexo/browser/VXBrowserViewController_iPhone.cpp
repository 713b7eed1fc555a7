/*
 * Fits the browser to a small screen: commands sit in the bottom tool bar, extra buttons in a
 * panel that slides over the page's lower edge, and lists and forms are presented as whole
 * screens. The panel's superview tells whether it is open, and a one-shot timer closes it when
 * left alone. While a television is playing, the remote-control panel is made transparent under
 * the button panel and restored when that closes. Bar and panel are measured again on rotation.
 */
#include "vexo/browser/VXBrowserViewController_iPhone.h"

#include "platform/foundation/Singletons.h"
#include "platform/foundation/Timer.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Image.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Toolbar.h"
#include "vexo/browser/VXIEToolBarItem_iPhone.h"
#include "vexo/browser/VXMoreButtonView.h"
#include "vexo/foundation/VXLog.h"
#include "vexo/foundation/VXText.h"
#include "vexo/member/VXIPUser.h"
#include "vexo/member/VXIPViewController.h"
#include "vexo/multiscreen/NScreenControlView.h"
#include "vexo/multiscreen/NScreenCtrlViewController.h"
#include "vexo/uikit/UIBarAdditions.h"
#include "vexo/uikit/UIImageAdditions.h"
#include "vexo/uikit/UIViewAdditions.h"
#include "vexo/uikit/UIViewAnimationAdditions.h"
#include "vexo/uikit/VXImage.h"
#include "vexo/uikit/VXLayout.h"
#include "vexo/uikit/VXShowAlert.h"

namespace vexo {

namespace {

// The function object is allocated once and never deleted, so the returned reference stays valid
// for the whole process. The reset hook empties the function but keeps the object, after which the
// real controller is asked again.
std::function<bool()>& televisionProbe() {
    static std::function<bool()>* probe = [] {
        auto* made = new std::function<bool()>;
        platform::Singletons::addResetHook([made] { *made = nullptr; });
        return made;
    }();
    return *probe;
}

// A probe that has been set wins outright, and the controller is not asked. An empty probe counts
// as unset.
bool televisionPlaying() {
    if (auto& probe = televisionProbe()) return probe();
    return NScreenCtrlViewController::sharedNScreenCtrlViewController()->isPlaying();
}

// Only the opacity changes and the panel stays in its view tree, so 1 brings it back as it was.
// Nothing happens while the controller has no panel.
void setRemotePanelAlpha(double alpha) {
    if (auto panel = NScreenCtrlViewController::sharedNScreenCtrlViewController()->nscreenControlView())
        panel->setAlpha(alpha);
}

}  // namespace

// Passing an empty function removes the probe.
void VXBrowserViewController_iPhone::setTelevisionPlayingProbe(std::function<bool()> probe) {
    televisionProbe() = std::move(probe);
}

// The timer's callback holds the screen only weakly, so a pending timer does not delay this
// destructor; it is cancelled here so that it does not outlive the screen.
VXBrowserViewController_iPhone::~VXBrowserViewController_iPhone() {
    if (_timerMoreButton) _timerMoreButton->invalidate();
}

// Created on first use and kept, so the tool bar, the button panel and the tag lookups all share
// one set of buttons. The casts to the phone type elsewhere depend on this override returning that
// type.
std::shared_ptr<VXIEToolBarItem> VXBrowserViewController_iPhone::barItems() {
    if (!_barItems)
        _barItems =
            VXIEToolBarItem_iPhone::create(std::static_pointer_cast<platform::ViewController>(self()));
    return _barItems;
}

void VXBrowserViewController_iPhone::loadView() {
    VXBrowserViewController::loadView();
    _moreButtonsView = VXMoreButtonView::create();
    // Both branches end at the same object; the second one creates it when nothing has asked for
    // the bar yet.
    _moreButtonsView->setSubViews(
        _barItems ? _barItems->moreButtonItems()
                  : std::static_pointer_cast<VXIEToolBarItem_iPhone>(barItems())->moreButtonItems());
}

void VXBrowserViewController_iPhone::viewWillAppear(bool animated) {
    VXBrowserViewController::viewWillAppear(animated);
    std::vector<std::shared_ptr<platform::BarButtonItem>> items =
        std::static_pointer_cast<VXIEToolBarItem_iPhone>(barItems())->toolbarItems();
    setToolbarItems(items);
    auto app = platform::Application::sharedApplication();
    app->setStatusBarHidden(false);
    app->setStatusBarStyle(platform::StatusBarStyle::Default);
    if (auto navigation = navigationController()) {
        navigation->navigationBar()->setBarStyle(platform::BarStyle::Black);
        navigation->navigationBar()->setTranslucent(false);
        navigation->setNavigationBarHidden(false, animated);
        navigation->setToolbarHidden(false, animated);
    }
    // Sizing comes after the items are set and the tool bar is shown, because it walks the items
    // the bar holds at that moment.
    setupToolbarWithOrientation(static_cast<int>(interfaceOrientation()));
}

// The orientation is a parameter because during a rotation the layout has to follow the target,
// not the current value. Without a navigation controller there is no bar to size.
void VXBrowserViewController_iPhone::setupToolbarWithOrientation(int orientation) {
    auto navigation = navigationController();
    if (!navigation) return;
    auto toolbar = navigation->toolbar();
    const platform::Size size = VXLayout::toolbarSizeForOrientation(orientation);
    UIViewAdditions::setSize(*toolbar, size);
    auto tile = VXImage::navigationBarBackground2();
    // When the tile image is missing, the bar keeps the background it had and only the sizes
    // change.
    if (tile)
        UIViewAdditions::setBackgroundImage(*toolbar,
                                            UIImageAdditions::imageWithTiledImage(tile.get(), size));
    VXLOG(8, "size:%@\n", platform::stringWithFormat("{%g, %g}", size.width, size.height));
    // Each custom view gets a quarter of the width, so a bar 320 wide gives 80 to each and four of
    // them fill it. Items without a custom view are left alone.
    for (const auto& item : toolbar->items())
        if (auto custom = item->customView())
            UIViewAdditions::setSize(*custom, {size.width / 4, size.height});
}

// Bits 1 and 2 refresh back and forward and need the navigation controller's tool bar. Bit 4 finds
// the bookmarks button through barItems, so it works even outside a navigation controller. A mask
// of 7 refreshes all three.
void VXBrowserViewController_iPhone::synButtonsStatus(unsigned mask) {
    auto navigation = navigationController();
    if (navigation && (mask & 3)) {
        auto toolbar = navigation->toolbar();
        if (mask & 1) UIBarAdditions::setItemEnabled(*toolbar, _webView && _webView->canGoBack(), kTagBack);
        if (mask & 2)
            UIBarAdditions::setItemEnabled(*toolbar, _webView && _webView->canGoForward(), kTagForward);
    }
    if (mask & 4) {
        if (auto star = barItems()->itemWithTag(kTagBookmarks))
            VXSetBarItemEnabled(star, VXWebBookmarkViewController::bookmarkCount() > 0);
    }
}

// Dropping the pointer as well as cancelling lets this be called at any time, with or without a
// timer running.
void VXBrowserViewController_iPhone::stopMoreTimer() {
    if (_timerMoreButton) _timerMoreButton->invalidate();
    _timerMoreButton.reset();
}

void VXBrowserViewController_iPhone::showRemotePanelIfPlaying() {
    if (televisionPlaying()) setRemotePanelAlpha(1);
}

void VXBrowserViewController_iPhone::toolbarItemButtonAction(VXIEToolBarItem& item, long tag) {
    // The timer has to stop before the dispatch. Stopped afterwards, it would also take away a new
    // timer that showMoreButtons had started in between, and the panel would stay open without a
    // limit.
    stopMoreTimer();
    VXBrowserViewController::toolbarItemButtonAction(item, tag);
    // Every other button closes the panel. The More button is excepted because showMoreButtons
    // opens or closes the panel itself, and removing it here would undo an opening.
    if (tag != kTagMore) {
        _moreButtonsView->removeFromSuperview();
        showRemotePanelIfPlaying();
    }
}

// Works as a toggle: a panel that has a superview is open and gets closed, otherwise it is placed
// and shown with a new timeout.
void VXBrowserViewController_iPhone::showMoreButtons() {
    if (_moreButtonsView->superview()) {
        showRemotePanelIfPlaying();
        stopMoreTimer();
        _moreButtonsView->removeFromSuperview();
        return;
    }
    // The remote-control panel is hidden for as long as this panel is up; each way of closing it
    // calls showRemotePanelIfPlaying to undo this.
    if (televisionPlaying()) setRemotePanelAlpha(0);
    auto image = VXImage::iphoneMoreBackgroundWithOrientation(static_cast<int>(interfaceOrientation()));
    _moreButtonsView->setImage(image);
    // A missing image gives an empty size, so the panel is still added but takes no space.
    const platform::Size size = image ? image->size() : platform::Size{};
    UIViewAdditions::setSize(*_moreButtonsView, size);
    // The panel is centred and rests on the bottom edge. In a view 320 wide an image of 300 starts
    // at 10.
    UIViewAdditions::setLeft(*_moreButtonsView, (view()->frame().size.width - size.width) / 2);
    UIViewAdditions::setBottom(*_moreButtonsView, view()->bounds().size.height);
    VXLOG(8, "size:%@\n", platform::stringWithFormat("{%g, %g}", size.width, size.height));
    view()->addSubview(_moreButtonsView);
    stopMoreTimer();
    // The callback holds a weak pointer, so the timer does not keep the screen alive and a late
    // firing finds nothing to act on. The cast back to the phone type holds because the pointer
    // was taken from this very object.
    std::weak_ptr<VXBrowserViewController> weak = self();
    _timerMoreButton = platform::Timer::scheduledTimer(kMorePanelTimeout, false, [weak](platform::Timer&) {
        if (auto s = std::static_pointer_cast<VXBrowserViewController_iPhone>(weak.lock()))
            s->timeoutMoreButton();
    });
}

// The timer does not repeat, so after firing it is only dropped, with no need to cancel it.
void VXBrowserViewController_iPhone::timeoutMoreButton() {
    showRemotePanelIfPlaying();
    _moreButtonsView->removeFromSuperview();
    _timerMoreButton.reset();
}

// A running timer is not stopped here. If it fires later it repeats the same closing steps, and
// opening the panel again cancels it first.
void VXBrowserViewController_iPhone::dissMoreButton() {
    if (_moreButtonsView->superview()) _moreButtonsView->removeFromSuperview();
    showRemotePanelIfPlaying();
}

void VXBrowserViewController_iPhone::willAnimateRotationToInterfaceOrientation(
    platform::InterfaceOrientation to, double duration) {
    VXBrowserViewController::willAnimateRotationToInterfaceOrientation(to, duration);
    auto image = VXImage::iphoneMoreBackgroundWithOrientation(static_cast<int>(to));
    _moreButtonsView->setImage(image);
    const platform::Size size = image ? image->size() : platform::Size{};
    const platform::Rect bounds = view()->bounds();
    // The frame is worked out from the target orientation's image and moves in step with the
    // rotation. With bounds of 480 by 300 and an image of 460 by 80 it becomes 10, 220, 460, 80.
    // This happens even while the panel is closed.
    UIViewAnimationAdditions::animationToFrame(
        _moreButtonsView,
        {(bounds.size.width - size.width) / 2, bounds.size.height - size.height, size.width, size.height},
        duration, nullptr);
    setupToolbarWithOrientation(static_cast<int>(to));
    synButtonsStatus(7);
}

void VXBrowserViewController_iPhone::didRotateFromInterfaceOrientation(platform::InterfaceOrientation from) {
    VXBrowserViewController::didRotateFromInterfaceOrientation(from);
    synButtonsStatus(7);
}

// The test makes a call with nothing presented do nothing.
void VXBrowserViewController_iPhone::dismissViewController() {
    if (presentedViewController()) dismissViewControllerAnimated(true);
}

void VXBrowserViewController_iPhone::showActionSheet() {
    // A blank page has no address worth storing as a bookmark or home page, so a message replaces
    // the menu.
    if (_webView->request().URL() == "about:blank") {
        VXShowAlert(VXText::localString("AddFailed"));
        return;
    }
    auto sheet = platform::ActionSheet::create(
        "", weakAs<platform::ActionSheetDelegate>(), VXText::localString("Cancel"), "",
        {VXText::localString("AddBookMark"), VXText::localString("SetAsHomeUrl"),
         VXText::localString("RestoreHomeUrl")});
    // A new sheet is made for each call, unlike the tablet's single one. Without a navigation
    // controller it is created but not shown.
    _sheet = sheet;
    if (auto navigation = navigationController()) sheet->showFromToolbar(navigation->toolbar());
}

void VXBrowserViewController_iPhone::showBookmarks() {
    auto list = VXWebBookmarkViewController::create();
    list->setDelegate(weakAs<VXWebBookmarkViewControllerDelegate>());
    auto navigation = platform::NavigationController::create(list);
    navigation->navigationBar()->setBarStyle(platform::BarStyle::Black);
    presentViewController(navigation, true);
}

void VXBrowserViewController_iPhone::showAddBookmark() {
    presentViewController(addBookmarkNaviContoller(), true);
}

void VXBrowserViewController_iPhone::vipLogin() {
    // Status 0 offers the account choices, any other status goes to the login screen.
    if (VXIPUser::sharedVXIPUser()->chStatus() == 0) {
        auto sheet = platform::ActionSheet::create("", weakAs<platform::ActionSheetDelegate>(),
                                                   VXText::localString("Cancel"), "",
                                                   {"云寄存", "帐号信息", "退出帐号"});
        // The page menu's sheet is given no tag here, so tag 1 lets the shared delegate method
        // tell the account choices from the page commands, whose button indexes overlap.
        sheet->setTag(1);
        _sheet = sheet;
        if (auto navigation = navigationController()) sheet->showFromToolbar(navigation->toolbar());
        return;
    }
    VXIPViewController::presentVIPLogin(*this);
}

void VXBrowserViewController_iPhone::textFieldDidEndEditing(platform::TextField& field) {
    VXBrowserViewController::textFieldDidEndEditing(field);
    // The list is removed once the address field loses the focus. The loaded check avoids creating
    // the list's view just to take it away.
    if (_browseHistoryViewController->isViewLoaded())
        _browseHistoryViewController->view()->removeFromSuperview();
}

void VXBrowserViewController_iPhone::browseHistoryViewControllerDidSelectedURL(
    VXBrowseHistoryViewController& list, const std::string& url) {
    if (_browseHistoryViewController->isViewLoaded())
        _browseHistoryViewController->view()->removeFromSuperview();
    // The list goes and the keyboard is dismissed before the shared code handles the chosen
    // address. Giving up the focus can also run textFieldDidEndEditing, which then removes the
    // list a second time without further effect.
    if (auto field = barItems()->viewWithTag(kTagAddressField)) field->resignFirstResponder();
    VXBrowserViewController::browseHistoryViewControllerDidSelectedURL(list, url);
}

}  // namespace vexo

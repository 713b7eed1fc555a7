// The tablet and phone forms of the browser: the tablet's popovers, action sheet, curved menu and account
// menu; the phone's bottom tool bar, its more panel with the 5 s time-out, its modal lists and its sheets.
#include <gtest/gtest.h>

#include "platform/base/Log.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/PopoverController.h"
#include "platform/ui/Toolbar.h"
#include "tests/fakes/FakeHTTPServer.h"
#include "tests/support/StdStreams.h"
#include "tests/vexo/browser/BrowserTestSupport.h"
#include "vexo/browser/VXCurveMenu_iPad.h"
#include "vexo/browser/VXMoreButtonView.h"
#include "vexo/browser/VXWebBookmarkModel.h"
#include "vexo/foundation/VXLog.h"
#include "vexo/member/VXIPUser.h"
#include "vexo/multiscreen/NScreenControlView.h"
#include "vexo/multiscreen/NScreenCtrlViewController.h"
#include "vexo/uikit/UIViewAdditions.h"
#include "vexo/uikit/VXImage.h"

using namespace vexo;

namespace {

// Runs the tablet and the phone browser controllers through real taps, direct method calls and a
// clock moved by hand, then reads back their popovers, sheets, alerts and bars. A helper for each
// device shows the browser and leaves it with the network reported as up, and most tests start
// from one of them. The sign-in state, the bookmarks and the reachability status are reached
// through shared objects or static calls, not through the browser, so a test sets what it needs
// before the step that reads it. After an action, the clock is advanced so that presentations and
// dismissals finish before they are checked.
class BrowserFormsTest : public BrowserPageFixture {
protected:
    std::shared_ptr<VXBrowserViewController_iPad> showPad() {
        platform::Reachability::setNetworkStatus(platform::NotReachable);
        auto browser = VXBrowserViewController_iPad::create();
        show(browser);
        platform::Reachability::setNetworkStatus(platform::ReachableViaWiFi);
        browser->removeNetUnvailableMessage();
        return browser;
    }
    std::shared_ptr<VXBrowserViewController_iPhone> showPhone() {
        usePhone();
        platform::Reachability::setNetworkStatus(platform::NotReachable);
        auto browser = VXBrowserViewController_iPhone::create();
        show(browser);
        platform::Reachability::setNetworkStatus(platform::ReachableViaWiFi);
        browser->removeNetUnvailableMessage();
        return browser;
    }
    static void signIn(bool in) { VXIPUser::sharedVXIPUser()->setChStatus(in ? 0 : 255); }
};

}  // namespace

// Popover sizes are checked apart from the sizes of what they hold: the bookmark list asks for 280
// points of height in a 480 point popover, and the account menu's view is 220 by 130 in a popover
// of 250 by 145.
TEST_F(BrowserFormsTest, TabletMakesItsPopoversOnTheFirstAppearanceWithTheirSizes) {
    auto browser = showPad();
    ASSERT_TRUE(browser->bookmarkPopover());
    EXPECT_EQ(browser->bookmarkPopover()->popoverContentSize(), (platform::Size{320, 480}));
    EXPECT_EQ(browser->bookmarkList()->contentSizeForViewInPopover(), (platform::Size{320, 280}));
    EXPECT_TRUE(browser->bookmarkList()->isMark());
    EXPECT_EQ(browser->recentSearchesPopover()->popoverContentSize(), (platform::Size{320, 480}));
    EXPECT_TRUE(browser->recentSearchController());
    EXPECT_TRUE(browser->addBookmarkPopover());
    EXPECT_EQ(browser->vipPopover()->popoverContentSize(), (platform::Size{250, 145}));
    EXPECT_EQ(browser->vipSelectViewController()->view()->frame(), (platform::Rect{0, 0, 220, 130}));
    EXPECT_EQ(browser->historyPopover()->popoverContentSize(), (platform::Size{320, 480}));

    // The curved menu keeps its place at the lower right corner.
    const platform::Rect bounds = browser->view()->bounds();
    // On a view of 768 by 1024 this gives x = 768 - 320 + 135 = 583 and y = 1024 - 320 + 50 = 754.
    // The 320 point square therefore reaches 135 points past the right edge and 50 past the lower
    // one, so part of the menu lies outside the view on purpose.
    EXPECT_EQ(browser->curveMenu()->frame(),
              (platform::Rect{bounds.size.width - 320 + 135, bounds.size.height - 320 + 50, 320, 320}));

    // Account menu rows: 48 points, in this order.
    auto table = browser->vipSelectViewController()->tableView();
    EXPECT_EQ(rowText(*table, 0), "云寄存");
    EXPECT_EQ(rowText(*table, 1), "帐号信息");
    EXPECT_EQ(rowText(*table, 2), "退出帐号");
    EXPECT_EQ(table->cellForRowAtIndexPath(platform::IndexPath::indexPathForRow(1, 0))->frame().size.height,
              48);

    // A second browser gets popovers of its own.
    auto first = browser->bookmarkPopover();
    hideBrowser();
    auto second = showPad();
    EXPECT_TRUE(second->bookmarkPopover());
    EXPECT_NE(second->bookmarkPopover(), first);
}

TEST_F(BrowserFormsTest, TabletOpensOnePopoverAtATimeAndASecondTapCloses) {
    // One bookmark must exist before the browser is shown: the bookmarks item is disabled while
    // the count is zero, and the tap further down needs it enabled.
    VXWebBookmarkModel::create()->addItemWithUrl("http://127.0.0.1:1/marked", "marked");
    signIn(true);
    auto browser = showPad();
    auto items = browser->barItems();

    // The account menu is opened first so that the bookmarks tap has something to close. Both
    // popovers are checked afterwards, since opening one without closing the other would satisfy a
    // check on the new one alone.
    tapItem(items->itemWithTag(kTagAccount));
    EXPECT_TRUE(browser->vipPopover()->isPopoverVisible());
    tapItem(items->itemWithTag(kTagBookmarks));
    EXPECT_TRUE(browser->bookmarkPopover()->isPopoverVisible());
    EXPECT_FALSE(browser->vipPopover()->isPopoverVisible())
        << "opening the bookmarks closed the account menu";
    // Calls the method directly for the second tap. Unlike tapItem, which moves the clock itself,
    // a direct call needs the advance after it before the popover's visibility is read.
    browser->showBookmarks();
    advance(1);
    EXPECT_FALSE(browser->bookmarkPopover()->isPopoverVisible()) << "the second tap closes";

    tapItem(items->itemWithTag(kTagAction));
    ASSERT_TRUE(browser->actionSheet());
    EXPECT_TRUE(browser->actionSheet()->isVisible());
    EXPECT_EQ(browser->actionSheet()->buttonTitleAtIndex(0), VXText::localString("AddBookMark"));
    EXPECT_EQ(browser->actionSheet()->buttonTitleAtIndex(2), VXText::localString("RestoreHomeUrl"));
    // The same method opens and closes the sheet, depending on whether it is up. The sheet object
    // can still be asked for its visibility after it has closed.
    browser->showActionSheet();
    advance(1);
    EXPECT_FALSE(browser->actionSheet()->isVisible());

    // Signed out: no popover, the login screen instead.
    signIn(false);
    // The same entry point as the account item's tap above, now with the member signed out. The
    // sign-in state is read at the time of the call, so the browser that showed the popover before
    // now presents a screen instead.
    browser->vipLogin();
    advance(1);
    EXPECT_FALSE(browser->vipPopover()->isPopoverVisible());
    EXPECT_TRUE(browser->presentedViewController());

    // The curved menu's items reach refresh, download manager and setup.
    browser->dismissViewControllerAnimated(false);
    advance(1);
    int downloads = 0, setups = 0;
    // Plain controllers stand in for the two real screens, and the counters tell which factory was
    // asked. Both are set before the first menu selection, because a selection calls its factory
    // at once.
    VXBrowserViewController::setDownloadScreenFactory([&] {
        ++downloads;
        return platform::ViewController::create();
    });
    VXBrowserViewController::setSetupScreenFactory([&] {
        ++setups;
        return platform::ViewController::create();
    });
    // Index 1 asks for the download screen and index 2 for setup. Each presented screen is
    // dismissed, and the clock advanced, before the next selection so that the next one starts
    // from the bare browser.
    browser->arcFanMenuDidSelectIndex(*browser->curveMenu(), 1);
    EXPECT_EQ(downloads, 1);
    browser->dismissViewControllerAnimated(false);
    advance(1);
    browser->arcFanMenuDidSelectIndex(*browser->curveMenu(), 2);
    EXPECT_EQ(setups, 1);
    browser->dismissViewControllerAnimated(false);
    advance(1);
    browser->arcFanMenuDidSelectIndex(*browser->curveMenu(), 3);
    // Index 3 must open neither screen: the sum stays at 2, one from each earlier selection. A
    // third call to either factory would make it 3.
    EXPECT_EQ(downloads + setups, 2);
}

TEST_F(BrowserFormsTest, TheSignOutAlertSignsOutOnlyOnItsFirstButtonNeverOnACancel) {
    signIn(true);
    auto browser = showPad();
    // Row 2 of the account menu is the sign-out row, 退出帐号. Choosing it only raises the alert; the
    // member's status changes when the alert is answered.
    browser->vipSelect(2);
    auto alert = browser->logoutAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->tag(), VXBrowserViewController_iPad::kLogoutAlertTag);
    EXPECT_EQ(alert->buttonTitleAtIndex(0), "退出");
    EXPECT_EQ(alert->buttonTitleAtIndex(1), "取消");
    answer(alert, 1);
    EXPECT_EQ(VXIPUser::sharedVXIPUser()->chStatus(), 0) << "取消 keeps the member";

    // The system's cancel (Escape) is only logged, though the sign-out button is the cancel button.
    {
        // The capture lives for this block only, so the log checks see the lines written by this
        // alert and nothing from the answer given before it.
        kesu_test::StdStreams log;
        browser->vipSelect(2);
        auto cancelled = browser->logoutAlert();
        ASSERT_TRUE(platform::AlertView::cancelFrontmostAlert());
        EXPECT_FALSE(cancelled->isVisible());
        EXPECT_TRUE(log.contains("[alertViewCancel] VXBrowserViewController_iPad alertViewCancel"));
        // The alert's first button is its cancel button, so a cancel reported as a click on that
        // button would sign the member out. The absence of the click line shows that the cancel
        // took its own path.
        EXPECT_FALSE(log.contains("clickedButtonAtIndex"));
    }
    EXPECT_EQ(VXIPUser::sharedVXIPUser()->chStatus(), 0) << "a cancel keeps the member";
    advance(1);

    browser->vipSelect(2);
    answer(browser->logoutAlert(), 0);
    // Checks only that the status left 0, the signed-in value, without tying the test to the value
    // that sign-out stores.
    EXPECT_NE(VXIPUser::sharedVXIPUser()->chStatus(), 0);
}

TEST_F(BrowserFormsTest, DeletingTheLastBookmarkAndTappingOutsideLeavesBookmarksDisabled) {
    VXWebBookmarkModel::create()->addItemWithUrl("http://127.0.0.1:1/only", "only");
    auto browser = showPad();
    // The item is kept from before the deletion and asked again at the end, so the test shows that
    // this same item changes state and is not merely replaced by a disabled one.
    auto bookmarks = browser->barItems()->itemWithTag(kTagBookmarks);
    ASSERT_TRUE(bookmarks);
    EXPECT_TRUE(bookmarks->isEnabled());
    tapItem(bookmarks);
    ASSERT_TRUE(browser->bookmarkPopover()->isPopoverVisible());
    // Removes the single row while the popover is still open. The count drops to 0 here, but the
    // bar item is checked after the popover has closed, as that is the sequence a user goes
    // through.
    swipeDelete(*browser->bookmarkList()->tableView(), 0);
    EXPECT_EQ(VXWebBookmarkViewController::bookmarkCount(), 0);
    window->tap({20, 900});  // outside the popover
    advance(1);
    EXPECT_FALSE(browser->bookmarkPopover()->isPopoverVisible());
    EXPECT_FALSE(bookmarks->isEnabled());
}

TEST_F(BrowserFormsTest, TheRecentSearchesOpenWhileTheSearchBarEdits) {
    auto browser = showPad();
    browser->recentSearchController()->addToRecentSearches("kept");
    auto bar = browser->barItems()->searchBar();
    // Plays the search bar's delegate call by hand, without a keyboard. It has two effects that
    // are checked together: the popover opens and the bar changes to its search type.
    browser->searchBarTextDidBeginEditing(*bar);
    advance(1);
    EXPECT_TRUE(browser->recentSearchesPopover()->isPopoverVisible());
    EXPECT_EQ(browser->naviBarType(), kNaviBarSearch);
    browser->webViewStop();  // navigation actions close everything
    advance(1);
    EXPECT_FALSE(browser->recentSearchesPopover()->isPopoverVisible());
}

TEST_F(BrowserFormsTest, PhoneBottomBarHasFourQuarterWideItems) {
    auto browser = showPhone();
    auto toolbar = navigation->toolbar();
    ASSERT_TRUE(toolbar);
    EXPECT_FALSE(navigation->isToolbarHidden());
    std::vector<long> tags;
    for (const auto& item : toolbar->items()) {
        // Spaces between the buttons are left out, so the tags list holds the real buttons in
        // their order from left to right. On a bar 320 points wide each must be 80 wide.
        if (item->isSpace()) continue;
        tags.push_back(item->tag());
        ASSERT_TRUE(item->customView());
        EXPECT_DOUBLE_EQ(item->customView()->frame().size.width, toolbar->frame().size.width / 4);
    }
    EXPECT_EQ(tags, (std::vector<long>{kTagBack, kTagForward, kTagMore, kTagHome}));
}

// The phone's bars hold more than their usual spacing allows: every control still lies on its bar, where a
// person can tap it, rather than past its end (the account button, the bottom bar's Home).
TEST_F(BrowserFormsTest, PhoneBarsKeepEveryControlOnTheBar) {
    auto browser = showPhone();
    window->layoutIfNeeded();
    // The top controls sit on a toolbar nested inside the navigation bar, hence the search through
    // its descendants; the bottom bar is the navigation controller's own toolbar.
    const std::pair<const char*, std::shared_ptr<platform::Toolbar>> bars[] = {
        {"navigation bar",
         UIViewAdditions::descendantOrSelfWithClass<platform::Toolbar>(navigation->navigationBar())},
        {"bottom bar", navigation->toolbar()},
    };
    for (const auto& [name, bar] : bars) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(bar);
        bar->layoutIfNeeded();
        int controls = 0;
        for (const auto& item : bar->items()) {
            if (item->isSpace()) continue;
            // An item made from a custom view is measured by that view, any other by the view the
            // bar made for it. The latter needs the layout pass above to have run.
            auto view = item->customView() ? item->customView() : item->view();
            ASSERT_TRUE(view) << item->tag();
            // Converted into the bar's own coordinates, because a control may sit inside another
            // view and its frame would then be relative to that one.
            const platform::Rect frame = view->convertRectToView(view->bounds(), bar.get());
            EXPECT_GE(frame.minX(), 0) << item->tag();
            // The small allowance absorbs rounding from the conversion and from divided widths; a
            // control that really runs over the end is off by far more.
            EXPECT_LE(frame.maxX(), bar->bounds().width() + 1e-9) << item->tag();
            ++controls;
        }
        // Without a lower bound, a bar with no controls would pass, since the loop would have
        // nothing to check.
        EXPECT_GE(controls, 4);
    }
}

TEST_F(BrowserFormsTest, PhoneMorePanelTogglesTimesOutAndGivesTheRemotePanelBack) {
    bool playing = true;
    // The probe answers from a local variable, so the test decides what the browser believes about
    // the television. It stays true here, the case in which the remote panel is given back at
    // alpha 1.
    VXBrowserViewController_iPhone::setTelevisionPlayingProbe([&] { return playing; });
    auto remote = NScreenCtrlViewController::sharedNScreenCtrlViewController()->nscreenControlView();
    ASSERT_TRUE(remote);
    auto browser = showPhone();
    auto more = navigation->toolbar()->items();
    std::shared_ptr<platform::BarButtonItem> moreItem, homeItem;
    for (const auto& item : more) {
        if (item->tag() == kTagMore) moreItem = item;
        if (item->tag() == kTagHome) homeItem = item;
    }
    ASSERT_TRUE(moreItem && homeItem);

    tapItem(moreItem);
    ASSERT_TRUE(browser->moreButtonView()->superview());
    EXPECT_DOUBLE_EQ(remote->alpha(), 0) << "the remote panel hides while the panel is up";
    const platform::Rect panel = browser->moreButtonView()->frame();
    EXPECT_DOUBLE_EQ(panel.maxY(), browser->view()->bounds().size.height);
    EXPECT_DOUBLE_EQ(panel.midX(), browser->view()->bounds().size.width / 2);
    tapItem(moreItem);
    EXPECT_FALSE(browser->moreButtonView()->superview()) << "a second tap closes";
    EXPECT_DOUBLE_EQ(remote->alpha(), 1);
    // Closing by a tap must also drop the time-out. A timer left over from this opening could
    // otherwise close the next one too early.
    EXPECT_FALSE(browser->timerMoreButton());

    tapItem(moreItem);  // the tap itself runs the clock 1 s
    // With the second spent by the tap this makes 1 + 3.5 = 4.5 s, just under the limit, so the
    // panel is still up. The next advance reaches 5.5 s and passes it.
    advance(3.5);
    EXPECT_TRUE(browser->moreButtonView()->superview());
    advance(1);
    EXPECT_FALSE(browser->moreButtonView()->superview()) << "closed after 5 s";
    EXPECT_DOUBLE_EQ(remote->alpha(), 1);

    tapItem(moreItem);
    // Puts the remote panel at 0 explicitly, so the 1 read below can only come from the closing
    // that the stop button sets off.
    remote->setAlpha(0);
    playing = true;
    browser->toolbarItemButtonAction(*browser->barItems(), kTagStop);
    EXPECT_FALSE(browser->moreButtonView()->superview()) << "another tap closes the panel";
    EXPECT_DOUBLE_EQ(remote->alpha(), 1);
    advance(6);  // the cleared timer does nothing
    EXPECT_FALSE(browser->moreButtonView()->superview());
}

// Signed out, the account button presents the login screen and no sheet; signed in, it shows a
// sheet with the same rows as the tablet's account popover.
TEST_F(BrowserFormsTest, PhoneStarFollowsTheBookmarkCountAndTheAccountButtonFollowsTheMember) {
    auto browser = showPhone();
    auto star = browser->barItems()->itemWithTag(kTagBookmarks);
    ASSERT_TRUE(star);
    EXPECT_FALSE(star->isEnabled());
    VXWebBookmarkModel::create()->addItemWithUrl("http://127.0.0.1:1/x", "x");
    // The bookmark went straight into the model, past the browser, so the test asks for the button
    // refresh itself before reading the star.
    browser->synButtonsStatus(4);
    EXPECT_TRUE(star->isEnabled());

    signIn(false);
    browser->vipLogin();
    advance(1);
    EXPECT_TRUE(browser->presentedViewController()) << "signed out: the login screen";
    EXPECT_FALSE(browser->shownSheet());
    browser->dismissViewControllerAnimated(false);
    advance(1);
    signIn(true);
    browser->vipLogin();
    advance(1);
    auto sheet = browser->shownSheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->tag(), 1);
    EXPECT_EQ(sheet->buttonTitleAtIndex(0), "云寄存");
    EXPECT_EQ(sheet->buttonTitleAtIndex(2), "退出帐号");

    // The page menu on about:blank is an alert, no sheet.
    sheet->dismissWithClickedButtonIndex(sheet->cancelButtonIndex(), false);
    advance(1);
    browser->webView()->loadHTMLString("<html></html>", "");
    // The page load finishes some time later, and the menu decides by the current address, so the
    // test waits until the request reads about:blank.
    ASSERT_TRUE(runUntil([&] { return browser->webView()->request().URL() == "about:blank"; }));
    browser->showActionSheet();
    advance(1);
    // Passes when there is no sheet and also when the browser still holds the dismissed account
    // sheet, as long as that one is not visible.
    EXPECT_FALSE(browser->shownSheet() && browser->shownSheet()->isVisible());
    ASSERT_FALSE(platform::AlertView::visibleAlerts().empty());
    EXPECT_EQ(platform::AlertView::visibleAlerts().back()->message(), VXText::localString("AddFailed"));
}

TEST_F(BrowserFormsTest, PhoneRotationMovesTheOpenPanelToTheBottomCentreWithTheNewImage) {
    auto browser = showPhone();
    browser->showMoreButtons();
    ASSERT_TRUE(browser->moreButtonView()->superview());
    // The expected picture comes from the same lookup for landscape, so the test compares which
    // image is chosen and does not depend on the artwork.
    const auto landscape = VXImage::iphoneMoreBackgroundWithOrientation(
        static_cast<int>(platform::InterfaceOrientation::LandscapeLeft));
    // Calls the rotation hook directly. The bounds are read after it, so the expected place
    // follows whatever size the view has by then.
    browser->willAnimateRotationToInterfaceOrientation(platform::InterfaceOrientation::LandscapeLeft, 0.3);
    advance(1);
    EXPECT_EQ(browser->moreButtonView()->image(), landscape);
    const platform::Rect bounds = browser->view()->bounds();
    const platform::Rect panel = browser->moreButtonView()->frame();
    EXPECT_DOUBLE_EQ(panel.midX(), bounds.size.width / 2);
    EXPECT_DOUBLE_EQ(panel.maxY(), bounds.size.height);
    // The panel takes the size of its image. Should the lookup give no image, the expected size is
    // the empty one, and nothing is dereferenced.
    EXPECT_EQ(panel.size, landscape ? landscape->size() : platform::Size{});
}

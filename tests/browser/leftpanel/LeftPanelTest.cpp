// The panel and its lists on the browser's window: adding the visible page through the add-to popover, the
// accordion of sections, the bookmark list's reordering and deletion, the history's day groups and the
// path menu's add call.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "browser/addressbar/LMAddressBar.h"
#include "browser/addressbar/LMToolBar.h"
#include "browser/bookmarks/BookmarkManager.h"
#include "browser/leftpanel/HistoryViewController.h"
#include "browser/leftpanel/LMPluginLeftPanel.h"
#include "browser/leftpanel/LMPluginLeftPanelView.h"
#include "browser/leftpanel/LMPluginLeftPanelViewController.h"
#include "browser/leftpanel/WebItemCell.h"
#include "browser/leftpanel/account/AccountScreens.h"
#include "browser/leftpanel/bookmarks/BookMarkAddUrlViewControllerForPopover.h"
#include "browser/leftpanel/bookmarks/BookMarkTreeViewController.h"
#include "browser/leftpanel/bookmarks/BookMarkViewController.h"
#include "browser/popover/PVPopoverContainerView.h"
#include "browser/shell/LMContainerView.h"
#include "browser/shell/LMMainView.h"
#include "browser/shell/categories/DateHelper.h"
#include "browser/shell/utilities/UIWindowMessage.h"
#include "browser/tabs/LMPluginBridge.h"
#include "browser/uikit/LMButton.h"
#include "browser/uikit/LMTextBox.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Singletons.h"
#include "platform/foundation/WallClock.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/DesktopInput.h"
#include "platform/ui/Device.h"
#include "platform/ui/HeadlessRunner.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/PopoverController.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "tests/browser/bookmarks/BookmarkTestSupport.h"
#include "tests/browser/tabs/BrowserFixture.h"
#include "tests/fakes/FakeHTTPServer.h"
#include "tests/support/KesuTest.h"

using namespace browser;

namespace {

// Exercises the left panel in the browser's window, and its bookmark and history lists on smaller
// fixtures further down. The panel tests open the window, let the plug-ins load, and then act
// through controller calls, delegate methods and posted notifications. Bookmark changes show in
// the shared manager's tree at once but reach the database through its queue, so stored rows are
// compared after drain(). The panel, the plug-in bridge, the device and the notification centre
// are process-wide, which is why tests restore a changed system version and remove their
// observers.
class LeftPanelTest : public BrowserFixture {
protected:
    void SetUp() override {
        BrowserFixture::SetUp();
        platform::ViewAnimation::setTimeScale(0);
    }
    std::shared_ptr<LMPluginLeftPanel> panel() { return LMPluginLeftPanel::sharedInstance(); }
    // The same file is handed to a second manager in the restart test.
    std::string dbPath() { return panel()->cachePath() + "/Bookmark.sqlite"; }
    // The queue goes first, because its work may leave something for the main loop, which then
    // runs second.
    void drain() {
        BookmarkManager::instance()->waitUntilQueueIsEmpty();
        platform::RunLoop::main().runPending();
    }
    // The add-to popover's screen for a page, shown from the tool bar as the plug-in shows it (the popover
    // kept in addPopover, as the plug-in keeps it).
    std::shared_ptr<BookMarkAddUrlViewControllerForPopover> presentAddScreen(const std::string& title,
                                                                             const std::string& url) {
        auto screen = BookMarkAddUrlViewControllerForPopover::initWithTitle(title, url, true, 0);
        screen->setParentBookMark(BookmarkManager::localBookmarks());
        addPopover = PVPopoverController::create(platform::NavigationController::create(screen));
        screen->setPopover(addPopover);
        addPopover->presentPopoverFromRect({158, 0, 40, 40}, LMPluginBridge::sharedInstance()->mainView(),
                                           platform::PopoverArrowDirectionUp, false);
        // Loads the view, so that a test can press the save button right away.
        screen->view();
        return screen;
    }
    // Each call of presentAddScreen replaces this popover, so a test that goes on checking one
    // keeps its own pointer to it.
    std::shared_ptr<PVPopoverController> addPopover;
    // Reads through a connection of its own, so it sees what has been written to the file and not
    // what the manager holds in memory. A statement that cannot be prepared gives an empty list,
    // and a null title becomes an empty string.
    std::vector<std::string> storedTitles(const std::string& table) {
        std::vector<std::string> out;
        auto db = platform::SQLiteDatabase::openReadOnly(dbPath());
        auto st = db->prepare("SELECT title FROM " + table + " ORDER BY id");
        while (st && st->step() == platform::SQLiteStatement::kRow)
            out.push_back(st->columnText(0).value_or(""));
        return out;
    }
};

TEST_F(LeftPanelTest, TheVisiblePageIsAddedThroughThePopoverAndOpensAfterARestart) {
    fakes::FakeHTTPServer server;
    server.route("/page",
                 fakes::HTTPResponse::text(
                     200, "<html><head><title>Loop page</title></head><body>x</body></html>", "text/html"));
    openWindow();
    advance(0.2);  // the plug-ins load
    auto web = LMWebHost::sharedInstance()->openNewWeb(*platform::URL::URLWithString(server.url("/page")));
    ASSERT_TRUE(waitForLoad(web));
    // The page's title may arrive after the load has ended, and the form is filled from it, so it
    // is waited for separately.
    ASSERT_TRUE(
        runUntil([&] { return LMPluginBridge::sharedInstance()->visibleWeb()->title == "Loop page"; }));

    // The add-to entry opens the popover from the tool bar with the page filled in.
    auto sender = LMPluginBridge::sharedInstance()->mainView();
    panel()->onAddToLocalBookmark(sender);
    auto popover = panel()->leftPanelPopOver();
    ASSERT_TRUE(popover);
    auto navigation =
        std::dynamic_pointer_cast<platform::NavigationController>(popover->contentViewController());
    ASSERT_TRUE(navigation);
    // The popover holds a navigation controller, and the form is the first controller in it.
    auto screen =
        std::dynamic_pointer_cast<BookMarkAddUrlViewControllerForPopover>(navigation->viewControllers()[0]);
    ASSERT_TRUE(screen);
    screen->view();
    // The table is laid out before the title and address are read, so that the rows showing them
    // exist.
    screen->tableView()->layoutIfNeeded();
    EXPECT_EQ(screen->titleField()->text(), "Loop page");
    EXPECT_EQ(screen->urlLable()->text(), server.url("/page"));
    screen->saveButtonPressed();
    // The bookmark's row is written by the manager's queue, so the file is read after the drain.
    drain();
    EXPECT_FALSE(popover->isPopoverVisible());
    EXPECT_EQ(storedTitles(kLocalFavTable), (std::vector<std::string>{"Loop page"}));

    // A new manager on the same file (a restart) lists it, and the local list opens it in a tab.
    auto restarted = std::make_shared<BookmarkManager>();
    restarted->setDbCachePath(dbPath());
    ASSERT_EQ(restarted->localBookmarkRoot()->children().size(), 1u);
    // From here on the panel and its lists get the new manager when they ask for the shared one.
    // This has to happen before the panel opens, or its list could show the old tree.
    platform::Singletons::set<BookmarkManager>(restarted);
    panel()->openLeftPanel();
    auto view = panel()->viewController()->pluginView();
    EXPECT_EQ(view->frame().origin.x, 0);
    // Goes through the row's button as a tap does, which opens the local section.
    view->cells()[LMPluginLeftPanelView::kLocalBookmarks]->buttonAction();
    auto list = std::dynamic_pointer_cast<BookMarkViewController>(
        view->viewControllers()[LMPluginLeftPanelView::kLocalBookmarks]->viewControllers()[0]);
    ASSERT_TRUE(list);
    // Makes the list fill itself from the tree in use now, even if it was built before the
    // managers were exchanged.
    list->bookMarkDataChanged();
    ASSERT_EQ(list->contentList().size(), 1u);
    // Taken before the tap, because the page loaded earlier already has a tab and exactly one more
    // must appear.
    auto tabs = LMPluginBridge::sharedInstance()->getTabItems(false).size();
    list->tableViewDidSelectRowAtIndexPath(*list->tableView(), platform::IndexPath::indexPathForRow(0, 0));
    EXPECT_EQ(LMPluginBridge::sharedInstance()->getTabItems(false).size(), tabs + 1);
    // Opening a bookmark also closes the panel.
    EXPECT_FALSE(panel()->isPanelOpen());
}

// The add-to menu's entry opens the form's popover with its arrow on the add-to button it came from, in
// both orientations of the window.
TEST_F(LeftPanelTest, TheAddBookmarkPopoverPointsAtTheAddToButton) {
    openWindow();
    advance(0.2);  // the plug-ins load
    auto toolbar = controller->mainView()->topContainer()->toolbar();
    for (auto orientation :
         {platform::DeviceOrientation::Portrait, platform::DeviceOrientation::LandscapeLeft}) {
        platform::Device::currentDevice()->setOrientation(orientation);
        // Leaves time for the rotation to finish, since the button's place is measured next.
        advance(1);
        toolbar->layoutIfNeeded();
        auto add = toolbar->addressBar()->favButton();
        // Both in the interface's coordinates (the window's own stay portrait).
        const auto root = controller->view();
        const platform::Rect button = add->convertRectToView(add->bounds(), root.get());
        // Opens the add-to menu from the button, which fills the list of entries searched below.
        toolbar->onFav(add);
        const auto& entries = toolbar->favMenuItems();
        // The entry is found by its localized title, so the test does not depend on its place in
        // the menu.
        auto entry = std::find_if(entries.begin(), entries.end(), [](const auto& e) {
            return e->title ==
                   platform::Bundle::mainBundle()->localizedStringForKey("KLConfigMsg_AddTo_BookMark");
        });
        ASSERT_NE(entry, entries.end());
        // The sheet reports a choice by index, so the entry's distance from the start of the list
        // is what gets passed.
        toolbar->wwActionSheetClickedButtonAtIndex(*toolbar->actionSheet(),
                                                   static_cast<int>(entry - entries.begin()));
        auto popover = panel()->leftPanelPopOver();
        ASSERT_TRUE(popover && popover->view());
        const auto& bubble = *popover->view();
        const platform::Rect arrow = bubble.convertRectToView(bubble.arrowRect(), root.get());
        // The arrow's middle has to lie within the button's horizontal span. For a button from 150
        // to 190, a middle of 170 passes and one of 200 does not.
        EXPECT_GE(arrow.midX(), button.x())
            << "the add-to button spans " << button.x() << " to " << button.maxX();
        EXPECT_LE(arrow.midX(), button.maxX()) << "the arrow points at " << arrow.midX();
        // The popover and the menu are both ended here, so the next orientation starts with
        // neither open.
        popover->dismissPopoverAnimated(false);
        toolbar->wwActionSheetDidDismissed(*toolbar->actionSheet());
    }
}

// Keys typed as the add form opens from the add-to menu go into its title, while it fades in and after, in
// both orientations; its title box is lit exactly while it takes them.
TEST_F(LeftPanelTest, KeysTypedAsTheAddFormOpensGoIntoItsTitle) {
    openWindow();
    advance(0.2);  // the plug-ins load
    for (auto orientation :
         {platform::DeviceOrientation::Portrait, platform::DeviceOrientation::LandscapeLeft}) {
        platform::Device::currentDevice()->setOrientation(orientation);
        advance(1);
        panel()->onAddToLocalBookmark(LMPluginBridge::sharedInstance()->mainView());
        auto popover = panel()->leftPanelPopOver();
        ASSERT_TRUE(popover);
        auto screen = std::dynamic_pointer_cast<BookMarkAddUrlViewControllerForPopover>(
            std::dynamic_pointer_cast<platform::NavigationController>(popover->contentViewController())
                ->viewControllers()[0]);
        ASSERT_TRUE(screen);
        const std::string title = screen->titleField()->text();
        const std::string url = screen->urlLable()->text();
        // Sends the key through the router for the whole window, so the test also covers which
        // field receives it.
        auto type = [&](const char* text) {
            return platform::KeyRouter::route(*window, nullptr,
                                              platform::KeyPress{platform::DesktopKey::Text, text, false, false});
        };
        // The title is already being edited before any time has passed since the form was opened.
        EXPECT_TRUE(screen->titleField()->field()->isEditing());
        // This key arrives while the form is still appearing, and the one after the wait arrives
        // once it is shown. Both must end up in the title, in order.
        EXPECT_EQ(type("A"), platform::KeyOutcome::Edited);
        advance(1);  // shown
        EXPECT_EQ(type("b"), platform::KeyOutcome::Edited);
        EXPECT_EQ(screen->titleField()->text(), title + "Ab");
        // The address must not have received either key.
        EXPECT_EQ(screen->urlLable()->text(), url);
        popover->dismissPopoverAnimated(false);
    }
}

TEST_F(LeftPanelTest, TheSameTitleInTheFolderClosesThePopoverUnsaved) {
    openWindow();
    advance(0.2);
    // The existing bookmark has the same title but another address: within a folder the title
    // alone decides.
    BookmarkManager::createBookmarkForTitle("Dup", "http://one.example", BookmarkManager::localBookmarks());
    auto screen = presentAddScreen("Dup", "http://two.example");
    auto popover = addPopover;
    screen->saveButtonPressed();
    ASSERT_TRUE(screen->alert());
    // Closing the alert closes the popover too, without a second try at saving.
    screen->alertViewClickedButtonAtIndex(*screen->alert(), 0);
    EXPECT_FALSE(popover->isPopoverVisible());
    drain();
    // The refused bookmark is neither in the tree nor, as the next line shows, in the file.
    EXPECT_EQ(BookmarkManager::localBookmarks()->children().size(), 1u);
    EXPECT_EQ(storedTitles(kLocalFavTable), (std::vector<std::string>{"Dup"}));
}

TEST_F(LeftPanelTest, ARotationClosesTheAddPopoverUnsaved) {
    openWindow();
    advance(0.2);
    auto screen = presentAddScreen("Page", "http://one.example");
    auto popover = addPopover;
    ASSERT_TRUE(popover->isPopoverVisible());
    ASSERT_TRUE(
        platform::ViewController::rotateWindow(*window, platform::InterfaceOrientation::LandscapeRight));
    advance(1);
    EXPECT_FALSE(popover->isPopoverVisible());
    // A save would have gone through the queue, so it is emptied before the folder is found to be
    // empty.
    drain();
    EXPECT_TRUE(BookmarkManager::localBookmarks()->children().empty());
    // Told of a rotation itself, the screen closes its popover and lets it go.
    screen = presentAddScreen("Page", "http://one.example");
    popover = addPopover;
    // Calls the screen's own rotation method, whereas the window was rotated above. The test's
    // pointer keeps the popover alive for the check, although the screen lets go of it.
    screen->willRotateToInterfaceOrientation(platform::InterfaceOrientation::Portrait, 0.4);
    EXPECT_FALSE(popover->isPopoverVisible());
    EXPECT_FALSE(screen->popover());
}

TEST_F(LeftPanelTest, OpeningTwiceLeavesOneCoverAndClosingPostsOnce) {
    openWindow();
    advance(0.2);
    int closes = 0;
    // The observer is registered under this test as its owner, so that it can be removed by owner
    // at the end.
    platform::NotificationCenter::defaultCenter()->addObserver(
        LeftPanelWillCloseNotification, nullptr, [&](const platform::Notification&) { ++closes; }, this);
    panel()->openLeftPanel();
    // The second call finds the panel already open and must not add another cover.
    panel()->openLeftPanel();
    advance(0.3);
    auto main = LMPluginBridge::sharedInstance()->mainView();
    int covers = 0;
    for (const auto& sub : main->subviews())
        if (sub == panel()->coverButton()) ++covers;
    EXPECT_EQ(covers, 1);
    // The cover has to be the topmost view to receive the touches meant for what lies beneath it.
    EXPECT_EQ(main->subviews().back(), panel()->coverButton());
    EXPECT_EQ(panel()->leftPanelShadow()->frame().origin.x, 300);
    panel()->closeLeftPanel();
    advance(0.3);
    EXPECT_EQ(closes, 1);
    // The panel moves 309 points out, its own 300 plus 9 for the shadow. The shadow keeps its
    // distance of 300 from the panel's left edge: -309 + 300 = -9.
    EXPECT_EQ(panel()->viewController()->view()->frame().origin.x, -309);
    EXPECT_EQ(panel()->leftPanelShadow()->frame().origin.x, -9);
    EXPECT_FALSE(panel()->coverButton());
    // The observer writes to a local variable of this test, so it must be gone before the test
    // returns.
    platform::NotificationCenter::defaultCenter()->removeObserversOwnedBy(this);
}

TEST_F(LeftPanelTest, ThePanelKeepsToItsColumnOpenAndLeavesTheScreenClosed) {
    openWindow();
    advance(0.2);
    panel()->openLeftPanel();
    advance(0.3);
    auto view = panel()->viewController()->pluginView();
    // Opens one section, so that the parts measured below include an open list and closed ones.
    view->triggerAnimationForCell(*view->cells()[LMPluginLeftPanelView::kLocalBookmarks]);
    view->layoutIfNeeded();
    // The parts that make up the panel's look, in window coordinates.
    auto parts = [&] {
        // The parts are nested at different depths, so their bounds are all converted to window
        // coordinates. The list is built afresh on each call, because it is used with the panel
        // open and again with it closed.
        std::vector<std::pair<std::string, platform::Rect>> out;
        auto add = [&](const std::string& name, const platform::View& v) {
            out.emplace_back(name, v.convertRectToView(v.bounds(), window.get()));
        };
        for (const auto& sub : view->subviews()) add("panel part", *sub);
        for (size_t i = 0; i < view->cells().size(); ++i) {
            add("row " + std::to_string(i), *view->cells()[i]);
            add("arrow " + std::to_string(i), *view->cells()[i]->arrowView());
            add("container " + std::to_string(i), *view->containers()[i]);
            add("list " + std::to_string(i), *view->viewControllers()[i]->view());
        }
        return out;
    };
    // The first subview is the one drawn behind all others, so this is where the background must
    // be.
    auto background = std::dynamic_pointer_cast<platform::ImageView>(view->subviews().front());
    ASSERT_TRUE(background && background->image());
    auto covered = background->convertRectToView(background->bounds(), window.get());
    // The page does not show through: the background covers the whole panel, 300 points wide.
    EXPECT_EQ(covered, view->convertRectToView(view->bounds(), window.get()));
    EXPECT_EQ(covered.width(), 300);
    EXPECT_GT(covered.height(), 900);
    for (const auto& [name, r] : parts()) {
        EXPECT_GE(r.x(), 0) << name;
        EXPECT_LE(r.maxX(), 300) << name;
    }
    // The open section takes the whole width of the panel and has some height.
    auto open = view->containers()[LMPluginLeftPanelView::kLocalBookmarks]->frame();
    EXPECT_EQ(open.size.width, 300);
    EXPECT_GT(open.size.height, 0);
    // The open list's title bar spans the column above the list, its edit button on it (not an empty
    // strip with the button cut off left of it).
    auto navigation = view->viewControllers()[LMPluginLeftPanelView::kLocalBookmarks];
    auto bar = navigation->navigationBar();
    EXPECT_EQ(bar->convertRectToView(bar->bounds(), window.get()).size, (platform::Size{300, 44}));
    auto edit = navigation->viewControllers()[0]->navigationItem()->rightBarButtonItem();
    ASSERT_TRUE(edit && edit->customView());
    const auto button = edit->customView()->convertRectToView(edit->customView()->bounds(), bar.get());
    // An intersection equal to the button itself means that the button lies completely within the
    // bar.
    EXPECT_EQ(bar->bounds().intersection(button), button);

    panel()->closeLeftPanel();
    advance(0.3);
    for (const auto& [name, r] : parts()) EXPECT_LE(r.maxX(), 0) << name;  // nothing stays on screen
}

TEST_F(LeftPanelTest, SectionsOpenOneAtATime) {
    openWindow();
    // A separate panel view of a known size, not the plug-in's own, so the rows can be compared
    // with exact numbers.
    auto view = LMPluginLeftPanelView::create({0, 0, 300, 1004});
    window->addSubview(view);
    view->layoutIfNeeded();
    auto rowsAt = [&] {
        std::vector<double> ys;
        for (const auto& c : view->cells()) ys.push_back(c->frame().origin.y);
        return ys;
    };
    // With all sections closed, the four rows of 44 points follow each other without gaps.
    EXPECT_EQ(rowsAt(), (std::vector<double>{0, 44, 88, 132}));
    // An open list gets the height that the four rows leave over. In a list view 600 points high
    // that would be 600 - 176 = 424.
    double open = view->listView()->bounds().size.height - 4 * 44;
    auto& cells = view->cells();
    view->triggerAnimationForCell(*cells[0]);
    view->triggerAnimationForCell(*cells[1]);  // opening local closes history
    EXPECT_FALSE(cells[0]->isSelected());
    EXPECT_EQ(view->openSection(), 1);
    // The open list lies under row 1, so rows 0 and 1 stay where they were and rows 2 and 3 move
    // down by its height.
    EXPECT_EQ(rowsAt(), (std::vector<double>{0, 44, 88 + open, 132 + open}));
    EXPECT_EQ(view->containers()[1]->frame().size.height, open);
    EXPECT_EQ(view->containers()[0]->frame().size.height, 0);
    // A sign-out is the concern of the cloud section alone.
    view->bookmarkLoginState(false);  // signing out leaves the local section open
    EXPECT_EQ(view->openSection(), 1);
    view->triggerAnimationForCell(*cells[1]);  // tapping the open section closes it
    EXPECT_EQ(rowsAt(), (std::vector<double>{0, 44, 88, 132}));
    view->triggerAnimationForCell(*cells[2]);
    view->bookmarkLoginState(false);  // and closes the cloud section
    // -1 means that no section is open.
    EXPECT_EQ(view->openSection(), -1);
    // While signed out the cloud row asks for a log-in instead of opening.
    cells[2]->buttonAction();
    // buttonAction looks at the log-in first, unlike triggerAnimationForCell, which opened this
    // same section above without one.
    EXPECT_EQ(view->openSection(), -1);
    EXPECT_TRUE(view->signInPopoverController());
}

TEST_F(LeftPanelTest, TheAccountAreaFollowsTheAccountNotifications) {
    openWindow();
    auto view = LMPluginLeftPanelView::create({0, 0, 300, 1004});
    window->addSubview(view);
    view->layoutIfNeeded();
    EXPECT_FALSE(view->loginButton()->isHidden());
    EXPECT_EQ(view->refreshTimeLabel()->text(), "");
    auto center = platform::NotificationCenter::defaultCenter();
    // Posts the log-in notification with its flag in a dictionary, so the panel view can be tested
    // without a real sign-in.
    auto loginState = [&](bool signedIn) {
        center->postNotificationName(KSAccountCenterLoginStateChangedNotification, nullptr,
                                     platform::Value::dictionary({{kKSAccountCenterLoginState, signedIn}}));
    };
    // Signed in without a sync time yet: the time of the sign-in shows.
    const std::string prefix =
        platform::Bundle::mainBundle()->localizedStringForKey("KLCommonMsg_Sync_Time_UserCenter");
    loginState(true);
    EXPECT_TRUE(view->loginButton()->isHidden());
    // The line is the localized prefix followed directly by the time, which is given to the
    // minute.
    EXPECT_EQ(view->refreshTimeLabel()->text(),
              prefix + DateHelper::stringFromDate(platform::WallClock::now(), "yy-MM-dd HH:mm"));

    // Signing out empties the area and closes the open cloud section; the log-in button is back.
    view->triggerAnimationForCell(*view->cells()[LMPluginLeftPanelView::kCloudBookmarks]);
    // The section must really be open here, or the check after the sign-out would prove nothing.
    ASSERT_EQ(view->openSection(), LMPluginLeftPanelView::kCloudBookmarks);
    loginState(false);
    EXPECT_EQ(view->openSection(), -1);
    EXPECT_FALSE(view->loginButton()->isHidden());
    EXPECT_EQ(view->userAccountLabel()->text(), "");
    EXPECT_EQ(view->refreshTimeLabel()->text(), "");
    // The avatar still has a picture after the sign-out; the photo notification further down is
    // what takes it away.
    EXPECT_TRUE(view->userPortrait()->imageForState(platform::ControlStateNormal));

    // A sync-time change while signed out keeps the log-in button and the empty line; a photo change
    // without a picture leaves the avatar without one.
    center->postNotificationName(KSBookmarkSyncTimeChangedNotification);
    EXPECT_FALSE(view->loginButton()->isHidden());
    EXPECT_EQ(view->refreshTimeLabel()->text(), "");
    center->postNotificationName(KSAccountCenterUserPhotoChangedNotification);
    EXPECT_FALSE(view->userPortrait()->imageForState(platform::ControlStateNormal));
}

TEST_F(LeftPanelTest, AddingFromThePathMenu) {
    auto local = BookmarkManager::localBookmarks();
    auto cloud = BookmarkManager::serverBookmarks();
    // A folder and a bookmark in a sub-folder are set up so that their titles can be used again
    // below, where neither counts as a duplicate.
    BookmarkManager::createBookmarkCompositeForTitle("Folder", local);
    auto sub = BookmarkManager::createBookmarkCompositeForTitle("Sub", local);
    BookmarkManager::createBookmarkForTitle("Deep", "http://deep.example", sub);
    // A title already used by a bookmark in the same folder is refused even with another address,
    // and so is an empty title or address. The type is compared exactly: "net" goes to the cloud
    // list, but "NET" goes to the local one.
    struct Case {
        std::string title, url, type, result;
        std::shared_ptr<BookmarkComposite> addedTo;
    } cases[] = {
        {"Page", "http://p.example", "local", ResultOK, local},
        {"Page", "http://p2.example", "local", ResultErr_Bookmark_Existed, nullptr},
        {"Folder", "http://f.example", "local", ResultOK, local},  // a folder's title does not count
        {"Deep", "http://d.example", "local", ResultOK, local},    // nor one in a sub-folder
        {"Cloud", "http://c.example", "net", ResultOK, cloud},
        {"Upper", "http://u.example", "NET", ResultOK, local},
        {"", "http://e.example", "local", ResultErr_Bookmark_Invalid, nullptr},
        {"NoUrl", "", "net", ResultErr_Bookmark_Invalid, nullptr},
    };
    for (const auto& c : cases) {
        // Counts both lists together, so an addition to either would show for a refused case.
        auto before = local->children().size() + cloud->children().size();
        EXPECT_EQ(panel()->AddBookmarkTitle(c.title, c.url, c.type), c.result) << c.title << " " << c.type;
        EXPECT_EQ(local->children().size() + cloud->children().size(), before + (c.addedTo ? 1 : 0))
            << c.title;
        if (c.addedTo) {
            // The sum above cannot tell the two lists apart, so the expected one must also have
            // the new title at its end.
            EXPECT_EQ(c.addedTo->children().back()->title(), c.title);
        }
    }
}

// The answer to the plug-in's own cloud download: the service's in-sync answers 1 and 2 pass silently, but a
// connection failure or time-out of the client, which carries the same numbers, is a failed download.
TEST_F(LeftPanelTest, TheDownloadAnswerSaysSoOnlyWhenTheDownloadFailed) {
    // The number decides only together with the transport flag: 1 and 2 pass silently as answers
    // of the service but are failures when they come from the connection. 4 is a failure without
    // the flag as well.
    struct Case {
        int resultNo;
        bool transport;
        bool failed;
    } cases[] = {{0, false, false}, {1, false, false}, {2, false, false},
                 {1, true, true},   {2, true, true},   {4, false, true}};
    openWindow();
    auto client = KestoServicesManager::getInstance();
    for (const auto& c : cases) {
        // Marks a download as running, as it would be when a real answer arrives.
        client->setActionType(KestoServicesManager::kActionDownloadBookmark);
        ResultData result(c.resultNo, "", KestoServicesManager::kActionDownloadBookmark);
        result.isTransportFailure = c.transport;
        // Read anew for each case, because the messages of earlier cases stay counted.
        auto before = UIWindowMessage::queuedCount();
        panel()->actionFinishedForAction(KestoServicesManager::kActionDownloadBookmark, result);
        EXPECT_EQ(UIWindowMessage::queuedCount(), before + (c.failed ? 1 : 0)) << c.resultNo << c.transport;
        // Clears the action that was set by hand, so the next case starts with none.
        client->clearAllActionType();
    }
    // The text is checked once, on the message being shown at the end.
    auto shown = UIWindowMessage::currentEntry();
    ASSERT_TRUE(shown && shown->messageView);
    auto label = std::dynamic_pointer_cast<platform::Label>(shown->messageView->viewWithTag(100));
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), platform::Bundle::mainBundle()->localizedStringForKey("KLBookmark_Sync_Failed"));
}

// The bar's image goes in as its background image from major version 5 on, version 10 and later included.
TEST_F(LeftPanelTest, TheListBarTakesItsImageByTheSystemsMajorVersion) {
    // Version 10.0 shows that the whole number before the dot is read: its first digit alone would
    // give 1, which is below 5 and would choose the older way.
    struct Case {
        const char* version;
        bool asBackground;
    } cases[] = {{"4.3", false}, {"6.1", true}, {"10.0", true}};
    auto device = platform::Device::currentDevice();
    // The device is shared with other tests, so its version is put back at the end.
    auto kept = device->systemVersion();
    for (const auto& c : cases) {
        device->setSystemVersion(c.version);
        auto screen = platform::ViewController::create();
        auto navigation = platform::NavigationController::create(screen);
        // Works on the bar of the navigation controller that holds the screen, so the screen has
        // to be in one already.
        LMPluginLeftPanelView::customNavigationBarForViewController(*screen);
        auto bar = navigation->navigationBar();
        EXPECT_EQ(bar->backgroundImageForBarMetrics(platform::BarMetrics::Default) != nullptr, c.asBackground)
            << c.version;
        if (!c.asBackground) {
            // Below version 5 the image goes into the bar's layer instead.
            EXPECT_TRUE(bar->layer().contents()) << c.version;
        }
    }
    device->setSystemVersion(kept);
}

// A touch outside the account popover closes it, except while its screen is modal in it (signing in).
TEST_F(LeftPanelTest, AnOutsideTouchLeavesAModalAccountScreenOpen) {
    openWindow();
    auto view = LMPluginLeftPanelView::create({0, 0, 300, 1004});
    window->addSubview(view);
    view->layoutIfNeeded();
    // The modal case comes first. Its popover is still open afterwards, and the next portrait
    // click puts a new one in its place.
    for (bool modal : {true, false}) {
        view->handleUserPortraitClick();
        auto popover = view->signInPopoverController();
        ASSERT_TRUE(popover);
        // The popover may become visible a little later than the click, so this is waited for
        // before it is touched.
        ASSERT_TRUE(runUntil([&] { return popover->isPopoverVisible(); }));
        // Here the popover holds the sign-in screen directly, not a navigation controller around
        // it.
        auto screen = std::dynamic_pointer_cast<SignInViewController>(popover->contentViewController());
        ASSERT_TRUE(screen);
        screen->setModalInPopover(modal);
        ASSERT_TRUE(popover->backgroundView());
        // Reports the touch on the background view straight to the popover, which is what a touch
        // outside the bubble amounts to.
        popover->viewWasTouched(*popover->backgroundView());
        EXPECT_EQ(popover->isPopoverVisible(), modal) << modal;
    }
}

// The account area's popover, signed out: the sign-in screen, 340 by 435, its arrow pointing left at the
// panel; asking again replaces it, and the first one leaves the window.
TEST_F(LeftPanelTest, TheAccountPopoverIsReplacedWhenAskedAgain) {
    openWindow();
    auto view = LMPluginLeftPanelView::create({0, 0, 300, 1004});
    window->addSubview(view);
    view->layoutIfNeeded();
    view->handleUserPortraitClick();
    // A weak pointer, so that the test itself does not keep the first popover alive and hide that
    // the view let go of it.
    std::weak_ptr<PVPopoverController> first = view->signInPopoverController();
    ASSERT_TRUE(first.lock());
    ASSERT_TRUE(runUntil([&] { return first.lock()->isPopoverVisible(); }));
    EXPECT_TRUE(std::dynamic_pointer_cast<SignInViewController>(first.lock()->contentViewController()));
    EXPECT_EQ(first.lock()->popoverContentSize(), (platform::Size{340, 435}));
    EXPECT_EQ(first.lock()->popoverArrowDirection(), static_cast<unsigned>(platform::PopoverArrowDirectionLeft));
    // The view is watched separately, because it could stay in the window even when its popover is
    // gone.
    std::weak_ptr<platform::View> firstView = first.lock()->view();
    view->handleUserPortraitClick();
    auto second = view->signInPopoverController();
    ASSERT_TRUE(second);
    EXPECT_NE(second, first.lock());
    // Both outcomes are accepted: the first popover has been destroyed, or it still exists but is
    // no longer visible.
    EXPECT_FALSE(first.lock() && first.lock()->isPopoverVisible());
    auto gone = firstView.lock();
    EXPECT_FALSE(gone && gone->window());
}

// A list of five local bookmarks in one folder, as the panel shows them.
class BookmarkListTest : public bookmarktest::BookmarkTest {
protected:
    void SetUp() override {
        BookmarkTest::SetUp();
        // Created in this order, the five bookmarks get the ids 1 to 5 and start at the positions
        // 0 to 4.
        for (const char* t : {"A", "B", "C", "D", "E"})
            items.push_back(BookmarkManager::createBookmarkForTitle(t, std::string("http://127.0.0.1:9/") + t,
                                                                    BookmarkManager::localBookmarks()));
        list = LocalBookmarkViewController::initWithBookMark(BookmarkManager::localBookmarks());
        list->view();
        // The five rows are in the database before a test begins to change them.
        drain();
    }
    std::vector<long long> storedPositions() {
        std::vector<long long> out;
        for (const auto& r : rows(kLocalFavTable)) out.push_back(r.pos);
        return out;
    }
    // Holds each bookmark from A to E, so a test can still look at one after it has been deleted
    // from the tree.
    std::vector<std::shared_ptr<AbstractBookmark>> items;
    std::shared_ptr<LocalBookmarkViewController> list;
};

TEST_F(BookmarkListTest, MovesRenumberTheRowsBetween) {
    // The moved row takes the target position and the rows in between close up by one. Moving 1 to
    // 4 gives B position 4 and shifts C, D and E down to 1, 2 and 3. Moving 4 to 1 gives E
    // position 1 and shifts B, C and D up to 2, 3 and 4.
    struct Case {
        long from, to;
        std::vector<long long> positions;  // of A…E
    } cases[] = {
        {1, 4, {0, 4, 1, 2, 3}},
        {4, 1, {0, 2, 3, 4, 1}},
        {2, 2, {0, 1, 2, 3, 4}},
    };
    for (const auto& c : cases) {
        // The cases share the same bookmarks, so the order from A to E is put back both in memory
        // and in the database before each one.
        for (std::size_t i = 0; i < items.size(); ++i) {
            items[i]->setPosition(static_cast<long>(i));
            BookmarkManager::modifyBookmarkPositionForBookmark(items[i]);
        }
        // Makes the list take up the restored order, since a move is given in row numbers.
        list->bookMarkDataChanged();
        list->tableViewMoveRowAtIndexPath(*list->tableView(), platform::IndexPath::indexPathForRow(c.from, 0),
                                          platform::IndexPath::indexPathForRow(c.to, 0));
        drain();
        EXPECT_EQ(storedPositions(), c.positions) << c.from << "->" << c.to;
    }
}

TEST_F(BookmarkListTest, DeletingARowRenumbersTheRowsAfterIt) {
    // Row 2 is C. D then moves from position 3 to 2 and E from 4 to 3, while B before it stays at
    // 1.
    list->tableViewCommitEditingStyleForRowAtIndexPath(*list->tableView(),
                                                       platform::TableViewCellEditingStyle::Delete,
                                                       platform::IndexPath::indexPathForRow(2, 0));
    EXPECT_EQ(items[3]->position(), 2);
    EXPECT_EQ(items[4]->position(), 3);
    EXPECT_EQ(items[1]->position(), 1);
    // The deleted bookmark has no parent folder any more.
    EXPECT_FALSE(items[2]->parent());
    drain();
    EXPECT_EQ(list->contentList().size(), 4u);
    // The ids are left alone: 3 is missing, and the rows behind it keep 4 and 5.
    EXPECT_EQ(ids(kLocalFavTable), (std::vector<long long>{1, 2, 4, 5}));
}

TEST_F(BookmarkListTest, SigningInOrOutReturnsTheCloudStackToItsRootAndEndsEditMode) {
    BookmarkManager::createBookmarkCompositeForTitle("Trip", BookmarkManager::serverBookmarks());
    BookmarkManager::createBookmarkCompositeForTitle("Kept", BookmarkManager::localBookmarks());
    drain();
    // Two navigation stacks are built, one for each list, to show that the log-in state affects
    // the cloud one and not the other.
    auto cloud = NetBookmarkViewController::initWithBookMark(BookmarkManager::serverBookmarks());
    auto cloudStack = platform::NavigationController::create(cloud);
    auto local = LocalBookmarkViewController::initWithBookMark(BookmarkManager::localBookmarks());
    auto localStack = platform::NavigationController::create(local);
    for (const auto& root : std::vector<std::shared_ptr<BookMarkViewController>>{cloud, local}) {
        root->view();
        root->bookMarkDataChanged();
        const auto& rows = root->contentList();
        // The folder is searched for, because its row differs between the lists: the local one
        // also holds the five bookmarks.
        const auto folder =
            std::find_if(rows.begin(), rows.end(), [](const auto& c) { return c->isFolder(); });
        ASSERT_NE(folder, rows.end());
        // Selecting a folder pushes a list of its contents, so each stack is two deep afterwards.
        root->tableViewDidSelectRowAtIndexPath(
            *root->tableView(), platform::IndexPath::indexPathForRow(folder - rows.begin(), 0));
    }
    ASSERT_EQ(cloudStack->viewControllers().size(), 2u);
    ASSERT_EQ(localStack->viewControllers().size(), 2u);
    // The new state travels as a shared bool in the notification's object, not in a dictionary as
    // for the account area.
    auto post = [](bool signedIn) {
        platform::NotificationCenter::defaultCenter()->postNotificationName(KSLogonStatusChangedNotification,
                                                                            std::make_shared<bool>(signedIn));
    };
    post(true);
    // Signing in is enough to bring the cloud stack back to its root.
    EXPECT_EQ(cloudStack->viewControllers().size(), 1u);
    EXPECT_EQ(localStack->viewControllers().size(), 2u) << "the local stack stays";

    // Signed out while the cloud root is in edit mode: edit mode ends; signing in leaves it.
    cloud->doEdit();
    // Posting a sign-in first shows that it is the sign-out, and not just any change, that ends
    // edit mode.
    post(true);
    EXPECT_TRUE(cloud->tableView()->isEditing());
    post(false);
    EXPECT_FALSE(cloud->tableView()->isEditing());
    // The button that edit mode had put on the left of the bar goes away with it.
    EXPECT_FALSE(cloud->navigationItem()->leftBarButtonItem());
}

TEST_F(BookmarkListTest, AFolderRowShowsTheArrowInBothModesAndABookmarkRowNone) {
    BookmarkManager::createBookmarkCompositeForTitle("F", BookmarkManager::localBookmarks());
    drain();
    list->bookMarkDataChanged();
    auto& table = *list->tableView();
    const auto& rows = list->contentList();
    const auto folder = std::find_if(rows.begin(), rows.end(), [](const auto& c) { return c->isFolder(); });
    ASSERT_NE(folder, rows.end());
    // Any row but the folder's will do for the bookmark: row 0, or row 1 if the folder is in row
    // 0.
    long folderRow = folder - rows.begin(), bookmarkRow = folderRow == 0 ? 1 : 0;
    auto arrow = platform::Image::imageNamed("LeftPanelResources.bundle/Images/bg_left_folder_arrow.png");
    ASSERT_TRUE(arrow);
    for (bool editing : {false, true}) {
        auto cell = list->tableViewCellForRowAtIndexPath(table, platform::IndexPath::indexPathForRow(folderRow, 0));
        // A cell has separate accessories for its normal and its edit mode, so the arrow is
        // checked in both.
        cell->setEditing(editing, false);
        auto shown = std::dynamic_pointer_cast<platform::ImageView>(cell->shownAccessoryView());
        ASSERT_TRUE(shown) << "editing " << editing;
        EXPECT_EQ(shown->image(), arrow) << "editing " << editing;
        // A reused cell that now shows a bookmark shows no accessory in either mode.
        auto reused =
            list->tableViewCellForRowAtIndexPath(table, platform::IndexPath::indexPathForRow(bookmarkRow, 0));
        reused->setEditing(editing, false);
        EXPECT_FALSE(reused->shownAccessoryView()) << "editing " << editing;
    }
}

TEST_F(BookmarkListTest, TheCloudRootEndsWithTheBackupRow) {
    auto cloud = NetBookmarkViewController::initWithBookMark(BookmarkManager::serverBookmarks());
    cloud->view();
    auto& table = *cloud->tableView();
    auto ip = [](long row) { return platform::IndexPath::indexPathForRow(row, 0); };
    // With no cloud bookmarks the help row fills row 0 and the backup row comes after it. Neither
    // is a bookmark, so neither can be edited.
    EXPECT_EQ(cloud->tableViewNumberOfRowsInSection(table, 0), 2);  // the help row and the backup row
    EXPECT_FALSE(cloud->tableViewCanEditRowAtIndexPath(table, ip(0)));
    EXPECT_FALSE(cloud->tableViewCanEditRowAtIndexPath(table, ip(1)));
    BookmarkManager::createBookmarkForTitle("c1", "http://127.0.0.1:9/c1",
                                            BookmarkManager::serverBookmarks());
    BookmarkManager::createBookmarkForTitle("c2", "http://127.0.0.1:9/c2",
                                            BookmarkManager::serverBookmarks());
    drain();
    cloud->bookMarkDataChanged();
    // The two bookmarks take the place of the help row, and the backup row is still the last: 2 +
    // 1 = 3.
    EXPECT_EQ(cloud->tableViewNumberOfRowsInSection(table, 0), 3);
    EXPECT_TRUE(cloud->tableViewCanEditRowAtIndexPath(table, ip(1)));
    EXPECT_FALSE(cloud->tableViewCanEditRowAtIndexPath(table, ip(2)));
    // A move onto the backup row's place changes nothing.
    cloud->tableViewMoveRowAtIndexPath(table, ip(0), ip(2));
    // A wrong renumbering would also have gone through the queue, so it is emptied before the
    // order is checked.
    drain();
    EXPECT_EQ(cloud->contentList()[0]->title(), "c1");
    EXPECT_EQ(cloud->contentList()[0]->position(), 0);
}

// Without an account no download starts: the pull ends at once with the failure text.
TEST_F(BookmarkListTest, APullWithoutADownloadEndsAtOnce) {
    auto cloud = NetBookmarkViewController::initWithBookMark(BookmarkManager::serverBookmarks());
    cloud->view();
    ASSERT_TRUE(cloud->refreshHeaderView());
    cloud->tableHeaderDidTriggerRefresh(*cloud->refreshHeaderView());
    // The reload is over before the trigger call returns, so no answer has to be waited for.
    EXPECT_FALSE(cloud->reloading());
    EXPECT_EQ(cloud->refreshHeaderView()->statusLabel()->text(),
              platform::Bundle::mainBundle()->localizedStringForKey("KLCommonMsg_Sync_Failed"));
    // The failure text stays up for a while before the header closes, and 3.5 seconds are enough
    // for both.
    advance(3.5);
    EXPECT_EQ(cloud->refreshHeaderView()->state(), LeftPanelTableHeaderView::kNormal);
    // An attempt that starts no download must not leave the list subscribed to the client.
    EXPECT_EQ(KestoServicesManager::getInstance()->subscriberCount(), 0u);
}

// The list row's layout, one line (the address hidden) and two, at an indentation level of 1: the hidden
// address keeps its place and size; the fading edge covers the right 53 points, 73 from the edge in edit mode.
TEST(WebItemCellLayout, OneAndTwoLinesAndEditing) {
    auto cell = WebItemCell::create("row");
    cell->setFrame({0, 0, 300, 60});
    cell->setIndentationLevel(1);
    cell->layoutIfNeeded();
    // The content height and the title's width are taken from the cell, because they are not what
    // this test fixes. The expected places are worked out from them.
    double content = cell->contentView()->bounds().size.height;
    double titleWidth = cell->titleLabel()->frame().size.width;
    EXPECT_EQ(cell->urlLabel()->frame(), (platform::Rect{54, 30, 220, 12}));
    EXPECT_EQ(cell->iconImage()->frame(), (platform::Rect{51, 16, 16, 16}));
    // A single line of 31 points is centred and rounded down: with a content height of 60, (60 -
    // 31) / 2 = 14.5 becomes 14.
    EXPECT_EQ(cell->titleLabel()->frame(), (platform::Rect{77, std::floor((content - 31) / 2), titleWidth, 31}));
    // The dividing line starts at the cell's lower edge, y = 60, and so lies just outside its
    // height.
    EXPECT_EQ(cell->bottomImage()->frame(), (platform::Rect{0, 60, 300, 2}));
    // The fading edge begins at 300 - 53 = 247.
    EXPECT_EQ(cell->maskView()->frame(), (platform::Rect{247, 0, 53, 60}));

    cell->urlLabel()->setHidden(false);
    // The layout depends on whether the address is hidden, so a new pass is asked for after the
    // change.
    cell->setNeedsLayout();
    cell->layoutIfNeeded();
    double urlWidth = cell->urlLabel()->frame().size.width;
    // The title of 30 points and the address of 18 are centred as one block of 48. With a content
    // height of 60 the title starts at 6 and the address at 36.
    double titleY = std::floor((content - 48) / 2);
    EXPECT_EQ(cell->iconImage()->frame(), (platform::Rect{35, 14, 32, 32}));
    EXPECT_EQ(cell->titleLabel()->frame(), (platform::Rect{77, titleY, titleWidth, 30}));
    EXPECT_EQ(cell->urlLabel()->frame(), (platform::Rect{77, titleY + 30, urlWidth, 18}));

    cell->setEditing(true, false);
    cell->layoutIfNeeded();
    // In edit mode the edge moves 20 points to the left, to 300 - 73 = 227, and keeps its width of
    // 53.
    EXPECT_EQ(cell->maskView()->frame(), (platform::Rect{227, 0, 53, 60}));
    EXPECT_TRUE(cell->contentView()->clipsToBounds());
    cell->setEditing(false, false);
    cell->layoutIfNeeded();
    // Leaving edit mode puts the edge back where it was.
    EXPECT_EQ(cell->maskView()->frame(), (platform::Rect{247, 0, 53, 60}));
}

TEST(BookmarkHelpAddress, VersionDigitsMakeTheNumber) {
    // The dots are dropped and the digits filled up with zeros to at least three: "3.0" gives 30
    // and then 300, and "99" gives 990. Four digits stay as they are.
    struct Case {
        const char* version;
        const char* expected;
    } cases[] = {
        {"2.0.1", "http://h.example/help/ipad.html?vt=2&v=ipad201"},
        {"3.0", "http://h.example/help/ipad.html?vt=2&v=ipad300"},
        {"1.2.3.4", "http://h.example/help/ipad.html?vt=2&v=ipad1234"},
        {"99", "http://h.example/help/ipad.html?vt=2&v=ipad990"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BookMarkViewController::helpUrl("http://h.example/help/ipad.html", c.version), c.expected)
            << c.version;
}

TEST(HistoryDayGroups, EntriesFallIntoGroupsRelativeToTheStartOfToday) {
    const double t = 1700000000;  // the start of the present day
    // Makes an entry at a distance in seconds from the start of today; negative values lie on
    // earlier days.
    auto entry = [&](int id, double offset) {
        LMPluginLefPanelHistory h;
        h.ID = id;
        h.Title = "e" + std::to_string(id);
        h.CreateDatetime = platform::Date(t + offset);
        return h;
    };
    // Newest first, as the host answers.
    std::vector<LMPluginLefPanelHistory> entries{entry(1, 200000),  entry(2, 86400),   entry(3, 100),
                                                 entry(4, 0),       entry(5, -172800), entry(6, -172799),
                                                 entry(7, -604800), entry(8, -700000)};
    // Writes the rows as short texts for comparison: an entry as its id, a group row as "group"
    // and its type number. The entries are captured by reference, so a later change of the list is
    // seen too.
    auto ids = [&](HistoryViewController::Type type) {
        std::vector<std::string> out;
        for (const auto& row : HistoryViewController::reOrgnizeData(entries, type, platform::Date(t))) {
            if (const auto* h = std::get_if<LMPluginLefPanelHistory>(&row))
                out.push_back(std::to_string(h->ID));
            else
                out.push_back("group" + std::to_string(std::get<HistoryViewController::Group>(row).type));
        }
        return out;
    };
    // At the root today's entries stand for themselves and the others are gathered behind group
    // rows. Offset 100 is today, while 0 and 86400 lie just outside it and belong to the first
    // group.
    EXPECT_EQ(ids(HistoryViewController::kRoot),
              (std::vector<std::string>{"group1", "3", "group2", "group3"}));
    // Two days back is 172800 seconds: -172799 still belongs here, but -172800 falls into the next
    // group. Entries dated a day or more ahead, such as 1 and 2, are gathered here too.
    EXPECT_EQ(ids(HistoryViewController::kLastDays), (std::vector<std::string>{"1", "2", "4", "6"}));
    EXPECT_EQ(ids(HistoryViewController::kLastWeek), (std::vector<std::string>{"5"}));
    // Seven days back is 604800 seconds, and an entry exactly that old already counts as older.
    EXPECT_EQ(ids(HistoryViewController::kOlder), (std::vector<std::string>{"7", "8"}));
    // Without older entries only today's show.
    entries = {entry(1, 10), entry(2, 5)};
    // Groups without entries get no row.
    EXPECT_EQ(ids(HistoryViewController::kRoot), (std::vector<std::string>{"1", "2"}));
}

}  // namespace

namespace {

// The history list's clear buttons: nothing on an empty list; clear asks in the bar over a cover; cancel puts
// the bar and the list back.
class HistoryClearTest : public KesuTest {
protected:
    void SetUp() override {
        KesuTest::SetUp();
        // A headless run is set up before the window is made, as this fixture does not build on
        // the browser's own.
        platform::HeadlessRunner::configure(platform::HeadlessOptions{});
        window = platform::Window::create({0, 0, 300, 700});
        window->makeKeyAndVisible();
        list = HistoryViewController::initWithStyle(0, 0);
        nav = platform::NavigationController::create(list);
        // The clear and cancel buttons live in the navigation bar, so the list is shown inside a
        // navigation controller.
        window->setRootViewController(nav);
        list->view();
    }
    void TearDown() override {
        nav.reset();
        list.reset();
        window->setHidden(true);
        window.reset();
        KesuTest::TearDown();
    }
    std::shared_ptr<platform::Window> window;
    std::shared_ptr<HistoryViewController> list;
    std::shared_ptr<platform::NavigationController> nav;
};

TEST_F(HistoryClearTest, ClearAsksOverACoverAndCancelPutsTheListBack) {
    auto item = list->navigationItem();
    // Keeps the original button, so that the test can later tell whether the very same one is back
    // in the bar.
    auto clear = item->rightBarButtonItem();
    ASSERT_TRUE(clear);
    EXPECT_FALSE(item->leftBarButtonItem());

    // An empty list: nothing to clear.
    list->removeHistoryButtonClick(HistoryViewController::kClearTag);
    // The same button is still in place and no cover has been added, so the question was not
    // asked.
    EXPECT_EQ(item->rightBarButtonItem(), clear);
    EXPECT_FALSE(list->coverView()->superview());

    LMPluginLefPanelHistory entry;
    entry.ID = 1;
    entry.Title = "today";
    entry.URL = "http://today.example/";
    // An entry made now falls into today and therefore shows as a row of its own, not behind a
    // group.
    entry.CreateDatetime = platform::WallClock::now();
    list->setHistoryItems({entry});
    ASSERT_EQ(list->tableView()->numberOfRowsInSection(0), 1);

    list->removeHistoryButtonClick(HistoryViewController::kClearTag);
    // The question is asked by the bar itself: its right button is exchanged and a left one
    // appears.
    EXPECT_NE(item->rightBarButtonItem(), clear);
    EXPECT_TRUE(item->leftBarButtonItem());
    EXPECT_TRUE(list->coverView()->superview());
    // While the question is open the table takes no touches, so no row can be opened under the
    // cover.
    EXPECT_FALSE(list->tableView()->isUserInteractionEnabled());

    list->removeHistoryButtonClick(HistoryViewController::kCancelTag);
    EXPECT_EQ(item->rightBarButtonItem(), clear);
    EXPECT_FALSE(item->leftBarButtonItem());
    EXPECT_FALSE(list->coverView()->superview());
    EXPECT_TRUE(list->tableView()->isUserInteractionEnabled());
    // Cancelling has removed nothing: the entry is still listed.
    EXPECT_EQ(list->tableView()->numberOfRowsInSection(0), 1);
}

}  // namespace

// The read-later section and the add-to menu's read-later item in the browser's window, signed in against
// the loopback account and read-later services: the list after sign-in, adding the visible page, opening,
// deleting, pulling, the segment choice across a restart, and the signed-out state. Also the plug-in's
// automatic sign-in at start-up with the stored credentials.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "browser/account/AccountSettings.h"
#include "browser/account/KestoServicesManager.h"
#include "browser/leftpanel/LMPluginLeftPanel.h"
#include "browser/leftpanel/LMPluginLeftPanelCell.h"
#include "browser/leftpanel/LMPluginLeftPanelView.h"
#include "browser/leftpanel/LMPluginLeftPanelViewController.h"
#include "browser/leftpanel/ReadLaterViewController.h"
#include "browser/leftpanel/WebItemCell.h"
#include "browser/popover/PopoverGridViewManager.h"
#include "browser/settings/LMSettingGridViewManager.h"
#include "browser/shell/utilities/BusyBee.h"
#include "browser/shell/utilities/UIWindowMessage.h"
#include "browser/tabs/LMPluginBridge.h"
#include "platform/base/Digest.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "tests/browser/tabs/BrowserFixture.h"
#include "tests/fakes/FakeAccountServices.h"
#include "tests/fakes/FakeReadLaterService.h"

using namespace browser;

namespace {

// The fake account service is built with this key and SetUp stores the same value for the client,
// so both ends of a sign-in agree on it.
constexpr const char* kKey = "t3stk3y0aa";

// Runs the browser window against fake services on the loopback. SetUp collects the read-later
// result notifications in results, in order of arrival. A test notes results.size() before it acts
// and passes that to waitForKind, so answers from earlier steps, such as the list fetched after
// sign-in, cannot be mistaken for the new one.
class ReadLaterScreenTest : public BrowserFixture {
protected:
    using Item = fakes::FakeReadLaterService::Item;
    void SetUp() override {
        BrowserFixture::SetUp();
        // With a scale of 0 animations take no time, so tests can check the outcome straight after
        // an action. The pull test sets the scale back to 1 for its drag.
        platform::ViewAnimation::setTimeScale(0);
        accounts = std::make_unique<fakes::FakeAccountService>(kKey);
        profile = std::make_unique<fakes::FakeBookmarkProfileService>();
        readLater = std::make_unique<fakes::FakeReadLaterService>();
        // This route also answers paths that have none of their own: the first test loads /new and
        // gets the title "Loop page" from here.
        pages.route(
            "/", fakes::HTTPResponse::text(
                     200, "<html><head><title>Loop page</title></head><body>x</body></html>", "text/html"));
        // The addresses and the key go into the defaults here, before a test calls openWindow,
        // because the stored sign-in runs as the plug-ins load and needs them by then.
        auto defaults = platform::UserDefaults::standardUserDefaults();
        defaults->setString(accounts->serviceURL(), kAccountLoginServiceURLKey);
        defaults->setString(accounts->serviceURL(), kAccountRegisterServiceURLKey);
        defaults->setString(profile->baseURL(), kBookmarkProfileServiceURLKey);
        defaults->setString(kKey, kAccountClientKeyKey);
        defaults->setString(readLater->baseURL(), kReadLaterServiceURLKey);
        // The last argument marks this fixture as the observer's owner. TearDown removes the
        // observer by that mark, which it must do because the lambda writes into the fixture's
        // results.
        platform::NotificationCenter::defaultCenter()->addObserver(
            KSBrowserReadLaterActionResultNotification, nullptr,
            [this](const platform::Notification& n) { results.push_back(n.userInfo); }, this);
    }
    void TearDown() override {
        // The order matters. The observer goes first so nothing more is added to results, then the
        // pending list write finishes and running requests are cancelled, then the window comes
        // down. The fake servers go last, so the client never outlives the services it talks to.
        platform::NotificationCenter::defaultCenter()->removeObserversOwnedBy(this);
        KestoServicesManager::getInstance()->readLaterDataManager().waitUntilWritten();
        KestoServicesManager::getInstance()->cancel();
        BrowserFixture::TearDown();
        readLater.reset();
        profile.reset();
        accounts.reset();
    }
    static std::shared_ptr<KestoServicesManager> client() { return KestoServicesManager::getInstance(); }
    // Stored credentials: the plug-in signs in at start-up, and the list follows.
    void startSignedIn(const std::vector<Item>& items) {
        // The same hex digest serves as the account's password on the fake service and as the
        // stored credential, so the two match and the sign-in succeeds.
        std::string md5 = platform::Digest::hex(platform::DigestAlgorithm::MD5, std::string("pw123456"));
        qid = accounts->addUser("reader@example.com", md5);
        // The list is filed under the id that addUser returned, and must be in place before the
        // window opens because the client fetches it right after sign-in.
        readLater->setItems(qid, items);
        auto defaults = platform::UserDefaults::standardUserDefaults();
        defaults->setString("reader@example.com", kAutoLoginUserNameKey);
        defaults->setString(md5, kAutoLoginPasswordKey);
        openWindow();
        advance(0.2);
        // Both conditions are needed. With an empty list the sizes match from the start, so the
        // three requests (stamp, auth, list) hold the wait. With a filled list the size shows that
        // the answer has reached the store.
        ASSERT_TRUE(runUntil([&] {
            return client()->readLaterDataManager().dataList().size() == items.size() &&
                   readLater->methods().size() >= 3;
        }));
    }
    // Goes the way a user does, opening the panel and pressing the read-later cell, then takes the
    // root controller of that section's navigation stack. Returns null if the root is of another
    // type.
    std::shared_ptr<ReadLaterViewController> openSection() {
        auto panel = LMPluginLeftPanel::sharedInstance();
        panel->openLeftPanel();
        auto view = panel->viewController()->pluginView();
        view->cells()[LMPluginLeftPanelView::kReadLater]->buttonAction();
        auto screen = std::dynamic_pointer_cast<ReadLaterViewController>(
            view->viewControllers()[LMPluginLeftPanelView::kReadLater]->viewControllers()[0]);
        // The result is dropped: the call is there so that the view exists before a test works
        // with the table.
        if (screen) screen->view();
        return screen;
    }
    // Asks the screen's data source methods directly instead of reading the cells on display, so
    // the answer reflects the list as it is now, whatever has been laid out or scrolled. Rows must
    // be WebItemCell objects.
    static std::vector<std::string> rowTitles(ReadLaterViewController& screen) {
        std::vector<std::string> titles;
        auto table = screen.tableView();
        long n = screen.tableViewNumberOfRowsInSection(*table, 0);
        for (long i = 0; i < n; ++i) {
            auto cell = std::dynamic_pointer_cast<WebItemCell>(
                screen.tableViewCellForRowAtIndexPath(*table, platform::IndexPath::indexPathForRow(i, 0)));
            titles.push_back(cell->titleLabel()->text());
        }
        return titles;
    }
    // The title colour is how a row shows its state: black for an unread page, light grey for a
    // read one.
    static platform::Color rowColor(ReadLaterViewController& screen, long row) {
        auto cell = std::dynamic_pointer_cast<WebItemCell>(screen.tableViewCellForRowAtIndexPath(
            *screen.tableView(), platform::IndexPath::indexPathForRow(row, 0)));
        return cell->titleLabel()->textColor();
    }
    // The texts of the toasts shown from now on, virtual time running them out.
    std::vector<std::string> toastsWithin(double seconds) {
        std::vector<std::string> texts;
        // Looks at the current toast and then moves time on by 0.1 seconds. A call with 3 takes
        // about thirty samples, and the time it uses up is gone for the next call.
        for (double t = 0; t <= seconds; t += 0.1) {
            auto entry = UIWindowMessage::currentEntry();
            if (entry && entry->messageView) {
                auto label = std::dynamic_pointer_cast<platform::Label>(entry->messageView->viewWithTag(100));
                // A toast stays up over many samples, so a text equal to the last one is skipped.
                // Samples A, A, B give A, B; two toasts in a row with the same text would also
                // count as one.
                if (label && (texts.empty() || texts.back() != label->text())) texts.push_back(label->text());
            }
            advance(0.1);
        }
        return texts;
    }
    // Returns the index in results of the first answer of this kind at or after from, or -1 if
    // none came before runUntil gave up. The result of runUntil is not needed because found
    // already tells the two apart.
    long waitForKind(int kind, std::size_t from) {
        long found = -1;
        runUntil([&] {
            for (std::size_t i = from; i < results.size(); ++i)
                if (results[i][KEY_USERINFO_ACTIONTYPE].intValue() == kind) {
                    found = static_cast<long>(i);
                    return true;
                }
            return false;
        });
        return found;
    }
    // Expected messages are looked up by key in the main bundle, so the tests do not depend on the
    // wording or the language.
    static std::string text(const char* key) {
        return platform::Bundle::mainBundle()->localizedStringForKey(key);
    }

    // Held by pointer so that SetUp can create the services after the base fixture is ready and
    // TearDown can destroy them at a chosen moment.
    std::unique_ptr<fakes::FakeAccountService> accounts;
    std::unique_ptr<fakes::FakeBookmarkProfileService> profile;
    std::unique_ptr<fakes::FakeReadLaterService> readLater;
    fakes::FakeHTTPServer pages;
    std::vector<platform::Value> results;
    // The account id set by startSignedIn. It stays empty in tests that do not call it.
    std::string qid;
};

TEST_F(ReadLaterScreenTest, TheListArrivesAfterSignInAndTheVisiblePageIsAdded) {
    // The third value is the status: 0 for unread, 1 for read. B is placed between two unread
    // pages so that the regrouping under "all" can be seen.
    startSignedIn({{"A", pages.url("/a"), 0, 3, "t1"},
                   {"B", pages.url("/b"), 1, 3, "t2"},
                   {"C", pages.url("/c"), 0, 3, "t3"}});
    auto methods = readLater->methods();
    // The order is part of the check: the client gets a stamp, then authorises, and asks for the
    // list after that.
    EXPECT_EQ(std::vector<std::string>(methods.begin(), methods.begin() + 3),
              (std::vector<std::string>{"common/stamp", "common/auth", "readlater/list"}));
    auto screen = openSection();
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->displayDataType(), 0);
    // The first launch shows unread pages only; "all" puts the read one last, in grey.
    EXPECT_EQ(rowTitles(*screen), (std::vector<std::string>{"A", "C"}));
    // Segment 0 is "all". Unread pages come first and read ones after, each group in the service's
    // order, so A, B, C is shown as A, C, B.
    screen->onSegmentItemClickAtIndex(0);
    EXPECT_EQ(rowTitles(*screen), (std::vector<std::string>{"A", "C", "B"}));
    EXPECT_EQ(rowColor(*screen, 0), platform::Color::blackColor());
    EXPECT_EQ(rowColor(*screen, 2), platform::Color::lightGrayColor());

    auto web = LMWebHost::sharedInstance()->openNewWeb(*platform::URL::URLWithString(pages.url("/new")));
    ASSERT_TRUE(waitForLoad(web));
    // The title is waited for separately from the load because onReadItLater works on the bridge's
    // visible page, and a page without a title is not sent.
    ASSERT_TRUE(
        runUntil([&] { return LMPluginBridge::sharedInstance()->visibleWeb()->title == "Loop page"; }));
    auto main = LMPluginBridge::sharedInstance()->mainView();
    std::size_t before = results.size();
    LMPluginLeftPanel::sharedInstance()->onReadItLater(main);
    // The busy panel covers the main view while the request is out and must be gone once the
    // answer has been handled.
    EXPECT_TRUE(main->viewWithTag(BusyBee::kBackgroundPanelTag));
    // 2048 is the kind of answer that follows an add.
    ASSERT_GE(waitForKind(2048, before), 0);
    EXPECT_TRUE(results.back()[KEY_USERINFO_RESULT].boolValue());
    EXPECT_FALSE(main->viewWithTag(BusyBee::kBackgroundPanelTag));
    EXPECT_EQ(toastsWithin(3), std::vector<std::string>{text("KLReadLaterResult_Add_OK")});
    EXPECT_EQ(readLater->items(qid).front().url, pages.url("/new"));
    // The new page is unread and the service put it at the front, so it leads the unread group and
    // the other rows keep their order.
    EXPECT_EQ(rowTitles(*screen), (std::vector<std::string>{"Loop page", "A", "C", "B"}));

    // The same page again is refused on the device.
    std::size_t sent = readLater->methods().size();
    // The request count is compared right after the call and the toast is the client's own, so the
    // duplicate was found in the local list.
    LMPluginLeftPanel::sharedInstance()->onReadItLater(main);
    EXPECT_EQ(readLater->methods().size(), sent);
    EXPECT_EQ(toastsWithin(3), std::vector<std::string>{text("KLReadLaterResult_Client_ItemExisted")});
}

TEST_F(ReadLaterScreenTest, APageWithoutATitleIsNotSent) {
    startSignedIn({});
    pages.route("/untitled", fakes::HTTPResponse::text(200, "<html><body>x</body></html>", "text/html"));
    auto web = LMWebHost::sharedInstance()->openNewWeb(*platform::URL::URLWithString(pages.url("/untitled")));
    ASSERT_TRUE(waitForLoad(web));
    // The visible page may still be null or an earlier one here, so the pointer is checked before
    // its address is compared.
    ASSERT_TRUE(runUntil([&] {
        auto visible = LMPluginBridge::sharedInstance()->visibleWeb();
        return visible && visible->href == pages.url("/untitled");
    }));
    // The test rests on this: with any title present, the checks below would be about an ordinary
    // add.
    ASSERT_EQ(LMPluginBridge::sharedInstance()->visibleWeb()->title, "");
    auto main = LMPluginBridge::sharedInstance()->mainView();
    std::size_t sent = readLater->methods().size();
    std::size_t before = results.size();
    LMPluginLeftPanel::sharedInstance()->onReadItLater(main);
    EXPECT_FALSE(main->viewWithTag(BusyBee::kBackgroundPanelTag));
    // Nothing happens: no request, no answer and no message.
    EXPECT_TRUE(toastsWithin(3).empty());
    // Both counts are read after toastsWithin has let three seconds pass, so a request or an
    // answer that came with a delay would show up as well.
    EXPECT_EQ(readLater->methods().size(), sent);
    EXPECT_EQ(results.size(), before);
}

TEST_F(ReadLaterScreenTest, OpeningAPageMarksItReadOnceAndKeepsItsEscapes) {
    // A's address already holds an escaped space and A is unread; B is read. Under "all" this
    // makes A row 0 and B row 1.
    startSignedIn({{"A", pages.url("/a%20b"), 0, 3, ""}, {"B", pages.url("/b"), 1, 3, ""}});
    auto screen = openSection();
    screen->onSegmentItemClickAtIndex(0);
    auto table = screen->tableView();
    std::size_t sent = readLater->methods().size();
    // The read row opens without a read-state request.
    screen->tableViewDidSelectRowAtIndexPath(*table, platform::IndexPath::indexPathForRow(1, 0));
    EXPECT_EQ(readLater->methods().size(), sent);
    ASSERT_TRUE(
        runUntil([&] { return LMPluginBridge::sharedInstance()->visibleWeb()->href == pages.url("/b"); }));

    std::size_t before = results.size();
    screen->tableViewDidSelectRowAtIndexPath(*table, platform::IndexPath::indexPathForRow(0, 0));
    // 16384 is the kind of answer that follows a change of the read state.
    ASSERT_GE(waitForKind(16384, before), 0);
    EXPECT_EQ(readLater->methods().back(), "readlater/set");
    EXPECT_EQ(readLater->items(qid)[0].status, 1);
    // Already escaped: opened as it stands, not escaped twice.
    ASSERT_TRUE(runUntil([&] {
        auto web = LMPluginBridge::sharedInstance()->visibleWeb();
        return web && web->href.find("/a%20b") != std::string::npos;
    }));
    // Escaping a second time would turn the percent sign into %25, and so %20 into %2520.
    EXPECT_EQ(LMPluginBridge::sharedInstance()->visibleWeb()->href.find("%2520"), std::string::npos);
    // Both pages are read now, so they share one group and keep the service's order. The colour
    // below shows that the local list took over the new state.
    EXPECT_EQ(rowTitles(*screen), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(rowColor(*screen, 0), platform::Color::lightGrayColor());
}

TEST_F(ReadLaterScreenTest, ADeleteLeavesTheRowUntilTheServiceConfirms) {
    startSignedIn({{"A", pages.url("/a"), 0, 3, ""}, {"B", pages.url("/b"), 0, 3, ""}});
    auto screen = openSection();
    auto table = screen->tableView();
    // Makes the service refuse a delete with code 2. This holds for one reply, so the second
    // delete further down succeeds without any resetting.
    readLater->setNextReply("readlater/del", 2);
    std::size_t before = results.size();
    screen->tableViewCommitEditingStyleForRowAtIndexPath(*table, platform::TableViewCellEditingStyle::Delete,
                                                         platform::IndexPath::indexPathForRow(0, 0));
    // Here the busy panel lies over the section's own view, not over the main view as it does for
    // an add.
    EXPECT_TRUE(screen->view()->viewWithTag(BusyBee::kBackgroundPanelTag));
    // 4096 is the kind of answer that follows a delete, whether it was refused or carried out.
    ASSERT_GE(waitForKind(4096, before), 0);
    EXPECT_FALSE(screen->view()->viewWithTag(BusyBee::kBackgroundPanelTag));
    EXPECT_EQ(rowTitles(*screen), (std::vector<std::string>{"A", "B"}));
    // The failure shows once, 1.5 seconds later.
    EXPECT_TRUE(toastsWithin(1.3).empty());
    // The earlier call took its last sample at about 1.3 seconds, before the message was due, and
    // this one carries on from there. A list of exactly one text shows that no other message came
    // with it.
    EXPECT_EQ(toastsWithin(3), std::vector<std::string>{text("KLReadLaterResult_Request_Failed")});

    before = results.size();
    // Row 0 is still A, because the refused delete removed nothing.
    screen->tableViewCommitEditingStyleForRowAtIndexPath(*table, platform::TableViewCellEditingStyle::Delete,
                                                         platform::IndexPath::indexPathForRow(0, 0));
    ASSERT_GE(waitForKind(4096, before), 0);
    EXPECT_EQ(rowTitles(*screen), std::vector<std::string>{"B"});
    EXPECT_EQ(toastsWithin(3), std::vector<std::string>{text("KLReadLaterResult_Delete_OK")});
}

TEST_F(ReadLaterScreenTest, APullRefreshesOnceAndTheChoiceAndListSurviveARestart) {
    startSignedIn({{"A", pages.url("/a"), 0, 3, ""}});
    auto screen = openSection();
    auto header = screen->refreshHeaderView();
    ASSERT_TRUE(header);
    // Changes the list on the service behind the client's back: N is new and A is now read. The
    // client can learn of this by fetching the list again.
    readLater->setItems(qid, {{"N", pages.url("/n"), 0, 3, ""}, {"A", pages.url("/a"), 1, 3, ""}});
    std::size_t sent = readLater->methods().size(), before = results.size();
    screen->tableHeaderDidTriggerRefresh(*header);
    EXPECT_TRUE(screen->reloading());
    // The second trigger comes while the first fetch is still running and must be ignored, so the
    // count below grows by one and not by two.
    screen->tableHeaderDidTriggerRefresh(*header);
    // 32768 is the kind of answer that follows a fetch of the list.
    ASSERT_GE(waitForKind(32768, before), 0);
    EXPECT_EQ(readLater->methods().size(), sent + 1);
    EXPECT_FALSE(screen->reloading());
    EXPECT_EQ(header->statusLabel()->text(), text("KLCommonMsg_Sync_Success"));
    // The section still shows unread pages, and A came back as read, so N is left alone.
    EXPECT_EQ(rowTitles(*screen), std::vector<std::string>{"N"});
    // The stored value is not the segment's index: segment 1, unread, is saved as 0 and segment 0,
    // "all", is saved as 2. "All" is chosen last so that the restart below finds 2.
    screen->onSegmentItemClickAtIndex(1);
    EXPECT_EQ(
        platform::UserDefaults::standardUserDefaults()->objectForKey(keyReadLaterCollectionType).intValue(),
        0);
    screen->onSegmentItemClickAtIndex(0);
    EXPECT_EQ(
        platform::UserDefaults::standardUserDefaults()->objectForKey(keyReadLaterCollectionType).intValue(),
        2);

    // Another program reads the saved list.
    client()->readLaterDataManager().waitUntilWritten();
    std::string file = client()->getReadLaterPath(), out = home() + "/plist.txt";
    // Python's plistlib parses the file by itself, so this checks the file format and the two key
    // names without using the browser's own reader. It needs python3 on the path. Both paths are
    // quoted for the shell.
    std::string command =
        "python3 -c \"import plistlib,sys; l=plistlib.load(open(sys.argv[1],'rb')); "
        "print(';'.join(i['key_item_url']+','+str(i['key_item_status']) for i in l))\" '" +
        file + "' > '" + out + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::ifstream in(out);
    std::string line;
    std::getline(in, line);
    // The file keeps the service's order with the status beside each address: N with 0, then A
    // with 1.
    EXPECT_EQ(line, pages.url("/n") + ",0;" + pages.url("/a") + ",1");

    // The next launch: a new store on the same file and defaults opens on "all" with both pages.
    ReadLaterDataManager next;
    next.setFilePath(file);
    EXPECT_EQ(next.collectionType(), 2);
    // The size is asserted first because the next line reads index 1. A is found there since read
    // pages follow unread ones.
    ASSERT_EQ(next.getDataListSeparatedByStatus().size(), 2u);
    EXPECT_EQ(next.getDataListSeparatedByStatus()[1]->url, pages.url("/a"));
}

TEST_F(ReadLaterScreenTest, SignedOutThereAreNoRowsAndAPullAsksForALogIn) {
    openWindow();
    advance(0.2);
    auto screen = openSection();
    ASSERT_TRUE(screen);
    int asked = 0;
    // Owned by the fixture, so TearDown removes this observer together with the one from SetUp.
    platform::NotificationCenter::defaultCenter()->addObserver(
        ReadLaterViewControllerNeedLoginNotification, nullptr,
        [&](const platform::Notification&) { ++asked; }, this);
    auto table = screen->tableView();
    EXPECT_EQ(screen->tableViewNumberOfRowsInSection(*table, 0), 0);

    // The signed-out section offers the sign-in instead of opening; a tap beside it puts that away, and the
    // section is opened directly so the signed-out list shows. A finger pulls the list 300 points down and
    // lifts: the header asks for a sync, nobody can sync, and the list goes back up with its header out of
    // sight.
    advance(1);
    window->injectTouch(2, platform::TouchPhase::Began, {700, 1000});
    window->injectTouch(2, platform::TouchPhase::Ended, {700, 1000});
    auto panel = LMPluginLeftPanel::sharedInstance()->viewController()->pluginView();
    panel->triggerAnimationForCell(*panel->cells()[LMPluginLeftPanelView::kReadLater]);
    advance(1);
    // From here the list moves at its own pace, as a person sees it.
    platform::ViewAnimation::setTimeScale(1);
    // Frames must be up to date before a point in the table is converted to window coordinates.
    window->layoutIfNeeded();
    platform::Point from = table->convertPointToView({table->bounds().width() / 2, 100}, nullptr);
    // Makes sure the finger lands on the table or something inside it; otherwise the drag would
    // move another view and the checks below would say nothing about the pull.
    ASSERT_TRUE(window->hitTest(from, nullptr)->isDescendantOfView(table.get()));
    window->injectTouch(3, platform::TouchPhase::Began, from);
    // Six moves of 50 points, 0.05 seconds apart, make up the 300 points.
    for (int step = 1; step <= 6; ++step) {
        advance(0.05);
        window->injectTouch(3, platform::TouchPhase::Moved, {from.x, from.y + 50 * step});
    }
    // Pulling down makes the offset negative. It has to pass the trigger distance before the
    // finger lifts, or the header would not ask for a sync.
    ASSERT_LE(table->contentOffset().y, -LeftPanelTableHeaderView::kTriggerDistance);
    window->injectTouch(3, platform::TouchPhase::Ended, {from.x, from.y + 300});
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(screen->reloading());
    // Not even the stamp request went out, so the pull was turned away before reaching the
    // network.
    EXPECT_TRUE(readLater->methods().empty());
    EXPECT_EQ(screen->refreshHeaderView()->state(), LeftPanelTableHeaderView::kSyncing);
    // One and a half seconds in small steps give the header time to leave the syncing state and
    // the list time to slide back.
    for (int step = 0; step < 15; ++step) advance(0.1);
    EXPECT_EQ(screen->refreshHeaderView()->state(), LeftPanelTableHeaderView::kNormal);
    // With no inset at the top and an offset that is not negative, the header lies above the
    // visible part of the list.
    EXPECT_EQ(table->contentInset().top, 0);
    EXPECT_GE(table->contentOffset().y, 0);
}

// The stored name and password digest sign in as the plug-in loads; the more-menu grid's account cell
// follows the outcome, and a refused digest is forgotten so that the next start does not try it again.
struct StartUpSignIn {
    // Used as the last part of the test's name, so it must be unique and hold only letters, digits
    // or underscores.
    const char* name;
    // What is stored before the start: whether there is a digest at all, and whether it matches
    // the account. The second has no effect when the first is false.
    bool storeDigest, rightDigest;
    // What is expected after it: whether a request reaches the account service, and whether the
    // client ends up signed in.
    bool requested, signedIn;
};

// Reuses the services and defaults of the base fixture but not startSignedIn, which waits for a
// sign-in that succeeds and for the list after it.
class StartUpSignInTest : public ReadLaterScreenTest, public ::testing::WithParamInterface<StartUpSignIn> {
protected:
    // The normal-state image of the grid's account cell.
    static std::shared_ptr<platform::Image> accountCellImage() {
        // Finds the cell by its tag, not by its position, and takes the first button among its
        // subviews. Returns null if there is no such cell or button, which then fails the
        // comparison in the test.
        for (const auto& cell : LMSettingGridViewManager::sharedInstance()->manager()->getCellFixedArray()) {
            if (cell->tag() != LMPluginLeftPanel::kAccountGridCellTag) continue;
            for (const auto& sub : cell->subviews())
                if (auto button = std::dynamic_pointer_cast<platform::Button>(sub))
                    return button->imageForState(platform::ControlStateNormal);
        }
        return nullptr;
    }
};

TEST_P(StartUpSignInTest, StoredCredentials) {
    const auto& c = GetParam();
    std::string md5 = platform::Digest::hex(platform::DigestAlgorithm::MD5, std::string("pw123456"));
    std::string stored =
        c.rightDigest ? md5 : platform::Digest::hex(platform::DigestAlgorithm::MD5, std::string("wrong"));
    accounts->addUser("reader@example.com", md5);
    auto defaults = platform::UserDefaults::standardUserDefaults();
    defaults->setString("reader@example.com", kAutoLoginUserNameKey);
    if (c.storeDigest) defaults->setString(stored, kAutoLoginPasswordKey);
    // Counted before the window opens, because a refused sign-in queues its message during
    // start-up.
    auto messages = UIWindowMessage::queuedCount();
    openWindow();
    advance(0.2);  // the plug-ins load
    if (c.requested) {
        // A request count above zero is also true while the sign-in is still running, and an idle
        // login action is also true before it has begun. Together they mean that it has started
        // and finished.
        ASSERT_TRUE(runUntil([&] {
            return accounts->http().requestCount() > 0 &&
                   !client()->checkActionType(KestoServicesManager::kActionLogin);
        }));
    }
    EXPECT_EQ(accounts->http().requestCount() > 0, c.requested);
    EXPECT_EQ(client()->isLogin(), c.signedIn);
    // Compares pointers, so it relies on imageNamed giving the same object for the same name.
    EXPECT_EQ(accountCellImage(), platform::Image::imageNamed(c.signedIn ? "login_pressed.png" : "login.png"));
    EXPECT_EQ(defaults->stringForKey(kAutoLoginUserNameKey), "reader@example.com");
    // True for RefusedDigest alone: NameOnly sends no request and RightDigest is signed in.
    bool refused = c.requested && !c.signedIn;
    // The user name stays in all three cases. The digest is absent for NameOnly because it was
    // never stored, removed for RefusedDigest, and kept for RightDigest so that the next start can
    // use it.
    EXPECT_EQ(defaults->stringForKey(kAutoLoginPasswordKey).has_value(), c.storeDigest && !refused);
    EXPECT_EQ(UIWindowMessage::queuedCount(), messages + (refused ? 1 : 0));
    if (refused) {
        auto shown = UIWindowMessage::currentEntry();
        ASSERT_TRUE(shown && shown->messageView);
        auto label = std::dynamic_pointer_cast<platform::Label>(shown->messageView->viewWithTag(100));
        ASSERT_TRUE(label);
        EXPECT_EQ(label->text(), text("KLConfigMsg_Log_Fail"));
    }
}

// The generator names the runs after the cases, so a failure reads as NameOnly, RefusedDigest or
// RightDigest instead of a number.
INSTANTIATE_TEST_SUITE_P(, StartUpSignInTest,
                         ::testing::Values(StartUpSignIn{"NameOnly", false, false, false, false},
                                           StartUpSignIn{"RefusedDigest", true, false, true, false},
                                           StartUpSignIn{"RightDigest", true, true, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

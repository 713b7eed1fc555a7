// The backup versions screen against the loopback services: the rows, the current version, a restore of
// the oldest backup through download and merge, and the busy state when nothing can be asked.
#include <gtest/gtest.h>

#include "browser/bookmarks/BookmarkManager.h"
#include "browser/leftpanel/bookmarks/BookmarkHistoryViewController.h"
#include "browser/shell/utilities/BusyBee.h"
#include "platform/base/DateFormatter.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/WallClock.h"
#include "platform/ui/HeadlessRunner.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ViewAnimation.h"
#include "platform/ui/Window.h"
#include "tests/browser/account/AccountFixture.h"

using namespace browser;

namespace {

// Drives the backup versions screen inside a window and a navigation stack, with databases put on
// the fixture's profile service as the versions to list. Each test calls open(), which pushes the
// screen and loads its view, waits with runUntil while the screen is busy, and then calls the
// table and alert delegate methods itself instead of sending touches. Outcomes are read from the
// alert, the busy flag, the request count and the cloud tree. The bookmark manager is shared by
// the tests, so its cache path is set before a screen opens and its queue is drained before the
// fixture is torn down.
class BookmarkHistoryScreenTest : public account_test::AccountFixture {
protected:
    void SetUp() override {
        AccountFixture::SetUp();
        platform::HeadlessRunner::configure(platform::HeadlessOptions{});
        // With a time scale of zero the view animations take no time, so a check can directly
        // follow a push or an alert.
        platform::ViewAnimation::setTimeScale(0);
        window = platform::Window::create({0, 0, 768, 1024});
        window->makeKeyAndVisible();
        BookmarkManager::setLeftPanelCachePath(cache);
        // A plain controller lies under the tested screen, so that leaving the screen can be seen
        // as root being on top of the stack again.
        root = platform::ViewController::make<platform::ViewController>();
        nav = platform::NavigationController::create(root);
        window->setRootViewController(nav);
    }
    void TearDown() override {
        // The manager outlives the objects of this test, so its queued work is finished before the
        // window and the account fixture go away.
        BookmarkManager::instance()->waitUntilQueueIsEmpty();
        nav.reset();
        root.reset();
        if (window) window->setHidden(true);
        window.reset();
        AccountFixture::TearDown();
    }
    std::shared_ptr<BookmarkHistoryViewController> open() {
        auto screen = BookmarkHistoryViewController::create();
        nav->pushViewController(screen, false);
        // Loads the view if the push has not done so. The tests read the busy state and the alert
        // as soon as open() returns, without a turn of the run loop in between.
        screen->view();
        return screen;
    }
    std::shared_ptr<NetFavItemCell> cell(BookmarkHistoryViewController& screen, long row) {
        auto c = std::dynamic_pointer_cast<NetFavItemCell>(
            screen.tableViewCellForRowAtIndexPath(*screen.tableView(), platform::IndexPath{0, row}));
        // The cell comes straight from the data source and not from a laid-out table, so it needs
        // a size and a layout pass of its own here.
        c->setFrame({0, 0, 300, 44});
        c->layoutSubviews();
        return c;
    }
    void select(BookmarkHistoryViewController& screen, long row) {
        screen.tableViewDidSelectRowAtIndexPath(*screen.tableView(), platform::IndexPath{0, row});
    }
    static std::string text(const char* key) {
        return platform::Bundle::mainBundle()->localizedStringForKey(key);
    }
    // Gives the titles of the top level alone, without going into folders, which is enough because
    // the databases in these tests are flat.
    std::vector<std::string> cloudTitles() {
        std::vector<std::string> titles;
        for (const auto& c : BookmarkManager::serverBookmarks()->children()) titles.push_back(c->title());
        return titles;
    }

    std::shared_ptr<platform::Window> window;
    std::shared_ptr<platform::ViewController> root;
    std::shared_ptr<platform::NavigationController> nav;
};

TEST_F(BookmarkHistoryScreenTest, ListsTheVersionsAndRestoresTheOldest) {
    signIn();
    // The trailing arguments are the backup's time, its bookmark count and its source number. A
    // missing count is listed as "--", whereas the count of 0 in the next database is listed as
    // "0".
    profile->putDatabase(qid, account_test::makeDatabase(scratch(), {{1, 0, false, "oldest", "http://1"}}),
                         1700000001, std::nullopt, 4);
    profile->putDatabase(qid, account_test::makeDatabase(scratch(), {{1, 0, false, "middle", "http://2"}}),
                         1700000002, 0, 2);
    profile->putDatabase(qid, account_test::makeDatabase(scratch(), {{1, 0, false, "newest", "http://3"}}),
                         1700000003, 7, 5);
    auto screen = open();
    // The request for the list is already under way when open() returns, and the window takes no
    // touches until it has been answered.
    EXPECT_TRUE(screen->isBusy());
    EXPECT_FALSE(window->isUserInteractionEnabled());
    ASSERT_TRUE(runUntil([&] { return !screen->isBusy(); }));
    EXPECT_TRUE(window->isUserInteractionEnabled());
    ASSERT_EQ(screen->tableViewNumberOfRowsInSection(*screen->tableView(), 0), 3);

    // The rows come newest first although the databases were put oldest first. The numbers run the
    // other way, so the newest of three versions is number 3 in row 0 and the oldest is number 1
    // in row 2.
    struct Expected {
        const char* number;
        const char* count;
        const char* operation;
        const char* icon;
    } rows[] = {{"3", "7", "当前", "LeftPanelResources.bundle/Images/bg_from_phone.png"},
                {"2", "0", "恢复", "LeftPanelResources.bundle/Images/bg_from_pc_chrome.png"},
                {"1", "--", "恢复", "LeftPanelResources.bundle/Images/bg_from_ipad.png"}};
    for (long r = 0; r < 3; ++r) {
        auto c = cell(*screen, r);
        EXPECT_EQ(c->numberLabel()->text(), rows[r].number);
        EXPECT_EQ(c->favCountLabel()->text(), rows[r].count);
        EXPECT_EQ(c->operationLabel()->text(), rows[r].operation);
        // The icon name is checked through the static mapping, not read from the cell. The source
        // numbers repeat those given above: 5 for row 0, 2 for row 1 and 4 for row 2.
        EXPECT_EQ(NetFavItemCell::imageNameForSource(r == 2 ? 4 : (r == 1 ? 2 : 5)), rows[r].icon);
        EXPECT_EQ(c->operationLabel()->textColor(),
                  r == 0 ? platform::Color(0, 0, 1) : platform::Color::blackColor());
    }
    // The expected text goes through a formatter with the same pattern, so the result does not
    // depend on the time zone of the machine.
    EXPECT_EQ(cell(*screen, 0)->backUpTimeLabel()->text(),
              platform::WallClock::formatter("yy-MM-dd HH:mm").stringFromDate(platform::Date(1700000003)));

    // The current version only says so.
    std::size_t sent = profile->http().requestCount();
    select(*screen, 0);
    ASSERT_TRUE(screen->alert());
    EXPECT_EQ(screen->alert()->message(), text("KLBookmark_Current_Version"));
    EXPECT_EQ(profile->http().requestCount(), sent);

    // Cancelling the question starts nothing.
    select(*screen, 2);
    // Button 0 cancels the question and button 1 confirms it.
    screen->alertViewClickedButtonAtIndex(*screen->alert(), 0);
    EXPECT_FALSE(screen->isBusy());
    EXPECT_EQ(profile->http().requestCount(), sent);

    select(*screen, 2);
    // Holding the question lets the wait below tell the result's alert from this one, and keeps
    // its address from being used again for a new alert.
    auto question = screen->alert();
    EXPECT_EQ(question->message(), text("KLBookmark_Recover_Confirm"));
    screen->alertViewClickedButtonAtIndex(*question, 1);
    EXPECT_TRUE(screen->isBusy());
    // Both conditions are needed: the question stays the current alert while the restore runs, and
    // the screen may still be busy when the alert changes.
    ASSERT_TRUE(runUntil([&] { return screen->alert() != question && !screen->isBusy(); }));
    EXPECT_EQ(screen->alert()->message(), text("KLBookmark_Recover_OK"));
    // The cloud tree now holds what the oldest backup held and nothing from the two newer ones.
    EXPECT_EQ(cloudTitles(), (std::vector<std::string>{"oldest"}));
    // Closing the success alert also takes the screen off the navigation stack.
    screen->alertViewClickedButtonAtIndex(*screen->alert(), 0);
    EXPECT_EQ(nav->viewControllers().back(), root);
}

TEST_F(BookmarkHistoryScreenTest, NothingToAskEndsTheBusyStateAtOnce) {
    // Signed out: no request can start.
    client()->deSubscribe(recorder.get());
    auto screen = open();
    // No request starts, so the busy state is over by the time open() returns and the run loop
    // need not turn.
    EXPECT_FALSE(screen->isBusy());
    EXPECT_TRUE(window->isUserInteractionEnabled());
    ASSERT_TRUE(screen->alert());
    EXPECT_EQ(screen->alert()->message(), text("KLBookmark_Recover_Load_Failed"));
    // The fixture's recorder was taken out above, so a count of zero shows that the screen has
    // left no subscription of its own behind.
    EXPECT_EQ(client()->subscriberCount(), 0u);
}

TEST_F(BookmarkHistoryScreenTest, OnlyItsOwnRestoreEndsInTheSuccessAlert) {
    signIn();
    profile->putDatabase(qid, account_test::makeDatabase(scratch(), {{1, 0, false, "only", "http://1"}}),
                         1700000001);
    auto screen = open();
    ASSERT_TRUE(runUntil([&] { return !screen->isBusy(); }));
    // Whatever alert is there after loading, even none, is the reference for the comparison
    // further down.
    auto shown = screen->alert();
    // A sync of the cloud list elsewhere merges and announces itself; this screen stays quiet.
    BookmarkManager::downloadNetBookmarkForController(nullptr);
    // The merge below works on the downloaded data, so the client must first have dropped its
    // download action.
    ASSERT_TRUE(
        runUntil([&] { return !client()->checkActionType(KestoServicesManager::kActionDownloadBookmark); }));
    BookmarkManager::syncServerBookmarks();
    ASSERT_TRUE(runUntil([&] { return cloudTitles() == std::vector<std::string>{"only"}; }));
    // Runs what is still waiting on the main loop, so that a late alert would have appeared before
    // the comparison.
    platform::RunLoop::main().runPending();
    EXPECT_EQ(screen->alert(), shown);

    // A refused restore ends the busy state with the failure alert.
    profile->setNextReply("/ufav/favop.php",
                          fakes::HTTPResponse::text(200, "{\"errno\":3,\"errmsg\":\"no\"}"));
    // One version was put, and row 0 is the current version, which cannot be restored. Doubling
    // the entry gives a row 1 that asks the question.
    client()->currentAccount()->arrayOfFavHis.push_back(client()->currentAccount()->arrayOfFavHis.front());
    select(*screen, 1);
    screen->alertViewClickedButtonAtIndex(*screen->alert(), 1);
    ASSERT_TRUE(runUntil([&] { return !screen->isBusy(); }));
    EXPECT_EQ(screen->alert()->message(), text("KLBookmark_Recover_Failed"));
}

}  // namespace

// The version page: its three rows, one observer however often it is registered, and a new page for
// every post of the notification.
#include <gtest/gtest.h>

#include "platform/base/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/Window.h"
#include "tests/support/KesuTest.h"
#include "vexo/foundation/VXBundle.h"
#include "vexo/netmodule/VexoNet.h"
#include "vexo/uikit/VXViewController.h"
#include "vexo/versioninfo/VXInnerVersionInfoViewController.h"

using namespace vexo;

namespace {

// Puts a root controller on screen for the version page to be presented from. The first test
// builds its page directly and asks it for rows; the second goes through the notification and
// looks at what the root presents.
class VersionInfoTest : public KesuTest {
protected:
    void SetUp() override {
        KesuTest::SetUp();
        root = VXViewController::create();
        window = platform::Window::create(platform::Screen::mainScreen()->bounds());
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        advance(1);
    }
    // The page is presented inside a navigation controller, so it has to be unwrapped. The result
    // is null both when nothing is presented and when the top controller is of another class, so
    // callers assert on it before use.
    std::shared_ptr<VXInnerVersionInfoViewController> presentedPage() {
        auto navigation =
            std::dynamic_pointer_cast<platform::NavigationController>(root->presentedViewController());
        if (!navigation) return nullptr;
        return std::dynamic_pointer_cast<VXInnerVersionInfoViewController>(navigation->topViewController());
    }
    std::shared_ptr<VXViewController> root;
    std::shared_ptr<platform::Window> window;
};

}  // namespace

TEST_F(VersionInfoTest, RowsShowThePlayerEngineAndPackageVersions) {
    auto page = VXInnerVersionInfoViewController::create();
    auto table = page->tableView();
    EXPECT_EQ(table->style(), platform::TableViewStyle::Grouped);
    EXPECT_EQ(page->tableViewNumberOfRowsInSection(*table, 0), 3);
    // Asks the page itself for the cell, so the text can be read without laying out the table or
    // having the row visible.
    auto text = [&](long row) {
        return page->tableViewCellForRowAtIndexPath(*table, {0, row})->textLabel()->text();
    };
    EXPECT_EQ(text(0), "播放器内核版本: 0.0.1.3.");
    EXPECT_EQ(text(1), std::string("P2P版本: ") + VexoNet::sharedVexoNet()->version());
    // Together with the check above, this pins the engine's version to an empty string at this
    // point, so the row shows its label alone.
    EXPECT_EQ(text(1), "P2P版本: ") << "no engine has been created";
    // Both values are dereferenced on the next line, so the test has to stop here if either is
    // absent.
    ASSERT_TRUE(VXBundle::version() && VXBundle::buildVersion());
    EXPECT_EQ(text(2), "发布版本: " + *VXBundle::version() + ",build版本: " + *VXBundle::buildVersion());
    for (auto o : {platform::InterfaceOrientation::Portrait, platform::InterfaceOrientation::LandscapeLeft})
        EXPECT_TRUE(page->shouldAutorotateToInterfaceOrientation(o));
    auto done = page->navigationItem()->leftBarButtonItem();
    ASSERT_TRUE(done);
    EXPECT_EQ(done->systemItem(), std::optional(platform::BarButtonSystemItem::Done));
}

TEST_F(VersionInfoTest, EachPostPresentsANewPageWithOneObserver) {
    // The capture starts before registration and runs for the whole test, so the later counts are
    // running totals.
    platform::log::Capture log;
    VXInnerVersionInfoViewController::initialize();
    // Registering twice is the point: a second observer would make a single post log two shows and
    // fail the count of 1.
    VXInnerVersionInfoViewController::initialize();
    auto center = platform::NotificationCenter::defaultCenter();
    center->postNotificationName(VXNoti_ShowVersionInfo);
    advance(1);
    auto first = presentedPage();
    ASSERT_TRUE(first);
    auto countShows = [&] {
        int shows = 0;
        // Comparing with 0 counts only messages that begin with this text; a match further in, or
        // none, adds nothing.
        for (const auto& record : log.records()) shows += record.message.find("win.rootViewController:") == 0;
        return shows;
    };
    EXPECT_EQ(countShows(), 1) << "one observer";

    // The done item dismisses the page; the next post brings a new one.
    first->navigationItem()->leftBarButtonItem()->sendAction();
    // The dismissal needs virtual time to finish before the root reports no presented controller.
    advance(1);
    EXPECT_FALSE(root->presentedViewController());
    center->postNotificationName(VXNoti_ShowVersionInfo);
    advance(1);
    auto second = presentedPage();
    ASSERT_TRUE(second);
    // The first page is still held here, so its address cannot be reused and different pointers do
    // mean different pages.
    EXPECT_NE(second, first);
    // One show from each post makes 2.
    EXPECT_EQ(countShows(), 2);
}

/*
 * Checks the disk-full panel: the size line it computes from the download model's tasks, its
 * layout, the rule that one panel shows at a time, its reports to a delegate, and its rotation.
 * Tasks are added to the shared model as bare records with a declared length, and nothing is
 * downloaded. The engine entry is replaced by one that yields no engine, and the store lies in the
 * test's home directory. Button taps go through the window, while the rotation test calls the
 * button handler directly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PersistentObject.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Device.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/ViewAnimation.h"
#include "platform/ui/Window.h"
#include "tests/support/KesuTest.h"
#include "tests/support/QuarterTurns.h"
#include "vexo/netmodule/VXDiskNotEnoughAlertView.h"
#include "vexo/netmodule/VXDownloadModel.h"
#include "vexo/netmodule/VexoNet.h"
#include "vexo/uikit/VXPlatformDeviceEnvironment.h"

namespace {

using namespace vexo;

// Keeps the reported indexes in order, so a button that reports twice fails the comparison just as
// a wrong index does.
struct RecordingDelegate : VXDiskNotEnoughAlertViewDelegate {
    void clickButtonAtIndex(int index) override { clicks.push_back(index); }
    std::vector<int> clicks;
};

class DiskFullPanelTest : public KesuTest {
protected:
    void SetUp() override {
        KesuTest::SetUp();
        // Set before a test first asks for the shared download model, so that its records are kept
        // under the test's home directory.
        platform::PersistentStore::setDefaultPath(home() + "/downloads.sqlite3");
        VexoNet::setEngineEntry([](IVexoNet**, const char*, char*) -> IVexoNet* { return nullptr; },
                                [](IVexoNet*) {});
        VXPlatformDeviceEnvironment::install();
        window = platform::Window::create(platform::Screen::mainScreen()->bounds());
        window->setRootViewController(platform::ViewController::create());
        window->makeKeyAndVisible();
    }
    void TearDown() override {
        // Background work and the engine start are waited for before the entry is reset; otherwise
        // a start still under way could meet the restored entry.
        VXDownloadModel::sharedVXDownloadModel()->waitForBackgroundWork();
        VexoNet::sharedVexoNet()->waitForStart();
        VexoNet::resetEngineEntry();
        window.reset();
        KesuTest::TearDown();
    }
    // Writes no file: the size line has just the length set here to go by.
    void addTask(const std::string& name, std::int64_t length) {
        auto task = std::make_shared<VXNetDownloadRecord>();
        task->setFullPath(home() + "/" + name);
        task->setFileLen(length);
        VXDownloadModel::sharedVXDownloadModel()->addRecord(task);
    }
    void press(const std::shared_ptr<platform::Button>& button) {
        const platform::Rect r = button->convertRectToView(button->bounds(), window.get());
        window->tap({r.midX(), r.midY()});
        advance(0);
    }
    std::shared_ptr<platform::Window> window;
};

TEST_F(DiskFullPanelTest, SizeLineSumsTheDeclaredLengthsOfAllTasks) {
    EXPECT_EQ(VXDiskNotEnoughAlertView::getFileSize(), "网络文件占0.00G");
    addTask("a.mp4", 1LL << 30);
    addTask("b.mp4", 1LL << 29);  // a partly downloaded task counts with its full length
    // The lengths are 2^30 and 2^29 bytes, and their sum divided by 2^30 is 1.5, so G stands for
    // 2^30 bytes, printed with two decimals.
    EXPECT_EQ(VXDiskNotEnoughAlertView::getFileSize(), "网络文件占1.50G");
    auto panel = VXDiskNotEnoughAlertView::create();
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->sizeLabel()->text(), "网络文件占1.50G");
    EXPECT_EQ(panel->messageLabel()->text(), "磁盘空间不足 !\n请及时清理已保证影片顺利播放！");
    const platform::Rect screen = platform::Screen::mainScreen()->bounds();
    // The panel is centred in both directions. On a 768 x 1024 screen, for example, its origin
    // would be (241.5, 412).
    EXPECT_EQ(panel->frame(),
              platform::Rect((screen.width() - 285) / 2, (screen.height() - 200) / 2, 285, 200));
    // The buttons sit 16 points under the size line, 90 x 30 each.
    EXPECT_EQ(panel->clearButton()->frame(),
              platform::Rect(22.5, panel->sizeLabel()->frame().maxY() + 16, 90, 30));
    // The second button ends at 172.5 + 90 = 262.5, which leaves the same 22.5 points to the right
    // edge at 285 as the first has on the left.
    EXPECT_EQ(panel->cancelButton()->frame().x(), 172.5);
}

TEST_F(DiskFullPanelTest, OnePanelAtATimeAndButtonsReportToTheDelegate) {
    struct Case {
        bool clear;
        bool withDelegate;
        std::vector<int> expected;
    };
    // The clear button reports 0 and cancel reports 1. Without a delegate nothing is recorded, but
    // the panel must still go away.
    const std::vector<Case> cases = {
        {true, true, {0}}, {false, true, {1}}, {true, false, {}}, {false, false, {}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.clear ? "clear" : "cancel") + (c.withDelegate ? " with" : " without"));
        RecordingDelegate delegate;
        auto first = VXDiskNotEnoughAlertView::create();
        ASSERT_TRUE(first);
        if (c.withDelegate) first->setDelegate(&delegate);
        first->show();
        EXPECT_TRUE(VXDiskNotEnoughAlertView::isShow());
        // A second failure while the panel shows makes no second panel.
        EXPECT_FALSE(VXDiskNotEnoughAlertView::create());
        ASSERT_TRUE(first->window());
        EXPECT_EQ(first->window(), window);
        press(c.clear ? first->clearButton() : first->cancelButton());
        EXPECT_EQ(delegate.clicks, c.expected);
        EXPECT_FALSE(VXDiskNotEnoughAlertView::isShow());
        EXPECT_FALSE(first->window());
        // The delegate is a local of this round and was passed by address, so it is detached
        // before it goes out of scope.
        first->setDelegate(nullptr);
    }
}

// The panel lies straight on the window: after any number of Ctrl+R turns it reads upright, turned as the
// interface is, both when shown after the turns and when a turn comes while it shows.
TEST_F(DiskFullPanelTest, ReadsUprightAfterAnyNumberOfTurns) {
    platform::Device::currentDevice()->beginGeneratingDeviceOrientationNotifications();
    auto panel = VXDiskNotEnoughAlertView::create();
    // The same panel is shown and cancelled in each round, so this also covers showing a dismissed
    // panel again.
    kesu_test::afterEachNumberOfTurns(*window, [this] { advance(1); }, [&](int) {
        panel->show();
        kesu_test::expectUpright(*panel, *window);
        panel->buttonPressed(VXDiskNotEnoughAlertView::kTagCancel);
    });
    // A panel not yet on screen follows a turn too.
    kesu_test::turnLikeCtrlR(*window);
    advance(1);
    EXPECT_FALSE(panel->rotationTransform().isIdentity());
    EXPECT_EQ(panel->transform(), panel->rotationTransform());
    kesu_test::turnLikeCtrlR(*window);
    kesu_test::turnLikeCtrlR(*window);
    kesu_test::turnLikeCtrlR(*window);
    advance(1);
    panel->show();
    // Four quarter turns pass through the four orientations and end where they began.
    for (int turns = 1; turns <= 4; ++turns) {
        SCOPED_TRACE(std::to_string(turns) + " turns while shown");
        kesu_test::turnLikeCtrlR(*window);
        advance(1);
        kesu_test::expectUpright(*panel, *window);
    }
    // The turn is animated exactly when asked to be.
    kesu_test::turnLikeCtrlR(*window);
    advance(1);
    for (bool animated : {false, true}) {
        SCOPED_TRACE(animated);
        advance(1);
        panel->setTransform(platform::AffineTransform());
        panel->setTransformForCurrentOrientation(animated);
        kesu_test::expectUpright(*panel, *window);
        EXPECT_EQ(platform::ViewAnimation::isAnimatingWithoutInteraction(panel.get()), animated);
    }
    panel->buttonPressed(VXDiskNotEnoughAlertView::kTagCancel);
}

}  // namespace

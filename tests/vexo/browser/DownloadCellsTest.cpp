// The download screen's rows, their button pair and the edit tool bar items, on a tablet and a phone.
#include <gtest/gtest.h>

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Device.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ProgressView.h"
#include "tests/support/KesuTest.h"
#include "vexo/browser/VXDownloadAccessoryCellView_B.h"
#include "vexo/browser/VXDownloadEditToolbarItems.h"
#include "vexo/browser/VXTableViewCellDownload_B.h"
#include "vexo/netmodule/VXDownloadButton.h"
#include "vexo/netmodule/VXDownloadImage.h"
#include "vexo/uikit/VXPlatformDeviceEnvironment.h"
#include "vexo/uikit/VXSwitchImageButton.h"

using namespace vexo;

namespace {

// Identity is tried first, so two nulls count as equal while one null against an image does not.
// Otherwise the PNG bytes decide, which lets two separately made copies of one picture match.
bool sameImage(const std::shared_ptr<platform::Image>& a, const std::shared_ptr<platform::Image>& b) {
    if (a == b) return true;
    return a && b && a->pngData() == b->pngData();
}

class DownloadCellsTest : public KesuTest {
protected:
    void SetUp() override {
        KesuTest::SetUp();
        VXPlatformDeviceEnvironment::install();
    }
    // Changes the shared device object, not a view, so the tests call it before they create the
    // views or cells they measure.
    void useDevice(bool tablet) {
        platform::Device::currentDevice()->setUserInterfaceIdiom(
            tablet ? platform::UserInterfaceIdiom::Pad : platform::UserInterfaceIdiom::Phone);
    }
};

// Keeps the button numbers in the order of the presses. The switch state is read through the view
// handed to the callback and overwritten by each press, so it holds the state at the latest one.
struct Recorder : VXDownloadAccessoryCellView_BDelegate {
    std::vector<std::int32_t> pressed;
    int switchStateSeen = 0;
    void downloadAccessoryCellViewPressButton(VXDownloadAccessoryCellView_B& view,
                                              std::int32_t button) override {
        pressed.push_back(button);
        switchStateSeen = view.btnAccelerate()->switchState();
    }
};

TEST_F(DownloadCellsTest, TheDownloadButtonShowsStateAndSpeed) {
    auto view = VXDownloadAccessoryCellView_B::create();
    // With status 4 the speed picks the image, and the limit lies between 80 and 81. The other
    // statuses carry a speed of 500, far above that limit, and must still show their own image.
    struct Case {
        std::int32_t status, speed;
        std::shared_ptr<platform::Image> expected;
        const char* name;
    } cases[] = {
        {4, 80, VXDownloadImage::btnDownloadSlow(), "80 KB/s is slow"},
        {4, 81, VXDownloadImage::btnDownloading(), "81 KB/s is not"},
        {4, 0, VXDownloadImage::btnDownloadSlow(), "stalled"},
        {2, 500, VXDownloadImage::btnDownloadWaiting(), "waiting"},
        {0, 500, VXDownloadImage::btnDownloadStop(), "stopped"},
        {5, 500, VXDownloadImage::btnDownloadStop(), "finished"},
    };
    for (const auto& c : cases) {
        // One view serves all the cases, so each call also has to replace the image the case
        // before it left behind.
        view->setDownloadStatus(c.status, c.speed);
        EXPECT_TRUE(sameImage(view->btnDownload()->imageForState(platform::ControlStateNormal), c.expected))
            << c.name;
    }
}

TEST_F(DownloadCellsTest, TheButtonPairSizesAndPlacesItsButtons) {
    struct Case {
        bool tablet, accelerate;
        // A button takes two thirds of the row height, 86 on a tablet and 48 on a phone. On the
        // phone that is 32, so the pair is 32 + 3 = 35 wide alone and 64 + 3 = 67 with the switch,
        // where the download button starts at 32 + 3 = 35. A switchX of -1 marks a case without a
        // switch and is not compared.
        double width, switchX, downloadX;
    } cases[] = {
        {true, false, 2 * 86.0 / 3 + 15, -1, 30},
        {true, true, 2 * 2 * 86.0 / 3 + 15, 15, 15 + 2 * 86.0 / 3 + 15},
        {false, false, 2 * 48.0 / 3 + 3, -1, 0},
        {false, true, 2 * 2 * 48.0 / 3 + 3, 0, 2 * 48.0 / 3 + 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.tablet ? "tablet" : "phone") + (c.accelerate ? " with switch" : ""));
        useDevice(c.tablet);
        auto view = VXDownloadAccessoryCellView_B::create();
        EXPECT_EQ(view->frame().size.width, 150);
        view->setAccelerateEnabled(c.accelerate);
        // Zero is offered and the full width is still expected, so the answer is not cut down to
        // the offered size.
        EXPECT_DOUBLE_EQ(view->sizeThatFits({0, 0}).width, c.width);
        // The expected value does not depend on the switch: edit mode counts one button height and
        // one margin in both cases.
        EXPECT_DOUBLE_EQ(view->editingWidth(),
                         VXDownloadAccessoryCellView_B::btnHeight() + (c.tablet ? 15 : 3));
        // The button frames below are only settled by a layout pass; the two widths above are
        // asked for before it.
        view->layoutIfNeeded();
        EXPECT_DOUBLE_EQ(view->btnDownload()->frame().minX(), c.downloadX);
        EXPECT_DOUBLE_EQ(view->btnDownload()->frame().size.height,
                         VXDownloadAccessoryCellView_B::btnHeight());
        if (c.accelerate) {
            EXPECT_DOUBLE_EQ(view->btnAccelerate()->frame().minX(), c.switchX);
        }
    }
}

TEST_F(DownloadCellsTest, TapsReachTheDelegateAfterTheSwitchFlipped) {
    auto view = VXDownloadAccessoryCellView_B::create();
    auto recorder = std::make_shared<Recorder>();
    // The local shared pointer keeps the recorder alive through both presses, whichever way the
    // view holds its delegate.
    view->delegate = recorder;
    view->setAccelerateEnabled(true);
    // Starts the switch from off, so that one action brings it to state 2. The switch reports
    // itself as button 1 and the download button as button 2.
    view->setAccelerate(false);
    view->btnAccelerate()->action();
    view->btnDownload()->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
    EXPECT_EQ(recorder->pressed, (std::vector<std::int32_t>{1, 2}));
    EXPECT_EQ(recorder->switchStateSeen, 2) << "the switch had flipped when the delegate heard";
}

TEST_F(DownloadCellsTest, TheCloudMarkMovesOnlyTheName) {
    for (bool tablet : {true, false}) {
        SCOPED_TRACE(tablet ? "tablet" : "phone");
        useDevice(tablet);
        auto cell = VXTableViewCellDownload_B::create("row");
        cell->setFrame({0, 0, tablet ? 700.0 : 320.0, tablet ? 86.0 : 48.0});
        cell->setAccessoryView(VXDownloadAccessoryCellView_B::create());
        cell->setName("片名.mp4");
        cell->setSize(std::string("10.0M/20.0M"));
        cell->setSpeed(std::string("100KB/s"));
        cell->setAcceleratedSpeed(std::string(""));
        cell->setProgress(0.5f, platform::Color::rgb255(141, 221, 64));
        cell->layoutIfNeeded();
        // The frames are copied before the mark is turned on, so they remain the reference for
        // each later layout of the same cell.
        const auto plainName = cell->textLabel()->frame();
        const auto plainBar = cell->prgDownload()->frame();
        const auto plainSize = cell->lblSize()->frame();
        EXPECT_DOUBLE_EQ(cell->lblSpeed()->frame().maxX(), plainBar.maxX()) << "no accelerated text";

        cell->setCloudStorage(true);
        cell->layoutIfNeeded();
        const double mark = cell->imageViewCloud()->frame().size.width;
        // With a mark of no width the checks below would measure nothing but the gap of 3.
        ASSERT_GT(mark, 0);
        EXPECT_DOUBLE_EQ(cell->imageViewCloud()->frame().minX(), plainName.minX());
        EXPECT_DOUBLE_EQ(cell->textLabel()->frame().minX(), plainName.minX() + mark + 3);
        // The name moves by the mark and the gap but shrinks by the mark alone. With a mark 20
        // wide it starts 23 further right and is 20 narrower, so its right edge ends 3 further
        // right.
        EXPECT_DOUBLE_EQ(cell->textLabel()->frame().size.width, plainName.size.width - mark);
        EXPECT_EQ(cell->prgDownload()->frame(), plainBar);
        EXPECT_DOUBLE_EQ(cell->lblSize()->frame().minX(), plainSize.minX());

        // An accelerated text puts the speed before it, both ending at the bar's right edge.
        cell->setAcceleratedSpeed(std::string("+50KB/s"));
        cell->layoutIfNeeded();
        EXPECT_DOUBLE_EQ(cell->lblAcceleratedSpeed()->frame().maxX(), plainBar.maxX());
        EXPECT_DOUBLE_EQ(cell->lblSpeed()->frame().maxX(), cell->lblAcceleratedSpeed()->frame().minX());

        cell->setCloudStorage(false);
        cell->layoutIfNeeded();
        EXPECT_EQ(cell->textLabel()->frame().minX(), plainName.minX());
    }
}

TEST_F(DownloadCellsTest, InEditModeTheBarFollowsTheEditingWidth) {
    useDevice(true);
    auto cell = VXTableViewCellDownload_B::create("row");
    cell->setFrame({0, 0, 700, 86});
    auto accessory = VXDownloadAccessoryCellView_B::create();
    // The switch makes the accessory wider than its editing width, so the bar must get a different
    // width in edit mode. The last check of this test relies on that.
    accessory->setAccelerateEnabled(true);
    cell->setAccessoryView(accessory);
    cell->setName("a");
    cell->layoutIfNeeded();
    const double browsing = cell->prgDownload()->frame().size.width;
    cell->setEditing(true, false);
    cell->layoutIfNeeded();
    const double imageRight = cell->imageView()->frame().maxX();
    // The room for the bar is the cell's width less the editing width, everything up to the
    // image's right edge, and 30 on either side. With an editing width of 72 and an image ending
    // at 60 it would be 700 - 72 - 60 - 60 = 508.
    EXPECT_DOUBLE_EQ(cell->prgDownload()->frame().size.width,
                     cell->bounds().size.width - accessory->editingWidth() - imageRight - 30 - 30);
    EXPECT_NE(cell->prgDownload()->frame().size.width, browsing);
}

TEST_F(DownloadCellsTest, FinishedRowsShowTheMarkBeforeTheName) {
    auto cell = VXTableViewCellDownloadFinished_B::create("done");
    cell->setFrame({0, 0, 700, 86});
    cell->textLabel()->setText("完成.mp4");
    cell->detailTextLabel()->setText("20.0M");
    cell->layoutIfNeeded();
    const auto plain = cell->textLabel()->frame();
    cell->setCloudStorage(true);
    cell->layoutIfNeeded();
    ASSERT_TRUE(cell->imageViewCloud());
    EXPECT_EQ(cell->imageViewCloud()->superview(), cell->contentView());
    const double mark = cell->imageViewCloud()->frame().size.width;
    EXPECT_DOUBLE_EQ(cell->textLabel()->frame().minX(), plain.minX() + mark + 3);
    // The detail text stays at the name's old left edge, so it ends up under the mark rather than
    // under the shifted name.
    EXPECT_DOUBLE_EQ(cell->detailTextLabel()->frame().minX(), plain.minX());
    cell->setCloudStorage(false);
    // Turning the mark off takes its view out of the content view at once; no layout pass is
    // needed for that.
    EXPECT_EQ(cell->imageViewCloud()->superview(), nullptr);
}

TEST_F(DownloadCellsTest, EditBarItemsFollowTheLoginAndKeepTheirLookWhenDisabled) {
    // Flexible spaces are written as 0, so a list shows both the buttons and the spacing around
    // them: 1 is the delete button and 2 the cloud store button.
    auto tags = [](const std::vector<std::shared_ptr<platform::BarButtonItem>>& items) {
        std::vector<long> out;
        for (const auto& item : items) out.push_back(item->isFlexibleSpace() ? 0 : item->tag());
        return out;
    };
    EXPECT_EQ(tags(VXDownloadEditToolbarItems::barItemsWithLoginSuccess(false)),
              (std::vector<long>{0, 1, 0}));
    const auto items = VXDownloadEditToolbarItems::barItemsWithLoginSuccess(true);
    EXPECT_EQ(tags(items), (std::vector<long>{0, 2, 0, 1, 0}));
    auto store = std::dynamic_pointer_cast<platform::Button>(items[1]->customView());
    ASSERT_TRUE(store);
    EXPECT_EQ(store->tag(), 2);
    // The current images follow the control's state, so reading them after disabling the button
    // shows what a disabled button really draws.
    store->setEnabled(false);
    EXPECT_TRUE(sameImage(store->currentBackgroundImage(), VXDownloadImage::addCloud(false)));
    EXPECT_TRUE(sameImage(store->currentImage(), VXDownloadImage::cloud()));
}

}  // namespace

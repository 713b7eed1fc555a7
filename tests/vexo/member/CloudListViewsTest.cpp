// The cloud storage list views: the space banner with its warnings, the store accessory's states, the
// captioned bar and the offered-file cell, shown together in a window (PNG to the test's home folder, or
// to $KESU_GALLERY_DIR).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/foundation/FileManager.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Window.h"
#include "tests/support/KesuTest.h"
#include "vexo/member/VXAddCloudAccessoryView.h"
#include "vexo/member/VXAddCloudAlterView.h"
#include "vexo/member/VXImageProgressView.h"
#include "vexo/uikit/VXImage.h"
#include "vexo/uikit/VXPlatformDeviceEnvironment.h"

using namespace vexo;

namespace {

class CloudListViewsTest : public KesuTest {
protected:
    void SetUp() override {
        KesuTest::SetUp();
        VXPlatformDeviceEnvironment::install();
    }
};

TEST_F(CloudListViewsTest, SpaceTextAndBarCountTheJustAddedFiles) {
    struct Case {
        float used, total, added;
        const char* text;
        float value;
    } cases[] = {
        {4, 10, 1, "可用空间5.00G/总空间10G", 0.5f}, {12, 10, 0, "可用空间0G/总空间10G", 1.0f},
        {10, 10, 0, "可用空间0G/总空间10G", 1.0f},   {0, 0, 0, "可用空间0G/总空间0G", 1.0f},
        {1, 10, 0, "可用空间9.00G/总空间10G", 0.1f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(VXAddCloudAlterView::spaceText(c.used, c.total, c.added), c.text);
        EXPECT_FLOAT_EQ(VXAddCloudAlterView::spaceValue(c.used, c.total, c.added), c.value);
    }

    auto banner = VXAddCloudAlterView::create({0, 0, 400, 40});
    EXPECT_FLOAT_EQ(banner->progress()->value(), 0.005f);
    banner->addFileSize(1073741824);
    banner->alterProgressWithUsed(4, 10);
    EXPECT_EQ(banner->progress()->label()->text(), "可用空间5.00G/总空间10G");
    EXPECT_FLOAT_EQ(banner->progress()->value(), 0.5f);
    banner->resetAddFileSize();
    banner->alterProgressWithUsed(4, 10);
    EXPECT_EQ(banner->progress()->label()->text(), "可用空间6.00G/总空间10G");
}

// The captioned bar fills its value's share in its colour; at 0 its 2-point outline still marks the left edge.
TEST_F(CloudListViewsTest, TheCaptionedBarDrawsItsShareAndAnEdgeAtZero) {
    const platform::Color fill = platform::Color::rgb255(200, 0, 0);
    for (float value : {0.0f, 0.5f}) {
        SCOPED_TRACE(value);
        auto bar = VXImageProgressView::create({0, 0, 100, 20}, value, "", fill, platform::Color::blueColor(), 1);
        auto picture = bar->snapshotImage();
        ASSERT_TRUE(picture);
        const auto edge = picture->pixelAt(0, 10);
        EXPECT_GT(edge.red(), 0.5);
        EXPECT_LT(edge.blue(), 0.5);
        const auto inside = picture->pixelAt(25, 10);
        EXPECT_EQ(inside.red() > 0.5, value > 0);
        const auto beyond = picture->pixelAt(75, 10);
        EXPECT_GT(beyond.blue(), 0.5) << "the empty part shows the background colour";
    }
}

TEST_F(CloudListViewsTest, OnlyTheLatestWarningsTimeOutRestoresTheSpaceMode) {
    auto banner = VXAddCloudAlterView::create({0, 0, 400, 40});
    banner->alterProgressWithUsed(4, 10);
    banner->alterMessage("空间不足", 3);
    EXPECT_TRUE(banner->isWarning());
    EXPECT_TRUE(banner->progress()->isHidden());
    EXPECT_EQ(banner->titleForState(platform::ControlStateNormal), "空间不足");
    advance(1);
    banner->alterMessage("再次不足", 3);
    advance(2);  // the first warning's time-out: only logged
    EXPECT_TRUE(banner->isWarning());
    advance(0.9);
    EXPECT_TRUE(banner->isWarning());
    advance(0.1);  // three seconds after the second
    EXPECT_FALSE(banner->isWarning());
    EXPECT_FALSE(banner->progress()->isHidden());
    EXPECT_EQ(banner->titleForState(platform::ControlStateNormal).value_or(""), "");
    EXPECT_EQ(banner->progress()->label()->text(), "可用空间6.00G/总空间10G");
}

TEST_F(CloudListViewsTest, LowBannersGiveTheBarTwentyPoints) {
    struct Case {
        double height;
        platform::Rect bar;
    } cases[] = {
        {30, {30, 5, 340, 20}},
        {15, {30, 0, 340, 20}},
        {60, {30, 12, 340, 36}},
    };
    for (const auto& c : cases) {
        auto banner = VXAddCloudAlterView::create({0, 0, 400, c.height});
        banner->layoutIfNeeded();
        EXPECT_EQ(banner->progress()->frame(), c.bar) << c.height;
    }
}

TEST_F(CloudListViewsTest, TheAccessoryShowsItsSixStatesAndIgnoresOthers) {
    auto view = VXAddCloudAccessoryView::create();
    EXPECT_EQ(view->frame().size, (platform::Size{100, 80}));
    struct Case {
        std::int32_t state;
        const char* text;
        std::shared_ptr<platform::Image> image;
    } cases[] = {
        {1, "正在寄存", VXImage::cloudUploading(1)}, {2, "寄存成功", VXImage::cloudStoreOk()},
        {3, "寄存失败", VXImage::cloudStoreFalse()}, {4, "空间不足", VXImage::cloudSpaceNotEnough()},
        {5, "寄存失败", VXImage::cloudStoreFalse()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        view->setAddCloudStatus(c.state);
        EXPECT_TRUE(view->btnAddCloud()->isHidden());
        EXPECT_FALSE(view->lblAddResult()->isHidden());
        EXPECT_EQ(view->lblAddResult()->text(), c.text);
        EXPECT_EQ(view->imgStatus()->isAnimating(), c.state == 1);
        ASSERT_TRUE(c.image);
        EXPECT_EQ(view->imgStatus()->image()->pngData(), c.image->pngData());
    }
    // From a state whose label no other value would give, so that a value taken as a state shows.
    view->setAddCloudStatus(2);
    for (std::int32_t other : {6, -1}) {
        view->setAddCloudStatus(other);
        EXPECT_EQ(view->lblAddResult()->text(), "寄存成功") << other;
        EXPECT_EQ(view->imgStatus()->image()->pngData(), VXImage::cloudStoreOk()->pngData()) << other;
    }
    view->setAddCloudStatus(0);
    EXPECT_FALSE(view->btnAddCloud()->isHidden());
    EXPECT_TRUE(view->lblAddResult()->isHidden());
    EXPECT_TRUE(view->imgStatus()->isHidden());

    struct Tapped : VXAddCloudAccessoryViewDelegate {
        std::vector<std::int32_t> rows;
        void addCloudAccessoryViewClick(VXAddCloudAccessoryView&, std::int32_t index) override {
            rows.push_back(index);
        }
    };
    auto tapped = std::make_shared<Tapped>();
    view->delegate = tapped;
    view->setCloudIndex(7);
    view->btnAddCloud()->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
    EXPECT_EQ(tapped->rows, std::vector<std::int32_t>{7});

    auto cell = VXAddCloudTableViewCell::create("offer");
    cell->setCloudStorage(true);
    EXPECT_GT(cell->imageViewCloud()->frame().size.width, 0);
    cell->setCloudStorage(false);
    EXPECT_EQ(cell->imageViewCloud()->frame().size, (platform::Size{0, 0}));
    EXPECT_EQ(cell->imageViewCloud()->superview(), cell->contentView());
    cell->setDownloadSize("1.0M", "2.0M");
    EXPECT_EQ(cell->detailTextLabel()->text(), "1.0M/2.0M");
}

TEST_F(CloudListViewsTest, TheViewsTogetherInAWindow) {
    auto window = platform::Window::create({0, 0, 768, 1024});
    window->setBackgroundColor(platform::Color::whiteColor());
    window->makeKeyAndVisible();
    auto space = VXAddCloudAlterView::create({20, 40, 600, 44});
    space->addFileSize(1073741824);
    space->alterProgressWithUsed(4, 10);
    window->addSubview(space);
    auto warning = VXAddCloudAlterView::create({20, 100, 600, 44});
    warning->alterMessage("添加云寄存失败，云寄存空间不足!", 3);
    window->addSubview(warning);
    auto strip = VXAddCloudStatusView::create({20, 160, 600, 6});
    window->addSubview(strip);
    for (std::int32_t state = 0; state <= 5; ++state) {
        auto accessory = VXAddCloudAccessoryView::create();
        accessory->setFrame({20.0 + 120 * state, 200, 100, 80});
        accessory->setAddCloudStatus(state);
        window->addSubview(accessory);
    }
    window->layoutIfNeeded();
    auto image = platform::Application::sharedApplication()->screenSnapshot(1.0);
    ASSERT_TRUE(image);
    const char* folder = std::getenv("KESU_GALLERY_DIR");
    const auto path =
        (std::filesystem::path(folder && *folder ? folder : home()) / "cloud-list-views.png").string();
    EXPECT_TRUE(platform::FileManager::writeToFile(image->pngData(), path, true));
    // The space banner's bar is drawn in its green over half its width.
    const auto bar =
        space->progress()->convertPointToView({space->progress()->bounds().size.width / 4, 10}, nullptr);
    const auto colour = image->pixelAt(static_cast<int>(bar.x), static_cast<int>(bar.y));
    EXPECT_GT(colour.green(), colour.red());
    window->setHidden(true);
}

}  // namespace

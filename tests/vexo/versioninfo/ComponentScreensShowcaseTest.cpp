// Builds the component's screens on the virtual 768 × 1024 tablet screen and again on a phone screen turned
// to landscape: a tab bar controller with seven tabs of plain and list screens in navigation controllers
// with bar buttons, a list of progress cells entering editing, the message panel with the success image
// fading on the virtual clock, an input alert answered by an injected return key, and the version page
// brought up by its notification. Snapshots are checked by pixels and by the view tree. The PNGs go to the
// test's home folder, or to $KESU_GALLERY_DIR when it is set.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "platform/foundation/FileManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Device.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/ProgressView.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TabBar.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "tests/support/KesuTest.h"
#include "vexo/uikit/GradientView.h"
#include "vexo/uikit/MBTabBarController.h"
#include "vexo/uikit/MBTabBarItem.h"
#include "vexo/uikit/RDProgressHUD.h"
#include "vexo/uikit/VXImage.h"
#include "vexo/uikit/VXInputAlertView.h"
#include "vexo/uikit/VXPlatformDeviceEnvironment.h"
#include "vexo/uikit/VXTableViewCell.h"
#include "vexo/uikit/VXTableViewController.h"
#include "vexo/uikit/VXViewController.h"
#include "vexo/versioninfo/VXInnerVersionInfoViewController.h"

using platform::Color;
using platform::Image;
using platform::InterfaceOrientation;
using platform::NavigationController;
using platform::Rect;
using namespace vexo;

namespace {

const Color kTint(0.1, 0.2, 0.5);

// A list of downloads shown with progress cells.
class DownloadsScreen : public VXTableViewController {
public:
    long tableViewNumberOfRowsInSection(platform::TableView&, long) override { return 6; }
    std::shared_ptr<platform::TableViewCell> tableViewCellForRowAtIndexPath(
        platform::TableView& table, const platform::IndexPath& path) override {
        auto cell = std::dynamic_pointer_cast<VXTableViewProgressCell>(
            table.dequeueReusableCellWithIdentifier("Progress"));
        if (!cell) cell = VXTableViewProgressCell::create(platform::TableViewCellStyle::Default, "Progress");
        cell->textLabel()->setText("movie-" + std::to_string(path.row) + ".mp4");
        cell->progressView()->setProgress(0.15 * static_cast<double>(path.row + 1));
        return cell;
    }
};

struct AnswerDelegate : platform::AlertViewDelegate {
    std::vector<long> clicked;
    void alertViewClickedButtonAtIndex(platform::AlertView&, long index) override {
        clicked.push_back(index);
    }
};

bool near(const Color& a, const Color& b, double tolerance = 0.03) {
    return std::abs(a.red() - b.red()) < tolerance && std::abs(a.green() - b.green()) < tolerance &&
           std::abs(a.blue() - b.blue()) < tolerance;
}

class ComponentScreensShowcaseTest : public KesuTest {
protected:
    void SetUp() override {
        KesuTest::SetUp();
        VXPlatformDeviceEnvironment::install();
        const char* folder = std::getenv("KESU_GALLERY_DIR");
        outputFolder = folder && *folder ? folder : home();
    }

    // Seven tabs: plain and list screens, each in a navigation controller with the component's buttons.
    void buildTabs() {
        tabs = MBTabBarController::create();
        tabs->setTabBarTintColor(kTint);
        tabs->setTabBarGradient(true);
        std::vector<std::shared_ptr<platform::ViewController>> screens;
        const char* titles[] = {"文件", "下载", "设置", "浏览", "云", "会员", "关于"};
        for (int i = 0; i < 7; ++i) {
            std::shared_ptr<platform::ViewController> screen;
            if (i == 1) {
                downloads = std::make_shared<DownloadsScreen>();
                screen = downloads;
            } else if (i % 2 == 0) {
                auto plain = VXViewController::create();
                plain->setRightButtonWithTitle("编辑", nullptr, [](platform::Control&, platform::Event*) {});
                screen = plain;
            } else {
                auto list = VXTableViewController::create();
                list->setLeftButtonWithTitle("返回", nullptr, [](platform::Control&, platform::Event*) {});
                screen = list;
            }
            screen->setTitle(titles[i]);
            auto navigation = NavigationController::create(screen);
            navigation->setTabBarItem(MBTabBarItem::create(titles[i], VXImage::tabbarFileManager(false),
                                                           VXImage::tabbarFileManager(true), i));
            screens.push_back(navigation);
        }
        tabs->setViewControllers(screens);
        window = platform::Window::create(platform::Screen::mainScreen()->bounds());
        window->setRootViewController(tabs);
        window->makeKeyAndVisible();
        window->layoutIfNeeded();
        advance(1);
        for (auto& screen : screens) {
            auto top = std::static_pointer_cast<NavigationController>(screen)->topViewController();
            top->view()->setBackgroundColor(Color::whiteColor());
        }
    }

    std::shared_ptr<Image> snapshot(const std::string& name) {
        window->layoutIfNeeded();
        auto image = platform::Application::sharedApplication()->screenSnapshot(1.0);
        EXPECT_TRUE(image);
        if (!image) return nullptr;
        const std::string path = (std::filesystem::path(outputFolder) / name).string();
        EXPECT_TRUE(platform::FileManager::writeToFile(image->pngData(), path, true)) << path;
        return image;
    }

    std::shared_ptr<NavigationController> selectedNavigation() {
        return std::dynamic_pointer_cast<NavigationController>(tabs->selectedViewController());
    }

    // The bar shows the component's image tiled to `size` as its background, and the title label is there.
    void checkBar(const std::shared_ptr<Image>& shot, platform::Size size) {
        auto navigation = selectedNavigation();
        ASSERT_TRUE(navigation);
        auto bar = navigation->navigationBar();
        auto background = bar->backgroundImageForBarMetrics(platform::BarMetrics::Default);
        ASSERT_TRUE(background);
        EXPECT_EQ(background->size(), size);
        auto top = navigation->topViewController();
        auto title = std::dynamic_pointer_cast<platform::Label>(top->navigationItem()->titleView());
        ASSERT_TRUE(title);
        EXPECT_EQ(title->text(), top->title());
        // Pixels of the bar away from its buttons and title are the background's, which repeats the tile.
        auto tile = VXImage::navigationBarBackground();
        const double tileWidth = tile->size().width;
        for (const platform::Point p : {platform::Point{100, 6}, platform::Point{100 + tileWidth, 6}}) {
            EXPECT_TRUE(
                near(background->pixelAt(int(p.x), int(p.y)), tile->pixelAt(100 % int(tileWidth), 6)));
            const platform::Point inWindow = bar->convertPointToView(p, nullptr);
            EXPECT_TRUE(near(shot->pixelAt(int(inWindow.x), int(inWindow.y)),
                             background->pixelAt(int(p.x), int(p.y))))
                << p.x;
        }
    }

    std::shared_ptr<MBTabBarController> tabs;
    std::shared_ptr<DownloadsScreen> downloads;
    std::shared_ptr<platform::Window> window;
    std::string outputFolder;
};

}  // namespace

TEST_F(ComponentScreensShowcaseTest, TabletScreens) {
    buildTabs();
    EXPECT_EQ(tabs->tabBar()->items().size(), 7u);
    auto shot = snapshot("screens-tablet-tabs.png");
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->pixelWidth(), 768);
    checkBar(shot, {768, 44});

    // Tapping the second tab shows the download list; it enters editing and the bars move left.
    auto bar = tabs->tabBar();
    const Rect second = bar->buttonForItem(bar->items()[1].get())
                            ->convertRectToView(bar->buttonForItem(bar->items()[1].get())->bounds(), nullptr);
    window->tap({second.x() + second.width() / 2, second.y() + second.height() / 2});
    advance(1);
    ASSERT_EQ(tabs->selectedIndex(), 1);
    downloads->setEditing(true, false);
    window->layoutIfNeeded();
    advance(1);
    auto editing = snapshot("screens-tablet-downloads-editing.png");
    checkBar(editing, {768, 44});
    int cells = 0;
    for (long row = 0; row < 6; ++row) {
        auto cell = std::dynamic_pointer_cast<VXTableViewProgressCell>(
            downloads->tableView()->cellForRowAtIndexPath({0, row}));
        if (!cell) continue;
        ++cells;
        EXPECT_EQ(cell->progressView()->frame().x(), 490) << row;
    }
    EXPECT_GT(cells, 0);

    // The message panel with the success image, then its fade on the virtual clock.
    auto hud = RDProgressHUD::sharedRDProgressHUD();
    hud->setDoneVisibleDuration(3.0);
    hud->showMsg("已保存", tabs->view(), true);
    auto panel = snapshot("screens-tablet-message.png");
    const Rect box = hud->convertRectToView(hud->boxRect(), nullptr);
    const Color inside = panel->pixelAt(int(box.x()) + 3, int(box.y() + box.height() / 2));
    EXPECT_NEAR(inside.red(), 0.15, 0.03) << "black at 0.85 over the white screen";
    EXPECT_FALSE(hud->completeImageView()->isHidden());
    advance(2.5);
    EXPECT_FALSE(hud->isHidden());
    advance(0.6);  // the fade-out begins
    EXPECT_FALSE(hud->isHidden());
    advance(2.5);
    EXPECT_TRUE(hud->isHidden());

    // An input alert answered by the return key.
    auto delegate = std::make_shared<AnswerDelegate>();
    auto alert = VXInputAlertView::create("重命名", "新的名字", delegate);
    alert->show();
    alert->textField()->insertText("假期.mp4");
    snapshot("screens-tablet-input-alert.png");
    EXPECT_TRUE(alert->textField()->returnKey());
    advance(1);
    EXPECT_EQ(delegate->clicked, (std::vector<long>{alert->firstOtherButtonIndex()}));
    EXPECT_FALSE(alert->isVisible());

    // The version page from its notification.
    VXInnerVersionInfoViewController::initialize();
    platform::NotificationCenter::defaultCenter()->postNotificationName(VXNoti_ShowVersionInfo);
    advance(1);
    auto presented = std::dynamic_pointer_cast<NavigationController>(tabs->presentedViewController());
    ASSERT_TRUE(presented);
    auto page = std::dynamic_pointer_cast<VXInnerVersionInfoViewController>(presented->topViewController());
    ASSERT_TRUE(page);
    window->layoutIfNeeded();
    snapshot("screens-tablet-version.png");
    auto firstRow = page->tableView()->cellForRowAtIndexPath({0, 0});
    ASSERT_TRUE(firstRow);
    EXPECT_NE(firstRow->textLabel()->text().find("0.0.1.3"), std::string::npos);
}

TEST_F(ComponentScreensShowcaseTest, PhoneScreensInLandscape) {
    platform::Device::currentDevice()->setUserInterfaceIdiom(platform::UserInterfaceIdiom::Phone);
    platform::Screen::mainScreen()->setSize({320, 480});
    buildTabs();
    tabs->setSelectedIndex(5);  // the sixth tab, behind the overflow tab on a phone
    advance(1);
    ASSERT_TRUE(platform::ViewController::rotateWindow(*window, InterfaceOrientation::LandscapeRight, 0.1));
    advance(1);
    auto shot = snapshot("screens-phone-landscape.png");
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->pixelWidth(), 320);  // the screen keeps its portrait pixels; the interface turned
    EXPECT_EQ(tabs->view()->bounds().width(), 480);
    // The list screen under the sixth tab re-tiled its bar to the landscape navigation-bar size.
    checkBar(shot, {480, 32});

    // The arrow sits under the fifth of five tab places.
    const double w = 480.0 / 5;
    EXPECT_EQ(tabs->pos(), int(5 * w - w / 2));
    auto arrow = tabs->arrow();
    EXPECT_EQ(arrow->center().x, tabs->pos());
    EXPECT_EQ(arrow->alpha(), 1.0);
    const platform::Point tip = arrow->convertPointToView({7, 5}, nullptr);
    const platform::Point beside = arrow->convertPointToView({-20, 5}, nullptr);
    EXPECT_TRUE(near(shot->pixelAt(int(tip.x), int(tip.y)), kTint)) << "the arrow in the tint";
    EXPECT_FALSE(near(shot->pixelAt(int(beside.x), int(beside.y)), kTint)) << "the glossy bar beside it";
}

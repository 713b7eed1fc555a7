// The component's tab bar: the gradient under the buttons, the arrow's position on phones (the overflow
// tab, nothing selected) and tablets, the arrow moving only after rotation, rotation under the orientation
// lock with a screen that decides for itself, the items' own images, and the gradient and arrow drawing.
#include <gtest/gtest.h>

#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Button.h"
#include "platform/ui/Device.h"
#include "platform/ui/Image.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TabBar.h"
#include "platform/ui/Window.h"
#include "tests/support/KesuTest.h"
#include "vexo/uikit/GradientView.h"
#include "vexo/uikit/MBTabBarController.h"
#include "vexo/uikit/MBTabBarItem.h"
#include "vexo/uikit/VXPlatformDeviceEnvironment.h"
#include "vexo/uikit/VXViewController.h"

using platform::Color;
using platform::InterfaceOrientation;
using platform::Rect;
using namespace vexo;

namespace {

// A screen with its own rotation rule (landscape only), as the player screens have.
class OwnRuleScreen : public VXViewController {
public:
    bool decidesOwnRotation() const override { return true; }
    bool shouldAutorotateToInterfaceOrientation(InterfaceOrientation o) override {
        return platform::isLandscape(o);
    }
};

// A screen that counts how often it hears that the interface turned.
class RotationCountingScreen : public VXViewController {
public:
    void didRotateFromInterfaceOrientation(InterfaceOrientation from) override {
        VXViewController::didRotateFromInterfaceOrientation(from);
        ++rotations;
    }
    int rotations = 0;
};

class TabBarTest : public KesuTest {
protected:
    void SetUp() override {
        KesuTest::SetUp();
        VXPlatformDeviceEnvironment::install();
    }
    void usePhone() {
        platform::Device::currentDevice()->setUserInterfaceIdiom(platform::UserInterfaceIdiom::Phone);
        platform::Screen::mainScreen()->setSize({320, 480});
    }
    std::shared_ptr<MBTabBarController> showTabs(size_t count) {
        tabs = MBTabBarController::create();
        std::vector<std::shared_ptr<platform::ViewController>> screens;
        for (size_t i = 0; i < count; ++i) {
            auto screen = VXViewController::create();
            screen->setTitle("Tab " + std::to_string(i));
            screens.push_back(platform::NavigationController::create(screen));
        }
        tabs->setViewControllers(screens);
        window = platform::Window::create(platform::Screen::mainScreen()->bounds());
        window->setRootViewController(tabs);
        window->makeKeyAndVisible();
        window->layoutIfNeeded();
        advance(1);
        return tabs;
    }
    std::shared_ptr<MBTabBarController> tabs;
    std::shared_ptr<platform::Window> window;
};

bool near(const Color& a, const Color& b) {
    return std::abs(a.red() - b.red()) < 0.02 && std::abs(a.green() - b.green()) < 0.02 &&
           std::abs(a.blue() - b.blue()) < 0.02 && std::abs(a.alpha() - b.alpha()) < 0.02;
}

}  // namespace

TEST_F(TabBarTest, GradientLiesUnderTheButtonsAndTheArrowOnTheTopEdge) {
    showTabs(3);
    auto bar = tabs->tabBar();
    ASSERT_TRUE(tabs->gradientView());
    EXPECT_TRUE(tabs->gradientView()->gradient()) << "glossy until the controller is told otherwise";
    EXPECT_EQ(bar->subviews().front(), tabs->gradientView());
    EXPECT_EQ(tabs->gradientView()->frame(), Rect(0, 0, tabs->view()->bounds().width(), 49));
    EXPECT_EQ(tabs->gradientView()->autoresizingMask(), unsigned(platform::FlexibleWidth));
    ASSERT_TRUE(tabs->arrow());
    EXPECT_EQ(tabs->arrow()->superview(), bar);
    EXPECT_EQ(tabs->arrow()->frame().y(), 0);
    tabs->setTabBarTintColor(Color(0.2, 0.3, 0.6));
    EXPECT_EQ(tabs->gradientView()->tintColor(), Color(0.2, 0.3, 0.6));
    EXPECT_EQ(tabs->arrow()->tintColor(), Color(0.2, 0.3, 0.6));
    tabs->setTabBarGradient(false);
    EXPECT_FALSE(tabs->gradientView()->gradient());
    tabs->setTabBarGradient(true);
    EXPECT_TRUE(tabs->gradientView()->gradient());
    tabs->setArrowHidden(true);
    EXPECT_EQ(tabs->arrow()->alpha(), 0.0);
    tabs->setArrowHidden(false);
    EXPECT_EQ(tabs->arrow()->alpha(), 1.0);
}

TEST_F(TabBarTest, AColourSetBeforeTheViewLoadsTintsTheArrowButNotTheGradient) {
    tabs = MBTabBarController::create();
    tabs->setTabBarTintColor(Color(0.2, 0.3, 0.6));
    tabs->view();
    ASSERT_TRUE(tabs->gradientView() && tabs->arrow());
    EXPECT_EQ(tabs->gradientView()->tintColor(), Color::blackColor());
    EXPECT_EQ(tabs->arrow()->tintColor(), Color(0.2, 0.3, 0.6));
    EXPECT_EQ(tabs->tabBarTintColor(), std::optional<Color>(Color(0.2, 0.3, 0.6)));
}

TEST_F(TabBarTest, ArrowOnAPhone) {
    usePhone();
    showTabs(7);
    tabs->setSelectedIndex(5);  // the sixth tab
    tabs->calculateArrowPos();
    tabs->moveArrow(false);
    const double w = 320.0 / 5;
    EXPECT_EQ(tabs->pos(), int(5 * w - w / 2)) << "under the fifth (overflow) tab";
    EXPECT_EQ(tabs->arrow()->center().x, tabs->pos());

    tabs->setSelectedIndex(1);
    tabs->calculateArrowPos();
    EXPECT_EQ(tabs->pos(), int(2 * w - w / 2));
}

TEST_F(TabBarTest, NothingSelectedWithFewTabsPutsTheArrowOffTheBar) {
    usePhone();
    tabs = MBTabBarController::create();
    tabs->view();
    std::vector<std::shared_ptr<platform::TabBarItem>> items;
    for (int i = 0; i < 4; ++i) items.push_back(MBTabBarItem::create("t", nullptr, i));
    tabs->tabBar()->setItems(items);
    ASSERT_EQ(tabs->selectedIndex(), -1);
    tabs->calculateArrowPos();
    tabs->moveArrow(false);
    EXPECT_GT(tabs->arrow()->frame().x(), tabs->tabBar()->bounds().width());
}

TEST_F(TabBarTest, OnATabletOnlyTheFlagIsSet) {
    showTabs(5);
    tabs->setArrowHidden(false);
    const int before = tabs->pos();
    tabs->calculateArrowPos();
    EXPECT_TRUE(tabs->arrowHidden());
    EXPECT_EQ(tabs->arrow()->alpha(), 1.0);
    EXPECT_EQ(tabs->pos(), before);
}

TEST_F(TabBarTest, ArrowMovesOnlyAfterRotation) {
    usePhone();
    showTabs(3);
    tabs->setSelectedIndex(2);
    const double before = tabs->arrow()->center().x;
    advance(1);
    EXPECT_EQ(tabs->arrow()->center().x, before) << "selecting does not move it";
    ASSERT_TRUE(platform::ViewController::rotateWindow(*window, InterfaceOrientation::LandscapeRight, 0.1));
    advance(1);
    const double w = tabs->view()->bounds().width() / 3;
    EXPECT_EQ(tabs->view()->bounds().width(), 480);
    EXPECT_EQ(tabs->arrow()->center().x, int(3 * w - w / 2));
}

TEST_F(TabBarTest, TheSelectedScreenHearsOfATurnOnce) {
    usePhone();
    showTabs(2);
    auto navigation = std::static_pointer_cast<platform::NavigationController>(tabs->viewControllers()[1]);
    auto counting = std::make_shared<RotationCountingScreen>();
    navigation->pushViewController(counting, false);
    tabs->setSelectedIndex(1);
    advance(1);
    ASSERT_TRUE(platform::ViewController::rotateWindow(*window, InterfaceOrientation::LandscapeRight, 0.1));
    advance(1);
    EXPECT_EQ(counting->rotations, 1);
}

TEST_F(TabBarTest, OrientationLockSparesScreensWithTheirOwnRule) {
    platform::UserDefaults::standardUserDefaults()->setBool(true, "lockOrientation");
    showTabs(2);
    EXPECT_FALSE(tabs->shouldAutorotateToInterfaceOrientation(InterfaceOrientation::LandscapeLeft));
    EXPECT_FALSE(tabs->shouldAutorotateToInterfaceOrientation(InterfaceOrientation::Portrait));

    auto navigation = std::static_pointer_cast<platform::NavigationController>(tabs->viewControllers()[1]);
    navigation->pushViewController(std::make_shared<OwnRuleScreen>(), false);
    tabs->setSelectedIndex(1);
    advance(1);
    EXPECT_TRUE(tabs->shouldAutorotateToInterfaceOrientation(InterfaceOrientation::LandscapeLeft));
    EXPECT_FALSE(tabs->shouldAutorotateToInterfaceOrientation(InterfaceOrientation::Portrait));
}

TEST_F(TabBarTest, ItemsCarryTheirOwnImages) {
    auto unselected = platform::Image::blank(30, 30), selected = platform::Image::blank(30, 30);
    auto item = MBTabBarItem::create("Files", unselected, selected, 3);
    EXPECT_EQ(item->tag(), 3);
    EXPECT_EQ(item->unselectedImage(), unselected);
    EXPECT_EQ(item->selectedImage(), selected);
    auto bar = platform::TabBar::create(Rect(0, 0, 320, 49));
    bar->setItems({item});
    auto button = bar->buttonForItem(item.get());
    ASSERT_TRUE(button);
    EXPECT_EQ(button->imageForState(platform::ControlStateNormal), unselected);
    EXPECT_EQ(button->imageForState(platform::ControlStateSelected), selected);
}

TEST_F(TabBarTest, GradientAndArrowDrawing) {
    const Color tint(0.1, 0.2, 0.5);
    auto flat = GradientView::create(Rect(0, 0, 40, 40));
    flat->setTintColor(tint);
    flat->setGradient(false);
    auto flatShot = flat->snapshotImage();
    for (int y : {0, 5, 19, 30, 39}) EXPECT_TRUE(near(flatShot->pixelAt(20, y), tint)) << y;

    auto glossy = GradientView::create(Rect(0, 0, 40, 40));
    glossy->setTintColor(tint);
    auto shot = glossy->snapshotImage();
    EXPECT_TRUE(near(shot->pixelAt(20, 0), tint)) << "the top line";
    EXPECT_GT(shot->pixelAt(20, 3).red(), tint.red() + 0.15) << "gloss near the top";
    EXPECT_GT(shot->pixelAt(20, 3).red(), shot->pixelAt(20, 17).red()) << "fading downwards";
    EXPECT_TRUE(near(shot->pixelAt(20, 30), tint)) << "the lower half is flat";

    auto arrow = ArrowView::create(Rect(0, 0, 14, 7));
    arrow->setTintColor(tint);
    auto arrowShot = arrow->snapshotImage();
    EXPECT_TRUE(near(arrowShot->pixelAt(7, 5), tint));
    EXPECT_EQ(arrowShot->pixelAt(1, 1).alpha(), 0) << "outside the triangle is clear";
    EXPECT_EQ(arrowShot->pixelAt(12, 1).alpha(), 0);
}

// The curved fan menu in a window on the virtual clock: which touches it takes, the unfold and fold
// sequences with their animation ends, selection by release distance, the central button's index, the
// blow-up's busy time, sides and rotation, and pictures of the folded, unfolded and landscape menu.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "kit/ArcFanMenu.h"
#include "platform/ui/Application.h"
#include "platform/ui/Image.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Touch.h"
#include "platform/ui/Window.h"
#include "tests/support/KesuTest.h"

namespace {

using platform::Point;

struct Recorder : kit::ArcFanMenuDelegate {
    std::vector<long> indexes;
    void arcFanMenuDidSelectIndex(kit::ArcFanMenu&, long index) override { indexes.push_back(index); }
};

class ArcFanMenuTest : public KesuTest {
protected:
    void SetUp() override {
        KesuTest::SetUp();
        window = platform::Window::create(platform::Screen::mainScreen()->bounds());
        window->makeKeyAndVisible();
        container = platform::View::create({0, 20, 768, 1004});
        container->setBackgroundColor(platform::Color::whiteColor());
        window->addSubview(container);
    }
    void TearDown() override {
        window->setHidden(true);
        window.reset();
        KesuTest::TearDown();
    }
    static kit::ArcFanMenu::Items makeItems(int count) {
        kit::ArcFanMenu::Items items;
        for (int i = 0; i < count; ++i)
            items.push_back(kit::ArcFanMenuItem::create(
                platform::Image::imageNamed("PathResources.bundle/Images/mainmenuitem_main.png"), nullptr,
                platform::Image::imageNamed("PathResources.bundle/Images/mainmenuitem_main_content.png"),
                nullptr));
        return items;
    }
    std::shared_ptr<kit::ArcFanMenu> makeMenu(int side) {
        items = makeItems(5);
        auto menu = kit::ArcFanMenu::create({0, 0, 768, 1004}, items, side);
        menu->setDelegate(recorder);
        container->addSubview(menu);
        return menu;
    }
    // Lets time pass in small steps, as a repeating timer sees it on a running device.
    void run(double seconds) {
        for (double t = 0; t < seconds; t += 0.01) advance(0.01);
    }
    Point inWindow(const platform::View& view, Point p) { return view.convertPointToView(p, nullptr); }
    // A finger down on one point of the menu and up on another.
    void press(const kit::ArcFanMenu& menu, Point down, Point up) {
        window->injectTouch(1, platform::TouchPhase::Began, inWindow(menu, down));
        window->injectTouch(1, platform::TouchPhase::Ended, inWindow(menu, up));
        advance(0.01);
    }
    void writePicture(const std::shared_ptr<platform::View>& view, const std::string& name) {
        std::filesystem::create_directories(KESU_KIT_SNAPSHOT_DIR);
        EXPECT_TRUE(view->writeSnapshotPNG(std::string(KESU_KIT_SNAPSHOT_DIR) + "/" + name));
    }

    std::shared_ptr<platform::Window> window;
    std::shared_ptr<platform::View> container;
    kit::ArcFanMenu::Items items;
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
};

TEST_F(ArcFanMenuTest, TouchesOutsideItsButtonsPassThrough) {
    auto menu = makeMenu(1);
    const Point start = menu->startPoint();
    EXPECT_EQ(start, (Point{742, 978.5}));
    EXPECT_EQ(menu->addButton()->tag(), 1005);
    EXPECT_EQ(menu->addButton()->autoresizingMask(), 9u);
    struct Case {
        const char* state;
        Point p;
        bool inside;
    };
    menu->setExpanding(true);
    const bool whileAnimating = menu->pointInside(start, nullptr);
    run(1);
    const Case unfolded[] = {{"unfolded centre", start, true},
                             {"unfolded item", items[2]->endPoint, true},
                             {"unfolded elsewhere", {100, 100}, false}};
    for (const Case& c : unfolded) EXPECT_EQ(menu->pointInside(c.p, nullptr), c.inside) << c.state;
    EXPECT_FALSE(whileAnimating);
    menu->setExpanding(false);
    run(1);
    const Case folded[] = {{"folded centre", start, true}, {"folded item place", items[2]->endPoint, false}};
    for (const Case& c : folded) EXPECT_EQ(menu->pointInside(c.p, nullptr), c.inside) << c.state;

    // Any side but the two corners builds nothing.
    auto nothing = kit::ArcFanMenu::create({0, 0, 768, 1004}, makeItems(5), 2);
    EXPECT_FALSE(nothing->addButton());
    EXPECT_TRUE(nothing->subviews().empty());
    EXPECT_FALSE(nothing->pointInside({742, 978.5}, nullptr));
}

TEST_F(ArcFanMenuTest, UnfoldingAndFoldingRunItemByItemAndIgnoreTouchesMeanwhile) {
    auto menu = makeMenu(1);
    writePicture(container, "arcfan-folded.png");
    const Point start = menu->startPoint();
    press(*menu, start, start);
    EXPECT_TRUE(menu->isExpanding());
    EXPECT_TRUE(menu->isAnimating());
    // The items leave one tick (0.026 s) apart.
    EXPECT_TRUE(items[0]->isHidden());
    advance(0.02);
    EXPECT_FALSE(items[0]->isHidden());
    EXPECT_TRUE(items[4]->isHidden());
    press(*menu, start, start);  // ignored while unfolding
    EXPECT_TRUE(menu->isExpanding());
    run(0.8);
    EXPECT_FALSE(menu->isAnimating());
    for (int i = 0; i < 5; ++i) {
        EXPECT_FALSE(items[i]->isHidden()) << i;
        EXPECT_EQ(items[i]->center(), items[i]->endPoint) << i;
        EXPECT_EQ(items[i]->tag(), 1000 + i);
    }
    // On the right the quarter circle opens from straight up to the left.
    EXPECT_NEAR(items[0]->endPoint.x, start.x, 1e-9);
    EXPECT_NEAR(items[0]->endPoint.y, start.y - 135, 1e-9);
    EXPECT_NEAR(items[4]->endPoint.x, start.x - 135, 1e-9);
    EXPECT_NEAR(items[2]->farPoint.y, start.y - 155 * std::cos(M_PI / 4), 1e-9);
    writePicture(container, "arcfan-unfolded.png");

    press(*menu, start, start);
    EXPECT_FALSE(menu->isExpanding());
    std::vector<int> hiddenOrder;
    for (int step = 0; step < 100 && hiddenOrder.size() < 5; ++step) {
        advance(0.01);
        for (int i = 4; i >= 0; --i)
            if (items[i]->isHidden() &&
                std::find(hiddenOrder.begin(), hiddenOrder.end(), i) == hiddenOrder.end())
                hiddenOrder.push_back(i);
    }
    EXPECT_EQ(hiddenOrder, (std::vector<int>{4, 3, 2, 1, 0}));
    run(0.1);
    EXPECT_FALSE(menu->isAnimating());
    EXPECT_EQ(items[3]->center(), start);
    EXPECT_TRUE(recorder->indexes.empty()) << "toggling reports nothing";
}

TEST_F(ArcFanMenuTest, AReleaseWithinTwiceAnItemsSizeSelectsIt) {
    auto menu = makeMenu(0);
    EXPECT_EQ(menu->startPoint(), (Point{27.5, 978.5}));
    menu->setExpanding(true);
    run(1);
    auto& item = *items[1];
    const double w = item.bounds().width();
    ASSERT_GT(w, 0);
    struct Case {
        double dx;
        bool selects;
    };
    // Half the item's width beside its edge is the limit.
    const Case cases[] = {{0, true}, {w - 0.5, true}, {-(w - 0.5), true}, {w + 1, false}, {-(w + 1), false}};
    for (const Case& c : cases) {
        recorder->indexes.clear();
        const Point at = item.endPoint;
        press(*menu, at, {at.x + c.dx, at.y});
        EXPECT_EQ(recorder->indexes, c.selects ? std::vector<long>{1} : std::vector<long>{}) << c.dx;
        if (c.selects) {
            // The blow-up keeps the menu busy for 0.3 s and ends through its did-stop callback.
            EXPECT_TRUE(menu->isAnimating());
            EXPECT_TRUE(item.layer().animationForKey("blowup"));
            run(0.35);
            EXPECT_FALSE(menu->isAnimating()) << c.dx;
        }
    }
    // The central button reports the number of items; the menu stays open after a selection.
    recorder->indexes.clear();
    const Point centre = menu->startPoint();
    window->injectTouch(2, platform::TouchPhase::Began, inWindow(*menu, centre));
    run(1);  // the touch folds the menu; the release comes once it has settled
    window->injectTouch(2, platform::TouchPhase::Ended, inWindow(*menu, centre));
    EXPECT_EQ(recorder->indexes, std::vector<long>{5});
}

TEST_F(ArcFanMenuTest, RotationAndSideChangesMoveTheCornerAndNewItemsFollowTheSide) {
    auto menu = makeMenu(1);
    auto back = platform::View::create();
    menu->setBackView(back);
    menu->setExpanding(true);
    run(1);
    EXPECT_FALSE(back->isHidden());
    // Landscape, as an owner following the screen would lay the menu out.
    menu->setFrame({0, 0, 1024, 748});
    platform::Application::sharedApplication()->setStatusBarOrientation(
        platform::InterfaceOrientation::LandscapeLeft);
    advance(0.1);
    EXPECT_EQ(menu->startPoint(), (Point{998, 722.5}));
    EXPECT_EQ(back->frame(), platform::Rect(1024 - 180, 748 - 180, 180, 180));
    EXPECT_EQ(items[4]->center(), items[4]->endPoint);
    EXPECT_NEAR(items[4]->endPoint.x, 998 - 135, 1e-9);
    container->setFrame({0, 20, 1024, 748});
    writePicture(container, "arcfan-landscape.png");

    menu->changleMenuLocation(0);
    EXPECT_EQ(menu->addButton()->autoresizingMask(), 12u);
    EXPECT_EQ(menu->addButton()->center(), menu->startPoint());
    menu->onAppRotaion();
    EXPECT_EQ(menu->startPoint(), (Point{27.5, 722.5}));
    EXPECT_EQ(back->frame(), platform::Rect(0, 748 - 180, 180, 180));

    // New items on the right side unfold into the screen, not off its edge.
    menu->changleMenuLocation(1);
    auto fresh = makeItems(5);
    menu->setMenusArray(fresh);
    EXPECT_EQ(fresh[3]->tag(), 1003);
    EXPECT_FALSE(fresh[3]->isHidden());
    for (const auto& item : fresh) EXPECT_LE(item->endPoint.x, menu->startPoint().x);
    EXPECT_LT(fresh[4]->endPoint.x, menu->startPoint().x - 100);
}

}  // namespace

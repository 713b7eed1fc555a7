#include "platform/foundation/Bundle.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Device.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TabBar.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/TabBarItem.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/ViewAnimation.h"
#include "platform/ui/ViewController.h"
#include "tests/platform/ui/controllers/UiFixture.h"

using namespace platform;

namespace {

struct Recording : ViewController {
    Recording(std::string name, std::vector<std::string>* log) : name(std::move(name)), log(log) {
        setTitle(this->name);
    }
    std::string name;
    std::vector<std::string>* log;
    bool landscapeAllowed = true;
    void add(const std::string& what) { log->push_back(name + " " + what); }
    void loadView() override {
        add("loadView");
        ViewController::loadView();
    }
    void viewDidLoad() override { add("viewDidLoad"); }
    void viewDidUnload() override { add("viewDidUnload"); }
    void viewWillAppear(bool) override { add("willAppear"); }
    void viewDidAppear(bool) override { add("didAppear"); }
    void viewWillDisappear(bool) override { add("willDisappear"); }
    void viewDidDisappear(bool) override { add("didDisappear"); }
    bool shouldAutorotateToInterfaceOrientation(InterfaceOrientation o) override {
        return landscapeAllowed || !isLandscape(o);
    }
    void willRotateToInterfaceOrientation(InterfaceOrientation, double) override { add("willRotate"); }
    void willAnimateRotationToInterfaceOrientation(InterfaceOrientation, double) override {
        add("willAnimate");
    }
    void didRotateFromInterfaceOrientation(InterfaceOrientation) override { add("didRotate"); }
};

struct NavLog : NavigationControllerDelegate {
    std::vector<std::string>* log = nullptr;
    void navigationControllerWillShowViewController(NavigationController&, ViewController& vc,
                                                    bool) override {
        log->push_back("willShow " + vc.title());
    }
    void navigationControllerDidShowViewController(NavigationController&, ViewController& vc, bool) override {
        log->push_back("didShow " + vc.title());
    }
};

Point centerInWindow(const View& v) { return v.convertPointToView(v.bounds().center(), nullptr); }

}  // namespace

class ViewControllerTest : public UiTest {
protected:
    std::shared_ptr<Recording> make(const std::string& name) {
        return std::make_shared<Recording>(name, &log);
    }
};

TEST_F(ViewControllerTest, NavigationPushPopAndPresentKeepTheAppearanceOrder) {
    auto a = make("A"), b = make("B"), c = make("C");
    auto nav = NavigationController::create(a);
    auto navLog = std::make_shared<NavLog>();
    navLog->log = &log;
    nav->setDelegate(navLog);
    window->setRootViewController(nav);
    EXPECT_EQ(log, (std::vector<std::string>{"A loadView", "A viewDidLoad", "A willAppear", "A didAppear"}));
    EXPECT_EQ(a->view()->frame(), Rect(0, 0, 768, 1004 - 44)) << "under the bar, above the hidden toolbar";

    log.clear();
    nav->pushViewController(b, true);
    EXPECT_EQ(log, (std::vector<std::string>{"B loadView", "B viewDidLoad", "willShow B", "A willDisappear",
                                             "B willAppear"}));
    advance(1);
    EXPECT_EQ(log, (std::vector<std::string>{"B loadView", "B viewDidLoad", "willShow B", "A willDisappear",
                                             "B willAppear", "A didDisappear", "B didAppear", "didShow B"}));
    EXPECT_EQ(b->navigationController(), nav);
    ASSERT_TRUE(nav->navigationBar()->backButton());
    EXPECT_EQ(nav->navigationBar()->backButton()->titleForState(ControlStateNormal), "A");
    EXPECT_EQ(nav->navigationBar()->titleLabel()->text(), "B");

    // Full-screen presentation covers the navigation controller, which passes the calls to its top.
    log.clear();
    nav->pushViewController(c, false);
    log.clear();
    auto modal = make("M");
    c->presentViewController(modal, false);
    EXPECT_EQ(log, (std::vector<std::string>{"M loadView", "M viewDidLoad", "M willAppear", "C willDisappear",
                                             "M didAppear", "C didDisappear"}));
    EXPECT_EQ(modal->presentingViewController(), nav);
    EXPECT_EQ(c->presentedViewController(), modal);
    EXPECT_EQ(nav->visibleViewController(), modal);
    log.clear();
    bool completed = false;
    modal->dismissViewControllerAnimated(true, [&] { completed = true; });
    EXPECT_FALSE(completed);
    advance(1);
    EXPECT_TRUE(completed);
    EXPECT_EQ(log,
              (std::vector<std::string>{"M willDisappear", "C willAppear", "M didDisappear", "C didAppear"}));
    EXPECT_FALSE(nav->presentedViewController());

    // The back button pops as a user would; pop to root pops the rest.
    log.clear();
    window->tap(centerInWindow(*nav->navigationBar()->backButton()));
    EXPECT_EQ(nav->topViewController(), b);
    advance(1);
    auto popped = nav->popToRootViewControllerAnimated(false);
    EXPECT_EQ(popped, (std::vector<std::shared_ptr<ViewController>>{b}));
    EXPECT_EQ(log,
              (std::vector<std::string>{"willShow B", "C willDisappear", "B willAppear", "C didDisappear",
                                        "B didAppear", "didShow B", "willShow A", "B willDisappear",
                                        "A willAppear", "B didDisappear", "A didAppear", "didShow A"}));
    EXPECT_FALSE(nav->popViewControllerAnimated(false)) << "the root stays";
    EXPECT_TRUE(nav->popToViewController(c, false).empty()) << "not on the stack";
}

TEST_F(ViewControllerTest, SheetsTakeTheirFramesAndKeepThePresenterVisible) {
    auto root = make("R");
    window->setRootViewController(root);
    log.clear();
    for (auto style : {ModalPresentationStyle::FormSheet, ModalPresentationStyle::PageSheet}) {
        auto sheet = make("S");
        sheet->setModalPresentationStyle(style);
        sheet->setModalTransitionStyle(ModalTransitionStyle::CrossDissolve);
        root->presentViewController(sheet, true);
        auto container = sheet->view()->superview();
        ASSERT_TRUE(container);
        if (style == ModalPresentationStyle::FormSheet)
            EXPECT_EQ(container->frame(), Rect(114, 192, 540, 620));
        else
            EXPECT_EQ(container->frame(), Rect(0, 0, 768, 1004));
        EXPECT_EQ(ViewAnimation::recentAnimations().back().transition,
                  ViewAnimationOptionTransitionCrossDissolve);
        // The callers' explicit frame: the sheet's view follows its container.
        container->setFrame(Rect(0, 0, 532, 360));
        container->setCenter({384, 502});
        EXPECT_EQ(sheet->view()->bounds().size, (Size{532, 360}));
        EXPECT_EQ(sheet->view()->convertRectToView(sheet->view()->bounds(), nullptr),
                  Rect(118, 342, 532, 360));
        advance(1);
        sheet->dismissViewControllerAnimated(false);
        EXPECT_FALSE(sheet->view()->superview());
    }
    EXPECT_EQ(std::count(log.begin(), log.end(), "R willDisappear"), 0)
        << "a sheet leaves the presenter shown";
    EXPECT_EQ(std::count(log.begin(), log.end(), "S didDisappear"), 2);
}

TEST_F(ViewControllerTest, RotationReachesPresentedControllersAndCanBeRefused) {
    auto root = make("R");
    auto nav = NavigationController::create(root);
    window->setRootViewController(nav);
    auto sheet = make("S");
    sheet->setModalPresentationStyle(ModalPresentationStyle::FormSheet);
    nav->presentViewController(sheet, false);
    log.clear();

    sheet->landscapeAllowed = false;
    Device::currentDevice()->setOrientation(DeviceOrientation::LandscapeLeft);
    EXPECT_TRUE(log.empty()) << "the presented controller refuses";
    EXPECT_EQ(Application::sharedApplication()->statusBarOrientation(), InterfaceOrientation::Portrait);

    sheet->landscapeAllowed = true;
    Device::currentDevice()->setOrientation(DeviceOrientation::LandscapeRight);
    EXPECT_EQ(Application::sharedApplication()->statusBarOrientation(), InterfaceOrientation::LandscapeLeft);
    EXPECT_EQ(log,
              (std::vector<std::string>{"R willRotate", "S willRotate", "R willAnimate", "S willAnimate"}));
    advance(1);
    EXPECT_EQ(log.back(), "S didRotate");
    EXPECT_EQ(nav->view()->bounds().size, (Size{1024, 748}));
    EXPECT_EQ(root->view()->bounds().size, (Size{1024, 748 - 44}));
    // In window coordinates the landscape interface fills the screen beside the status bar.
    EXPECT_EQ(nav->view()->convertRectToView(nav->view()->bounds(), nullptr), Rect(0, 0, 748, 1024));
}

TEST_F(ViewControllerTest, AFullScreenThatTurnsTheInterfaceItselfLeavesTheRootAsItWas) {
    // A player screen: shown in the portrait interface, it turns the status bar to landscape by itself
    // (no device rotation), and a toast lands on the window while it shows.
    Device::currentDevice()->setOrientation(DeviceOrientation::Portrait);
    auto root = make("R");
    window->setRootViewController(root);
    auto app = Application::sharedApplication();
    ASSERT_EQ(app->statusBarOrientation(), InterfaceOrientation::Portrait);
    auto player = make("P");
    root->presentViewController(player, false);
    app->setStatusBarOrientation(InterfaceOrientation::LandscapeRight);
    EXPECT_EQ(player->view()->bounds().size, (Size{1024, 748})) << "laid out for the landscape it asked for";
    EXPECT_EQ(player->view()->convertRectToView(player->view()->bounds(), nullptr), Rect(20, 0, 748, 1024));
    auto toast = View::create(Rect(0, 0, 100, 30));
    window->addSubview(toast);

    player->dismissViewControllerAnimated(true);
    advance(1);
    // The interface follows the device again, and the root's view is laid out for it at the bottom of the
    // window, under the toast (what is drawn over the root, popovers say, goes into the first subview).
    EXPECT_EQ(app->statusBarOrientation(), InterfaceOrientation::Portrait);
    EXPECT_EQ(root->view()->frame(), Rect(0, 20, 768, 1004));
    ASSERT_FALSE(window->subviews().empty());
    EXPECT_EQ(window->subviews().front(), root->view());
    EXPECT_EQ(window->subviews().back(), toast);
}

// A full-screen controller that leaves while it still slides in (a player whose file fails at once): the
// presenter's view stays in the window, shown and told it appeared again, with nothing of the gone screen.
TEST_F(ViewControllerTest, AFullScreenDismissedWhileItIsPresentedLeavesThePresenterShown) {
    auto root = make("R");
    window->setRootViewController(root);
    auto player = make("P");
    log.clear();
    root->presentViewController(player, true);
    player->dismissViewControllerAnimated(true);
    advance(1);
    EXPECT_EQ(root->view()->superview(), window);
    EXPECT_FALSE(player->view()->superview());
    EXPECT_FALSE(root->presentedViewController());
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), "R didAppear");
}

TEST_F(ViewControllerTest, MemoryWarningReleasesOnlyOffscreenViews) {
    auto a = make("A"), b = make("B");
    auto nav = NavigationController::create(a);
    window->setRootViewController(nav);
    nav->pushViewController(b, false);
    log.clear();
    Application::sharedApplication()->receiveMemoryWarning();
    EXPECT_EQ(log, std::vector<std::string>{"A viewDidUnload"});
    EXPECT_FALSE(a->isViewLoaded());
    EXPECT_TRUE(b->isViewLoaded());
    log.clear();
    nav->popViewControllerAnimated(false);
    EXPECT_EQ(log, (std::vector<std::string>{"A loadView", "A viewDidLoad", "B willDisappear", "A willAppear",
                                             "B didDisappear", "A didAppear"}));
}

TEST_F(ViewControllerTest, BarsLayOutItemsAndSendTheirActions) {
    auto root = make("R");
    auto nav = NavigationController::create(root);
    window->setRootViewController(nav);
    std::vector<long> tapped;
    auto action = [&](BarButtonItem& item) { tapped.push_back(item.tag()); };
    auto left = BarButtonItem::create("Left", BarButtonItemStyle::Bordered, action);
    left->setTag(1);
    auto fixed = BarButtonItem::create(BarButtonSystemItem::FixedSpace);
    fixed->setWidth(30);
    auto right = BarButtonItem::create(BarButtonSystemItem::Done, action);
    right->setTag(2);
    root->setToolbarItems({left, fixed, BarButtonItem::create(BarButtonSystemItem::FlexibleSpace), right});
    nav->setToolbarHidden(false);
    EXPECT_EQ(root->view()->frame().height(), 1004 - 44 - 44);
    Rect toolbar = nav->toolbar()->frame();
    EXPECT_EQ(toolbar, Rect(0, 1004 - 44, 768, 44));
    EXPECT_EQ(left->view()->frame().x(), 12);
    EXPECT_EQ(right->view()->frame().maxX(), 768 - 12) << "the flexible space takes the rest";
    window->tap(centerInWindow(*right->view()));
    window->tap(centerInWindow(*left->view()));
    advance(1);
    right->setEnabled(false);
    window->tap(centerInWindow(*right->view()));
    EXPECT_EQ(tapped, (std::vector<long>{2, 1}));

    // Navigation item: right item and title view; hidden back button.
    auto titleView = Label::create(Rect(0, 0, 200, 30));
    root->navigationItem()->setTitleView(titleView);
    auto edit = root->editButtonItem();
    root->navigationItem()->setRightBarButtonItem(edit);
    EXPECT_EQ(titleView->superview(), nav->navigationBar());
    EXPECT_EQ(titleView->frame().midX(), 384);
    window->tap(centerInWindow(*edit->view()));
    EXPECT_TRUE(root->isEditing());
    EXPECT_EQ(edit->title(), Bundle::systemText("Done"));
}

// A screen gives the bar its column's width while the navigation view is still as wide as the screen; when
// the view then takes the column's size the bars span it (autoresizing alone takes the bar to nothing).
TEST_F(ViewControllerTest, BarsSpanTheNavigationViewOnceItTakesItsSize) {
    auto root = make("R");
    auto nav = NavigationController::create(root);
    nav->setToolbarHidden(false);
    window->addSubview(nav->view());
    nav->navigationBar()->setFrame(Rect(0, 0, 300, 44));
    nav->view()->setFrame(Rect(0, 0, 300, 600));
    advance(0.1);
    EXPECT_EQ(nav->navigationBar()->frame(), Rect(0, 0, 300, 44));
    EXPECT_EQ(nav->toolbar()->frame(), Rect(0, 600 - 44, 300, 44));
}

TEST_F(ViewControllerTest, TabBarSelectsByTapAsTheDelegateAllows) {
    auto a = make("A"), b = make("B"), c = make("C");
    auto tabs = TabBarController::create();
    tabs->setViewControllers({a, b, c});
    window->setRootViewController(tabs);
    struct Delegate : TabBarControllerDelegate {
        std::vector<std::string> seen;
        bool tabBarControllerShouldSelectViewController(TabBarController&, ViewController& vc) override {
            seen.push_back("should " + vc.title());
            return vc.title() != "C";
        }
        void tabBarControllerDidSelectViewController(TabBarController&, ViewController& vc) override {
            seen.push_back("did " + vc.title());
        }
    };
    auto delegate = std::make_shared<Delegate>();
    tabs->setDelegate(delegate);
    b->tabBarItem()->setBadgeValue("3");
    ASSERT_TRUE(tabs->tabBar()->badgeForItem(b->tabBarItem().get()));
    EXPECT_EQ(tabs->tabBar()->badgeForItem(b->tabBarItem().get())->text(), "3");
    EXPECT_EQ(tabs->selectedIndex(), 0);
    log.clear();

    window->tap(centerInWindow(*tabs->tabBar()->buttonForItem(b->tabBarItem().get())));
    EXPECT_EQ(tabs->selectedViewController(), b);
    window->tap(centerInWindow(*tabs->tabBar()->buttonForItem(c->tabBarItem().get())));
    EXPECT_EQ(tabs->selectedViewController(), b);
    EXPECT_EQ(tabs->tabBar()->selectedItem(), b->tabBarItem());
    EXPECT_EQ(delegate->seen, (std::vector<std::string>{"should B", "did B", "should C"}));
    EXPECT_EQ(log, (std::vector<std::string>{"B loadView", "B viewDidLoad", "A willDisappear", "B willAppear",
                                             "A didDisappear", "B didAppear"}));
    EXPECT_EQ(b->view()->frame(), Rect(0, 0, 768, 1004 - 49));

    // A pushed controller that hides the bottom bar hides the tab bar while it is shown.
    auto root = make("N"), detail = make("D");
    detail->setHidesBottomBarWhenPushed(true);
    auto nav = NavigationController::create(root);
    tabs->setViewControllers({a, nav});
    tabs->setSelectedIndex(1);
    nav->pushViewController(detail, false);
    EXPECT_TRUE(tabs->tabBar()->isHidden());
    EXPECT_EQ(detail->view()->frame().height(), 1004 - 44);
    nav->popViewControllerAnimated(false);
    EXPECT_FALSE(tabs->tabBar()->isHidden());
    EXPECT_EQ(root->view()->frame().height(), 1004 - 49 - 44);
}

// A screen with a full-screen layout and the bar hidden reaches up under the status bar, and is seen there;
// with an opaque bar shown, or the wish dropped, it lies below the bars as any screen.
TEST_F(ViewControllerTest, AFullScreenLayoutReachesUnderTheStatusBarWhileTheBarIsHidden) {
    auto inWindow = [](const std::shared_ptr<ViewController>& vc) {
        return vc->view()->convertRectToView(vc->view()->bounds(), nullptr);
    };
    auto root = make("R"), screen = make("S");
    auto nav = NavigationController::create(root);
    window->setRootViewController(nav);
    screen->setWantsFullScreenLayout(true);
    nav->setNavigationBarHidden(true);
    nav->pushViewController(screen, false);
    EXPECT_EQ(inWindow(screen), Rect(0, 0, 768, 1024));
    screen->view()->setBackgroundColor(Color::redColor());
    auto shot = window->snapshotImage(1);
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->pixelAt(10, 10).hexString(), Color::redColor().hexString()) << "drawn under the status bar";

    nav->setNavigationBarHidden(false);
    EXPECT_EQ(inWindow(screen), Rect(0, 20 + 44, 768, 1004 - 44));
    nav->setNavigationBarHidden(true);
    screen->setWantsFullScreenLayout(false);
    EXPECT_EQ(inWindow(screen), Rect(0, 20, 768, 1004));
    screen->setWantsFullScreenLayout(true);
    nav->popViewControllerAnimated(false);
    EXPECT_EQ(inWindow(root), Rect(0, 20, 768, 1004));

    // A shown bar that is translucent lets the screen reach up under it and the status bar; an opaque one
    // keeps it below.
    struct Case {
        const char* name;
        BarStyle style;
        bool translucent;
        Rect frame;
    };
    nav->pushViewController(screen, false);
    for (const Case& c : {Case{"translucent", BarStyle::Default, true, Rect(0, 0, 768, 1024)},
                          Case{"black translucent style", BarStyle::BlackTranslucent, false,
                               Rect(0, 0, 768, 1024)},
                          Case{"black translucent", BarStyle::Black, true, Rect(0, 0, 768, 1024)},
                          Case{"black opaque", BarStyle::Black, false, Rect(0, 20 + 44, 768, 1004 - 44)}}) {
        SCOPED_TRACE(c.name);
        nav->navigationBar()->setBarStyle(c.style);
        nav->navigationBar()->setTranslucent(c.translucent);
        nav->setNavigationBarHidden(false);
        EXPECT_EQ(inWindow(screen), c.frame);
        nav->setNavigationBarHidden(true);
    }
    nav->navigationBar()->setBarStyle(BarStyle::Black);
    nav->navigationBar()->setTranslucent(true);
    nav->setNavigationBarHidden(false);
    shot = window->snapshotImage(1);
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->pixelAt(10, 10).hexString(), Color::redColor().hexString()) << "drawn under the status bar";
    EXPECT_NE(shot->pixelAt(10, 20 + 22).hexString(), Color::redColor().hexString())
        << "the bar lies over it";
    EXPECT_NE(shot->pixelAt(10, 20 + 22).hexString(), shot->pixelAt(10, 20 + 44 + 10).hexString())
        << "and lets it show through";
    nav->setNavigationBarHidden(true);
    nav->navigationBar()->setTranslucent(false);
    nav->popViewControllerAnimated(false);

    // Pushed before the navigation view is in a window: laid out again once it is.
    auto early = make("E");
    early->setWantsFullScreenLayout(true);
    auto other = NavigationController::create(early);
    other->setNavigationBarHidden(true);
    other->view();
    window->setRootViewController(other);
    EXPECT_EQ(inWindow(early), Rect(0, 0, 768, 1024));
}

// The root view controller, the main view, the window and the small views: bars and full screen, the
// agreement on a first start, the orientation lock, long presses on the page, cover holes and the
// multi-state button.
#include <gtest/gtest.h>

#include "browser/addressbar/LMToolBar.h"
#include "browser/settings/LMSettingManagerLockScreen.h"
#include "browser/shell/LMCheckUpgradeApp.h"
#include "browser/shell/LMCoverButton.h"
#include "browser/shell/LMHelper.h"
#include "browser/shell/LMMainView.h"
#include "browser/shell/LMWindow.h"
#include "browser/shell/ModuleOperationStatistics.h"
#include "browser/shell/categories/ViewExtended.h"
#include "browser/tabs/LMAddressBarProtocol.h"
#include "browser/tabs/LMTabBar.h"
#include "browser/tabs/LMTabItem.h"
#include "browser/tabs/LMViewHost.h"
#include "browser/tabs/LMWebView.h"
#include "browser/webvideo/LMVideoPlayerViewHolder.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Singletons.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/CheckBoxAlertView.h"
#include "platform/ui/Device.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ViewClassName.h"
#include "tests/browser/tabs/BrowserFixture.h"

using namespace browser;

namespace {

class RootViewTest : public BrowserFixture {
protected:
    std::shared_ptr<platform::CheckBoxAlertView> shownAlert() {
        auto alerts = platform::AlertView::visibleAlerts();
        return alerts.empty() ? nullptr
                              : std::dynamic_pointer_cast<platform::CheckBoxAlertView>(alerts.back());
    }
    void tapAgree(bool ticked) {
        auto alert = shownAlert();
        ASSERT_TRUE(alert);
        alert->setChecked(ticked);
        alert->dismissWithClickedButtonIndex(alert->cancelButtonIndex(), false);
        alert->delegate()->alertViewClickedButtonAtIndex(*alert, alert->cancelButtonIndex());
        advance(0);
    }
};

TEST_F(RootViewTest, BarsSetTheTopHeightAndTheContentFollows) {
    openWindow();
    auto main = controller->mainView();
    struct Case {
        bool tabbar, toolbar;
        double height;
    };
    for (Case c :
         {Case{true, true, 78}, Case{false, true, 44}, Case{true, false, 36}, Case{false, false, 0}}) {
        controller->setTabbarHidden(!c.tabbar);
        controller->setToolbarHidden(!c.toolbar);
        main->layoutIfNeeded();
        EXPECT_EQ(main->topContainer()->frame().height(), c.height);
        EXPECT_EQ(main->contentContainer()->frame().origin.y, c.height);
        EXPECT_EQ(main->contentContainer()->frame().height(), main->bounds().height() - c.height);
        EXPECT_EQ(controller->isFullScreen(), !c.tabbar && !c.toolbar);
    }
    controller->setTopbarHidden(false);
    main->layoutIfNeeded();
    auto top = main->topContainer();
    top->layoutIfNeeded();
    EXPECT_EQ(top->tabbar()->frame(), platform::Rect(0, 0, 768, 36));
    EXPECT_EQ(top->toolbar()->frame(), platform::Rect(0, 34, 768, 44));
    EXPECT_EQ(*top->backgroundColor(), (platform::Color{0.2109375, 0.2109375, 0.2109375, 1}));
}

TEST_F(RootViewTest, EveryBarSetterPostsTheFullScreenStateExceptOnAReaderPage) {
    openWindow();
    std::vector<std::string> posted;
    auto center = platform::NotificationCenter::defaultCenter();
    auto a = center->addObserver(LMViewControllerDiDEnterFullScreenNotification, nullptr,
                                 [&](const platform::Notification&) { posted.push_back("enter"); });
    auto b = center->addObserver(LMViewControllerDiDCancelFullScreenNotification, nullptr,
                                 [&](const platform::Notification&) { posted.push_back("cancel"); });
    controller->setTabbarHidden(true);
    controller->setToolbarHidden(true);
    controller->setToolbarHidden(true);
    controller->setTabbarHidden(false);
    EXPECT_EQ(posted, (std::vector<std::string>{"cancel", "enter", "enter", "cancel"}));
    LMTabHost::sharedInstance()->currentTabItem()->setUrl(platform::URL::URLWithString("reader://home"));
    controller->setTopbarHidden(true);
    controller->setTopbarHidden(false);
    EXPECT_EQ(posted.size(), 4u);
    center->removeObserver(a);
    center->removeObserver(b);
}

TEST_F(RootViewTest, TheFirstStartAsksForTheAgreementBeforeAnyTab) {
    struct Case {
        bool ticked;
        bool joined;
        long long module15;
        int pings;
    };
    for (Case c : {Case{true, true, 1, 0}, Case{false, false, 0, 1}}) {
        SCOPED_TRACE(c.ticked ? "ticked" : "cleared");
        TearDown();
        SetUp();
        openWindow(false);
        EXPECT_FALSE(controller->mainView()->isHidden());
        EXPECT_FALSE(shownAlert());
        advance(0.9);
        EXPECT_FALSE(shownAlert());
        advance(0.1);
        auto alert = shownAlert();
        ASSERT_TRUE(alert);
        EXPECT_TRUE(alert->isChecked());
        EXPECT_NE(alert->message().find(std::string(53, '=') + "\r\n"), std::string::npos);
        EXPECT_TRUE(LMTabHost::sharedInstance()->getTabItems(false).empty());
        tapAgree(c.ticked);
        auto defaults = platform::UserDefaults::standardUserDefaults();
        EXPECT_TRUE(defaults->boolForKey(kAgreementAlertShown));
        EXPECT_EQ(defaults->boolForKey(kUserAgreeUserExperienceProgram), c.joined);
        EXPECT_EQ(LMCheckUpgradeApp::forcedPings(), c.pings);
        EXPECT_EQ(LMTabHost::sharedInstance()->getTabItems(false).size(), 1u);
        EXPECT_TRUE(controller->demoRan());
    }
}

TEST_F(RootViewTest, ALaterStartShowsNoAlertAndLaterAppearancesDoNothing) {
    openWindow(true);
    EXPECT_TRUE(controller->demoRan());
    EXPECT_TRUE(controller->backgroundImageView());  // the launch picture stays under the main view
    advance(2);
    EXPECT_FALSE(shownAlert());
    std::size_t tabs = LMTabHost::sharedInstance()->getTabItems(false).size();
    controller->viewDidAppear(false);
    EXPECT_EQ(LMTabHost::sharedInstance()->getTabItems(false).size(), tabs);
    controller->didReceiveMemoryWarning();
    EXPECT_FALSE(controller->backgroundImageView());
}

TEST_F(RootViewTest, OrientationLockFollowsTheDeviceWhenTheApplicationBecomesActive) {
    openWindow();
    auto lock = LMSettingManagerLockScreen::sharedInstance();
    lock->setAllowsRotating(false);
    using platform::InterfaceOrientation;
    struct Case {
        const char* name;
        platform::DeviceOrientation device;
        int fixedBefore;
        int fixedAfter;
        unsigned mask;
        InterfaceOrientation interface;
    };
    // A differing device turns the interface to the orientation of its number, the one the lock then allows.
    for (Case c : {Case{"no device orientation", platform::DeviceOrientation::Unknown, 3, 1, 2, InterfaceOrientation::Portrait},
                   Case{"nothing fixed yet", platform::DeviceOrientation::PortraitUpsideDown, 0, 2, 4,
                        InterfaceOrientation::Portrait},
                   Case{"equal", platform::DeviceOrientation::Portrait, 1, 1, 2, InterfaceOrientation::Portrait},
                   Case{"differing, landscape 3", platform::DeviceOrientation::LandscapeLeft, 1, 3, 8,
                        InterfaceOrientation::LandscapeRight},
                   Case{"differing, landscape 4", platform::DeviceOrientation::LandscapeRight, 1, 4, 16,
                        InterfaceOrientation::LandscapeLeft}}) {
        SCOPED_TRACE(c.name);
        platform::Device::currentDevice()->setOrientation(c.device);
        lock->setFixedOrientation(c.fixedBefore);
        controller->setOrientationLocked(false);
        controller->didBecameActive();
        advance(1);
        EXPECT_TRUE(controller->orientationLocked());
        EXPECT_EQ(lock->fixedOrientation(), c.fixedAfter);
        EXPECT_EQ(controller->supportedInterfaceOrientations(), c.mask);
        auto shownAs = platform::Application::sharedApplication()->statusBarOrientation();
        EXPECT_EQ(static_cast<int>(shownAs), static_cast<int>(c.interface));
        platform::ViewController::rotateWindow(*window, platform::InterfaceOrientation::Portrait, 0);
        advance(1);
    }
    lock->setAllowsRotating(true);
    EXPECT_EQ(controller->supportedInterfaceOrientations(), 30u);
    EXPECT_TRUE(
        controller->shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation::LandscapeRight));
}

TEST_F(RootViewTest, ToolBarItemsTakeTheirPlaceByTagAndFavouritesAreRemovedByTitle) {
    openWindow();
    controller->insertToolbarItem(150, platform::View::create(platform::Rect(0, 0, 44, 44)));
    controller->insertToolbarItem(140, nullptr, nullptr, nullptr, {});
    std::vector<long> tags;
    for (const auto& item : controller->toolbarItems()) tags.push_back(item->tag());
    EXPECT_EQ(tags, (std::vector<long>{0, 100, 140, 150, 200, 350, 400}));
    controller->insertFavMenuItem(std::make_shared<LMFavMenuItem>(LMFavMenuItem{"one", {}, nullptr, 0}));
    controller->insertFavMenuItem(std::make_shared<LMFavMenuItem>(LMFavMenuItem{"two", {}, nullptr, 0}));
    controller->removeFavMenuItem("none");
    EXPECT_EQ(controller->favMenuItems().size(), 2u);
    controller->removeFavMenuItem("one");
    ASSERT_EQ(controller->favMenuItems().size(), 1u);
    EXPECT_EQ(controller->favMenuItems()[0]->title, "two");
}

TEST_F(RootViewTest, AHeldFingerOnThePageOpensTheContextMenuUnlessItMovesOrASecondFingerComes) {
    openWindow();
    // A page without a view over it, so touches reach its web view.
    auto web = LMWebHost::sharedInstance()->openNewWeb(LMWebHost::incognitoBlankPageUrl(), true);
    ASSERT_TRUE(web->webView()->touchRecognizerView());
    ASSERT_TRUE(runUntil([&] { return !web->uiWebView()->isLoading(); }, kPageLoadSeconds));
    window->layoutIfNeeded();
    platform::Point p{300, 200};
    auto hit = window->hitTest(p, nullptr);
    ASSERT_EQ(hit, web->webView()->touchRecognizerView())
        << (hit ? ViewExtended::classNameOfView(*hit) : "none");
    struct Case {
        const char* name;
        double wait;
        double move;
        bool secondFinger;
        int menus;
    };
    EXPECT_EQ(window->longPressDelay(), 0.7);  // the first device model
    for (Case c : {Case{"held 0.7 s", 0.7, 0, false, 1}, Case{"held 0.6 s", 0.6, 0, false, 0},
                   Case{"moved 24", 0.7, 24, false, 1}, Case{"moved 25", 0.7, 25, false, 0},
                   Case{"second finger", 0.7, 0, true, 0}}) {
        SCOPED_TRACE(c.name);
        int before = web->contextMenuRequests();
        window->injectTouch(1, platform::TouchPhase::Began, p);
        if (c.move) window->injectTouch(1, platform::TouchPhase::Moved, {p.x + c.move, p.y});
        if (c.secondFinger) window->injectTouch(2, platform::TouchPhase::Began, {p.x + 100, p.y});
        advance(c.wait);
        int during = web->contextMenuRequests() - before;
        window->injectTouch(1, platform::TouchPhase::Ended, p);
        if (c.secondFinger) window->injectTouch(2, platform::TouchPhase::Ended, {p.x + 100, p.y});
        advance(1);
        EXPECT_EQ(during, c.menus);
        EXPECT_EQ(web->contextMenuRequests() - before, c.menus);
    }
    // A page that comes up under the finger before it lifts gets no menu.
    window->injectTouch(1, platform::TouchPhase::Began, p);
    auto other = LMWebHost::sharedInstance()->openNewWeb(LMWebHost::incognitoBlankPageUrl(), true);
    ASSERT_EQ(LMWebHost::sharedInstance()->visibleWeb(), other);
    window->injectTouch(1, platform::TouchPhase::Ended, p);
    advance(1);
    EXPECT_EQ(other->contextMenuRequests(), 0);
    // Later device models wait half a second.
    platform::Device::currentDevice()->setMachine("iPad2,1");
    platform::Singletons::set(std::make_shared<LMHelper>());  // the model is read when the helper is made
    auto later = LMWindow::create(platform::Rect(0, 0, 768, 1024));
    EXPECT_EQ(later->longPressDelay(), 0.5);
    platform::Point tap{100, 400};
    window->injectTouch(1, platform::TouchPhase::Began, tap);
    window->injectTouch(1, platform::TouchPhase::Ended, tap);
    EXPECT_EQ(window->currentTapLocationInView(nullptr), tap);
    EXPECT_EQ(window->currentTapLocationInView(nullptr), platform::Point{});
}

TEST_F(RootViewTest, CoverHolesLetTouchesThrough) {
    auto cover = LMCoverButton::create(platform::Rect(0, 0, 300, 300));
    cover->setHoleRects({"{{0, 0}, {100, 44}}"});
    EXPECT_FALSE(cover->pointInside({50, 20}, nullptr));
    EXPECT_TRUE(cover->pointInside({50, 50}, nullptr));
    openWindow();
    auto shown = controller->coverAllWithButton();
    EXPECT_EQ(controller->currentLMCoverButton(), shown);
    EXPECT_EQ(shown->superview(), controller->mainView());
    controller->removeCoverButton();
    EXPECT_FALSE(shown->superview());
    EXPECT_FALSE(controller->currentLMCoverButton());
}

TEST_F(RootViewTest, MultiStateButtonIgnoresStatesPastItsImages) {
    auto one = platform::Image::blank(2, 2), two = platform::Image::blank(2, 2);
    auto button = LMMultiStateButton::initWithStateImages({one, two});
    EXPECT_EQ(button->buttonState(), 0);
    button->setButtonState(1);
    EXPECT_EQ(button->backgroundView()->image(), two);
    for (int state : {2, -1}) {
        button->setButtonState(state);
        EXPECT_EQ(button->buttonState(), 1);
        EXPECT_EQ(button->backgroundView()->image(), two);
    }
}

}  // namespace

namespace {

TEST_F(RootViewTest, TheVideoPanelLeavesWithAFullScreenVideoAndTapsOutsideTheControlsToggleIt) {
    openWindow();
    auto holder = LMVideoPlayerViewHolder::sharedInstance();
    holder->setDownloadUrl("http://127.0.0.1:9/clip.mp4");
    auto player = platform::View::create(platform::Rect(0, 0, 768, 1024));
    auto swipable = platform::View::create(platform::Rect(0, 0, 768, 1024));
    platform::setViewClassName(swipable, "MPSwipableView");
    player->addSubview(swipable);
    window->addSubview(player);
    advance(0.3);
    auto panel = holder->findPanelViewInView(swipable);
    ASSERT_TRUE(panel);
    EXPECT_TRUE(holder->isFullScreen());
    EXPECT_FALSE(panel->isHidden());
    platform::TouchSet touches{std::make_shared<platform::Touch>()};
    touches[0]->resetLocation({300, 300});
    window->touchesEnded(touches, nullptr);
    advance(0.3);
    EXPECT_TRUE(panel->isHidden());
    touches[0]->setTapCount(2);
    window->touchesEnded(touches, nullptr);
    advance(0.3);
    EXPECT_TRUE(panel->isHidden()) << "only single taps toggle";
    player->removeFromSuperview();
    EXPECT_FALSE(panel->superview());
    EXPECT_FALSE(holder->videoView());
    EXPECT_FALSE(holder->isFullScreen());
}

TEST_F(RootViewTest, ANewStarterTabLeavesTheAddressBarWithoutASafetyState) {
    openWindow();
    auto bar = LMViewHost::sharedInstance()->addressBar();
    bar->setSafeState(60);
    LMWebHost::sharedInstance()->openNewStarterWeb();
    EXPECT_EQ(bar->addressBarSafeState(), static_cast<int>(0x80000000u));
    EXPECT_TRUE(LMWebHost::sharedInstance()->visibleWeb()->isBlank());
}

}  // namespace

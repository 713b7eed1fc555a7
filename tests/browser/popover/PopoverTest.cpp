// The popover kit: the bubble's geometry, presenting and dismissing with the fades, touches outside and on
// pass-through views, rotation, content changes, bar item frames and the navigation extension.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "browser/popover/PVPopoverCategories.h"
#include "browser/popover/PVPopoverController.h"
#include "browser/popover/PopoverGridViewManager.h"
#include "browser/uikit/LMNavigationBar.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/ViewAnimation.h"
#include "tests/platform/ui/controllers/UiFixture.h"

using namespace browser;
using namespace platform;

namespace {

// Exercises the popover in two layers. The geometry table creates bubble views directly from a
// content size, an anchor and a display area, and compares the rectangles they compute. The other
// tests go through a controller set up by the fixture: it presents a content controller over the
// root view, and taps, steps of time, a rotation or direct calls then change or dismiss it. The
// content controller and the delegate write to one shared log, so the comparisons also fix the
// order in which the two are called.
PVPopoverContainerViewProperties noArrows() {
    PVPopoverContainerViewProperties p;
    p.bgImageName = "Popover_resource.bundle/popover_bg.png";
    return p;
}

// A direction names the side of the bubble that carries the arrow, so "up" puts the bubble below
// its anchor. The bubble is centred on the anchor, then moved back into the display area while the
// arrow moves the other way to stay on the anchor. In the first case x starts at 750 − 108 = 642
// and ends at 858, 90 past 768, so x becomes 552; the arrow would go from 93 to 183 but is held at
// 179.
TEST(PopoverGeometryTest, ArrowSideBubblePlaceAndContentRect) {
    // With these defaults the content lies 8 inside the background on each side, and the 30 × 14
    // arrow overlaps the background by 6. So 200 × 100 of content with an arrow up needs 216 ×
    // (100 + 16 + 8) = 216 × 124.
    const auto defaults = PVPopoverController::defaultContainerViewProperties();
    const Rect screen(0, 0, 768, 1004);
    struct Case {
        const char* name;
        Size content;
        // Both are in the presenting view's coordinates, which is why the display area can have a
        // negative origin: a view 400 right of the screen's corner sees the screen start at −400.
        Rect anchor, display;
        // Permitted directions as bits: 1 up, 2 down, 4 left, 8 right. 15 permits all four.
        unsigned mask;
        // The tie cases use noArrows, where the expected bubble is exactly as large as its content
        // and the arrow is empty. No side then gains from a margin, and the order of the
        // directions alone decides.
        PVPopoverContainerViewProperties properties;
        unsigned direction;
        // The frame is in the presenting view's coordinates, the other three rectangles in the
        // bubble's own.
        Rect frame, bgRect, arrowRect, contentRect;
    } cases[] = {
        // Up near the right edge: the bubble ends at the display width, the arrow moves right by the
        // overflow (90) but stops rightBgMargin + arrowMargin + its width short of the bubble's end.
        {"up at the right edge",
         {200, 100},
         {740, 100, 20, 20},
         screen,
         1,
         defaults,
         1,
         {552, 120, 216, 124},
         {0, 8, 216, 116},
         {179, 0, 30, 14},
         {8, 16, 200, 100}},
        // The display area in the coordinates of a presenting view that lies 400 right of and 20 below the
        // screen's corner (the address bar): the bubble moves left until it ends at the screen's right edge,
        // whole, rather than being cut there.
        {"up beside the right edge, in a view off the screen's corner",
         {330, 410},
         {300, 5, 35, 29},
         {-400, -20, 768, 1004},
         1,
         PopoverGridViewManager::improvedBigContainerViewProperties(),
         1,
         {3, 34, 365, 446},
         {0, 2, 365, 444},
         {299.5, 0, 30, 14},
         {17, 15, 330, 410}},
        // There the bubble may reach left of the view (still on the screen), its arrow under the anchor.
        {"up reaching left of that view",
         {330, 410},
         {10, 5, 20, 20},
         {-400, -20, 768, 1004},
         1,
         PopoverGridViewManager::improvedBigContainerViewProperties(),
         1,
         {-162.5, 25, 365, 446},
         {0, 2, 365, 444},
         {167.5, 0, 30, 14},
         {17, 15, 330, 410}},
        // The same along a side arrow: in a view 500 below the screen's top the bubble moves up to end at
        // the screen's bottom edge, whole.
        {"left beside the bottom edge, in a view off the screen's corner",
         {100, 200},
         {10, 400, 20, 20},
         {-20, -500, 768, 1004},
         4,
         defaults,
         4,
         {30, 288, 140, 216},
         {24, 0, 116, 216},
         {0, 115, 30, 14},
         {32, 8, 100, 200}},
        // Down with the bubble taller than the room above: cut at the top, arrow at the new bottom.
        {"down over the top",
         {200, 300},
         {300, 50, 40, 20},
         screen,
         2,
         defaults,
         2,
         {212, 0, 216, 50},
         {0, 0, 216, 42},
         {93, 36, 30, 14},
         {8, 8, 200, 26}},
        // Equal surfaces and margins on every side: the later direction wins.
        {"ties: right",
         {100, 100},
         {200, 200, 0, 0},
         {0, 0, 400, 400},
         15,
         noArrows(),
         8,
         {100, 150, 100, 100},
         {0, 0, 100, 100},
         {100, 50, 0, 0},
         {0, 0, 100, 100}},
        {"ties: left over up",
         {100, 100},
         {200, 200, 0, 0},
         {0, 0, 400, 400},
         5,
         noArrows(),
         4,
         {200, 150, 100, 100},
         {0, 0, 100, 100},
         {0, 50, 0, 0},
         {0, 0, 100, 100}},
        {"ties: down over up",
         {100, 100},
         {200, 200, 0, 0},
         {0, 0, 400, 400},
         3,
         noArrows(),
         2,
         {150, 100, 100, 100},
         {0, 0, 100, 100},
         {50, 100, 0, 0},
         {0, 0, 100, 100}},
        // A side with more room beats an earlier one.
        {"left beats up near the bottom",
         {100, 100},
         {10, 950, 20, 20},
         screen,
         5,
         defaults,
         4,
         {30, 888, 140, 116},
         {24, 0, 116, 116},
         {0, 65, 30, 14},
         {32, 8, 100, 100}},
        {"no permitted side",
         {100, 100},
         {10, 10, 20, 20},
         screen,
         0,
         defaults,
         PVPopoverArrowDirectionNone,
         {0, 0, 0, 0},
         {0, 0, 0, 0},
         {0, 0, 0, 0},
         {8, 8, -16, -16}},
    };
    for (const auto& c : cases) {
        auto v = PVPopoverContainerView::create(c.content, c.anchor, c.display, c.mask, c.properties);
        EXPECT_EQ(v->arrowDirection(), c.direction) << c.name;
        EXPECT_EQ(v->frame(), c.frame) << c.name;
        EXPECT_EQ(v->bgRect(), c.bgRect) << c.name;
        EXPECT_EQ(v->arrowRect(), c.arrowRect) << c.name;
        // With no permitted side the background is empty, and taking 8 off each edge still
        // happens: origin 8, size 0 − 2 × 8 = −16. Code that reads this rectangle must expect a
        // negative size.
        EXPECT_EQ(v->contentRect(), c.contentRect) << c.name;
    }
}

class PopoverTest : public UiTest {
protected:
    struct Delegate : PVPopoverControllerDelegate {
        std::vector<std::string>* log;
        // What the delegate replies when asked; false keeps the popover open after a touch
        // outside.
        bool answer = true;
        void popoverControllerDidDismissPopover(PVPopoverController&) override {
            log->push_back("did dismiss");
        }
        bool popoverControllerShouldDismissPopover(PVPopoverController&) override {
            log->push_back("should dismiss");
            return answer;
        }
    };
    // Logs each appearance call with its animated flag as 1 or 0, so a test can tell a faded
    // change from an immediate one.
    struct Content : ViewController {
        std::vector<std::string>* log;
        void viewWillAppear(bool a) override {
            log->push_back(std::string("will appear ") + (a ? "1" : "0"));
        }
        void viewDidAppear(bool a) override { log->push_back(std::string("did appear ") + (a ? "1" : "0")); }
        void viewWillDisappear(bool a) override {
            log->push_back(std::string("will disappear ") + (a ? "1" : "0"));
        }
        void viewDidDisappear(bool a) override {
            log->push_back(std::string("did disappear ") + (a ? "1" : "0"));
        }
    };

    void SetUp() override {
        UiTest::SetUp();
        root = ViewController::create();
        window->setRootViewController(root);
        advance(0.5);
        content = ViewController::make<Content>();
        content->log = &log;
        // Set before the popover is created and presented, so the bubble opens around 200 × 100 of
        // content.
        content->setContentSizeForViewInPopover({200, 100});
        popover = PVPopoverController::create(content);
        delegate = std::make_shared<Delegate>();
        delegate->log = &log;
        popover->setDelegate(delegate);
    }
    void TearDown() override {
        // The popover goes first, as its views are placed inside the root controller's view.
        popover.reset();
        root.reset();
        UiTest::TearDown();
    }
    // Permits all four arrow directions, so the side with the most room is chosen; tests that need
    // a certain side call the controller themselves.
    void presentAt(Rect anchor, bool animated = true) {
        popover->presentPopoverFromRect(anchor, root->view(), 15, animated);
    }

    std::shared_ptr<ViewController> root;
    std::shared_ptr<Content> content;
    std::shared_ptr<PVPopoverController> popover;
    std::shared_ptr<Delegate> delegate;
};

// Follows one animated life from presentation to release. The times are chosen around the 0.25 s
// fades: 0.1 s is still inside the fade-in, and 0.1 + 0.2 = 0.3 s is past it.
TEST_F(PopoverTest, FadesInThenATouchOutsideAsksAndDismisses) {
    presentAt({300, 300, 40, 40});
    auto bubble = popover->view();
    ASSERT_TRUE(bubble);
    EXPECT_EQ(bubble->superview(), popover->backgroundView());
    EXPECT_EQ(popover->backgroundView()->superview(), root->view()) << "over the window's first view";
    EXPECT_EQ(bubble->contentView(), content->view());
    EXPECT_EQ(ViewAnimation::recentAnimations().back().animationID, "FadeIn");
    EXPECT_DOUBLE_EQ(ViewAnimation::recentAnimations().back().duration, 0.25);

    // During the fade-in a touch outside does nothing.
    advance(0.1);
    // The bubble exists already but does not count as visible until its fade-in has ended.
    EXPECT_FALSE(popover->isPopoverVisible());
    window->tap({20, 900});
    EXPECT_TRUE(popover->view());
    advance(0.2);
    EXPECT_TRUE(popover->isPopoverVisible());

    window->tap({20, 900});
    // The view outlives this flag: it is released when the fade-out ends, so visibility and a
    // non-null view are not the same thing.
    EXPECT_FALSE(popover->isPopoverVisible()) << "no longer visible once the fade-out starts";
    EXPECT_EQ(ViewAnimation::recentAnimations().back().animationID, "FadeOut");
    advance(0.3);
    EXPECT_EQ(popover->view(), nullptr);
    EXPECT_EQ(popover->backgroundView(), nullptr);
    // One "should dismiss" for two taps: the tap during the fade-in did not even ask the delegate.
    // "did dismiss" comes last, after the content has disappeared.
    EXPECT_EQ(log, (std::vector<std::string>{"will appear 1", "did appear 1", "should dismiss",
                                             "will disappear 1", "did disappear 1", "did dismiss"}));
}

TEST_F(PopoverTest, TouchesThatDoNotDismiss) {
    // A pass-through view and anything inside it keep their touches.
    auto pass = View::create(Rect(0, 800, 300, 100));
    auto inner = Button::create(Rect(10, 10, 80, 40));
    int taps = 0;
    inner->addTarget(
        this, [&](Control&, Event*) { ++taps; }, ControlEventTouchUpInside);
    pass->addSubview(inner);
    root->view()->addSubview(pass);
    // Only the outer view is listed; the button inside it is covered as a descendant.
    popover->setPassthroughViews({pass});
    // With this answer a touch that does reach the dismissal check leaves a trace in the log
    // without ending the popover, so the later steps can use the same one.
    delegate->answer = false;
    presentAt({300, 300, 40, 40});
    advance(0.3);
    // The middle of the 80 × 40 button, converted to window coordinates.
    window->tap(inner->convertPointToView({40, 20}, nullptr));
    EXPECT_EQ(taps, 1);
    // The bubble's content takes its own touches.
    auto bubble = popover->view();
    window->tap(bubble->convertPointToView(bubble->contentRect().center(), nullptr));
    // The two entries are the content's "will appear" and "did appear"; a question to the delegate
    // from either tap would make a third.
    EXPECT_TRUE(log.size() == 2) << "no question yet";
    // A delegate that answers NO keeps the popover.
    window->tap({700, 100});
    // Longer than a fade-out, so a dismissal wrongly started by the tap would have finished by
    // now.
    advance(0.5);
    EXPECT_TRUE(popover->isPopoverVisible());
    EXPECT_EQ(log.back(), "should dismiss");
    // Dismissing in code is not reported.
    popover->dismissPopoverAnimated(true);
    advance(0.5);
    EXPECT_EQ(popover->view(), nullptr);
    // The delegate's refusal did not hold back the call in code either: it answers for touches
    // outside.
    EXPECT_EQ(std::count(log.begin(), log.end(), "did dismiss"), 0);
    popover->dismissPopoverAnimated(true);  // nothing shown: nothing happens
}

// A change of orientation removes the popover at once, without a fade and without asking the
// delegate, but does report it. Presented without animation, the popover counts as visible with no
// advance.
TEST_F(PopoverTest, RotationDismissesAndReports) {
    presentAt({300, 300, 40, 40}, false);
    EXPECT_TRUE(popover->isPopoverVisible());
    Application::sharedApplication()->setStatusBarOrientation(InterfaceOrientation::LandscapeLeft);
    EXPECT_EQ(popover->view(), nullptr);
    // The flags are 0 throughout and there is no "should dismiss": the delegate is told but has no
    // say.
    EXPECT_EQ(log, (std::vector<std::string>{"will appear 0", "did appear 0", "will disappear 0",
                                             "did disappear 0", "did dismiss"}));
    Application::sharedApplication()->setStatusBarOrientation(InterfaceOrientation::Portrait);
    // Turning back adds nothing to the five entries, so the dismissal also ended the observation
    // of the orientation.
    EXPECT_EQ(log.size(), 5u) << "no longer observed";
}

// Presenting moves the origin to whole points, while repositioning keeps the fraction that the
// anchor brings.
TEST_F(PopoverTest, WholePointOriginWhenPresentedNotWhenRepositioned) {
    Rect anchor(300.3, 300.6, 40, 40);
    presentAt(anchor, false);
    Point o = popover->view()->frame().origin;
    // A number equals its own ceiling only when it is whole.
    EXPECT_EQ(o.x, std::ceil(o.x));
    EXPECT_EQ(o.y, std::ceil(o.y));
    // Mask 1 puts the bubble directly under the anchor, so y stays at 300.6 + 40 = 340.6.
    popover->repositionPopoverFromRect(anchor.offsetBy(10, 0), root->view(), 1);
    Point moved = popover->view()->frame().origin;
    EXPECT_NE(moved.x, std::floor(moved.x));
    EXPECT_NE(moved.y, std::floor(moved.y));
}

// Changes the size and then the controller of a popover that stays open. The panel's offset
// matters: an anchor read in the wrong view's coordinates would be off by 100 and 200.
TEST_F(PopoverTest, ContentSizeChangesAndContentSwaps) {
    // Presented from a view away from the window's corner: a new size keeps the arrow on the anchor.
    auto panel = View::create(Rect(100, 200, 400, 400));
    root->view()->addSubview(panel);
    popover->presentPopoverFromRect({100, 50, 40, 40}, panel, 1, false);
    // The middle of the arrow's top edge in the panel's coordinates. For an arrow up it must meet
    // the middle of the anchor's bottom edge: 100 + 40 / 2 = 120 and 50 + 40 = 90.
    auto tip = [&] {
        Rect arrow = popover->view()->arrowRect();
        return popover->view()->convertPointToView({arrow.midX(), arrow.minY()}, panel.get());
    };
    EXPECT_EQ(tip(), (Point{120, 90}));
    // The bubble is placed anew around the same anchor, so the wider bubble spreads to both sides
    // and the tip stays where it was.
    popover->setPopoverContentSize({300, 150});
    EXPECT_EQ(popover->view()->contentSize(), (Size{300, 150}));
    EXPECT_EQ(content->view()->frame().size, (Size{300, 150}));
    EXPECT_EQ(tip(), (Point{120, 90}));

    auto other = ViewController::make<Content>();
    other->log = &log;
    log.clear();
    popover->setContentViewController(other, true, {120, 80});
    EXPECT_EQ(content->view()->superview(), nullptr);
    EXPECT_EQ(popover->view()->contentView(), other->view());
    EXPECT_EQ(popover->view()->contentSize(), (Size{120, 80}));
    // Both controllers write to this log, so the swap tells the new one that it appears, with flag
    // 0 although true was passed, and tells the old one nothing.
    EXPECT_EQ(log, (std::vector<std::string>{"will appear 0", "did appear 0"}));
    // The size is ignored together with the controller; a new size for the same content goes
    // through setPopoverContentSize.
    popover->setContentViewController(other, true, {50, 50});  // the same controller: nothing
    EXPECT_EQ(popover->view()->contentSize(), (Size{120, 80}));
}

// A bar item is not a view, so its frame is taken from the button that the toolbar makes for it.
TEST_F(PopoverTest, BarItemFramesUseTheBarsButton) {
    auto toolbar = Toolbar::create(Rect(0, 900, 768, 44));
    auto item = BarButtonItem::create("More", BarButtonItemStyle::Plain);
    toolbar->setItems({BarButtonItem::create(BarButtonSystemItem::FlexibleSpace), item});
    root->view()->addSubview(toolbar);
    // The item's view is needed right below, so the toolbar is laid out here instead of waiting
    // for a later pass.
    toolbar->layoutIfNeeded();
    ASSERT_TRUE(item->view());
    Rect expected = item->view()->convertRectToView(item->view()->bounds(), root->view().get());
    EXPECT_EQ(PVPopover::frameInView(*item, root->view().get()), expected);
    EXPECT_EQ(item->customView(), nullptr) << "no custom view left behind";
    EXPECT_EQ(PVPopover::superview(*item), toolbar);

    // An item in no bar has no button to measure and gives an empty rectangle.
    auto loose = BarButtonItem::create("Nowhere", BarButtonItemStyle::Plain);
    EXPECT_EQ(PVPopover::frameInView(*loose, root->view().get()), Rect());

    popover->presentPopoverFromBarButtonItem(*item, 2, false);
    EXPECT_EQ(popover->popoverArrowDirection(), 2u);
    Rect arrow = popover->view()->arrowRect();
    Point tip = popover->view()->convertPointToView({arrow.midX(), arrow.maxY()}, root->view().get());
    // An arrow down touches the item's top edge with its lower end. Presenting rounds the origin
    // up to whole points, which can move the tip by less than 1, hence the tolerance.
    EXPECT_NEAR(tip.y, expected.minY(), 1);
}

// With customization allowed, a plain NavigationController gets its own bar hidden and an
// LMNavigationBar placed in the bubble instead. A subclass, shown by the same popover with the
// same properties, is left alone.
TEST_F(PopoverTest, NavigationExtensionOnlyForTheExactClass) {
    auto properties = std::make_shared<PVPopoverContainerViewProperties>(
        PVPopoverController::defaultContainerViewProperties());
    properties->allowCustomization = true;
    auto screen = ViewController::create();
    screen->navigationItem()->setTitle("Downloads");
    auto nav = NavigationController::create(screen);
    nav->setContentSizeForViewInPopover({300, 400});
    popover->setContentViewController(nav);
    // Set before presenting, because the bubble built then decides whether the extra bar is added.
    popover->setContainerViewProperties(properties);
    presentAt({300, 300, 40, 40}, false);
    auto bar =
        std::dynamic_pointer_cast<LMNavigationBar>(popover->view()->viewWithTag(PVPopoverNavigationBarTag));
    ASSERT_TRUE(bar);
    Rect content = popover->view()->contentRect();
    ASSERT_EQ(content.size, (Size{300, 400}));
    EXPECT_EQ(bar->frame(), Rect(content.x(), content.y(), 300, 44));
    // The view starts under the 44 high bar and takes 400 − 50 = 350, so it ends 6 above the
    // bottom of the content area.
    EXPECT_EQ(nav->view()->frame(), Rect(content.x(), content.y() + 44, 300, 350)) << "44 lower, 50 shorter";
    EXPECT_TRUE(nav->isNavigationBarHidden());
    EXPECT_EQ(bar->titleLabel()->text(), "Downloads");
    ASSERT_TRUE(bar->leftButton());
    EXPECT_EQ(bar->leftButton()->currentTitle(), "返回");
    // A screen that sets the popover's size once shown stays below the bar.
    popover->setPopoverContentSize({320, 200});
    content = popover->view()->contentRect();
    // The same offsets apply to the new size: 44 lower and 200 − 50 = 150 high. Giving the view
    // the whole content area would put it under the bar.
    EXPECT_EQ(nav->view()->frame(), Rect(content.x(), content.y() + 44, 320, 150));
    EXPECT_EQ(bar->frame().maxY(), nav->view()->frame().y());
    // Closed first, so the next presentation builds a fresh bubble and no bar from this one can be
    // found in it.
    popover->dismissPopoverAnimated(false);

    // Adds nothing to its base; the class itself is the one difference that matters here.
    class OwnNavigation : public NavigationController {};
    auto own = ViewController::make<OwnNavigation>();
    // The root controller is given in a separate step, as make creates the object without one.
    own->initWithRootViewController(ViewController::create());
    own->setContentSizeForViewInPopover({300, 400});
    popover->setContentViewController(own);
    presentAt({300, 300, 40, 40}, false);
    // Neither half of the extension is applied: no extra bar in the bubble, and the controller's
    // own bar still showing.
    EXPECT_EQ(popover->view()->viewWithTag(PVPopoverNavigationBarTag), nullptr);
    EXPECT_FALSE(own->isNavigationBarHidden());
}

}  // namespace

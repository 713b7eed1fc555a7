// The start page pager: the page it opens on, its layout, page changes by swipe and by segment, the edit
// mode, new navigation resources, and the tab bar's segments.
#include <gtest/gtest.h>

#include <filesystem>

#include "browser/startpage/LMPluginStartView.h"
#include "browser/startpage/MostVisitView.h"
#include "browser/startpage/NewWebStartView.h"
#include "browser/startpage/SVQuickLinkSectionView.h"
#include "browser/startpage/SVSegmentControl.h"
#include "browser/startpage/WebsitesManager.h"
#include "browser/startpage/WebsitesView.h"
#include "platform/foundation/FileManager.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Window.h"
#include "tests/browser/startpage/StartPageFixture.h"

using namespace browser;

namespace {

// Runs a NewWebStartView through layout, drags, segment taps and a notification, and checks that
// the page index, the scroll offset, the selected segment and the page number in the user defaults
// agree. The pager picks its page from the defaults while it is laid out, so a test writes them
// before makePager or before a frame change. makePager gives a pager without a window; the swipe
// fixture puts one into a key window so that touches reach it. One test takes SVSegmentControl
// alone, and the last one writes pictures of the page.
class PagerTest : public StartPageFixture {
protected:
    std::shared_ptr<NewWebStartView> makePager(platform::Rect frame = platform::Rect(0, 0, 1024, 718)) {
        auto pager = NewWebStartView::create();
        pager->setFrame(frame);
        pager->layoutIfNeeded();
        return pager;
    }
    static std::shared_ptr<platform::UserDefaults> defaults() {
        return platform::UserDefaults::standardUserDefaults();
    }
};

TEST_F(PagerTest, TheStartPageIsTheStoredOneOrTheNavigationPage) {
    // On a first start the stored page does not count: stored 2 still shows 1. Later a stored page
    // counts if it is 0, 1 or 2; 3 and -1 fall back to 1.
    struct Case {
        bool notFirstStart;
        int stored;
        int shown;
    } cases[] = {{false, 0, 1}, {false, 2, 1}, {true, 3, 1}, {true, -1, 1}, {true, 2, 2}, {true, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.notFirstStart << " " << c.stored);
        // The pager of the row before has set this flag, so it is cleared here; otherwise the
        // second row would not be a first start.
        defaults()->removeObjectForKey(kAppNotFirstStartKey);
        if (c.notFirstStart) defaults()->setBool(true, kAppNotFirstStartKey);
        defaults()->setInteger(c.stored, kStartPageIndexKey);
        auto pager = makePager();
        EXPECT_EQ(pager->currentPageIndex(), c.shown);
        EXPECT_EQ(pager->scrollView()->contentOffset(), platform::Point(1024.0 * c.shown, 0));
        EXPECT_EQ(pager->segmentControl()->selectedIndex(), c.shown);
        // Opening the pager writes both settings itself: the flag is now set, and a stored 3 or -1
        // has been replaced by the 1 that was shown.
        EXPECT_TRUE(defaults()->boolForKey(kAppNotFirstStartKey));
        EXPECT_EQ(defaults()->integerForKey(kStartPageIndexKey), c.shown);
    }
}

TEST_F(PagerTest, PagesSitSideBySideAboveTheBarInBothOrientations) {
    struct Case {
        platform::Rect frame;
        int mark;
    } cases[] = {{{0, 0, 1024, 718}, 1}, {{0, 0, 768, 974}, 2}};
    for (const Case& c : cases) {
        auto pager = makePager(c.frame);
        double w = c.frame.width(), h = c.frame.height();
        EXPECT_EQ(NewWebStartView::orientationMark(), c.mark);
        EXPECT_EQ(pager->coverView()->frame(), platform::Rect(0, h - 50, w, 50));
        // The content keeps the full height while the pages end 50 points earlier, where the bar
        // begins: at 1024 x 718 the content is 3072 x 718 and a page is 668 high.
        EXPECT_EQ(pager->scrollView()->contentSize(), platform::Size(3 * w, h));
        EXPECT_EQ(pager->mostVisitView()->frame(), platform::Rect(0, 0, w, h - 50));
        EXPECT_EQ(pager->websitesView()->frame(), platform::Rect(w, 0, w, h - 50));
        EXPECT_EQ(pager->videoView()->frame(), platform::Rect(2 * w, 0, w, h - 50));
        // 314 is taken off the width but the control is 304 wide, so it sits 5 points left of the
        // middle: x is 355 at width 1024 and 227 at width 768.
        EXPECT_EQ(pager->segmentControl()->frame(), platform::Rect((w - 314) * 0.5, h - 50, 304, 50));
        // The scroll view's own dragging is off; the swipe tests below still turn pages by
        // dragging, so that turning does not depend on it.
        EXPECT_FALSE(pager->scrollView()->isScrollEnabled());
    }
}

TEST_F(PagerTest, AnUnchangedFrameDoesNothingEvenAfterTheStoredPageChanged) {
    auto pager = makePager();
    ASSERT_EQ(pager->currentPageIndex(), 1);
    // Written behind the pager's back, so that a layout pass that read the setting again would
    // show itself by going to page 0.
    defaults()->setInteger(0, kStartPageIndexKey);
    // Asks for a real layout pass; without it layoutIfNeeded could return at once and the check
    // would prove nothing.
    pager->setNeedsLayout();
    pager->layoutIfNeeded();
    EXPECT_EQ(pager->currentPageIndex(), 1);
    pager->setFrame(platform::Rect(0, 0, 768, 974));  // a rotation goes back to the stored page
    pager->layoutIfNeeded();
    EXPECT_EQ(pager->currentPageIndex(), 0);
}

class PagerSwipeTest : public PagerTest {
protected:
    void SetUp() override {
        PagerTest::SetUp();
        window = browser::LMWindow::create(platform::Rect(0, 0, 1024, 768));
        window->makeKeyAndVisible();
        pager = makePager();
        window->addSubview(pager);
    }
    void TearDown() override {
        pager->removeFromSuperview();
        pager.reset();
        PagerTest::TearDown();
    }
    // A positive dx drags to the right, towards the page before. The drag runs at y 600, on the
    // page and above the bar that starts at 668; the pause after it lets the page change settle
    // before offsets are read.
    void swipe(double dx) {
        window->drag(platform::Point(500, 600), platform::Point(500 + dx, 600), 5);
        advance(0.5);
    }
    std::shared_ptr<NewWebStartView> pager;
};

TEST_F(PagerSwipeTest, SwipesOfMoreThanFiftyPointsTurnOnePageWithinTheStrip) {
    // The limit is strict: -50 stays on page 1 and -51 goes to page 2. At the ends a long enough
    // drag has nowhere to go, so 51 from page 0 and -51 from page 2 change nothing.
    struct Case {
        int from;
        double dx;
        int to;
    } cases[] = {{0, 51, 0},  {0, -50, 0}, {0, -51, 1}, {1, 50, 1},  {1, 51, 0},
                 {1, -51, 2}, {2, -51, 2}, {2, 51, 1},  {2, -50, 2}, {1, -50, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " by " << c.dx);
        // Sets the starting page without animation, so that a row does not depend on where the row
        // before ended.
        pager->changePageToIndex(c.from, false);
        swipe(c.dx);
        EXPECT_EQ(pager->currentPageIndex(), c.to);
        EXPECT_EQ(pager->scrollView()->contentOffset().x, 1024.0 * c.to);
        EXPECT_EQ(defaults()->integerForKey(kStartPageIndexKey), c.to);
        EXPECT_EQ(pager->segmentControl()->selectedIndex(), c.to);
    }
}

TEST_F(PagerSwipeTest, TheEditModeStopsSwipes) {
    pager->changePageToIndex(1, false);
    pager->enterEditMode();
    // 80 points is well over the limit, and the same drag turns the page once the edit mode is
    // left, so it is the mode that held it here.
    swipe(-80);
    EXPECT_EQ(pager->currentPageIndex(), 1);
    pager->exitEditMode();
    swipe(-80);
    EXPECT_EQ(pager->currentPageIndex(), 2);
}

TEST_F(PagerSwipeTest, SegmentTapsChangeThePageAndTheSelectedOneDoesNothing) {
    auto segments = pager->segmentControl();
    int events = 0;
    segments->addTarget(
        this, [&](platform::Control&, platform::Event*) { ++events; }, platform::ControlEventValueChanged);
    // The tap takes window coordinates, so the button's centre is converted first; nullptr as the
    // target view stands for the window.
    auto tapSegment = [&](int i) {
        auto button = segments->contolView()[i]->button;
        window->tap(button->convertPointToView(button->bounds().center(), nullptr));
        advance(0.5);
    };
    tapSegment(1);  // already selected
    EXPECT_EQ(events, 0);
    EXPECT_EQ(pager->scrollView()->contentOffset().x, 1024);
    tapSegment(2);
    EXPECT_EQ(events, 1);
    EXPECT_EQ(pager->currentPageIndex(), 2);
    EXPECT_EQ(pager->scrollView()->contentOffset().x, 2048);
    EXPECT_EQ(defaults()->integerForKey(kStartPageIndexKey), 2);
    // The selected segment's title is set at 18 points and the one just left goes back to 16.
    EXPECT_EQ(segments->contolView()[2]->button->titleLabel()->font().pointSize(), 18);
    EXPECT_EQ(segments->contolView()[1]->button->titleLabel()->font().pointSize(), 16);
    tapSegment(0);
    EXPECT_EQ(pager->currentPageIndex(), 0);
    EXPECT_EQ(pager->scrollView()->contentOffset().x, 0);

    // A new pager on the same defaults opens on the page chosen last.
    defaults()->synchronize();
    auto again = makePager(platform::Rect(0, 0, 768, 974));
    EXPECT_EQ(again->currentPageIndex(), 0);
}

TEST_F(PagerTest, NewResourcesReplaceTheNavigationPageInPlace) {
    auto pager = makePager();
    // Kept across the change, so that the new view can be compared with it and the old one asked
    // whether it has left the scroll view.
    auto old = pager->websitesView();
    platform::Point offset = pager->scrollView()->contentOffset();
    platform::NotificationCenter::defaultCenter()->postNotificationName(
        WebsitesManagerWebsitesUpgradedNotification);
    // Checked straight after the post with no time passing between, so the page has to be replaced
    // while the notification is being delivered.
    ASSERT_NE(pager->websitesView(), old);
    EXPECT_FALSE(old->superview());
    EXPECT_EQ(pager->websitesView()->superview(), pager->scrollView());
    EXPECT_EQ(pager->websitesView()->frame(), platform::Rect(1024, 0, 1024, 668));
    EXPECT_EQ(pager->currentPageIndex(), 1);
    EXPECT_EQ(pager->scrollView()->contentOffset(), offset);
}

TEST(SegmentControlTest, SegmentsShareTheWidthAndSkipTitlesThatAreNotText) {
    auto control = SVSegmentControl::initWithTitleArray(
        platform::Value::array({"one", 5, "two", platform::Value::array(), "three"}));
    // The number and the nested array are dropped and the rest close up: "two" is third in the
    // input but segment 1 here.
    ASSERT_EQ(control->numberOfItems(), 3);
    EXPECT_EQ(*control->contolView()[1]->button->titleForState(platform::ControlStateNormal), "two");
    EXPECT_EQ(control->contolView()[0]->button->titleLabel()->font().pointSize(), 18);
    EXPECT_EQ(*control->contolView()[0]->button->titleColorForState(platform::ControlStateNormal),
              platform::Color::colorWithWhite(30 / 255.0));
    EXPECT_EQ(control->contolView()[2]->button->titleLabel()->font().pointSize(), 16);

    // A segment gets the whole part of a third of the width, and half of what is left over,
    // rounded down, goes to the left: 305 gives 101 each with 2 over, so left is 1; 304 leaves 1
    // over, so left is 0.
    struct Case {
        double width;
        double left, segment;
    } cases[] = {{300, 0, 100}, {305, 1, 101}, {304, 0, 101}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        control->setFrame(platform::Rect(0, 0, c.width, 50));
        control->setSelectedIndex(1, false);
        control->layoutIfNeeded();
        for (int i = 0; i < 3; ++i) {
            platform::Rect frame = control->contolView()[i]->button->frame();
            EXPECT_EQ(frame.x(), c.left + i * c.segment);
            EXPECT_EQ(frame.width(), c.segment);
            EXPECT_EQ(control->contolView()[i]->bgView->frame(), frame);
        }
        // The indicator is a strip 3 points high, 14 points in from each side of segment 1: at
        // width 305 it starts at 101 + 1 + 14 = 116 and is 73 wide.
        EXPECT_EQ(control->selectedIndexView()->frame(),
                  platform::Rect(c.segment + c.left + 14, 0, c.segment - 28, 3));
    }

    int events = 0;
    // Added only after the loop, so that the selections made there are not counted.
    control->addTarget(
        nullptr, [&](platform::Control&, platform::Event*) { ++events; }, platform::ControlEventValueChanged);
    control->setSelectedIndex(7);  // ignored, still told
    EXPECT_EQ(events, 1);
    EXPECT_EQ(control->selectedIndex(), 1);
}

}  // namespace

namespace {

class StartPagePictureTest : public PagerTest {};

// The start page as a new tab shows it on a first start: the navigation page from the package's seed
// resources, in both orientations (PNG files in the build's snapshot folder).
TEST_F(StartPagePictureTest, TheFirstStartShowsTheSeededNavigationPage) {
    LMPluginStartView::setCachePath(home() + "/cache");
    struct Case {
        const char* name;
        platform::Rect frame;
    } cases[] = {{"start-page-landscape.png", {0, 0, 1024, 768}},
                 {"start-page-portrait.png", {0, 0, 768, 1024}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto pager = makePager(c.frame);
        // The second round is no longer a first start, but the first pager has stored page 1, so
        // both rounds open there.
        ASSERT_EQ(pager->currentPageIndex(), 1);
        auto page = pager->websitesView();
        // An empty page would still make a picture, so the content is checked before one is
        // written.
        ASSERT_FALSE(page->topView()->websitesButtonArray().empty());
        ASSERT_FALSE(page->bottomView()->sectionViews().empty());
        // One pixel per point, which lets the indicator's position below be used directly as a
        // pixel position.
        auto picture = pager->snapshotImage(1);
        std::filesystem::create_directories(KESU_STARTPAGE_SNAPSHOT_DIR);
        platform::FileManager::writeToFile(picture->pngData(),
                                           std::string(KESU_STARTPAGE_SNAPSHOT_DIR) + "/" + c.name, true);
        // The tab bar's indicator over the selected segment, in its blue.
        platform::Rect indicator = pager->segmentControl()->selectedIndexView()->frame();
        // The indicator's frame is in the segment control's coordinates, while the picture starts
        // at the pager's corner.
        platform::Point p = pager->segmentControl()->convertPointToView(indicator.center(), pager.get());
        platform::Color colour = picture->pixelAt(static_cast<int>(p.x), static_cast<int>(p.y));
        EXPECT_NEAR(colour.red(), 0, 0.02);
        EXPECT_NEAR(colour.green(), 170 / 255.0, 0.02);
        EXPECT_NEAR(colour.blue(), 1, 0.02);
    }
}

}  // namespace

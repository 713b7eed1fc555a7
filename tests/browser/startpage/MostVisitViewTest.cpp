// The most-visited page: filling the eight tiles from the host's lists, their layout in both orientations,
// taps and the long-press sheet, the undo bar, the glossy icon and the delete-mode scheduler.
#include <gtest/gtest.h>

#include "browser/startpage/DeleteEventScheduler.h"
#include "browser/startpage/GlossyIcon.h"
#include "browser/startpage/MostVisitItemButton.h"
#include "browser/startpage/MostVisitView.h"
#include "browser/startpage/TopTitleView.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/WallClock.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "tests/browser/startpage/StartPageFixture.h"
#include "tests/browser/tabs/HistoryStoreProbe.h"

using namespace browser;

namespace {

// Drives the most-visited page as the host and a user would: lists are posted, advance() moves the
// time on, and tiles, captions and frames are read back. The action tests put the page into a
// window with a live web host, then tap or long-press tiles and check usage counts, tabs and the
// stored list. The rest covers the icon's drawing and the delete-mode scheduler, which is driven
// by notifications. Delayed work runs only as time is advanced, so most steps need the matching
// advance() before their result is checked.
std::shared_ptr<platform::Image> placeholder() { return MostVisitItemButton::defaultMainImage(); }
// Shown by a tile that has a site but no usable snapshot. The tests compare it by pointer, which
// relies on imageNamed returning the same object for the same name.
std::shared_ptr<platform::Image> blankDial() {
    return platform::Image::imageNamed(
        "StartViewResources.bundle/Images/MostVisit_related/bg_blank_dial.png");
}

class MostVisitViewTest : public StartPageFixture {
protected:
    std::shared_ptr<MostVisitView> makePage(platform::Rect frame = platform::Rect(0, 0, 1024, 668)) {
        auto page = platform::View::make<MostVisitView>(frame);
        // Frames are set during layout, so it is forced here; a test can then read them at once.
        page->layoutIfNeeded();
        return page;
    }
    // Posts a list and lets its delayed filling run.
    void deliver(std::vector<LMPluginMostVisitItem> list) {
        postItems(std::move(list));
        advance(MostVisitView::kFillDelay);
    }
};

TEST_F(MostVisitViewTest, TilesShowTheFirstEightSitesAndPlaceholdersKeepTheirEnabledState) {
    // If either picture failed to load, the later comparisons could match null with null and prove
    // nothing, so the test stops here.
    ASSERT_TRUE(placeholder());
    ASSERT_TRUE(blankDial());
    auto page = makePage();
    const auto& tiles = page->navigationMostUsedButtonList();
    const auto& labels = page->navigationMostUsedLabelList();
    ASSERT_EQ(tiles.size(), 8u);
    for (const auto& tile : tiles) EXPECT_FALSE(tile->isEnabled());

    struct Case {
        int count;
        int enabledTiles;  // tiles enabled afterwards
    } cases[] = {{3, 3}, {8, 8}, {3, 8}, {10, 8}, {0, 8}};
    // The rows run one after another on the same page, so their order matters. The first list of
    // three enables three tiles, but after the list of eight a second list of three leaves all
    // eight enabled, as does an empty one. A list of ten fills eight tiles and the last two sites
    // are not shown.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        deliver(items(c.count));
        for (int i = 0; i < 8; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(tiles[i]->isEnabled(), i < c.enabledTiles);
            if (i < c.count) {
                EXPECT_EQ(labels[i]->text(), "Site " + std::to_string(i));
                EXPECT_FALSE(tiles[i]->logoView()->isHidden());
                EXPECT_NE(tiles[i]->mainImageView()->image(), placeholder());
            } else {
                EXPECT_EQ(labels[i]->text(), "");
                EXPECT_TRUE(tiles[i]->logoView()->isHidden());
                EXPECT_EQ(tiles[i]->mainImageView()->image(), placeholder());
            }
        }
    }
}

TEST_F(MostVisitViewTest, CaptionsFallBackToTheAddressAndSnapshotsToTheFileThenTheBlankDial) {
    auto page = makePage();
    std::string shot = home() + "/shot.png";
    // A real picture of 20 by 10 is written, an unusual size by which the tile's image can later
    // be recognised as the one from the file.
    ASSERT_TRUE(platform::FileManager::writeToFile(platform::Image::blank(20, 10)->pngData(), shot, true));
    auto untitled = item("http://untitled.example/", "");
    auto fromFile = item("http://file.example/");
    // The snapshot in memory is cleared so that the file path is used; with an image present the
    // file would not be put to the test.
    fromFile.image = nullptr;
    fromFile.imageFilePath = shot;
    auto missingFile = item("http://missing.example/");
    missingFile.image = nullptr;
    missingFile.imageFilePath = home() + "/no-such.png";
    auto none = item("http://none.example/");
    none.image = nullptr;
    deliver({untitled, fromFile, missingFile, none});
    const auto& tiles = page->navigationMostUsedButtonList();
    EXPECT_EQ(page->navigationMostUsedLabelList()[0]->text(), "http://untitled.example/");
    EXPECT_EQ(tiles[0]->mainImageView()->image(), untitled.image);
    ASSERT_TRUE(tiles[1]->mainImageView()->image());
    // The picture read from the file is a new object, so it is known by its size and not by its
    // pointer.
    EXPECT_EQ(tiles[1]->mainImageView()->image()->size(), platform::Size(20, 10));
    // A path to a missing file and no path at all end in the same picture, the blank dial and not
    // the placeholder of an empty slot.
    EXPECT_EQ(tiles[2]->mainImageView()->image(), blankDial());
    EXPECT_EQ(tiles[3]->mainImageView()->image(), blankDial());
}

TEST_F(MostVisitViewTest, ASnapshotFillsTheTileWithAspectFill) {
    auto page = makePage();
    struct Case {
        const char* what;
        platform::Size picture;
    } cases[] = {{"a tall page", {100, 400}}, {"a wide page", {400, 100}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto site = item("http://site.example/");
        site.image = platform::Image::blank(c.picture.width, c.picture.height);
        deliver({site});
        auto tile = page->navigationMostUsedButtonList()[0];
        // The tile has its own layout pass, which must run before the snapshot's frame means
        // anything.
        tile->layoutIfNeeded();
        // Whatever the picture's shape, the snapshot view is the content view's whole area.
        const auto snapshot = tile->mainImageView();
        EXPECT_EQ(snapshot->frame(), snapshot->superview()->bounds());
        // Aspect fill keeps the picture's proportions and lets the surplus run over the edge, so a
        // tall or a wide page changes what is visible but not the frame.
        EXPECT_EQ(snapshot->contentMode(), platform::ContentMode::ScaleAspectFill);
    }
}

TEST_F(MostVisitViewTest, EveryListFillsInTurnAfterItsOwnDelayAndTheLastStays) {
    auto page = makePage();
    // The first list is due at 0.3 s and the second, posted at 0.1 s, at 0.4 s. The checks fall at
    // 0.29 s with nothing filled, 0.31 s with two sites and 0.41 s with five, so a later list
    // neither cancels nor hurries an earlier one.
    postItems(items(2));
    advance(0.1);
    postItems(items(5));
    advance(0.19);
    EXPECT_TRUE(page->mostVisitItems().empty());  // nothing before 0.3 s
    advance(0.02);
    EXPECT_EQ(page->mostVisitItems().size(), 2u);
    advance(0.1);
    EXPECT_EQ(page->mostVisitItems().size(), 5u);
    EXPECT_EQ(page->navigationMostUsedLabelList()[4]->text(), "Site 4");
}

TEST_F(MostVisitViewTest, TilesAndTheUndoBarAreLaidOutForEachOrientation) {
    struct Case {
        platform::Rect frame;
        // Slots 3 and 7 show the number of columns. In landscape there are four, so they end rows
        // one and two; in portrait there are two, so they end rows two and four, and slot 7 lies
        // at 75 + 3 * 178 = 609. The undo bar keeps its side margins: 1024 - 2 * 227 = 570 and
        // 1000 - 2 * 227 = 546.
        platform::Rect slot0, slot3, slot7, undo;
    } cases[] = {
        {{0, 0, 1024, 668},
         {56, 103, 215, 138},
         {752, 103, 215, 138},
         {752, 286, 215, 138},
         {227, 460, 570, 42}},
        {{0, 0, 768, 924},
         {119, 75, 215, 138},
         {434, 253, 215, 138},
         {434, 609, 215, 138},
         {120, 780, 528, 42}},
        {{0, 0, 1000, 600},
         {56, 103, 215, 138},
         {56 + 3 * 224, 103, 215, 138},
         {56 + 3 * 224, 286, 215, 138},
         {227, 460, 546, 42}},
    };
    for (const Case& c : cases) {
        auto page = makePage(c.frame);
        const auto& tiles = page->navigationMostUsedButtonList();
        EXPECT_EQ(tiles[0]->frame(), c.slot0);
        EXPECT_EQ(tiles[3]->frame(), c.slot3);
        EXPECT_EQ(tiles[7]->frame(), c.slot7);
        // The caption is inset 5 on both sides, 215 - 10 = 205, and starts 5 below the tile, 138 +
        // 5 = 143.
        EXPECT_EQ(page->navigationMostUsedLabelList()[7]->frame(),
                  platform::Rect(c.slot7.x() + 5, c.slot7.y() + 143, 205, 20));
        EXPECT_EQ(page->topTitleView()->frame(), c.undo);
    }
}

class MostVisitActionsTest : public MostVisitViewTest {
protected:
    // The order matters: the window opens and the plug-ins load before the page is made, and the
    // visible web is kept so that tests can tell whether another tab has come to the front.
    void SetUp() override {
        MostVisitViewTest::SetUp();
        openWindow();
        advance(0.2);  // the plug-ins load
        page = makePage(platform::Rect(0, 0, 768, 924));
        window->addSubview(page);
        web = LMWebHost::sharedInstance()->visibleWeb();
        ASSERT_TRUE(web);
    }
    // The page leaves the window and is released before the base fixture takes down its own state.
    void TearDown() override {
        page->removeFromSuperview();
        page.reset();
        MostVisitViewTest::TearDown();
    }
    // Long-presses a tile and chooses a sheet entry (-1: the sheet is dismissed without a choice).
    void choose(int tile, int index) {
        // The tile's frame is in the page's coordinates; the null target view asks for window
        // coordinates, which the touch needs.
        auto center = page->navigationMostUsedButtonList()[tile]->frame().center();
        window->injectTouch(1, platform::TouchPhase::Began, page->convertPointToView(center, nullptr));
        // The finger rests for a second, long enough for a long press, and advance(0) after the
        // release runs what is due without moving the time.
        advance(1);
        window->injectTouch(1, platform::TouchPhase::Ended, page->convertPointToView(center, nullptr));
        advance(0);
        auto sheet = page->contextPopoverSheet();
        ASSERT_TRUE(sheet);
        // A failed ASSERT in a helper leaves only the helper, so the calling test would still go
        // on.
        ASSERT_EQ(sheet->numberOfButtons(), 3u);
        // The choice goes straight to the sheet's callback instead of through a tap on a button.
        // Index 0 removes the site, 1 opens it in a new tab that is shown, and 2 opens it in the
        // background.
        if (index >= 0) page->wwActionSheetClickedButtonAtIndex(*sheet, index);
        sheet->cleanUp();
    }
    std::shared_ptr<MostVisitView> page;
    std::shared_ptr<LMWeb> web;
};

TEST_F(MostVisitActionsTest, ATapOpensTheSiteInTheCurrentTabAndAnEmptySlotOnlyCounts) {
    // The full list enables all tiles and the short one then empties the last five, which leaves
    // slot 5 enabled without a site, as this test needs.
    deliver(items(8));
    deliver(items(3));
    auto tabs = LMTabHost::sharedInstance();
    std::size_t count = tabs->getTabItems(false).size();
    auto tile = page->navigationMostUsedButtonList()[1];
    window->tap(page->convertPointToView(tile->frame().center(), nullptr));
    EXPECT_EQ(usage(10, 0, 0), 1);
    ASSERT_TRUE(web->addressBarURL());
    EXPECT_EQ(web->addressBarURL()->absoluteString(), "http://site1.example/");
    EXPECT_EQ(tabs->getTabItems(false).size(), count);

    auto empty = page->navigationMostUsedButtonList()[5];
    // A disabled tile would not react to the tap, and the count below would then say nothing about
    // empty slots.
    ASSERT_TRUE(empty->isEnabled());
    window->tap(page->convertPointToView(empty->frame().center(), nullptr));
    EXPECT_EQ(usage(10, 0, 0), 2);
    EXPECT_EQ(web->addressBarURL()->absoluteString(), "http://site1.example/");
    // The pressed look must also go away after a tap that opened nothing.
    EXPECT_TRUE(empty->pressOverlay()->isHidden());
}

TEST_F(MostVisitActionsTest, TheSheetOpensInANewTabOrBehindAndCancellingChangesNothing) {
    deliver(items(3));
    auto tabs = LMTabHost::sharedInstance();
    auto webs = LMWebHost::sharedInstance();
    std::size_t count = tabs->getTabItems(false).size();

    choose(0, -1);
    // The three counters belong to the three entries of the sheet, so a sum of zero means that
    // none was taken as chosen.
    EXPECT_EQ(usage(10, 3, 0) + usage(10, 4, 0) + usage(10, 5, 0), 0);
    EXPECT_EQ(tabs->getTabItems(false).size(), count);

    choose(1, 2);  // in the background
    EXPECT_EQ(usage(10, 3, 0), 1);
    EXPECT_EQ(tabs->getTabItems(false).size(), count + 1);
    EXPECT_EQ(webs->visibleWeb(), web);

    choose(2, 1);  // in a new tab, shown
    EXPECT_EQ(usage(10, 5, 0), 1);
    EXPECT_EQ(tabs->getTabItems(false).size(), count + 2);
    // The web shown must differ from the one kept in SetUp; the background case above checks the
    // opposite.
    ASSERT_NE(webs->visibleWeb(), web);
    EXPECT_EQ(webs->visibleWeb()->addressBarURL()->absoluteString(), "http://site2.example/");
    EXPECT_FALSE(page->contextPopoverSheet());
}

TEST_F(MostVisitActionsTest, RemovedSitesComeBackByUndoAndRestoreAndTheBarFadesOnTime) {
    std::vector<platform::Value> stored;
    for (int i = 0; i < 4; ++i) {
        LMMostVisitItem entry;
        entry.href = "http://site" + std::to_string(i) + ".example/";
        entry.host = "site" + std::to_string(i) + ".example";
        entry.title = "Site " + std::to_string(i);
        // Site 0 gets four visits and site 3 gets one, all at the same moment, so the ranking
        // follows the site numbers and the expected order is known.
        for (int k = 0; k < 4 - i; ++k) entry.visitsHis.push_back({platform::WallClock::now(), 1});
        stored.push_back(entry.serialize());
    }
    LMWebHost::writeMostVisitList(stored);
    auto bar = page->topTitleView();
    EXPECT_EQ(bar->alpha(), 0);
    // Removing a site does not delete its entry but marks it hidden, so the stored list shows
    // which sites are removed at the moment.
    auto hidden = [] {
        std::vector<std::string> list;
        for (const auto& e : storedMostVisits())
            if (e.hidden) list.push_back(e.href);
        return list;
    };
    // The page hears the host's real answers: refill after every change.
    auto refill = [&] {
        // The wait is done twice so that history work started by the first round is finished too;
        // the filling delay comes last, once the list has been posted.
        waitForHistoryWork();
        advance(0);
        waitForHistoryWork();
        advance(0);
        advance(MostVisitView::kFillDelay);
    };
    // Only the first list is asked for by hand. Removing, undoing and restoring bring their own
    // new lists, so refill() is enough after them.
    LMPluginBridge::sharedInstance()->getMostVisitItems();
    refill();
    ASSERT_EQ(page->mostVisitItems().size(), 4u);

    choose(0, 0);
    EXPECT_EQ(usage(10, 4, 0), 1);
    EXPECT_EQ(bar->alpha(), 1);
    refill();
    EXPECT_EQ(page->mostVisitItems()[0].href, "http://site1.example/");
    advance(15);
    choose(0, 0);  // this removal restarts the 20 s
    refill();
    // By now about 22.6 s have passed since the first removal but only 6.3 s since the second, so
    // the bar is still visible only because the second one started the time again.
    advance(6);
    EXPECT_EQ(bar->alpha(), 1);
    EXPECT_EQ(hidden(), (std::vector<std::string>{"http://site0.example/", "http://site1.example/"}));
    EXPECT_EQ(page->undoArray().size(), 2u);

    // Undo works from the latest removal backwards: site 1 returns first and the bar stays because
    // site 0 is still removed. The second undo leaves nothing to bring back and hides the bar.
    page->undo();
    refill();
    EXPECT_EQ(hidden(), (std::vector<std::string>{"http://site0.example/"}));
    EXPECT_EQ(bar->alpha(), 1);
    page->undo();
    refill();
    EXPECT_TRUE(hidden().empty());
    EXPECT_EQ(bar->alpha(), 0);
    EXPECT_EQ(page->mostVisitItems().size(), 4u);

    // Restore brings back all and keeps the undo list.
    choose(0, 0);
    refill();
    choose(0, 0);
    refill();
    EXPECT_EQ(hidden().size(), 2u);
    page->restore();
    refill();
    EXPECT_TRUE(hidden().empty());
    EXPECT_EQ(bar->alpha(), 0);
    EXPECT_EQ(page->undoArray().size(), 2u);

    // Shown once more, the bar fades by itself 20 s later.
    bar->show(false);
    advance(19.9);
    EXPECT_EQ(bar->alpha(), 1);
    advance(0.2);
    EXPECT_EQ(bar->alpha(), 0);
}

TEST(GlossyIconTest, TheShadowSitsUnderTheIconAndRendersAtTheImagesScale) {
    struct Case {
        double width;
        platform::Rect shadow;
    } cases[] = {{60, {-5, 48, 70, 15}}, {61, {-4, 49, 70, 15}}};
    // The shadow is 70 wide and centred under the icon, (60 - 70) / 2 = -5, and starts 12 above
    // the lower edge, at 48. For a width of 61 the exact place is -4.5, and the expected whole
    // number is -4.
    for (const Case& c : cases) {
        auto icon = platform::View::make<GlossyIcon>(platform::Rect(0, 0, c.width, c.width));
        icon->layoutIfNeeded();
        EXPECT_EQ(icon->shadowView()->frame(), c.shadow);
        EXPECT_EQ(icon->iconView()->frame(), platform::Rect(0, 0, c.width, c.width));
    }
    auto icon = platform::View::make<GlossyIcon>(platform::Rect(0, 0, 60, 60));
    icon->setIconImage(platform::Image::blank(60, 60));
    EXPECT_EQ(icon->getRenderImage()->scale(), 1);
    icon->setIconImage(platform::Image::blank(120, 120, 2));
    EXPECT_EQ(icon->getRenderImage()->scale(), 2);
    icon->setSelected(true);
    // The rendered image is not used; after the call the gloss view must hold the pressed picture.
    icon->getRenderImage();
    EXPECT_EQ(icon->glossView()->image(),
              platform::Image::imageNamed("StartViewResources.bundle/Images/index_icon_pressed.png"));
}

// Records what the scheduler tells it: how often the mode began and ended, and the last point it
// was asked about. The answer is a public field, so a test can change it while the mode is on.
class Executor : public DeleteEventExecutor {
public:
    explicit Executor(bool agrees) : agrees(agrees) {}
    void gotoDeleteState() override { ++begun; }
    void exitDeleteState() override { ++ended; }
    bool canExitDeleteState(platform::Point p) override {
        asked = p;
        return agrees;
    }
    bool agrees;
    int begun = 0, ended = 0;
    platform::Point asked;
};

class DeleteEventSchedulerTest : public KesuTest {
protected:
    // Collects the scheduler's requests to watch touches as text, "1" to start and "0" to stop, so
    // that their number and order can be compared.
    void SetUp() override {
        KesuTest::SetUp();
        platform::NotificationCenter::defaultCenter()->addObserver(
            kRequireMornitorTouchEventNotification, nullptr,
            [this](const platform::Notification& n) {
                requests.push_back((*n.objectAs<platform::Value>())["isMornitor"].stringValue());
            },
            this);
    }
    void TearDown() override {
        // The observer captures this fixture, so it has to be removed before the fixture is gone;
        // a later notification would otherwise write into a destroyed vector.
        platform::NotificationCenter::defaultCenter()->removeObserversOwnedBy(this);
        KesuTest::TearDown();
    }
    static void touch(double x, double y) {
        platform::NotificationCenter::defaultCenter()->postNotificationName(
            kTouchEventOccurNotification,
            std::make_shared<platform::Value>(platform::Value::dictionary({{"x", x}, {"y", y}})));
    }
    std::vector<std::string> requests;
};

TEST_F(DeleteEventSchedulerTest, TheModeBeginsOnceAndEndsWhenEveryExecutorAgrees) {
    auto scheduler = DeleteEventScheduler::create();
    auto a = std::make_shared<Executor>(true), b = std::make_shared<Executor>(false);
    scheduler->addExecutor(a);
    // Adding the same executor again must have no effect, or its begun count below would be 2.
    scheduler->addExecutor(a);
    scheduler->addExecutor(b);

    scheduler->exitEdit();  // not in the mode: nobody told, nothing posted
    EXPECT_EQ(a->ended, 0);
    EXPECT_TRUE(requests.empty());

    scheduler->gotoEdit();
    scheduler->gotoEdit();
    EXPECT_EQ(a->begun, 1);
    EXPECT_EQ(b->begun, 1);
    EXPECT_EQ(requests, std::vector<std::string>{"1"});

    touch(12, 34);  // b refuses
    // The mode ends about 0.1 s after a touch, so waiting 0.2 s proves a real refusal and not one
    // that is still pending.
    advance(0.2);
    EXPECT_TRUE(scheduler->isDeleteState());
    EXPECT_EQ(b->asked, platform::Point(12, 34));
    // One refusal stops the exit for everybody: a agreed, yet it is not told to leave either.
    EXPECT_EQ(a->ended, 0);

    b->agrees = true;
    touch(1, 2);
    // The two waits enclose the delay: at 0.05 s the mode is still on, at 0.11 s it is over.
    advance(0.05);
    EXPECT_TRUE(scheduler->isDeleteState());
    advance(0.06);
    EXPECT_FALSE(scheduler->isDeleteState());
    EXPECT_EQ(a->ended, 1);
    EXPECT_EQ(b->ended, 1);
    EXPECT_EQ(requests, (std::vector<std::string>{"1", "0"}));
    touch(1, 2);  // no longer watched
    advance(0.2);
    EXPECT_EQ(a->ended, 1);
}

TEST_F(DeleteEventSchedulerTest, GoingToTheBackgroundEndsTheMode) {
    auto scheduler = DeleteEventScheduler::create();
    // This executor would refuse, and the mode still ends without any advance(): going to the
    // background does not wait for agreement.
    auto a = std::make_shared<Executor>(false);
    scheduler->addExecutor(a);
    scheduler->gotoEdit();
    platform::NotificationCenter::defaultCenter()->postNotificationName(
        platform::ApplicationDidEnterBackgroundNotification);
    EXPECT_FALSE(scheduler->isDeleteState());
    EXPECT_EQ(a->ended, 1);
    EXPECT_EQ(requests, (std::vector<std::string>{"1", "0"}));
}

}  // namespace

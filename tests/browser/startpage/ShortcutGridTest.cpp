// The quick-link grid on the virtual screen: its layout, edit mode by long press, drag, delete with the
// slide, the add cell, and how it follows changes of the stored links.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "browser/shell/ModuleOperationStatistics.h"
#include "browser/startpage/LMPluginStartView.h"
#include "browser/startpage/NavDataManager.h"
#include "browser/startpage/QuickLinkData.h"
#include "browser/startpage/ShortcutView.h"
#include "browser/tabs/LMPluginBridge.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Touch.h"
#include "platform/ui/Window.h"
#include "tests/support/KesuTest.h"

using browser::NavDataManager;
using browser::ShortcutButton;
using browser::ShortcutView;
using platform::Point;
using platform::Value;

namespace {

// The three keys match what storeLinks writes to the file, so one value serves for the stored
// list, for iconForLink and for adds and deletes through the manager. With img left empty,
// iconForLink falls back to the default icon.
Value quickLink(const std::string& title, const std::string& url, const std::string& img = "") {
    return Value::dictionary({{"title", title}, {"url", url}, {"img", img}});
}

// Counts announcements of every category, since the int argument is ignored. The count is never
// reset within a test, so settle takes a running total: 2 after two moves, then 3 after a delete.
struct NoticeCounter : browser::NavDataNotifier {
    int count = 0;
    void navDataChanged(NavDataManager&, int) override { ++count; }
};

// Records what the grid asks for and carries out none of it, so a tap in these tests loads no page
// and opens no picker. Begins and ends are counted apart, which shows a session that ends twice or
// starts where it should not.
struct GridDelegate : browser::ShortcutViewDelegate {
    std::vector<std::string> opened;
    std::vector<bool> addRequests;
    int begins = 0, ends = 0;
    void openShortcutURL(const std::string& url) override { opened.push_back(url); }
    void beginMonitorForCancelEdit() override { ++begins; }
    void endMonitorForCancelEdit() override { ++ends; }
    void showQuickLinkAddViewWithEditState(bool editing) override { addRequests.push_back(editing); }
};

}  // namespace

class ShortcutGridTest : public KesuTest {
protected:
    void SetUp() override {
        KesuTest::SetUp();
        platform::UserDefaults::standardUserDefaults()->setBool(true,
                                                                browser::kUserAgreeUserExperienceProgramKey);
        // The plug-in host sets the start page's cache folder when it starts; start it before choosing ours.
        browser::LMPluginBridge::sharedInstance();
        cache = home() + "/startpage";
        std::filesystem::create_directories(cache);
        browser::LMPluginStartView::setCachePath(cache);
        // This has to be the path the quick-link store reads and writes: storeLinks fills it
        // before the store rereads it, and titlesOnDisk checks it after a save.
        file = cache + "/startview_quicklink.plist";
        NavDataManager::getInstance()->addDelegate(notices);
        window = platform::Window::create(platform::Screen::mainScreen()->bounds());
        window->makeKeyAndVisible();
        // The page starts at the window's origin, so both share coordinates. A grid placed at y 30
        // and at most 238 high ends at 268, which leaves {600, 650} on bare page for the taps that
        // end edit mode.
        page = platform::View::create({0, 0, 1024, 700});
        window->addSubview(page);
    }
    void TearDown() override {
        // The layout test has already released its last grid when this runs, so releaseResource
        // must bear a second call on the same grid.
        if (grid) grid->releaseResource();
        grid.reset();
        window->setHidden(true);
        window.reset();
        KesuTest::TearDown();
    }
    void storeLinks(int count) {
        Value content = Value::array();
        for (int i = 0; i < count; ++i)
            content.append(quickLink("L" + std::to_string(i), "http://l" + std::to_string(i) + ".example/"));
        ASSERT_TRUE(platform::PropertyList::writeFile(
            Value::dictionary({{"category", "QuickLink"}, {"content", content}}), file));
    }
    // The order matters: the manager is a shared instance that may still hold earlier links, so
    // the file is written first, the store rereads it, and only then is the grid built from the
    // store.
    void makeGrid(int links, double width = 754) {
        storeLinks(links);
        std::static_pointer_cast<browser::QuickLinkData>(NavDataManager::getInstance()->store(0))
            ->readFromPlist();
        grid = platform::View::make<ShortcutView>();
        grid->setDelegate(recorder);
        page->addSubview(grid);
        // The height of 20 is only a placeholder: the grid sets its own from its rows, 109 for one
        // and 238 for two.
        grid->adjustFrame({135, 30, width, 20});
        // Places the cells now, because the tests read their frames and touch their centres
        // straight away.
        grid->layoutIfNeeded();
    }
    // A frame is given in the superview's coordinates, so the conversion starts there; the null
    // target yields the window coordinates that injectTouch takes. The view must have a superview.
    Point centreOf(const platform::View& view) {
        return view.superview()->convertPointToView(view.frame().center(), nullptr);
    }
    // The finger stays on one point, so only the time between the phases tells a tap (0.05) from a
    // long press (0.6). Each press takes a new finger number, which keeps its touch apart from
    // earlier ones.
    void press(Point at, double seconds) {
        int finger = ++fingers;
        window->injectTouch(finger, platform::TouchPhase::Began, at);
        advance(seconds);
        window->injectTouch(finger, platform::TouchPhase::Ended, at);
        advance(0.01);
    }
    void tap(Point at) { press(at, 0.05); }
    void longPress(const platform::View& cell) {
        press(centreOf(cell), 0.6);
        advance(0.3);  // the shrink, then the badge
    }
    // Starts the conversion at the cell, as the badge's frame is in the cell's coordinates. The
    // badge shows only in edit mode, so a longPress comes first.
    void tapBadge(const ShortcutButton& cell) {
        tap(cell.convertPointToView(cell.deleteButton()->frame().center(), nullptr));
    }
    // Lets animations run and waits until `saves` saves in all have been written and announced.
    void settle(int saves) {
        // One second of virtual time lets slides and drops finish, in small steps so that work
        // started by one step can run in the next.
        for (int i = 0; i < 10; ++i) advance(0.1);
        ASSERT_TRUE(runUntil([&] { return notices->count >= saves; }));
        // A notice may itself start changes in the grid, so a second round of time passes before
        // the caller reads frames and titles.
        for (int i = 0; i < 10; ++i) advance(0.1);
    }
    // Reads the file itself and not the manager's copy, so a change that was made in memory but
    // not saved shows up as a difference. A file that can't be read gives an empty list, just like
    // one without links.
    std::vector<std::string> titlesOnDisk() {
        std::vector<std::string> out;
        if (auto disk = platform::PropertyList::readDictionaryFile(file))
            for (std::size_t i = 0; i < (*disk)["content"].size(); ++i)
                out.push_back((*disk)["content"].at(i)["title"].stringValue());
        return out;
    }
    // Follows the order of buttons(), not the places on screen; tests that care about places check
    // the frames as well. The add cell is left out by its type.
    std::vector<std::string> shownTitles() {
        std::vector<std::string> out;
        for (const auto& b : grid->buttons())
            if (b->type() == ShortcutButton::kLink) out.push_back(b->label()->text());
        return out;
    }

    std::string cache, file;
    int fingers = 0;
    std::shared_ptr<platform::Window> window;
    std::shared_ptr<platform::View> page;
    std::shared_ptr<ShortcutView> grid;
    std::shared_ptr<GridDelegate> recorder = std::make_shared<GridDelegate>();
    std::shared_ptr<NoticeCounter> notices = std::make_shared<NoticeCounter>();
};

TEST_F(ShortcutGridTest, LayoutPlacesSevenCellsARowInAtMostTwoRows) {
    // The add cell counts as a cell: 6 links make 7 cells and fill one row, 7 links make 8 and
    // open a second at y 129, and 13 links make 14 and fill both. Two rows of 109 with 20 between
    // them give 238.
    struct Case {
        int links;
        double height;
        double secondRowY;  // of cell 7, when there is one
    } cases[] = {{0, 109, -1}, {6, 109, -1}, {7, 238, 129}, {13, 238, 129}};
    for (const auto& c : cases) {
        makeGrid(c.links);
        ASSERT_EQ(grid->buttons().size(), static_cast<std::size_t>(c.links + 1));
        EXPECT_EQ(grid->frame().height(), c.height) << c.links;
        std::vector<double> xs;
        for (std::size_t i = 0; i < std::min<std::size_t>(7, grid->buttons().size()); ++i) {
            xs.push_back(grid->buttons()[i]->frame().minX());
            EXPECT_EQ(grid->buttons()[i]->frame().minY(), 0);
        }
        std::vector<double> expected{0, 110, 220, 330, 440, 550, 660};
        // Cuts the list to the cells the first row really has: with 0 links only the add cell
        // stands there, so just {0} is expected.
        expected.resize(xs.size());
        EXPECT_EQ(xs, expected) << c.links;
        if (c.secondRowY >= 0) {
            EXPECT_EQ(grid->buttons()[7]->frame().origin, (Point{0, c.secondRowY}));
        }
        EXPECT_EQ(grid->buttons().back()->type(), ShortcutButton::kAdd);
        // The old grid is released and taken off the page before the next round builds another, so
        // two grids never lie over each other.
        grid->releaseResource();
        grid->removeFromSuperview();
    }
}

TEST_F(ShortcutGridTest, CellsShowTitleAndTheFirstIconThatExists) {
    // A downloaded icon in the start page's icon folder.
    auto downloaded = platform::Image::blank(40, 40, 1.0, platform::Color::rgba(0, 0, 1));
    ASSERT_TRUE(platform::FileManager::writeToFile(
        downloaded->pngData(), browser::LMPluginStartView::updateChannelIconPath() + "/QuickLink_mine.png",
        true));
    // The width tells the downloaded icon (40) from the packaged ones (68). News1 and the default
    // are both 68 wide, so only isDefault tells those two apart.
    struct Case {
        const char* img;
        int pixelWidth;
        bool isDefault;
    } cases[] = {{"QuickLink_news1.png", 68, false},
                 {"QuickLink_mine.png", 40, false},
                 {"", 68, true},
                 {"QuickLink_missing.png", 68, true}};
    auto defaultIcon = platform::Image::imageNamed("QuickLink_default_icon.png");
    ASSERT_NE(defaultIcon, nullptr);
    for (const auto& c : cases) {
        auto icon = ShortcutView::iconForLink(quickLink("T", "http://nowhere.example/", c.img));
        ASSERT_NE(icon, nullptr) << c.img;
        EXPECT_EQ(icon->pixelWidth(), c.pixelWidth) << c.img;
        // Compares the image objects, not their pixels, so it relies on the default icon being one
        // shared object for every caller.
        EXPECT_EQ(icon == defaultIcon, c.isDefault) << c.img;
    }
    makeGrid(2);
    EXPECT_EQ(shownTitles(), (std::vector<std::string>{"L0", "L1"}));
    EXPECT_EQ(grid->buttons()[0]->iconImage(), defaultIcon);
}

TEST_F(ShortcutGridTest, TapOpensTheLinkAndTheAddCellAsksForThePicker) {
    makeGrid(3);
    tap(centreOf(*grid->buttons()[1]));
    EXPECT_EQ(recorder->opened, (std::vector<std::string>{"http://l1.example/"}));
    // With three links, index 3 is the add cell. The recorded false says that the grid was not in
    // edit mode when it asked.
    tap(centreOf(*grid->buttons()[3]));
    EXPECT_EQ(recorder->addRequests, (std::vector<bool>{false}));
}

TEST_F(ShortcutGridTest, LongPressEntersEditModeOnlyOnALink) {
    makeGrid(2);
    // The add cell goes first, while the grid is still out of edit mode; the single begin counted
    // below then proves that this press started nothing.
    longPress(*grid->buttons()[2]);  // the add cell
    EXPECT_FALSE(grid->isEdit());
    longPress(*grid->buttons()[0]);
    EXPECT_TRUE(grid->isEdit());
    EXPECT_EQ(recorder->begins, 1);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_FALSE(grid->buttons()[i]->deleteButton()->isHidden());
        // The content view shrinks, not the cell, so the cell's frame and its place in the row
        // stay as they were.
        EXPECT_EQ(grid->buttons()[i]->contentView()->transform().a, 0.92);
    }
    EXPECT_TRUE(grid->buttons()[2]->deleteButton()->isHidden());
    // A tap on the page outside the cells leaves edit mode; a tap in edit mode opens nothing.
    tap({600, 650});
    EXPECT_FALSE(grid->isEdit());
    EXPECT_EQ(recorder->ends, 1);
    EXPECT_TRUE(grid->buttons()[0]->deleteButton()->isHidden());
    EXPECT_TRUE(recorder->opened.empty());
}

TEST_F(ShortcutGridTest, FourteenLinksHideTheAddCellUntilADeleteSlidesItBack) {
    makeGrid(14);
    // Kept by pointer because its index changes: it is cell 14 now and cell 13 once a link is
    // gone. Fourteen links fill both rows, so it waits hidden under the last link.
    auto add = grid->buttons()[14];
    EXPECT_TRUE(add->isHidden());
    EXPECT_EQ(add->frame(), grid->buttons()[13]->frame());
    longPress(*grid->buttons()[3]);
    tapBadge(*grid->buttons()[3]);
    EXPECT_TRUE(add->isHidden());  // until the slide ends
    settle(1);
    EXPECT_FALSE(add->isHidden());
    // Cell 12 is the sixth of the second row, at x 550, so the add cell lands at 660, the seventh
    // and last place that the delete freed.
    EXPECT_EQ(add->frame(), grid->buttons()[12]->frame().offsetBy(110, 0));
    std::vector<std::string> expected;
    for (int i = 0; i < 14; ++i)
        if (i != 3) expected.push_back("L" + std::to_string(i));
    EXPECT_EQ(shownTitles(), expected);
    EXPECT_EQ(titlesOnDisk(), expected);
    // Thirteen links remain, so the delete leaves edit mode on; only deleting the last link ends
    // it.
    EXPECT_TRUE(grid->isEdit());
}

TEST_F(ShortcutGridTest, DeletingTheOnlyLinkEndsEditMode) {
    makeGrid(1);
    longPress(*grid->buttons()[0]);
    tapBadge(*grid->buttons()[0]);
    settle(1);
    // Nothing is tapped outside the cells here: edit mode ends by itself when no link is left to
    // edit, and the add cell takes the first place.
    EXPECT_FALSE(grid->isEdit());
    EXPECT_EQ(recorder->ends, 1);
    ASSERT_EQ(grid->buttons().size(), 1u);
    EXPECT_EQ(grid->buttons()[0]->frame().origin, (Point{0, 0}));
    EXPECT_TRUE(titlesOnDisk().empty());
}

TEST_F(ShortcutGridTest, ADragMovesTheLinkSoTapAndDeleteActOnTheShownLink) {
    makeGrid(4);
    longPress(*grid->buttons()[0]);
    // Drag L0 onto L2's place: L1 and L2 shift left.
    Point from = centreOf(*grid->buttons()[0]), to = centreOf(*grid->buttons()[2]);
    window->injectTouch(1, platform::TouchPhase::Began, from);
    // Halfway between slots 0 and 2 is the centre of slot 1, so the first move gives L1, L0, L2,
    // L3 and the second L1, L2, L0, L3. That makes the two saves awaited below.
    window->injectTouch(1, platform::TouchPhase::Moved, {(from.x + to.x) / 2, from.y});
    window->injectTouch(1, platform::TouchPhase::Moved, to);
    window->injectTouch(1, platform::TouchPhase::Ended, to);
    settle(2);  // one move per slot passed
    EXPECT_FALSE(grid->isMove());
    EXPECT_EQ(shownTitles(), (std::vector<std::string>{"L1", "L2", "L0", "L3"}));
    EXPECT_EQ(titlesOnDisk(), shownTitles());
    // Cell i at 110 * i shows that the dragged cell settled into its slot and did not stay where
    // the finger left it.
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(grid->buttons()[i]->frame().minX(), 110.0 * i);

    // Delete the cell now in slot 1 (L2): L2 goes, not the link that stood there before.
    tapBadge(*grid->buttons()[1]);
    settle(3);
    EXPECT_EQ(shownTitles(), (std::vector<std::string>{"L1", "L0", "L3"}));
    EXPECT_EQ(titlesOnDisk(), shownTitles());

    tap({600, 650});  // leave edit mode
    advance(0.3);     // cells take no touches while they grow back
    // Slot 1 held L1 at the start, then L2, and now L0, so the address opened proves that the tap
    // follows the present order.
    tap(centreOf(*grid->buttons()[1]));
    EXPECT_EQ(recorder->opened, (std::vector<std::string>{"http://l0.example/"}));
}

TEST_F(ShortcutGridTest, TheGridFollowsChangesOfTheStoredLinks) {
    makeGrid(3);
    auto manager = NavDataManager::getInstance();
    // Two adds before the notices arrive: each notice adds one cell.
    manager->addNavData(quickLink("New", "http://new.example/"), browser::kQuickLinkCategory);
    manager->addNavData(quickLink("Newer", "http://newer.example/"), browser::kQuickLinkCategory);
    settle(2);
    // Three links, two new ones and the add cell make six; new links go in before the add cell,
    // which stays last.
    EXPECT_EQ(grid->buttons().size(), 6u);
    EXPECT_EQ(grid->buttons().back()->type(), ShortcutButton::kAdd);
    manager->deleteNavData(quickLink("L1", "http://l1.example/"), browser::kQuickLinkCategory);
    // The two adds were counted already, so the delete is the third save in all.
    settle(3);
    EXPECT_EQ(grid->buttons().size(), 5u);
    EXPECT_EQ(shownTitles(), titlesOnDisk());
    for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(grid->buttons()[i]->frame().minX(), 110.0 * i);
}

TEST_F(ShortcutGridTest, ALinkAddedDuringEditModeTakesTheEditLookFromTheNextEditMode) {
    makeGrid(2);
    longPress(*grid->buttons()[0]);
    NavDataManager::getInstance()->addNavData(quickLink("New", "http://new.example/"),
                                              browser::kQuickLinkCategory);
    settle(1);
    ASSERT_EQ(grid->buttons().size(), 4u);
    EXPECT_TRUE(grid->isEdit());
    EXPECT_FALSE(grid->buttons()[0]->deleteButton()->isHidden());
    // The new link stands at index 2, before the add cell at 3. It joins a running edit session
    // without a badge and at full size, while the older cells keep theirs.
    EXPECT_TRUE(grid->buttons()[2]->deleteButton()->isHidden());
    EXPECT_EQ(grid->buttons()[2]->contentView()->transform().a, 1.0);
    tap({600, 650});
    EXPECT_FALSE(grid->isEdit());
    // Gives the cells time to grow back, as they take no touches until then and the next long
    // press would be lost.
    advance(1.0);
    longPress(*grid->buttons()[0]);
    EXPECT_TRUE(grid->isEdit());
    for (std::size_t i = 0; i < 3; ++i) EXPECT_FALSE(grid->buttons()[i]->deleteButton()->isHidden()) << i;
}

TEST_F(ShortcutGridTest, PointsOnTheEdgesAreOutside) {
    platform::Rect rect{10, 10, 20, 20};
    struct Case {
        Point p;
        // The rectangle runs from 10 to 30 both ways. A point at exactly 10 or 30 is outside, so
        // the comparison must be strict on all four sides.
        bool inside;
    } cases[] = {
        {{20, 20}, true}, {{10, 20}, false}, {{30, 20}, false}, {{20, 10}, false}, {{20, 30}, false}};
    for (const auto& c : cases) EXPECT_EQ(ShortcutView::isPointInRect(c.p, rect), c.inside);
    makeGrid(2);
    // The answer is true only for a point that no cell covers, the same rule by which a tap on the
    // page ends edit mode.
    EXPECT_FALSE(grid->canExitDeleteState({200, 50}));
    EXPECT_TRUE(grid->canExitDeleteState({100, 50}));
}

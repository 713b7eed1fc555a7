// The site directory page: the quick-link grid over the directory of sites, laid out in both orientations,
// its taps, long presses and edit mode; and the whole road in the browser's window on the virtual screen,
// from a seeded quick-link file through the picker to the file on disk, with pictures of each state.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "browser/startpage/LMPluginStartView.h"
#include "browser/startpage/NavDataManager.h"
#include "browser/startpage/QuickLinkAddView.h"
#include "browser/startpage/QuickLinkSelectViewController.h"
#include "browser/startpage/WebsiteScrollView.h"
#include "browser/subscribe/views/CategoryTableView.h"
#include "browser/subscribe/views/ChannelIconTableView.h"
#include "browser/tabs/LMTabHost.h"
#include "browser/tabs/LMWebHost.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PropertyList.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Touch.h"
#include "platform/ui/ViewAnimation.h"
#include "platform/ui/Window.h"
#include "tests/browser/startpage/StartPageFixture.h"
#include "tests/fakes/FakeHTTPServer.h"

using namespace browser;
using platform::Point;
using platform::Rect;
using platform::Value;

namespace {

// Any category's change counts, and the total runs on through the whole test, so every settle call
// names all the saves since openPage and not just the latest ones.
struct Notices : NavDataNotifier {
    int count = 0;
    void navDataChanged(NavDataManager&, int) override { ++count; }
};

// Only openPage fills page. The tests that build a WebsiteScrollView of their own leave it null
// and must release that view's grid themselves.
class SiteDirectoryPageTest : public StartPageFixture {
protected:
    void SetUp() override {
        StartPageFixture::SetUp();
        cache = home() + "/startpage";
        std::filesystem::create_directories(cache);
        file = cache + "/startview_quicklink.plist";
    }
    void TearDown() override {
        // The page goes before the fixture takes down the window it lies in. It is null in tests
        // that never called openPage.
        if (page) {
            page->removeFromSuperview();
            page.reset();
        }
        StartPageFixture::TearDown();
    }
    // The browser's window with the page over its root view, and the start page's cache folder ours.
    void openPage() {
        openWindow();
        advance(0.2);  // the plug-ins load and the host gives the start page its folder
        LMPluginStartView::setCachePath(cache);
        // The counter joins after the window has opened, so saves made during the start are not in
        // its total.
        NavDataManager::getInstance()->addDelegate(notices);
        auto root = controller->view();
        // Built after the cache folder is set, so the grid reads the links the test stored there.
        // A test therefore calls storeLinks before openPage.
        page = platform::View::make<WebsiteScrollView>(root->bounds());
        // Lets the page take the root view's new size on a rotation; the picture test relies on
        // this when it expects a width of 1024 in landscape.
        page->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
        root->addSubview(page);
        window->layoutIfNeeded();
    }
    // An assertion that fails here leaves only this helper, and the calling test runs on with
    // whatever links the file had.
    void storeLinks(int count) {
        Value content = Value::array();
        for (int i = 0; i < count; ++i)
            content.append(Value::dictionary({{"title", "L" + std::to_string(i)},
                                              {"url", "http://l" + std::to_string(i) + ".example/"},
                                              {"img", ""}}));
        ASSERT_TRUE(platform::PropertyList::writeFile(
            Value::dictionary({{"category", "QuickLink"}, {"content", content}}), file));
    }
    // The frame belongs to the superview's coordinates, and the null target turns the point into
    // window coordinates, which injectTouch expects even when the page has scrolled or turned.
    Point centreOf(const platform::View& view) {
        return view.superview()->convertPointToView(view.frame().center(), nullptr);
    }
    void press(Point at, double seconds) {
        int finger = ++fingers;
        window->injectTouch(finger, platform::TouchPhase::Began, at);
        advance(seconds);
        window->injectTouch(finger, platform::TouchPhase::Ended, at);
        advance(0.01);
    }
    void tap(Point at) { press(at, 0.05); }
    // The press lasts 0.6; the further 0.3 lets the cells finish shrinking and show their badges,
    // or a sheet come up, before the test looks.
    void longPress(Point at) {
        press(at, 0.6);
        advance(0.3);
    }
    // No time passes between the phases, so this suits drags where only the result counts. The
    // stop at the halfway point makes a drag from slot 0 to 2 cross slot 1, which gives two moves
    // and two saves.
    void drag(Point from, Point to) {
        int finger = ++fingers;
        window->injectTouch(finger, platform::TouchPhase::Began, from);
        window->injectTouch(finger, platform::TouchPhase::Moved, {(from.x + to.x) / 2, (from.y + to.y) / 2});
        window->injectTouch(finger, platform::TouchPhase::Moved, to);
        window->injectTouch(finger, platform::TouchPhase::Ended, to);
    }
    // Lets animations run and waits until `saves` saves in all have been written and announced.
    void settle(int saves) {
        // Virtual time runs before and after the wait: first for the gesture's own animations,
        // then for those that the notice of a save sets off.
        for (int i = 0; i < 10; ++i) advance(0.1);
        ASSERT_TRUE(runUntil([&] { return notices->count >= saves; }));
        for (int i = 0; i < 10; ++i) advance(0.1);
    }
    // Gives the links in the order of buttons() and skips the add cell, so the list can be
    // compared directly with titlesOnDisk.
    std::vector<std::string> shownTitles() {
        std::vector<std::string> out;
        for (const auto& b : page->shortcutView()->buttons())
            if (b->type() == ShortcutButton::kLink) out.push_back(b->label()->text());
        return out;
    }
    // Reads the saved file and not the manager, so that equality with shownTitles proves the save.
    // An unreadable file gives an empty list.
    std::vector<std::string> titlesOnDisk() {
        std::vector<std::string> out;
        if (auto disk = platform::PropertyList::readDictionaryFile(file))
            for (std::size_t i = 0; i < (*disk)["content"].size(); ++i)
                out.push_back((*disk)["content"].at(i)["title"].stringValue());
        return out;
    }
    // Null while no sheet is up, which is how the tests see that a press offered nothing or that a
    // choice closed the sheet.
    std::shared_ptr<platform::ActionSheet> sheetOnScreen() {
        return page->websiteContentView()->contextPopoverSheet();
    }

    std::string cache, file;
    int fingers = 0;
    std::shared_ptr<WebsiteScrollView> page;
    std::shared_ptr<Notices> notices = std::make_shared<Notices>();
};

TEST_F(SiteDirectoryPageTest, TheDirectoryRowsFollowTheOrientation) {
    struct Case {
        const char* name;
        Rect frame;
        Rect grid;      // the grid's place and width (height from its rows)
        Rect nameOf3;   // category 3's name button
        // The side margins give the grid's width: 768 - 2 * 55 = 658 in portrait and 1024 - 2 *
        // 135 = 754 in landscape. The directory takes the same left edge and width.
        Rect site2Of3;  // its second site
    } cases[] = {
        {"portrait", {0, 0, 768, 960}, {55, 30, 658, 109}, {0, 159, 62, 33}, {189, 161, 97, 33}},
        {"landscape", {0, 0, 1024, 704}, {135, 30, 754, 109}, {0, 164, 62, 34}, {208, 164, 110, 34}},
    };
    storeLinks(3);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto view = platform::View::make<WebsiteScrollView>(c.frame);
        view->layoutIfNeeded();
        auto directory = view->websiteContentView();
        // The directory lays out its buttons in its own pass, so it is asked separately before
        // their frames are read.
        directory->layoutIfNeeded();
        EXPECT_EQ(view->shortcutView()->frame(), c.grid);
        EXPECT_EQ(view->seperatorLine()->frame(), Rect(c.grid.minX(), c.grid.maxY() + 20, c.grid.width(), 1));
        // The grid starts at y 30, so its height + 70 is 40 below its lower edge: 30 + 109 + 40 =
        // 179. The line lies halfway, at 159.
        EXPECT_EQ(directory->frame().origin, Point(c.grid.minX(), c.grid.height() + 70));
        EXPECT_EQ(directory->frame().width(), c.grid.width());
        // Being wider than high is what makes a frame landscape here. The content ends 50 below
        // the directory.
        EXPECT_EQ(view->contentSize(), platform::Size(c.frame.width() > c.frame.height() ? 1024 : 768,
                                                      directory->frame().maxY() + 50));
        ASSERT_EQ(directory->categoryButtons().size(), 15u);
        auto name = directory->categoryButtons()[3];
        auto site = directory->categoryArrayButtons()[3][1];
        // The tag holds the category in its upper bits and the site in the lower 16: 3 * 65536 =
        // 196608 is category 3's name, and adding 2 gives its second site. Sites count from 1,
        // since 0 stands for the name, so index [3][1] has 2 at the end.
        EXPECT_EQ(name->tag(), 196608);
        EXPECT_EQ(site->tag(), 196610);
        EXPECT_EQ(name->frame(), c.nameOf3);
        EXPECT_EQ(site->frame(), c.site2Of3);
        EXPECT_EQ(name->titleForState(platform::ControlStateNormal).value_or(""), "[旅游]");
        EXPECT_EQ(directory->getUrlFromButton(*name), "http://travel.example/");
        EXPECT_EQ(directory->getUrlFromButton(*site), "http://www.travel2.example/");
        // Each round builds its own view, so its grid is released here and not in TearDown, which
        // knows only page.
        view->shortcutView()->releaseResource();
    }
}

TEST_F(SiteDirectoryPageTest, RotationMovesTheGridAndTheDirectoryFollowsInHalfASecond) {
    storeLinks(3);
    // Animations are followed for views on screen.
    auto screen = platform::Window::create({0, 0, 1024, 1024});
    screen->makeKeyAndVisible();
    auto view = platform::View::make<WebsiteScrollView>({0, 0, 768, 960});
    screen->addSubview(view);
    view->layoutIfNeeded();
    auto directory = view->websiteContentView();
    // The first placement is immediate.
    EXPECT_FALSE(platform::ViewAnimation::isAnimatingWithoutInteraction(directory.get()));
    EXPECT_EQ(view->shortcutView()->frame().minX(), 55);

    // Only the size changes, as in a rotation. The layout pass sees the grid move from x 55 to
    // 135, and that move is what sets off the directory's animation.
    view->setFrame({0, 0, 1024, 704});
    view->layoutIfNeeded();
    EXPECT_EQ(view->shortcutView()->frame(), Rect(135, 30, 754, 109));
    // frame() already gives the final place though no time has passed; only the animation state
    // below tells that the directory is still on its way.
    EXPECT_EQ(directory->frame().origin, Point(135, 179));
    ASSERT_FALSE(platform::ViewAnimation::recentAnimations().empty());
    EXPECT_EQ(platform::ViewAnimation::recentAnimations().back().duration, 0.5);
    EXPECT_TRUE(platform::ViewAnimation::isAnimatingWithoutInteraction(directory.get()));
    advance(0.3);
    EXPECT_TRUE(platform::ViewAnimation::isAnimatingWithoutInteraction(directory.get()));
    // 0.3 + 0.25 = 0.55, just past the half second, so the animation must be over, while at 0.3 it
    // was still running.
    advance(0.25);
    EXPECT_FALSE(platform::ViewAnimation::isAnimatingWithoutInteraction(directory.get()));

    // A pass that leaves the grid where it is moves nothing else.
    directory->setFrame({1, 2, 754, 790});
    view->setNeedsLayout();
    view->layoutIfNeeded();
    EXPECT_EQ(directory->frame(), Rect(1, 2, 754, 790));
    view->shortcutView()->releaseResource();
    // This window is local to the test, so it is hidden here; TearDown does not know of it.
    screen->setHidden(true);
}

TEST_F(SiteDirectoryPageTest, TapsOpenInTheCurrentTabAndALongPressOffersNewTabs) {
    storeLinks(2);
    openPage();
    auto webs = LMWebHost::sharedInstance();
    // Both taps below are checked against this same web, and the tab count stays the same, which
    // together show that they opened in the current tab.
    auto web = webs->visibleWeb();
    ASSERT_TRUE(web);
    auto tabs = [] { return LMTabHost::sharedInstance()->getTabItems(false).size(); };
    std::size_t before = tabs();
    auto directory = page->websiteContentView();

    // Index 2 is the third site of the first category, hence news3 in the address.
    tap(centreOf(*directory->categoryArrayButtons()[0][2]));
    ASSERT_TRUE(web->addressBarURL());
    EXPECT_EQ(web->addressBarURL()->absoluteString(), "http://www.news3.example/");
    tap(centreOf(*page->shortcutView()->buttons()[1]));
    EXPECT_EQ(web->addressBarURL()->absoluteString(), "http://l1.example/");
    EXPECT_EQ(tabs(), before);

    // Between two site buttons: no sheet.
    auto first = directory->categoryArrayButtons()[1][0], second = directory->categoryArrayButtons()[1][1];
    // Takes the middle of the gap between the two facing edges, in the directory's coordinates, so
    // the press lands on the directory but on neither button.
    Point between = directory->convertPointToView(
        {(first->frame().maxX() + second->frame().minX()) / 2, first->frame().midY()}, nullptr);
    longPress(between);
    EXPECT_FALSE(sheetOnScreen());

    struct Case {
        long entry;
        const char* url;
        // Whether the new tab comes to the front: entry 0 shows it at once, entry 1 leaves the
        // present page in view.
        bool shown;
    } cases[] = {{0, "http://www.video4.example/", true}, {1, "http://www.video5.example/", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        // Entries 0 and 1 press buttons 3 and 4, the fourth and fifth sites, so the two rounds
        // work on different addresses.
        auto button = directory->categoryArrayButtons()[1][static_cast<std::size_t>(c.entry) + 3];
        longPress(centreOf(*button));
        auto sheet = sheetOnScreen();
        ASSERT_TRUE(sheet);
        EXPECT_EQ(sheet->tag(), WebsiteContentView::kSheetTag);
        ASSERT_EQ(sheet->numberOfButtons(), 2);
        EXPECT_EQ(sheet->buttonTitleAtIndex(0), "在新标签页中打开");
        EXPECT_EQ(sheet->buttonTitleAtIndex(1), "在后台标签页中打开");
        // The sheet itself knows only its two titles; the directory remembers the pressed button
        // until a choice is made, then lets it go, as checked further down.
        EXPECT_EQ(directory->longPressedButton(), button);
        // Read afresh in every round, because the first one puts a new tab in front.
        auto visible = webs->visibleWeb();
        std::size_t count = tabs();
        sheet->buttonAtIndex(c.entry)->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
        advance(0.5);
        EXPECT_FALSE(sheetOnScreen());
        EXPECT_FALSE(directory->longPressedButton());
        EXPECT_EQ(tabs(), count + 1);
        auto now = webs->visibleWeb();
        // Both choices add one tab, so the count can't tell them apart; only a change of the
        // visible web can.
        EXPECT_EQ(now != visible, c.shown);
        if (c.shown) {
            ASSERT_TRUE(now->addressBarURL());
            EXPECT_EQ(now->addressBarURL()->absoluteString(), c.url);
        }
    }
}

TEST_F(SiteDirectoryPageTest, EditModeEndsOnTheAddCellTheBackgroundAndHiding) {
    storeLinks(2);
    openPage();
    auto grid = page->shortcutView();
    // The add cell comes last because it also brings up the picker, which would lie over the page
    // when the next round makes its long press.
    struct Case {
        const char* name;
        std::function<void()> end;
    } cases[] = {
        {"background",
         [] {
             platform::NotificationCenter::defaultCenter()->postNotificationName(
                 platform::ApplicationDidEnterBackgroundNotification);
         }},
        {"hidden", [&] { page->setHidden(true); }},
        {"add cell", [&] { tap(centreOf(*grid->buttons().back())); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The "hidden" round leaves the page hidden, and a hidden page takes no touches, so every
        // round starts by showing it.
        page->setHidden(false);
        longPress(centreOf(*grid->buttons()[0]));
        ASSERT_TRUE(grid->isEdit());
        c.end();
        // Checked at once after the background notice and after hiding, with no time passed: edit
        // mode must end within the call and not with the animation.
        EXPECT_FALSE(grid->isEdit());
        advance(0.3);  // the cells grow back
    }
    // The add cell also brought the picker, as a form sheet narrowed to the picker's width.
    advance(0.5);
    auto picker = page->presentedPicker();
    ASSERT_TRUE(picker);
    auto sheet = picker->presentationContainer();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->frame().width(), QuickLinkSelectViewController::suggestedWidth());
    EXPECT_EQ(sheet->frame().midX(), window->bounds().midX());
    EXPECT_TRUE(picker->isNavigationBarHidden());
    EXPECT_TRUE(std::dynamic_pointer_cast<QuickLinkSelectViewController>(picker->topViewController()));
    // Closed without animation so that the picker is not still over the page when TearDown removes
    // it.
    picker->dismissViewControllerAnimated(false);
}

TEST_F(SiteDirectoryPageTest, AVerticalDragInEditModeMovesTheLinkNotThePage) {
    // A link dragged down to the second row stays with the finger: the page does not take the drag
    // and scroll (bounce) away under it.
    storeLinks(10);
    openPage();
    auto grid = page->shortcutView();
    // Edit mode covers the whole grid, so a press on link 1 also lets link 0 be dragged
    // afterwards.
    longPress(centreOf(*grid->buttons()[1]));
    ASSERT_TRUE(grid->isEdit());
    Point from = centreOf(*grid->buttons()[0]), to = centreOf(*grid->buttons()[8]);
    // The touch is sent by hand and not through drag, since time must pass between the moves and
    // the offset is read while the finger is still down.
    int finger = ++fingers;
    window->injectTouch(finger, platform::TouchPhase::Began, from);
    advance(0.05);
    // Ten short steps with time between them look like a real slow drag, the kind a scroll view
    // would take over if it could.
    for (int step = 1; step <= 10; ++step) {
        window->injectTouch(finger, platform::TouchPhase::Moved,
                            {from.x + (to.x - from.x) * step / 10, from.y + (to.y - from.y) * step / 10});
        advance(0.02);
    }
    // Must come before the finger lifts: a page that had bounced would slide back to 0 after the
    // release and hide the movement.
    EXPECT_EQ(page->contentOffset().y, 0);
    window->injectTouch(finger, platform::TouchPhase::Ended, to);
    for (int i = 0; i < 10; ++i) advance(0.1);
    // Slot 8 is in the second row. L0 goes to index 8, the links L1 to L8 each move up by one, and
    // L9 keeps its place.
    EXPECT_EQ(shownTitles(),
              (std::vector<std::string>{"L1", "L2", "L3", "L4", "L5", "L6", "L7", "L8", "L0", "L9"}));
}

// ---- the page on the browser's screen, with pictures ----

class SiteDirectoryPictureTest : public SiteDirectoryPageTest {
protected:
    // Writes the picture for a person to look at and replaces the one from an earlier run. Nothing
    // is compared with a stored picture, so a changed look does not fail the test.
    void keep(const std::shared_ptr<platform::Image>& picture, const std::string& name) {
        ASSERT_TRUE(picture);
        std::filesystem::create_directories(KESU_STARTPAGE_SNAPSHOT_DIR);
        EXPECT_TRUE(platform::FileManager::writeToFile(
            picture->pngData(), std::string(KESU_STARTPAGE_SNAPSHOT_DIR) + "/" + name, true));
    }
    // The page as it shows, upright in its orientation.
    std::shared_ptr<platform::Image> pagePicture() {
        // Finishes pending layout first, or the picture could show the frames from before a
        // rotation or an edit.
        window->layoutIfNeeded();
        auto ctx = platform::GraphicsContext::bitmap(page->bounds().size, 1.0, true);
        // Draws the page into a bitmap of its own bounds and leaves the window out, so the
        // window's turn in landscape does not tilt the picture.
        page->renderInContext(*ctx);
        return ctx->takeImage();
    }
};

TEST_F(SiteDirectoryPictureTest, LinksAreRearrangedDeletedChosenAndTypedInUntilTheFileHoldsTheGrid) {
    fakes::FakeHTTPServer icons;
    // One route answers for every name under /icons/ with the same image, 68 wide, the width later
    // expected of the chosen site's cell.
    icons.route("/icons/", [](const fakes::HTTPRequest&) {
        auto png = platform::Image::blank(68, 72, 1.0, platform::Color::rgba(0.55, 0.2, 0.7))->pngData();
        fakes::HTTPResponse reply;
        reply.headers = {{"Content-Type", "image/png"}};
        reply.body.assign(reinterpret_cast<const char*>(png.bytes()), png.length());
        return reply;
    });
    // The catalogue of suggested sites, its icons on the loopback server.
    Value entries = Value::array();
    // "fresh" comes first, so it is row 0 of the picker's table, the row chosen later; "other"
    // stays unchosen.
    for (const char* key : {"fresh", "other"})
        entries.append(Value::dictionary({{"channel", key},
                                          {"type", "1"},
                                          {"title", std::string("Site ") + key},
                                          {"desc", key},
                                          {"image", icons.url(std::string("/icons/") + key + ".png")},
                                          {"pinyin", key},
                                          {"url", std::string("http://") + key + ".example/"}}));
    Value categories = Value::array();
    categories.append(Value::dictionary({{"name", "Suggested"}, {"entry", entries}}));
    // Written before openPage so that the catalogue is in the cache folder when the picker looks
    // for it. No quick-link file is written, which is why the grid starts with the seeded links.
    ASSERT_TRUE(
        platform::PropertyList::writeFile(Value::dictionary({{"version", "1"}, {"category", categories}}),
                                          cache + "/startview_nav_holder.plist"));

    // A fresh cache folder: the grid shows the package's seeded links. The page stands on a white ground,
    // as in the start view.
    openPage();
    page->setBackgroundColor(platform::Color::whiteColor());
    auto grid = page->shortcutView();
    std::vector<std::string> seeded = shownTitles();
    ASSERT_EQ(seeded, (std::vector<std::string>{"News 1", "Video 1", "Shopping 1", "Travel 1"}));
    EXPECT_EQ(grid->frame().minX(), 55);
    keep(pagePicture(), "site-directory-portrait.png");
    ASSERT_TRUE(
        platform::ViewController::rotateWindow(*window, platform::InterfaceOrientation::LandscapeLeft, 0));
    // Longer than the half second in which the directory follows the grid, so the landscape
    // picture shows it at rest.
    advance(0.6);
    window->layoutIfNeeded();
    EXPECT_EQ(page->bounds().width(), 1024);
    EXPECT_EQ(grid->frame().minX(), 135);
    keep(pagePicture(), "site-directory-landscape.png");

    // Edit mode, then "News 1" dragged onto the third place.
    longPress(centreOf(*grid->buttons()[1]));
    ASSERT_TRUE(grid->isEdit());
    keep(pagePicture(), "site-directory-edit-mode.png");
    drag(centreOf(*grid->buttons()[0]), centreOf(*grid->buttons()[2]));
    // "News 1" goes from slot 0 to 2 across slot 1, two moves and so two saves. The totals run on
    // from here: 3 after the delete, 5 after the two adds.
    settle(2);
    EXPECT_EQ(shownTitles(), (std::vector<std::string>{"Video 1", "Shopping 1", "News 1", "Travel 1"}));
    // Leaving edit mode, a tap on the dragged link opens its own site in the current tab.
    tap(page->convertPointToView({grid->frame().midX(), grid->frame().maxY() + 10}, nullptr));
    EXPECT_FALSE(grid->isEdit());
    advance(0.3);
    auto web = LMWebHost::sharedInstance()->visibleWeb();
    tap(centreOf(*grid->buttons()[2]));
    ASSERT_TRUE(web->addressBarURL());
    EXPECT_EQ(web->addressBarURL()->absoluteString(), "http://www.news1.example/");

    // "Shopping 1" deleted: the cells after it slide on the virtual clock.
    longPress(centreOf(*grid->buttons()[0]));
    // After the drag, index 1 is "Shopping 1". The badge is fetched before the tap, since the
    // indexes shift once the link is gone.
    auto badge = grid->buttons()[1]->deleteButton();
    tap(badge->superview()->convertPointToView(badge->frame().center(), nullptr));
    // Whether or not the deleted cell has left the list by now, index 2 is a cell that stood after
    // it, so it must be sliding.
    EXPECT_TRUE(platform::ViewAnimation::isAnimatingWithoutInteraction(grid->buttons()[2].get()));
    advance(0.25);
    EXPECT_FALSE(platform::ViewAnimation::isAnimatingWithoutInteraction(grid->buttons()[2].get()));
    settle(3);
    EXPECT_EQ(shownTitles(), (std::vector<std::string>{"Video 1", "News 1", "Travel 1"}));
    // The third cell at 2 * 110 = 220 shows that the gap left by the delete has closed.
    EXPECT_EQ(grid->buttons()[2]->frame().minX(), 220);

    // The add cell ends edit mode and shows the picker as a form sheet.
    tap(centreOf(*grid->buttons().back()));
    EXPECT_FALSE(grid->isEdit());
    auto navigation = page->presentedPicker();
    ASSERT_TRUE(navigation);
    auto picker = std::dynamic_pointer_cast<QuickLinkSelectViewController>(navigation->topViewController());
    ASSERT_TRUE(picker);
    // The catalogue is read only after the picker appears. The condition moves the virtual clock
    // each time it is tested, so both timed work and background work can get ahead while the test
    // waits.
    ASSERT_TRUE(runUntil([&] {
        advance(0.1);
        return picker->listView()->channelIconTable()->tblChannel()->category() != nullptr;
    }));
    auto table = picker->listView()->channelIconTable()->tblChannel();
    // The cells asked for the sites' icons: they come from the loopback server, once each.
    ASSERT_TRUE(runUntil([&] {
        return std::filesystem::exists(LMPluginStartView::updateChannelIconPath() + "/QuickLink_fresh.png");
    }));
    // The cells were made before the icon was on disk, so they are built anew to show it in the
    // picture.
    table->reloadData();
    window->layoutIfNeeded();
    keep(platform::Application::sharedApplication()->screenSnapshot(1.0), "site-directory-picker.png");

    // A catalogue site chosen, then an own link typed in.
    auto cell =
        std::dynamic_pointer_cast<ChannelTableCell>(table->cellForRowAtIndexPath(platform::IndexPath{0, 0}));
    ASSERT_TRUE(cell);
    cell->subscribeBtn()->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
    auto categoriesColumn = picker->listView()->channelIconTable()->tblCategory();
    // The catalogue has a single category, "Suggested", at row 0; the row after it brings up the
    // form for an own link.
    categoriesColumn->chooseRow(1);
    auto form = picker->listView()->addView();
    ASSERT_FALSE(form->isHidden());
    form->titleTF()->setText("My page");
    form->urlTF()->setText(" mine.cn/page ");
    form->doneBtn()->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
    keep(platform::Application::sharedApplication()->screenSnapshot(1.0), "site-directory-own-link.png");
    // Two moves, one delete, the chosen site and the typed link make five saves.
    settle(5);
    EXPECT_EQ(shownTitles(),
              (std::vector<std::string>{"Video 1", "News 1", "Travel 1", "Site fresh", "My page"}));
    EXPECT_EQ(titlesOnDisk(), shownTitles());
    EXPECT_EQ(NavDataManager::getInstance()->getNavData(0)["content"].at(4)["url"].stringValue(),
              "http://mine.cn/page");
    // The chosen site's cell shows the icon downloaded from the loopback server.
    EXPECT_EQ(grid->buttons()[3]->iconImage()->pixelWidth(), 68);
    // The icon served the picker, its reload and the grid's new cell, yet was fetched once: the
    // later uses take the file from the icon folder.
    EXPECT_EQ(icons.requestCount("/icons/fresh.png"), 1u);

    // The picker is closed and given time to go before the last picture, which shows the grid with
    // both new links.
    navigation->dismissViewControllerAnimated(false);
    advance(0.5);
    keep(pagePicture(), "site-directory-after-picker.png");
}

}  // namespace

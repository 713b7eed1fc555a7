// The floating quick menu on the browser's main view: first placement and the stored height, rotation,
// the user's switch against the host and full screen, the enable rules over the bars' and the tab host's
// notifications, dragging and flicking, folding and unfolding, rebuilding, and the actions on real tabs.
#include <gtest/gtest.h>

#include <cmath>

#include "browser/addressbar/LMAddressBar.h"
#include "browser/addressbar/LMToolBar.h"
#include "browser/leftpanel/LMPluginLeftPanel.h"
#include "browser/quickmenu/LMPathSettingView.h"
#include "browser/quickmenu/PathSettingSection.h"
#include "browser/settings/LMSettingGridViewManager.h"
#include "browser/shell/ModuleOperationStatistics.h"
#include "browser/uikit/LMMultiValueSelectionViewController.h"
#include "browser/tabs/LMIncognitoManager.h"
#include "browser/tabs/LMTabItem.h"
#include "browser/tabs/LMViewPluginProtocol.h"
#include "browser/tabs/LMWebView.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Device.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Image.h"
#include "platform/ui/NavigationController.h"
#include "tests/browser/quickmenu/QuickMenuFixture.h"
#include "tests/fakes/FakeHTTPServer.h"

using namespace browser;

namespace {

class QuickMenuTest : public QuickMenuFixture {
protected:
    void SetUp() override {
        QuickMenuFixture::SetUp();
        server.route("/", [](const fakes::HTTPRequest& request) {
            std::string title = request.path.substr(1);
            return fakes::HTTPResponse::text(
                200,
                "<html><head><title>" + title + "</title></head><body style='height:5000px'>x</body></html>",
                "text/html; charset=utf-8");
        });
    }
    std::shared_ptr<PathMenuItem> cell(const std::string& key) { return menu()->itemForKey(key); }
    bool enabled(const std::string& key) { return cell(key)->button()->isEnabled(); }
    void tapCell(const std::string& key) {
        cell(key)->button()->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
    }
    static void post(const char* name, platform::Value info) {
        platform::NotificationCenter::defaultCenter()->postNotificationName(name, nullptr, std::move(info));
    }
    // Opens a loaded page in a new tab shown at once.
    std::shared_ptr<LMWeb> openPage(const std::string& title) {
        auto web = LMWebHost::sharedInstance()->openNewWeb(
            *platform::URL::URLWithString(server.url("/" + title)), true);
        EXPECT_TRUE(runUntil([&] { return web->title() == title; }, 30));
        return web;
    }
    void closeAllButOneTab() {
        auto tabs = LMTabHost::sharedInstance();
        while (tabs->getTabItems(false).size() > 1)
            tabs->closeTab(tabs->getTabItems(false).back(), false, false);
    }
    // Drags the menu button by (dx, dy) with a real finger.
    void dragMenu(double dx, double dy) {
        platform::Point from = centreOf(*menu()->menuButton());
        window->drag(from, {from.x + dx, from.y + dy}, 8);
        advance(0.5);
    }
    // Today's usage count of module/control/action (0 when none).
    static long long usage(int module, int control, int action) {
        auto stats = ModuleOperationStatistics::getInstance();
        const platform::Value& day = stats->rootStatisticsDict()[ModuleOperationStatistics::todayKey()];
        std::string name = ModuleOperationStatistics::getOperationFullName(module, control, action);
        return day[name.substr(0, 3)][name.substr(3, 2)][name.substr(5, 2)].integerValue();
    }
    fakes::FakeHTTPServer server;
};

TEST_F(QuickMenuTest, AFirstStartPutsTheFoldedMenuAtTheRightEdgeAboveTheBottom) {
    start();
    auto m = menu();
    ASSERT_TRUE(m);
    const platform::Rect bounds = mainView()->bounds();
    EXPECT_EQ(m->superview(), mainView());
    EXPECT_EQ(m->frame(),
              platform::Rect(std::ceil(bounds.width() - 45), std::floor(bounds.height() - 43), 45, 43));
    EXPECT_EQ(m->autoresizingMask(), 41u);
    EXPECT_TRUE(m->isItemHidden());
    EXPECT_FALSE(m->isHidden());
    EXPECT_EQ(defaults()->integerForKey(kPathLocationKey), 1);
    EXPECT_EQ(m->items().size(), 8u);  // the package's selection
    // The settings section and the grid cell at the front of the grid.
    auto cells = LMPluginBridge::sharedInstance()->getAllGridViewCell();
    ASSERT_FALSE(cells.empty());
    EXPECT_TRUE(std::dynamic_pointer_cast<LMPathSettingView>(cells[0]));
}

TEST_F(QuickMenuTest, TheStoredHeightAndSidePlaceTheMenuAndZeroMeansUnset) {
    start();
    struct Case {
        long storedY, side;
        double x, y;
        unsigned mask;
    };
    // On a 1000 × 700 view: the right edge is at x = 955, the bottom place at y = 657.
    const Case cases[] = {
        {0, 1, 955, 657, 41},   {400, 1, 955, 400, 41},
        {300, 0, 0, 300, 44},   {5, 7, 955, 5, 41},  // any non-zero side is the right
        {900, 1, 955, 657, 41},                      // a height from a taller screen comes back on screen
        {657, 1, 955, 657, 41},                      // the bottom place itself is kept
    };
    for (const Case& c : cases) {
        defaults()->setInteger(c.storedY, kPathPositionYKey);
        defaults()->setInteger(c.side, kPathLocationKey);
        // A top stored in another orientation is placed as it was stored: the view's earlier height,
        // written by an older run, does not move it.
        defaults()->setInteger(1004, "Path_Position_height");
        auto container = platform::View::create(platform::Rect(0, 0, 1000, 700));
        plugin()->addPathMenuInView(container, true);
        EXPECT_EQ(menu()->superview(), container);
        EXPECT_EQ(menu()->frame(), platform::Rect(c.x, c.y, 45, 43)) << c.storedY << " " << c.side;
        EXPECT_EQ(menu()->autoresizingMask(), c.mask) << c.storedY << " " << c.side;
    }
    // The older application's flag decides the side of the next placement.
    defaults()->setBool(false, kFunBoardPositionKey);
    plugin()->upgradePathSettingFromOldVersionApp();
    auto container = platform::View::create(platform::Rect(0, 0, 1000, 700));
    plugin()->addPathMenuInView(container, true);
    EXPECT_EQ(menu()->frame().x(), 0);
}

TEST_F(QuickMenuTest, LandscapeLiftsATopUnderAHundredAndPortraitNeverMoves) {
    start();
    struct Case {
        platform::DeviceOrientation orientation;
        double top, expected;
    };
    const Case cases[] = {{platform::DeviceOrientation::LandscapeLeft, 60, 100},
                          {platform::DeviceOrientation::LandscapeRight, 60, 100},
                          {platform::DeviceOrientation::LandscapeLeft, 150, 150},
                          {platform::DeviceOrientation::Portrait, 60, 60}};
    for (const Case& c : cases) {
        platform::Device::currentDevice()->setOrientation(c.orientation);
        advance(1.0);
        platform::Rect f = menu()->frame();
        menu()->setFrame(platform::Rect(f.x(), c.top, f.width(), f.height()));
        plugin()->rotateChangePathMenuFrame();
        EXPECT_EQ(menu()->frame().y(), c.expected) << static_cast<int>(c.orientation) << " " << c.top;
    }
}

TEST_F(QuickMenuTest, LeavingFullScreenThroughTheMenuHidesASwitchedOffMenuAndKeepsAShownOneUnfolded) {
    start();
    plugin()->setSettingPanelPathHidden(true);
    EXPECT_TRUE(menu()->isHidden());
    EXPECT_FALSE(LMPluginBridge::sharedInstance()->shouldShowPathMenu());
    plugin()->setPathMenuHiden(false);  // the host's request on a new tab
    EXPECT_TRUE(menu()->isHidden());

    LMPluginBridge::sharedInstance()->mainviewSetFullScreen(true);
    advance(0.5);
    EXPECT_FALSE(menu()->isHidden());
    EXPECT_FALSE(menu()->isItemHidden());
    auto full = cell("pathScreenFul");
    ASSERT_TRUE(full);
    EXPECT_EQ(full->button()->backgroundImageForState(platform::ControlStateNormal),
              platform::Image::imageNamed(full->dict()[kPathChangeNormal].stringValue()));
    EXPECT_GE(menu()->frame().y(), 20);

    tapCell("pathScreenFul");
    advance(0.5);
    EXPECT_FALSE(LMPluginBridge::sharedInstance()->mainviewIsFullScreen());
    EXPECT_TRUE(menu()->isHidden());
    EXPECT_TRUE(menu()->isItemHidden());
    EXPECT_EQ(full->button()->backgroundImageForState(platform::ControlStateNormal),
              platform::Image::imageNamed(full->dict()[kPathMenuNormal].stringValue()));

    // Switched on, the same way out leaves the menu shown.
    plugin()->setSettingPanelPathHidden(false);
    EXPECT_FALSE(menu()->isHidden());
    tapCell("pathScreenFul");
    advance(0.5);
    EXPECT_TRUE(LMPluginBridge::sharedInstance()->mainviewIsFullScreen());
    tapCell("pathScreenFul");
    advance(0.5);
    EXPECT_FALSE(LMPluginBridge::sharedInstance()->mainviewIsFullScreen());
    EXPECT_FALSE(menu()->isHidden());
    // The column full screen unfolded stays unfolded, its top kept below the bars' minimum.
    EXPECT_FALSE(menu()->isItemHidden());
    EXPECT_GT(menu()->frame().height(), menu()->menuButton()->frame().height());
    EXPECT_GE(menu()->frame().y(), 98);
}

TEST_F(QuickMenuTest, TheBarsNotificationsDecideTheButtonsOnALoadedPage) {
    start();
    closeAllButOneTab();
    openPage("Loaded");
    ASSERT_EQ(LMTabHost::sharedInstance()->getTabItems(false).size(), 2u);
    struct Case {
        platform::Value info;
        bool back, forward, home;
    };
    const Case cases[] = {
        {platform::Value::dictionary({{"canBackward", "1"}, {"canForward", "0"}, {"isBlank", "0"}}), true,
         false, true},
        {platform::Value::dictionary({{"canBackward", 0}, {"canForward", 1}, {"isBlank", 0}}), false, true,
         true},
        // The home action's own notice: back stays enabled through "backShow".
        {platform::Value::dictionary({{"canBackward", "0"}, {"canForward", "0"}, {"backShow", "1"}}), true,
         false, true},
        {platform::Value::dictionary({{"canBackward", "1"}, {"backShow", "0"}}), false, false, true},
        {platform::Value::dictionary({{"canBackward", "1"}, {"isBlank", "1"}}), true, false, false},
    };
    for (const Case& c : cases) {
        post(LMluginBackAndForwardChangedEnabledNotification, c.info);
        EXPECT_EQ(enabled("pathBack"), c.back);
        EXPECT_EQ(enabled("pathForward"), c.forward);
        EXPECT_EQ(enabled("pathHome"), c.home);
        EXPECT_EQ(enabled("pathRefresh"), c.home);
        EXPECT_EQ(enabled("pathBookmark"), c.home);
        EXPECT_TRUE(enabled("pathEachTag"));
        EXPECT_TRUE(enabled("pathCloseTag"));
    }
    // The address bar's progress turns reload into stop while a page loads, and back when it ends.
    auto reload = cell("pathRefresh");
    for (const char* isRefresh : {"0", "1", "0"}) {
        post(LMPluginWebViewProgressEstimateChangedNotification,
             platform::Value::dictionary({{"isRefresh", isRefresh}}));
        const bool loading = std::string(isRefresh) == "0";
        EXPECT_EQ(reload->isStop(), loading);
        EXPECT_EQ(reload->button()->backgroundImageForState(platform::ControlStateNormal),
                  platform::Image::imageNamed(
                      reload->dict()[loading ? kPathChangeNormal : kPathMenuNormal].stringValue()));
    }
    struct Favourite {
        platform::Value info;
        bool bookmark, refresh;
    };
    const Favourite favourites[] = {
        {platform::Value::dictionary({{"favorite_enable", "1"}, {"refresh_enable", "0"}}), true, false},
        {platform::Value::dictionary({{"favorite_enable", false}, {"refresh_enable", true}}), false, true},
        {platform::Value::dictionary({}), false, false},
    };
    for (const Favourite& f : favourites) {
        post(LMPluginFavoriteAndrefreshChangedEnabledNotification, f.info);
        EXPECT_EQ(enabled("pathBookmark"), f.bookmark);
        EXPECT_EQ(enabled("pathRefresh"), f.refresh);
        EXPECT_TRUE(enabled("pathHome"));
    }
}

TEST_F(QuickMenuTest, TheTabRuleFollowsTabsAndBlankPages) {
    start();
    closeAllButOneTab();
    auto bridge = LMPluginBridge::sharedInstance();
    ASSERT_TRUE(bridge->visibleWeb()->isBlank());
    // One blank tab: nothing to close or switch to; a blank page cannot be bookmarked or reloaded.
    post(LMluginBackAndForwardChangedEnabledNotification, platform::Value::dictionary({{"isBlank", "0"}}));
    EXPECT_FALSE(enabled("pathCloseTag"));
    EXPECT_FALSE(enabled("pathEachTag"));
    EXPECT_FALSE(enabled("pathBookmark"));
    EXPECT_FALSE(enabled("pathHome"));

    // The one tab loads a page: it can be closed.
    bridge->openUrlInCurrentTab(*platform::URL::URLWithString(server.url("/Only")), true);
    ASSERT_TRUE(runUntil([&] { return bridge->visibleWeb()->title == "Only"; }, 30));
    post(LMPluginsTabChangedNotification, platform::Value());
    EXPECT_TRUE(enabled("pathCloseTag"));
    EXPECT_FALSE(enabled("pathEachTag"));

    // Two tabs: the next-tab button works after the tab change; a rebuilt column takes the host's status,
    // which wants three tabs, until the next notification.
    openPage("Second");
    EXPECT_TRUE(enabled("pathEachTag"));
    menu()->changePathMenuItem();
    EXPECT_FALSE(enabled("pathEachTag"));
    post(LMPluginsTabChangedNotification, platform::Value());
    EXPECT_TRUE(enabled("pathEachTag"));

    // A new private blank page cannot be bookmarked, whatever the address bar says.
    bridge->openUrlInCurrentTab(*platform::URL::URLWithString(server.url("/Third")), true);
    LMIncognitoManager::sharedInstance()->setIncognito(true);
    LMTabHost::sharedInstance()->addIncognitoBlankTab();
    ASSERT_TRUE(bridge->visibleWeb()->isIncognitoBlank());
    post(LMPluginFavoriteAndrefreshChangedEnabledNotification,
         platform::Value::dictionary({{"favorite_enable", "1"}, {"refresh_enable", "1"}}));
    EXPECT_FALSE(enabled("pathBookmark"));
}

TEST_F(QuickMenuTest, TheGridCellFollowsTheReaderTabOnlyWithTwoCellsOrMore) {
    start();
    defaults()->setBool(true, kUserAgreeUserExperienceProgramKey);
    auto cells = LMPluginBridge::sharedInstance()->getAllGridViewCell();
    ASSERT_GE(cells.size(), 2u);
    auto cell = std::dynamic_pointer_cast<LMPathSettingView>(cells[0]);
    ASSERT_TRUE(cell);
    cell->setSelfEnabled(true);
    plugin()->setPathMenuHiden(false);  // not a reader tab
    EXPECT_TRUE(cell->isUserInteractionEnabled());
    EXPECT_TRUE(cell->button()->isEnabled());
    cell->setSelfEnabled(true);
    EXPECT_FALSE(cell->isUserInteractionEnabled());
    EXPECT_FALSE(cell->label()->isEnabled());

    // The cell's switch turns the menu off and on.
    cell->setSelfEnabled(false);
    cell->onShow();
    EXPECT_TRUE(cell->selected());
    cell->onClick();
    EXPECT_TRUE(plugin()->isSettingPanelPathHidden());
    EXPECT_TRUE(menu()->isHidden());
    cell->onClick();
    EXPECT_FALSE(plugin()->isSettingPanelPathHidden());
    EXPECT_FALSE(menu()->isHidden());
    EXPECT_EQ(usage(17, 1, 0), 2);
}

// The grid cell's pictures: the icon at the top and the switch 10 points under it, both centred; the button
// shows the picture of the menu's state.
TEST_F(QuickMenuTest, TheGridCellShowsTheIconOverItsSwitchAndLaysThemOutInTheCell) {
    start();
    auto cell = LMPathSettingView::create(platform::Rect(0, 0, 95, 102));
    // The first row at or below `from` (points) holding a visible pixel, in points from the top.
    auto firstRow = [](const platform::Image& image, double from) {
        for (int y = static_cast<int>(from * image.scale()); y < image.pixelHeight(); ++y)
            for (int x = 0; x < image.pixelWidth(); ++x)
                if (image.pixelAt(x, y).alpha() > 0) return y / image.scale();
        return -1.0;
    };
    // The last row holding a visible pixel, in points from the top.
    auto lastRow = [](const platform::Image& image) {
        for (int y = image.pixelHeight() - 1; y >= 0; --y)
            for (int x = 0; x < image.pixelWidth(); ++x)
                if (image.pixelAt(x, y).alpha() > 0) return y / image.scale();
        return -1.0;
    };
    for (bool on : {false, true}) {
        SCOPED_TRACE(on);
        auto picture = on ? cell->highlightedImage() : cell->offImage();
        auto icon = platform::Image::imageNamed(on ? "more_path_pressed.png" : "more_path.png");
        auto mark = platform::Image::imageNamed(on ? "more_switch_on.png" : "more_switch_off.png");
        ASSERT_TRUE(picture && icon && mark);
        EXPECT_EQ(picture->size(), (platform::Size{60, 60}));
        EXPECT_EQ(firstRow(*picture, icon->size().height), icon->size().height + 10 + firstRow(*mark, 0));
        // The switch mark shows whole: its bottom is not cut off by the picture's edge.
        EXPECT_EQ(lastRow(*picture), icon->size().height + 10 + lastRow(*mark));
    }
    cell->onShow();
    EXPECT_EQ(cell->button()->imageForState(platform::ControlStateNormal), cell->highlightedImage());
    cell->layoutIfNeeded();
    EXPECT_EQ(cell->button()->frame(), platform::Rect(18, 10, 60, 60));
    EXPECT_EQ(cell->label()->frame(), platform::Rect(0, 62, 95, 40));
}

TEST_F(QuickMenuTest, TheSettingsRowMovesTheMenuToTheChosenEdgeAtOnce) {
    start();
    defaults()->setBool(true, kUserAgreeUserExperienceProgramKey);
    auto section = std::make_shared<PathSettingSection>();
    EXPECT_EQ(section->priority(), 100);
    EXPECT_EQ(section->countOfRows(), 1);
    auto row = section->createCellForRow(0);
    section->didShowCell(*row, 0);
    EXPECT_EQ(row->detailTextLabel()->text(), PathSettingSection::rightText());
    auto root = platform::ViewController::create();
    auto navigation = platform::NavigationController::create(root);
    // The row opens a grouped picker of the two edges on the current one, and is counted each time.
    auto choose = [&](const std::string& shownEdge, const std::string& edge) {
        SCOPED_TRACE(edge);
        section->didSelectRow(0, navigation);
        advance(0.5);
        auto list = std::dynamic_pointer_cast<LMMultiValueSelectionViewController>(navigation->topViewController());
        ASSERT_TRUE(list);
        EXPECT_EQ(list->tableView()->style(), platform::TableViewStyle::Grouped);
        EXPECT_EQ(list->valueList(),
                  (std::vector<std::string>{PathSettingSection::leftText(), PathSettingSection::rightText()}));
        EXPECT_EQ(list->valueSelected(), shownEdge);
        section->LMSelectValueControllerDidSelectString(*list, edge);
        advance(0.5);
        EXPECT_EQ(navigation->topViewController().get(), root.get()) << "the picker is closed";
    };
    choose(PathSettingSection::rightText(), PathSettingSection::leftText());
    EXPECT_EQ(menu()->frame().x(), 0);
    EXPECT_EQ(menu()->autoresizingMask(), 44u);
    EXPECT_EQ(defaults()->integerForKey(kPathLocationKey), 0);
    section->didShowCell(*row, 0);
    EXPECT_EQ(row->detailTextLabel()->text(), PathSettingSection::leftText());
    choose(PathSettingSection::leftText(), PathSettingSection::rightText());
    EXPECT_EQ(menu()->frame().maxX(), mainView()->bounds().width());
    EXPECT_EQ(defaults()->integerForKey(kPathLocationKey), 1);
    EXPECT_EQ(usage(8, 4, 0), 2);
}

TEST_F(QuickMenuTest, DraggingClampsTheTopAndAFlickBeyondAHundredTwentyChangesTheEdge) {
    start();
    const double height = mainView()->bounds().height();
    dragMenu(0, -5000);
    EXPECT_EQ(menu()->frame().y(), 98);
    EXPECT_EQ(defaults()->integerForKey(kPathPositionYKey), 98);
    dragMenu(0, 5000);
    EXPECT_EQ(menu()->frame().maxY(), height);

    struct Case {
        double dx;
        double expectX;  // -1: the right edge
        long side;
    };
    const Case cases[] = {{-119, -1, 1}, {-120, 0, 0}, {119, 0, 0}, {120, 0, 0}, {121, -1, 1}};
    for (const Case& c : cases) {
        dragMenu(c.dx, 0);
        const double x = c.expectX < 0 ? std::ceil(mainView()->bounds().width() - 45) : c.expectX;
        EXPECT_EQ(menu()->frame().x(), x) << c.dx;
        EXPECT_EQ(defaults()->integerForKey(kPathLocationKey), c.side) << c.dx;
    }

    // In full screen the top may go up to 20.
    LMPluginBridge::sharedInstance()->mainviewSetFullScreen(true);
    advance(0.5);
    menu()->setIsItemHidden(true);
    dragMenu(0, -5000);
    EXPECT_EQ(menu()->frame().y(), 20);
}

TEST_F(QuickMenuTest, TappingFoldsAndUnfoldsAndTheColumnStaysReachableNearTheTop) {
    writeSelection({"pathHome", "pathBack", "pathForward", "pathRefresh", "pathBookmark"});
    start();
    const double height = mainView()->bounds().height();
    // From the bottom the column opens upwards, the button staying where it was.
    const double buttonTop = menu()->frame().y();
    window->tap(centreOf(*menu()->menuButton()));
    advance(0.5);
    EXPECT_FALSE(menu()->isItemHidden());
    EXPECT_EQ(menu()->frame(), platform::Rect(menu()->frame().x(), buttonTop - 215, 45, 258));
    EXPECT_EQ(menu()->menuButton()->frame().y(), 215);
    EXPECT_EQ(defaults()->integerForKey(kPathPositionYKey), static_cast<long>(buttonTop));
    for (std::size_t k = 0; k < 5; ++k) {
        EXPECT_EQ(menu()->items()[k]->frame(), platform::Rect(0, 43.0 * static_cast<double>(k), 43, 43));
        EXPECT_EQ(menu()->items()[k]->alpha(), 1);
    }
    window->tap(centreOf(*menu()->menuButton()));
    advance(0.5);
    EXPECT_TRUE(menu()->isItemHidden());
    EXPECT_EQ(menu()->frame(), platform::Rect(menu()->frame().x(), buttonTop, 45, 43));
    EXPECT_EQ(menu()->items()[0]->alpha(), 0);

    // Near the top the column opens downwards from the minimum top instead of above the screen.
    dragMenu(0, -5000);
    ASSERT_EQ(menu()->frame().y(), 98);
    window->tap(centreOf(*menu()->menuButton()));
    advance(0.5);
    EXPECT_EQ(menu()->frame().y(), 98);
    EXPECT_LE(menu()->frame().maxY(), height);
    EXPECT_EQ(defaults()->integerForKey(kPathPositionYKey), 98 + 215);
}

TEST_F(QuickMenuTest, FullScreenUnfoldsAColumnAtTheTopOnScreen) {
    writeSelection({"pathHome", "pathBack", "pathForward", "pathRefresh", "pathBookmark"});
    start();
    dragMenu(0, -5000);
    ASSERT_EQ(menu()->frame().y(), 98);
    LMPluginBridge::sharedInstance()->mainviewSetFullScreen(true);
    advance(0.5);
    EXPECT_FALSE(menu()->isItemHidden());
    EXPECT_EQ(menu()->frame().height(), 258);
    // Opened upwards the column would start 117 points above the screen.
    EXPECT_EQ(menu()->frame().y(), 20);
    EXPECT_LE(menu()->frame().maxY(), mainView()->bounds().height());
}

TEST_F(QuickMenuTest, AnEmptySelectionMovesOnlyTheButtonAndADamagedEntryIsLeftOut) {
    writeSelection({});
    start();
    EXPECT_TRUE(menu()->items().empty());
    const platform::Rect folded = menu()->frame();
    window->tap(centreOf(*menu()->menuButton()));
    advance(0.5);
    EXPECT_EQ(menu()->frame(), folded);
    window->tap(centreOf(*menu()->menuButton()));
    advance(0.5);
    EXPECT_EQ(menu()->frame(), folded);

    // A selection entry naming no action is skipped; the others are built.
    platform::Value selection = platform::Value::array();
    for (const auto& entry : *PathShortKeyModel::getPathShortKeys(false)->arrayValue())
        if (entry[kPathOnlyKey].stringValue() == "pathBack") selection.append(entry);
    selection.append(
        platform::Value::dictionary({{kPathOnlyKey, "pathGone"}, {kPathSelector, "onClickGone:"}}));
    ASSERT_TRUE(
        platform::PropertyList::writeFile(selection, PathShortKeyModel::getSelctedShortKeyPlistPath()));
    PathShortKeyModel::selectedPathShortKeys(true);
    PathShortKeySettingsViewController& unused = *PathShortKeySettingsViewController::create();
    menu()->changeSelectedShortKeys(unused);
    ASSERT_EQ(menu()->items().size(), 1u);
    EXPECT_EQ(menu()->items()[0]->onlyKey(), "pathBack");
    EXPECT_FALSE(menu()->isItemHidden());
    EXPECT_GE(menu()->frame().y(), 100);
    // A second rebuild does not double the cells.
    menu()->changeSelectedShortKeys(unused);
    std::size_t cells = 0;
    for (const auto& sub : menu()->subviews()) cells += std::dynamic_pointer_cast<PathMenuItem>(sub) ? 1 : 0;
    EXPECT_EQ(cells, 1u);
}

TEST_F(QuickMenuTest, ALongPressOpensOneChoicePopoverAndSwitchingAnActionOnAppendsIt) {
    writeSelection({"pathHome", "pathBack"});
    start();
    platform::Point centre = centreOf(*menu()->menuButton());
    window->injectTouch(3, platform::TouchPhase::Began, centre);
    advance(1.0);
    window->injectTouch(3, platform::TouchPhase::Ended, centre);
    advance(0.5);
    auto popover = menu()->popoverController();
    ASSERT_TRUE(popover);
    EXPECT_TRUE(popover->isPopoverVisible());
    EXPECT_EQ(popover->popoverContentSize(), (platform::Size{270, 435}));
    EXPECT_EQ(popover->containerViewProperties()->arrowMargin, 12);
    auto controller =
        std::dynamic_pointer_cast<PathShortKeySettingsViewController>(popover->contentViewController());
    ASSERT_TRUE(controller);
    // Five rows of tiles under the title are more than the popover's height: they scroll.
    EXPECT_EQ(controller->view()->bounds().size, (platform::Size{270, 435}));
    EXPECT_TRUE(controller->tableView()->isScrollEnabled());
    // Switching the close-tab action on rebuilds the column unfolded with it at the end.
    const platform::Value* catalogue = PathShortKeyModel::getPathShortKeys(false);
    platform::Value entry;
    for (const auto& e : *catalogue->arrayValue())
        if (e[kPathOnlyKey].stringValue() == "pathCloseTag") entry = e;
    entry.set(kPathMenuEnable, true);
    controller->selectedMenuItemForDict(entry);
    // The shown tile follows the switch.
    {
        auto row = controller->tableView()->cellForRowAtIndexPath(
            platform::IndexPath{0, entry[kPathMenuId].intValue() / 3});
        ASSERT_TRUE(row);
        auto shown = std::dynamic_pointer_cast<PathShortKeySettingsView>(
            row->contentView()->viewWithTag(100 + entry[kPathMenuId].intValue() % 3));
        ASSERT_TRUE(shown);
        EXPECT_TRUE(shown->dict()[kPathMenuEnable].boolValue());
        EXPECT_EQ(
            shown->switchView()->image(),
            platform::Image::imageNamed("PathResources.bundle/Images/pathImages/path_switch_pressed.png"));
    }
    ASSERT_EQ(menu()->items().size(), 3u);
    EXPECT_EQ(menu()->items()[2]->onlyKey(), "pathCloseTag");
    EXPECT_FALSE(menu()->isItemHidden());
    EXPECT_EQ(menu()->frame().height(), 3 * 43 + 43);
    // A finger on the page-up tile switches it on in the shown popover too.
    {
        auto row = controller->tableView()->cellForRowAtIndexPath(platform::IndexPath{0, 2});
        ASSERT_TRUE(row);
        auto shown =
            std::dynamic_pointer_cast<PathShortKeySettingsView>(row->contentView()->viewWithTag(102));
        ASSERT_TRUE(shown);
        ASSERT_EQ(shown->dict()[kPathOnlyKey].stringValue(), "pathPageUp");
        window->tap(centreOf(*shown));
        advance(0.5);
        ASSERT_EQ(menu()->items().size(), 4u);
        auto again = std::dynamic_pointer_cast<PathShortKeySettingsView>(
            controller->tableView()
                ->cellForRowAtIndexPath(platform::IndexPath{0, 2})
                ->contentView()
                ->viewWithTag(102));
        EXPECT_TRUE(again->dict()[kPathMenuEnable].boolValue());
        EXPECT_TRUE(again->window());
    }
    // A touch outside closes it, and the menu lets it go.
    window->tap({300, 300});
    advance(1.0);
    EXPECT_FALSE(popover->isPopoverVisible());
    EXPECT_FALSE(menu()->popoverController());
}

TEST_F(QuickMenuTest, TabActionsActOnRealTabs) {
    writeSelection({"pathBack", "pathEachTag", "pathCloseTag", "pathBookmark", "pathHome"});
    start();
    closeAllButOneTab();
    auto tabs = LMTabHost::sharedInstance();
    auto bridge = LMPluginBridge::sharedInstance();
    // Next tab with a single tab does nothing.
    auto only = tabs->currentTabItem();
    tapCell("pathEachTag");
    EXPECT_EQ(tabs->currentTabItem(), only);

    auto first = openPage("First");
    auto second = openPage("Second");
    ASSERT_EQ(tabs->getTabItems(false).size(), 3u);
    // From the last tab the next is the first.
    tapCell("pathEachTag");
    EXPECT_EQ(tabs->currentTabItem(), tabs->getTabItems(false).front());
    tapCell("pathEachTag");
    EXPECT_EQ(bridge->visibleWeb()->ID, first->ID());

    // Back goes back in the visible page.
    bridge->openUrlInCurrentTab(*platform::URL::URLWithString(server.url("/Later")), true);
    ASSERT_TRUE(runUntil([&] { return bridge->visibleWeb()->title == "Later"; }, 30));
    tapCell("pathBack");
    ASSERT_TRUE(runUntil([&] { return bridge->visibleWeb()->title == "First"; }, 30));

    // Bookmarks: added, then already there.
    tapCell("pathBookmark");
    advance(0.1);
    EXPECT_EQ(toastText(), "收藏成功");
    EXPECT_EQ(toastMode(), 1);
    dropToasts();
    tapCell("pathBookmark");
    advance(0.1);
    EXPECT_EQ(toastText(), "已收藏成功");
    EXPECT_EQ(toastMode(), 2);
    dropToasts();

    // Close tab closes the visible one.
    const std::string closing = bridge->visibleWeb()->ID;
    tapCell("pathCloseTag");
    advance(0.5);
    EXPECT_EQ(tabs->getTabItems(false).size(), 2u);
    EXPECT_NE(bridge->visibleWeb()->ID, closing);

    // Home posts its notice 0.2 s later: back stays enabled, forward off.
    int notices = 0;
    platform::NotificationCenter::defaultCenter()->addObserver(
        LMluginBackAndForwardChangedEnabledNotification, nullptr,
        [&](const platform::Notification& n) {
            if (n.userInfo["backShow"].stringValue() == "1") ++notices;
        },
        this);
    tapCell("pathHome");
    advance(0.1);
    EXPECT_EQ(notices, 0);
    advance(0.15);
    EXPECT_EQ(notices, 1);
    EXPECT_TRUE(enabled("pathBack"));
    platform::NotificationCenter::defaultCenter()->removeObserversOwnedBy(this);
}

// A scrollable view standing in for the visible page.
class ScrollProbe : public platform::View, public LMScrollableViewProtocol {
public:
    double content = 0, frame = 0, offset = 0;
    std::vector<double> targets;
    void scrollToTop() override { targets.push_back(-1); }
    void scrollToBottom() override { targets.push_back(-2); }
    void scrollTo(double y) override {
        targets.push_back(y);
        offset = y;
    }
    platform::Size scrollViewContentSize() const override { return {768, content}; }
    platform::Point scrollViewContentOffset() const override { return {0, offset}; }
    platform::Rect scrollViewFrame() const override { return {0, 0, 768, frame}; }
};

TEST_F(QuickMenuTest, PageUpAndDownScrollByAViewHeightWithinThePage) {
    writeSelection({"pathPageUp", "pathPageDown", "pathPageTop", "pathPageFooter"});
    start();
    auto page = std::dynamic_pointer_cast<LMWebView>(LMPluginBridge::sharedInstance()->visibleView());
    ASSERT_TRUE(page);
    auto probe = platform::View::make<ScrollProbe>();
    page->setAccessoryView(probe);
    struct Case {
        const char* key;
        double content, frame, offset, target;
    };
    const Case cases[] = {
        {"pathPageUp", 3000, 800, 1000, 200},    {"pathPageUp", 3000, 800, 500, 0},
        {"pathPageDown", 3000, 800, 1000, 1800}, {"pathPageDown", 3000, 800, 2000, 2200},
        {"pathPageDown", 500, 800, 0, -300},  // a page shorter than its view gets the target unchanged
        {"pathPageTop", 3000, 800, 1000, -1},    {"pathPageFooter", 3000, 800, 1000, -2},
    };
    for (const Case& c : cases) {
        probe->content = c.content;
        probe->frame = c.frame;
        probe->offset = c.offset;
        probe->targets.clear();
        tapCell(c.key);
        EXPECT_EQ(probe->targets, std::vector<double>{c.target}) << c.key << " " << c.offset;
    }

    // Held down, page down scrolls a view height a second in quarter-second steps and stops at the end.
    probe->content = 1400;
    probe->frame = 400;
    probe->offset = 700;
    probe->targets.clear();
    menu()->setIsItemHidden(false);
    auto down = cell("pathPageDown");
    platform::Point centre = centreOf(*down->button());
    window->injectTouch(5, platform::TouchPhase::Began, centre);
    advance(0.6);  // the long press is recognised
    ASSERT_TRUE(down->timer());
    for (int tick = 0; tick < 6; ++tick) advance(0.25);
    EXPECT_EQ(probe->targets, (std::vector<double>{800, 900, 1000}));
    EXPECT_FALSE(down->timer());
    window->injectTouch(5, platform::TouchPhase::Ended, centre);

    // Held down, page up stops at the top; lifting the finger stops the timer at once.
    probe->offset = 150;
    probe->targets.clear();
    auto up = cell("pathPageUp");
    centre = centreOf(*up->button());
    window->injectTouch(6, platform::TouchPhase::Began, centre);
    advance(0.6);
    for (int tick = 0; tick < 4; ++tick) advance(0.25);
    EXPECT_EQ(probe->targets, (std::vector<double>{50, 0}));
    EXPECT_FALSE(up->timer());
    window->injectTouch(6, platform::TouchPhase::Ended, centre);
    probe->offset = 700;
    probe->targets.clear();
    window->injectTouch(7, platform::TouchPhase::Began, centre);
    advance(0.6);
    ASSERT_TRUE(up->timer());
    window->injectTouch(7, platform::TouchPhase::Ended, centre);
    EXPECT_FALSE(up->timer());
    advance(1.0);
    EXPECT_LE(probe->targets.size(), 1u);
    page->setAccessoryView(nullptr);
}

}  // namespace

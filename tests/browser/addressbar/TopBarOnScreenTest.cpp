// The whole browser window on a 1024 × 768 screen, driven by the touch script's commands (tap, type,
// return) against loopback fakes: the top bar with a loaded page, typing with the suggestion list, the
// "more" grid, the settings form sheet, the start-up brightness and the booking site's ticket button. Each
// step writes a picture to the build folder's snapshots and checks what it shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <vector>

#include "browser/addressbar/LM12306HelperViewController.h"
#include "browser/addressbar/LMStaticAddressBar.h"
#include "browser/addressbar/LMURLLabel.h"
#include "browser/leftpanel/LMPluginLeftPanel.h"
#include "browser/safety/LMURLSafeCheckSettings.h"
#include "browser/safety/LMUrlSecuritySignView.h"
#include "browser/settings/LMSettingGridCells.h"
#include "browser/settings/LMSettingGridViewManager.h"
#include "browser/settings/LMSettingsSections.h"
#include "browser/settings/LMSettingsViewController.h"
#include "browser/shell/LMCoverButton.h"
#include "browser/shell/LMHelper.h"
#include "browser/tabs/LMViewHost.h"
#include "browser/uikit/LMMultiValueSelectionViewController.h"
#include "browser/uikit/LMPopupableNavigationController.h"
#include "platform/device/CaptureSession.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/PropertyList.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "tests/browser/addressbar/AddressBarFixture.h"
#include "tests/browser/tabs/HistoryStoreProbe.h"
#include "tests/fakes/FakeHTTPServer.h"
#include "tests/fakes/FakeSuggestionService.h"
#include "tests/fakes/FakeURLCheckServer.h"

using browser::LMWebHost;

namespace {

const platform::Rect kScreen(0, 0, 1024, 768);

// Every controller whose view is in the tree under `view`.
void controllersUnder(const platform::View& view, std::vector<std::shared_ptr<platform::Responder>>& found) {
    if (auto c = view.viewController()) found.push_back(c);
    for (const auto& sub : view.subviews()) controllersUnder(*sub, found);
}

template <class Controller>
std::shared_ptr<Controller> shownController(const platform::View& root) {
    std::vector<std::shared_ptr<platform::Responder>> found;
    controllersUnder(root, found);
    for (const auto& c : found)
        if (auto match = std::dynamic_pointer_cast<Controller>(c)) return match;
    return nullptr;
}

// A pixel's channels as 0–255.
struct RGB {
    int r, g, b;
};
RGB rgb(const platform::Image& image, int x, int y) {
    platform::Color c = image.pixelAt(x, y);
    return {static_cast<int>(c.red() * 255 + 0.5), static_cast<int>(c.green() * 255 + 0.5),
            static_cast<int>(c.blue() * 255 + 0.5)};
}

// The pixels of `area` whose channels are all at most `level`.
int darkPixels(const platform::Image& image, const platform::Rect& area, int level) {
    int count = 0;
    for (int y = static_cast<int>(area.y()); y < static_cast<int>(area.maxY()); ++y)
        for (int x = static_cast<int>(area.x()); x < static_cast<int>(area.maxX()); ++x) {
            RGB p = rgb(image, x, y);
            if (p.r <= level && p.g <= level && p.b <= level) ++count;
        }
    return count;
}

// The darkest channel in `area`, and whether the area holds a mid grey (equal channels between 0x60
// and 0xC0), the colour the path is drawn in.
int darkest(const platform::Image& image, const platform::Rect& area) {
    int low = 255;
    for (int y = static_cast<int>(area.y()); y < static_cast<int>(area.maxY()); ++y)
        for (int x = static_cast<int>(area.x()); x < static_cast<int>(area.maxX()); ++x) {
            RGB p = rgb(image, x, y);
            low = std::min({low, p.r, p.g, p.b});
        }
    return low;
}
bool holdsMidGrey(const platform::Image& image, const platform::Rect& area) {
    for (int y = static_cast<int>(area.y()); y < static_cast<int>(area.maxY()); ++y)
        for (int x = static_cast<int>(area.x()); x < static_cast<int>(area.maxX()); ++x) {
            RGB p = rgb(image, x, y);
            if (p.r == p.g && p.g == p.b && p.r >= 0x60 && p.r <= 0xC0) return true;
        }
    return false;
}

int distance(RGB a, RGB b) { return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b); }

// The pixels of `area` that differ clearly from the area's most frequent colour: something is drawn there.
int drawnPixels(const platform::Image& image, const platform::Rect& area) {
    std::map<int, int> frequency;
    std::vector<RGB> pixels;
    for (int y = static_cast<int>(area.y()); y < static_cast<int>(area.maxY()); ++y)
        for (int x = static_cast<int>(area.x()); x < static_cast<int>(area.maxX()); ++x) {
            RGB p = rgb(image, x, y);
            pixels.push_back(p);
            ++frequency[(p.r << 16) | (p.g << 8) | p.b];
        }
    if (pixels.empty()) return 0;
    int key = std::max_element(frequency.begin(), frequency.end(), [](const auto& a, const auto& b) {
                  return a.second < b.second;
              })->first;
    RGB common{key >> 16, (key >> 8) & 0xFF, key & 0xFF};
    return static_cast<int>(
        std::count_if(pixels.begin(), pixels.end(), [&](RGB p) { return distance(p, common) > 60; }));
}

// The pixels of `area` that changed clearly between two pictures of the screen.
int changedPixels(const platform::Image& a, const platform::Image& b, const platform::Rect& area) {
    int count = 0;
    for (int y = static_cast<int>(area.y()); y < static_cast<int>(area.maxY()); ++y)
        for (int x = static_cast<int>(area.x()); x < static_cast<int>(area.maxX()); ++x)
            if (distance(rgb(a, x, y), rgb(b, x, y)) > 60) ++count;
    return count;
}

// The pixels of `area` that are clearly green, the colour of the "safe" sign.
int greenPixels(const platform::Image& image, const platform::Rect& area) {
    int count = 0;
    for (int y = static_cast<int>(area.y()); y < static_cast<int>(area.maxY()); ++y)
        for (int x = static_cast<int>(area.x()); x < static_cast<int>(area.maxX()); ++x) {
            RGB p = rgb(image, x, y);
            if (p.g > p.r + 40 && p.g > p.b + 40) ++count;
        }
    return count;
}

// A picture's pixel as it shows on white.
RGB onWhite(const platform::Image& image, int x, int y) {
    platform::Color c = image.pixelAt(x, y);
    auto channel = [&](double v) { return static_cast<int>((v * c.alpha() + 1 - c.alpha()) * 255 + 0.5); };
    return {channel(c.red()), channel(c.green()), channel(c.blue())};
}

// The pixels where two pictures of a button, each laid on white, differ clearly.
int differingPixels(const platform::Image& a, const platform::Image& b) {
    int count = 0;
    for (int y = 0; y < std::max(a.pixelHeight(), b.pixelHeight()); ++y)
        for (int x = 0; x < std::max(a.pixelWidth(), b.pixelWidth()); ++x)
            if (distance(onWhite(a, x, y), onWhite(b, x, y)) > 60) ++count;
    return count;
}

class TopBarOnScreenTest : public BrowserFixture {
protected:
    void SetUp() override {
        BrowserFixture::SetUp();
        platform::HeadlessOptions screen;
        screen.screenSize = kScreen.size;
        platform::HeadlessRunner::configure(screen);
        auto defaults = platform::UserDefaults::standardUserDefaults();
        defaults->setString(suggestions.host(), browser::kSearchSuggestionServiceHostKey);
        // The safety service answers "safe" for every page.
        defaults->setString("127.0.0.1", browser::kURLCheckServerHostKey);
        defaults->setObject(platform::Value(static_cast<long long>(check.httpPort())),
                            browser::kURLCheckHTTPPortKey);
        defaults->setObject(platform::Value(static_cast<long long>(check.udpPort())),
                            browser::kURLCheckUDPPortKey);
        pages.route(
            "/", fakes::HTTPResponse::text(200, "<html><head><title>Guide</title></head><body></body></html>",
                                           "text/html"));
        std::filesystem::create_directories(KESU_ADDRESSBAR_SNAPSHOT_DIR);
    }

    // The key window at the screen's size with the root view controller, as start-up makes it.
    void openScreen() {
        platform::UserDefaults::standardUserDefaults()->setBool(true, browser::kAgreementAlertShown);
        window = browser::LMWindow::create(kScreen);
        controller = browser::LMViewController::sharedInstance();
        window->setRootViewController(controller);
        window->makeKeyAndVisible();
        advance(0);
        window->layoutIfNeeded();
        toolBar = controller->mainView()->topContainer()->toolbar();
        bar = toolBar->addressBar();
        auto engines = browser::LMSearchEnginesManager::sharedInstance();
        engines->setSearchEngine(engines->engineForHost("duckduckgo.com"));
    }

    // Runs touch-script lines ("tap X Y", "type TEXT", "return") as the program's --touches does.
    void touches(const std::string& script) {
        std::string error;
        auto commands = platform::parseTouchScript(script, &error);
        ASSERT_TRUE(commands) << error;
        platform::HeadlessRunner::perform(*commands);
    }
    // The script line tapping the middle of a view.
    std::string tapOn(const platform::View& view) const {
        platform::Rect r = view.convertRectToView(view.bounds(), window.get());
        return "tap " + std::to_string(static_cast<int>(r.midX())) + " " +
               std::to_string(static_cast<int>(r.midY())) + "\n";
    }
    platform::Rect onScreen(const platform::View& view) const {
        return view.convertRectToView(view.bounds(), window.get());
    }
    platform::Rect onScreen(const platform::View& view, const platform::Rect& r) const {
        return view.convertRectToView(r, window.get());
    }

    // Writes the screen to the snapshot folder and reads the picture back.
    std::shared_ptr<platform::Image> snapshot(const std::string& name) {
        std::string path = std::string(KESU_ADDRESSBAR_SNAPSHOT_DIR) + "/" + name;
        std::filesystem::remove(path);
        touches("snapshot " + path + "\n");
        auto image = platform::Image::imageWithContentsOfFile(path);
        EXPECT_TRUE(image) << path;
        if (image) {
            EXPECT_EQ(image->pixelWidth(), 1024);
            EXPECT_EQ(image->pixelHeight(), 768);
        }
        return image;
    }

    // Loads a page of the fake into the visible tab and waits until it and its safety check are done.
    std::shared_ptr<browser::LMWeb> loadPage(const std::string& path) {
        auto web = LMWebHost::sharedInstance()->visibleWeb();
        EXPECT_TRUE(web);
        if (!web) return nullptr;
        web->loadUrl(*platform::URL::URLWithString(pages.url(path)));
        EXPECT_TRUE(waitForLoad(web));
        // The safety check's waits run on the virtual clock.
        bool safe = false;
        for (int step = 0; step < 150 && !safe; ++step) {
            advance(0.1);
            safe = runUntil([&] { return bar->safeSignView()->safeState() == 0; }, 0.05);
        }
        EXPECT_TRUE(safe);
        advance(1);  // the finished load's progress goes after half a second
        window->layoutIfNeeded();
        return web;
    }

    // Makes the application's package one with this most-used list in place of the shipped one: links to
    // every other entry of the real package beside the list. The real package comes back afterwards.
    void useMostUsedList(const std::string& title, const std::string& url) {
        realBundle = platform::Bundle::mainBundle()->bundlePath();
        std::string package = home() + "/package";
        std::filesystem::create_directories(package);
        for (const auto& entry : std::filesystem::directory_iterator(realBundle))
            if (entry.path().filename() != "OruMostUsedWebsite.plist")
                std::filesystem::create_symlink(std::filesystem::absolute(entry.path()),
                                                std::filesystem::path(package) / entry.path().filename());
        platform::PropertyList::writeFile(platform::Value::array({platform::Value::dictionary(
                                              {{"title", title}, {"url", url}, {"logo", ""}})}),
                                          package + "/OruMostUsedWebsite.plist");
        platform::Bundle::setMainBundlePath(package);
    }
    void TearDown() override {
        BrowserFixture::TearDown();
        if (!realBundle.empty()) platform::Bundle::setMainBundlePath(realBundle);
    }

    // A picture of the screen as it is now, kept only while the test compares with it.
    std::shared_ptr<platform::Image> pictureNow() {
        std::string path = std::string(KESU_ADDRESSBAR_SNAPSHOT_DIR) + "/.compare.png";
        window->layoutIfNeeded();
        EXPECT_TRUE(platform::HeadlessRunner::writeSnapshot(path, 1));
        auto image = platform::Image::imageWithContentsOfFile(path);
        std::filesystem::remove(path);
        return image;
    }

    std::string search(const std::string& words) const {
        return browser::LMSearchEnginesManager::sharedInstance()
            ->searchUrlForCurrentEngine(words)
            ->absoluteString();
    }

    fakes::FakeHTTPServer pages;
    fakes::FakeSuggestionService suggestions;
    fakes::FakeURLCheckServer check;
    std::string realBundle;
    std::shared_ptr<browser::LMToolBar> toolBar;
    std::shared_ptr<browser::LMAddressBar> bar;
};

TEST_F(TopBarOnScreenTest, ThePageInTheBarTypingWithSuggestionsConfirmSearchAndCover) {
    // The history stores start as the package's own copies (copied from the real files, not the links).
    std::vector<std::pair<std::string, std::string>> stores;
    for (const char* name : {"history", "history_collection"})
        stores.emplace_back(platform::Bundle::mainBundle()->pathForResource(name, "v1"),
                            std::string(name) + ".v1");
    useMostUsedList("News portal", "http://news.example/");
    openScreen();
    for (const auto& [from, name] : stores)
        platform::FileManager::defaultManager()->copyItemAtPath(
            from, browser::LMHelper::sharedInstance()->hiddenCachePath() + "/" + name);
    browser::LMHistoryItem visit;
    visit.href = pages.url("/news/today");
    visit.title = "News today";
    visit.domain = "127.0.0.1";
    LMWebHost::sharedInstance()->addHistory(visit);

    // The page, with the load half way as the page engine reports it.
    auto web = loadPage("/docs/guide.html");
    ASSERT_TRUE(web);
    browser::LMViewHost::sharedInstance()->update(web->ID(), 0.5f);
    window->layoutIfNeeded();
    auto label = bar->staticAddressBar()->urlLabel();
    ASSERT_TRUE(label->url());
    ASSERT_EQ(label->url()->absoluteString(), pages.url("/docs/guide.html"));
    auto progress = bar->progressImageView();
    EXPECT_FALSE(progress->isHidden());
    EXPECT_DOUBLE_EQ(progress->frame().width(), 0.5 * (bar->bounds().width() - progress->frame().x() - 2));
    auto page = snapshot("top-bar-page.png");
    ASSERT_TRUE(page);
    // The host in black, the path in grey only (nothing darker), the green sign before them.
    const auto& parts = label->urlRanges();
    platform::Rect host = onScreen(*label, parts.hostRect), path = onScreen(*label, parts.pathRect);
    ASSERT_GT(host.width(), 20);
    ASSERT_GT(path.width(), 20);
    EXPECT_GT(darkPixels(*page, host, 0x30), 20);
    EXPECT_GE(darkest(*page, path), 0x60);
    EXPECT_TRUE(holdsMidGrey(*page, path));
    EXPECT_EQ(bar->safeSignView()->safeState(), 0);
    EXPECT_GT(greenPixels(*page, onScreen(*bar->safeSignView())), 20);
    // The progress fill reaches half of its run: drawn at a quarter of the run, not at three quarters.
    platform::Rect run = onScreen(*progress);
    const int y = static_cast<int>(run.y()) + 2;
    const RGB fill{170, 205, 245};
    EXPECT_LE(distance(rgb(*page, static_cast<int>(run.x() + run.width() / 2), y), fill), 9);
    EXPECT_GT(distance(rgb(*page, static_cast<int>(run.x() + run.width() * 1.5), y), fill), 30);
    browser::LMViewHost::sharedInstance()->update(web->ID(), 0);

    // Typing: the go button and the list with the search row, five completions, history and most-used.
    touches(tapOn(*bar->textField()));
    advance(browser::LMToolBar::kAnimationDuration);
    bar->textField()->setText("");  // the field starts with the page's address
    touches("type news\n");
    ASSERT_TRUE(bar->textField()->isEditing());
    EXPECT_EQ(bar->textField()->text(), "news");
    auto list = toolBar->dropDownView();
    ASSERT_TRUE(list);
    ASSERT_TRUE(runUntil(
        [&] {
            return list->suggestionItemsBD().size() == 5 &&
                   list->suggestionItemsBD()[0].suggestion == "news 1" &&
                   !list->suggestionItemsHistory().empty();
        },
        10));
    // The service was asked for the typed word. Each key is asked on a thread of its own, so the page's
    // address (the field's text when the tap began editing) may reach the service after it.
    const std::vector<std::string> keysAsked = suggestions.keys();
    EXPECT_NE(std::find(keysAsked.begin(), keysAsked.end(), "news"), keysAsked.end());
    auto& table = *list->tableView();
    table.reloadData();
    ASSERT_EQ(list->numberOfSectionsInTableView(table), 4);
    EXPECT_EQ(list->tableViewNumberOfRowsInSection(table, 0), 1);
    EXPECT_EQ(list->tableViewNumberOfRowsInSection(table, 1), 5);
    EXPECT_EQ(list->tableViewNumberOfRowsInSection(table, 2), 1);
    EXPECT_EQ(list->tableViewNumberOfRowsInSection(table, 3), 1);
    EXPECT_EQ(list->suggestionItemsHistory()[0].href, pages.url("/news/today"));
    ASSERT_EQ(list->suggestionItemsFromFix30().size(), 1u);
    EXPECT_EQ(list->suggestionItemsFromFix30()[0].href, "http://news.example/");
    EXPECT_EQ(toolBar->goButton()->alpha(), 1);
    EXPECT_EQ(list->alpha(), 1);
    auto typing = snapshot("top-bar-typing.png");
    ASSERT_TRUE(typing);
    platform::Rect go = onScreen(*toolBar->goButton()), drop = onScreen(*list);
    EXPECT_TRUE(kScreen.containsRect(go));
    EXPECT_DOUBLE_EQ(drop.height(), browser::LMToolBar::kDropDownHeight);
    EXPECT_GT(changedPixels(*page, *typing, go), 50);
    EXPECT_GT(changedPixels(*page, *typing, drop), 500);
    EXPECT_GT(darkPixels(*typing, drop, 0x80), 200);  // the rows' texts

    // Confirm: the typed address loads with source 1, kept in the most-visited list.
    bar->textField()->setText("");
    touches("type 127.0.0.1:" + std::to_string(pages.port()) + "/typed\nreturn\n");
    advance(browser::LMToolBar::kAnimationDuration);
    ASSERT_TRUE(runUntil([&] { return pages.requestCount("/typed") == 1; }, 10));
    EXPECT_FALSE(bar->textField()->isEditing());
    auto typedVisit = [&]() -> std::optional<browser::LMMostVisitItem> {
        for (const auto& v : storedMostVisits())
            if (v.href == pages.url("/typed") && !v.visitsHis.empty()) return v;
        return std::nullopt;
    };
    ASSERT_TRUE(runUntil([&] { return typedVisit().has_value(); }, 10));
    EXPECT_EQ(typedVisit()->visitsHis.back().style, 1);
    ASSERT_TRUE(waitForLoad(web));

    // Two words: the current engine's search.
    touches(tapOn(*bar->textField()) + "type green tea\nreturn\n");
    advance(browser::LMToolBar::kAnimationDuration);
    ASSERT_TRUE(web->addressBarURL());
    EXPECT_EQ(web->addressBarURL()->absoluteString(), search("green tea"));
    runUntil([&] { return !web->uiWebView()->isLoading(); }, kPageLoadSeconds);

    // A tap on the cover ends the editing and loads nothing.
    auto before = web->addressBarURL();
    const std::size_t asked = pages.requestCount();
    touches(tapOn(*bar->textField()) + "type 127.0.0.1:" + std::to_string(pages.port()) + "/never\n");
    advance(browser::LMToolBar::kAnimationDuration);
    ASSERT_TRUE(bar->textField()->isEditing());
    ASSERT_TRUE(controller->currentLMCoverButton());
    touches("tap 600 600\n");
    advance(browser::LMToolBar::kAnimationDuration);
    EXPECT_FALSE(bar->textField()->isEditing());
    EXPECT_FALSE(controller->currentLMCoverButton());
    EXPECT_EQ(web->addressBarURL(), before);
    runUntil([] { return false; }, 0.3);
    EXPECT_EQ(pages.requestCount(), asked);
}

TEST_F(TopBarOnScreenTest, TheMoreGridAndTheSettingsSheetWhoseEngineTypedWordsSearch) {
    openScreen();
    advance(0.5);  // the plug-ins load and the left panel's adds its account cell to the fixed band
    toolBar->layoutIfNeeded();
    auto before = pictureNow();
    ASSERT_TRUE(before);
    touches(tapOn(*toolBar->moreItem()->button()));
    advance(0.5);
    auto grid = browser::LMSettingGridViewManager::sharedInstance();
    auto popover = grid->manager()->popoverController();
    ASSERT_TRUE(popover);
    ASSERT_TRUE(popover->isPopoverVisible());
    window->layoutIfNeeded();

    // Two rows of switches and actions, the brightness row under them, the fixed band at the bottom.
    auto cells = grid->getAllGridViewCell();
    // The quick menu's switch, lock, full screen, new private tab, close all, history; brightness.
    ASSERT_EQ(cells.size(), 7u);
    auto brightness = std::dynamic_pointer_cast<browser::LMSettingViewBrightness>(cells.back());
    ASSERT_TRUE(brightness);
    std::set<double> rows;
    double lowest = 0;
    for (std::size_t i = 0; i + 1 < cells.size(); ++i) {
        platform::Rect r = onScreen(*cells[i]);
        rows.insert(r.y());
        lowest = std::max(lowest, r.maxY());
    }
    EXPECT_EQ(rows.size(), 2u);
    platform::Rect brightnessRow = onScreen(*brightness);
    EXPECT_GE(brightnessRow.y(), lowest);
    // Settings, feedback and the account cell, each with its picture over its text.
    auto fixed = grid->manager()->cellFixedArray();
    ASSERT_EQ(fixed.size(), 3u);
    std::shared_ptr<platform::View> settingsCell;
    std::vector<platform::Rect> fixedIcons;
    for (const auto& cell : fixed) {
        ASSERT_TRUE(cell->window()) << cell->tag();
        EXPECT_GE(onScreen(*cell).y(), brightnessRow.maxY());
        if (cell->tag() == browser::LMSettingGridViewManager::kSettingTag) settingsCell = cell;
        for (const auto& sub : cell->subviews())
            if (std::dynamic_pointer_cast<platform::Button>(sub)) fixedIcons.push_back(onScreen(*sub));
    }
    ASSERT_TRUE(settingsCell);
    EXPECT_EQ(fixed.back()->tag(), browser::LMPluginLeftPanel::kAccountGridCellTag);
    EXPECT_EQ(fixedIcons.size(), 3u);
    platform::Rect box = onScreen(*popover->view());
    EXPECT_TRUE(kScreen.containsRect(box));
    auto shot = snapshot("more-grid.png");
    ASSERT_TRUE(shot);
    // Each cell is drawn where the page was.
    for (const auto& cell : cells) EXPECT_GT(changedPixels(*before, *shot, onScreen(*cell)), 100);
    EXPECT_GT(changedPixels(*before, *shot, onScreen(*settingsCell)), 100);
    // The pictures: each switch or action cell's upper part and each fixed cell's button hold more than
    // the grid's plain background.
    const platform::Color plain = shot->pixelAt(static_cast<int>(onScreen(*brightness).x()) + 2,
                                                static_cast<int>(onScreen(*brightness).maxY()) - 2);
    auto pictured = [&](const platform::Rect& r) {
        int differing = 0;
        for (int y = static_cast<int>(r.y()); y < static_cast<int>(r.maxY()); ++y)
            for (int x = static_cast<int>(r.x()); x < static_cast<int>(r.maxX()); ++x)
                if (shot->pixelAt(x, y).hexString() != plain.hexString()) ++differing;
        return differing;
    };
    for (std::size_t i = 0; i + 1 < cells.size(); ++i) {
        platform::Rect r = onScreen(*cells[i]);
        EXPECT_GT(pictured(platform::Rect(r.x(), r.y(), r.width(), r.height() * 0.6)), 60) << i;
    }
    for (const auto& icon : fixedIcons) EXPECT_GT(pictured(icon), 60);

    // The settings cell: the settings as a form sheet, its sections by priority.
    touches(tapOn(*settingsCell));
    advance(0.5);
    auto settings = shownController<browser::LMSettingsViewController>(*window);
    ASSERT_TRUE(settings);
    auto navigation = settings->navigationController();
    ASSERT_TRUE(navigation);
    EXPECT_EQ(navigation->modalPresentationStyle(), platform::ModalPresentationStyle::FormSheet);
    window->layoutIfNeeded();
    platform::Rect sheet = onScreen(*navigation->view());
    // A centred form-sheet panel, not the whole screen.
    EXPECT_EQ(sheet.size, (platform::Size{540, 620}));
    EXPECT_NEAR(sheet.midX(), 512, 1);
    auto& table = *settings->tableView();
    std::vector<std::string> headings;
    std::vector<long> priorities;
    long engineSection = -1;
    const auto& registered = browser::LMSettingsViewController::sections();
    for (const auto& s : registered) priorities.push_back(s->priority());
    EXPECT_TRUE(std::is_sorted(priorities.begin(), priorities.end()));
    ASSERT_EQ(settings->numberOfSectionsInTableView(table), static_cast<long>(registered.size()));
    for (long s = 0; s < settings->numberOfSectionsInTableView(table); ++s) {
        EXPECT_EQ(settings->tableViewTitleForHeaderInSection(table, s), registered[s]->title());
        if (std::dynamic_pointer_cast<browser::LMSearchEngineSettingsSection>(registered[s]))
            engineSection = s;
    }
    ASSERT_GE(engineSection, 0);
    shot = snapshot("settings-sheet.png");
    ASSERT_TRUE(shot);
    // The sheet's table with its sections is drawn.
    EXPECT_GT(drawnPixels(*shot, sheet), 500);

    // Another engine chosen there is what typed words search.
    auto engines = browser::LMSearchEnginesManager::sharedInstance();
    const std::string earlier = search("green tea");
    settings->tableViewDidSelectRowAtIndexPath(table, platform::IndexPath::indexPathForRow(0, engineSection));
    advance(0.5);
    auto choices = std::dynamic_pointer_cast<browser::LMMultiValueSelectionViewController>(
        navigation->topViewController());
    ASSERT_TRUE(choices);
    const auto& names = choices->valueList();
    auto current = browser::LMSearchEnginesManager::nameForEngine(engines->currentSearchEngine());
    auto other = std::find_if(names.begin(), names.end(), [&](const std::string& n) { return n != current; });
    ASSERT_NE(other, names.end());
    choices->view();
    choices->tableViewDidSelectRowAtIndexPath(*choices->tableView(),
                                              platform::IndexPath::indexPathForRow(other - names.begin(), 0));
    EXPECT_EQ(browser::LMSearchEnginesManager::nameForEngine(engines->currentSearchEngine()), *other);
    // The sheet's Done takes it away; typed words then load the chosen engine's search.
    auto popupNavigation = std::dynamic_pointer_cast<browser::LMPopupableNavigationController>(navigation);
    ASSERT_TRUE(popupNavigation && popupNavigation->bar());
    if (popupNavigation->topViewController() != settings) {
        ASSERT_TRUE(popupNavigation->bar()->leftButton());
        touches(tapOn(*popupNavigation->bar()->leftButton()));
        advance(0.5);
    }
    ASSERT_EQ(popupNavigation->topViewController(), settings);
    ASSERT_TRUE(popupNavigation->bar()->rightButton());
    touches(tapOn(*popupNavigation->bar()->rightButton()));
    advance(0.5);
    EXPECT_FALSE(shownController<browser::LMSettingsViewController>(*window));
    auto web = LMWebHost::sharedInstance()->visibleWeb();
    ASSERT_TRUE(web);
    touches(tapOn(*bar->textField()) + "type green tea\nreturn\n");
    ASSERT_TRUE(web->addressBarURL());
    EXPECT_EQ(web->addressBarURL()->absoluteString(), search("green tea"));
    EXPECT_NE(web->addressBarURL()->absoluteString(), earlier);
}

TEST_F(TopBarOnScreenTest, AStoredBrightnessDimsTheFirstPicture) {
    platform::UserDefaults::standardUserDefaults()->setDouble(
        0.8, browser::LMSettingViewBrightness::kBrightnessKey);
    openScreen();
    auto cells = browser::LMSettingGridViewManager::sharedInstance()->getAllGridViewCell();
    ASSERT_FALSE(cells.empty());
    auto brightness = std::dynamic_pointer_cast<browser::LMSettingViewBrightness>(cells.back());
    ASSERT_TRUE(brightness);
    EXPECT_NEAR(brightness->alphaView()->alpha(), 0.2, 1e-6);
    auto dimmed = snapshot("brightness-dimmed.png");
    ASSERT_TRUE(dimmed);
    // The same screen without the overlay: each sampled pixel is 0.8 of it.
    brightness->alphaView()->setHidden(true);
    std::string path = std::string(KESU_ADDRESSBAR_SNAPSHOT_DIR) + "/brightness-undimmed.png";
    ASSERT_TRUE(platform::HeadlessRunner::writeSnapshot(path, 1));
    auto full = platform::Image::imageWithContentsOfFile(path);
    std::filesystem::remove(path);
    ASSERT_TRUE(full);
    for (auto [x, y] : {std::pair{512, 400}, {100, 30}, {900, 700}, {512, 60}}) {
        SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
        RGB a = rgb(*dimmed, x, y), b = rgb(*full, x, y);
        EXPECT_NEAR(a.r, b.r * 0.8, 2);
        EXPECT_NEAR(a.g, b.g * 0.8, 2);
        EXPECT_NEAR(a.b, b.b * 0.8, 2);
    }
    brightness->alphaView()->setHidden(false);
}

TEST_F(TopBarOnScreenTest, TheBookingSitePageShowsTheTicketButtonAndItsTipOnce) {
    platform::UserDefaults::standardUserDefaults()->setString(pages.url("/otn/"), "LMTicketSiteEntryHttp");
    openScreen();
    loadPage("/otn/index");
    ASSERT_TRUE(runUntil([&] { return !bar->enable12306Button()->isHidden(); }, 5));
    auto manager = browser::LMSettingGridViewManager::sharedInstance()->manager();
    auto tip = manager->popoverController();
    ASSERT_TRUE(tip);
    ASSERT_TRUE(
        std::dynamic_pointer_cast<browser::LM12306HelperViewController>(tip->contentViewController()));
    advance(0.5);
    window->layoutIfNeeded();
    auto shot = snapshot("ticket-button-tip.png");
    ASSERT_TRUE(shot);
    platform::Rect button = onScreen(*bar->enable12306Button()), box = onScreen(*tip->view());
    EXPECT_TRUE(kScreen.containsRect(button));
    EXPECT_TRUE(kScreen.containsRect(box));
    EXPECT_GT(drawnPixels(*shot, box), 200);  // the tip's picture and text

    // Once per run: the booking page again shows the button and no second tip.
    tip->dismissPopoverAnimated(false);
    manager->setPopoverController(nullptr);
    loadPage("/elsewhere");
    EXPECT_TRUE(bar->enable12306Button()->isHidden());
    loadPage("/otn/again");
    EXPECT_TRUE(runUntil([&] { return !bar->enable12306Button()->isHidden(); }, 5));
    EXPECT_FALSE(manager->popoverController());
}

TEST_F(TopBarOnScreenTest, TheBarsButtonsAndFieldShowTheirPicturesInEachState) {
    // A camera, so that the bar has its QR button.
    std::string camera = home() + "/camera";
    std::filesystem::create_directories(camera);
    platform::UserDefaults::standardUserDefaults()->setString(camera, platform::kCameraSourceDefaultsKey);
    openScreen();
    ASSERT_TRUE(bar->qrButton());

    // The add-to menu's entries, which the plug-ins add as they load, each carry an icon.
    advance(0.5);
    ASSERT_FALSE(toolBar->favMenuItems().empty());
    for (const auto& item : toolBar->favMenuItems()) EXPECT_TRUE(item->image) << item->title;

    // Each button has a picture that shows on white, a pressed one that looks different and, where the
    // button is ever disabled, a disabled one that looks different too (a missing state falls back to the
    // normal picture, which this catches).
    struct Case {
        const char* name;
        std::shared_ptr<platform::Button> button;
        bool disables;
    };
    const Case cases[] = {
        {"back", toolBar->backItem()->button(), true},
        {"forward", toolBar->forwardItem()->button(), true},
        {"more", toolBar->moreItem()->button(), true},
        {"add-to", bar->favButton(), true},
        {"QR", bar->qrButton(), false},
        {"ticket refresh", bar->enable12306Button(), false},
        {"video download", bar->downloadButton(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto normal = c.button->imageForState(platform::ControlStateNormal);
        ASSERT_TRUE(normal);
        EXPECT_GT(darkPixels(*normal, platform::Rect(0, 0, normal->pixelWidth(), normal->pixelHeight()), 250),
                  20);
        auto pressed = c.button->imageForState(platform::ControlStateHighlighted);
        ASSERT_TRUE(pressed);
        EXPECT_GT(differingPixels(*normal, *pressed), 20);
        if (c.disables) {
            auto disabled = c.button->imageForState(platform::ControlStateDisabled);
            ASSERT_TRUE(disabled);
            EXPECT_GT(differingPixels(*normal, *disabled), 20);
        }
    }

    // On screen, with nothing to go back or forward to and no address: the bar's own background (not the
    // bare white of the view), the field's edge and its white inside, and the disabled add-to picture.
    toolBar->setToolBarState(0);
    window->layoutIfNeeded();
    auto shot = snapshot("top-bar-pictures.png");
    ASSERT_TRUE(shot);
    const RGB white{255, 255, 255};
    platform::Rect barOnScreen = onScreen(*toolBar), field = onScreen(*bar);
    field = platform::Rect(onScreen(*bar->favButton()).maxX(), field.y(),
                           field.maxX() - onScreen(*bar->favButton()).maxX(), field.height());
    const RGB barBackground =
        rgb(*shot, static_cast<int>(field.x()) - 40, static_cast<int>(barOnScreen.y()) + 2);
    EXPECT_GT(distance(barBackground, white), 30);
    const RGB edge = rgb(*shot, static_cast<int>(field.x()), static_cast<int>(field.midY()));
    EXPECT_GT(distance(edge, barBackground), 60);
    const RGB inside =
        rgb(*shot, static_cast<int>(onScreen(*bar->qrButton()).x()) - 4, static_cast<int>(field.y()) + 4);
    EXPECT_LT(distance(inside, white), 10);
    EXPECT_FALSE(bar->favButton()->isEnabled());
    EXPECT_GT(drawnPixels(*shot, onScreen(*bar->favButton())), 20);

    // The back button's disabled picture gives way to its normal one once there is a page to go back to.
    toolBar->setToolBarState(1);
    auto enabled = pictureNow();
    ASSERT_TRUE(enabled);
    EXPECT_GT(changedPixels(*shot, *enabled, onScreen(*toolBar->backItem()->button())), 20);
}

}  // namespace

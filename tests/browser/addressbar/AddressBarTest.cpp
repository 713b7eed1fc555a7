// The address bar: what a confirmed text loads and with which source, the safe-state sign around it, the
// progress and refresh button, the domain keys and the scanner's results.
#include <gtest/gtest.h>

#include <climits>
#include <filesystem>

#include "browser/addressbar/CommonDomainView.h"
#include "browser/settings/LMSettingGridViewManager.h"
#include "browser/shell/ModuleOperationStatistics.h"
#include "browser/addressbar/LMStaticAddressBar.h"
#include "browser/safety/LMUrlSecuritySignView.h"
#include "browser/shell/LMCoverButton.h"
#include "browser/tabs/LMPluginBridge.h"
#include "browser/webvideo/LMVEXOHelper.h"
#include "platform/foundation/URLError.h"
#include "platform/ui/ViewController.h"
#include "platform/device/CaptureSession.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/NavigationController.h"
#include "tests/browser/addressbar/AddressBarFixture.h"
#include "tests/browser/tabs/HistoryStoreProbe.h"
#include "tests/fakes/FakeHTTPServer.h"

using browser::CommonDomainView;
using browser::LMAddressBar;
using browser::LMVEXOHelper;
using browser::LMWebHost;

namespace {

constexpr int kUnchecked = INT_MIN;
const char* kVexoLink = "vexo://123|0123456789abcdef0123456789abcdef01234567|name.mp4|";

class AddressBarTest : public AddressBarFixture {
protected:
    // The source of a visit shows in the most-visited list: a started visit adds a record with its style,
    // a followed link none.
    static bool recorded(const std::string& href) {
        auto records = storedHistory();
        return std::any_of(records.begin(), records.end(), [&](const auto& r) { return r.href == href; });
    }
    static int styleOf(const std::string& href) {
        for (const auto& entry : storedMostVisits())
            if (entry.href == href && !entry.visitsHis.empty()) return entry.visitsHis.back().style;
        return 0;
    }
};

TEST_F(AddressBarTest, ConfirmLoadsAnAddressOrSearchesTheWords) {
    struct Case {
        const char* typed;
        std::string loaded;
    };
    const Case cases[] = {
        {"example.com", "example.com"},
        {"hello world", search("hello world")},
        // A host name among words is still a search, not a broken address.
        {"price of example.com shares", search("price of example.com shares")},
        {"  example.org  ", "example.org"},
        // The first escaping retry: a blank inside an address with a scheme.
        {"http://example.com/a b", "http://example.com/a%20b"},
        // The second: a stray percent sign.
        {"http://example.com/100%zz", "http://example.com/100%25zz"},
        // The browser's own pages load as typed though they name no host; a bare scheme is words.
        {"reader://home", "reader://home"},
        {"reader://", search("reader://")},
        {"readers://home", search("readers://home")},
    };
    // The reader start page's version check goes to a closed loopback port.
    browser::LMPluginBridge::sharedInstance()->setReaderServerInfo({"http://127.0.0.1:9", "3.1", "1"});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        auto web = LMWebHost::sharedInstance()->visibleWeb();
        ASSERT_TRUE(web);
        typeAndReturn(c.typed);
        ASSERT_TRUE(web->addressBarURL());
        EXPECT_EQ(web->addressBarURL()->absoluteString(), c.loaded);
        EXPECT_EQ(bar->textField()->text(), "");
        EXPECT_FALSE(bar->staticAddressBar()->isHidden());
        EXPECT_FALSE(controller->currentLMCoverButton());
    }
}

TEST_F(AddressBarTest, ATypedLoopbackAddressAndAPickedRowReachTheServer) {
    fakes::FakeHTTPServer pages;
    pages.route("/", fakes::HTTPResponse::text(
                         200, "<html><head><title>t</title></head><body>p</body></html>", "text/html"));
    typeAndReturn("127.0.0.1:" + std::to_string(pages.port()) + "/typed");
    EXPECT_TRUE(runUntil([&] { return pages.requestCount("/typed") == 1; }, 10));

    bar->textField()->becomeFirstResponder();
    ASSERT_TRUE(toolBar->dropDownView());
    ASSERT_TRUE(controller->currentLMCoverButton());
    toolBar->dropDownViewOpenURL(*toolBar->dropDownView(),
                                 platform::URL::URLWithString(pages.url("/picked")));
    EXPECT_TRUE(runUntil([&] { return pages.requestCount("/picked") == 1; }, 10));
    // The chosen row ends the editing whole: no cover is left to swallow the next tap on the page.
    EXPECT_FALSE(bar->textField()->isEditing());
    EXPECT_FALSE(controller->currentLMCoverButton());
    // The visit counts as chosen from the list (0), not typed (1).
    ASSERT_TRUE(runUntil([&] { return recorded(pages.url("/picked")); }, 10));
    EXPECT_EQ(styleOf(pages.url("/picked")), 0);
}

// The sign shows unchecked from the first typed character; ending the editing brings the page's state back.
TEST_F(AddressBarTest, TypingShowsTheSignUncheckedUntilTheEditingEnds) {
    bar->setSafeState(0);
    bar->textField()->becomeFirstResponder();
    bar->textField()->insertText("x");
    EXPECT_EQ(bar->safeSignView()->safeState(), kUnchecked);
    bar->textField()->resignFirstResponder();
    EXPECT_EQ(bar->safeSignView()->safeState(), 0);
}

TEST_F(AddressBarTest, HistoryRecordsHowEachAddressWasOpened) {
    fakes::FakeHTTPServer pages;
    pages.route("/", fakes::HTTPResponse::text(
                         200, "<html><head><title>t</title></head><body>p</body></html>", "text/html"));
    auto host = LMWebHost::sharedInstance();
    // A page opened by a link first: its entry has no source, and the typed address after it keeps its own.
    auto web = host->visibleWeb();
    ASSERT_TRUE(web);
    web->loadUrl(*platform::URL::URLWithString(pages.url("/linked")));
    ASSERT_TRUE(runUntil([&] { return recorded(pages.url("/linked")); }, 10));

    bar->textField()->becomeFirstResponder();
    bar->textField()->setText("127.0.0.1:" + std::to_string(pages.port()) + "/typed");
    bar->textField()->returnKey();
    ASSERT_TRUE(runUntil([&] { return recorded(pages.url("/typed")); }, 10));
    EXPECT_EQ(styleOf(pages.url("/typed")), 1);
    EXPECT_EQ(styleOf(pages.url("/linked")), 0);
    EXPECT_EQ(web->getSource(), 0);
}

TEST_F(AddressBarTest, TheQRButtonOpensTheScannerInAPopoverWhileACameraExists) {
    platform::UserDefaults::standardUserDefaults()->setBool(true, "userAgreeUserExperienceProgram");
    auto manager = browser::LMSettingGridViewManager::sharedInstance()->manager();
    auto scannerShown = [&]() -> std::shared_ptr<browser::LMZXingViewController> {
        auto popover = manager->popoverController();
        auto navigation = popover ? std::dynamic_pointer_cast<platform::NavigationController>(
                                        popover->contentViewController())
                                  : nullptr;
        return navigation ? std::dynamic_pointer_cast<browser::LMZXingViewController>(
                                navigation->topViewController())
                          : nullptr;
    };
    auto presses = [] {
        auto statistics = browser::ModuleOperationStatistics::getInstance();
        return statistics->rootStatisticsDict()[browser::ModuleOperationStatistics::todayKey()]["152"]["00"]["00"]
            .integerValue();
    };
    // The button is made only when a camera exists as the bar is made.
    std::string camera = home() + "/camera";
    std::filesystem::create_directories(camera);
    platform::UserDefaults::standardUserDefaults()->setString(camera, platform::kCameraSourceDefaultsKey);
    // At the tool bar's right end, so its scan button lies near the window's right edge.
    auto qrBar = browser::LMAddressBar::create(platform::Rect(toolBar->bounds().width() - 300, 0, 300, 32));
    toolBar->addSubview(qrBar);
    qrBar->layoutIfNeeded();
    ASSERT_TRUE(qrBar->qrButton());
    qrBar->staticAddressBar()->urlLabel()->setUrl(platform::URL::URLWithString("http://example.com/shown"));

    qrBar->qrButton()->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
    auto scanner = scannerShown();
    ASSERT_TRUE(scanner);
    EXPECT_EQ(presses(), 1);
    EXPECT_EQ(manager->popoverController()->popoverContentSize().width, 330);
    EXPECT_EQ(manager->popoverController()->popoverContentSize().height, 410);
    EXPECT_EQ(scanner->webAddress(), "http://example.com/shown");
    // There the popover moves left and keeps its content whole inside the window.
    auto container = manager->popoverController()->view();
    ASSERT_TRUE(container);
    EXPECT_EQ(container->contentRect().size, (platform::Size{330, 410}));
    const auto shown = window->convertRectFromView(container->frame(), container->superview().get());
    EXPECT_GE(shown.minX(), 0);
    EXPECT_LE(shown.maxX(), window->bounds().width());
    manager->popoverController()->dismissPopoverAnimated(false);
    manager->setPopoverController(nullptr);

    // A camera gone since: the press is counted but nothing opens.
    std::filesystem::remove_all(camera);
    qrBar->qrButton()->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
    EXPECT_FALSE(scannerShown());
    EXPECT_EQ(presses(), 2);
    qrBar->removeFromSuperview();
}

TEST_F(AddressBarTest, EmptyInputNoEngineAndAVexoLinkLoadNothing) {
    auto web = LMWebHost::sharedInstance()->visibleWeb();
    auto before = web->addressBarURL();
    bar->setSafeState(0);

    bar->textField()->becomeFirstResponder();
    bar->textField()->setText("   ");
    toolBar->goTo();
    EXPECT_EQ(web->addressBarURL(), before);
    EXPECT_EQ(bar->safeSignView()->safeState(), kUnchecked);
    EXPECT_FALSE(bar->staticAddressBar()->isHidden());

    // A video link taken by the hand-over loads nothing; declined, it is ordinary text.
    std::vector<std::string> played;
    LMVEXOHelper::sharedInstance()->setEnabled(true);
    LMVEXOHelper::sharedInstance()->setPlayerFactory(
        [&](const std::vector<std::string>& list, int, int, platform::Error*, LMVEXOHelper::DismissBlock) {
            played = list;
            return std::shared_ptr<platform::ViewController>();
        });
    typeAndReturn(std::string("see ") + kVexoLink);
    EXPECT_TRUE(runUntil([&] { return !played.empty(); }, 5));
    EXPECT_EQ(played, std::vector<std::string>{kVexoLink});
    EXPECT_EQ(web->addressBarURL(), before);
    LMVEXOHelper::sharedInstance()->setEnabled(false);
    typeAndReturn(kVexoLink);
    ASSERT_TRUE(web->addressBarURL());
    EXPECT_NE(web->addressBarURL(), before);

    before = web->addressBarURL();
    bar->setSafeState(0);
    platform::UserDefaults::standardUserDefaults()->removeObjectForKey(browser::kSearchEngineKey);
    typeAndReturn("two words");
    EXPECT_EQ(web->addressBarURL(), before);
    EXPECT_EQ(bar->safeSignView()->safeState(), 0);
}

TEST_F(AddressBarTest, WithoutAVisiblePageTheAddressOpensANewOne) {
    auto host = LMWebHost::sharedInstance();
    for (auto web : std::vector(host->webs())) host->removeWeb(web);
    advance(0.5);
    if (host->visibleWeb()) GTEST_SKIP() << "closing the last page opens another";
    fakes::FakeHTTPServer pages;
    pages.route("/", fakes::HTTPResponse::text(
                         200, "<html><head><title>t</title></head><body>p</body></html>", "text/html"));
    typeAndReturn("127.0.0.1:" + std::to_string(pages.port()) + "/typed");
    ASSERT_TRUE(host->visibleWeb());
    // The new page loads the address and counts the visit as typed.
    ASSERT_TRUE(runUntil([&] { return recorded(pages.url("/typed")); }, 10));
    EXPECT_EQ(styleOf(pages.url("/typed")), 1);
}

TEST_F(AddressBarTest, ProgressAndNavigationStateDriveTheRefreshButton) {
    std::vector<bool> isRefresh;
    std::vector<std::pair<std::string, std::string>> enabled;
    auto center = platform::NotificationCenter::defaultCenter();
    auto t1 = center->addObserver(
        browser::LMPluginWebViewProgressEstimateChangedNotification, nullptr,
        [&](const platform::Notification& n) { isRefresh.push_back(n.userInfo["isRefresh"].boolValue()); });
    auto t2 = center->addObserver(browser::LMPluginFavoriteAndrefreshChangedEnabledNotification, nullptr,
                                  [&](const platform::Notification& n) {
                                      enabled.emplace_back(n.userInfo["favorite_enable"].stringValue(),
                                                           n.userInfo["refresh_enable"].stringValue());
                                  });
    bar->setFrame(platform::Rect(0, 0, 600, 32));
    for (float p : {0.0f, 0.5f, 1.0f}) {
        bar->setProgress(p);
        bar->layoutIfNeeded();
        double left = bar->favButton()->frame().maxX();
        EXPECT_DOUBLE_EQ(bar->progressImageView()->frame().width(), p * (600 - left - 2));
        EXPECT_EQ(bar->refreshButton()->buttonState(), p == 0.5f ? 1 : 0);
    }
    EXPECT_EQ(isRefresh, (std::vector<bool>{true, false, true}));

    bar->setUrl(platform::URL::URLWithString("http://example.com/"));
    bar->setSafeState(60);
    EXPECT_FALSE(bar->favButton()->isEnabled());
    EXPECT_FALSE(bar->refreshButton()->isEnabled());
    bar->setUrl(platform::URL::URLWithString("http://example.com/x"));
    EXPECT_TRUE(bar->favButton()->isEnabled());
    EXPECT_TRUE(bar->refreshButton()->isEnabled());
    bar->setSafeState(0);
    EXPECT_EQ(enabled, (std::vector<std::pair<std::string, std::string>>{{"0", "0"}, {"1", "1"}}));

    // Neither refresh nor stop: the button goes; stop alone shows it as stop.
    bar->setWebPageState(0);
    EXPECT_TRUE(bar->refreshButton()->isHidden());
    bar->setWebPageState(8);
    EXPECT_FALSE(bar->refreshButton()->isHidden());
    EXPECT_EQ(bar->refreshButton()->buttonState(), 1);

    // The ticket button is hidden while editing and comes back only while wanted.
    bar->show12306Button(true);
    bar->textField()->becomeFirstResponder();
    EXPECT_TRUE(bar->enable12306Button()->isHidden());
    EXPECT_TRUE(bar->refreshButton()->isHidden());
    bar->textField()->resignFirstResponder();
    EXPECT_FALSE(bar->enable12306Button()->isHidden());
    bar->show12306Button(false);
    bar->textField()->becomeFirstResponder();
    bar->textField()->resignFirstResponder();
    EXPECT_TRUE(bar->enable12306Button()->isHidden());
    center->removeObserver(t1);
    center->removeObserver(t2);
}

TEST_F(AddressBarTest, TheRefreshButtonReloadsThePage) {
    fakes::FakeHTTPServer pages;
    pages.route("/", fakes::HTTPResponse::text(
                         200, "<html><head><title>t</title></head><body>p</body></html>", "text/html"));
    auto web = LMWebHost::sharedInstance()->visibleWeb();
    ASSERT_TRUE(web);
    web->loadUrl(*platform::URL::URLWithString(pages.url("/page")));
    ASSERT_TRUE(runUntil([&] { return pages.requestCount("/page") == 1 && !web->uiWebView()->isLoading(); }, 10));
    bar->setProgress(1);
    ASSERT_EQ(bar->refreshButton()->buttonState(), 0);
    bar->refreshButton()->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
    EXPECT_TRUE(runUntil([&] { return pages.requestCount("/page") == 2; }, 10));
}

TEST_F(AddressBarTest, EditingStartsWithTheDecodedAddress) {
    bar->setUrl(platform::URL::URLWithString("http://example.com/%E4%BD%A0?q=a%26b"));
    bar->textField()->becomeFirstResponder();
    EXPECT_EQ(bar->textField()->text(), "http://example.com/你?q=a%26b");
    EXPECT_TRUE(bar->staticAddressBar()->isHidden());
    bar->textField()->resignFirstResponder();
    EXPECT_EQ(bar->textField()->text(), "");
}

TEST(DomainKeys, FillTheFieldAsTheKeySays) {
    struct Case {
        const char* text;
        const char* key;
        std::optional<std::string> result;
    };
    const Case cases[] = {
        {"abc", ".com", "abc.com"},         {"abc.", ".com", "abc.com"},
        {"abc.com", ".com", std::nullopt},  {"http://abc.com", "www.", "http://www.abc.com"},
        {"abc.com", "www.", "www.abc.com"}, {"go to www.abc.com", "www.", std::nullopt},
        {"", "www.", std::nullopt},         {"", ".cn", ".cn"},
        {"ab\u2006c", ".cn", "abc.cn"},     {"ab\u2006c", "www.", "www.abc"},
        // One pass over the joined text: each ".." becomes ".", a longer run is not squeezed further.
        {"abc...", ".com", "abc..com"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " + " + c.key);
        EXPECT_EQ(CommonDomainView::textAfterFilling(c.text, c.key), c.result);
    }
}

TEST_F(AddressBarTest, DomainKeysSitInTwoMirroredRunsAndFillTheField) {
    auto row = bar->domainView();
    ASSERT_EQ(row, bar->textField()->inputAccessoryView());
    row->layoutIfNeeded();
    const auto& keys = row->buttons();
    ASSERT_EQ(keys.size(), 6u);
    EXPECT_DOUBLE_EQ(keys[0]->frame().x(), 15);
    EXPECT_DOUBLE_EQ(keys[1]->frame().x(), 15 + keys[0]->frame().width() + 17);
    double x = 15;
    for (int i = 0; i < 3; ++i) x += keys[i]->frame().width() + 17;
    EXPECT_DOUBLE_EQ(keys[3]->frame().x(), 1024 - x + 17);
    bar->textField()->becomeFirstResponder();
    bar->textField()->setText("abc");
    keys[5]->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
    EXPECT_EQ(bar->textField()->text(), "abc.com");
}

TEST(ScannedText, OpensOnlyWebAddresses) {
    struct Case {
        const char* scanned;
        std::optional<std::string> opens;
    };
    const Case cases[] = {
        {"http://example.com/a", "http://example.com/a"},
        {"HTTPS://example.com", "HTTPS://example.com"},
        {"example.com/x", "http://example.com/x"},
        {"127.0.0.1:8080/p", "http://127.0.0.1:8080/p"},
        {"javascript:alert(1)//example.com", std::nullopt},
        {"ftp://example.com/file", std::nullopt},
        {"file:///etc/example.com", std::nullopt},
        {"data:text/html,example.com", std::nullopt},
        {"just words", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scanned);
        auto url = LMAddressBar::webAddressInText(c.scanned);
        EXPECT_EQ(url ? std::optional<std::string>(url->absoluteString()) : std::nullopt, c.opens);
    }
}

TEST(VexoLinks, AreRecognisedPlainOrEscaped) {
    EXPECT_TRUE(LMVEXOHelper::isVexoLink(kVexoLink));
    EXPECT_TRUE(LMVEXOHelper::isVexoLink("vexo%3A%2F%2F1%7C0123456789abcdef0123456789abcdef01234567%7Cx%7C"));
    EXPECT_FALSE(LMVEXOHelper::isVexoLink("vexo://1|short|x|"));
}

}  // namespace

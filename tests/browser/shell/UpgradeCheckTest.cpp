// The daily upgrade check against a loopback update server: once a day, the answer's version and
// interval, the prompt resources fetched and extracted, when the prompt shows, and bad archives.
#include <gtest/gtest.h>
#include <zip.h>

#include <filesystem>
#include <future>
#include <optional>

#include "browser/shell/LMCheckUpgradeApp.h"
#include "browser/shell/ModuleOperationStatistics.h"
#include "browser/shell/UpdateServiceSettings.h"
#include "browser/shell/UpgradeTip.h"
#include "browser/shell/UpgradeTipViewController.h"
#include "platform/base/DateFormatter.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/WallClock.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Window.h"
#include "tests/fakes/FakeUpdateServer.h"
#include "tests/support/KesuTest.h"

using browser::LMCheckUpgradeApp;
using browser::UpgradeTip;
using platform::Value;

namespace {

// 2026-12-09 10:00 in Shanghai.
constexpr double kDecember9 = 1796781600.0;
constexpr double kDay = 86400;

struct Entry {
    std::string name;
    std::string content;
};

std::string zipOf(const std::vector<Entry>& entries, const std::string& path) {
    zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    for (const Entry& entry : entries) {
        zip_fileinfo info{};
        zipOpenNewFileInZip(zip, entry.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                            Z_DEFAULT_COMPRESSION);
        zipWriteInFileInZip(zip, entry.content.data(), static_cast<unsigned>(entry.content.size()));
        zipCloseFileInZip(zip);
    }
    zipClose(zip, nullptr);
    auto data = platform::FileManager::contentsAtPath(path);
    return data ? std::string(reinterpret_cast<const char*>(data->bytes()), data->length()) : std::string();
}

std::string png(int width, int height, platform::Color color = platform::Color::redColor()) {
    platform::Data data = platform::Image::blank(width, height, 1.0, color)->pngData();
    return std::string(reinterpret_cast<const char*>(data.bytes()), data.length());
}

std::string plist(const Value& value) {
    auto data = platform::PropertyList::write(value, platform::PropertyList::Format::XML);
    return std::string(reinterpret_cast<const char*>(data->bytes()), data->length());
}

struct AppDelegate : platform::ApplicationDelegate {
    std::shared_ptr<platform::Window> mainWindow;
    std::shared_ptr<platform::Window> window() const override { return mainWindow; }
};

class UpgradeCheckTest : public KesuTest {
protected:
    void SetUp() override {
        KesuTest::SetUp();
        platform::WallClock::setTimeZone("Asia/Shanghai");
        platform::WallClock::setVirtualDate(platform::Date(kDecember9));
        server.emplace(browser::UpdateServiceSettings::kDefaultSigningText,
                       browser::UpdateServiceSettings::kDefaultSigningSuffix);
        server->setClock([] { return platform::WallClock::now().timeIntervalSince1970() * 1000; });
        defaults()->setString(server->baseURL(), browser::kUpdateServerURLKey);
        defaults()->setString(server->http().url("/wireless/se.html"), browser::kUsageLogReportURLKey);
        delegate = std::make_shared<AppDelegate>();
        delegate->mainWindow = platform::Window::create({0, 0, 1024, 768});
        root = platform::ViewController::create();
        delegate->mainWindow->setRootViewController(root);
        delegate->mainWindow->makeKeyAndVisible();
        platform::Application::sharedApplication()->setDelegate(delegate);
        checker()->setDownloadPath(home() + "/.caches/UpgradeTip");
    }

    void TearDown() override {
        runUntil([] { return LMCheckUpgradeApp::sharedInstance()->pendingResourceLoads() == 0; });
        platform::Application::sharedApplication()->setDelegate(nullptr);
        server.reset();
        KesuTest::TearDown();
    }

    static std::shared_ptr<platform::UserDefaults> defaults() { return platform::UserDefaults::standardUserDefaults(); }
    static std::shared_ptr<LMCheckUpgradeApp> checker() { return LMCheckUpgradeApp::sharedInstance(); }

    void offer(long long vercode, long long interval) {
        server->setBody(browser::kUpgradeInfoXType,
                        "[{\"vercode\":" + std::to_string(vercode) + ",\"interval\":" + std::to_string(interval) +
                            ",\"downloadpath\":\"http://127.0.0.1/store\",\"resource_url\":\"" +
                            server->http().url("/res.zip") + "\"}]");
    }

    // Resources of version `vercode` with a 400x300 background.
    void serveResources(long long vercode) {
        Value design = Value::dictionary(
            {{"vercode", vercode},
             {"background_image", "bg.png"},
             {"ok_button", Value::dictionary({{"image", "ok.png"}, {"rect", "{{20, 200}, {100, 40}}"}})},
             {"cancel_button", Value::dictionary({{"image", "no.png"}, {"rect", "{{280, 200}, {100, 40}}"}})},
             {"itunes_url", "http://127.0.0.1/app"}});
        serveArchive(zipOf({{"ui_design.plist", plist(design)},
                            {"bg.png", png(400, 300)},
                            {"ok.png", png(100, 40, platform::Color::greenColor())},
                            {"no.png", png(100, 40, platform::Color::blueColor())}},
                           home() + "/made.zip"));
    }

    void serveArchive(std::string bytes) {
        fakes::HTTPResponse reply = fakes::HTTPResponse::text(200, std::move(bytes), "application/zip");
        server->http().route("/res.zip", reply);
    }

    // Runs the check on a worker thread, as the browser does, then waits for the resource download.
    void check(bool force) {
        std::async(std::launch::async, [force] { checker()->startCheckUpgradeApp(force); }).get();
        ASSERT_TRUE(runUntil([] { return checker()->pendingResourceLoads() == 0; }));
        runUntil([] { return false; }, 0.02);  // the prompt is presented on the main queue
    }

    void enterForeground() {
        platform::NotificationCenter::defaultCenter()->postNotificationName(
            platform::ApplicationWillEnterForegroundNotification);
        runUntil([] { return false; }, 0.02);
    }

    std::shared_ptr<browser::UpgradeTipViewController> shown() const {
        return std::dynamic_pointer_cast<browser::UpgradeTipViewController>(root->presentedViewController());
    }

    void dismiss() {
        root->dismissViewControllerAnimated(false);
        advance(1);
    }

    static bool pending() { return defaults()->boolForKey(browser::kAlreadyDownloadAndNeedShowUpgradeTip); }
    static bool tempZipLeft() {
        return platform::FileManager::defaultManager()->fileExistsAtPath(
            platform::FileManager::temporaryDirectory() + "/upgrade_resource_tmp.zip");
    }

    std::optional<fakes::FakeUpdateServer> server;
    std::shared_ptr<AppDelegate> delegate;
    std::shared_ptr<platform::ViewController> root;
};

TEST_F(UpgradeCheckTest, OnceADayUnlessForced) {
    defaults()->setBool(true, browser::kUserAgreeUserExperienceProgramKey);
    offer(1, 3);  // the application's own version: nothing to offer
    check(false);
    check(false);
    EXPECT_EQ(server->requestCount(browser::kUpgradeInfoXType), 1u);
    ASSERT_TRUE(server->http().waitForRequestCount(2, 5));
    auto ping = server->http().lastRequest();
    std::vector<std::string> fields;
    for (const auto& request : server->http().requests()) {
        if (request.path != "/wireless/se.html") continue;
        for (const auto& item : request.queryItems()) fields.push_back(item.first);
    }
    EXPECT_EQ(fields, (std::vector<std::string>{"urv", "urt", "vern", "verc", "plat", "osver", "mdl", "chl", "cm",
                                                "sr", "at"}));
    check(true);
    EXPECT_EQ(server->requestCount(browser::kUpgradeInfoXType), 2u);

    // The next day checks again.
    platform::WallClock::setVirtualDate(platform::Date(kDecember9 + kDay));
    check(false);
    EXPECT_EQ(server->requestCount(browser::kUpgradeInfoXType), 3u);
}

TEST_F(UpgradeCheckTest, AnswersThatLeaveTheDayUnchecked) {
    defaults()->setBool(false, browser::kUserAgreeUserExperienceProgramKey);
    for (const char* answer : {"{\"vercode\":5}", "[]", "not json"}) {
        SCOPED_TRACE(answer);
        server->setBody(browser::kUpgradeInfoXType, answer);
        check(false);
        EXPECT_TRUE(checker()->needCheckUpgreade());
    }
    EXPECT_EQ(server->requestCount(browser::kUpgradeInfoXType), 3u);
    // Outside the plan the check runs but sends no ping.
    EXPECT_EQ(server->http().requestCount("/wireless/se.html"), 0u);
}

TEST_F(UpgradeCheckTest, ANewerVersionPromptsOnceAtTheNextForeground) {
    offer(2, 3);
    serveResources(2);
    check(false);
    EXPECT_TRUE(pending());
    EXPECT_FALSE(tempZipLeft());
    EXPECT_TRUE(platform::FileManager::defaultManager()->fileExistsAtPath(home() + "/.caches/UpgradeTip/bg.png"));
    EXPECT_EQ(defaults()->integerForKey(browser::kUpgradeRCVercode), 2);
    EXPECT_TRUE(platform::PropertyList::readDictionaryFile(LMCheckUpgradeApp::getUpgradeInfoFilePath()));
    EXPECT_FALSE(shown());

    enterForeground();
    auto tip = shown();
    ASSERT_TRUE(tip);
    EXPECT_EQ(tip->modalPresentationStyle(), platform::ModalPresentationStyle::FormSheet);
    EXPECT_EQ(tip->sugguestSize().width, 400);
    EXPECT_EQ(tip->view()->frame().size.height, 300);
    EXPECT_FALSE(pending());
    auto* view = dynamic_cast<browser::UpgradeTipView*>(tip->view().get());
    ASSERT_TRUE(view);
    EXPECT_EQ(view->goButton()->frame().origin.x, 20);

    // The screen as PNG, kept in the build folder for a look after the run: the red background fills the
    // sheet, the green go and blue cancel buttons sit on it at their rectangles.
    auto shot = platform::Application::sharedApplication()->screenSnapshot(1);
    ASSERT_TRUE(shot);
    std::filesystem::create_directories(KESU_SHELL_SNAPSHOT_DIR);
    EXPECT_TRUE(platform::FileManager::writeToFile(shot->pngData(),
                                                   std::string(KESU_SHELL_SNAPSHOT_DIR) + "/upgrade-prompt.png", true));
    platform::Rect sheet = view->convertRectToView(view->bounds(), nullptr);
    EXPECT_EQ(sheet.size.width, 400);
    auto pixel = [&](double x, double y) {
        return shot->pixelAt(static_cast<int>(sheet.origin.x + x), static_cast<int>(sheet.origin.y + y)).hexString();
    };
    EXPECT_EQ(pixel(200, 100), "#FF0000");
    EXPECT_EQ(pixel(70, 220), "#00FF00");
    EXPECT_EQ(pixel(330, 220), "#0000FF");
    EXPECT_NE(shot->pixelAt(static_cast<int>(sheet.origin.x) - 20, static_cast<int>(sheet.origin.y) + 100).hexString(),
              "#FF0000");

    // Go opens the store page and records the choice.
    defaults()->setBool(true, browser::kUserAgreeUserExperienceProgramKey);
    view->goButton()->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
    advance(1);
    runUntil([&] { return !root->presentedViewController(); }, 1);
    EXPECT_FALSE(shown());
    EXPECT_EQ(platform::Application::sharedApplication()->openedURLs().back(), "http://127.0.0.1/app");
    EXPECT_EQ(browser::ModuleOperationStatistics::getInstance()->rootStatisticsDict()["1209"]["198"]["02"]["00"]
                  .integerValue(),
              1);

    enterForeground();
    EXPECT_FALSE(shown());
}

TEST_F(UpgradeCheckTest, TheIntervalBetweenPrompts) {
    offer(2, 3);
    serveResources(2);
    // Shown two days ago (start of that day) with a prompt still pending: shown at once, no download.
    platform::DateFormatter day = platform::WallClock::formatter("yyyy-MM-dd");
    auto twoDaysAgo = day.dateFromString(day.stringFromDate(platform::Date(kDecember9 - 2 * kDay)));
    defaults()->setObject(Value(*twoDaysAgo), browser::kLastDateForPopupUpgradePrompt);
    defaults()->setBool(true, browser::kAlreadyDownloadAndNeedShowUpgradeTip);
    defaults()->setInteger(2, browser::kUpgradeRCVercode);
    ASSERT_TRUE(platform::FileManager::defaultManager()->createDirectoryAtPath(home() + "/.caches/UpgradeTip", true));
    platform::PropertyList::writeFile(Value::dictionary({{"vercode", 2}, {"background_image", "none.png"}}),
                                      home() + "/.caches/UpgradeTip/ui_design.plist");
    check(true);
    EXPECT_EQ(server->http().requestCount("/res.zip"), 0u);
    EXPECT_TRUE(shown());
    EXPECT_FALSE(pending());
    dismiss();
    // The check made the prompt keeper, which shows the same prompt at the next return, once.
    enterForeground();
    EXPECT_TRUE(shown());
    dismiss();
    enterForeground();
    EXPECT_FALSE(shown());

    // Three days after that day began, a newer resource version is fetched.
    defaults()->setObject(Value(*twoDaysAgo), browser::kLastDateForPopupUpgradePrompt);
    offer(3, 3);
    serveResources(3);
    platform::WallClock::setVirtualDate(platform::Date(twoDaysAgo->timeIntervalSince1970() + 3 * kDay));
    check(true);
    EXPECT_EQ(server->http().requestCount("/res.zip"), 1u);
    EXPECT_TRUE(pending());

    // The offered version reached: the pending prompt is dropped, not shown.
    offer(1, 3);
    check(true);
    EXPECT_FALSE(pending());
    EXPECT_FALSE(shown());

    // The interval has passed but the offered resources are already extracted: the pending prompt shows at
    // once and nothing is fetched again.
    defaults()->removeObjectForKey(browser::kLastDateForPopupUpgradePrompt);
    defaults()->setBool(true, browser::kAlreadyDownloadAndNeedShowUpgradeTip);
    offer(3, 3);
    check(true);
    EXPECT_EQ(server->http().requestCount("/res.zip"), 1u);
    EXPECT_TRUE(shown());
    EXPECT_FALSE(pending());
}

// An upgrade alert with the checker as delegate: cancel does nothing, any other button opens the answer's
// store address and empties "ver.ini".
TEST_F(UpgradeCheckTest, TheUpgradeAlertOpensTheStoreAddress) {
    offer(2, 3);
    serveResources(2);
    check(false);
    EXPECT_EQ(checker()->downloadurl(), "http://127.0.0.1/store");
    auto info = [] {
        return platform::PropertyList::readDictionaryFile(LMCheckUpgradeApp::getUpgradeInfoFilePath());
    };
    ASSERT_TRUE(info() && info()->size() > 0);

    auto app = platform::Application::sharedApplication();
    std::size_t opened = app->openedURLs().size();
    auto alert = platform::AlertView::create("Upgrade", "A new version", checker(), "Later", {"Upgrade", "Notes"});
    alert->show();
    advance(1);
    alert->buttonAtIndex(alert->cancelButtonIndex())->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
    advance(1);
    EXPECT_EQ(app->openedURLs().size(), opened);
    EXPECT_GT(info()->size(), 0u);

    for (long button : {1L, 2L}) {
        SCOPED_TRACE(button);
        alert->show();
        advance(1);
        alert->buttonAtIndex(button)->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
        advance(1);
        ASSERT_EQ(app->openedURLs().size(), ++opened);
        EXPECT_EQ(app->openedURLs().back(), "http://127.0.0.1/store");
        ASSERT_TRUE(info());
        EXPECT_EQ(info()->size(), 0u);
    }
}

TEST_F(UpgradeCheckTest, BadArchivesGiveNoPrompt) {
    struct Case {
        const char* name;
        std::vector<Entry> entries;
        bool corrupt;
    };
    const Case cases[] = {
        {"corrupt", {}, true},
        {"climbing out", {{"ui_design.plist", plist(Value::dictionary({{"vercode", 7}}))}, {"../evil.txt", "x"}}, false},
    };
    offer(2, 3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        serveArchive(c.corrupt ? std::string("PK\x03\x04 this is not a zip archive") : zipOf(c.entries, home() + "/bad.zip"));
        check(true);
        EXPECT_FALSE(pending());
        EXPECT_FALSE(tempZipLeft());
        EXPECT_FALSE(platform::FileManager::defaultManager()->fileExistsAtPath(home() + "/.caches/evil.txt"));
        enterForeground();
        EXPECT_FALSE(shown());
    }
}

}  // namespace

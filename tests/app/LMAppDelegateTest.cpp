// Start-up, the one-time imports and the life-cycle steps of the application delegate, driven in-process
// on the virtual clock; and the built program started twice on a fresh home.
#include <algorithm>
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <sstream>
#include <string>
#include <vector>

#include "app/LMAppDelegate.h"
#include "browser/shell/CacheManager.h"
#include "browser/shell/DataVersionsUpdateManager.h"
#include "browser/shell/FeatureUpdateHandler.h"
#include "browser/shell/LMHelper.h"
#include "browser/shell/LMQueueServer.h"
#include "browser/shell/LMView.h"
#include "browser/shell/LMViewController.h"
#include "browser/shell/LMWindow.h"
#include "browser/shell/ModuleOperationStatistics.h"
#include "platform/foundation/WallClock.h"
#include "platform/net/HTTPServer.h"
#include "browser/leftpanel/LMPluginLeftPanel.h"
#include "browser/quickmenu/LMPluginPath.h"
#include "browser/tabs/LMPluginBridge.h"
#include "platform/foundation/SQLiteDatabase.h"
#include "browser/tabs/LMWebHost.h"
#include "browser/webvideo/LMPlayVideoEngine.h"
#include "browser/webvideo/LMVideoDownloadDataManager.h"
#include "browser/webvideo/LMVideoDownloadManager.h"
#include "platform/base/Date.h"
#include "platform/base/Value.h"
#include "platform/device/PushRegistry.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Singletons.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/media/AudioSession.h"
#include "platform/ui/Application.h"
#include "platform/ui/Device.h"
#include "platform/ui/Image.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "tests/fakes/FakeHTTPServer.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/FreePort.h"
#include "tests/support/KesuTest.h"
#include "tests/support/SilentServer.h"

using browser::LMAppDelegate;

namespace {

class AppDelegateTest : public KesuTest {
protected:
    void SetUp() override {
        KesuTest::SetUp();
        platform::WallClock::setTimeZone("Asia/Shanghai");
        // 2026-12-09 10:00 in Shanghai.
        platform::WallClock::setVirtualDate(platform::Date(1796781600.0));
    }

    // Launches the application with a new delegate (becoming active), then lets the queued imports and
    // what they hand back to the main loop finish.
    std::shared_ptr<LMAppDelegate> launch() {
        auto delegate = LMAppDelegate::create();
        auto app = platform::Application::sharedApplication();
        app->setDelegate(delegate);
        app->launch();
        drainQueue();
        return delegate;
    }

    void drainQueue() {
        if (auto queue = browser::LMQueueServer::sharedInstance()->operationQueueForPriority(
                browser::LMQueuePriorityNormal))
            queue->waitUntilAllOperationsAreFinished();
        advance(0);
    }

    // The process ends after the user left the application; the next start sees only what was saved.
    void restartProcess() {
        platform::Application::sharedApplication()->enterBackground();
        drainQueue();
        platform::UserDefaults::standardUserDefaults()->synchronize();
        platform::Singletons::resetAll();
        platform::Clock::useVirtualClock();
        platform::WallClock::setTimeZone("Asia/Shanghai");
        platform::WallClock::setVirtualDate(platform::Date(1796781600.0));
    }

    static std::shared_ptr<platform::UserDefaults> defaults() {
        return platform::UserDefaults::standardUserDefaults();
    }

    static platform::Value countsOfToday() {
        return browser::ModuleOperationStatistics::getInstance()
            ->rootStatisticsDict()[browser::ModuleOperationStatistics::todayKey()];
    }

    static long long count(const platform::Value& day, const char* module, const char* control,
                           const char* action) {
        return day[module][control][action].integerValue();
    }

    static long long versionCode() {
        return platform::Bundle::mainBundle()->objectForInfoDictionaryKey("VersionCode").integerValue();
    }

    static bool exists(const std::string& path) {
        return platform::FileManager::defaultManager()->fileExistsAtPath(path);
    }
};

TEST_F(AppDelegateTest, FreshStartBringsEverythingUpAndImportsOnce) {
    // The older application's store: one history record (dates count from 2001).
    {
        auto old = platform::SQLiteDatabase::open(platform::FileManager::documentsDirectory() + "/KestoBrowser.sqlite");
        ASSERT_TRUE(old);
        ASSERT_TRUE(old->execute(
            "CREATE TABLE ZHISTORY(Z_PK INTEGER PRIMARY KEY, ZTITLE TEXT, ZURL TEXT, ZCREATEDATETIME REAL);"
            "INSERT INTO ZHISTORY VALUES(7, 'Old page', 'http://old.example/page', 100.0);"));
    }
    // The older application kept the quick menu on the left.
    defaults()->setBool(false, browser::kFunBoardPositionKey);
    auto delegate = launch();
    std::string hidden = browser::LMHelper::sharedInstance()->hiddenCachePath();
    EXPECT_EQ(hidden, platform::FileManager::libraryDirectory() + "/.caches");
    for (const char* name : {"snapshots", "favicons", "plugins", "history.v1", "history_collection.v1",
                             "LMMostVisit.plist", "VexoConfig.plist", "search_engines/SearchEngines.plist"})
        EXPECT_TRUE(exists(hidden + "/" + name)) << name;
    auto mostVisited = platform::PropertyList::readFile(hidden + "/LMMostVisit.plist");
    ASSERT_TRUE(mostVisited && mostVisited->isArray());
    EXPECT_GT(mostVisited->size(), 0u);

    // The window with the screen's bounds is the key window. Its root view controller is the one
    // LMViewController, whose view has appeared and covers the window below the status bar.
    auto window = delegate->window();
    ASSERT_TRUE(window);
    EXPECT_TRUE(std::dynamic_pointer_cast<browser::LMWindow>(window));
    EXPECT_TRUE(window->isKeyWindow());
    EXPECT_FALSE(window->isHidden());
    EXPECT_EQ(window->frame(), platform::Rect(0, 0, 768, 1024));
    auto root = std::dynamic_pointer_cast<browser::LMViewController>(window->rootViewController());
    ASSERT_TRUE(root);
    EXPECT_EQ(root, browser::LMViewController::sharedInstance());
    EXPECT_EQ(root, delegate->viewController());
    ASSERT_TRUE(root->isViewLoaded());
    EXPECT_TRUE(std::dynamic_pointer_cast<browser::LMView>(root->view()));
    EXPECT_EQ(root->view()->superview(), window);
    EXPECT_EQ(root->view()->frame(), platform::Rect(0, 20, 768, 1004));
    EXPECT_EQ(root->appearanceState(), platform::ViewController::Appearance::Shown);
    EXPECT_TRUE(root->hasAppearedOnce());
    auto shot = platform::Application::sharedApplication()->screenSnapshot(1);
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->pixelAt(384, 512).hexString(), "#FFFFFF");  // the root view
    EXPECT_EQ(shot->pixelAt(384, 10).hexString(), "#000000");   // the status bar's strip
    EXPECT_EQ(browser::DataVersionsUpdateManager::dataUpgradeCachePath(), hidden);
    for (const char* feature : {"vexo", "searchengines", "webvideoconfig"})
        EXPECT_TRUE(browser::DataVersionsUpdateManager::handlerForFeatureName(feature)) << feature;
    EXPECT_TRUE(platform::Application::sharedApplication()->isRegisteredForRemoteNotifications());
    // Playback category for web audio and video; the session itself is activated by the players.
    auto audio = platform::AudioSession::sharedInstance();
    EXPECT_EQ(audio->category(), platform::AVAudioSessionCategoryPlayback);
    EXPECT_FALSE(audio->isActive());

    // All three imports ran once, with their defaults.
    EXPECT_TRUE(defaults()->boolForKey(browser::kAlreadyRestoredKey));
    EXPECT_TRUE(defaults()->boolForKey(browser::kAlreadyUpgrated311Key));
    EXPECT_TRUE(defaults()->boolForKey(browser::kAlreadyUpgrated351Key));
    EXPECT_EQ(defaults()->integerForKey(browser::kTabRestoreRuleKey), 7);
    EXPECT_EQ(defaults()->stringForKey("iSearchEngineKey").value_or(""), "duckduckgo.com");
    EXPECT_TRUE(defaults()->boolForKey("userAgreeUserExperienceProgram"));
    auto imported = browser::LMWebHost::sharedInstance()->loadHistoryfrom(std::nullopt, std::nullopt);
    ASSERT_EQ(imported.size(), 1u);
    EXPECT_EQ(imported[0].href, "http://old.example/page");
    EXPECT_DOUBLE_EQ(imported[0].date->timeIntervalSince1970(), 978307300.0);
    EXPECT_EQ(browser::LMPluginLeftPanel::sharedInstance()->bookmarkUpgradeCount(), 1);
    EXPECT_EQ(defaults()->integerForKey("KEY_PATH_LOCATION"), 0);

    // The new installation is recorded once.
    EXPECT_EQ(defaults()->integerForKey(browser::kAppVersionKey), versionCode());
    EXPECT_EQ(count(countsOfToday(), "198", "03", "00"), 1);
}

// Records the root view's loading and appearance with what start-up had done by then.
class RecordingViewController : public browser::LMViewController {
public:
    explicit RecordingViewController(std::vector<std::string>* log) : log_(log) {}
    void loadView() override {
        note("loadView");
        LMViewController::loadView();
    }
    void viewDidLoad() override {
        LMViewController::viewDidLoad();
        note("viewDidLoad");
    }
    void viewWillAppear(bool animated) override {
        LMViewController::viewWillAppear(animated);
        EXPECT_FALSE(hasAppearedOnce());
        note("viewWillAppear");
    }
    void viewDidAppear(bool animated) override {
        LMViewController::viewDidAppear(animated);
        note("viewDidAppear");
    }

private:
    void note(const std::string& call) {
        auto key = platform::Application::sharedApplication()->keyWindow();
        bool shown = std::dynamic_pointer_cast<browser::LMWindow>(key) && !key->isHidden();
        bool copied =
            std::filesystem::exists(platform::FileManager::libraryDirectory() + "/.caches/history.v1");
        log_->push_back(call + (shown ? ": window shown" : ": window not shown") +
                        (copied ? ", resources copied" : ", resources not copied"));
    }
    std::vector<std::string>* log_;
};

// The root view loads in its own start-up step (before the resource files are copied) and appears in
// the platform's order once the window is key and visible, after launching has finished.
TEST_F(AppDelegateTest, RootViewLoadsInItsStepAndAppearsOnceTheWindowIsShown) {
    std::vector<std::string> log;
    platform::Singletons::set<browser::LMViewController>(std::make_shared<RecordingViewController>(&log));
    auto delegate = launch();
    EXPECT_EQ(log, (std::vector<std::string>{
                       "loadView: window not shown, resources not copied",
                       "viewDidLoad: window not shown, resources not copied",
                       "viewWillAppear: window shown, resources copied",
                       "viewDidAppear: window shown, resources copied",
                   }));
    EXPECT_EQ(delegate->viewController(), browser::LMViewController::sharedInstance());
    EXPECT_TRUE(delegate->viewController()->hasAppearedOnce());
}

// Turning the device turns the interface: the root view takes the interface area of each orientation,
// leaving the status bar's strip free.
TEST_F(AppDelegateTest, RootViewFollowsTheDeviceOrientation) {
    using platform::DeviceOrientation;
    struct Case {
        const char* name;
        DeviceOrientation device;
        platform::Rect frame;
        platform::Point statusBar;
    };
    const Case cases[] = {
        {"landscape, bar on the right", DeviceOrientation::LandscapeRight, {0, 0, 748, 1024}, {758, 512}},
        {"upside down", DeviceOrientation::PortraitUpsideDown, {0, 0, 768, 1004}, {384, 1014}},
        {"landscape, bar on the left", DeviceOrientation::LandscapeLeft, {20, 0, 748, 1024}, {10, 512}},
        {"portrait", DeviceOrientation::Portrait, {0, 20, 768, 1004}, {384, 10}},
    };
    // An agreed start: the starter tab's view fills the content below the bars.
    platform::UserDefaults::standardUserDefaults()->setBool(true, "kAgreementAlertShown");
    auto delegate = launch();
    auto view = delegate->viewController()->view();
    auto app = platform::Application::sharedApplication();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::Device::currentDevice()->setOrientation(c.device);
        advance(1);  // the rotation's animation
        EXPECT_EQ(view->superview(), delegate->window());
        EXPECT_EQ(view->frame(), c.frame);
        auto shot = app->screenSnapshot(1);
        ASSERT_TRUE(shot);
        auto pixel = [&](platform::Point p) {
            return shot->pixelAt(static_cast<int>(p.x), static_cast<int>(p.y)).hexString();
        };
        // The starter tab's start page is drawn there, not the black behind the bars.
        EXPECT_NE(pixel(c.frame.center()), "#000000");
        EXPECT_EQ(pixel(c.statusBar), "#000000");
    }
}

TEST_F(AppDelegateTest, SecondStartImportsNothingAndRecordsNoNewVersion) {
    launch();
    restartProcess();
    long long activations = count(countsOfToday(), "198", "00", "10");
    // An older side flag seen only now is not imported again.
    defaults()->setBool(false, browser::kFunBoardPositionKey);
    defaults()->setInteger(1, "KEY_PATH_LOCATION");
    defaults()->synchronize();
    launch();
    EXPECT_EQ(browser::LMPluginLeftPanel::sharedInstance()->bookmarkUpgradeCount(), 0);
    EXPECT_EQ(defaults()->integerForKey("KEY_PATH_LOCATION"), 1);
    EXPECT_EQ(defaults()->integerForKey(browser::kTabRestoreRuleKey), 7);
    EXPECT_EQ(count(countsOfToday(), "198", "03", "00"), 1);
    EXPECT_EQ(count(countsOfToday(), "198", "00", "10"), activations + 1);
}

TEST_F(AppDelegateTest, NewerVersionCodeIsRecordedWithoutImporting) {
    launch();
    defaults()->setInteger(versionCode() - 1, browser::kAppVersionKey);
    defaults()->setInteger(3, browser::kTabRestoreRuleKey);
    restartProcess();
    launch();
    EXPECT_EQ(defaults()->integerForKey(browser::kAppVersionKey), versionCode());
    EXPECT_EQ(count(countsOfToday(), "198", "03", "00"), 2);
    EXPECT_EQ(defaults()->integerForKey(browser::kTabRestoreRuleKey), 3);  // no import ran again
    EXPECT_EQ(browser::LMPluginLeftPanel::sharedInstance()->bookmarkUpgradeCount(), 0);
}

TEST_F(AppDelegateTest, ExistingMostVisitedListIsKeptAndAMissingOneComesBack) {
    std::string list = browser::LMHelper::sharedInstance()->hiddenCachePath() + "/LMMostVisit.plist";
    platform::Value mine =
        platform::Value::array({platform::Value::dictionary({{"href", "https://mine.example/"}})});
    ASSERT_TRUE(platform::PropertyList::writeFile(mine, list));
    launch();
    EXPECT_EQ(platform::PropertyList::readFile(list), mine);

    restartProcess();
    std::filesystem::remove(list);
    launch();
    auto preset = platform::PropertyList::readFile(list);
    ASSERT_TRUE(preset);
    EXPECT_NE(*preset, mine);
    EXPECT_GT(preset->size(), 0u);
}

TEST_F(AppDelegateTest, ActiveTimeIsRoundedHalvesUp) {
    struct Case {
        double seconds;
        long long expected;
    };
    for (Case c : {Case{2.4, 2}, Case{2.5, 3}, Case{0.49, 0}, Case{59.5, 60}}) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(LMAppDelegate::roundedSeconds(c.seconds), c.expected);
    }

    launch();
    // The local playback server runs (on a free port) and stops when the application resigns active.
    auto probe = platform::HTTPServer::create();
    ASSERT_TRUE(probe->start());
    defaults()->setInteger(probe->listeningPort(), browser::VDData::kLocalServerPortKey);
    probe->stop();
    auto player = browser::LMPlayVideoEngine::sharedInstance();
    player->startHttpServer();
    ASSERT_TRUE(player->httpServer() && player->httpServer()->isRunning());
    auto app = platform::Application::sharedApplication();
    app->resignActive();  // the first active period, of no length
    EXPECT_FALSE(player->httpServer());
    long long before = count(countsOfToday(), "190", "00", "11");
    app->becomeActive();
    advance(2.4);
    app->resignActive();
    EXPECT_EQ(count(countsOfToday(), "190", "00", "11"), before + 2);
    app->becomeActive();
    advance(2.5);
    app->resignActive();
    EXPECT_EQ(count(countsOfToday(), "190", "00", "11"), before + 5);
}

TEST_F(AppDelegateTest, BackgroundAndForegroundPauseAndResumeDownloads) {
    fakes::FakeHTTPServer server;
    server.route("/v.mp4", [](const fakes::HTTPRequest&) {
        auto reply = fakes::HTTPResponse::text(200, std::string(100000, 'v'), "video/mp4");
        reply.honourRange = true;
        reply.pauseAfterBodyBytes = 1000;
        reply.pauseSeconds = 30;
        return reply;
    });
    launch();
    ASSERT_TRUE(browser::LMVideoDownLoadEntry::downloadFromUrl(server.url("/v.mp4"), "clip"));
    auto queue = browser::LMVideoDownloadManager::sharedInstance();
    ASSERT_EQ(queue->downloadInfos().size(), 1u);
    auto item = queue->downloadInfos().front()->vddata();
    auto app = platform::Application::sharedApplication();
    app->enterBackground();
    EXPECT_TRUE(queue->stopAllDownload());
    EXPECT_EQ(item->downloadStatus(), browser::VDStatusPaused);
    EXPECT_TRUE(queue->downloadInfos().empty());
    auto data = browser::LMVideoDownloadDataManager::sharedInstance();
    ASSERT_TRUE(runUntil([&] { return !data->videoDatas().empty(); }));
    data->db()->waitUntilAllOperationsAreFinished();
    app->enterForeground();
    EXPECT_FALSE(queue->stopAllDownload());
    EXPECT_EQ(item->downloadStatus(), browser::VDStatusDownloading);
    EXPECT_EQ(queue->downloadInfos().size(), 1u);
    item->pauseDownload();
    server.stop();
}

TEST_F(AppDelegateTest, ResignWritesStatisticsAndActivationSendsThePastDay) {
    fakes::FakeHTTPServer server;
    server.route("/wireless/se.html", fakes::HTTPResponse::text(200, "ok"));
    defaults()->setString(server.url("/wireless/se.html"), browser::kUsageLogReportURLKey);
    // The daily upgrade check pings the same server ("urt=nort"); only the day reports count here.
    auto reports = [&] {
        std::vector<fakes::HTTPRequest> found;
        for (const auto& request : server.requests())
            if (request.queryValue("urt") == "hipt") found.push_back(request);
        return found;
    };

    launch();
    auto app = platform::Application::sharedApplication();
    advance(3);
    app->resignActive();
    std::string file = browser::ModuleOperationStatistics::getStatisticsFilePath();
    auto saved = platform::PropertyList::readFile(file);
    ASSERT_TRUE(saved);
    EXPECT_EQ((*saved)["1209"]["190"]["00"]["11"].integerValue(), 3);
    EXPECT_EQ(reports().size(), 0u);  // today is never sent

    // The next day the application becomes active again: 9 December goes to the log server.
    platform::WallClock::setVirtualDate(platform::Date(1796781600.0 + 86400));
    app->becomeActive();
    ASSERT_TRUE(runUntil(
        [&] {
            return !browser::ModuleOperationStatistics::getInstance()->rootStatisticsDict().contains("1209");
        },
        10));
    ASSERT_EQ(reports().size(), 1u);
    auto request = std::optional<fakes::HTTPRequest>(reports().back());
    EXPECT_EQ(request->queryValue("urt").value_or(""), "hipt");
    std::string hip = request->queryValue("hip").value_or("");
    EXPECT_EQ(hip.rfind("date-1209,", 0), 0u) << hip;
    EXPECT_NE(hip.find("1900011-3_"), std::string::npos) << hip;
    saved = platform::PropertyList::readFile(file);
    ASSERT_TRUE(saved);
    EXPECT_FALSE(saved->contains("1209"));
}

TEST_F(AppDelegateTest, AReaderTabKeepsTheUrlCache) {
    launch();
    auto app = platform::Application::sharedApplication();
    int cleared = browser::CacheManager::sharedInstance()->clearCount();
    EXPECT_EQ(cleared, 1);  // the first activation
    auto readerView = browser::LMPluginBridge::sharedInstance()->readerView(
        *platform::URL::URLWithString("reader://open?channel=1&title=t&type=1"), "tab-1");
    app->resignActive();
    app->becomeActive();
    EXPECT_EQ(browser::CacheManager::sharedInstance()->clearCount(), cleared);
    browser::LMPluginBridge::sharedInstance()->onDetatchPluginView(readerView);
    app->resignActive();
    app->becomeActive();
    EXPECT_EQ(browser::CacheManager::sharedInstance()->clearCount(), cleared + 1);
}

TEST_F(AppDelegateTest, OpenedAddressesGoToThePageRegistry) {
    launch();
    auto app = platform::Application::sharedApplication();
    EXPECT_TRUE(app->deliverOpenURL("kesu://http://example.com/page?x=1", "other.app"));
    auto pending = browser::LMWebHost::sharedInstance()->outterUrl();
    ASSERT_TRUE(pending);
    EXPECT_EQ(pending->absoluteString(), "http://example.com/page?x=1");
    EXPECT_FALSE(app->deliverOpenURL("http://example.com/"));
    EXPECT_FALSE(app->deliverOpenURL("KESU://http://example.com/"));
}

TEST_F(AppDelegateTest, PushPayloadsAreCountedByTheApplicationState) {
    enum class State { Active, Inactive, Background };
    struct Case {
        const char* name;
        State state;
        const char* json;
        bool accepted;
        long long opened, whileActive;  // module 61, controls 0 and 1
    };
    const Case cases[] = {
        {"active", State::Active, R"({"aps":{"sk":"4|hello","badge":1}})", true, 0, 1},
        {"opened while inactive", State::Inactive, R"({"aps":{"sk":"2|http://example.com/"}})", true, 1, 0},
        {"background", State::Background, R"({"aps":{"sk":"4|hello"}})", true, 0, 0},
        {"without aps", State::Active, R"({"other":1})", true, 0, 1},
        {"not an object", State::Active, R"([{"aps":{}}])", false, 0, 0},
        {"malformed", State::Active, R"({"aps":)", false, 0, 0},
    };
    launch();
    auto app = platform::Application::sharedApplication();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app->becomeActive();
        if (c.state == State::Inactive) app->resignActive();
        if (c.state == State::Background) app->enterBackground();
        long long opened = count(countsOfToday(), "161", "00", "00");
        long long whileActive = count(countsOfToday(), "161", "01", "00");
        std::string error;
        EXPECT_EQ(platform::PushRegistry::deliverRemoteNotificationJSON(c.json, &error), c.accepted);
        EXPECT_EQ(error.empty(), c.accepted) << error;
        advance(0);
        EXPECT_EQ(count(countsOfToday(), "161", "00", "00") - opened, c.opened);
        EXPECT_EQ(count(countsOfToday(), "161", "01", "00") - whileActive, c.whileActive);
    }
}

#ifdef KESU_BROWSER_PROGRAM
// Removes a program run's home. The page engine's helper processes may still write there for a moment
// after the program ended; what they leave behind in the temporary folder is no fault of the program.
void removeHome(const std::filesystem::path& home) {
    std::error_code ec;
    std::filesystem::remove_all(home, ec);
}

// The whole text of a file (a program run's output), empty when it cannot be read.
std::string fileText(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Points the program's update and push services at a closed loopback port (merged into the home's
// preferences), so a program run reaches no built-in address; `extra` keys are merged too.
void pointServicesAtLoopback(const std::filesystem::path& home, platform::Value::Dictionary extra = {}) {
    std::filesystem::create_directories(home / "Library/Preferences");
    std::string path = (home / "Library/Preferences/com.kesu.browser.plist").string();
    platform::Value::Dictionary preferences;
    if (auto existing = platform::PropertyList::readDictionaryFile(path)) preferences = *existing->dictionaryValue();
    for (const char* key : {"KesuUpdateServerURL", "KesuReleaseServerURL", "KesuPushServiceURL",
                            "KesuVideoRecommendServiceURL", "KesuVideoChannelServiceURL"})
        preferences[key] = platform::Value("http://127.0.0.1:9");
    // Page loads ask the URL safety service: a closed loopback port too.
    preferences["KesuURLCheckServerHost"] = platform::Value("127.0.0.1");
    preferences["KesuURLCheckHTTPPort"] = platform::Value(9);
    preferences["KesuURLCheckUDPPort"] = platform::Value(9);
    // The video component's engine resolves its server names to loopback.
    preferences["KesuEngineServerAddress"] = platform::Value("127.0.0.1");
    // Its local media server on a port free now, never the program's own one.
    if (!preferences.count("KesuEngineMediaServerPort"))
        preferences["KesuEngineMediaServerPort"] = platform::Value(kesu_test::freeTcpPort());
    for (auto& [key, value] : extra) preferences[key] = value;
    ASSERT_TRUE(platform::PropertyList::writeFile(platform::Value(preferences), path));
}
// The program itself, twice on a fresh home: the first run sets everything up and records the new
// installation; the second imports nothing and records no new version.
TEST(KesuBrowserProgram, TwoRunsOnAFreshHome) {
    std::filesystem::path home =
        std::filesystem::temp_directory_path() / ("kesu-program-" + std::to_string(::getpid()));
    removeHome(home);
    pointServicesAtLoopback(home);
    std::string command =
        std::string("'") + KESU_BROWSER_PROGRAM + "' --home '" + home.string() + "' --run-for 3 > /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);

    std::filesystem::path hidden = home / "Library/.caches";
    for (const char* name : {"snapshots", "favicons", "plugins", "history.v1", "history_collection.v1",
                             "LMMostVisit.plist", "VexoConfig.plist"})
        EXPECT_TRUE(std::filesystem::exists(hidden / name)) << name;
    std::filesystem::path prefs = home / "Library/Preferences/com.kesu.browser.plist";
    auto settings = platform::PropertyList::readFile(prefs.string());
    ASSERT_TRUE(settings);
    EXPECT_EQ((*settings)["kTabRestoreRule"].integerValue(), 7);
    EXPECT_TRUE((*settings)["kAlreadyRestored"].boolValue());
    auto statistics =
        platform::PropertyList::readFile((home / "Documents/ModuleOperationStatistics.dat").string());
    ASSERT_TRUE(statistics && statistics->isDictionary() && statistics->size() == 1);
    const platform::Value& day = statistics->dictionaryValue()->begin()->second;
    EXPECT_EQ(day["198"]["03"]["00"].integerValue(), 1);

    // Mark the tab rule so that a second import would show.
    platform::Value changed = *settings;
    changed.set("kTabRestoreRule", platform::Value(2));
    ASSERT_TRUE(platform::PropertyList::writeFile(changed, prefs.string()));
    ASSERT_EQ(std::system(command.c_str()), 0);
    settings = platform::PropertyList::readFile(prefs.string());
    ASSERT_TRUE(settings);
    EXPECT_EQ((*settings)["kTabRestoreRule"].integerValue(), 2);
    statistics =
        platform::PropertyList::readFile((home / "Documents/ModuleOperationStatistics.dat").string());
    ASSERT_TRUE(statistics && statistics->isDictionary());
    long long installs = 0;  // summed over days, in case the runs straddle midnight
    for (const auto& [key, counts] : *statistics->dictionaryValue())
        installs += counts["198"]["03"]["00"].integerValue();
    EXPECT_EQ(installs, 1);
    removeHome(home);
}

// The program ends while its upgrade check still waits for a server that never answers: the check's
// transfer is cancelled, its thread joined, and the program exits normally with no thread left behind.
TEST(KesuBrowserProgram, EndsWhileTheUpgradeCheckWaitsForAnAnswer) {
    kesu_test::SilentServer server;
    ASSERT_NE(server.port(), 0);
    std::filesystem::path home =
        std::filesystem::temp_directory_path() / ("kesu-ending-" + std::to_string(::getpid()));
    std::filesystem::path out = home.string() + ".out";
    removeHome(home);
    pointServicesAtLoopback(home, {{"KesuUpdateServerURL", platform::Value(server.url())}});
    std::string command = std::string("'") + KESU_BROWSER_PROGRAM + "' --home '" + home.string() +
                          "' --run-for 1 > '" + out.string() + "' 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0);
    const std::string text = fileText(out);
    EXPECT_NE(text.find("kesu-browser: ran the main loop"), std::string::npos) << text;
    EXPECT_EQ(text.find("did not end"), std::string::npos) << text;
    // The check was waiting for its answer when the program ended.
    EXPECT_NE(server.receivedSoFar().find("x-type: ios_upgrade_ipad_info"), std::string::npos);
    std::filesystem::remove(out);
    removeHome(home);
}

// The snapshot of a run shows the root view in the orientation asked for; the status bar's strip stays
// dark.
TEST(KesuBrowserProgram, SnapshotShowsTheRootView) {
    struct Case {
        const char* orientation;
        int insideX, insideY, barX, barY;
    };
    const Case cases[] = {{"portrait", 384, 512, 384, 10}, {"landscape-left", 384, 512, 758, 512}};
    std::filesystem::path home =
        std::filesystem::temp_directory_path() / ("kesu-snapshot-" + std::to_string(::getpid()));
    std::filesystem::path png = home.string() + ".png";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.orientation);
        removeHome(home);
        // The agreement was answered before, so no alert dims the picture however long start-up takes;
        // the starter tab's light start page fills the middle.
        pointServicesAtLoopback(home, {{"kAgreementAlertShown", platform::Value(true)}});
        std::filesystem::remove(png);
        std::string command = std::string("'") + KESU_BROWSER_PROGRAM + "' --home '" + home.string() +
                              "' --run-for 0.2 --orientation " + c.orientation + " --snapshot '" +
                              png.string() + "' > /dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0);
        auto shot = platform::Image::imageWithContentsOfFile(png.string());
        ASSERT_TRUE(shot);
        EXPECT_EQ(shot->pixelWidth(), 768);
        EXPECT_EQ(shot->pixelHeight(), 1024);
        const platform::Color inside = shot->pixelAt(c.insideX, c.insideY);
        EXPECT_GT(std::min({inside.red(), inside.green(), inside.blue()}), 0.75) << inside.hexString();
        EXPECT_EQ(shot->pixelAt(c.barX, c.barY).hexString(), "#000000");
    }
    removeHome(home);
    std::filesystem::remove(png);
}

// A first start as a new user meets it: the touch script answers the agreement alert, taps the address bar,
// types a loopback address and presses return; the page loads into the tab, which takes its title, and the
// snapshot shows the tab strip, the tool bar and the page.
TEST(KesuBrowserProgram, ATypedAddressLoadsIntoTheFirstTab) {
    fakes::FakeHTTPServer server;
    server.route("/index.html", fakes::HTTPResponse::text(
                                    200, "<html><head><title>Demo page</title></head><body><h1>Hello</h1></body></html>",
                                    "text/html; charset=utf-8"));
    std::filesystem::path home =
        std::filesystem::temp_directory_path() / ("kesu-typed-" + std::to_string(::getpid()));
    std::filesystem::path script = home.string() + ".touches", out = home.string() + ".out",
                          png = home.string() + ".png";
    removeHome(home);
    pointServicesAtLoopback(home);
    {
        std::ofstream touches(script);
        // The waits leave room for a start slowed by other programs on the machine.
        touches << "wait 5\ntap 384 707\nwait 1\ntap 450 78\ntype 127.0.0.1:" << server.port()
                << "/index.html\nreturn\nwait 2\n";
    }
    std::string command = std::string("'") + KESU_BROWSER_PROGRAM + "' --home '" + home.string() +
                          "' --run-for 0.5 --touches '" + script.string() + "' --snapshot '" + png.string() +
                          "' > '" + out.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::string text = fileText(out);
    std::string address = server.url("/index.html");
    EXPECT_NE(text.find("normal tab (selected) \"Demo page\" " + address), std::string::npos) << text;
    EXPECT_NE(text.find("page \"Demo page\" at " + address), std::string::npos) << text;
    EXPECT_EQ(server.requestCount("/index.html"), 1u);
    auto shot = platform::Image::imageWithContentsOfFile(png.string());
    ASSERT_TRUE(shot);
    // The page's heading is drawn below the bars; the tab bar keeps its background.
    int dark = 0;
    for (int y = 110; y < 170; ++y)
        for (int x = 8; x < 200; ++x)
            if (shot->pixelAt(x, y).hexString() == "#000000") ++dark;
    EXPECT_GT(dark, 50);
    EXPECT_EQ(shot->pixelAt(700, 30).hexString(), "#363636");
    for (const auto& path : {script, out, png}) std::filesystem::remove(path);
    removeHome(home);
}

// A later start on a home whose tab list holds three tabs, the second selected: no alert, the three tabs
// come back in order, and only the second tab's page is fetched.
TEST(KesuBrowserProgram, SavedTabsComeBackAndOnlyTheSelectedOneLoads) {
    fakes::FakeHTTPServer server;
    server.setDefaultHandler([](const fakes::HTTPRequest& request) {
        return fakes::HTTPResponse::text(200, "<html><head><title>Page " + request.path + "</title></head></html>",
                                         "text/html; charset=utf-8");
    });
    std::filesystem::path home =
        std::filesystem::temp_directory_path() / ("kesu-restore-" + std::to_string(::getpid()));
    std::filesystem::path out = home.string() + ".out";
    removeHome(home);
    std::filesystem::create_directories(home / "Library/.caches");
    std::filesystem::create_directories(home / "Library/Preferences");
    platform::Value::Array tabs;
    for (int i = 0; i < 3; ++i)
        tabs.emplace_back(platform::Value::Dictionary{{"url", platform::Value(server.url("/tab" + std::to_string(i)))},
                                                     {"title", platform::Value("Saved " + std::to_string(i))},
                                                     {"selected", platform::Value(i == 1)},
                                                     {"incognito", platform::Value(false)}});
    ASSERT_TRUE(platform::PropertyList::writeFile(platform::Value(tabs), (home / "Library/.caches/LMTabItems.plist").string()));
    ASSERT_TRUE(platform::PropertyList::writeFile(
        platform::Value(platform::Value::Dictionary{{"kAgreementAlertShown", platform::Value(true)}}),
        (home / "Library/Preferences/com.kesu.browser.plist").string()));
    pointServicesAtLoopback(home);
    std::string command = std::string("'") + KESU_BROWSER_PROGRAM + "' --home '" + home.string() +
                          "' --run-for 2 > '" + out.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::string printed = fileText(out);
    std::size_t first = printed.find("normal tab \"Saved 0\" " + server.url("/tab0"));
    std::size_t second = printed.find("normal tab (selected) \"Page /tab1\" " + server.url("/tab1"));
    std::size_t third = printed.find("normal tab \"Saved 2\" " + server.url("/tab2"));
    ASSERT_NE(first, std::string::npos) << printed;
    ASSERT_NE(second, std::string::npos) << printed;
    ASSERT_NE(third, std::string::npos) << printed;
    EXPECT_LT(first, second);
    EXPECT_LT(second, third);
    EXPECT_EQ(server.requestCount("/tab1"), 1u);
    EXPECT_EQ(server.requestCount("/tab0") + server.requestCount("/tab2"), 0u);
    std::filesystem::remove(out);
    removeHome(home);
}

// --push-payload launches the application with the payload, which is opened once the pages have started;
// a payload that is not a JSON object ends the program with a usage error before anything is set up.
TEST(KesuBrowserProgram, PushPayloadOption) {
    std::filesystem::path home =
        std::filesystem::temp_directory_path() / ("kesu-push-" + std::to_string(::getpid()));
    std::filesystem::path errors = home.string() + ".err";
    removeHome(home);
    auto run = [&](const std::string& payload, const char* seconds, const std::string& extra = "") {
        std::string command = std::string("'") + KESU_BROWSER_PROGRAM + "' --home '" + home.string() +
                              "' --run-for " + seconds +
                              (payload.empty() ? "" : " --push-payload '" + payload + "'") + extra +
                              " > /dev/null 2> '" + errors.string() + "'";
        int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    auto errorText = [&] { return fileText(errors); };

    for (const char* bad : {R"({"aps":)", "[1, 2]", "\"text\""}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(run(bad, "0.2"), 2);
        std::string text = errorText();
        EXPECT_NE(text.find("kesu-browser: --push-payload:"), std::string::npos) << text;
        EXPECT_NE(text.find("usage: kesu-browser"), std::string::npos) << text;
        EXPECT_FALSE(std::filesystem::exists(home));
    }

    // A first run joins the usage plan and agrees (an import on a background queue does it, so on a fresh
    // home it can come after the payload); the second is launched by the payload, which opens a loopback
    // page in the blank starter page.
    fakes::FakeHTTPServer pages;
    pages.route("/pushed", fakes::HTTPResponse::text(200, "<html><body>pushed</body></html>", "text/html"));
    pointServicesAtLoopback(home);
    ASSERT_EQ(run("", "0.2"), 0) << errorText();
    pointServicesAtLoopback(home, {{"kAgreementAlertShown", platform::Value(true)}});
    // Five seconds: the payload is opened once the pages have started, which takes longer on a busy machine.
    ASSERT_EQ(run(R"({"aps":{"sk":"2|)" + pages.url("/pushed") + R"("}})", "5"), 0) << errorText();
    EXPECT_EQ(pages.requestCount("/pushed"), 1u);
    auto statistics =
        platform::PropertyList::readFile((home / "Documents/ModuleOperationStatistics.dat").string());
    ASSERT_TRUE(statistics && statistics->isDictionary());
    long long opened = 0;  // summed over days, in case the run straddles midnight
    for (const auto& [key, counts] : *statistics->dictionaryValue())
        opened += counts["161"]["00"]["00"].integerValue();
    EXPECT_EQ(opened, 1);

    // Action 4 shows its message in an alert over the page; the picture is kept in the build folder.
    std::filesystem::create_directories(KESU_APP_SNAPSHOT_DIR);
    std::string png = std::string(KESU_APP_SNAPSHOT_DIR) + "/push-message-alert.png";
    std::filesystem::remove(png);
    ASSERT_EQ(run(R"({"aps":{"sk":"4|A message from the push service"}})", "1.5", " --snapshot '" + png + "'"), 0)
        << errorText();
    auto shot = platform::Image::imageWithContentsOfFile(png);
    ASSERT_TRUE(shot);
    std::string page = shot->pixelAt(384, 900).hexString();
    EXPECT_NE(page, "#F3F3F3");  // the page, dimmed behind the alert
    EXPECT_NE(page, "#FFFFFF");
    EXPECT_NE(shot->pixelAt(384, 470).hexString(), page);  // the alert's body in the middle
    removeHome(home);
    std::filesystem::remove(errors);
}
#endif

// The program starts the video component: the engine's data folder fills, its local media server answers
// on the port of its settings, the component's data folder is kept out of backups, and a second run removes
// the stored download tasks with their files and leaves only the engine's own temporary folder.
TEST(KesuBrowserProgram, VideoComponentStartsItsEngineAndClearsLeftovers) {
    std::filesystem::path home =
        std::filesystem::temp_directory_path() / ("kesu-video-" + std::to_string(::getpid()));
    std::filesystem::remove_all(home);
    // The engine's local media server on a port of its settings, one that is free now.
    const int port = kesu_test::freeTcpPort();
    ASSERT_NE(port, 0);
    pointServicesAtLoopback(home, {{"KesuEngineMediaServerPort", platform::Value(port)}});
    const std::string run = std::string("'") + KESU_BROWSER_PROGRAM + "' --home '" + home.string() + "'";
    const std::filesystem::path data = home / "Library/Private Documents/VexoPlayer";

    // While the program runs, the local media server answers.
    std::string answer;
    std::thread program([&] { std::system((run + " --run-for 6 > /dev/null 2>&1").c_str()); });
    for (int attempt = 0; attempt < 50 && answer.find("cross-domain-policy") == std::string::npos; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        answer = kesu_test::commandOutput("curl -s -m 2 http://127.0.0.1:" + std::to_string(port) +
                                          "/crossdomain.xml");
    }
    program.join();
    EXPECT_NE(answer.find("cross-domain-policy"), std::string::npos) << answer;
    for (const char* name : {"VexoCfg.ini", "TaskCfg.info", "Data", "Media"})
        EXPECT_TRUE(std::filesystem::exists(data / name)) << name;
    char flag = 0;
    EXPECT_EQ(::getxattr(data.c_str(), "user.com.apple.MobileBackup", &flag, 1), 1);
    EXPECT_EQ(flag, 1);

    // A stored, finished download task with its file, and a leftover temporary file.
    const std::filesystem::path film = home / "Documents/film.mp4";
    std::filesystem::create_directories(film.parent_path());
    std::ofstream(film) << "film";
    std::ofstream(home / "tmp/leftover.part") << "x";
    const std::string database = (data / "kesu-browser.sqlite3").string();
    kesu_test::commandOutput("sqlite3 '" + database +
                             "' \"INSERT INTO v_x_p_2_p_download_record (pk, full_path, status, hash) VALUES (1, '" +
                             film.string() + "', 5, 'AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA')\"");
    ASSERT_EQ(kesu_test::commandOutput("sqlite3 '" + database + "' 'SELECT count(*) FROM v_x_p_2_p_download_record'"),
              "1\n");
    ASSERT_EQ(std::system((run + " --run-for 3 > /dev/null 2>&1").c_str()), 0);
    EXPECT_EQ(kesu_test::commandOutput("sqlite3 '" + database + "' 'SELECT count(*) FROM v_x_p_2_p_download_record'"),
              "0\n");
    EXPECT_FALSE(std::filesystem::exists(film));
    std::vector<std::string> temporary;
    for (const auto& entry : std::filesystem::directory_iterator(home / "tmp"))
        temporary.push_back(entry.path().filename().string());
    ASSERT_EQ(temporary.size(), 1u);
    EXPECT_EQ(temporary[0].rfind("vexo-engine-", 0), 0u) << temporary[0];
    std::filesystem::remove_all(home);
}

}  // namespace

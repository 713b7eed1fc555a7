// Page videos in real pages (WebKit under Xvfb, pages from a loopback server): the download button and
// its tip after each load, video-component links handed to the component's player, and automatic
// full-screen play on white-listed hosts.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "browser/addressbar/LMAddressBar.h"
#include "browser/settings/LMSettingManagerFullScreen.h"
#include "browser/shell/ModuleOperationStatistics.h"
#include "browser/tabs/LMAddressBarProtocol.h"
#include "browser/tabs/LMUIWebView.h"
#include "browser/tabs/LMViewHost.h"
#include "browser/webvideo/ADFilter.h"
#include "browser/webvideo/LMMoviewPlayerViewController.h"
#include "browser/webvideo/LMVEXOHelper.h"
#include "browser/webvideo/LMVideoPlayerViewHolder.h"
#include "browser/webvideo/LMVideoSettingSection.h"
#include "browser/webvideo/LMWebVideoConfig.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/URLError.h"
#include "platform/media/MoviePlayerController.h"
#include "platform/ui/Device.h"
#include "platform/ui/Image.h"
#include "tests/browser/tabs/BrowserFixture.h"
#include "tests/fakes/FakeHTTPServer.h"
#include "tests/platform/media/MediaFixtures.h"

using namespace browser;

namespace {

const std::string kLink = "vexo://123|0123456789abcdef0123456789abcdef01234567|clip.mp4|";

// The address bar as the view host sees it, recording the download button's wishes.
class RecordingAddressBar : public LMAddressBarProtocol {
public:
    void setProgress(float) override {}
    void setUrl(const std::optional<platform::URL>& url) override { _url = url; }
    std::optional<platform::URL> url() const override { return _url; }
    void setSafeState(int) override {}
    void setAddressBarSafeStateCheckingAnimation(bool) override {}
    int addressBarSafeState() const override { return 0; }
    bool respondsToShowDownloadButton() const override { return true; }
    void showDownloadButton(bool show) override { shown.push_back(show); }
    void showDownloadButtonTips() override { ++tips; }

    std::vector<bool> shown;
    int tips = 0;

private:
    std::optional<platform::URL> _url;
};

// Today's usage count of a control of the video hand-over (module 60).
long long handOverCount(const char* control) {
    auto statistics = ModuleOperationStatistics::getInstance();
    return statistics->rootStatisticsDict()[ModuleOperationStatistics::todayKey()]["160"][control]["00"]
        .integerValue();
}

std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream out;
    out << in.rdbuf();
    return out.str();
}

class PageVideoTest : public BrowserFixture {
protected:
    static void SetUpTestSuite() {
        folder = std::filesystem::temp_directory_path() / ("kesu-pagevideo-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        made = mediatest::makeMovie((folder / "clip.mp4").string(), 2);
    }
    static void TearDownTestSuite() { std::filesystem::remove_all(folder); }

    void SetUp() override {
        BrowserFixture::SetUp();
        ASSERT_TRUE(made) << "ffmpeg could not make the clip";
        fakes::HTTPResponse clip =
            fakes::HTTPResponse::text(200, fileText((folder / "clip.mp4").string()), "video/mp4");
        clip.honourRange = true;
        server.route("/d/clip.mp4", clip);
        server.route("/d/video.html", html("<title>Clip【高清正版】</title>",
                                           "<p>x</p><video><source src=\"clip.mp4\"></video>"));
        server.route("/d/plain.html", html("<title>Plain</title>", "<p>no video here</p>"));
        server.route("/d/link.html", html("<title>Link</title>", "<p>" + kLink + "</p>"));
        server.route("/d/element.html", html("<title>Element</title>", "<div id=\"VexoPlayer2\" url=\"" +
                                                                           server.url("/d/Clip.MP4") +
                                                                           "\"></div><p>" + kLink + "</p>"));
        openWindow();
        realBar = LMViewHost::sharedInstance()->addressBar();
        bar = std::make_shared<RecordingAddressBar>();
        LMViewHost::sharedInstance()->setAddressBar(bar);
        setKey(kAutoFullscreenPlayVideoKey, false);
        setKey(kShowOruVideoToolbarKey, true);
    }
    void TearDown() override {
        auto helper = LMVEXOHelper::sharedInstance();
        int resets = expectedResets;
        runUntil([&] { return helper->resetsFinished() >= resets; }, 10);
        BrowserFixture::TearDown();
    }

    static fakes::HTTPResponse html(const std::string& head, const std::string& body) {
        return fakes::HTTPResponse::text(200,
                                         "<html><head>" + head + "</head><body>" + body + "</body></html>",
                                         "text/html; charset=utf-8");
    }
    static void setKey(const char* key, bool on) {
        platform::UserDefaults::standardUserDefaults()->setBool(on, key);
    }

    std::shared_ptr<LMWeb> open(const std::string& path, bool show = true) {
        auto web =
            LMWebHost::sharedInstance()->openNewWeb(*platform::URL::URLWithString(server.url(path)), show);
        EXPECT_TRUE(waitForLoad(web)) << path;
        // The after-load steps run when the page's progress ends.
        runUntil([&] { return !web->isLoading(); });
        advance(0);
        return web;
    }
    // Loads the path into the page and waits for its after-load steps.
    bool loadIn(const std::shared_ptr<LMWeb>& web, const std::string& path) {
        web->loadUrl(*platform::URL::URLWithString(server.url(path)));
        bool loaded = runUntil([&] { return web->location().href == server.url(path) && !web->isLoading(); });
        advance(0);
        return loaded;
    }
    static std::string eval(const std::shared_ptr<LMWeb>& web, const std::string& script) {
        return web->uiWebView()->stringByEvaluatingJavaScriptFromString(script);
    }

    // The component's player, as the hand-over sees it: records what it is asked and gives a plain screen.
    void useRecordingPlayer() {
        auto helper = LMVEXOHelper::sharedInstance();
        helper->setEnabled(true);
        helper->setPlayerFactory([this](const std::vector<std::string>& links, int index, int,
                                        platform::Error*, LMVEXOHelper::DismissBlock dismiss) {
            asked.push_back({links, index});
            dismissPlayer = std::move(dismiss);
            playerScreen = platform::ViewController::create();
            return playerScreen;
        });
    }

    static inline std::filesystem::path folder;
    static inline bool made = false;
    fakes::FakeHTTPServer server;
    std::shared_ptr<LMAddressBarProtocol> realBar;
    std::shared_ptr<RecordingAddressBar> bar;
    std::vector<std::pair<std::vector<std::string>, int>> asked;
    LMVEXOHelper::DismissBlock dismissPlayer;
    std::shared_ptr<platform::ViewController> playerScreen;
    int expectedResets = 0;
};

TEST_F(PageVideoTest, LoadedVideoOffersTheDownloadButtonAndItsTipOnce) {
    auto web = open("/d/video.html");
    ASSERT_TRUE(web->videoUrl());
    EXPECT_EQ(*web->videoUrl(), server.url("/d/clip.mp4")) << "the relative source is made absolute";
    ASSERT_FALSE(bar->shown.empty());
    EXPECT_TRUE(bar->shown.back());
    EXPECT_EQ(bar->tips, 1);

    // A page without a video hides it; another video page shows it again without a second tip.
    ASSERT_TRUE(loadIn(web, "/d/plain.html"));
    EXPECT_FALSE(web->videoUrl());
    EXPECT_FALSE(bar->shown.back());
    auto second = open("/d/video.html");
    EXPECT_TRUE(bar->shown.back());
    EXPECT_EQ(bar->tips, 1);

    // The tool bar switched off hides the button at once; on again, it is back.
    setKey(kShowOruVideoToolbarKey, false);
    platform::NotificationCenter::defaultCenter()->postNotificationName(
        ShowOruVideoToolBarChangedNotification);
    EXPECT_FALSE(bar->shown.back());
    setKey(kShowOruVideoToolbarKey, true);
    platform::NotificationCenter::defaultCenter()->postNotificationName(
        ShowOruVideoToolBarChangedNotification);
    EXPECT_TRUE(bar->shown.back());

    // The address bar's button hands the video's address and the cleaned title to the download dialog.
    ASSERT_TRUE(realBar);
    std::dynamic_pointer_cast<LMAddressBar>(realBar)->onDownloadButtonClick();
    auto holder = LMVideoPlayerViewHolder::sharedInstance();
    EXPECT_TRUE(holder->downloadAlert());
    EXPECT_EQ(holder->downloadUrl(), server.url("/d/clip.mp4"));
    EXPECT_EQ(holder->videoTitle(),
              *ADFilter::filteredString(std::optional<std::string>("Clip【高清正版】")));
    EXPECT_EQ(holder->videoTitle(), "Clip");
}

TEST_F(PageVideoTest, ButtonFollowsTheVisiblePageTheKeysAndFullScreen) {
    // In full screen the first button brings no tip; the next one outside full screen does.
    auto first = open("/d/plain.html");
    LMSettingManagerFullScreen::sharedInstance()->setFullScreen(true);
    ASSERT_TRUE(loadIn(first, "/d/video.html"));
    ASSERT_TRUE(LMSettingManagerFullScreen::sharedInstance()->fullScreen());
    EXPECT_TRUE(bar->shown.back());
    EXPECT_EQ(bar->tips, 0);
    LMSettingManagerFullScreen::sharedInstance()->setFullScreen(false);

    // A page loading in the background keeps its wish until it is shown.
    std::size_t told = bar->shown.size();
    auto hidden = open("/d/video.html", false);
    EXPECT_EQ(bar->shown.size(), told);
    EXPECT_TRUE(hidden->state().showDownloadButton);
    LMWebHost::sharedInstance()->showWeb(hidden);
    EXPECT_TRUE(bar->shown.back());
    EXPECT_EQ(bar->tips, 1);

    // Both keys off: no address is parsed and no button is shown.
    setKey(kShowOruVideoToolbarKey, false);
    auto none = open("/d/video.html");
    EXPECT_FALSE(none->videoUrl());
    EXPECT_FALSE(bar->shown.back());
    none->downloadVideo();
    EXPECT_FALSE(LMVideoPlayerViewHolder::sharedInstance()->downloadAlert());
    // Automatic play alone parses the address but shows no button.
    setKey(kAutoFullscreenPlayVideoKey, true);
    auto parsedOnly = open("/d/video.html");
    EXPECT_TRUE(parsedOnly->videoUrl());
    EXPECT_FALSE(bar->shown.back());
}

TEST_F(PageVideoTest, ComponentLinksInAPageGoToTheComponentsPlayer) {
    platform::UserDefaults::standardUserDefaults()->setBool(true, kUserAgreeUserExperienceProgramKey);
    useRecordingPlayer();
    auto web = open("/d/link.html");
    ASSERT_TRUE(runUntil([&] { return !asked.empty(); }, 10));
    EXPECT_EQ(asked[0].first, std::vector<std::string>{kLink});
    EXPECT_EQ(asked[0].second, 0);
    EXPECT_EQ(eval(web, "existVexoOverlayElement()"), "yes");
    EXPECT_EQ(eval(web, "document.getElementById('vexoOverlay').getAttribute('data-full')"), "no");
    auto helper = LMVEXOHelper::sharedInstance();
    EXPECT_TRUE(helper->playing());
    EXPECT_EQ(controller->presentedViewController(), playerScreen);

    // While it plays, nothing else is handed over.
    EXPECT_FALSE(LMVEXOHelper::checkVexoAndPlayForUrlStr(kLink));
    web->vexoForDidFinishedLoad();
    advance(0);
    EXPECT_EQ(asked.size(), 1u);

    // Closing the player restores the status bar and the root view, then "close()" reaches the page.
    auto app = platform::Application::sharedApplication();
    app->setStatusBarHidden(true);
    controller->view()->setFrame(platform::Rect(0, 0, 768, 1024));
    dismissPlayer();
    ++expectedResets;
    EXPECT_FALSE(helper->playing());
    advance(1);
    EXPECT_FALSE(controller->presentedViewController());
    EXPECT_FALSE(app->isStatusBarHidden());
    EXPECT_EQ(controller->view()->frame(), platform::Rect(0, 20, 768, 1004));
    EXPECT_EQ(eval(web, "document.documentElement.getAttribute('data-vexo-closed')"), "1");
    EXPECT_TRUE(runUntil([&] { return helper->resetsFinished() == 1; }, 10));

    // The overlay's play link is cancelled and plays the page's links at once.
    eval(web, "location.href = 'lmvexo://play'");
    ASSERT_TRUE(runUntil([&] { return asked.size() == 2; }, 10));
    EXPECT_EQ(asked[1].first, std::vector<std::string>{kLink});
    EXPECT_EQ(web->location().href, server.url("/d/link.html"));
    dismissPlayer();
    ++expectedResets;
    advance(1);

    // A navigation to a component link is cancelled and played on the next pass, its last separator
    // unescaped.
    std::string escaped = "vexo://9%7C0123456789abcdef0123456789abcdef01234567%7CName%7C";
    eval(web, "location.href = '" + escaped + "'");
    ASSERT_TRUE(runUntil([&] { return asked.size() == 3; }, 10));
    EXPECT_EQ(asked[2].first, std::vector<std::string>{LMVEXOHelper::prepareVexoUrlStr(escaped)});
    EXPECT_EQ(web->location().href, server.url("/d/link.html"));
    dismissPlayer();
    ++expectedResets;
    advance(1);
    // Each screen shown and closed is counted, and the overlay's play link once.
    EXPECT_EQ(handOverCount("01"), 3);
    EXPECT_EQ(handOverCount("00"), 3);
    EXPECT_EQ(handOverCount("02"), 1);
}

// The player hid the status bar; when it closes the bar shows again and the browser's view moves out from
// under it, on whichever side of the screen the bar is.
TEST_F(PageVideoTest, ClosingThePlayerMakesRoomForTheStatusBarInEachOrientation) {
    useRecordingPlayer();
    open("/d/plain.html");
    auto app = platform::Application::sharedApplication();
    auto device = platform::Device::currentDevice();
    struct PortraitAtEnd {
        ~PortraitAtEnd() { platform::Device::currentDevice()->setOrientation(platform::DeviceOrientation::Portrait); }
    } portraitAtEnd;
    struct Case {
        platform::DeviceOrientation orientation;
        platform::Rect frame;
    };
    for (const Case& c : {Case{platform::DeviceOrientation::Portrait, platform::Rect(0, 20, 768, 1004)},
                          Case{platform::DeviceOrientation::LandscapeRight, platform::Rect(0, 0, 748, 1024)},
                          Case{platform::DeviceOrientation::LandscapeLeft, platform::Rect(20, 0, 748, 1024)}}) {
        device->setOrientation(c.orientation);
        advance(1);
        std::size_t before = asked.size();
        ASSERT_TRUE(LMVEXOHelper::checkVexoAndPlayForUrlStr(kLink));
        ASSERT_TRUE(runUntil([&] { return asked.size() > before; }, 5));
        ASSERT_EQ(controller->presentedViewController(), playerScreen);
        // The player takes the whole screen.
        app->setStatusBarHidden(true);
        dismissPlayer();
        ++expectedResets;
        advance(1);
        EXPECT_FALSE(app->isStatusBarHidden());
        EXPECT_EQ(controller->view()->frame(), c.frame) << static_cast<int>(c.orientation);
    }
}

TEST_F(PageVideoTest, ThePlayerElementsMediaAddressGoesBeforeTheLinksInThePage) {
    useRecordingPlayer();
    open("/d/element.html");
    ASSERT_TRUE(runUntil([&] { return !asked.empty(); }, 10));
    EXPECT_EQ(asked[0].first, std::vector<std::string>{server.url("/d/Clip.MP4")});
    EXPECT_EQ(asked[0].second, 0);
    dismissPlayer();
    ++expectedResets;
    advance(1);
    EXPECT_EQ(asked.size(), 1u);
}

TEST_F(PageVideoTest, APageNotShownGetsTheFullOverlayAndNoPlayer) {
    useRecordingPlayer();
    auto hidden = open("/d/link.html", false);
    ASSERT_TRUE(runUntil([&] { return eval(hidden, "existVexoOverlayElement()") == "yes"; }, 10));
    advance(0);
    EXPECT_EQ(eval(hidden, "document.getElementById('vexoOverlay').getAttribute('data-full')"), "yes");
    EXPECT_TRUE(asked.empty());
    // A shown page that stays (opened for the component) is treated alike.
    auto stayed = open("/d/plain.html");
    stayed->setVexoStayed(true);
    stayed->vexoJSHandleForUrls({kLink}, 0);
    advance(0);
    EXPECT_EQ(eval(stayed, "document.getElementById('vexoOverlay').getAttribute('data-full')"), "yes");
    EXPECT_TRUE(asked.empty());
    // Turned off, the hand-over leaves pages and navigations alone.
    LMVEXOHelper::sharedInstance()->setEnabled(false);
    auto plain = open("/d/link.html");
    advance(1);
    EXPECT_EQ(eval(plain, "existVexoOverlayElement()"), "");
    EXPECT_TRUE(asked.empty());
}

TEST_F(PageVideoTest, WhiteListedVideoPlaysFullScreenOncePerLoad) {
    setKey(kAutoFullscreenPlayVideoKey, true);
    LMWebVideoConfig::sharedInstance()->writeVideoConfig(platform::Value::dictionary(
        {{"kAutoFullscreenPlay", platform::Value::array({platform::Value("127.0.0.1")})}}));
    auto web = open("/d/video.html");
    auto screen =
        std::dynamic_pointer_cast<LMMoviewPlayerViewController>(controller->presentedViewController());
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->moviePlayer()->contentURL(), server.url("/d/clip.mp4"));
    EXPECT_FALSE(screen->moviePlayer()->useApplicationAudioSession());
    EXPECT_FALSE(web->state().shouldAutoPlayVideo);
    ASSERT_TRUE(runUntil([&] { return screen->moviePlayer()->isPreparedToPlay(); }, 10));
    ASSERT_TRUE(runUntil([&] { return screen->moviePlayer()->currentFrame() != nullptr; }, 10));
    std::filesystem::create_directories(KESU_WEBVIDEO_SNAPSHOT_DIR);
    std::string png = std::string(KESU_WEBVIDEO_SNAPSHOT_DIR) + "/auto-fullscreen-play.png";
    window->layoutIfNeeded();
    ASSERT_TRUE(window->writeSnapshotPNG(png));
    auto image = platform::Image::imageWithContentsOfFile(png);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixelWidth(), 768);
    EXPECT_EQ(image->pixelHeight(), 1024);
    // The clip's picture (a test pattern) covers the page, letterboxed in black.
    platform::Color top = image->pixelAt(384, 150), middle = image->pixelAt(384, 512);
    EXPECT_LT(top.red() + top.green() + top.blue(), 0.1) << "black above the picture";
    EXPECT_GT(middle.red() + middle.green() + middle.blue(), 0.3) << "the clip's picture in the middle";

    // The clip's end closes the screen; a reload does not play again, a new load does.
    EXPECT_TRUE(advanceUntil([&] { return !controller->presentedViewController(); }));
    web->reload();
    ASSERT_TRUE(runUntil([&] { return !web->isLoading(); }, kPageLoadSeconds));
    advance(1);
    EXPECT_FALSE(controller->presentedViewController());
    web->loadUrl(*platform::URL::URLWithString(server.url("/d/video.html")));
    ASSERT_TRUE(runUntil([&] { return controller->presentedViewController() != nullptr; }, 10));
    std::dynamic_pointer_cast<LMMoviewPlayerViewController>(controller->presentedViewController())->back();
    advance(1);
}

TEST_F(PageVideoTest, AutomaticPlayDecision) {
    auto config = LMWebVideoConfig::sharedInstance();
    config->writeVideoConfig(platform::Value::dictionary(
        {{"kAutoFullscreenPlay", platform::Value::array({platform::Value("127.0.0.1")})}}));
    auto web = open("/d/video.html");
    auto background = open("/d/video.html", false);
    struct Case {
        const char* name;
        bool setting, flag, video;
        std::string host;
        std::shared_ptr<LMWeb> page;
        bool plays;
    };
    for (const Case& c : {Case{"setting off", false, true, true, "127.0.0.1", web, false},
                          Case{"flag cleared", true, false, true, "127.0.0.1", web, false},
                          Case{"no video", true, true, false, "127.0.0.1", web, false},
                          Case{"host not listed", true, true, true, "localhost", web, false},
                          Case{"www is another host", true, true, true, "www.127.0.0.1", web, false},
                          Case{"background tab", true, true, true, "127.0.0.1", background, false},
                          Case{"plays", true, true, true, "127.0.0.1", web, true}}) {
        // The page's address is parsed afresh: with both keys off it is cleared.
        setKey(kAutoFullscreenPlayVideoKey, false);
        setKey(kShowOruVideoToolbarKey, c.video);
        c.page->parseVideoUrl();
        ASSERT_EQ(c.page->videoUrl().has_value(), c.video) << c.name;
        setKey(kShowOruVideoToolbarKey, true);
        setKey(kAutoFullscreenPlayVideoKey, c.setting);
        config->writeVideoConfig(platform::Value::dictionary(
            {{"kAutoFullscreenPlay", platform::Value::array({platform::Value(c.host)})}}));
        c.page->mutableState().shouldAutoPlayVideo = c.flag;
        c.page->playVideoFullscreenIfNeeded();
        bool played = controller->presentedViewController() != nullptr;
        EXPECT_EQ(played, c.plays) << c.name;
        EXPECT_EQ(c.page->state().shouldAutoPlayVideo, c.flag && !c.plays) << c.name;
        if (played) {
            std::dynamic_pointer_cast<LMMoviewPlayerViewController>(controller->presentedViewController())
                ->back();
            advance(1);
        }
    }
    // Back clears the flag; a background page keeps it until then.
    setKey(kAutoFullscreenPlayVideoKey, false);
    ASSERT_TRUE(loadIn(web, "/d/plain.html"));
    web->mutableState().shouldAutoPlayVideo = true;
    web->back();
    EXPECT_FALSE(web->state().shouldAutoPlayVideo);
    EXPECT_TRUE(background->state().shouldAutoPlayVideo);
}

// While another screen is up the player cannot be shown: the hand-over does not count itself as playing,
// so a link after that screen closes still plays.
TEST_F(PageVideoTest, ALinkWhileAnotherScreenIsUpLeavesTheHandOverFree) {
    useRecordingPlayer();
    auto web = open("/d/plain.html");
    auto other = platform::ViewController::create();
    controller->presentModalViewController(other, false);
    ASSERT_TRUE(LMVEXOHelper::checkVexoAndPlayForUrlStr(kLink));
    advance(1);
    EXPECT_FALSE(LMVEXOHelper::sharedInstance()->playing());
    EXPECT_EQ(controller->presentedViewController(), other);

    controller->dismissModalViewControllerAnimated(false);
    advance(1);
    asked.clear();
    ASSERT_TRUE(LMVEXOHelper::checkVexoAndPlayForUrlStr(kLink));
    ASSERT_TRUE(runUntil([&] { return !asked.empty(); }, 5));
    EXPECT_EQ(controller->presentedViewController(), playerScreen);
    dismissPlayer();
    ++expectedResets;
    advance(1);
}

TEST_F(PageVideoTest, ATypedLinksPlayerLeavesThePageUnderItOpen) {
    useRecordingPlayer();
    auto web = open("/d/plain.html");
    std::size_t pages = LMWebHost::sharedInstance()->webs().size();
    ASSERT_TRUE(LMVEXOHelper::checkVexoAndPlayForUrlStr("watch " + kLink));
    ASSERT_TRUE(runUntil([&] { return !asked.empty(); }, 5));
    EXPECT_EQ(asked[0].first, std::vector<std::string>{kLink});
    dismissPlayer();
    ++expectedResets;
    advance(1);
    runUntil([] { return false; }, 0.5);
    EXPECT_EQ(LMWebHost::sharedInstance()->webs().size(), pages);
    EXPECT_EQ(LMWebHost::sharedInstance()->visibleWeb(), web);
}

}  // namespace

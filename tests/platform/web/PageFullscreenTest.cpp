// A page's element shown full screen: the element covers the whole screen with its picture in every
// orientation (a video's moving picture too), follows a turn, takes touches at the place the person touched,
// and the page's own exit, Escape and the back key give the page back in its web view where it stood.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "platform/foundation/Home.h"
#include "platform/net/HTTPServer.h"
#include "platform/ui/Application.h"
#include "platform/ui/DesktopInput.h"
#include "platform/ui/Image.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "platform/web/WebView.h"
#include "tests/support/KesuTest.h"

using namespace platform;

namespace {

struct Loads : WebViewDelegate {
    int finished = 0;
    void webViewDidFinishLoad(WebView&) override { ++finished; }
};

// A red element that asks for full screen and writes where it was clicked into its title.
const char* const kRedElementPage =
    "<body style='margin:0'><div id=f style='background:rgb(255,0,0);width:200px;height:100px' "
    "onclick=\"document.title=event.clientX+','+event.clientY\"></div>"
    "<div style='height:1200px'></div></body>";

class PageFullscreenTest : public KesuTest {
protected:
    void SetUp() override {
        KesuTest::SetUp();
        window = Window::create(Screen::mainScreen()->bounds());
        window->makeKeyAndVisible();
        root = ViewController::create();
        window->setRootViewController(root);
        web = WebView::create(Rect(0, 60, 640, 480));
        web->setDelegate(loads);
        root->view()->addSubview(web);
    }
    void TearDown() override {
        web.reset();
        Application::sharedApplication()->setStatusBarOrientation(InterfaceOrientation::Portrait);
        window->setHidden(true);
        window.reset();
        KesuTest::TearDown();
    }
    bool show(const std::string& html, const std::string& base = "http://fullscreen.test/") {
        int before = loads->finished;
        web->loadHTMLString(html, base);
        return runUntil([&] { return loads->finished > before; }, kPageLoadSeconds);
    }
    std::string js(const std::string& script) { return web->stringByEvaluatingJavaScriptFromString(script); }
    // The page's viewport as its scripts see it, "WIDTHxHEIGHT".
    std::string viewport() { return js("innerWidth+'x'+innerHeight"); }
    bool pageIsFullScreen() { return js("String(!!document.fullscreenElement)") == "true"; }
    // The view over the window that shows the page full screen, if any.
    std::shared_ptr<View> cover() const {
        for (const auto& view : window->subviews())
            if (view != root->view()) return view;
        return nullptr;
    }
    // Asks for full screen of the element with the id and waits until it shows over the window.
    bool enter(const std::string& id) {
        js("document.getElementById('" + id + "').requestFullscreen(), 1");
        return runUntil([&] { return cover() && pageIsFullScreen(); });
    }
    // The screen as shown now (portrait, as the screen reports it).
    Color screenPixel(int x, int y) {
        return Application::sharedApplication()->screenSnapshot(1)->pixelAt(x, y);
    }
    static bool isRed(Color c) { return c.red() > 0.8 && c.green() < 0.2 && c.blue() < 0.2; }
    // The points of the screen a person checks: its corners and its middle.
    bool wholeScreenIs(bool (*colour)(Color)) {
        Size s = Screen::mainScreen()->bounds().size;
        int w = static_cast<int>(s.width), h = static_cast<int>(s.height);
        for (auto [x, y] : {std::pair{4, 4}, {w - 5, 4}, {w / 2, h / 2}, {4, h - 5}, {w - 5, h - 5}})
            if (!colour(screenPixel(x, y))) return false;
        return true;
    }

    std::shared_ptr<Window> window;
    std::shared_ptr<ViewController> root;
    std::shared_ptr<WebView> web;
    std::shared_ptr<Loads> loads = std::make_shared<Loads>();
};

TEST_F(PageFullscreenTest, AnElementCoversTheWholeScreenInEveryOrientationAndTakesTouches) {
    struct Case {
        InterfaceOrientation orientation;
        const char* viewport;
    } cases[] = {{InterfaceOrientation::Portrait, "768x1024"},
                 {InterfaceOrientation::LandscapeLeft, "1024x768"},
                 {InterfaceOrientation::PortraitUpsideDown, "768x1024"},
                 {InterfaceOrientation::LandscapeRight, "1024x768"}};
    ASSERT_TRUE(show(kRedElementPage));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.viewport + std::string(" in orientation ") +
                     std::to_string(static_cast<int>(c.orientation)));
        Application::sharedApplication()->setStatusBarOrientation(c.orientation);
        ASSERT_TRUE(enter("f"));
        EXPECT_TRUE(runUntil([&] { return viewport() == c.viewport; })) << viewport();
        EXPECT_EQ(cover()->frame(), Screen::mainScreen()->bounds());
        EXPECT_TRUE(runUntil([&] { return wholeScreenIs(isRed); }, 10))
            << "the element's red covers the screen";
        // A tap where the person sees the point (120, 70) of the upright picture reaches the page there.
        window->tap(cover()->convertPointToView({120, 70}, window.get()));
        EXPECT_TRUE(runUntil([&] { return web->mainFrameTitle() == "120,70"; }, 10)) << web->mainFrameTitle();
        // The page's own exit gives the page back to its web view.
        js("document.exitFullscreen(), 1");
        EXPECT_TRUE(runUntil([&] { return !cover() && viewport() == "640x480"; })) << viewport();
        EXPECT_FALSE(wholeScreenIs(isRed));
    }
}

TEST_F(PageFullscreenTest, ATurnWhileFullScreenLaysThePageOutForTheTurnedScreen) {
    ASSERT_TRUE(show(kRedElementPage));
    ASSERT_TRUE(enter("f"));
    ASSERT_TRUE(runUntil([&] { return viewport() == "768x1024"; }));
    Application::sharedApplication()->setStatusBarOrientation(InterfaceOrientation::LandscapeRight);
    EXPECT_TRUE(runUntil([&] { return viewport() == "1024x768"; })) << viewport();
    EXPECT_EQ(cover()->frame(), Screen::mainScreen()->bounds());
    EXPECT_TRUE(pageIsFullScreen());
    EXPECT_TRUE(runUntil([&] { return wholeScreenIs(isRed); }, 10));
    // A relayout of the browser around the web view meanwhile leaves the page at the screen's size.
    web->setNeedsLayout();
    web->layoutIfNeeded();
    runUntil([] { return false; }, 0.5);
    EXPECT_EQ(viewport(), "1024x768");
}

TEST_F(PageFullscreenTest, EscapeAndTheBackKeyLeaveFullScreenAndGiveThePageBackWhereItStood) {
    for (DesktopKey key : {DesktopKey::Escape, DesktopKey::Back}) {
        SCOPED_TRACE(key == DesktopKey::Escape ? "Escape" : "back");
        ASSERT_TRUE(show(kRedElementPage));
        // Scrolled to the page's end: on the taller screen the page cannot stand that far down.
        web->scrollView()->setContentOffset({0, 820});
        ASSERT_TRUE(runUntil([&] { return js("String(scrollY)") == "820"; }));
        ASSERT_TRUE(enter("f"));
        ASSERT_TRUE(runUntil([&] { return viewport() == "768x1024"; }));
        ApplicationState state = Application::sharedApplication()->applicationState();
        EXPECT_EQ(KeyRouter::route(*window, nullptr, KeyPress{key, "", false, false}),
                  KeyOutcome::FullScreenLeft);
        EXPECT_EQ(Application::sharedApplication()->applicationState(), state)
            << "the key left full screen, not the application";
        EXPECT_FALSE(cover());
        EXPECT_TRUE(runUntil([&] { return !pageIsFullScreen() && viewport() == "640x480"; })) << viewport();
        EXPECT_TRUE(runUntil([&] { return js("String(scrollY)") == "820"; })) << js("String(scrollY)");
        EXPECT_EQ(web->scrollView()->contentOffset().y, 820);
        // The page can go full screen again.
        ASSERT_TRUE(enter("f"));
        EXPECT_TRUE(runUntil([&] { return wholeScreenIs(isRed); }, 10))
            << "the element's red covers the screen again";
        js("document.exitFullscreen(), 1");
        EXPECT_TRUE(runUntil([&] { return !cover(); }));
    }
    // With nothing full screen the back key does nothing and Escape is the home button again.
    EXPECT_EQ(KeyRouter::route(*window, nullptr, KeyPress{DesktopKey::Back, "", false, false}),
              KeyOutcome::Ignored);
    EXPECT_EQ(KeyRouter::route(*window, nullptr, KeyPress{DesktopKey::Escape, "", false, false}),
              KeyOutcome::Home);
}

TEST_F(PageFullscreenTest, AWebViewThatGoesAwayWhileFullScreenTakesItsCoverWithIt) {
    ASSERT_TRUE(show(kRedElementPage));
    ASSERT_TRUE(enter("f"));
    web->removeFromSuperview();
    web.reset();
    EXPECT_FALSE(cover());
    EXPECT_EQ(KeyRouter::route(*window, nullptr, KeyPress{DesktopKey::Escape, "", false, false}),
              KeyOutcome::Home);
    // The engine goes on safely: with another home its session's process starts anew, and a page loads
    // and runs there for a while.
    std::filesystem::create_directories(home() + "/next");
    setHomeDirectory(home() + "/next");
    web = WebView::create(Rect(0, 60, 640, 480));
    web->setDelegate(loads);
    root->view()->addSubview(web);
    ASSERT_TRUE(show("<title>next</title><p>next page</p>", "http://next.test/"));
    runUntil([] { return false; }, 3);
    EXPECT_EQ(web->mainFrameTitle(), "next");
}

// Full screen shows the page's own picture, whether the page's pictures come from its drawing (as in the
// program's window) or from snapshots.
class PageFullscreenPictureTest : public PageFullscreenTest, public testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        PageFullscreenTest::SetUp();
        WebView::setFollowsPageDrawing(GetParam());
    }
    void TearDown() override {
        PageFullscreenTest::TearDown();
        WebView::setFollowsPageDrawing(false);
    }
};

INSTANTIATE_TEST_SUITE_P(FollowingDrawing, PageFullscreenPictureTest, testing::Bool());

// A page's own video asked full screen shows its picture over the screen, not a black one, and plays there.
TEST_P(PageFullscreenPictureTest, AVideoFullScreenShowsItsPicture) {
    auto folder = std::filesystem::path(home()) / "site";
    std::filesystem::create_directories(folder);
    ASSERT_EQ(
        std::system(
            ("ffmpeg -nostdin -loglevel error -y -f lavfi -i color=c=red:s=160x120:r=25:d=2 "
             "-f lavfi -i color=c=blue:s=160x120:r=25:d=2 -filter_complex '[0:v][1:v]concat=n=2:v=1:a=0' "
             "-c:v libx264 -pix_fmt yuv420p -movflags +faststart '" +
             (folder / "clip.mp4").string() + "'")
                .c_str()),
        0);
    auto server = HTTPServer::create();
    server->setDocumentRoot(folder.string());
    ASSERT_TRUE(server->start());
    web->setMediaPlaybackRequiresUserAction(false);
    web->setAllowsInlineMediaPlayback(true);
    ASSERT_TRUE(
        show("<body style='margin:0'><video id=v src='clip.mp4' muted preload=auto controls width=320 "
             "height=240></video></body>",
             "http://127.0.0.1:" + std::to_string(server->listeningPort()) + "/page.html"));
    ASSERT_TRUE(
        runUntil([&] { return js("document.getElementById('v').readyState") >= "2"; }, kPageLoadSeconds));
    // The 4:3 picture spans the portrait screen's width: its middle band shows the clip's colours.
    auto band = [&](bool (*colour)(Color)) {
        for (auto [x, y] : {std::pair{20, 400}, {384, 512}, {740, 620}})
            if (!colour(screenPixel(x, y))) return false;
        return true;
    };
    auto isBlue = [](Color c) { return c.blue() > 0.8 && c.red() < 0.2 && c.green() < 0.2; };
    // Paused, the video shows its first picture full screen; played there, its picture moves on.
    ASSERT_TRUE(enter("v"));
    EXPECT_TRUE(runUntil([&] { return band(isRed); }, 10)) << "the first picture full screen";
    js("document.getElementById('v').play(), 1");
    EXPECT_TRUE(runUntil([&] { return band(isBlue); }, 10)) << "the picture moves on to blue";
    server->stop();
}

}  // namespace

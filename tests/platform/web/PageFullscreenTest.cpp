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
#include "tests/platform/web/WebPageTest.h"

using namespace platform;

namespace {

// A red element that asks for full screen and writes where it was clicked into its title.
const char* const kRedElementPage =
    "<body style='margin:0'><div id=f style='background:rgb(255,0,0);width:200px;height:100px' "
    "onclick=\"document.title=event.clientX+','+event.clientY\"></div>"
    "<div style='height:1200px'></div></body>";

class PageFullscreenTest : public WebPageTest {
protected:
    void SetUp() override {
        WebPageTest::SetUp();
        window = Window::create(Screen::mainScreen()->bounds());
        window->makeKeyAndVisible();
        root = ViewController::create();
        window->setRootViewController(root);
        makeWebView(Rect(0, 60, 640, 480));
        root->view()->addSubview(web);
    }
    void TearDown() override {
        web.reset();
        if (server) server->stop();
        Application::sharedApplication()->setStatusBarOrientation(InterfaceOrientation::Portrait);
        window->setHidden(true);
        window.reset();
        WebPageTest::TearDown();
    }
    // Serves a clip that ffmpeg makes from the filter graph (its output labelled [out0]) and shows it in
    // a page as a muted 320x240 <video id=v controls> at the page's top left, until its first picture is
    // ready.
    bool showVideo(const std::string& clipGraph) {
        auto folder = std::filesystem::path(home()) / "site";
        std::filesystem::create_directories(folder);
        std::string make = "ffmpeg -nostdin -loglevel error -y -f lavfi -i '" + clipGraph +
                           "' -c:v libx264 -pix_fmt yuv420p -movflags +faststart '" +
                           (folder / "clip.mp4").string() + "'";
        if (std::system(make.c_str()) != 0) return false;
        server = HTTPServer::create();
        server->setDocumentRoot(folder.string());
        if (!server->start()) return false;
        web->setMediaPlaybackRequiresUserAction(false);
        web->setAllowsInlineMediaPlayback(true);
        return show(
                   "<body style='margin:0'><video id=v src='clip.mp4' muted preload=auto controls width=320 "
                   "height=240></video></body>",
                   "http://127.0.0.1:" + std::to_string(server->listeningPort()) + "/page.html") &&
               runUntil([&] { return js("document.getElementById('v').readyState") >= "2"; },
                        kPageLoadSeconds);
    }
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
    std::shared_ptr<HTTPServer> server;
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

TEST_F(PageFullscreenTest, APageLoadedRightAfterLeavingFullScreenGoesFullScreenWithItsPicture) {
    // Each round leaves full screen with the back key and loads the next page at once; the next page's
    // element then covers the screen with its picture, never with black.
    ASSERT_TRUE(show(kRedElementPage));
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ASSERT_TRUE(enter("f"));
        ASSERT_TRUE(runUntil([&] { return wholeScreenIs(isRed); }, 10)) << "the element's red covers the screen";
        EXPECT_EQ(KeyRouter::route(*window, nullptr, KeyPress{DesktopKey::Back, "", false, false}),
                  KeyOutcome::FullScreenLeft);
        ASSERT_TRUE(show(kRedElementPage));
    }
}

TEST_F(PageFullscreenTest, EscapeAsSoonAsTheCoverShowsLeavesFullScreen) {
    ASSERT_TRUE(show(kRedElementPage));
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        js("document.getElementById('f').requestFullscreen(), 1");
        // The key comes before the engine has finished entering full screen.
        ASSERT_TRUE(runUntil([&] { return cover() != nullptr; }));
        EXPECT_EQ(KeyRouter::route(*window, nullptr, KeyPress{DesktopKey::Escape, "", false, false}),
                  KeyOutcome::FullScreenLeft);
        EXPECT_TRUE(runUntil([&] { return !pageIsFullScreen() && viewport() == "640x480"; })) << viewport();
        EXPECT_FALSE(cover());
    }
}

TEST_F(PageFullscreenTest, AWebViewThatGoesAwayWhileFullScreenTakesItsCoverWithIt) {
    // Gone while its page is full screen, and gone just as the page has left full screen by its own exit
    // (the engine is still finishing the leave then).
    for (bool leftFirst : {false, true}) {
        SCOPED_TRACE(leftFirst ? "just left" : "full screen");
        ASSERT_TRUE(show(kRedElementPage));
        ASSERT_TRUE(enter("f"));
        if (leftFirst) {
            js("document.exitFullscreen(), 1");
            ASSERT_TRUE(runUntil([&] { return !cover(); }));
        }
        web->removeFromSuperview();
        web.reset();
        EXPECT_FALSE(cover());
        EXPECT_EQ(KeyRouter::route(*window, nullptr, KeyPress{DesktopKey::Escape, "", false, false}),
                  KeyOutcome::Home);
        // The engine goes on safely: with another home its session's process starts anew, and a page loads
        // and runs there for a while.
        std::string next = home() + (leftFirst ? "/after-leaving" : "/after-full-screen");
        std::filesystem::create_directories(next);
        setHomeDirectory(next);
        makeWebView(Rect(0, 60, 640, 480));
        root->view()->addSubview(web);
        ASSERT_TRUE(show("<title>next</title><p>next page</p>", "http://next.test/"));
        runUntil([] { return false; }, 3);
        EXPECT_EQ(web->mainFrameTitle(), "next");
    }
}

TEST_F(PageFullscreenTest, KeysPressedWhileFullScreenGoToThePage) {
    ASSERT_TRUE(showVideo("color=c=red:s=160x120:r=25:d=30[out0]"));
    js("document.addEventListener('keydown',function(e){document.title+=e.key+',';}), 1");
    ASSERT_TRUE(enter("v"));
    auto paused = [&] { return js("String(document.getElementById('v').paused)"); };
    // The last press went to the full-screen view, not to a web view: the keys are the page's all the same.
    // Space plays the video in the engine's controls, and pauses it again.
    for (const char* expected : {"false", "true"}) {
        EXPECT_EQ(KeyRouter::route(*window, cover(), KeyPress{DesktopKey::Text, " ", false, false}),
                  KeyOutcome::Page);
        EXPECT_TRUE(runUntil([&] { return paused() == expected; }, 10)) << "paused: " << paused();
    }
    // Arrows reach the page's own key handlers.
    for (DesktopKey key : {DesktopKey::Right, DesktopKey::Left})
        EXPECT_EQ(KeyRouter::route(*window, cover(), KeyPress{key, "", false, false}), KeyOutcome::Page);
    EXPECT_TRUE(runUntil([&] { return web->mainFrameTitle() == "ArrowRight,ArrowLeft,"; }, 10))
        << web->mainFrameTitle();
    // Escape still leaves full screen; then keys no longer go to the page through it.
    EXPECT_EQ(KeyRouter::route(*window, nullptr, KeyPress{DesktopKey::Escape, "", false, false}),
              KeyOutcome::FullScreenLeft);
    EXPECT_EQ(KeyRouter::route(*window, nullptr, KeyPress{DesktopKey::Text, " ", false, false}),
              KeyOutcome::Ignored);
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
    ASSERT_TRUE(
        showVideo("color=c=red:s=160x120:r=25:d=2[a];color=c=blue:s=160x120:r=25:d=2[b];"
                  "[a][b]concat=n=2:v=1:a=0[out0]"));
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
}

// A video given back from full screen shows its picture in its page again, paused or ended, not a white
// box.
TEST_P(PageFullscreenPictureTest, AVideoGivenBackShowsItsPictureInThePage) {
    for (bool ended : {false, true}) {
        SCOPED_TRACE(ended ? "ended" : "paused");
        ASSERT_TRUE(showVideo("color=c=red:s=160x120:r=25:d=1[out0]"));
        if (ended) {
            js("document.getElementById('v').play(), 1");
            ASSERT_TRUE(runUntil([&] { return js("String(document.getElementById('v').ended)") == "true"; }));
        }
        ASSERT_TRUE(enter("v"));
        EXPECT_TRUE(runUntil([&] { return isRed(screenPixel(384, 512)); }, 10)) << "the picture full screen";
        EXPECT_EQ(KeyRouter::route(*window, nullptr, KeyPress{DesktopKey::Escape, "", false, false}),
                  KeyOutcome::FullScreenLeft);
        // The middle of the video's place in the page, above its controls.
        EXPECT_TRUE(runUntil([&] { return isRed(screenPixel(160, 60 + 100)); }, 10))
            << "the video's place shows " << screenPixel(160, 160).red() << ","
            << screenPixel(160, 160).green() << "," << screenPixel(160, 160).blue();
        server->stop();
    }
}

}  // namespace

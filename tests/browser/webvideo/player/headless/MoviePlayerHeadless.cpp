// Opens the browser's movie player screen headless on a 1024 x 768 tablet screen for a clip, plays it
// through the player core and checks what a user would see and hear: the placeholder, the first picture
// fading in, sound pulled, the controls fading 5 s after the last touch, a double tap changing the fit,
// the related videos at the end and a replay from 0. An HLS address plays the same way. Three snapshots
// become an animated GIF in the documents folder.
//
// usage: browser_movie_player_headless CLIP.mp4 OUT_DIR [--hls FOLDER]
//   CLIP.mp4  a solid-colour clip of 0x3366CC (16:9) with a tone
//   --hls     a folder holding index.m3u8 and its segments, served on loopback and played as well
// Exits 0 when every check held; each check prints one line.
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "browser/webvideo/player/LMRelativeVideoView.h"
#include "browser/webvideo/player/LMVideoItem.h"
#include "browser/webvideo/player/LMVideoPlayer.h"
#include "browser/webvideo/player/TFCoreMediaPlayer.h"
#include "browser/webvideo/player/TFMoviePlayer.h"
#include "browser/webvideo/player/TFMoviePlayerControlView.h"
#include "browser/webvideo/player/TFMoviePlayerView.h"
#include "browser/webvideo/player/TFPlayerLayer.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Home.h"
#include "platform/foundation/RunLoop.h"
#include "platform/media/AudioOutputUnit.h"
#include "platform/net/HTTPServer.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Device.h"
#include "platform/ui/Image.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "playercore/Core/PlayerSettings.h"

namespace {

using browser::TFMoviePlayerViewController;

int g_failures = 0;

void check(bool ok, const std::string& what) {
    std::printf("%s %s\n", ok ? "ok  " : "FAIL", what.c_str());
    if (!ok) ++g_failures;
}

// Runs the main loop for `seconds` of real time with the virtual clock following it, or until `done`.
bool pump(double seconds, const std::function<bool()>& done = {}) {
    const double end = platform::Clock::realNow() + seconds;
    double last = platform::Clock::realNow();
    while (platform::Clock::realNow() < end) {
        if (done && done()) return true;
        platform::RunLoop::main().runUntil([] { return false; }, 0.01);
        const double now = platform::Clock::realNow();
        platform::Clock::advance(now - last);
        last = now;
    }
    return done && done();
}

// Moves the virtual clock ahead of real time in steps of 0.1 s, running what falls due at each step.
void jump(double seconds) {
    for (double left = seconds; left > 1e-9; left -= 0.1) {
        platform::Clock::advance(std::min(0.1, left));
        platform::RunLoop::main().runUntil([] { return false; }, 0.005);
    }
}

struct Pixel {
    int r = 0, g = 0, b = 0;
};

Pixel pixelAt(const platform::Image& image, int x, int y) {
    cairo_surface_t* s = image.surface();
    cairo_surface_flush(s);
    const unsigned char* row = cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s);
    const unsigned char* p = row + x * 4;
    return {p[2], p[1], p[0]};
}

bool near(Pixel p, Pixel q, int tolerance) {
    return std::abs(p.r - q.r) <= tolerance && std::abs(p.g - q.g) <= tolerance && std::abs(p.b - q.b) <= tolerance;
}

std::string describe(Pixel p) {
    char text[40];
    std::snprintf(text, sizeof text, "(%d, %d, %d)", p.r, p.g, p.b);
    return text;
}

const Pixel kClip{0x33, 0x66, 0xCC};

class Scene {
public:
    explicit Scene(std::string out) : _out(std::move(out)) {
        platform::Screen::mainScreen()->setSize({1024, 768});
        platform::Device::currentDevice()->setUserInterfaceIdiom(platform::UserInterfaceIdiom::Pad);
        _window = platform::Window::create({0, 0, 1024, 768});
        _root = platform::ViewController::create();
        _window->setRootViewController(_root);
        _window->makeKeyAndVisible();
        platform::Application::sharedApplication()->becomeActive();
    }

    std::shared_ptr<platform::Image> snapshot(const std::string& name) {
        _window->layoutIfNeeded();
        auto image = _window->snapshotImage(1.0);
        _window->writeSnapshotPNG(_out + "/" + name, 1.0);
        return image;
    }

    std::shared_ptr<TFMoviePlayerViewController> open(const std::string& url) {
        auto screen = browser::LMVideoPlayer::shareInstance()->playerViewControllerForUrl(url, "Clip");
        _root->presentViewController(screen, false);
        return screen;
    }

    void close(const std::shared_ptr<TFMoviePlayerViewController>& screen) {
        screen->dismiss();
        pump(0.5);
    }

    void tap(platform::Point p) { _window->tap(p); }
    const std::shared_ptr<platform::Window>& window() const { return _window; }

private:
    std::string _out;
    std::shared_ptr<platform::Window> _window;
    std::shared_ptr<platform::ViewController> _root;
};

// The first picture shows and fades in; its centre has the clip's colour.
bool firstPicture(Scene& scene, const std::shared_ptr<TFMoviePlayerViewController>& screen, const std::string& name,
                  std::shared_ptr<platform::Image>* snapshot) {
    auto view = screen->moviePlayer()->view();
    const bool shown = pump(15, [&] { return view->playerLayer().isReadyForDisplay(); });
    check(shown, name + ": the first picture is presented");
    pump(0.6);
    check(view->playerLayerView()->alpha() == 1, name + ": the picture has faded in");
    auto image = scene.snapshot(name + "-playing.png");
    const Pixel centre = image ? pixelAt(*image, 512, 384) : Pixel{};
    check(near(centre, kClip, 16), name + ": the centre pixel has the clip's colour " + describe(centre));
    if (snapshot) *snapshot = image;
    return shown;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s CLIP.mp4 OUT_DIR [--hls FOLDER]\n", argv[0]);
        return 2;
    }
    const std::string clip = std::filesystem::absolute(argv[1]).string();
    const std::string out = argv[2];
    std::string hls;
    for (int i = 3; i + 1 < argc; ++i)
        if (std::string(argv[i]) == "--hls") hls = argv[++i];
    std::filesystem::create_directories(out + "/home/Documents");
    platform::setHomeDirectory(std::filesystem::absolute(out + "/home").string());
    platform::RunLoop::main();
    platform::Clock::useVirtualClock();
    // The player core keeps time by the same (virtual) clock as the screen's timers.
    ios_vexo_player::PlayerSettings settings;
    settings.clockSource = [] { return static_cast<long long>(platform::Clock::now() * 1000); };
    ios_vexo_player::SetPlayerSettings(settings);
    auto sound = std::make_shared<platform::WAVFileSink>(out + "/sound.wav");
    platform::AudioOutputUnit::setDefaultSink(sound);

    Scene scene(out);
    auto page = browser::LMVideoPlayer::shareInstance();
    std::vector<std::shared_ptr<browser::LMVideoItem>> related;
    for (int i = 1; i <= 3; ++i)
        related.push_back(browser::LMVideoItem::itemWithTitleSiteUrl("Related " + std::to_string(i),
                                                                     "http://127.0.0.1:9/r" + std::to_string(i), ""));
    page->setRelativeItems(related, "");

    std::vector<std::shared_ptr<platform::Image>> snapshots;
    auto screen = scene.open("file://" + clip);
    auto player = screen->moviePlayer();
    auto view = player->view();
    check(view->placeholderShown(), "the placeholder shows while the clip loads");
    snapshots.push_back(scene.snapshot("placeholder.png"));

    std::shared_ptr<platform::Image> playing;
    if (firstPicture(scene, screen, "mp4", &playing)) {
        snapshots.push_back(playing);
        auto core = std::dynamic_pointer_cast<browser::TFCoreMediaPlayer>(player->player());
        const bool pulled = pump(5, [&] { return core && core->audioUnit() && core->audioUnit()->renderCount() > 0; });
        check(pulled, "the audio unit pulls sound from the player core");

        // The controls fade 5 s after the last touch while the clip plays (the single tap waits for a
        // double tap to fail and the controls take 0.33 s to show before the 5 s begin).
        if (view->controlsVisible()) {
            scene.tap({512, 384});
            jump(1);
        }
        scene.tap({512, 384});
        jump(0.7);
        check(view->controlsVisible(), "a tap shows the controls");
        jump(4.9);
        check(view->controlsVisible(), "the controls are still shown 5 s after the touch");
        jump(0.5);
        check(!view->controlsVisible(), "the controls have faded 5 s after they were shown");

        // A double tap fills the screen with the 16:9 picture (aspect fit leaves black bands).
        const Pixel bandBefore = pixelAt(*scene.snapshot("fit.png"), 512, 30);
        scene.tap({512, 384});
        jump(0.05);
        scene.tap({512, 384});
        jump(0.5);
        pump(0.3);
        auto filled = scene.snapshot("fill.png");
        const Pixel bandAfter = pixelAt(*filled, 512, 30);
        check(near(bandBefore, {0, 0, 0}, 8) && near(bandAfter, kClip, 16),
              "a double tap changes the fit: top band " + describe(bandBefore) + " -> " + describe(bandAfter));
        snapshots.push_back(filled);

        // At the end the related videos show; replay starts again at 0. The virtual clock runs ahead so
        // the sound (pulled by that clock) and then the clip end soon.
        auto controls = view->controlsView();
        for (int step = 0; step < 60 && controls->relativeVideoView()->isHidden(); ++step) jump(0.5);
        const bool ended = pump(10, [&] { return !controls->relativeVideoView()->isHidden(); });
        check(ended && controls->relativeVideoView()->itemViews().size() == 3,
              "at the end the data source's related videos show in the panel");
        scene.snapshot("related.png");
        controls->relativeVideoView()->rePlayBtn()->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
        pump(1.0, [&] { return player->isPlaying() && player->currentPlaybackTime() < 1.0; });
        const double restart = player->currentPlaybackTime();
        check(player->isPlaying() && restart < 1.0,
              "replay plays again from the start (at " + std::to_string(restart) + " s)");
        check(controls->relativeVideoView()->isHidden(), "replay hides the related videos");
    }
    player.reset();
    view.reset();
    scene.close(screen);
    screen.reset();

    if (!hls.empty()) {
        auto server = platform::HTTPServer::create();
        server->setDocumentRoot(hls);
        std::string error;
        check(server->start(&error), "the HLS folder is served on loopback " + error);
        const std::string url = "http://127.0.0.1:" + std::to_string(server->listeningPort()) + "/index.m3u8";
        auto stream = scene.open(url);
        firstPicture(scene, stream, "hls", nullptr);
        scene.close(stream);
        server->stop();
    }

    const auto gif = browser::LMVideoPlayer::exportAnimatedGifForImages(snapshots, "snapshots.gif");
    check(gif.has_value() && snapshots.size() == 3, "three snapshots exported as " + gif.value_or("nothing"));
    if (gif) std::printf("gif %s\n", gif->c_str());
    return g_failures == 0 ? 0 : 1;
}

// The GIF player view under OpenGL ES 1 (each case in a process of its own, as the platform's GL tests
// do): the quad's texture coordinates, insertion into the parent on the first tick, frames that follow
// the virtual clock, and a framed picture that plays a cached GIF.
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "browser/reader/gif/GifVideo.h"
#include "browser/reader/gif/PlayerView.h"
#include "browser/reader/views/FramedImageView.h"
#include "browser/shell/HIURLCache.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Image.h"
#include "platform/ui/Window.h"
#include "tests/support/KesuTest.h"

namespace {

#define CHECK_OR_EXIT(cond)                                                  \
    do {                                                                     \
        if (!(cond)) {                                                       \
            std::fprintf(stderr, "failed: %s (line %d)\n", #cond, __LINE__); \
            std::exit(1);                                                    \
        }                                                                    \
    } while (0)

int writeToString(GifFileType* gif, const GifByteType* bytes, int length) {
    static_cast<std::string*>(gif->UserData)->append(reinterpret_cast<const char*>(bytes),
                                                      static_cast<std::size_t>(length));
    return length;
}

// A 100 × 60 looping picture of two frames of 0.1 s: all index 1, then all index 2 of a global map whose
// entry i is (100 + i, 100 + 2i, 100 + 3i).
std::string twoFrames() {
    std::string out;
    int error = 0;
    GifFileType* file = EGifOpen(&out, &writeToString, &error);
    EGifSetGifVersion(file, true);
    std::vector<GifColorType> colors(16);
    for (int i = 0; i < 16; ++i)
        colors[static_cast<std::size_t>(i)] = {static_cast<GifByteType>(100 + i), static_cast<GifByteType>(100 + 2 * i),
                                               static_cast<GifByteType>(100 + 3 * i)};
    ColorMapObject* map = GifMakeMapObject(16, colors.data());
    EGifPutScreenDesc(file, 100, 60, 8, 0, map);
    for (int index : {1, 2}) {
        GraphicsControlBlock control{1, false, 10, NO_TRANSPARENT_COLOR};
        GifByteType block[4];
        EGifGCBToExtension(&control, block);
        EGifPutExtension(file, GRAPHICS_EXT_FUNC_CODE, 4, block);
        EGifPutImageDesc(file, 0, 0, 100, 60, false, nullptr);
        std::vector<GifPixelType> pixels(100 * 60, static_cast<GifPixelType>(index));
        EGifPutLine(file, pixels.data(), 100 * 60);
    }
    EGifCloseFile(file, &error);
    GifFreeMapObject(map);
    return out;
}

void step(double seconds) {
    platform::Clock::advance(seconds);
    platform::RunLoop::main().runUntil([] { return false; }, 0.03);
}

// Moves the clock until the video has a frame due, then lets one tick draw it.
void nextFrameShown(browser::Video& video) {
    for (int i = 0; i < 40 && !video.frameDue(); ++i) step(0.02);
    CHECK_OR_EXIT(video.frameDue());
    step(1.0 / 60);
}

std::string pixel(const platform::GLView& view, int x, int y) {
    auto shot = view.presentedImage();
    return shot ? shot->pixelAt(x, y).hexString() : "none";
}

// A shown window holding a 300 x 200 player view, and the two-frame video made for the view's context.
struct PlayerInWindow {
    std::shared_ptr<platform::Window> window;
    std::shared_ptr<browser::PlayerView> player;
    std::shared_ptr<browser::GifVideo> video;
};
PlayerInWindow playerInWindow() {
    auto window = platform::Window::create({0, 0, 768, 1024});
    window->makeKeyAndVisible();
    auto player = browser::PlayerView::create({0, 0, 300, 200});
    CHECK_OR_EXIT(player);
    window->addSubview(player);
    const std::string bytes = twoFrames();
    auto* source = browser::VideoSourceCreate(platform::Data(bytes.data(), bytes.size()));
    auto video = browser::GifVideo::initWithSource(source, player->context());
    browser::VideoSourceRelease(source);
    CHECK_OR_EXIT(video);
    return {window, player, video};
}

void runPlayer() {
    auto window = platform::Window::create({0, 0, 768, 1024});
    window->makeKeyAndVisible();
    auto player = browser::PlayerView::create({0, 0, 300, 200});
    CHECK_OR_EXIT(player);
    const std::string bytes = twoFrames();
    auto* source = browser::VideoSourceCreate(platform::Data(bytes.data(), bytes.size()));
    auto video = browser::GifVideo::initWithSource(source, player->context());
    browser::VideoSourceRelease(source);
    CHECK_OR_EXIT(video);
    player->setParentView(window);
    player->startAnimation(video);
    // The right edge maps to the picture's share of the texture plus 10 points, the bottom plus 25.
    const float* coords = player->textureCoordinates();
    CHECK_OR_EXIT(std::abs(coords[2] - 100.0 / 128 * (1 + 10.0 / 300)) < 1e-6);
    CHECK_OR_EXIT(std::abs(coords[1] - 60.0 / 128 * (1 + 25.0 / 200)) < 1e-6);
    CHECK_OR_EXIT(!player->superview());
    step(1.0 / 60);
    CHECK_OR_EXIT(player->superview() == window);

    nextFrameShown(*video);
    const std::string first = pixel(*player, 150, 100);
    CHECK_OR_EXIT(first == "#656667");
    nextFrameShown(*video);
    const std::string second = pixel(*player, 150, 100);
    CHECK_OR_EXIT(second == "#66686A");
    // A second video stops the first.
    auto* again = browser::VideoSourceCreate(platform::Data(bytes.data(), bytes.size()));
    auto replacement = browser::GifVideo::initWithSource(again, player->context());
    browser::VideoSourceRelease(again);
    player->startAnimation(replacement);
    CHECK_OR_EXIT(!video->playing() && replacement->playing());
    // The render buffer keeps its size.
    player->setFrame({0, 0, 600, 400});
    CHECK_OR_EXIT(player->backingWidth() == 300 && player->backingHeight() == 200);
    player->stopAnimation();
    std::exit(0);
}

// A new period replaces the running timer: the view draws once per new period and no longer every tick.
void runIntervalChange() {
    auto [window, player, video] = playerInWindow();
    player->startAnimation(video);
    std::uint64_t presents = player->presentCount();
    step(1.0 / 60);
    CHECK_OR_EXIT(player->presentCount() > presents);
    player->setAnimationInterval_(0.5);
    CHECK_OR_EXIT(player->animationInterval() == 0.5);
    presents = player->presentCount();
    for (int i = 0; i < 10; ++i) step(1.0 / 60);
    CHECK_OR_EXIT(player->presentCount() == presents);
    step(0.4);
    CHECK_OR_EXIT(player->presentCount() == presents + 1);
    player->stopAnimation();
    presents = player->presentCount();
    step(1.0);
    CHECK_OR_EXIT(player->presentCount() == presents);
    std::exit(0);
}

// Moves the clock until the video has a frame due (the view's ticks are too far apart to draw it).
void frameDueWithoutTick(browser::Video& video) {
    for (int i = 0; i < 40 && !video.frameDue(); ++i) step(0.02);
    CHECK_OR_EXIT(video.frameDue());
}

// Between ticks, a finger moving over the view and a render of a layer without a picture both draw the
// due frame at once.
void runDrawOnDemand() {
    auto [window, player, video] = playerInWindow();
    player->setAnimationInterval(1000);
    player->startAnimation(video);

    frameDueWithoutTick(*video);
    std::uint64_t presents = player->presentCount();
    player->touchesMoved({}, nullptr);
    CHECK_OR_EXIT(player->presentCount() == presents + 1);
    CHECK_OR_EXIT(pixel(*player, 150, 100) == "#656667");

    frameDueWithoutTick(*video);
    presents = player->presentCount();
    player->layer().setContents(nullptr);
    CHECK_OR_EXIT(window->snapshotImage(1));
    CHECK_OR_EXIT(player->presentCount() == presents + 1);
    CHECK_OR_EXIT(pixel(*player, 150, 100) == "#66686A");
    CHECK_OR_EXIT(player->layer().contents());
    player->stopAnimation();
    std::exit(0);
}

void runFramedGif() {
    auto window = platform::Window::create({0, 0, 768, 1024});
    window->makeKeyAndVisible();
    const std::string bytes = twoFrames();
    const std::string url = "http://127.0.0.1:9/anim.gif";
    auto cache = browser::HIURLCache::sharedHIURLCache();
    cache->storeData(platform::Data(bytes.data(), bytes.size()), url);
    cache->waitUntilIdle();
    auto framed = browser::FramedImageView::create({0, 0, 300, 200});
    window->addSubview(framed);
    framed->setMiddleImageUrlLargeImageUrl(url, url);
    platform::RunLoop::main().runUntil([&] { return framed->gifView() != nullptr; }, 2);
    CHECK_OR_EXIT(framed->gifView());
    CHECK_OR_EXIT(!framed->loadGifImage());  // the same address again: already playing
    // A playing GIF takes the taps: the end of a touch is not reported as a click.
    struct Clicks : browser::FramedImageViewDelegate {
        int clicks = 0;
        void imageReady(browser::FramedImageView&, const std::shared_ptr<platform::Image>&) override {}
        void onClicked(browser::FramedImageView&) override { ++clicks; }
    };
    auto clicks = std::make_shared<Clicks>();
    framed->setDelegate(clicks);
    framed->setUserInteractionEnabled(true);
    framed->touchesEnded({}, nullptr);
    CHECK_OR_EXIT(clicks->clicks == 0);
    auto player = framed->gifView();
    auto& video = *player->vid();
    step(1.0 / 60);
    CHECK_OR_EXIT(player->superview() == framed);
    nextFrameShown(video);
    const std::string first = pixel(*player, 150, 100);
    nextFrameShown(video);
    const std::string second = pixel(*player, 150, 100);
    std::fprintf(stderr, "frames %s %s\n", first.c_str(), second.c_str());
    CHECK_OR_EXIT(first != second);
    CHECK_OR_EXIT(first == "#656667" || first == "#66686A");
    std::exit(0);
}

}  // namespace

class GifPlayerTest : public KesuTest {
protected:
    void SetUp() override {
        KesuTest::SetUp();
        GTEST_FLAG_SET(death_test_style, "threadsafe");
    }
};

TEST_F(GifPlayerTest, DrawsTheDueFrameWithTheMargins) { EXPECT_EXIT(runPlayer(), ::testing::ExitedWithCode(0), ""); }

TEST_F(GifPlayerTest, FramedPicturePlaysACachedGif) {
    EXPECT_EXIT(runFramedGif(), ::testing::ExitedWithCode(0), "");
}

TEST_F(GifPlayerTest, ANewPeriodReplacesTheRunningTimer) {
    EXPECT_EXIT(runIntervalChange(), ::testing::ExitedWithCode(0), "");
}

TEST_F(GifPlayerTest, AMovingFingerOrARenderWithoutAPictureDrawsAtOnce) {
    EXPECT_EXIT(runDrawOnDemand(), ::testing::ExitedWithCode(0), "");
}

// The OpenGL ES renderers behind the video view. Each case runs in a process of its own, since the
// process-wide renderer is made once: ES2 and ES1 never share a process.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Image.h"
#include "platform/ui/Screen.h"
#include "playercore/render/RegisterESRenderers.h"
#include "tests/support/KesuTest.h"
#include "tests/vexo/player/ChildChecks.h"
#include "tests/vexo/player/MediaFixtures.h"
#include "tests/vexo/player/RecordingDelegate.h"
#include "vexo/foundation/VXDevice.h"
#include "vexo/player/EAGLView.h"
#include "vexo/player/VXFFmpegPlayer.h"
#include "vexo/player/VXFFmpegPlayerView.h"
#include "vexo/player/VXVideoPlayer.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

using namespace vexo;

namespace {

using player_test::Checks;

class SystemBeforeES2 : public VXDeviceEnvironment {
public:
    std::string systemVersion() const override { return "4.3"; }
};

// A picture of the renderer's layout: grey on its left `greyPart` of the width, black on the rest.
AVFrame* Picture(int version, int width, int height, double greyPart = 1) {
    AVFrame* frame = av_frame_alloc();
    frame->width = width;
    frame->height = height;
    frame->format = version == 2 ? AV_PIX_FMT_YUV420P : AV_PIX_FMT_RGB565LE;
    if (av_frame_get_buffer(frame, 16) < 0) return frame;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const bool grey = x < width * greyPart;
            if (version == 2) {
                frame->data[0][y * frame->linesize[0] + x] = grey ? 180 : 16;
            } else {
                const uint16_t texel = grey ? static_cast<uint16_t>((23 << 11) | (47 << 5) | 23) : 0;
                std::memcpy(frame->data[0] + y * frame->linesize[0] + x * 2, &texel, 2);
            }
        }
    }
    if (version == 2) {
        for (int plane = 1; plane < 3; ++plane)
            for (int y = 0; y < (height + 1) / 2; ++y)
                std::memset(frame->data[plane] + y * frame->linesize[plane], 128, (width + 1) / 2);
    }
    return frame;
}

bool IsGrey(const platform::Color& c) {
    return c.red() > 0.6 && c.red() < 0.85 && std::abs(c.red() - c.blue()) < 0.05;
}
bool IsBlack(const platform::Color& c) { return c.red() < 0.05 && c.green() < 0.05 && c.blue() < 0.05; }

struct Box {
    int x, y, w, h;
};

// The picture fills the box: grey just inside its corners and centre, black just outside its edges.
void ExpectPictureIn(Checks& checks, const std::shared_ptr<platform::Image>& image, const Box& box, int bw,
                     int bh, const std::string& name) {
    if (!image || image->pixelWidth() != bw || image->pixelHeight() != bh) {
        checks.expect(false, name + ": no presented image of the backing's size");
        return;
    }
    const int cx = box.x + box.w / 2, cy = box.y + box.h / 2;
    const int inside[][2] = {{box.x + 4, box.y + 4},
                             {box.x + box.w - 5, box.y + 4},
                             {box.x + 4, box.y + box.h - 5},
                             {box.x + box.w - 5, box.y + box.h - 5},
                             {cx, cy}};
    for (const auto& p : inside)
        checks.expect(IsGrey(image->pixelAt(p[0], p[1])),
                      name + ": picture expected at " + std::to_string(p[0]) + "," + std::to_string(p[1]));
    const int outside[][2] = {
        {box.x - 4, cy}, {box.x + box.w + 3, cy}, {cx, box.y - 4}, {cx, box.y + box.h + 3}};
    for (const auto& p : outside) {
        if (p[0] < 0 || p[1] < 0 || p[0] >= bw || p[1] >= bh) continue;
        checks.expect(IsBlack(image->pixelAt(p[0], p[1])),
                      name + ": black expected at " + std::to_string(p[0]) + "," + std::to_string(p[1]));
    }
}

struct GeometryRow {
    const char* name;
    int bw, bh, fw, fh, mode;
    Box expected;
};

const GeometryRow kGeometry[] = {
    {"16:9 letterboxed", 1024, 768, 640, 360, 0, {0, 96, 1024, 576}},
    {"16:9 in portrait", 768, 1024, 640, 360, 0, {0, 296, 768, 432}},
    {"4:3 pillar-boxed on 16:9", 1024, 576, 320, 240, 0, {128, 0, 768, 576}},
    {"square pillar-boxed", 1024, 768, 320, 320, 0, {128, 0, 768, 768}},
    {"4:3 in a 1024x256 texture fills 4:3 without padding", 1024, 768, 320, 240, 0, {0, 0, 1024, 768}},
    {"mode 1 fills the height keeping the aspect", 1024, 768, 320, 320, 1, {128, 0, 768, 768}},
    {"mode 1 16:9", 1024, 768, 640, 360, 1, {0, 0, 1024, 768}},
    {"mode 1 in portrait", 768, 1024, 640, 360, 1, {0, 0, 768, 1024}},
    {"mode 2 own size", 1024, 768, 320, 240, 2, {352, 264, 320, 240}},
    {"mode 2 above the screen height fits", 1024, 768, 1280, 720, 2, {0, 96, 1024, 576}},
    {"mode 3 stretches", 1024, 768, 320, 320, 3, {0, 0, 1024, 768}},
};

// Sizes the screen, the view and its drawable.
void Layout(EAGLView& view, int bw, int bh) {
    platform::Screen::mainScreen()->setSize({static_cast<double>(bw), static_cast<double>(bh)});
    view.setFrame(platform::Rect{0, 0, static_cast<double>(bw), static_cast<double>(bh)});
    view.layoutSubviews();
}

void Prepare(EAGLView& view, int fw, int fh) {
    view.prepareTexture(VXFFmpegPlayer::textureSide(static_cast<uint32_t>(fw)),
                        VXFFmpegPlayer::textureSide(static_cast<uint32_t>(fh)), static_cast<uint32_t>(fw),
                        static_cast<uint32_t>(fh));
}

[[noreturn]] void RunGeometry(int version) {
    Checks checks;
    if (version == 1) VXDeviceEnvironment::setCurrent(std::make_shared<SystemBeforeES2>());
    ios_vexo_player::RegisterESRenderers();
    auto view = EAGLView::create(platform::Rect{0, 0, 1024, 768});
    checks.expect(view->openGLVersion() == version,
                  "renderer version " + std::to_string(view->openGLVersion()));
    if (view->openGLVersion() != version) checks.finish();

    for (const GeometryRow& row : kGeometry) {
        Layout(*view, row.bw, row.bh);
        Prepare(*view, row.fw, row.fh);
        if (row.mode != 0) view->setScaleMode(row.mode);
        AVFrame* picture = Picture(version, row.fw, row.fh);
        view->render(picture);
        ExpectPictureIn(checks, view->presentedImage(), row.expected, row.bw, row.bh, row.name);
        av_frame_free(&picture);
    }

    // Mode 1 fills the height and lets a wide picture run past the sides (ES 1 keeping its aspect, ES 2
    // widening it by what the height gained); in portrait it fills the width. A picture grey on its left
    // quarter shows where its sides went: grey just left of `edge`, black just right of it.
    struct CropRow {
        const char* name;
        int bw, bh, fw, fh, edge, fit;
    };
    const CropRow crops[] = {
        {"mode 1 runs a wide picture past the sides", 1024, 768, 640, 360, version == 2 ? 192 : 171, 256},
        {"mode 1 in portrait fills the width", 768, 1024, 360, 640, 192, 240},
    };
    for (const CropRow& row : crops) {
        Layout(*view, row.bw, row.bh);
        Prepare(*view, row.fw, row.fh);
        view->setScaleMode(1);
        AVFrame* quarter = Picture(version, row.fw, row.fh, 0.25);
        view->render(quarter);
        av_frame_free(&quarter);
        auto image = view->presentedImage();
        checks.expect(image && IsGrey(image->pixelAt(row.edge - 12, row.bh / 2)),
                      std::string(row.name) + ": grey left of " + std::to_string(row.edge));
        checks.expect(image && IsBlack(image->pixelAt(row.edge + 12, row.bh / 2)),
                      std::string(row.name) + ": black right of " + std::to_string(row.edge));
        // Mode 0 brings back the aspect fit.
        view->setScaleMode(0);
        image = view->presentedImage();
        checks.expect(image && IsGrey(image->pixelAt(row.fit - 12, row.bh / 2)) &&
                          IsBlack(image->pixelAt(row.fit + 12, row.bh / 2)),
                      std::string(row.name) + ": mode 0 fits again with its edge at " + std::to_string(row.fit));
    }

    // The picture's last column and row are repeated into the texture's padding: linear filtering does not
    // darken the picture's right and bottom edges (a 320x240 picture in a 512x256 texture).
    {
        Layout(*view, 1024, 768);
        Prepare(*view, 320, 240);
        AVFrame* grey = Picture(version, 320, 240);
        view->render(grey);
        av_frame_free(&grey);
        auto image = view->presentedImage();
        checks.expect(image && IsGrey(image->pixelAt(1023, 384)) && IsGrey(image->pixelAt(512, 767)),
                      "the picture's right and bottom edges keep their colour");
    }

    // A new size of the view (the status bar going with the player's controls) keeps the chosen mode.
    const GeometryRow kept[] = {
        {"mode 1 kept after a new size", 1024, 748, 640, 360, 1, {0, 0, 1024, 748}},
        {"mode 2 kept after a new size", 1024, 748, 320, 240, 2, {352, 254, 320, 240}},
        {"mode 3 kept after a new size", 1024, 748, 320, 320, 3, {0, 0, 1024, 748}},
    };
    for (const GeometryRow& row : kept) {
        Layout(*view, 1024, 768);
        Prepare(*view, row.fw, row.fh);
        view->setScaleMode(row.mode);
        Layout(*view, row.bw, row.bh);
        AVFrame* picture = Picture(version, row.fw, row.fh);
        view->render(picture);
        ExpectPictureIn(checks, view->presentedImage(), row.expected, row.bw, row.bh, row.name);
        av_frame_free(&picture);
    }
    view->setScaleMode(0);

    // A turn of the screen and a new scale mode place the picture shown anew at once, with no new picture
    // (a paused video); a new picture size shows nothing of the old picture.
    Layout(*view, 1024, 768);
    Prepare(*view, 640, 360);
    AVFrame* shown = Picture(version, 640, 360);
    view->render(shown);
    av_frame_free(&shown);
    Layout(*view, 768, 1024);
    ExpectPictureIn(checks, view->presentedImage(), {0, 296, 768, 432}, 768, 1024, "refitted after a turn");
    view->setScaleMode(3);
    ExpectPictureIn(checks, view->presentedImage(), {0, 0, 768, 1024}, 768, 1024, "stretched in place");
    view->setScaleMode(0);
    const uint64_t presents = view->presentCount();
    Prepare(*view, 320, 240);
    view->layoutSubviews();
    checks.expect(view->presentCount() == presents, "a new picture size draws nothing before its picture");

    // Rows padded past width x 2 bytes (854 pixels: 1712-byte rows) must not skew the picture.
    Layout(*view, 1024, 768);
    Prepare(*view, 854, 480);
    AVFrame* split = Picture(version, 854, 480, 0.5);
    view->render(split);
    auto image = view->presentedImage();
    for (int y : {110, 655}) {
        checks.expect(image && IsGrey(image->pixelAt(480, y)), "left half grey at row " + std::to_string(y));
        checks.expect(image && IsBlack(image->pixelAt(545, y)),
                      "right half black at row " + std::to_string(y));
    }

    // A smaller picture decoded before a size change is drawn from no more rows than it has.
    AVFrame* stale = Picture(version, 320, 240, 0.5);
    view->render(stale);
    image = view->presentedImage();
    checks.expect(image && IsGrey(image->pixelAt(100, 200)) && IsBlack(image->pixelAt(240, 216)),
                  "the stale picture's part is drawn");
    av_frame_free(&stale);

    // A zero-size preparation changes nothing; a reset draws black.
    view->prepareTexture(0, 0, 0, 0);
    view->render(split);
    ExpectPictureIn(checks, view->presentedImage(), {0, 96, 512, 576}, 1024, 768,
                    "after a zero-size preparation");
    view->resetFrameBuffer();
    image = view->presentedImage();
    checks.expect(image && IsBlack(image->pixelAt(300, 384)), "reset draws black");
    av_frame_free(&split);

    // A second view holds the same renderer.
    auto second = EAGLView::create(platform::Rect{0, 0, 100, 100});
    checks.expect(second->renderer() == view->renderer() && second->openGLVersion() == version,
                  "a second view gets the same renderer");
    checks.finish();
}

// Without the shader files the ES2 set-up fails: ES1 draws, and the decoder hands it RGB565 pictures.
[[noreturn]] void RunWithoutShaders() {
    Checks checks;
    char folder[] = "/tmp/vexo-noshaders-XXXXXX";
    checks.expect(mkdtemp(folder) != nullptr, "temporary folder");
    platform::Bundle::setMainBundlePath(folder);
    platform::Clock::useRealClock();
    ios_vexo_player::RegisterESRenderers();
    auto view = VXFFmpegPlayerView::create(platform::Rect{0, 0, 320, 240});
    view->eaglView()->layoutSubviews();
    checks.expect(view->openGLVersion() == 1, "ES1 without shader files");

    struct FormatDelegate : RecordingDelegate {
        std::shared_ptr<VXFFmpegPlayerView> view;
        std::atomic<int> formats{-1};
        void setPrepareTexture(uint32_t tw, uint32_t th, uint32_t fw, uint32_t fh) override {
            view->prepareTexture(tw, th, fw, fh);
        }
        void refreshWithVideoFrameBufferData(const AVFrame* frame) override {
            formats = frame->format;
            view->refreshWithVideoFrameBufferData(frame);
        }
    };
    player_test::FixtureFolder media;
    const std::string clip = player_test::Clip(media, "clip.mp4", "160x120", 0.5, false);
    auto adapter = VXVideoPlayer::create();
    auto delegate = std::make_shared<FormatDelegate>();
    delegate->view = view;
    adapter->setDelegate(delegate);
    adapter->setOpenGLVersion(view->openGLVersion());
    checks.expect(adapter->loadMediaFile(platform::URL::fileURLWithPath(clip), true, 0), "load");
    platform::RunLoop::main().runUntil([&] { return delegate->count("loadFinished") == 1; }, 10);
    adapter->play();
    platform::RunLoop::main().runUntil([&] { return delegate->count("playbackDidFinish") == 1; }, 10);
    checks.expect(delegate->formats.load() == AV_PIX_FMT_RGB565LE, "pictures in RGB565");
    auto image = view->eaglView()->presentedImage();
    checks.expect(image && !IsBlack(image->pixelAt(160, 120)), "a picture was drawn");
    adapter->close();
    platform::RunLoop::main().runUntil([&] { return delegate->count("closeFinished") == 1; }, 10);
    adapter.reset();
    std::system(("rm -rf '" + std::string(folder) + "'").c_str());
    checks.finish();
}

class RendererTest : public KesuTest {
protected:
    void SetUp() override {
        KesuTest::SetUp();
        GTEST_FLAG_SET(death_test_style, "threadsafe");
    }
};

TEST_F(RendererTest, ES2PlacesThePictureByScaleMode) {
    EXPECT_EXIT(RunGeometry(2), ::testing::ExitedWithCode(0), "");
}

TEST_F(RendererTest, ES1PlacesThePictureByScaleMode) {
    EXPECT_EXIT(RunGeometry(1), ::testing::ExitedWithCode(0), "");
}

TEST_F(RendererTest, WithoutShaderFilesES1DrawsRGB565Pictures) {
    EXPECT_EXIT(RunWithoutShaders(), ::testing::ExitedWithCode(0), "");
}

}  // namespace

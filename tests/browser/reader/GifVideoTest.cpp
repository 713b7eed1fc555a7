// The GIF frame producer on fixtures written with giflib's encoder: texture sizes, frame times, disposal,
// transparency, local colour maps in the palette, looping, broken streams, and the playback clock and
// cache on the virtual clock, with stop and release while the decoding thread runs.
#include <gif_lib.h>

#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "browser/reader/gif/GifVideo.h"
#include "browser/reader/gif/VideoSource.h"
#include "platform/base/Data.h"
#include "platform/ui/Application.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/KesuTest.h"

using browser::GifVideo;
using browser::VideoFrame;

namespace {

struct Frame {
    int left = 0, top = 0, width = 0, height = 0;
    std::vector<GifPixelType> pixels;  // width × height indices; empty: all `fill`
    int fill = 1;
    int delay = -1;  // hundredths; -1: no graphic control block
    int disposal = 0;
    int transparent = NO_TRANSPARENT_COLOR;
    int localColors = 0;  // a local map of that many entries (colour i: (i, 2i, 3i) + the frame's seed)
    int seed = 0;
};

Frame F(int left, int top, int width, int height, int fill = 1, int delay = -1, int disposal = 0,
        int transparent = NO_TRANSPARENT_COLOR, int localColors = 0, int seed = 0,
        std::vector<GifPixelType> pixels = {}) {
    Frame f;
    f.left = left, f.top = top, f.width = width, f.height = height, f.fill = fill, f.delay = delay;
    f.disposal = disposal, f.transparent = transparent, f.localColors = localColors, f.seed = seed;
    f.pixels = std::move(pixels);
    return f;
}

int writeToString(GifFileType* gif, const GifByteType* bytes, int length) {
    static_cast<std::string*>(gif->UserData)->append(reinterpret_cast<const char*>(bytes),
                                                      static_cast<std::size_t>(length));
    return length;
}

ColorMapObject* colorMap(int count, int seed) {
    std::vector<GifColorType> colors(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        colors[static_cast<std::size_t>(i)] = {static_cast<GifByteType>((i + seed) & 0xff),
                                               static_cast<GifByteType>((2 * i + seed) & 0xff),
                                               static_cast<GifByteType>((3 * i + seed) & 0xff)};
    return GifMakeMapObject(count, colors.data());
}

// A GIF of the screen size with a 16-entry global map, background index `background`, and the frames.
std::string gif(int width, int height, const std::vector<Frame>& frames, int background = 0) {
    std::string out;
    int error = 0;
    GifFileType* file = EGifOpen(&out, &writeToString, &error);
    EGifSetGifVersion(file, true);
    ColorMapObject* global = colorMap(16, 100);
    EGifPutScreenDesc(file, width, height, 8, background, global);
    for (const Frame& f : frames) {
        if (f.delay >= 0) {
            GraphicsControlBlock control{f.disposal, false, f.delay, f.transparent};
            GifByteType block[4];
            EGifGCBToExtension(&control, block);
            EGifPutExtension(file, GRAPHICS_EXT_FUNC_CODE, 4, block);
        }
        ColorMapObject* local = f.localColors > 0 ? colorMap(f.localColors, f.seed) : nullptr;
        // libgif 5.2.1 drops its copy of the previous frame's local map, unfreed, when this frame has none.
        if (!local && file->Image.ColorMap) {
            GifFreeMapObject(file->Image.ColorMap);
            file->Image.ColorMap = nullptr;
        }
        EGifPutImageDesc(file, f.left, f.top, f.width, f.height, false, local);
        std::vector<GifPixelType> pixels = f.pixels;
        if (pixels.empty()) pixels.assign(static_cast<std::size_t>(f.width) * f.height, static_cast<GifPixelType>(f.fill));
        EGifPutLine(file, pixels.data(), f.width * f.height);
        if (local) GifFreeMapObject(local);
    }
    EGifCloseFile(file, &error);
    GifFreeMapObject(global);
    return out;
}

std::shared_ptr<GifVideo> video(const std::string& bytes, bool loop = false) {
    auto* source = browser::VideoSourceCreate(platform::Data(bytes.data(), bytes.size()));
    auto made = GifVideo::initWithSource(source, nullptr);
    browser::VideoSourceRelease(source);
    if (made) {
        made->allocTex();
        if (loop) made->play(true), made->stop();  // sets the loop flag without a running thread
    }
    return made;
}

struct Decoded {
    std::optional<VideoFrame> frame;
    float time;
    bool stop;
};

Decoded next(GifVideo& v, float time = 0.5f) {
    Decoded d{std::nullopt, time, false};
    d.frame = v.dataForNextFrame(&d.time, &d.stop, 0);
    return d;
}

int at(const VideoFrame& frame, int textureWidth, int x, int y) {
    return frame[768 + static_cast<std::size_t>(y) * textureWidth + x];
}

}  // namespace

class GifVideoTest : public KesuTest {};

// Both kinds of byte source, over the same ten bytes: reads, a read past the end, seeks, the end test and
// the mark; a GIF decodes the same from either.
TEST_F(GifVideoTest, ByteSourcesOverDataAndFile) {
    const std::string bytes = "0123456789";
    const std::string path = home() + "/bytes";
    {
        std::FILE* out = std::fopen(path.c_str(), "wb");
        ASSERT_TRUE(out);
        std::fwrite(bytes.data(), 1, bytes.size(), out);
        std::fclose(out);
    }
    browser::VideoSource* sources[] = {browser::VideoSourceCreate(platform::Data(bytes.data(), bytes.size())),
                                       browser::VideoSourceCreateWithFile(path)};
    ASSERT_TRUE(sources[1]);
    EXPECT_FALSE(browser::VideoSourceCreateWithFile(home() + "/missing"));
    for (browser::VideoSource* source : sources) {
        SCOPED_TRACE(source->kind);
        char buffer[16] = {};
        EXPECT_EQ(browser::VideoSourceRead(source, buffer, 4), 4);
        EXPECT_EQ(std::string(buffer, 4), "0123");
        browser::VideoSourceBeginMark(source);
        EXPECT_EQ(browser::VideoSourceRead(source, buffer, 4), 4);
        EXPECT_EQ(source->countedBytes, 4);
        EXPECT_FALSE(browser::VideoSourceAtEnd(source));
        EXPECT_EQ(browser::VideoSourceRead(source, buffer, 16), 2);  // past the end: what there is
        EXPECT_EQ(std::string(buffer, 2), "89");
        EXPECT_EQ(source->position, 10);
        EXPECT_TRUE(browser::VideoSourceAtEnd(source));
        EXPECT_EQ(browser::VideoSourceRead(source, buffer, 4), 0);
        browser::VideoSourceRewindToMark(source);
        EXPECT_EQ(source->position, 4);
        EXPECT_FALSE(browser::VideoSourceAtEnd(source));
        EXPECT_EQ(browser::VideoSourceRead(source, buffer, 3), 3);
        EXPECT_EQ(std::string(buffer, 3), "456");
        browser::VideoSourceClearMark(source);
        EXPECT_EQ(std::make_tuple(source->counting, source->mark, source->countedBytes),
                  std::make_tuple(false, 0, 0));
        browser::VideoSourceRelease(source);
    }

    const std::string picture = gif(2, 2, {F(0, 0, 2, 2, 1, 10), F(0, 0, 1, 1, 3, 10)});
    {
        std::FILE* out = std::fopen(path.c_str(), "wb");
        ASSERT_TRUE(out);
        std::fwrite(picture.data(), 1, picture.size(), out);
        std::fclose(out);
    }
    browser::VideoSource* file = browser::VideoSourceCreateWithFile(path);
    auto fromFile = GifVideo::initWithSource(file, nullptr);
    browser::VideoSourceRelease(file);
    ASSERT_TRUE(fromFile);
    fromFile->allocTex();
    auto fromData = video(picture);
    for (int i = 0; i < 2; ++i) {
        auto a = next(*fromFile), b = next(*fromData);
        ASSERT_TRUE(a.frame && b.frame);
        EXPECT_EQ(*a.frame, *b.frame);
    }
}

TEST_F(GifVideoTest, TextureSizesAndRefusals) {
    struct Case {
        int width, height;
        bool made;
        int textureWidth, textureHeight;
    };
    const Case cases[] = {
        {100, 60, true, 128, 128}, {128, 20, true, 256, 128}, {1024, 1024, true, 1024, 1024},
        {1025, 10, false, 0, 0},   {10, 2000, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        auto v = video(gif(c.width, c.height, {F(0, 0, 1, 1)}));
        ASSERT_EQ(v != nullptr, c.made);
        if (!v) continue;
        EXPECT_EQ(v->width(), c.textureWidth);
        EXPECT_EQ(v->height(), c.textureHeight);
        float scale[2];
        v->frameClipScale(scale);
        EXPECT_FLOAT_EQ(scale[0], static_cast<float>(c.width) / c.textureWidth);
        EXPECT_FLOAT_EQ(scale[1], static_cast<float>(c.height) / c.textureHeight);
        EXPECT_EQ(v->calcTexSize(), 768 + c.textureWidth * c.textureHeight);
    }
    EXPECT_FALSE(video("not a gif at all"));
}

TEST_F(GifVideoTest, FrameTimes) {
    std::vector<Frame> frames;
    for (int delay : {0, 9, 10, 25, -1}) frames.push_back(F(0, 0, 2, 2, 1, delay));
    auto v = video(gif(2, 2, frames));
    ASSERT_TRUE(v);
    const float expected[] = {0.1f, 0.1f, 0.1f, 0.25f, 0.25f};  // without a control block the time stays
    float time = 0.04f;
    for (float want : expected) {
        bool stop = false;
        ASSERT_TRUE(v->dataForNextFrame(&time, &stop, 0));
        EXPECT_FLOAT_EQ(time, want);
    }
    // The end of a picture that does not loop: the terminator answers no frame, the next call asks to stop.
    Decoded terminator = next(*v);
    EXPECT_FALSE(terminator.frame);
    EXPECT_FALSE(terminator.stop);
    Decoded end = next(*v);
    EXPECT_FALSE(end.frame);
    EXPECT_TRUE(end.stop);
}

TEST_F(GifVideoTest, DisposalAndTransparency) {
    // Frame 0 fills the 4 × 4 screen with 3; frame 1 paints (0,0)-(1,1) with 1 and is disposed of by the
    // case's method; frame 2 paints (3,3) with 2 and has a transparent index 5 at (2,2).
    struct Case {
        int disposal;
        int underFrame1;  // what frame 2 shows at (0,0)
    };
    const Case cases[] = {{1, 1}, {2, 0}, {3, 3}, {4, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.disposal);
        auto v = video(gif(4, 4,
                           {F(0, 0, 4, 4, 3, 10, 1),
                            F(0, 0, 2, 2, 1, 10, c.disposal),
                            F(2, 2, 2, 2, 1, 10, 1, 5, 0, 0, {5, 5, 5, 2})},
                           0));
        ASSERT_TRUE(v);
        auto first = next(*v);
        ASSERT_TRUE(first.frame);
        EXPECT_EQ(at(*first.frame, 128, 3, 3), 3);
        auto second = next(*v);
        ASSERT_TRUE(second.frame);
        EXPECT_EQ(at(*second.frame, 128, 0, 0), 1);
        auto third = next(*v);
        ASSERT_TRUE(third.frame);
        EXPECT_EQ(at(*third.frame, 128, 0, 0), c.underFrame1);
        EXPECT_EQ(at(*third.frame, 128, 3, 3), 2);
        EXPECT_EQ(at(*third.frame, 128, 2, 2), 3);  // transparent: the canvas shows through
        EXPECT_EQ(third.frame->size(), 768u + 128 * 128);
    }
}

TEST_F(GifVideoTest, LocalMapsFillThePaletteFromTheTop) {
    std::vector<Frame> frames;
    for (int i = 0; i < 17; ++i) frames.push_back(F(0, 0, 1, 1, 1, 10, 1, NO_TRANSPARENT_COLOR, 16, i * 7));
    frames.push_back(F(0, 0, 1, 1, 2, 10));  // no local map: the global map from entry 0
    auto v = video(gif(1, 1, frames));
    ASSERT_TRUE(v);
    std::vector<int> offsets;
    for (int i = 0; i < 17; ++i) {
        auto d = next(*v);
        ASSERT_TRUE(d.frame);
        offsets.push_back(at(*d.frame, 128, 0, 0) - 1);  // index 1 of the map
        const int first = offsets.back();
        // The map's entry 1 sits at palette entry first + 1: (1, 2, 3) + the frame's seed.
        EXPECT_EQ((*d.frame)[static_cast<std::size_t>((first + 1) * 3)], (1 + i * 7) & 0xff);
    }
    const std::vector<int> expected = {240, 224, 208, 192, 176, 160, 144, 128, 112, 96, 80, 64, 48, 32, 16, 0, 0};
    EXPECT_EQ(offsets, expected);
    auto global = next(*v);
    ASSERT_TRUE(global.frame);
    EXPECT_EQ(at(*global.frame, 128, 0, 0), 2);
    EXPECT_EQ((*global.frame)[2 * 3], 102);  // global entry 2: (2, 4, 6) + 100
}

TEST_F(GifVideoTest, LoopingBrokenAndOversizedStreams) {
    const std::string two = gif(2, 2, {F(0, 0, 2, 2, 1, 10, 2), F(0, 0, 1, 1, 3, 10)});
    // Looping: after the last frame the first comes again, from a cleared canvas.
    auto looping = video(two, true);
    ASSERT_TRUE(looping);
    // The terminator answers no frame once (the next call finds the end and starts again).
    std::vector<int> shown;
    for (int i = 0; i < 7; ++i) {
        auto d = next(*looping);
        EXPECT_FALSE(d.stop);
        shown.push_back(d.frame ? at(*d.frame, 128, 0, 0) * 10 + at(*d.frame, 128, 1, 1) : -1);
    }
    EXPECT_EQ(shown, (std::vector<int>{11, 30, -1, 11, 30, -1, 11}));
    // The palette starts cleared again too: the second frame's local map (entries 240 to 255) is gone.
    auto mapped =
        video(gif(1, 1, {F(0, 0, 1, 1, 1, 10), F(0, 0, 1, 1, 1, 10, 1, NO_TRANSPARENT_COLOR, 16, 50)}), true);
    ASSERT_TRUE(mapped);
    std::vector<int> entry241;
    for (int i = 0; i < 4; ++i) {
        auto d = next(*mapped);
        entry241.push_back(d.frame ? (*d.frame)[241 * 3] : -1);
    }
    EXPECT_EQ(entry241, (std::vector<int>{0, 51, -1, 0}));

    // Cut in the middle of the second frame: looping starts again with the first; otherwise it stops.
    const std::string cut = two.substr(0, two.size() - 6);
    auto retried = video(cut, true);
    ASSERT_TRUE(retried);
    ASSERT_TRUE(next(*retried).frame);
    auto again = next(*retried);
    ASSERT_TRUE(again.frame);
    EXPECT_EQ(at(*again.frame, 128, 0, 0), 1);
    auto stops = video(cut);
    ASSERT_TRUE(next(*stops).frame);
    auto end = next(*stops);
    EXPECT_FALSE(end.frame);
    EXPECT_TRUE(end.stop);

    // A frame wider than the largest texture is a corrupt stream, never allocated; one partly outside the
    // canvas (the texture) draws its part inside it, on its own rows.
    auto oversized = video(gif(100, 100, {F(0, 0, 2000, 1, 1, 10)}));
    ASSERT_TRUE(oversized);
    auto refused = next(*oversized);
    EXPECT_FALSE(refused.frame);
    EXPECT_TRUE(refused.stop);
    auto clipped = video(gif(4, 4, {F(126, 2, 4, 2, 1, 10)}));
    ASSERT_TRUE(clipped);
    auto d = next(*clipped);
    ASSERT_TRUE(d.frame);
    for (auto [x, y] : {std::pair{126, 2}, {127, 2}, {126, 3}, {127, 3}})
        EXPECT_EQ(at(*d.frame, 128, x, y), 1);
    // Columns 128 and 129 are outside: nothing wraps onto the next row.
    for (auto [x, y] : {std::pair{0, 3}, {1, 3}, {0, 4}, {1, 4}}) EXPECT_EQ(at(*d.frame, 128, x, y), 0);
}

TEST_F(GifVideoTest, PlaybackClockCacheAndStopWhileDecoding) {
    auto v = video(gif(2, 2, {F(0, 0, 2, 2, 1, 25), F(0, 0, 2, 2, 2, 50), F(0, 0, 2, 2, 3, 10)}));
    ASSERT_TRUE(v);
    v->play(true);
    EXPECT_TRUE(v->playing());
    // The first frame is due 0.04 s after playing starts: not before the clock moves.
    runUntil([] { return false; }, 0.05);
    EXPECT_FALSE(v->frameDue());
    advance(0.05);
    ASSERT_TRUE(runUntil([&] { return v->frameDue(); }, 5));
    EXPECT_EQ(v->cacheCount(), 2);
    EXPECT_TRUE(v->getFrame());
    EXPECT_DOUBLE_EQ(v->fpsTime(), 0.25);  // the shown frame's time
    EXPECT_FALSE(v->frameDue());
    EXPECT_FALSE(v->getFrame());
    // The next frame comes due after the shown one's 0.25 s.
    runUntil([] { return false; }, 0.05);
    advance(0.2);
    runUntil([] { return false; }, 0.05);
    EXPECT_FALSE(v->frameDue());
    advance(0.1);
    ASSERT_TRUE(runUntil([&] { return v->frameDue(); }, 5));
    EXPECT_TRUE(v->getFrame());
    EXPECT_DOUBLE_EQ(v->fpsTime(), 0.5);

    // Stop and release while the thread runs: the thread lets go once it sees the stop. A frame that was
    // due is not shown afterwards: stopping emptied the cache that held it.
    advance(0.5);
    ASSERT_TRUE(runUntil([&] { return v->frameDue(); }, 5));
    std::weak_ptr<GifVideo> weak = v;
    v->stop();
    EXPECT_FALSE(v->playing());
    EXPECT_EQ(v->cacheCount(), 0);
    EXPECT_FALSE(v->getFrame());
    EXPECT_FALSE(v->frameDue());
    EXPECT_DOUBLE_EQ(v->fpsTime(), 0.5);
    v.reset();
    ASSERT_TRUE(runUntil([&] { return weak.expired(); }, 5));
}

// A playing picture keeps the device awake; a picture that is refused, or made and dropped unplayed, does
// not let it sleep while the other plays. Stopping the one that plays does.
TEST_F(GifVideoTest, OnlyStoppingLetsTheDeviceSleepAgain) {
    auto application = platform::Application::sharedApplication();
    auto awake = [&] { return application->isIdleTimerDisabled(); };
    auto playing = video(gif(2, 2, {F(0, 0, 2, 2, 1, 10)}));
    ASSERT_TRUE(playing);
    playing->play(true);
    ASSERT_TRUE(runUntil(awake, 5));
    EXPECT_FALSE(video(gif(2000, 10, {F(0, 0, 1, 1)})));
    EXPECT_TRUE(video(gif(2, 2, {F(0, 0, 2, 2)})));
    runUntil([] { return false; }, 0.05);
    EXPECT_TRUE(awake());
    playing->stop();
    EXPECT_TRUE(runUntil([&] { return !awake(); }, 5));
}

// Opaque frames with partial rectangles, local maps and every disposal composite as ffmpeg decodes them.
TEST_F(GifVideoTest, OpaqueFramesMatchFfmpeg) {
    const int w = 24, h = 16;
    std::vector<Frame> frames = {
        F(0, 0, w, h, 3, 10, 1),
        F(4, 2, 8, 6, 5, 10, 2, NO_TRANSPARENT_COLOR, 16, 40),
        F(10, 5, 10, 8, 7, 10, 3),
        F(2, 8, 6, 6, 9, 10, 1, NO_TRANSPARENT_COLOR, 8, 90),
        F(0, 0, 5, 5, 2, 10, 1),
    };
    // Some texture inside the rectangles, so that row order matters.
    for (Frame& f : frames) {
        f.pixels.resize(static_cast<std::size_t>(f.width) * f.height);
        for (int i = 0; i < f.width * f.height; ++i)
            f.pixels[static_cast<std::size_t>(i)] = static_cast<GifPixelType>((f.fill + i / f.width) % 8);
    }
    const std::string bytes = gif(w, h, frames, 3);
    const std::string path = home() + "/frames.gif";
    {
        std::FILE* out = std::fopen(path.c_str(), "wb");
        ASSERT_TRUE(out);
        std::fwrite(bytes.data(), 1, bytes.size(), out);
        std::fclose(out);
    }
    const std::string raw = kesu_test::commandOutput("ffmpeg -loglevel error -i '" + path +
                                                     "' -f rawvideo -pix_fmt rgb24 -vsync passthrough - 2>/dev/null");
    const std::size_t frameBytes = static_cast<std::size_t>(w) * h * 3;
    ASSERT_EQ(raw.size(), frameBytes * frames.size());

    auto v = video(bytes);
    ASSERT_TRUE(v);
    for (std::size_t n = 0; n < frames.size(); ++n) {
        SCOPED_TRACE(n);
        auto d = next(*v);
        ASSERT_TRUE(d.frame);
        int differing = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const int index = at(*d.frame, 128, x, y);
                for (int c = 0; c < 3; ++c) {
                    const auto ours = (*d.frame)[static_cast<std::size_t>(index * 3 + c)];
                    const auto theirs =
                        static_cast<std::uint8_t>(raw[n * frameBytes + (static_cast<std::size_t>(y) * w + x) * 3 + c]);
                    differing += ours != theirs;
                }
            }
        EXPECT_EQ(differing, 0);
    }
}

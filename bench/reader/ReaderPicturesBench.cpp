// The reader's pictures: decoding a 500 × 500 GIF of 100 frames with the GIF frame producer (frames per
// second), the CPU one playing GIF takes over 10 s of real time (GL player, 60 ticks a second), and a still
// picture's decode, full-quality JPEG re-encode and decode as the picture views do on the main thread.
//   bench_reader_pictures GIF_OUT   (writes the GIF there, for the comparison with ffmpeg)
#include <gif_lib.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "browser/reader/gif/GifVideo.h"
#include "browser/reader/gif/PlayerView.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Color.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/Window.h"

namespace {

using Clock = std::chrono::steady_clock;

// The encoder's output callback: `UserData` is the pointer given to `EGifOpen`, so that string has
// to stay alive until the file is closed. Returning the full length tells giflib that the whole
// chunk was taken; a smaller count would count as a write error.
int writeToString(GifFileType* gif, const GifByteType* bytes, int length) {
    static_cast<std::string*>(gif->UserData)->append(reinterpret_cast<const char*>(bytes),
                                                      static_cast<std::size_t>(length));
    return length;
}

// 100 frames of 500 × 500: moving bands with some noise, a 256-entry global map, 0.04 s each.
std::string movingGif() {
    std::string out;
    int error = 0;
    GifFileType* file = EGifOpen(&out, &writeToString, &error);
    // Selects GIF89a, the version that defines the graphics control extension used below. It has
    // to be set before the screen descriptor, because the version header is written with it.
    EGifSetGifVersion(file, true);
    std::vector<GifColorType> colors(256);
    // Each index gets its own colour: entry 100 is (100, 155, 188), the blue part being 700 cut to
    // its low eight bits.
    for (int i = 0; i < 256; ++i)
        colors[static_cast<std::size_t>(i)] = {static_cast<GifByteType>(i), static_cast<GifByteType>(255 - i),
                                               static_cast<GifByteType>((i * 7) & 0xff)};
    ColorMapObject* map = GifMakeMapObject(256, colors.data());
    EGifPutScreenDesc(file, 500, 500, 8, 0, map);
    // The fixed seed gives the same noise, and so the same picture, on each run, which keeps
    // results comparable.
    std::mt19937 random(7);
    std::vector<GifPixelType> pixels(500 * 500);
    for (int frame = 0; frame < 100; ++frame) {
        // The delay is in hundredths of a second, so 4 is 0.04 s. Disposal mode 1 leaves the frame
        // in place under the next one. The extension applies to the image that follows it, so it
        // is written before the image descriptor.
        GraphicsControlBlock control{1, false, 4, NO_TRANSPARENT_COLOR};
        GifByteType block[4];
        EGifGCBToExtension(&control, block);
        EGifPutExtension(file, GRAPHICS_EXT_FUNC_CODE, 4, block);
        // Diagonal bands 8 pixels wide move 5 pixels a frame. For x = 10, y = 20, frame 3 the sum
        // 45 gives band 5, and the noise makes it 5 to 8. The largest value is 1493 / 8 + 3 = 189,
        // so the mask never wraps an index.
        for (int y = 0; y < 500; ++y)
            for (int x = 0; x < 500; ++x)
                pixels[static_cast<std::size_t>(y) * 500 + x] =
                    static_cast<GifPixelType>(((x + y + frame * 5) / 8 + (random() % 4)) & 0xff);
        EGifPutImageDesc(file, 0, 0, 500, 500, false, nullptr);
        EGifPutLine(file, pixels.data(), 500 * 500);
    }
    // Closing writes the end of the stream, so `out` is complete only after this. The encoder
    // keeps its own copy of the colour map, which is why ours is freed separately.
    EGifCloseFile(file, &error);
    GifFreeMapObject(map);
    return out;
}

// User plus system time of the whole process, so a difference between two calls includes the work
// of all its threads.
double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s GIF_OUT\n", argv[0]);
        return 2;
    }
    platform::RunLoop::main();
    const std::string bytes = movingGif();
    std::ofstream(argv[1], std::ios::binary) << bytes;

    // Decoding rate: every frame of the picture, five times.
    {
        auto* source = browser::VideoSourceCreate(platform::Data(bytes.data(), bytes.size()));
        auto video = browser::GifVideo::initWithSource(source, nullptr);
        // Our hold on the source ends here although the video is used afterwards, so the video
        // must keep what it needs of it.
        browser::VideoSourceRelease(source);
        video->allocTex();
        const auto start = Clock::now();
        int frames = 0;
        // Each round rewinds the video and starts with fresh `time` and `stop` values. Frames are
        // counted as they are delivered, so the rate does not assume 100 a round: 500 frames in
        // 2500 ms print as 200 frames/s.
        for (int round = 0; round < 5; ++round) {
            video->resetState();
            float time = 0.04f;
            bool stop = false;
            while (video->dataForNextFrame(&time, &stop, 0)) ++frames;
        }
        const double ms = millisecondsSince(start);
        std::printf("gif decode: %d frames of 500x500 in %.1f ms: %.0f frames/s\n", frames, ms, frames * 1000.0 / ms);
    }

    // One GIF playing for 10 s of real time.
    {
        auto window = platform::Window::create({0, 0, 768, 1024});
        window->makeKeyAndVisible();
        auto player = browser::PlayerView::create({0, 0, 500, 500});
        if (!player) {
            std::printf("gif playing: no OpenGL ES 1 context\n");
        } else {
            window->addSubview(player);
            auto* source = browser::VideoSourceCreate(platform::Data(bytes.data(), bytes.size()));
            auto video = browser::GifVideo::initWithSource(source, player->context());
            browser::VideoSourceRelease(source);
            // The CPU time is sampled just before the wall clock starts and again before
            // `stopAnimation`, so starting the player is included and stopping it is not.
            const double cpuBefore = cpuSeconds();
            const auto start = Clock::now();
            player->startAnimation(video);
            // The condition never holds, so the loop runs until its time limit. The wall time is
            // still measured, as the share of a core is computed from it.
            platform::RunLoop::main().runUntil([] { return false; }, 10);
            const double wall = millisecondsSince(start) / 1000;
            const double cpu = cpuSeconds() - cpuBefore;
            std::printf("gif playing: %.2f s of CPU over %.1f s (%.0f%% of one core), %llu frames presented\n", cpu,
                        wall, cpu / wall * 100, static_cast<unsigned long long>(player->presentCount()));
            player->stopAnimation();
        }
    }

    // Stills: decode, full-quality JPEG re-encode and decode, as a downloaded picture is cached and shown.
    for (auto [w, h] : {std::pair{640, 480}, std::pair{1600, 1200}, std::pair{3000, 2000}}) {
        auto ctx = platform::GraphicsContext::bitmap({static_cast<double>(w), static_cast<double>(h)}, 1, true);
        // Overlapping ellipses give the encoder edges and colour changes to work on. At 640 x 480,
        // i = 10 draws a grey one of about 213 x 160 at (256, 160); the last ones run past the
        // right edge.
        for (int i = 0; i < 20; ++i) {
            ctx->setFillColor(platform::Color(i / 20.0, 1 - i / 20.0, 0.5));
            ctx->fillEllipseInRect({w * i / 25.0, h * i / 30.0, w / 3.0, h / 3.0});
        }
        const platform::Data original = ctx->makeImage()->jpegData(0.8);
        const int rounds = 5;
        double decode = 0, encode = 0, redecode = 0;
        // Each stage has its own start time and the sums are divided by `rounds` when printed.
        // Making the original JPEG stays outside all three.
        for (int i = 0; i < rounds; ++i) {
            auto t0 = Clock::now();
            auto image = platform::Image::imageWithData(original);
            decode += millisecondsSince(t0);
            auto t1 = Clock::now();
            platform::Data jpeg = image->jpegData(1.0);
            encode += millisecondsSince(t1);
            auto t2 = Clock::now();
            auto shown = platform::Image::imageWithData(jpeg);
            redecode += millisecondsSince(t2);
            if (!shown) return 1;
        }
        std::printf("still %dx%d: decode %.1f ms, JPEG 1.0 encode %.1f ms, decode again %.1f ms (total %.1f ms)\n", w,
                    h, decode / rounds, encode / rounds, redecode / rounds, (decode + encode + redecode) / rounds);
    }
    return 0;
}

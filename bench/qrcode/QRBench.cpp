// QR encoding of a 300-character URL against libqrencode, and decoding a camera frame cut to the scanner's
// view against zxing-cpp's ReadBarcode on the same luminance buffer. Prints the two ratios at the end.
#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>
#include <benchmark/benchmark.h>
#include <qrencode.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "browser/qrcode/Barcode.h"
#include "browser/qrcode/Decoder.h"
#include "browser/qrcode/QREncoder.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"

namespace {

// Pads a 44-character start with 18-character chunks and cuts the excess: 15 chunks reach 314
// characters, of which 300 are kept.
std::string url() {
    std::string u = "http://www.example.com/search/results?query=";
    while (u.size() < 300) u += "qr+code+benchmark+";
    return u.substr(0, 300);
}

void encodeOurs() {
    // The encoder and text are built on the first call only, so later calls time encoding with a
    // reused encoder.
    static auto encoder = std::make_unique<browser::QREncoder>();
    static const std::string text = url();
    encoder->encode(browser::QREncoder::LevelM, 0, true, -1, text.c_str(), 0);
    benchmark::DoNotOptimize(encoder->modules[0]);
}

void encodeLibqrencode() {
    static const std::string text = url();
    // Matches the other encoder's error correction level M. Version 0 lets the library choose the
    // smallest symbol that fits, and the last argument keeps the text case-sensitive. The result
    // is allocated and freed within each timed call.
    QRcode* code = QRcode_encodeString(text.c_str(), 0, QR_ECLEVEL_M, QR_MODE_8, 1);
    benchmark::DoNotOptimize(code->data);
    QRcode_free(code);
}

// A 480 x 360 BGRA camera frame with a code in its middle; the scanner cuts its 330 x 360 view from it.
struct Frame {
    std::vector<std::uint8_t> bgra;
    // Centred across the frame, (480 - 330) / 2 = 75, and using its full height.
    platform::Rect crop{75, 0, 330, 360};
    std::shared_ptr<platform::Image> cut;
    std::vector<std::uint8_t> luminance;
    int width = 0, height = 0;
    // Draws the code once and reads it back into two buffers: the whole frame as BGRA for the
    // scanner's path, and the luminance of the crop alone for zxing-cpp.
    Frame() {
        browser::Barcode barcode;
        barcode.setupQRCode("http://www.example.com/news/today?id=42");
        platform::GraphicsContext::beginImageContext({480, 360}, true, 1.0);
        platform::Image::blank(480, 360, 1, platform::Color::whiteColor())->drawAtPoint({0, 0});
        auto code = barcode.qRBarcode();
        // The code covers x 120 to 360 and y 60 to 300, so inside the crop it keeps a white margin
        // of 45 pixels at the sides and 60 above and below, which a reader needs to find it.
        code->drawInRect(platform::Rect(240 - 120, 180 - 120, 240, 240));
        // Must be taken before the context is ended, as it reads the current one.
        auto full = platform::GraphicsContext::imageFromCurrentImageContext();
        platform::GraphicsContext::endImageContext();
        for (int y = 0; y < 360; ++y)
            for (int x = 0; x < 480; ++x) {
                auto c = full->pixelAt(x, y);
                bgra.insert(bgra.end(), {static_cast<std::uint8_t>(c.blue() * 255),
                                         static_cast<std::uint8_t>(c.green() * 255),
                                         static_cast<std::uint8_t>(c.red() * 255), 255});
            }
        cut = full->croppedToRect(crop);
        width = cut->pixelWidth();
        height = cut->pixelHeight();
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                auto c = cut->pixelAt(x, y);
                // The usual luma weights; they add up to 1, so the result stays within a byte.
                luminance.push_back(static_cast<std::uint8_t>(
                    (0.299 * c.red() + 0.587 * c.green() + 0.114 * c.blue()) * 255));
            }
    }
};

Frame& frame() {
    static Frame f;
    return f;
}

void decodeOurs() {
    // The scanner's path: a new decoder per frame, the crop converted straight from the BGRA frame.
    auto decoder = browser::Decoder::create({browser::FormatReader::QRCode});
    // 480 * 4 is the row length in bytes. A failed decode aborts, so that giving up early can
    // never pass for a fast result.
    if (!decoder->decodeFrame(frame().bgra.data(), 480, 360, 480 * 4, frame().crop, false)) std::abort();
}

// The driver's own share: the same path with no reader to run.
void prepareOnly() {
    auto decoder = browser::Decoder::create({});
    // The result is ignored, since no reader means nothing can be found.
    decoder->decodeFrame(frame().bgra.data(), 480, 360, 480 * 4, frame().crop, false);
}

void decodeZxing() {
    // The view only refers to the pixels, which stay alive in the static frame. The luminance is
    // already prepared here, while the other path converts the BGRA crop on every call, so the
    // ratio includes that work; the prepare-only run shows its share.
    ZXing::ImageView view(frame().luminance.data(), frame().width, frame().height, ZXing::ImageFormat::Lum);
    auto result = ZXing::ReadBarcode(view, ZXing::DecodeHints()
                                               .setFormats(ZXing::BarcodeFormat::QRCode)
                                               .setBinarizer(ZXing::Binarizer::LocalAverage));
    if (!result.isValid()) std::abort();
}

void BM_EncodeOurs(benchmark::State& state) {
    for (auto _ : state) encodeOurs();
}
void BM_EncodeLibqrencode(benchmark::State& state) {
    for (auto _ : state) encodeLibqrencode();
}
void BM_DecodeFrameOurs(benchmark::State& state) {
    for (auto _ : state) decodeOurs();
}
void BM_DecodeFrameZxing(benchmark::State& state) {
    for (auto _ : state) decodeZxing();
}
BENCHMARK(BM_EncodeOurs)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EncodeLibqrencode)->Unit(benchmark::kMicrosecond);
void BM_DecodeFramePrepareOnly(benchmark::State& state) {
    for (auto _ : state) prepareOnly();
}
BENCHMARK(BM_DecodeFrameOurs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeFramePrepareOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeFrameZxing)->Unit(benchmark::kMillisecond);

// Median time of one call over `runs` calls, in seconds.
double median(const std::function<void()>& call, int runs) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        auto start = std::chrono::steady_clock::now();
        call();
        times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    // Puts only the middle element in its place, without a full sort. With 2001 runs that is index
    // 1000, with 1000 times on either side, so a slow first call that builds the static data
    // barely matters. `runs` must be at least 1 and odd for a true median.
    std::nth_element(times.begin(), times.begin() + runs / 2, times.end());
    return times[static_cast<std::size_t>(runs / 2)];
}

}  // namespace

int main(int argc, char** argv) {
    platform::RunLoop::main();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Measured again apart from the benchmark library, so the ratios are printed even when a
    // filter skips the runs above.
    double ours = median(encodeOurs, 2001), theirs = median(encodeLibqrencode, 2001);
    std::printf("encode 300-character URL: ours %.1f us, libqrencode %.1f us, ratio %.2f (goal <= 1.5)\n",
                ours * 1e6, theirs * 1e6, ours / theirs);
    double dOurs = median(decodeOurs, 101), dTheirs = median(decodeZxing, 101);
    std::printf(
        "decode 330x360 frame cut: ours %.2f ms, zxing-cpp %.2f ms, ratio %.2f (goal <= 1.10, well under 33 "
        "ms)\n",
        dOurs * 1e3, dTheirs * 1e3, dOurs / dTheirs);
    // The goals are only printed; a missed ratio does not change the exit code.
    return 0;
}

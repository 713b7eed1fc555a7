// A page snapshot: a 1024 × 704 view tree drawn at a quarter of its size, and that picture encoded as
// JPEG at quality 0.6. `--write-ppm FILE` writes the drawn picture as raw PPM for cjpeg to encode
// (bench/snapshots/snapshot_vs_cjpeg.sh compares the two encoders).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "browser/tabs/LMWebHost.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

namespace {

// A page-like view: a header band, blocks of text and coloured boxes.
std::shared_ptr<platform::View> pageView() {
    auto page = platform::View::create(platform::Rect(0, 0, 1024, 704));
    page->setBackgroundColor(platform::Color::whiteColor());
    auto header = platform::View::create(platform::Rect(0, 0, 1024, 60));
    header->setBackgroundColor(platform::Color::rgb255(40, 90, 200));
    page->addSubview(header);
    for (int row = 0; row < 12; ++row) {
        auto text = platform::Label::create(platform::Rect(20, 80 + row * 50, 640, 40));
        text->setText("A line of page text that wraps the way articles do, number " + std::to_string(row));
        text->setFont(platform::Font::systemFontOfSize(16));
        page->addSubview(text);
        auto box = platform::View::create(platform::Rect(700, 80 + row * 50, 300, 40));
        box->setBackgroundColor(platform::Color::rgb255(30 * row % 255, 120, 255 - 20 * row));
        page->addSubview(box);
    }
    return page;
}

std::shared_ptr<platform::Image> snapshot(platform::View& view) {
    return view.snapshotImage(browser::LMWebHost::kSnapshotScale);
}

void BM_SnapshotDraw(benchmark::State& state) {
    auto view = pageView();
    for (auto _ : state) benchmark::DoNotOptimize(snapshot(*view));
}
BENCHMARK(BM_SnapshotDraw)->Unit(benchmark::kMicrosecond);

void BM_SnapshotEncodeJpeg(benchmark::State& state) {
    auto view = pageView();
    auto image = snapshot(*view);
    for (auto _ : state) benchmark::DoNotOptimize(image->jpegData(browser::LMWebHost::kSnapshotQuality));
}
BENCHMARK(BM_SnapshotEncodeJpeg)->Unit(benchmark::kMicrosecond);

bool writePpm(const std::string& path) {
    auto view = pageView();
    auto image = snapshot(*view);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    std::fprintf(f, "P6\n%d %d\n255\n", image->pixelWidth(), image->pixelHeight());
    for (int y = 0; y < image->pixelHeight(); ++y)
        for (int x = 0; x < image->pixelWidth(); ++x) {
            platform::Color c = image->pixelAt(x, y);
            unsigned char rgb[3] = {static_cast<unsigned char>(c.red() * 255 + 0.5),
                                    static_cast<unsigned char>(c.green() * 255 + 0.5),
                                    static_cast<unsigned char>(c.blue() * 255 + 0.5)};
            std::fwrite(rgb, 1, 3, f);
        }
    return std::fclose(f) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--write-ppm") == 0) return writePpm(argv[2]) ? 0 : 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// One draw of the download map over a seek slider 896 points wide: 100,000 pieces, a random half of them
// present, the playback position at the start. The map's draw (hairlines merged into the spans they cover)
// runs next to the plain way of adding every hairline to one path and stroking it, on the same bitmap.
// The aim is one frame at 60 Hz: under 16 ms per draw.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "platform/ui/GraphicsContext.h"
#include "vexo/player/common/VXPlayerDownloadMapView.h"

using vexo::VXPlayerDownloadMapView;

namespace {

constexpr std::uint32_t kPieces = 100000;
constexpr double kWidth = 896, kHeight = 6;

std::vector<std::uint8_t>& record() {
    static std::vector<std::uint8_t> bytes = [] {
        std::vector<std::uint8_t> r(VXPlayerDownloadMapView::kBitFieldOffset + kPieces / 8, 0);
        std::memcpy(r.data() + VXPlayerDownloadMapView::kPieceCountOffset, &kPieces, sizeof kPieces);
        std::mt19937 random(7);
        for (std::size_t i = VXPlayerDownloadMapView::kBitFieldOffset; i < r.size(); ++i)
            r[i] = static_cast<std::uint8_t>(random() & 0xFF);
        return r;
    }();
    return bytes;
}

int answer(const std::string&, std::uint8_t* buffer, std::uint32_t* length) {
    if (*length < record().size()) return -1;
    std::memcpy(buffer, record().data(), record().size());
    return 0;
}

void MapDraw(benchmark::State& state) {
    VXPlayerDownloadMapView::setBitInfoQuery(&answer);
    auto map = VXPlayerDownloadMapView::create({0, 0, kWidth, kHeight});
    map->setDownloadRecordHash(std::string("0123456789ABCDEF0123456789ABCDEF01234567"));
    auto context = platform::GraphicsContext::bitmap({kWidth, kHeight}, 2.0);
    platform::GraphicsContext::push(context.get());
    for (auto _ : state) {
        map->drawRect(map->bounds());
        benchmark::DoNotOptimize(map->lastShapes().lines.size());
    }
    platform::GraphicsContext::pop();
    state.counters["lines"] = static_cast<double>(map->lastShapes().lines.size());
    VXPlayerDownloadMapView::resetBitInfoQuery();
}

void EveryHairlineStroked(benchmark::State& state) {
    auto context = platform::GraphicsContext::bitmap({kWidth, kHeight}, 2.0);
    const auto shapes = VXPlayerDownloadMapView::shapesForBitInfo(record().data(), record().size(),
                                                                  {kWidth, kHeight}, 0, false);
    for (auto _ : state) {
        context->setStrokeColor(platform::Color(1, 1, 1, 0.23));
        context->setLineWidth(1);
        context->beginPath();
        for (double x : shapes.lines) {
            context->moveTo(x, 0);
            context->addLineTo(x, kHeight);
        }
        context->strokePath();
    }
}

}  // namespace

BENCHMARK(MapDraw)->Unit(benchmark::kMillisecond);
BENCHMARK(EveryHairlineStroked)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();

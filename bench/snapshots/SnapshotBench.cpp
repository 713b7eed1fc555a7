// A page snapshot: a 1024 × 704 view tree drawn at a quarter of its size, and that picture encoded as
// JPEG at quality 0.6. `--write-ppm FILE [TIMES]` writes the drawn picture (stacked TIMES times) as raw
// PPM for cjpeg to encode, and
// `--child-cpu RUNS INPUT OUTPUT PROGRAM ARGS...` prints the mean processor time (user + system, in
// microseconds) of RUNS runs of a program reading INPUT and writing OUTPUT, which unlike the wall time
// hardly depends on the machine's load (bench/snapshots/snapshot_vs_cjpeg.sh compares the two encoders).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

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

// The drawn picture as raw PPM, stacked `times` times one under another.
bool writePpm(const std::string& path, int times) {
    auto view = pageView();
    auto image = snapshot(*view);
    std::vector<unsigned char> rgb;
    for (int y = 0; y < image->pixelHeight(); ++y)
        for (int x = 0; x < image->pixelWidth(); ++x) {
            platform::Color c = image->pixelAt(x, y);
            rgb.push_back(static_cast<unsigned char>(c.red() * 255 + 0.5));
            rgb.push_back(static_cast<unsigned char>(c.green() * 255 + 0.5));
            rgb.push_back(static_cast<unsigned char>(c.blue() * 255 + 0.5));
        }
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    std::fprintf(f, "P6\n%d %d\n255\n", image->pixelWidth(), image->pixelHeight() * times);
    for (int i = 0; i < times; ++i) std::fwrite(rgb.data(), 1, rgb.size(), f);
    return std::fclose(f) == 0;
}

// Runs `argv` (standard input from `input`, standard output to `output`) `runs` times; the mean
// processor time of one run in microseconds, or a negative number when a run failed.
double childCpu(int runs, const char* input, const char* output, char** argv) {
    double total = 0;
    for (int i = 0; i < runs; ++i) {
        pid_t child = fork();
        if (child < 0) return -1;
        if (child == 0) {
            int in = open(input, O_RDONLY);
            int out = open(output, O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (in < 0 || out < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0) _exit(127);
            execvp(argv[0], argv);
            _exit(127);
        }
        int status = 0;
        rusage usage{};
        if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            return -1;
        total += usage.ru_utime.tv_sec * 1e6 + usage.ru_utime.tv_usec + usage.ru_stime.tv_sec * 1e6 +
                 usage.ru_stime.tv_usec;
    }
    return total / runs;
}

}  // namespace

int main(int argc, char** argv) {
    if ((argc == 3 || argc == 4) && std::strcmp(argv[1], "--write-ppm") == 0)
        return writePpm(argv[2], argc == 4 ? std::max(1, std::atoi(argv[3])) : 1) ? 0 : 1;
    if (argc >= 6 && std::strcmp(argv[1], "--child-cpu") == 0) {
        double cpu = childCpu(std::atoi(argv[2]), argv[3], argv[4], argv + 5);
        if (cpu < 0) return 1;
        std::printf("%.1f\n", cpu);
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

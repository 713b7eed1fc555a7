// The start page: a whole frame of the most-visited page (eight aspect-filled snapshots, captions, the tab
// bar) drawn at 1024 × 768, and the extraction of a resource archive. `--extract ZIP DIR` extracts once
// and exits (bench/startpage/extract_vs_unzip.sh times it against Info-ZIP's unzip on the same file).
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "browser/startpage/LMPluginMostVisitItem.h"
#include "browser/startpage/MostVisitView.h"
#include "browser/startpage/NewWebStartView.h"
#include "platform/base/ZipArchive.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"

namespace {

// A snapshot-sized picture with some structure, so scaling does real work.
std::shared_ptr<platform::Image> snapshotPicture(int seed) {
    auto view = platform::View::create(platform::Rect(0, 0, 256, 176));
    view->setBackgroundColor(platform::Color::rgb255(240, 240, 240));
    for (int i = 0; i < 6; ++i) {
        auto block = platform::View::create(platform::Rect(10 + 40 * i, 20 + 10 * ((i + seed) % 5), 30, 120));
        block->setBackgroundColor(platform::Color::rgb255((seed * 40 + i * 30) % 255, 90, 200 - i * 20));
        view->addSubview(block);
    }
    return view->snapshotImage(1);
}

std::shared_ptr<browser::NewWebStartView> startPage() {
    platform::UserDefaults::standardUserDefaults()->setBool(true, browser::kAppNotFirstStartKey);
    platform::UserDefaults::standardUserDefaults()->setInteger(0, browser::kStartPageIndexKey);
    auto pager = browser::NewWebStartView::create();
    pager->setFrame(platform::Rect(0, 0, 1024, 768));
    pager->layoutIfNeeded();
    std::vector<browser::LMPluginMostVisitItem> items;
    for (int i = 0; i < 8; ++i) {
        browser::LMPluginMostVisitItem item;
        item.href = "http://site" + std::to_string(i) + ".example/";
        item.title = "A most visited site, number " + std::to_string(i);
        item.image = snapshotPicture(i);
        items.push_back(item);
    }
    pager->mostVisitView()->setMostVisitItems(items);
    pager->layoutIfNeeded();
    return pager;
}

void BM_StartPageFrame(benchmark::State& state) {
    auto pager = startPage();
    for (auto _ : state) benchmark::DoNotOptimize(pager->snapshotImage(1));
}
BENCHMARK(BM_StartPageFrame)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    platform::RunLoop::main();
    if (argc == 4 && std::strcmp(argv[1], "--extract") == 0) {
        std::string error;
        if (!platform::ZipArchive::extractAll(argv[2], argv[3], &error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

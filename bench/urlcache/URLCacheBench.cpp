// Filling the URL data cache with 5,000 entries of 30 KB and reading them back, against plain file writes
// and reads of the same data. The cache saves its whole index after every store, so the time per store
// is reported for the cache at several fill levels (the "filled" argument).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "browser/shell/HIURLCache.h"
#include "platform/foundation/FileManager.h"

namespace {

constexpr int kEntries = 5000;
constexpr std::size_t kEntrySize = 30 * 1024;

std::string freshFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kesu-urlcache-XXXXXX").string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    return mkdtemp(buffer.data());
}

platform::Data payload(int i) {
    std::vector<std::uint8_t> bytes(kEntrySize, static_cast<std::uint8_t>(i));
    return platform::Data(std::move(bytes));
}

std::string url(int i) { return "http://127.0.0.1/pictures/" + std::to_string(i) + ".jpg"; }

// The whole fill and read-back through the cache.
void BM_CacheFillAndRead(benchmark::State& state) {
    for (auto _ : state) {
        std::string folder = freshFolder();
        auto cache = std::make_shared<browser::HIURLCache>(browser::HIURLCache::kSharedCapacity, folder);
        for (int i = 0; i < kEntries; ++i) cache->storeData(payload(i), url(i));
        cache->waitUntilIdle();
        for (int i = 0; i < kEntries; ++i) benchmark::DoNotOptimize(cache->cachedDataForURL(url(i)));
        cache.reset();
        std::filesystem::remove_all(folder);
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(BM_CacheFillAndRead)->Unit(benchmark::kMillisecond)->Iterations(1);

// The same bytes written and read as plain files.
void BM_PlainFilesFillAndRead(benchmark::State& state) {
    for (auto _ : state) {
        std::string folder = freshFolder();
        for (int i = 0; i < kEntries; ++i)
            platform::FileManager::writeToFile(payload(i), folder + "/" + std::to_string(i), true);
        for (int i = 0; i < kEntries; ++i)
            benchmark::DoNotOptimize(platform::FileManager::contentsAtPath(folder + "/" + std::to_string(i)));
        std::filesystem::remove_all(folder);
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(BM_PlainFilesFillAndRead)->Unit(benchmark::kMillisecond)->Iterations(1);

// One store into a cache that already holds `filled` entries.
void BM_StoreIntoFilledCache(benchmark::State& state) {
    std::string folder = freshFolder();
    auto cache = std::make_shared<browser::HIURLCache>(browser::HIURLCache::kSharedCapacity, folder);
    const int filled = static_cast<int>(state.range(0));
    for (int i = 0; i < filled; ++i) cache->storeData(payload(i), url(i));
    cache->waitUntilIdle();
    int next = filled;
    for (auto _ : state) {
        cache->storeData(payload(next), url(next));
        cache->waitUntilIdle();
        ++next;
    }
    cache.reset();
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_StoreIntoFilledCache)->Arg(0)->Arg(1000)->Arg(2500)->Arg(5000)->Unit(benchmark::kMicrosecond)->Iterations(200);

}  // namespace

BENCHMARK_MAIN();

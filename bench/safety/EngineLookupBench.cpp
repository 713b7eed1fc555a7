// Finding the engine of a result page among 50 engines: the patterns compiled once per list (as the
// engine list keeps them) against compiling every pattern on every call.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "browser/addressbar/LMSearchEngine.h"
#include "platform/base/Regex.h"

namespace {

// Each pattern accepts one host and captures the `q` parameter wherever it stands in the query.
// For engine 49 and `kUrl`, the optional group skips `lang=en&` and the capture takes
// `hello+world`.
std::vector<platform::Value> engineDictionaries() {
    std::vector<platform::Value> list;
    for (int i = 0; i < 50; ++i) {
        std::string host = "engine" + std::to_string(i) + ".test";
        list.push_back(platform::Value::dictionary({{"name", host},
                                                    {"host", host},
                                                    {"entry", "http://" + host + "/s?q=%@"},
                                                    {"regex", "^https?://engine" + std::to_string(i) + "\\.test/s\\?(?:.*&)?q=([^&#]*)"}}));
    }
    return list;
}

// Engine 49 is last in the list, so both benchmarks try all 50 patterns before they stop. The
// address is already in lower case, as `matchesLowercasedUrl` expects.
const std::string kUrl = "http://engine49.test/s?lang=en&q=hello+world";

void BM_CompiledOncePerList(benchmark::State& state) {
    std::vector<std::shared_ptr<browser::LMSearchEngine>> engines;
    // The engines are built before the timed loop, so their construction is not part of the
    // result.
    for (const auto& d : engineDictionaries()) engines.push_back(browser::LMSearchEngine::searchEngineWithDictionary(d));
    for (auto _ : state) {
        for (const auto& engine : engines)
            if (engine->matchesLowercasedUrl(kUrl)) {
                benchmark::DoNotOptimize(engine.get());
                break;
            }
    }
}
BENCHMARK(BM_CompiledOncePerList)->Unit(benchmark::kMicrosecond);

void BM_CompiledPerCall(benchmark::State& state) {
    std::vector<platform::Value> list = engineDictionaries();
    for (auto _ : state) {
        for (const auto& d : list) {
            // Compiling is inside the timed loop on purpose, up to 50 times an iteration; only
            // building the dictionaries is left out.
            auto regex = platform::Regex::compile(d["regex"].stringValue());
            if (regex && regex->matches(kUrl)) {
                benchmark::DoNotOptimize(&d);
                break;
            }
        }
    }
}
BENCHMARK(BM_CompiledPerCall)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

// The panel's history list over 100,000 entries (ten per hour back from now): sorting them into today's
// rows and the day groups, and building the first screen of rows, on the main thread. The target is less
// than 100 ms for both together.
//   bench_leftpanel [benchmark flags]
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "browser/leftpanel/HistoryViewController.h"
#include "platform/foundation/Home.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/WallClock.h"
#include "platform/ui/TableView.h"

namespace {

std::vector<browser::LMPluginLefPanelHistory> entries(int count) {
    std::vector<browser::LMPluginLefPanelHistory> list;
    list.reserve(static_cast<std::size_t>(count));
    double now = platform::WallClock::now().timeIntervalSince1970();
    for (int i = 0; i < count; ++i) {
        browser::LMPluginLefPanelHistory h;
        h.ID = count - i;
        h.URL = "http://site" + std::to_string(i % 500) + ".example/page/" + std::to_string(i);
        h.Title = "Page " + std::to_string(i);
        h.CreateDatetime = platform::Date(now - 360.0 * i);
        list.push_back(std::move(h));
    }
    return list;
}

void setUpHome() {
    static bool done = [] {
        std::string pattern = "/tmp/kesu-bench-leftpanel-XXXXXX";
        if (mkdtemp(pattern.data())) platform::setHomeDirectory(pattern);
        platform::RunLoop::main();
        return true;
    }();
    (void)done;
}

void BM_HistoryRootListFirstScreen(benchmark::State& state) {
    setUpHome();
    auto items = entries(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto list = browser::HistoryViewController::initWithStyle(0, 0);
        list->view()->setFrame({0, 0, 300, 700});
        list->setHistoryItems(items);
        list->tableView()->layoutIfNeeded();
        benchmark::DoNotOptimize(list->rows().size());
    }
}
BENCHMARK(BM_HistoryRootListFirstScreen)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_HistoryDayGroups(benchmark::State& state) {
    auto items = entries(static_cast<int>(state.range(0)));
    auto today = platform::Date(platform::WallClock::now().timeIntervalSince1970() - 3600);
    for (auto _ : state)
        benchmark::DoNotOptimize(browser::HistoryViewController::reOrgnizeData(
            items, browser::HistoryViewController::kLastWeek, today));
}
BENCHMARK(BM_HistoryDayGroups)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

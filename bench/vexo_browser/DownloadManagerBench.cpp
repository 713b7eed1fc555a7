// The browser's download manager with 100 tasks (40 downloading, the rest stopped or waiting): the
// main-thread time of one two-second refresh in its steady form (the model's progress, then the
// downloading rows reloaded), of one of the first three refreshes after the screen appears (every
// record refreshed, the whole table reloaded), and of a whole-table reload. Each is printed against one
// frame (16 ms). No engine is attached, so engine queries answer at once and the figures are the
// screen's and the model's own cost.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Home.h"
#include "platform/foundation/PersistentObject.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"
#include "vexo/browser/VXBroserDownloadViewController.h"
#include "vexo/netmodule/VXDownloadModel.h"
#include "vexo/netmodule/VXP2PDownloadRecord.h"
#include "vexo/netmodule/VexoNet.h"
#include "vexo/uikit/VXPlatformDeviceEnvironment.h"

namespace {

using Screen = vexo::VXBroserDownloadViewController;

struct Manager {
    std::shared_ptr<Screen> screen;
    std::shared_ptr<platform::NavigationController> nav;
    std::shared_ptr<platform::Window> window;

    bool load() {
        platform::RunLoop::main();
        platform::Clock::useVirtualClock();
        const auto home = std::filesystem::temp_directory_path() / "kesu-bench-download-manager";
        std::filesystem::remove_all(home);
        std::filesystem::create_directories(home);
        platform::setHomeDirectory(home.string());
        platform::PersistentStore::setDefaultPath((home / "downloads.sqlite3").string());
        vexo::VexoNet::setEngineEntry([](IVexoNet**, const char*, char*) -> IVexoNet* { return nullptr; },
                                      [](IVexoNet*) {});
        vexo::VXPlatformDeviceEnvironment::install();
        platform::Screen::mainScreen()->setSize({768, 1024});
        auto model = vexo::VXDownloadModel::sharedVXDownloadModel();
        for (int i = 0; i < 200 && !model->downloadModelinstanceInit(); ++i)
            platform::RunLoop::main().runUntil([&] { return model->downloadModelinstanceInit(); }, 0.05);
        if (!model->downloadModelinstanceInit()) return false;
        for (int i = 0; i < 100; ++i) {
            char hash[41];
            std::snprintf(hash, sizeof hash, "%040d", i);
            auto task = vexo::VXP2PDownloadRecord::downloadRecordWithHash(hash);
            task->setName("第" + std::to_string(i) + "集.mkv");
            task->setFileLen((1ll << 30) + i);
            task->setDownloadProgress(static_cast<float>(i) / 100);
            task->setDownloadSpeed(static_cast<std::uint32_t>(i * 4096));
            task->setStatus(i % 5 < 2
                                ? vexo::kDownloadStatusDownloading
                                : (i % 5 == 2 ? vexo::kDownloadStatusWaiting : vexo::kDownloadStatusStopped));
            model->addRecord(task);
        }
        screen = Screen::sharedVXBroserDownloadViewController();
        nav = platform::NavigationController::create(screen);
        window = platform::Window::create(platform::Screen::mainScreen()->bounds());
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
        platform::Clock::advance(0.5);
        platform::RunLoop::main().runUntil([&] { return screen->recordManagerModel() != nullptr; }, 10);
        platform::RunLoop::main().runPending();
        window->layoutIfNeeded();
        return screen->recordCount() == 100;
    }
};

Manager& manager() {
    static Manager m;
    static const bool loaded = m.load();
    (void)loaded;
    return m;
}

void report(benchmark::State& state, double seconds) {
    const double ms = seconds * 1000 / static_cast<double>(state.iterations());
    state.counters["ms_per_refresh"] = ms;
    state.counters["frames_of_16ms"] = ms / 16.0;
}

template <class Prepare, class Work>
void timed(benchmark::State& state, Prepare prepare, Work work) {
    auto& m = manager();
    if (!m.screen || m.screen->recordCount() != 100) {
        state.SkipWithError("manager not loaded");
        return;
    }
    double seconds = 0;
    for (auto _ : state) {
        prepare(m);
        const auto start = std::chrono::steady_clock::now();
        work(m);
        m.window->layoutIfNeeded();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    report(state, seconds);
}

// The refresh the timer runs every two seconds once three have passed.
void BM_SteadyRefresh100Tasks(benchmark::State& state) {
    timed(
        state,
        [](Manager& m) {
            while (m.screen->refreshCloudAccelerationTimes() < 3) m.screen->refresh();
        },
        [](Manager& m) { m.screen->refresh(); });
}
BENCHMARK(BM_SteadyRefresh100Tasks)->Unit(benchmark::kMillisecond);

// One of the first three refreshes after the screen appears: every record is refreshed and all rows reload.
void BM_FirstRefreshes100Tasks(benchmark::State& state) {
    timed(
        state,
        [](Manager& m) {
            m.screen->viewWillAppear(false);
            m.screen->waitForBackgroundWork();
        },
        [](Manager& m) { m.screen->refresh(); });
}
BENCHMARK(BM_FirstRefreshes100Tasks)->Unit(benchmark::kMillisecond);

void BM_WholeTableReload100Tasks(benchmark::State& state) {
    timed(
        state, [](Manager&) {}, [](Manager& m) { m.screen->tableView()->reloadData(); });
}
BENCHMARK(BM_WholeTableReload100Tasks)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

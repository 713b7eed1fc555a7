// The cloud storage screen's main-thread time per reload of a 200-row directory over a tree of 10,000
// files (200 sub-directories of 50 files each), every row asking the session for recursive counts and
// sizes: a reload as the table does it (the rows on screen), and all 200 rows built once. Both are
// printed against one frame (16 ms).
#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

#include "p2p/core/EngineSettings.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/Window.h"
#include "tests/fakes/FakeCloudServer.h"
#include "vexo/member/CloudStorageSession.h"
#include "vexo/member/VXIPCloundViewController.h"

namespace {

// One value goes both to the fake server and, as a signed number with the same bits, to
// updateSession, so change it here and not at one end.
constexpr std::uint32_t kKey = 0x1234;
constexpr const char* kSession = "benchses";

struct Tree {
    // Members are destroyed in reverse order, window first, then screen, then server, so the
    // server is still there while the screen goes away.
    fakes::FakeCloudServer server{kKey};
    std::shared_ptr<vexo::VXIPCloundViewController> screen;
    std::shared_ptr<platform::Window> window;

    // Fills the server, points the engine settings at it, waits for the session to hold the tree,
    // and only then builds the screen. Returns false if the tree does not arrive within 60 seconds
    // or the screen does not list 200 nodes.
    bool load() {
        server.setPageSize(200);
        for (int d = 0; d < 200; ++d) {
            const auto dir = server.addDirectory(0, "dir" + std::to_string(d));
            for (int i = 0; i < 50; ++i) {
                fakes::FakeCloudServer::Node file;
                file.parent = dir;
                file.name = "movie-" + std::to_string(i) + ".mkv";
                file.hash = std::string(40, 'a');
                file.size = 1ull << 30;
                file.duration = 3725;
                server.addFile(file);
            }
        }
        // The server's port is known only at run time, so the settings are written before the
        // session's first refresh.
        EngineSettings settings;
        settings.cloudServiceHost = "127.0.0.1";
        settings.cloudPort = server.port();
        SetEngineSettings(settings);
        auto session = vexo::CloudStorageSession::shareInstance();
        session->updateSession(kSession, static_cast<std::int32_t>(kKey));
        session->refresh();
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // The files all sit one level down, 200 × 50 = 10,000, and the root holds none itself, so
        // this count is reached only when the recursive total is complete. The wait follows the
        // return of refresh(), hence the polling.
        while (session->fileCountForParendID(0) < 10000 || session->dirCountForParendID(0) < 200) {
            if (std::chrono::steady_clock::now() > until) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        window = platform::Window::create({0, 0, 768, 1024});
        window->makeKeyAndVisible();
        screen = vexo::VXIPCloundViewController::create();
        screen->view()->setFrame({0, 0, 768, 1024});
        window->addSubview(screen->view());
        screen->viewWillAppear(false);
        return screen->nodes().size() == 200;
    }
};

Tree& tree() {
    static Tree t;
    // Function statics are initialised once, so both benchmarks, and the library's repeated calls
    // of each, share one tree and loading stays outside the timed loops.
    static const bool loaded = t.load();
    (void)loaded;
    return t;
}

// Takes the summed seconds of all iterations: 0.8 s over 100 iterations gives 8 ms per reload, or
// 0.5 frames.
void report(benchmark::State& state, double seconds) {
    const double ms = seconds * 1000 / static_cast<double>(state.iterations());
    state.counters["ms_per_reload"] = ms;
    state.counters["frames_of_16ms"] = ms / 16.0;
}

void BM_CloudReloadVisibleRows(benchmark::State& state) {
    auto& t = tree();
    // A failed load shows here: the screen is null after a timeout, or has another number of
    // nodes.
    if (!t.screen || t.screen->nodes().size() != 200) {
        state.SkipWithError("tree not loaded");
        return;
    }
    auto table = t.screen->tableView();
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        table->reloadData();
        // Laying out inside the timed span makes row work that the reload leaves to layout count
        // as well.
        table->layoutIfNeeded();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    report(state, seconds);
}
BENCHMARK(BM_CloudReloadVisibleRows)->Unit(benchmark::kMillisecond);

void BM_CloudBuildAllRows(benchmark::State& state) {
    auto& t = tree();
    if (!t.screen || t.screen->nodes().size() != 200) {
        state.SkipWithError("tree not loaded");
        return;
    }
    auto table = t.screen->tableView();
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // Asks the screen for every cell in section 0 directly, without the table choosing which
        // rows are visible.
        for (long row = 0; row < 200; ++row)
            benchmark::DoNotOptimize(t.screen->tableViewCellForRowAtIndexPath(*table, {0, row}));
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    report(state, seconds);
}
BENCHMARK(BM_CloudBuildAllRows)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

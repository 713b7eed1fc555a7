// The local files screen's grid with 1,000 records on the headless tablet screen: one refresh tick that
// finds nothing changed (a rescan of the folders), and one scrolled frame of the grid (the cells coming in
// from the reuse queue, laid out and drawn). The goal is under 16 ms for each.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/foundation/Home.h"
#include "platform/foundation/PersistentObject.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Image.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "vexo/files/VXFilesManagerModel.h"
#include "vexo/foundation/FileManagerCategory.h"
#include "vexo/medialists/VXFilesManagerViewController.h"
#include "vexo/uikit/VXPlatformDeviceEnvironment.h"

namespace {

using namespace platform;

std::string& benchHome() {
    static std::string home;
    return home;
}

struct Fixture {
    std::shared_ptr<Window> window;
    std::shared_ptr<vexo::VXFilesManagerViewController> screen;
};

// A home of 1,000 audio files (no parse to wait for) and the screen showing them as a grid.
Fixture& fixture() {
    static Fixture f = [] {
        Fixture made;
        char pattern[] = "/tmp/kesu-bench-XXXXXX";
        const std::string home = mkdtemp(pattern);
        benchHome() = home;
        std::atexit([] { std::filesystem::remove_all(benchHome()); });
        setHomeDirectory(home);
        vexo::VXPlatformDeviceEnvironment::install();
        Screen::mainScreen()->setSize({768, 1024});
        PersistentStore::setDefaultPath(home + "/records.sqlite3");
        const std::string documents = vexo::FileManagerCategory::documentsPath();
        for (int i = 0; i < 1000; ++i) {
            const std::string folder = documents + "/f" + std::to_string(i / 100);
            std::filesystem::create_directories(folder);
            std::ofstream(folder + "/song" + std::to_string(i) + ".mp3") << "x";
        }
        UserDefaults::standardUserDefaults()->setInteger(2, "VideoDisplayMode");
        made.window = Window::create(Screen::mainScreen()->bounds());
        made.window->makeKeyAndVisible();
        made.screen = vexo::VXFilesManagerViewController::create();
        made.window->setRootViewController(NavigationController::create(made.screen));
        RunLoop::main().runUntil([] { return vexo::VXFilesManagerModel::filemanagerModelInit(); }, 30);
        RunLoop::main().runFor(0.2);
        made.screen->refresh();  // fills the lists
        made.screen->refresh();  // scans the folders
        // The audio list holds the files.
        auto model = vexo::VXFilesManagerModel::sharedVXFilesManagerModel();
        model->setCurrentListType(2);
        model->setLastListType(2);
        made.screen->reloadData();
        made.window->layoutIfNeeded();
        return made;
    }();
    return f;
}

void BM_RefreshTickUnchanged(benchmark::State& state) {
    auto& f = fixture();
    for (auto _ : state) f.screen->refresh();
    state.counters["records"] = static_cast<double>(f.screen->gridView()->numberOfItems());
}
BENCHMARK(BM_RefreshTickUnchanged)->Unit(benchmark::kMillisecond);

void BM_GridScrollFrame(benchmark::State& state) {
    auto& f = fixture();
    auto grid = f.screen->gridView();
    const double bottom = grid->contentSize().height - grid->bounds().height();
    double y = 0;
    for (auto _ : state) {
        y += 40;
        if (y > bottom) y = 0;
        grid->setContentOffset({0, y});
        grid->layoutIfNeeded();
        benchmark::DoNotOptimize(grid->snapshotImage());
    }
    state.counters["records"] = static_cast<double>(grid->numberOfItems());
}
BENCHMARK(BM_GridScrollFrame)->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();

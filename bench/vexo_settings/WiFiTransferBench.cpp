// Ten parallel 200 MB uploads with curl on loopback: to the WiFi transfer screen's server with its progress
// rows refreshed every 1/30 s on the main loop, and to the same HTTP server with a bare file-resource owner
// and no screen. Prints the screen's share of the bare server's bytes per second (goal: at least 0.9) and
// the main-thread time of one progress refresh with ten rows (goal: under 1 ms).
// Run: bench_vexo_settings [--benchmark_filter=...]; KESU_BENCH_DIR names a folder for the work files.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Home.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Singletons.h"
#include "platform/foundation/Timer.h"
#include "platform/net/HTTPServer.h"
#include "vexo/settings/VXWiFiTransferViewController.h"
#include "vexo/uikit/VXPlatformDeviceEnvironment.h"

namespace fs = std::filesystem;

namespace {

constexpr int kUploads = 10;
constexpr std::uint64_t kUploadBytes = 200ull << 20;

std::string workFolder() {
    static std::string folder = [] {
        const char* base = std::getenv("KESU_BENCH_DIR");
        std::string f = (base ? std::string(base) : fs::temp_directory_path().string()) + "/wifi_bench_" +
                        std::to_string(getpid());
        fs::create_directories(f);
        return f;
    }();
    return folder;
}

std::string sourceFile() {
    static std::string path = [] {
        std::string p = workFolder() + "/upload.bin";
        std::ofstream out(p, std::ios::binary);
        std::string block(1 << 20, '\0');
        for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 131 + 7);
        for (std::uint64_t done = 0; done < kUploadBytes; done += block.size()) out << block;
        return p;
    }();
    return path;
}

// A fresh, empty home for each run (the previous run's uploads are removed first).
void freshHome(int run) {
    fs::remove_all(workFolder() + "/home");
    platform::setHomeDirectory(workFolder() + "/home");
    (void)run;
}

// Runs the ten uploads to the port while the main loop runs; returns the seconds they took.
double uploadAll(std::uint16_t port) {
    std::vector<std::future<int>> uploads;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kUploads; ++i) {
        const std::string command = "curl -s -o /dev/null --max-time 600 -F 'newfile=@" + sourceFile() +
                                    ";filename=part" + std::to_string(i) + ".bin' http://127.0.0.1:" +
                                    std::to_string(port) + "/upload";
        uploads.push_back(std::async(std::launch::async, [command] { return std::system(command.c_str()); }));
    }
    platform::RunLoop::main().runUntil(
        [&] {
            for (auto& u : uploads)
                if (u.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return false;
            return true;
        },
        900);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    for (auto& u : uploads) u.get();
    return seconds;
}

// The bare owner: moves each upload into Documents, as the screen does, and nothing else.
class BareOwner : public platform::HTTPServerFileResourceDelegate {
public:
    std::size_t numberOfFiles() override { return 0; }
    std::string fileNameAtIndex(std::size_t) override { return {}; }
    std::string filePathForFileName(const std::string& name) override {
        return platform::FileManager::documentsDirectory() + "/" + name;
    }
    void newFileDidUpload(const std::string& name, const std::string& temporaryPath) override {
        platform::FileManager::defaultManager()->moveItemAtPath(temporaryPath, filePathForFileName(name));
    }
    void fileShouldDelete(const std::string&) override {}
};

int g_run = 0;

void BM_UploadsToBareServer(benchmark::State& state) {
    for (auto _ : state) {
        freshHome(++g_run);
        auto owner = std::make_shared<BareOwner>();
        auto server = platform::HTTPServer::create();
        server->setPort(0);
        server->setFileResourceDelegate(owner);
        server->start();
        const double seconds = uploadAll(server->listeningPort());
        server->stop();
        state.SetIterationTime(seconds);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kUploads * kUploadBytes);
}

void BM_UploadsToTransferScreen(benchmark::State& state) {
    for (auto _ : state) {
        freshHome(++g_run);
        auto screen = vexo::VXWiFiTransferViewController::create();
        screen->viewDidAppear(false);  // the 1/30 s refresh runs on the main loop
        const double seconds = uploadAll(screen->httpServer()->listeningPort());
        if (screen->progressBars().size() != kUploads) state.SkipWithError("rows missing");
        screen->stopServer();
        screen->viewDidDisappear(false);
        state.SetIterationTime(seconds);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kUploads * kUploadBytes);
}

// One refresh of ten rows whose uploads are in flight.
void BM_RefreshTenRows(benchmark::State& state) {
    freshHome(++g_run);
    auto screen = vexo::VXWiFiTransferViewController::create();
    std::vector<std::future<int>> uploads;
    for (int i = 0; i < kUploads; ++i) {
        const std::string command = "curl -s -o /dev/null --max-time 120 --limit-rate 2M -F 'newfile=@" +
                                    sourceFile() + ";filename=row" + std::to_string(i) + ".bin' http://127.0.0.1:" +
                                    std::to_string(screen->httpServer()->listeningPort()) + "/upload";
        uploads.push_back(std::async(std::launch::async, [command] { return std::system(command.c_str()); }));
    }
    platform::RunLoop::main().runUntil(
        [&] {
            screen->refreshProgress();
            return screen->progressBars().size() == kUploads;
        },
        30);
    for (auto _ : state) screen->refreshProgress();
    screen->stopServer();
    for (auto& u : uploads) u.get();
}

}  // namespace

BENCHMARK(BM_UploadsToBareServer)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_UploadsToTransferScreen)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RefreshTenRows)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    platform::RunLoop::main();
    vexo::VXPlatformDeviceEnvironment::install();
    auto& settings = vexo::VXWiFiTransferViewController::settings();
    settings.interface = "127.0.0.1";
    settings.port = 0;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fs::remove_all(workFolder());
    return 0;
}

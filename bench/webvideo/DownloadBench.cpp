// The page video downloads against real programs fetching the same files from the same loopback server
// (platform::HTTPServer over a temporary folder, with ranges):
// - a 1 GiB plain file against `curl -o`: throughput ratio (aim: at least 0.5 of curl's), the growth of
//   the process's peak memory while we download (aim: flat), and the worst lateness of a 10 ms main-loop
//   timer meanwhile (aim: below 50 ms);
// - an HLS VOD of 500 two-second segments against `ffmpeg -i URL -c copy`: total time ratio (aim: at most
//   1.5).
// The figures are printed at the end.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "browser/webvideo/LMVideoDownloadDataManager.h"
#include "browser/webvideo/VDData.h"
#include "platform/foundation/Home.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Singletons.h"
#include "platform/net/HTTPServer.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr std::uint64_t kPlainBytes = 1ULL << 30;
constexpr int kSegments = 500;

// The function-local static runs mkdtemp once, on the first call, and later calls return the same
// path. mkdtemp writes the chosen letters over the X characters in place, so it needs a buffer it
// may change.
std::string folder() {
    static std::string path = [] {
        std::string pattern = (fs::temp_directory_path() / "webvideo-download-bench-XXXXXX").string();
        return std::string(mkdtemp(pattern.data()));
    }();
    return path;
}

// The served folder: a sparse 1 GiB file (reads cost no disk) and the HLS VOD made once by ffmpeg.
std::string served() {
    // Built on the first call only, which server() makes before it starts listening. The ffmpeg
    // encoding makes that first call slow, so it has to happen outside any timed stretch.
    static std::string path = [] {
        std::string dir = folder() + "/www";
        fs::create_directories(dir + "/hls");
        { std::ofstream(dir + "/big.mp4"); }
        // Growing the empty file sets its length without writing data. The stream above sits in a
        // block of its own, so it is closed by the time the size changes.
        fs::resize_file(dir + "/big.mp4", kPlainBytes);
        // At 25 frames a second, -g 50 puts a key frame every 2 seconds, which lets the muxer cut
        // exactly where -hls_time 2 asks. 500 segments of 2 seconds need 1000 seconds of picture.
        // A list size of 0 keeps all segments in the play list.
        std::string hls = "ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc=size=160x120:rate=25 -t " +
                          std::to_string(kSegments * 2) +
                          " -c:v mpeg2video -g 50 -q:v 8 -f hls -hls_time 2 -hls_list_size 0 "
                          "-hls_segment_filename '" +
                          dir + "/hls/seg%d.ts' '" + dir + "/hls/index.m3u8'";
        // A failure is printed and the run goes on, since the plain file benchmarks do not need
        // the play list.
        if (std::system(hls.c_str()) != 0) std::fprintf(stderr, "ffmpeg could not make the HLS VOD\n");
        return dir;
    }();
    return path;
}

// Made and started once, then shared by all the benchmarks and by main. The document root is set
// before the start, so the folder is complete when the first request comes.
std::shared_ptr<platform::HTTPServer>& server() {
    static std::shared_ptr<platform::HTTPServer> s = [] {
        auto made = platform::HTTPServer::create();
        made->setDocumentRoot(served());
        if (!made->start()) std::fprintf(stderr, "the loopback server did not start\n");
        return made;
    }();
    return s;
}

// The port is read from the running server, so the first call may also start it. Callers build the
// address before a clock starts, which keeps that work out of the figures.
std::string url(const std::string& path) {
    return "http://127.0.0.1:" + std::to_string(server()->listeningPort()) + path;
}

// Reads the process's highest resident memory so far. For a line like "VmHWM:   51200 kB" the
// search matches at position 0, the 6 characters of the label are skipped, atol passes over the
// blanks and 51200 comes back. Without such a line the answer is 0.
long peakKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
}

// Times are mean seconds per download. Zero means not measured, and main prints a comparison only
// when both sides are above zero.
struct Figures {
    double ours = 0, theirs = 0;
    long peakGrowthKiB = 0;
    double worstLateMs = 0;
};
Figures gPlain, gHls;

// One download through the data manager and the queue, in a fresh home; the main loop runs meanwhile with
// a 10 ms timer whose lateness is recorded. Returns the seconds it took, or a negative number on failure.
double downloadOnce(const std::string& address, bool playList, double* worstLateMs) {
    std::string home = folder() + "/home";
    // Order matters here: the old home goes first, then the new one is set, and only then are the
    // singletons reset and the manager fetched, so nothing kept from an earlier iteration can
    // shorten this download.
    fs::remove_all(home);
    fs::create_directories(home);
    platform::setHomeDirectory(home);
    platform::Singletons::resetAll();
    platform::Reachability::setNetworkStatus(platform::ReachableViaWiFi);
    auto& loop = platform::RunLoop::main();
    auto manager = browser::LMVideoDownloadDataManager::sharedInstance();

    double worst = 0;
    bool ticking = true;
    // Each tick is told when it was due: due at 10.0 ms and run at 13.5 ms, it is 3.5 ms late. The
    // next due time counts from now and not from the old due time, so one long stall is not
    // charged again to the ticks after it.
    std::function<void(Clock::time_point)> tick = [&](Clock::time_point due) {
        double late = std::chrono::duration<double, std::milli>(Clock::now() - due).count();
        worst = std::max(worst, late);
        if (ticking) {
            auto next = Clock::now() + std::chrono::milliseconds(10);
            // The callback holds tick by reference and the due time by value, so tick must outlive
            // every callback still queued.
            loop.postAfter(0.010, [&tick, next] { tick(next); });
        }
    };
    auto start = Clock::now();
    auto first = start + std::chrono::milliseconds(10);
    loop.postAfter(0.010, [&tick, first] { tick(first); });
    auto item = playList ? manager->createVDDataWithm3u8DownloadUrl(address, "bench")
                         : manager->createVDDataWithDownloadUrl(address, "bench");
    item->downLoad();
    // Runs the main loop until the item settles or 600 seconds pass. Status 3 is the only one
    // accepted as finished below; 5 and above also end the wait, but count as failure.
    bool done = loop.runUntil(
        [&] {
            int status = item->downloadStatus();
            return status == 3 || status >= 5;
        },
        600);
    // Taken before the last tick is drained and the files are counted, so neither adds to the
    // result.
    double took = std::chrono::duration<double>(Clock::now() - start).count();
    // A tick still queued now measures its lateness but posts no successor. The 50 ms of loop time
    // below covers the 10 ms timer, so no callback is left to touch these locals after the return.
    ticking = false;
    loop.runUntil([] { return false; }, 0.05);  // lets the last tick go
    bool finished = done && item->downloadStatus() == 3;
    std::uintmax_t bytes = 0;
    // The sizes are summed while the files still exist; the home is deleted further down.
    if (finished)
        for (const auto& entry : fs::recursive_directory_iterator(item->documentRoot()))
            if (entry.is_regular_file()) bytes += entry.file_size();
    if (worstLateMs) *worstLateMs = std::max(*worstLateMs, worst);
    // Both local references go before the singletons are reset, so they do not hold the old
    // manager or item past that point.
    manager.reset();
    item.reset();
    platform::Singletons::resetAll();
    fs::remove_all(home);
    // The plain file must have exactly 1073741824 bytes. The play list's total is not known here,
    // so it only has to be more than zero.
    if (!finished || (!playList && bytes != kPlainBytes) || bytes == 0) return -1;
    return took;
}

// Measures wall time, including the start of the child process. The output, which must be the file
// the command writes, is deleted after the clock stops; the error code form keeps a missing file
// from throwing when the command failed.
double runCommand(const std::string& command, const std::string& output) {
    auto start = Clock::now();
    int rc = std::system(command.c_str());
    double took = std::chrono::duration<double>(Clock::now() - start).count();
    std::error_code ec;
    fs::remove(output, ec);
    return rc == 0 ? took : -1;
}

void BM_OurPlainDownload(benchmark::State& state) {
    server();
    double total = 0;
    for (auto _ : state) {
        // The peak never falls, so only growth shows: 50000 KiB before and 50400 after gives 400,
        // and a second run that stays under 50400 gives 0. The largest growth of the iterations is
        // kept.
        long before = peakKiB();
        double took = downloadOnce(url("/big.mp4"), false, &gPlain.worstLateMs);
        gPlain.peakGrowthKiB = std::max(gPlain.peakGrowthKiB, peakKiB() - before);
        if (took < 0) {
            state.SkipWithError("the download did not finish whole");
            return;
        }
        state.SetIterationTime(took);
        total += took;
    }
    // Reached only when every iteration succeeded. A failure returns earlier and leaves the figure
    // at zero, which drops the line in main.
    gPlain.ours = total / static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<std::int64_t>(kPlainBytes * state.iterations()));
}

void BM_CurlPlainDownload(benchmark::State& state) {
    std::string output = folder() + "/curl.out";
    double total = 0;
    for (auto _ : state) {
        // With -f curl exits with an error on an HTTP failure status, so an error page is not
        // timed as a download.
        double took = runCommand("curl -s -f -o '" + output + "' '" + url("/big.mp4") + "'", output);
        if (took < 0) {
            state.SkipWithError("curl failed");
            return;
        }
        state.SetIterationTime(took);
        total += took;
    }
    gPlain.theirs = total / static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<std::int64_t>(kPlainBytes * state.iterations()));
}

void BM_OurHlsDownload(benchmark::State& state) {
    server();
    double total = 0;
    for (auto _ : state) {
        double took = downloadOnce(url("/hls/index.m3u8"), true, &gHls.worstLateMs);
        if (took < 0) {
            state.SkipWithError("the play list did not download");
            return;
        }
        state.SetIterationTime(took);
        total += took;
    }
    gHls.ours = total / static_cast<double>(state.iterations());
}

void BM_FfmpegHlsDownload(benchmark::State& state) {
    std::string output = folder() + "/ffmpeg.ts";
    double total = 0;
    for (auto _ : state) {
        // -c copy repackages the streams without encoding them again, so the time goes to fetching
        // and remuxing.
        double took = runCommand(
            "ffmpeg -nostdin -loglevel error -y -i '" + url("/hls/index.m3u8") + "' -c copy '" + output + "'",
            output);
        if (took < 0) {
            state.SkipWithError("ffmpeg failed");
            return;
        }
        state.SetIterationTime(took);
        total += took;
    }
    gHls.theirs = total / static_cast<double>(state.iterations());
}

// Manual time makes the library use the seconds given to SetIterationTime, so preparing and
// cleaning the home is left out. The count is fixed at 3 because each iteration is a whole
// download.
BENCHMARK(BM_OurPlainDownload)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CurlPlainDownload)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OurHlsDownload)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FfmpegHlsDownload)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    platform::RunLoop::main();  // this thread is the main thread
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Either side may be missing after a failure or a benchmark filter. The plain ratio compares
    // speeds, so higher is better: 1024 MiB in 0.5 s is 2048 MiB/s.
    if (gPlain.ours > 0 && gPlain.theirs > 0) {
        double mine = static_cast<double>(kPlainBytes) / gPlain.ours / 1048576.0;
        double curl = static_cast<double>(kPlainBytes) / gPlain.theirs / 1048576.0;
        std::printf(
            "1 GiB plain download: ours %.0f MiB/s, curl -o %.0f MiB/s, ratio %.2f (aim: at least 0.5); peak "
            "memory grew by %ld KiB; worst main-loop timer lateness %.1f ms (aim: below 50)\n",
            mine, curl, mine / curl, gPlain.peakGrowthKiB, gPlain.worstLateMs);
    }
    // This ratio compares times, ours over ffmpeg's, so lower is better, the other way round from
    // the plain one.
    if (gHls.ours > 0 && gHls.theirs > 0)
        std::printf(
            "%d two-second segments: ours %.2f s, ffmpeg -c copy %.2f s, ratio %.2f (aim: at most 1.5); "
            "worst "
            "main-loop timer lateness %.1f ms\n",
            kSegments, gHls.ours, gHls.theirs, gHls.ours / gHls.theirs, gHls.worstLateMs);
    // The server stops before the folder it serves is deleted.
    server()->stop();
    fs::remove_all(folder());
    return 0;
}

// The cloud worker thread's cost while idle, measured from the kernel's per-thread scheduler counters
// (/proc/self/task/<tid>/schedstat: CPU time and the number of times the thread ran), against a thread
// that looks at its queue every 200 microseconds; and a refresh of 10,000 files at 200 a page from the
// loopback cloud server, whose time per page is bound by round trips.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <sys/select.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "p2p/core/EngineSettings.h"
#include "tests/fakes/FakeCloudServer.h"
#include "vexo/member/CloudStorageWorker.h"
#include "vexo/member/VXIPSession.h"

namespace {

// Both the length of the measuring sleep and the divisor in report(), so the rates stay per second
// if it changes.
constexpr double kIdleSeconds = 10.0;

// Running totals since the thread began, so only the difference between two readings says anything
// about an interval.
struct SchedStat {
    double cpuNs = 0;
    double runs = 0;
};

// The kernel's line has three numbers: nanoseconds on the CPU, nanoseconds waiting to run, and
// times run. The second is read only to reach the third. If the file cannot be opened, the zeros
// stay.
SchedStat readSchedStat(pid_t tid) {
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/schedstat");
    SchedStat s;
    double wait = 0;
    in >> s.cpuNs >> wait >> s.runs;
    return s;
}

// Finds a thread of this process by its kernel name and returns 0 if none matches; with duplicates
// the last one listed wins. Linux keeps at most 15 characters of a thread name, which
// "cloud_storage" fits.
pid_t threadNamed(const std::string& name) {
    DIR* dir = opendir("/proc/self/task");
    if (!dir) return 0;
    pid_t found = 0;
    while (dirent* entry = readdir(dir)) {
        // Skips "." and ".."; the other entries are thread ids, which stol can convert.
        if (entry->d_name[0] == '.') continue;
        std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
        std::string text;
        std::getline(comm, text);
        if (text == name) found = static_cast<pid_t>(std::stol(entry->d_name));
    }
    closedir(dir);
    return found;
}

// With 50,000 more runs and 20,000,000 ns more CPU time over 10 s, this reports 5,000 wakeups and
// 2 ms of CPU per second.
void report(benchmark::State& state, const SchedStat& before, const SchedStat& after) {
    state.counters["wakeups_per_s"] = (after.runs - before.runs) / kIdleSeconds;
    state.counters["cpu_ms_per_s"] = (after.cpuNs - before.cpuNs) / 1e6 / kIdleSeconds;
}

void BM_IdleCloudWorker(benchmark::State& state) {
    for (auto _ : state) {
        vexo::cloud_storage_start("idle", 1);
        // Gives the new thread time to appear under its name, and keeps its start-up work out of
        // the first reading.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const pid_t tid = threadNamed("cloud_storage");
        if (!tid) {
            state.SkipWithError("no cloud_storage thread");
            return;
        }
        const SchedStat before = readSchedStat(tid);
        std::this_thread::sleep_for(std::chrono::duration<double>(kIdleSeconds));
        // The second reading comes before the stop, because a thread's /proc entry disappears when
        // the thread ends.
        report(state, before, readSchedStat(tid));
        vexo::cloud_storage_stop();
    }
}
// One iteration already sleeps for more than ten seconds, so the library is kept from choosing a
// larger number.
BENCHMARK(BM_IdleCloudWorker)->Iterations(1)->Unit(benchmark::kSecond);

// The same queue looked at every 200 microseconds, as a polling worker would.
void BM_IdlePollingWorkerBaseline(benchmark::State& state) {
    for (auto _ : state) {
        std::atomic<bool> stop{false};
        std::atomic<pid_t> tid{0};
        std::thread poller([&] {
            // /proc lists kernel thread ids, which std::thread does not offer portably. The
            // nonzero id also tells the benchmark that the poller is running.
            tid = static_cast<pid_t>(syscall(SYS_gettid));
            while (!stop) {
                // Set again on each pass, because Linux select() overwrites the timeout with the
                // time left. With no descriptors to watch, the call is just a 200 microsecond
                // sleep.
                timeval wait{0, 200};
                select(0, nullptr, nullptr, nullptr, &wait);
            }
        });
        while (!tid) std::this_thread::yield();
        const SchedStat before = readSchedStat(tid);
        std::this_thread::sleep_for(std::chrono::duration<double>(kIdleSeconds));
        report(state, before, readSchedStat(tid));
        // The flag must be set before the join, or the poller would loop forever.
        stop = true;
        poller.join();
    }
}
BENCHMARK(BM_IdlePollingWorkerBaseline)->Iterations(1)->Unit(benchmark::kSecond);

void BM_RefreshTenThousandFiles(benchmark::State& state) {
    constexpr std::uint32_t key = 0x1234;
    fakes::FakeCloudServer server(key);
    server.setPageSize(200);
    for (int d = 0; d < 10; ++d) server.addDirectory(0, "dir" + std::to_string(d));
    for (int i = 0; i < 10000; ++i) {
        fakes::FakeCloudServer::Node file;
        file.parent = 0;
        file.name = "movie-" + std::to_string(i) + ".mkv";
        file.hash = std::string(40, 'a');
        file.size = 1ull << 32;
        server.addFile(file);
    }
    EngineSettings settings;
    settings.cloudServiceHost = "127.0.0.1";
    settings.cloudPort = server.port();
    SetEngineSettings(settings);
    vexo::VXIPSession session("benchses", static_cast<std::int32_t>(key));
    // Logging in before the loop keeps its requests out of the per-refresh count.
    session.login();
    std::size_t pages = 0;
    for (auto _ : state) {
        const std::size_t before = server.requests().size();
        vexo::VXIPNodeList nodes;
        // Clears the version left by the previous iteration, so each refresh starts from the same
        // state.
        session.setCurrentVersion(vexo::VXIPSession::kNoVersion);
        // The expected total is 10,000 files plus 10 directories; a smaller list would make the
        // time per request meaningless.
        if (session.refresh(nodes) != 0 || nodes.size() != 10010) {
            state.SkipWithError("refresh failed");
            break;
        }
        pages = server.requests().size() - before;
    }
    state.counters["requests_per_refresh"] = static_cast<double>(pages);
    // Seconds per request (printed with its unit prefix).
    state.counters["time_per_request"] =
        benchmark::Counter(static_cast<double>(pages) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // The settings are global to the process, so the loopback address is not left behind for later
    // benchmarks.
    ResetEngineSettings();
}
BENCHMARK(BM_RefreshTenThousandFiles)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();

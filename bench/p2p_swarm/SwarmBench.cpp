// Download speed over loopback, one file (256 MiB unless P2P_SWARM_BENCH_MIB says otherwise), 1 MiB pieces, no
// speed limit, from one seed at a time: an aria2c, a libtorrent and a transmission seed, each with its own
// tracker. From each seed aria2c fetches the file, then the engine does. Each case reports the whole run
// (launch to the complete file) and the transfer phase (first written data to the complete file) in MB/s,
// the fetching program's CPU time and peak memory, and for the engine the ratios to aria2c's figures from
// the same seed. A last case has a second engine fetch the file from an engine that holds it.

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "tests/p2p/swarm/SwarmTools.h"

using namespace swarm;

namespace {

using Clock = std::chrono::steady_clock;

// What one fetch cost.
struct Fetch {
    bool ok = false;
    double wholeSeconds = 0;
    double transferSeconds = 0;
    double cpuSeconds = 0;
    double peakMiB = 0;
};

// Bytes the process has written through system calls: received pieces reach its file.
long long WrittenBytes(pid_t pid) {
    std::ifstream io("/proc/" + std::to_string(pid) + "/io");
    std::string key;
    long long value = 0;
    while (io >> key >> value) {
        if (key == "wchar:") return value;
    }
    return -1;
}

bool Exists(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0;
}

// Follows a fetching process until done() holds: the transfer phase starts when it has written 1 MiB more
// than right after its launch (socket reads are not counted by the system, file writes are).
void Follow(pid_t pid, Clock::time_point launch, const std::function<bool()>& done, Fetch* fetch) {
    long long base = -1;
    Clock::time_point transferStart{};
    auto deadline = launch + std::chrono::minutes(15);
    while (Clock::now() < deadline) {
        long long read = WrittenBytes(pid);
        if (base < 0 && read >= 0) base = read;
        if (transferStart == Clock::time_point{} && base >= 0 && read - base >= (1 << 20)) transferStart = Clock::now();
        if (done()) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    Clock::time_point end = Clock::now();
    if (transferStart == Clock::time_point{}) transferStart = launch;
    fetch->wholeSeconds = std::chrono::duration<double>(end - launch).count();
    fetch->transferSeconds = std::chrono::duration<double>(end - transferStart).count();
}

// Waits for the process to end and takes its CPU time and peak memory.
void Reap(Child& child, Fetch* fetch) {
    rusage usage{};
    if (!child.Reap(60000, &usage)) return;
    fetch->cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                        static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    fetch->peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// CPU time and peak memory of a process that still runs.
void Running(pid_t pid, Fetch* fetch) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    size_t close = text.rfind(')');
    if (close != std::string::npos) {
        std::istringstream fields(text.substr(close + 2));
        std::string field;
        double user = 0, system = 0;
        for (int n = 3; fields >> field; ++n) {  // field 3 is the state
            if (n == 14) user = std::stod(field);
            if (n == 15) {
                system = std::stod(field);
                break;
            }
        }
        fetch->cpuSeconds = (user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
    }
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string key;
    while (status >> key) {
        if (key == "VmHWM:") {
            double kib = 0;
            status >> kib;
            fetch->peakMiB = kib / 1024.0;
            break;
        }
    }
}

struct Swarm {
    TempFolder temp;
    size_t bytes = 0;
    std::string source, sourceSha;
    std::string hex;
    // Per seed kind: its tracker, its seed file and the seeding program.
    std::map<std::string, std::unique_ptr<Tracker>> trackers;
    std::map<std::string, std::string> torrents;
    std::unique_ptr<Child> seed;
    std::string seedKind;
    int seedRuns = 0;
    std::map<std::string, Fetch> aria2;  // aria2c's fetch from each seed kind
    std::unique_ptr<Child> holdingEngine;
    std::string holdingTorrent;

    Swarm() {
        const char* mib = getenv("P2P_SWARM_BENCH_MIB");
        bytes = static_cast<size_t>(mib ? atoi(mib) : 256) * 1048576;
        for (const char* sub : {"/seed", "/tmp"}) mkdir((temp.path + sub).c_str(), 0755);
        source = temp.path + "/seed/content.bin";
        uint16_t port = FreePort();
        std::string torrent = temp.path + "/aria2.torrent";
        hex = MakeTorrent(source, bytes, "http://127.0.0.1:" + std::to_string(port) + "/announce", torrent, 20);
        if (hex.empty()) return;
        sourceSha = Sha256(source);
        torrents["aria2"] = torrent;
        trackers["aria2"] = std::make_unique<Tracker>(temp.path, std::vector<std::string>{hex}, port);
    }

    // A fresh seed of the kind over its own tracker (same file, same info hash): every fetch meets a seed
    // that has served nobody yet (transmission refuses links for a while after a leecher has finished).
    // False when it cannot run.
    bool SeedWith(const std::string& kind) {
        seed.reset();
        seedKind = kind;
        ++seedRuns;
        if (!trackers.count(kind)) {
            uint16_t port = FreePort();
            std::string torrent = temp.path + "/" + kind + ".torrent";
            int status = -1;
            Run("mktorrent -l 20 -a 'http://127.0.0.1:" + std::to_string(port) + "/announce' -o '" + torrent +
                    "' '" + source + "' >/dev/null 2>&1",
                &status);
            if (status != 0) return false;
            torrents[kind] = torrent;
            trackers[kind] = std::make_unique<Tracker>(temp.path + "/tmp", std::vector<std::string>{hex}, port);
        }
        if (!trackers[kind]->Started()) return false;
        // Earlier seeds and leechers stay listed for a while: the new seed is up once the list grows.
        int listed = trackers[kind]->PeerCount(hex);
        const std::string& torrent = torrents[kind];
        if (kind == "aria2") {
            seed = std::make_unique<Child>(Aria2Args(torrent, temp.path + "/seed", FreePort()), true);
        } else if (kind == "libtorrent") {
            if (Run("/usr/bin/python3 -c 'import libtorrent' >/dev/null 2>&1 && echo yes") != "yes\n") return false;
            seed = std::make_unique<Child>(
                std::vector<std::string>{"/usr/bin/python3", LIBTORRENT_SEED_SCRIPT, torrent, source,
                                         temp.path + "/libtorrent-" + std::to_string(seedRuns), "0", "all"},
                false);
            if (seed->Expect("seeding", 120000).empty()) return false;
        } else if (kind == "transmission") {
            if (access("/usr/bin/transmission-cli", X_OK) != 0) return false;
            seed = std::make_unique<Child>(
                TransmissionArgs(torrent, temp.path + "/seed", temp.path + "/transmission-" + std::to_string(seedRuns),
                                 FreePort()),
                true);
        } else {
            return false;
        }
        for (int i = 0; i < 1200 && trackers[kind]->PeerCount(hex) <= listed; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return trackers[kind]->PeerCount(hex) > listed;
    }

    Fetch Aria2Fetch(const std::string& kind) {
        Fetch fetch;
        std::string folder = temp.path + "/aria2-from-" + kind;
        mkdir(folder.c_str(), 0755);
        std::vector<std::string> args = Aria2Args(torrents[kind], folder, FreePort());
        args.insert(args.end() - 1, "--seed-time=0");
        auto launch = Clock::now();
        Child leech(args, true);
        // aria2c ends once it has the whole file.
        Follow(leech.Pid(), launch, [&] { return leech.Ended(); }, &fetch);
        Reap(leech, &fetch);
        fetch.ok = Sha256(folder + "/content.bin") == sourceSha;
        return fetch;
    }

    // An engine fetches the file; keep: it stays running (holding the file), else it is stopped.
    Fetch EngineFetch(const std::string& kind, const std::string& name, std::unique_ptr<Child>* keep) {
        Fetch fetch;
        std::string data = temp.path + "/" + name, down = data + "-down";
        mkdir(down.c_str(), 0755);
        std::vector<std::string> args = EngineArgs(data, temp.path + "/tmp", FreePort());
        args.back() = temp.path + "/tmp/" + name + ".log";
        auto engine = std::make_unique<Child>(args, false);
        if (AwaitEngineReady(*engine) == 0) return fetch;
        auto launch = Clock::now();
        engine->Send("bt " + torrents[kind] + " " + down);
        if (engine->Expect("ok", 20000).empty()) return fetch;
        // The data file gets its own name once the whole file is checked and written.
        std::string complete = down + "/content.bin";
        Follow(engine->Pid(), launch, [&] { return Exists(complete); }, &fetch);
        fetch.ok = Sha256(complete) == sourceSha;
        if (keep && fetch.ok) {
            // It keeps running: its figures so far come from the system's accounts.
            Running(engine->Pid(), &fetch);
            *keep = std::move(engine);
            return fetch;
        }
        engine->Send("stop");
        Reap(*engine, &fetch);
        return fetch;
    }
};

// Made on first use; its programs end when the benchmark program does.
Swarm& swarmOnce() {
    static Swarm instance;
    return instance;
}

void Report(benchmark::State& state, const Fetch& fetch, const Fetch* against) {
    Swarm& s = swarmOnce();
    state.SetIterationTime(fetch.wholeSeconds);
    double mb = static_cast<double>(s.bytes) / 1e6;
    state.counters["MB/s"] = mb / fetch.wholeSeconds;
    state.counters["transfer_MB/s"] = mb / fetch.transferSeconds;
    if (fetch.cpuSeconds > 0) state.counters["cpu_s"] = fetch.cpuSeconds;
    if (fetch.peakMiB > 0) state.counters["peak_MiB"] = fetch.peakMiB;
    if (against && against->ok) {
        state.counters["vs_aria2"] = against->wholeSeconds / fetch.wholeSeconds;
        state.counters["transfer_vs_aria2"] = against->transferSeconds / fetch.transferSeconds;
        if (fetch.cpuSeconds > 0 && against->cpuSeconds > 0) {
            state.counters["cpu_vs_aria2"] = fetch.cpuSeconds / against->cpuSeconds;
        }
    }
}

void BM_Aria2From(benchmark::State& state, const std::string& kind) {
    Swarm& s = swarmOnce();
    if (s.hex.empty() || !s.SeedWith(kind)) {
        state.SkipWithError(("no " + kind + " seed (opentracker, aria2c, mktorrent and the seeding program)").c_str());
        return;
    }
    for (auto _ : state) {
        Fetch fetch = s.Aria2Fetch(kind);
        if (!fetch.ok) {
            state.SkipWithError("aria2c did not fetch the file");
            return;
        }
        s.aria2[kind] = fetch;
        Report(state, fetch, nullptr);
    }
}

void BM_EngineFrom(benchmark::State& state, const std::string& kind) {
    Swarm& s = swarmOnce();
    if (s.hex.empty() || !s.SeedWith(kind)) {
        state.SkipWithError(("no " + kind + " seed").c_str());
        return;
    }
    for (auto _ : state) {
        // The engine that fetches from aria2c stays to serve the last case.
        std::unique_ptr<Child>* keep = kind == "aria2" ? &s.holdingEngine : nullptr;
        Fetch fetch = s.EngineFetch(kind, "engine-from-" + kind, keep);
        if (!fetch.ok) {
            state.SkipWithError("the engine did not fetch the file");
            return;
        }
        if (keep) s.holdingTorrent = s.torrents[kind];
        auto against = s.aria2.find(kind);
        Report(state, fetch, against == s.aria2.end() ? nullptr : &against->second);
    }
}

void BM_EngineFromEngine(benchmark::State& state) {
    Swarm& s = swarmOnce();
    if (!s.holdingEngine) {
        state.SkipWithError("no engine holding the file");
        return;
    }
    s.seed.reset();  // only the first engine holds the file now
    for (auto _ : state) {
        Fetch fetch = s.EngineFetch("aria2", "second-engine", nullptr);
        if (!fetch.ok) {
            state.SkipWithError("the second engine did not fetch the file");
            return;
        }
        auto against = s.aria2.find("aria2");
        Report(state, fetch, against == s.aria2.end() ? nullptr : &against->second);
    }
}

BENCHMARK_CAPTURE(BM_Aria2From, aria2, std::string("aria2"))->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_EngineFrom, aria2, std::string("aria2"))->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_Aria2From, libtorrent, std::string("libtorrent"))
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_EngineFrom, libtorrent, std::string("libtorrent"))
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_Aria2From, transmission, std::string("transmission"))
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_EngineFrom, transmission, std::string("transmission"))
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
BENCHMARK(BM_EngineFromEngine)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();

// Download speed over loopback, one file (256 MiB unless P2P_SWARM_BENCH_MIB says otherwise), one seed and
// piece size, no speed limit: aria2c from an aria2c seed, the engine from the same seed, and a second
// engine from the first once the seed is gone. Each reports MB/s; the engine's cases also their ratio to
// aria2c's.

#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "tests/p2p/swarm/SwarmTools.h"

using namespace swarm;

namespace {

struct Swarm {
    TempFolder temp;
    size_t bytes = 0;
    std::string source, torrent, hex;
    std::unique_ptr<Tracker> tracker;
    std::unique_ptr<Child> seed;
    std::unique_ptr<Child> firstEngine;
    double aria2Seconds = 0;
    bool ready = false;

    Swarm() {
        const char* mib = getenv("P2P_SWARM_BENCH_MIB");
        bytes = static_cast<size_t>(mib ? atoi(mib) : 256) * 1048576;
        for (const char* sub : {"/seed", "/tmp", "/leech"}) mkdir((temp.path + sub).c_str(), 0755);
        uint16_t port = FreePort();
        source = temp.path + "/seed/content.bin";
        torrent = temp.path + "/content.torrent";
        hex = MakeTorrent(source, bytes, "http://127.0.0.1:" + std::to_string(port) + "/announce", torrent, 20);
        if (hex.empty()) return;
        tracker = std::make_unique<Tracker>(temp.path, std::vector<std::string>{hex}, port);
        if (!tracker->Started()) return;
        seed = std::make_unique<Child>(Aria2Args(torrent, temp.path + "/seed", FreePort()), true);
        for (int i = 0; i < 600 && tracker->PeerCount(hex) < 1; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        ready = tracker->PeerCount(hex) >= 1;
    }

    // Runs an engine that fetches the file: seconds taken, or a negative number on failure.
    double EngineFetch(const std::string& name, std::unique_ptr<Child>* keep) {
        std::string data = temp.path + "/" + name, down = data + "-down";
        mkdir(down.c_str(), 0755);
        std::vector<std::string> args = EngineArgs(data, temp.path + "/tmp", FreePort());
        args.back() = temp.path + "/tmp/" + name + ".log";
        auto engine = std::make_unique<Child>(args, false);
        if (AwaitEngineReady(*engine) == 0) return -1;
        auto start = std::chrono::steady_clock::now();
        engine->Send("bt " + torrent + " " + down);
        if (engine->Expect("ok", 20000).empty() || !AwaitEngineComplete(*engine, hex, 600000)) return -1;
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (Sha256(down + "/content.bin") != Sha256(source)) return -1;
        if (keep) *keep = std::move(engine);
        return seconds;
    }
};

// Made on first use; its programs end when the benchmark program does.
Swarm& swarmOnce() {
    static Swarm instance;
    return instance;
}

void Report(benchmark::State& state, double seconds, double against) {
    Swarm& s = swarmOnce();
    state.SetIterationTime(seconds);
    state.counters["MB/s"] = static_cast<double>(s.bytes) / 1e6 / seconds;
    if (against > 0) state.counters["vs_aria2"] = against / seconds;
}

void BM_Aria2FromAria2(benchmark::State& state) {
    Swarm& s = swarmOnce();
    if (!s.ready) {
        state.SkipWithError("swarm not ready (opentracker, aria2c, mktorrent)");
        return;
    }
    for (auto _ : state) {
        std::vector<std::string> args = Aria2Args(s.torrent, s.temp.path + "/leech", FreePort());
        args.insert(args.end() - 1, "--seed-time=0");
        auto start = std::chrono::steady_clock::now();
        Child leech(args, true);
        while (leech.Running() &&
               std::chrono::steady_clock::now() - start < std::chrono::minutes(10)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        s.aria2Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (Sha256(s.temp.path + "/leech/content.bin") != Sha256(s.source)) {
            state.SkipWithError("aria2c fetched other bytes");
            return;
        }
        Report(state, s.aria2Seconds, 0);
    }
}

void BM_EngineFromAria2(benchmark::State& state) {
    Swarm& s = swarmOnce();
    if (!s.ready) {
        state.SkipWithError("swarm not ready");
        return;
    }
    for (auto _ : state) {
        double seconds = s.EngineFetch("first", &s.firstEngine);
        if (seconds < 0) {
            state.SkipWithError("the engine did not fetch the file");
            return;
        }
        Report(state, seconds, s.aria2Seconds);
    }
}

void BM_EngineFromEngine(benchmark::State& state) {
    Swarm& s = swarmOnce();
    if (!s.ready || !s.firstEngine) {
        state.SkipWithError("no first engine holding the file");
        return;
    }
    s.seed.reset();  // only the first engine holds the file now
    for (auto _ : state) {
        double seconds = s.EngineFetch("second", nullptr);
        if (seconds < 0) {
            state.SkipWithError("the second engine did not fetch the file");
            return;
        }
        Report(state, seconds, s.aria2Seconds);
    }
}

BENCHMARK(BM_Aria2FromAria2)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_EngineFromAria2)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_EngineFromEngine)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();

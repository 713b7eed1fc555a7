// Speed of the engine core's hot helpers: SHA-1 over 1 MiB buffers (compare with
// `openssl speed -bytes 1048576 sha1`, see sha1_vs_openssl.sh) and download-state updates of a
// 10,000-piece task (set a piece's bit, add its length, rewrite the state file).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "p2p/core/EngineFolders.h"
#include "p2p/core/Mem.h"
#include "p2p/core/Sha1.h"

static void BM_Sha1OneMiB(benchmark::State& state) {
    std::vector<uint8_t> buffer(1 << 20);
    for (size_t i = 0; i < buffer.size(); ++i) buffer[i] = static_cast<uint8_t>(i * 31);
    uint8_t digest[20];
    for (auto _ : state) {
        Sha1Context context;
        Sha1Reset(&context);
        Sha1Input(&context, buffer.data(), static_cast<unsigned>(buffer.size()));
        Sha1Result(&context, digest);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(buffer.size()));
}
BENCHMARK(BM_Sha1OneMiB);

static void BM_StateFileUpdate10000Pieces(benchmark::State& state) {
    char folder[] = "/tmp/p2pbench-XXXXXX";
    if (!mkdtemp(folder)) {
        state.SkipWithError("no temporary folder");
        return;
    }
    EngineFolders::SetDataFolder(folder);
    const uint32_t pieceLength = 262144;
    const uint64_t length = 10000ull * pieceLength;
    CMem mem("BENCH");
    mem.Init(length, pieceLength);
    uint32_t piece = 0;
    for (auto _ : state) {
        mem.SetPiece(piece);
        mem.SetDownLength(pieceLength);
        benchmark::DoNotOptimize(mem.WriteMemFile());
        piece = (piece + 1) % 10000;
    }
    state.counters["updates_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    mem.Remove();
    RemoveDirectoryTree(folder);
    EngineFolders::Reset();
}
BENCHMARK(BM_StateFileUpdate10000Pieces)->UseRealTime();

BENCHMARK_MAIN();

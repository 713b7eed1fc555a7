// In-process speed of the seed parser (a seed of 20,000 files) and of MakeSeed (64 MiB file).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "p2p/core/MakeSeed.h"
#include "p2p/core/Seed.h"

namespace {

// Writes a bencoded string, the byte count in decimal, a colon, then the bytes: S("pack") gives
// "4:pack".
std::string S(const std::string& text) { return std::to_string(text.size()) + ":" + text; }

std::string manyFileSeed(int files) {
    std::string list;
    uint64_t total = 0;
    for (int i = 0; i < files; ++i) {
        // Lengths run 1000, 1037, 1074 and so on; for 20,000 files they add up to 7,419,630,000,
        // which is past 32 bits, so the sum is kept in 64.
        uint64_t length = 1000 + static_cast<uint64_t>(i) * 37;
        total += length;
        list += "d6:lengthi" + std::to_string(length) + "e4:pathl" + S("folder" + std::to_string(i % 50)) +
                S("file-" + std::to_string(i) + ".mp4") + "ee";
    }
    const uint32_t pieceLength = 262144;
    // Rounds up so that a partly filled last piece still gets its 20-byte hash: the 20,000-file
    // total needs 28,304 pieces, hence 566,080 hash bytes.
    const uint64_t pieces = (total + pieceLength - 1) / pieceLength;
    return "d8:announce" + S("http://127.0.0.1:6969/announce") + "4:infod5:filesl" + list + "e4:name" +
           S("pack") + "12:piece lengthi" + std::to_string(pieceLength) + "e6:pieces" +
           S(std::string(pieces * 20, 'p')) + "ee";
}

void BM_ParseSeedOf20000Files(benchmark::State& state) {
    const std::string bytes = manyFileSeed(20000);
    for (auto _ : state) {
        // A new object each time keeps one parse from reusing another's results; its construction
        // and SetBuffer are timed too.
        CSeed seed("bench");
        seed.SetBuffer(bytes.data(), static_cast<uint32_t>(bytes.size()));
        benchmark::DoNotOptimize(seed.Parse());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_ParseSeedOf20000Files)->Unit(benchmark::kMillisecond);

void BM_MakeSeed64MiB(benchmark::State& state) {
    // Must be a writable array, as mkdtemp replaces the X's in place.
    char folder[] = "/tmp/seedbench-XXXXXX";
    if (!mkdtemp(folder)) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string file = std::string(folder) + "/clip.mp4";
    {
        // The inner scope closes the stream, so all 64 MiB are flushed before MakeSeed reads the
        // file.
        std::ofstream out(file, std::ios::binary);
        std::string block(1 << 20, '\0');
        for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 131 % 251);
        for (int i = 0; i < 64; ++i) out << block;
    }
    const std::string base = std::string(folder) + "/clip";
    for (auto _ : state) benchmark::DoNotOptimize(MakeSeed(file, "clip.mp4", base, "", "http://t", "", ""));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * (64 << 20));
    // rmdir removes only an empty folder, so both files go first.
    unlink(file.c_str());
    unlink((base + ".torrent").c_str());
    rmdir(folder);
}
BENCHMARK(BM_MakeSeed64MiB)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

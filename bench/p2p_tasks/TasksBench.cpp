// Blocks through the scheduler, the piece check and the data file, against a plain sequential write of
// the same bytes; and the cost of building one request in the end game of a large task.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "p2p/core/EngineFolders.h"
#include "p2p/core/EngineSettings.h"
#include "p2p/core/Sha1.h"
#include "p2p/core/Task.h"
#include "p2p/core/TaskMgr.h"
#include "tests/p2p/fakes/ScriptedSwarm.h"
#include "tests/p2p/fakes/SimpleDownloadTask.h"

namespace {

constexpr uint32_t kBlock = 16384;
constexpr size_t kContentBytes = 32u << 20;

std::atomic<uint32_t> g_clock{1000};

// A scratch engine folder with the virtual tick; removed when it goes.
struct Sandbox {
    Sandbox() {
        char pattern[] = "/tmp/p2ptasks-bench-XXXXXX";
        root = std::string(mkdtemp(pattern)) + "/";
        EngineSettings settings;
        settings.tempFolder = root;
        settings.tickCount = [] { return g_clock.load(); };
        SetEngineSettings(settings);
        EngineFolders::SetDataFolder(root + "engine");
        TaskMakers makers;
        makers.linkTask = [](const uint8_t hash[20], const std::string& path) -> CTask* {
            return new SimpleDownloadTask(hash, path);
        };
        CTaskMgr::SetTaskMakers(makers);
    }
    ~Sandbox() {
        CTaskMgr::SetTaskMakers({});
        EngineFolders::Reset();
        ResetEngineSettings();
        RemoveDirectoryTree(root.c_str());
    }
    std::string root;
};

const std::vector<uint8_t>& Content() {
    static const std::vector<uint8_t> content = MakeTestContent(kContentBytes);
    return content;
}

// Four peers answering at once: every block of the content goes through request, answer, the piece's
// SHA-1 check and the data file write.
void BM_SwarmIntoDataFile(benchmark::State& state) {
    const auto pieceLength = static_cast<uint32_t>(state.range(0));
    const std::vector<uint8_t>& content = Content();
    TestSeed seed = MakeTestSeed(content, pieceLength);
    for (auto _ : state) {
        state.PauseTiming();
        auto sandbox = std::make_unique<Sandbox>();
        auto manager = std::make_unique<CTaskMgr>();
        InstallTestSeed(seed);
        manager->CreateTask(seed.hash, sandbox->root + "out.bin", 0, 0, nullptr);
        ScriptedSwarm swarm(manager.get(), seed.hash, &content, &g_clock, 1);
        for (int i = 0; i < 4; ++i) swarm.AddPeer({1, 0, 0, 0, 0, false, {}});
        swarm.AttachPeers();
        state.ResumeTiming();
        bool done = swarm.RunUntil([&] { return manager->IsTaskComplete(seed.hash) == 1; }, 100000000, 1);
        state.PauseTiming();
        if (!done) state.SkipWithError("the swarm did not finish");
        manager.reset();
        sandbox.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * (kContentBytes / kBlock)));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kContentBytes));
}
BENCHMARK(BM_SwarmIntoDataFile)->Arg(16384)->Arg(262144)->Arg(1048576)->Unit(benchmark::kMillisecond);

// The content written in order, piece by piece, to a new file; with `digest` each piece's SHA-1 is
// taken first.
void SequentialWrite(benchmark::State& state, bool digest) {
    const auto pieceLength = static_cast<size_t>(state.range(0));
    const std::vector<uint8_t>& content = Content();
    char pattern[] = "/tmp/p2ptasks-write-XXXXXX";
    std::string root = std::string(mkdtemp(pattern)) + "/";
    std::string path = root + "plain.bin";
    for (auto _ : state) {
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        for (size_t at = 0; at < content.size(); at += pieceLength) {
            size_t size = std::min(pieceLength, content.size() - at);
            if (digest) {
                uint8_t sum[20];
                Sha1Digest(content.data() + at, size, sum);
                benchmark::DoNotOptimize(sum);
            }
            if (pwrite(fd, content.data() + at, size, static_cast<off_t>(at)) != static_cast<ssize_t>(size)) {
                state.SkipWithError("write failed");
            }
        }
        close(fd);
        state.PauseTiming();
        unlink(path.c_str());
        state.ResumeTiming();
    }
    rmdir(root.c_str());
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * (kContentBytes / kBlock)));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kContentBytes));
}

// The same bytes written in order, piece by piece, to a new file: the yardstick.
void BM_SequentialWrite(benchmark::State& state) { SequentialWrite(state, false); }
BENCHMARK(BM_SequentialWrite)->Arg(16384)->Arg(262144)->Arg(1048576)->Unit(benchmark::kMillisecond);

// The same write with each piece's SHA-1 taken first: what any verifying download must do at least.
void BM_SequentialWriteWithDigest(benchmark::State& state) { SequentialWrite(state, true); }
BENCHMARK(BM_SequentialWriteWithDigest)->Arg(16384)->Arg(262144)->Arg(1048576)->Unit(benchmark::kMillisecond);

// 100,000 pieces, every one of them handed out and still missing, 50 peers holding all: each call walks
// the selection to the end game and hands out the oldest outstanding block again.
void BM_EndGameRequest(benchmark::State& state) {
    constexpr uint32_t kPieces = 100000;
    constexpr int kPeers = 50;
    Sandbox sandbox;
    auto manager = std::make_unique<CTaskMgr>();
    std::string pieces;
    for (uint32_t i = 0; i < kPieces; ++i) {
        uint8_t digest[20];
        Sha1Digest(&i, sizeof(i), digest);
        pieces.append(reinterpret_cast<const char*>(digest), 20);
    }
    TestSeed seed;
    seed.bytes = "d8:announce10:http://t/a4:infod6:lengthi" + std::to_string(uint64_t{kPieces} * kBlock) +
                 "e4:name5:x.mkv12:piece lengthi16384e6:pieces" + std::to_string(pieces.size()) + ":" + pieces +
                 "ee";
    Sha1Digest(pieces.data(), pieces.size(), seed.hash);
    InstallTestSeed(seed);
    manager->CreateTask(seed.hash, sandbox.root + "big.mkv", 0, 0, nullptr);
    AutoPtr<CTask> task = manager->GetTask(seed.hash);
    std::vector<PeerKey> keys;
    std::vector<uint8_t> all(task->GetState() ? (kPieces + 7) / 8 : 0, 0xFF);
    for (int n = 0; n < kPeers; ++n) {
        PeerKey key{0x0100007Fu + (static_cast<uint32_t>(n) << 24), static_cast<uint16_t>(9000 + n),
                    static_cast<uint32_t>(n)};
        manager->AddPeer(seed.hash, key, key.address, key.port, true, 0, PEER_LINK_TCP, nullptr);
        manager->SetPeerBitField(seed.hash, key, all.data(), static_cast<uint32_t>(all.size()));
        manager->SetPeerStatus(seed.hash, key, PEER_READY);
        keys.push_back(key);
    }
    // Hand out every piece once (one block each).
    uint8_t message[17];
    for (uint32_t i = 0; i < kPieces; ++i) {
        const PeerKey& key = keys[i % kPeers];
        if (manager->GetPeerRequest(seed.hash, key, message) != 0) {
            state.SkipWithError("set-up request refused");
            return;
        }
        uint32_t index = static_cast<uint32_t>(message[5]) << 24 | static_cast<uint32_t>(message[6]) << 16 |
                         static_cast<uint32_t>(message[7]) << 8 | message[8];
        task->RemovePeerRequest(key, index, 0);
    }
    size_t n = 0;
    for (auto _ : state) {
        const PeerKey& key = keys[n++ % kPeers];
        int result = manager->GetPeerRequest(seed.hash, key, message);
        benchmark::DoNotOptimize(result);
        uint32_t index = static_cast<uint32_t>(message[5]) << 24 | static_cast<uint32_t>(message[6]) << 16 |
                         static_cast<uint32_t>(message[7]) << 8 | message[8];
        task->RemovePeerRequest(key, index, 0);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    task.Reset();
    manager.reset();
}
BENCHMARK(BM_EndGameRequest)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

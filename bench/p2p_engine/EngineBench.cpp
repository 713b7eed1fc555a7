// Start-up over 1,000 stored tasks (seeds of 1 GiB files in 1 MiB pieces, half of them partial) to a ready
// facade; and ReadFile of 32 KiB and 256 KiB through the facade while pieces are written, against pread on
// an open descriptor, with the p99 latency while the time-out sweep and the task list run beside it.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "p2p/core/DbTaskConfig.h"
#include "p2p/core/EngineFolders.h"
#include "p2p/core/EngineSettings.h"
#include "p2p/core/InitApp.h"
#include "p2p/core/Mem.h"
#include "p2p/core/Sha1.h"
#include "p2p/core/TaskMgr.h"
#include "p2p/core/VexoNet.h"
#include "p2p/core/VexoNetRecords.h"
#include "tests/p2p/fakes/SimpleDownloadTask.h"

namespace {

constexpr uint64_t kFileBytes = 1ull << 30;
constexpr uint32_t kPieceBytes = 1u << 20;
// Comes to 1,024 pieces per file, so one stored state covers 1,024 bits.
constexpr uint32_t kPieces = static_cast<uint32_t>(kFileBytes / kPieceBytes);

// Points the engine at a private folder for the lifetime of the object. It has to be created
// before anything that uses the engine and destroyed after it, since the destructor resets the
// settings and then deletes the tree.
struct Sandbox {
    Sandbox() {
        char pattern[] = "/tmp/p2pengine-bench-XXXXXX";
        root = std::string(mkdtemp(pattern)) + "/";
        EngineSettings settings;
        settings.tempFolder = root + "tmp/";
        settings.homeFolder = root + "home/";
        settings.localAddress = 0x0100007Fu;
        settings.resolver = [](const std::string&) { return 0x0100007Fu; };
        SetEngineSettings(settings);
        EngineFolders::SetDataFolder(root + "engine");
        // sparseFile and fopen create files but not folders, so the media folder has to exist
        // before any task is stored.
        CreateDirectoryPath(EngineFolders::MediaPath().c_str());
    }
    ~Sandbox() {
        EngineFolders::Reset();
        ResetEngineSettings();
        RemoveDirectoryTree(root.c_str());
    }
    std::string root;
};

void sparseFile(const std::string& path, uint64_t size) {
    int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    if (fd >= 0) {
        // Growing the file by ftruncate writes no data, so a thousand files of 1 GiB take up
        // hardly any disk space on a file system with sparse files.
        if (ftruncate(fd, static_cast<off_t>(size)) != 0) {
        }
        close(fd);
    }
}

// Stores 1,000 own-link tasks: even ones complete (final data file, seed, full state), odd ones half done
// (temporary data file, seed, state with every other piece).
void storeTasks(const std::string& media) {
    CDbTaskConfig* db = CDbTaskConfig::Instance();
    db->OpenDataBase(EngineFolders::TaskDbPath());
    // Groups the thousand task rows into one batch that EndBatch closes.
    db->BeginBatch();
    for (int n = 0; n < 1000; ++n) {
        std::string pieces(kPieces * 20, '\0');
        for (uint32_t i = 0; i < kPieces; ++i) {
            // Makes each piece hash unique across all tasks: the step of 4,096 leaves room for the
            // 1,024 pieces of a task, so task 1, piece 5 gets 4,101. Without it the tasks would
            // share one hash and collide.
            uint32_t tag = static_cast<uint32_t>(n) * 4096 + i;
            memcpy(&pieces[i * 20], &tag, 4);
        }
        std::string name = "movie" + std::to_string(n) + ".mp4";
        // In bencoding a string carries its byte length in front, so the lengths are taken from
        // the strings themselves: movie7.mp4 is written as 10:movie7.mp4. Dictionary keys have to
        // stay in sorted order.
        std::string info = "d6:lengthi" + std::to_string(kFileBytes) + "e4:name" + std::to_string(name.size()) + ":" +
                           name + "12:piece lengthi" + std::to_string(kPieceBytes) + "e6:pieces" +
                           std::to_string(pieces.size()) + ":" + pieces + "e";
        std::string seed = "d8:announce20:http://t.test/annnce4:info" + info + "e";
        TaskCfg row;
        // This hash is the task's identity throughout: the seed file, the state file and the
        // database row all use it. They have to agree for the engine to see one task.
        Sha1Digest(reinterpret_cast<const uint8_t*>(pieces.data()), pieces.size(), row.hash.bytes);
        std::string hex = HashToHex(row.hash.bytes);
        WriteFileAtomically(EngineFolders::TorrentPath() + hex + ".torrent", seed.data(), seed.size());
        bool complete = n % 2 == 0;
        CMem state(hex);
        state.Init(kFileBytes, kPieceBytes);
        for (uint32_t i = 0; i < kPieces; ++i) {
            // An odd task gets pieces 0, 2, 4 and so on, 512 of 1,024, and its downloaded length
            // is raised to match, 512 MiB.
            if (complete || i % 2 == 0) {
                state.SetPiece(i);
                state.SetDownLength(kPieceBytes);
            }
        }
        state.WriteMemFile();
        sparseFile(media + name + (complete ? "" : ".!mv"), kFileBytes);
        // The row holds the final name even for a partial task, whose file on disk has the extra
        // suffix.
        row.filePath = media + name;
        row.type = TASK_TYPE_LINK;
        row.status = RUNNING;
        row.makeTime = 1700000000;
        db->AddTask(row);
    }
    db->EndBatch();
    // Lets go of the database here, so the timed start has to open it and load the tasks itself.
    CDbTaskConfig::FreeInstance();
}

void BM_StartWithStoredTasks(benchmark::State& state) {
    Sandbox sandbox;
    storeTasks(EngineFolders::MediaPath());
    for (auto _ : state) {
        IVexoNet* net = nullptr;
        auto start = std::chrono::steady_clock::now();
        CVexoNet::Create(&net, (sandbox.root + "engine").c_str(), nullptr);
        auto ready = std::chrono::steady_clock::now();
        // Under UseManualTime this value is the iteration's time, so the query and the release
        // below are left out of it.
        state.SetIterationTime(std::chrono::duration<double>(ready - start).count());
        uint32_t size = 0, count = 0;
        net->QueryTaskInfo(nullptr, &size, &count);
        state.counters["tasks"] = count;
        CVexoNet::Release(net);
    }
}
BENCHMARK(BM_StartWithStoredTasks)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// One complete 64 MiB task to read, and 200 more tasks for the list and the sweep beside the reads.
struct ReadSetup {
    // The data file, the seed and the full state are written before the facade is created, so that
    // it can find read.mp4 complete on disk. The other links come afterwards and have no data
    // behind them.
    ReadSetup() {
        content = MakeTestContent(64u << 20, 5);
        TestSeed seed = MakeTestSeed(content, 1u << 20, "read.mp4");
        hex = HashToHex(seed.hash);
        std::string media = EngineFolders::MediaPath();
        FILE* out = fopen((media + "read.mp4").c_str(), "wb");
        fwrite(content.data(), 1, content.size(), out);
        fclose(out);
        InstallTestSeed(seed);
        CMem full(hex);
        full.InitFull(content.size(), 1u << 20);
        full.WriteMemFile();
        CVexoNet::Create(&net, (EngineFolders::CurrentRoot()).c_str(), nullptr);
        char out40[41];
        std::string link = "vexo://" + std::to_string(content.size()) + "|" + hex + "|read.mp4|";
        net->CreateTask(link.c_str(), out40, "", 2);
        for (int n = 0; n < 200; ++n) {
            // Eight hex digits and 32 zeros make a 40-digit hash, with one more byte for the
            // terminator. Starting at n + 1 gives 00000001 to 000000C8, 200 different tasks.
            char text[41];
            snprintf(text, sizeof text, "%08X00000000000000000000000000000000", n + 1);
            std::string other = "vexo://" + std::to_string(1u << 30) + "|" + text + "|o" + std::to_string(n) + ".mp4|";
            net->CreateTask(other.c_str(), out40, "", 2);
        }
        fd = open((media + "read.mp4").c_str(), O_RDONLY);
    }
    ~ReadSetup() {
        close(fd);
        CVexoNet::Release(net);
    }
    std::vector<uint8_t> content;
    std::string hex;
    IVexoNet* net = nullptr;
    int fd = -1;
};

void readBench(benchmark::State& state, bool facade) {
    // The order of declaration matters: the setup is destroyed first, so the facade is released
    // while its folders still exist.
    Sandbox sandbox;
    ReadSetup setup;
    const auto length = static_cast<int32_t>(state.range(0));
    std::vector<uint8_t> buffer(static_cast<size_t>(length));
    std::atomic<bool> stop{false};
    // Beside the reads: another task's pieces written, the time-out sweep and the facade's task list.
    std::thread writer([&] {
        std::vector<uint8_t> piece(1u << 20, 7);
        // Room for 201 entries: the task being read and the 200 others.
        std::vector<uint8_t> list(201 * sizeof(TASKINFO));
        uint8_t other[20];
        HexToHash("0000000100000000000000000000000000000000", other);
        while (!stop.load()) {
            CTaskMgr::Instance()->CheckPieceTimeouts();
            uint32_t size = static_cast<uint32_t>(list.size()), count = 0;
            setup.net->QueryTaskInfo(reinterpret_cast<TASKINFO*>(list.data()), &size, &count);
            int scratch = open((sandbox.root + "scratch").c_str(), O_CREAT | O_WRONLY, 0644);
            // Writes to a scratch file at offset 0 each time, so the disk stays busy without the
            // file growing.
            if (pwrite(scratch, piece.data(), piece.size(), 0) < 0) break;
            close(scratch);
        }
    });
    std::vector<double> latencies;
    uint64_t position = 0;
    for (auto _ : state) {
        auto begin = std::chrono::steady_clock::now();
        if (facade) {
            int32_t got = 0;
            setup.net->ReadFile(setup.hex.c_str(), 0, buffer.data(), static_cast<int64_t>(position), length, &got);
        } else {
            if (pread(setup.fd, buffer.data(), static_cast<size_t>(length), static_cast<off_t>(position)) < 0) break;
        }
        latencies.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - begin).count());
        // Jumps seven lengths ahead so that consecutive reads are not adjacent, and wraps early
        // enough for a whole read to fit. With 32 KiB reads, position 66,977,792 is followed by
        // 67,207,168 % 67,076,096 = 131,072.
        position = (position + static_cast<uint64_t>(length) * 7) % (setup.content.size() - static_cast<uint64_t>(length));
    }
    // The thread uses the facade and the sandbox path, so it has to be joined before either is
    // destroyed.
    stop = true;
    writer.join();
    std::sort(latencies.begin(), latencies.end());
    // Takes the value at 99 % of the sorted list: index 990 of 1,000 samples. The index stays
    // below the size, and with fewer than 101 samples it is the largest value.
    if (!latencies.empty()) state.counters["p99_us"] = latencies[latencies.size() * 99 / 100];
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * length);
}

void BM_ReadFileFacade(benchmark::State& state) { readBench(state, true); }
void BM_ReadFilePread(benchmark::State& state) { readBench(state, false); }
BENCHMARK(BM_ReadFileFacade)->Arg(32 << 10)->Arg(256 << 10);
BENCHMARK(BM_ReadFilePread)->Arg(32 << 10)->Arg(256 << 10);

}  // namespace

BENCHMARK_MAIN();

/*
 * Exercises how a download task is set up from leftover files and how written pieces reach the
 * disk. Each test builds content in memory, derives a seed from it and places that seed in the
 * seeds folder. It then creates the task through CTaskMgr, which answers with a result code. The
 * set-up table varies the data, temporary, seed and state files and checks which survive. The
 * other tests write pieces through the task and read them back through CTaskMgr or straight from
 * disk. The seed has to be in place before the create call, because set-up decides from what it
 * finds there.
 */
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "p2p/core/DbTaskConfig.h"
#include "p2p/core/DownLoadTask.h"
#include "p2p/core/EngineFolders.h"
#include "p2p/core/EngineStatus.h"
#include "p2p/core/Mem.h"
#include "p2p/core/ShareTaskMgr.h"
#include "p2p/core/TaskMgr.h"
#include "p2p/core/VexoFile.h"
#include "p2p/core/VexoNetRecords.h"
#include "p2p/httpserver/TaskMgrSource.h"
#include "tests/p2p/engine/EngineFixture.h"

namespace {

constexpr uint32_t kPiece = 16384;

// Wrong is a well-formed seed of other content stored under the expected hash's name, while Broken
// is cut off in the middle and cannot be parsed.
enum class Seed { None, Right, Wrong, Broken };
// ZeroBytes: the empty file a set-up task leaves until its first piece is written.
enum class State { None, ZeroBytes, Empty, Partial, Complete };
enum class Data { None, Right, WrongSize, WrongBytes };

// One row describes the files present beforehand, the arguments of the create call, and the result
// and files expected afterwards. A new field has to be added at the same position in each row of
// kSetupCases, since the rows are initialised by position.
struct SetupCase {
    const char* name;
    bool playOnly;
    Data d;
    bool t;
    Seed s;
    State m;
    // Passed straight to CreateTask; the row names pair 0 with creating a task and 1 with loading
    // one.
    int mode;
    int minValue;  // with enabledeltask set when above 0
    // Zero or above means a task is registered afterwards, and a negative value means none is; the
    // test body checks HasTask against this rule.
    int result;
    // Files left afterwards: D, T, S, M; and whether D was queued for sharing.
    bool leftD, leftT, leftS, leftM, queued;
};

// Content of 11 pieces: one piece present is 9 %.
std::vector<uint8_t> Content() { return MakeTestContent(10 * kPiece + 5000, 3); }

class DownLoadSetup : public EngineFixture, public ::testing::WithParamInterface<SetupCase> {};

// Puts the row's files on disk, makes a single CreateTask call, then compares the result, the
// surviving files and the sharing queue with the row. The seed and state names come from the hash
// of the right seed, even where the seed written there is another one, so a wrong seed is found by
// name and has to be recognised by its content.
TEST_P(DownLoadSetup, DecidesFromWhatIsOnDisk) {
    const SetupCase& c = GetParam();
    std::vector<uint8_t> content = Content();
    TestSeed seed = MakeTestSeed(content, kPiece);
    std::string hex = HashToHex(seed.hash);
    std::string D = Media("movie.mp4"), T = D + ".!mv", S = Seeds(hex + ".torrent"), M = Seeds(hex + ".mem");
    if (c.s == Seed::Right) WriteText(S, seed.bytes);
    // Length and piece size match the right seed, so the difference lies in the piece hashes and
    // therefore in the info hash.
    if (c.s == Seed::Wrong) WriteText(S, MakeTestSeed(MakeTestContent(content.size(), 9), kPiece).bytes);
    if (c.s == Seed::Broken) WriteText(S, "d8:announce");
    std::vector<uint32_t> all;
    // Has to match the piece count of Content(): 10 full pieces of 16384 bytes plus one of 5000.
    // With fewer indexes the Complete state would not be complete.
    for (uint32_t i = 0; i < 11; ++i) all.push_back(i);
    if (c.m == State::ZeroBytes) WriteBytes(M, {});
    if (c.m == State::Empty) WriteState(hex, content.size(), kPiece, {});
    // Piece 0 is 16384 of 168840 bytes, about 9.7 %, which counts as 9. That is why the rows with
    // a minimum of 10 delete and the row with 9 resumes.
    if (c.m == State::Partial) WriteState(hex, content.size(), kPiece, {0});
    if (c.m == State::Complete) WriteState(hex, content.size(), kPiece, all);
    if (c.d == Data::Right) WriteBytes(D, content);
    if (c.d == Data::WrongSize) WriteBytes(D, std::vector<uint8_t>(content.begin(), content.end() - 1));
    if (c.d == Data::WrongBytes) WriteBytes(D, MakeTestContent(content.size(), 11));
    // The temporary file holds exactly piece 0, so it agrees with the Partial state and a resume
    // has real data behind it.
    if (c.t) WriteBytes(T, std::vector<uint8_t>(content.begin(), content.begin() + kPiece));
    if (c.minValue > 0) SetMinValue(1, c.minValue);

    TaskCfg row;
    row.filePath = D;
    memcpy(row.hash.bytes, seed.hash, 20);
    row.type = TASK_TYPE_LINK;
    row.status = RUNNING;
    row.flags = c.playOnly ? TASK_FLAG_PLAY_ONLY : 0;
    int result = CTaskMgr::Instance()->CreateTask(seed.hash, D, c.mode, 0, &row);

    EXPECT_EQ(result, c.result);
    EXPECT_EQ(CTaskMgr::Instance()->HasTask(seed.hash), result >= 0 ? 1 : 0);
    EXPECT_EQ(Exists(D), c.leftD) << "D";
    EXPECT_EQ(Exists(T), c.leftT) << "T";
    EXPECT_EQ(Exists(S), c.leftS) << "S";
    EXPECT_EQ(Exists(M), c.leftM) << "M";
    // An absolute count works here because the fixture frees the sharing manager after each test,
    // so nothing queued by an earlier row is left over.
    EXPECT_EQ(CShareTaskMgr::Instance()->QueuedCount(), c.queued ? 1u : 0u);
    if (c.leftD) {
        long long size = static_cast<long long>(content.size());
        // A kept file must also keep its length: the WrongSize file stays one byte short and is
        // neither extended nor rewritten.
        EXPECT_EQ(SizeOf(D), c.d == Data::WrongSize ? size - 1 : size);
    }
}

// Outside the play-only row, a finished file on disk is never deleted, whatever the seed or state
// says. If it cannot be taken as complete, mode 0 answers -2 and leaves it unqueued, while mode 1
// answers -1 and queues it for sharing. For example, WrongSize with a right seed and Complete
// state gives -2 on create and -1 plus queued on load. A result of 1 needs the right file and the
// right seed, with a state that is complete or missing; a missing one is rebuilt from the data.
const SetupCase kSetupCases[] = {
    // name, playOnly, D, T, S, M, mode, min, result, D, T, S, M, queued
    {"PlayOnlyReloadDeletesAll", true, Data::Right, true, Seed::Right, State::Partial, 1, 0, -1, false, false, false, false, false},
    {"NothingOnDiskResets", false, Data::None, false, Seed::None, State::Partial, 1, 0, 0, false, false, false, false, false},
    {"SeedHashWrongDiscards", false, Data::None, false, Seed::Wrong, State::Empty, 1, 0, -1, false, false, false, false, false},
    {"SeedRightFreshStarts", false, Data::None, false, Seed::Right, State::None, 0, 0, 0, false, false, true, true, false},
    {"StateAheadOfMissingDataResetsOnCreate", false, Data::None, false, Seed::Right, State::Partial, 0, 0, 0, false, false, true, false, false},
    {"StateAheadOfMissingDataDiscardsOnLoad", false, Data::None, false, Seed::Right, State::Partial, 1, 0, -1, false, false, false, false, false},
    {"BrokenSeedResetsOnCreate", false, Data::None, false, Seed::Broken, State::Empty, 0, 0, 0, false, false, false, false, false},
    {"BrokenSeedDiscardsOnLoad", false, Data::None, false, Seed::Broken, State::Empty, 1, 0, -1, false, false, false, false, false},
    {"TempWithoutSeedOnCreateIsInTheWay", false, Data::None, true, Seed::None, State::None, 0, 0, -2, false, true, false, false, false},
    {"TempWithoutSeedOnLoadResets", false, Data::None, true, Seed::None, State::Partial, 1, 0, 0, false, false, false, false, false},
    {"BelowMinimumDeletes", false, Data::None, true, Seed::Right, State::Partial, 1, 10, -1, false, false, false, false, false},
    {"BelowMinimumDeletesOnCreateToo", false, Data::None, true, Seed::Right, State::Partial, 0, 10, -1, false, false, false, false, false},
    {"AtMinimumResumes", false, Data::None, true, Seed::Right, State::Partial, 1, 9, 0, false, true, true, true, false},
    {"ResumesFromTempAndState", false, Data::None, true, Seed::Right, State::Partial, 1, 0, 0, false, true, true, true, false},
    {"TempWithoutStateResets", false, Data::None, true, Seed::Right, State::None, 1, 0, 0, false, false, false, false, false},
    {"RestartBeforeTheFirstPieceResumes", false, Data::None, true, Seed::Right, State::ZeroBytes, 1, 0, 0, false, true, true, true, false},
    {"TempWithWrongSeedResets", false, Data::None, true, Seed::Wrong, State::Partial, 1, 0, 0, false, false, false, false, false},
    {"TempWithBrokenSeedResets", false, Data::None, true, Seed::Broken, State::Partial, 1, 0, 0, false, false, false, false, false},
    {"FileInTheWayOnCreate", false, Data::Right, false, Seed::None, State::None, 0, 0, -2, true, false, false, false, false},
    {"FileWithoutSeedOnLoadIsShared", false, Data::Right, false, Seed::None, State::Partial, 1, 0, -1, true, false, false, false, true},
    {"WrongSizeKeepsFileOnCreate", false, Data::WrongSize, false, Seed::Right, State::Complete, 0, 0, -2, true, false, false, false, false},
    {"WrongSizeKeepsFileOnLoad", false, Data::WrongSize, false, Seed::Right, State::Complete, 1, 0, -1, true, false, false, false, true},
    {"WrongSeedKeepsFile", false, Data::Right, false, Seed::Wrong, State::Complete, 1, 0, -1, true, false, false, false, true},
    {"IncompleteStateSharesFile", false, Data::Right, false, Seed::Right, State::Partial, 1, 0, -1, true, false, true, false, true},
    {"CompleteLoads", false, Data::Right, false, Seed::Right, State::Complete, 1, 0, 1, true, false, true, true, false},
    {"LostStateRebuiltFromGoodData", false, Data::Right, false, Seed::Right, State::None, 1, 0, 1, true, false, true, true, false},
    {"LostStateBadDataKeepsFileOnCreate", false, Data::WrongBytes, false, Seed::Right, State::None, 0, 0, -2, true, false, false, false, false},
    {"BrokenSeedKeepsFile", false, Data::Right, false, Seed::Broken, State::Complete, 1, 0, -1, true, false, false, false, true},
};

// The row name becomes part of the test name, so it must be unique in the table and consist of
// letters, digits and underscores, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(Cases, DownLoadSetup, ::testing::ValuesIn(kSetupCases),
                         [](const auto& info) { return std::string(info.param.name); });

using DownLoadTaskTest = EngineFixture;

TEST_F(DownLoadTaskTest, CompleteLoadUsesFinalNamesAndReadsData) {
    std::vector<uint8_t> content = Content();
    TestSeed seed = MakeTestSeed(content, kPiece);
    std::string hex = HashToHex(seed.hash);
    WriteText(Seeds(hex + ".torrent"), seed.bytes);
    WriteBytes(Media("movie.mp4"), content);
    // Lost state: the data is verified and the full state written again.
    ASSERT_EQ(CTaskMgr::Instance()->CreateTask(seed.hash, Media("movie.mp4"), 0, 0, nullptr), 1);
    EXPECT_TRUE(Exists(Seeds(hex + ".mem")));
    AutoPtr<CTask> task = CTaskMgr::Instance()->GetTask(seed.hash);
    EXPECT_EQ(task->DataFile(0)->GetPath(), Media("movie.mp4"));
    uint8_t buffer[16384];
    uint64_t end = content.size();
    // The request asks for 16384 bytes but starts 100 before the end, so the read is cut to the
    // 100 that exist instead of failing.
    EXPECT_EQ(CTaskMgr::Instance()->ReadData(seed.hash, buffer, sizeof buffer, end - 100, 0), 100);
    EXPECT_EQ(memcmp(buffer, content.data() + end - 100, 100), 0);
    // Starting exactly at the end is out of range and gives -2, which a caller can tell apart from
    // the 0 returned for data not downloaded yet.
    EXPECT_EQ(CTaskMgr::Instance()->ReadData(seed.hash, buffer, sizeof buffer, end, 0), -2);
}

TEST_F(DownLoadTaskTest, WritesCountOnceCompleteOnceAndReportOnce) {
    static std::atomic<int> completions{0};
    static std::string reported;
    // The counter and text are static so that the callback can use them without capturing; the
    // counter therefore outlives the test and is reset for repeated runs.
    completions = 0;
    SetEngineStatusCallback([](int event, int code, const char* text) {
        if (event == 1 && code == 0) {
            ++completions;
            reported = text;
        }
    });
    std::vector<uint8_t> content = MakeTestContent(3 * kPiece + 10, 5);
    TestSeed seed = MakeTestSeed(content, kPiece);
    ASSERT_TRUE(InstallTestSeed(seed));
    ASSERT_EQ(CTaskMgr::Instance()->CreateTask(seed.hash, Media("clip.mp4"), 0, 0, nullptr), 0);
    AutoPtr<CTask> task = CTaskMgr::Instance()->GetTask(seed.hash);
    uint8_t buffer[100];
    // A range over a missing piece is not readable yet.
    EXPECT_EQ(CTaskMgr::Instance()->ReadData(seed.hash, buffer, 100, kPiece - 50, 0), 0);
    // Writing the same piece again still returns its full length, but the downloaded totals
    // checked below grow once, so a duplicate cannot push a task to completion early.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(task->WriteData(content.data() + kPiece, kPiece, 1, 0), static_cast<int32_t>(kPiece));
    }
    EXPECT_EQ(task->GetState()->GetDownloaded(), kPiece);
    EXPECT_EQ(task->GetDownloadedBytes(), kPiece);
    // The range covers the last 50 bytes of piece 0 and the first 50 of piece 1. Piece 0 is still
    // missing, so nothing is returned, not even the half that is present.
    EXPECT_EQ(CTaskMgr::Instance()->ReadData(seed.hash, buffer, 100, kPiece - 50, 0), 0);
    task->WriteData(content.data(), kPiece, 0, 0);
    task->WriteData(content.data() + 2 * kPiece, kPiece, 2, 0);
    EXPECT_TRUE(Exists(Media("clip.mp4.!mv")));
    EXPECT_EQ(completions.load(), 0);
    // The last piece has only 10 bytes and brings the total to 49162. The repeated write comes
    // after completion and must not report a second time.
    task->WriteData(content.data() + 3 * kPiece, 10, 3, 0);
    task->WriteData(content.data() + 3 * kPiece, 10, 3, 0);
    EXPECT_EQ(completions.load(), 1);
    EXPECT_EQ(reported, HashToHex(seed.hash));
    EXPECT_FALSE(Exists(Media("clip.mp4.!mv")));
    EXPECT_EQ(ReadBytes(Media("clip.mp4")), content);
    EXPECT_TRUE(services->log->Contains("MsgPool.NotifyTaskComplete " + HashToHex(seed.hash)));
    EXPECT_EQ(task->GetState()->GetDownloaded(), content.size());
}

// Whoever watches a download end acts on the first word that it is complete: the task's record (what the
// facade and the task list give) or the local media server's question. At that moment the file is whole
// under its final name and the stored state says complete. A watcher asks without pause while the last
// piece is written, over many downloads, each asking one of the two.
TEST_F(DownLoadTaskTest, ATaskSaysCompleteOnlyWithItsFileAndStateInPlace) {
    CTaskMgrSource mediaServer;
    for (int round = 0; round < 40; ++round) {
        const bool askRecord = round % 2 == 0;
        SCOPED_TRACE(std::string(askRecord ? "task record" : "media server") + ", download " +
                     std::to_string(round));
        // A different content number per round gives each download its own bytes and hash, so a
        // round does not run into the task that the previous one left registered.
        std::vector<uint8_t> content = MakeTestContent(4 * kPiece + 10, 40 + static_cast<uint32_t>(round));
        TestSeed seed = MakeTestSeed(content, kPiece);
        ASSERT_TRUE(InstallTestSeed(seed));
        const std::string path = Media("take" + std::to_string(round) + ".bin");
        ASSERT_EQ(CTaskMgr::Instance()->CreateTask(seed.hash, path, 0, 0, nullptr), 0);
        AutoPtr<CTask> task = CTaskMgr::Instance()->GetTask(seed.hash);
        for (uint32_t i = 0; i < 4; ++i) {
            ASSERT_EQ(task->WriteData(content.data() + i * kPiece, kPiece, i, 0),
                      static_cast<int32_t>(kPiece));
        }
        auto saysComplete = [&] {
            if (!askRecord) return mediaServer.IsTaskComplete(seed.hash);
            TASKINFO info;
            CTaskMgr::Instance()->FillTaskInfo(seed.hash, &info);
            // The present byte count comes as two 32-bit halves; complete means that the joined
            // value equals the content length, here 65546.
            return ((static_cast<uint64_t>(info.presentHigh) << 32) | info.presentLow) == content.size();
        };

        std::atomic<bool> watching{false};
        // This text stays if the watcher runs into its deadline, so a task that never reports
        // completion fails the comparison below instead of hanging the test.
        std::string found = "never said complete";
        std::thread watcher([&] {
            auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (std::chrono::steady_clock::now() < deadline) {
                // Set before the first question, so the main thread holds back the last piece
                // until the watcher is running. The loop does not sleep, because a pause could
                // miss the short moment between the report and the rename or state write.
                watching = true;
                if (!saysComplete()) continue;
                // A separate CMem reads the stored state by name, so the check does not rest on
                // what the task object holds in memory.
                CMem stored(HashToHex(seed.hash));
                if (Exists(path + ".!mv")) {
                    found = "the data still under its temporary name";
                } else if (ReadBytes(path) != content) {
                    found = "no whole file under the final name";
                } else if (stored.Init(content.size(), kPiece) != 1 || stored.IsComplete() != 1) {
                    found = "a stored state that is not complete";
                } else {
                    found = "file and state in place";
                }
                return;
            }
        });
        while (!watching) std::this_thread::yield();
        // Only this write can complete the download: 4 full pieces are already present and these
        // 10 bytes are the rest.
        EXPECT_EQ(task->WriteData(content.data() + 4 * kPiece, 10, 4, 0), 10);
        // The watcher writes the plain string found, so it may be read only after the join.
        watcher.join();
        EXPECT_EQ(found, "file and state in place");
    }
}

TEST_F(DownLoadTaskTest, PieceStraddlingTwoFilesGoesIntoBoth) {
    std::vector<uint8_t> content = MakeTestContent(4 * kPiece, 8);
    // File a.bin ends 100 bytes into piece 1.
    MultiSeed seed = MakeMultiFileSeed(content, kPiece, "album",
                                       {{"a.bin", kPiece + 100}, {"sub/b.bin", 3 * kPiece - 100}});
    WriteText(Seeds("album.torrent"), seed.bytes);
    uint8_t hash[20];
    std::string folder = EngineFolders::MediaPath();
    ASSERT_EQ(CTaskMgr::Instance()->CreateTaskFromSeedFile("album.torrent", folder, hash, 0, nullptr), 0);
    EXPECT_EQ(memcmp(hash, seed.infoHash, 20), 0);
    AutoPtr<CTask> task = CTaskMgr::Instance()->GetTask(hash);
    ASSERT_EQ(task->DataFileCount(), 2u);
    for (uint32_t i = 0; i < 4; ++i) task->WriteData(content.data() + i * kPiece, kPiece, i, 0);
    // The files lie under a folder named after the seed. The split is 16484 bytes for a.bin and
    // 49052 for sub/b.bin, with piece 1 giving its first 100 bytes to a.bin and the other 16284 to
    // b.bin.
    std::vector<uint8_t> a = ReadBytes(folder + "album/a.bin"), b = ReadBytes(folder + "album/sub/b.bin");
    EXPECT_EQ(a, std::vector<uint8_t>(content.begin(), content.begin() + kPiece + 100));
    EXPECT_EQ(b, std::vector<uint8_t>(content.begin() + kPiece + 100, content.end()));
    std::vector<uint8_t> back(300);
    // Reading is checked across the same border: 100 bytes come from the end of a.bin and 200 from
    // the start of b.bin.
    EXPECT_EQ(CTaskMgr::Instance()->ReadData(hash, back.data(), 300, kPiece, 0), 300);
    EXPECT_EQ(back, std::vector<uint8_t>(content.begin() + kPiece, content.begin() + kPiece + 300));
}

TEST_F(DownLoadTaskTest, PositionsAboveFourGiBAddressTheRightFile) {
    constexpr uint32_t piece = 4u << 20;
    const uint64_t first = 3ull << 30, second = 3ull << 30;
    // Hashing 6 GiB would be far too slow, so the piece hashes are filler. The write below does
    // not match them and is still expected to return its full length.
    MultiSeed seed = MakeSparseSeed(first + second, piece, "big", {{"one.bin", first}, {"two.bin", second}});
    WriteText(Seeds("big.torrent"), seed.bytes);
    uint8_t hash[20];
    std::string folder = EngineFolders::MediaPath();
    ASSERT_EQ(CTaskMgr::Instance()->CreateTaskFromSeedFile("big.torrent", folder, hash, 0, nullptr), 0);
    AutoPtr<CTask> task = CTaskMgr::Instance()->GetTask(hash);
    // Piece 1100 starts at 4.3 GiB: 1.3 GiB into the second file.
    const uint32_t index = 1100;
    std::vector<uint8_t> data = MakeTestContent(piece, 4);
    ASSERT_EQ(task->WriteData(data.data(), piece, index, 0), static_cast<int32_t>(piece));
    // Piece 1100 starts at byte 4613734400, which is 1392508928 into two.bin. Cut to 32 bits the
    // start would be 318767104, inside one.bin, so the cast before the multiplication matters and
    // the test would notice such a cut in the engine.
    uint64_t inSecond = static_cast<uint64_t>(index) * piece - first;
    int fd = open((folder + "big/two.bin.!mv").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    std::vector<uint8_t> disk(64);
    ASSERT_EQ(pread(fd, disk.data(), disk.size(), static_cast<off_t>(inSecond)), 64);
    close(fd);
    EXPECT_EQ(disk, std::vector<uint8_t>(data.begin(), data.begin() + 64));
    std::vector<uint8_t> back(64);
    EXPECT_EQ(CTaskMgr::Instance()->ReadData(hash, back.data(), 64, static_cast<uint64_t>(index) * piece + 1000, 0), 64);
    EXPECT_EQ(back, std::vector<uint8_t>(data.begin() + 1000, data.begin() + 1064));
}

TEST_F(DownLoadTaskTest, SeedFileSetUp) {
    std::vector<uint8_t> content = MakeTestContent(2 * kPiece, 2);
    std::string folder = EngineFolders::MediaPath();
    uint8_t hash[20] = {1};
    WriteText(Seeds("broken.torrent"), "d4:info");
    EXPECT_EQ(CTaskMgr::Instance()->CreateTaskFromSeedFile("broken.torrent", folder, hash, 0, nullptr), -1);
    // A seed that names the own tracker is refused during set-up and leaves no task behind.
    MultiSeed own = MakeMultiFileSeed(content, kPiece, "own", {}, "http://t.vexo.net:80/announce");
    WriteText(Seeds("own.torrent"), own.bytes);
    size_t before = CTaskMgr::Instance()->GetTaskCount();
    EXPECT_EQ(CTaskMgr::Instance()->CreateTaskFromSeedFile("own.torrent", folder, hash, 0, nullptr), -1);
    EXPECT_EQ(CTaskMgr::Instance()->GetTaskCount(), before);
    EXPECT_EQ(CTaskMgr::Instance()->HasTask(own.infoHash), 0);

    // An empty file list makes a single-file seed, so its name is the file name itself and no
    // folder is created.
    MultiSeed seed = MakeMultiFileSeed(content, kPiece, "movie.mkv", {});
    WriteText(Seeds("movie.torrent"), seed.bytes);
    ASSERT_EQ(CTaskMgr::Instance()->CreateTaskFromSeedFile("movie.torrent", folder, hash, 0, nullptr), 0);
    // Creating a task that already exists gives 2, which is neither a failure nor a fresh set-up.
    EXPECT_EQ(CTaskMgr::Instance()->CreateTaskFromSeedFile("movie.torrent", folder, hash, 0, nullptr), 2);
    AutoPtr<CTask> task = CTaskMgr::Instance()->GetTask(seed.infoHash);
    ASSERT_TRUE(task);
    task->WriteData(content.data(), kPiece, 0, 0);
    task->WriteData(content.data() + kPiece, kPiece, 1, 0);
    EXPECT_EQ(ReadBytes(folder + "movie.mkv"), content);

    // Loaded again: complete, final names.
    FreeEngineObjects();
    // Freeing the engine objects stands in for a restart: the files stay, but the database object
    // is gone and has to be opened again before a task is created.
    ASSERT_TRUE(CDbTaskConfig::Instance()->OpenDataBase(EngineFolders::TaskDbPath()));
    EXPECT_EQ(CTaskMgr::Instance()->CreateTaskFromSeedFile("movie.torrent", folder, hash, 1, nullptr), 1);
    EXPECT_EQ(CTaskMgr::Instance()->GetTask(hash)->DataFile(0)->GetPath(), folder + "movie.mkv");
    // No seed file yet: nothing is set up, the task waits.
    uint8_t none[20] = {2};
    EXPECT_EQ(CTaskMgr::Instance()->CreateTaskFromSeedFile("none.torrent", folder, none, 0, nullptr), 0);
}

TEST_F(DownLoadTaskTest, SeedFileBelowMinimumIsDeletedOnLoad) {
    std::vector<uint8_t> content = MakeTestContent(11 * kPiece, 2);
    MultiSeed seed = MakeMultiFileSeed(content, kPiece, "low.mkv", {});
    WriteText(Seeds("low.torrent"), seed.bytes);
    // For a task made from a seed file the state carries the seed file's base name, here low, and
    // not the hash in hex.
    WriteState("low", content.size(), kPiece, {0});
    // One piece of 11 equal ones is 9 %, just under the minimum of 10.
    SetMinValue(1, 10);
    uint8_t hash[20];
    EXPECT_EQ(CTaskMgr::Instance()->CreateTaskFromSeedFile("low.torrent", EngineFolders::MediaPath(), hash, 1, nullptr),
              -1);
    EXPECT_FALSE(Exists(Seeds("low.torrent")));
    EXPECT_FALSE(Exists(Seeds("low.mem")));
}

}  // namespace

/*
 * Drives task creation, loading, status changes and background sharing end to end, then compares
 * what is left in the live tasks of CTaskMgr, the rows of the task database, the folders on disk
 * and the service log. Commands go in through the static calls of CServerProduct or the queue of
 * CShareTaskMgr, and a task is found again by its 20-byte hash or its path. The managers are
 * singletons, so state carries over from call to call within a case. The fixture's clock and
 * freeSpace are set by hand: the share thread's pause ends only once a test moves the clock and
 * then wakes the thread.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <future>
#include <memory>
#include <thread>

#include "p2p/core/DbTaskConfig.h"
#include "p2p/core/EngineFolders.h"
#include "p2p/core/Hash2ID.h"
#include "p2p/core/MakeSeed.h"
#include "p2p/core/Seed.h"
#include "p2p/core/ServerProduct.h"
#include "p2p/core/ShareTaskMgr.h"
#include "p2p/core/TaskMgr.h"
#include "p2p/core/UpLoadTask.h"
#include "tests/p2p/engine/EngineFixture.h"

namespace {

constexpr uint32_t kPiece = 16384;

class TaskKindsTest : public EngineFixture {
protected:
    // Reads the database afresh on each call, so a check sees what was stored and not what the
    // live tasks hold.
    std::vector<TaskCfg> Rows() {
        std::vector<TaskCfg> rows;
        CDbTaskConfig::Instance()->GetAllTask(rows);
        return rows;
    }
    // Waits (bounded) until the condition holds.
    template <class Condition>
    static bool WaitUntil(Condition condition) {
        // 2000 tries with 5 ms between them bound the wait at roughly ten seconds plus the time
        // the condition itself takes. The condition runs once per try and may have side effects,
        // which ShareAll relies on.
        for (int i = 0; i < 2000; ++i) {
            if (condition()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    // Ends the share thread's pause: the engine clock moves a pass on, and an empty list wakes the thread
    // to look at it.
    void NextPass() {
        // The clock has to move before the wake-up; a thread woken first could still read the old
        // time and go back to its pause.
        clock += CShareTaskMgr::kPassMs;
        CShareTaskMgr::Instance()->AddSharePaths({});
    }
    // Moves the clock a pass at a time until the share thread has taken every queued entry and is done.
    bool ShareAll() {
        CShareTaskMgr* share = CShareTaskMgr::Instance();
        return WaitUntil([&] {
            // An empty queue is not enough: the last entry can have left the queue while its seed
            // is still being built, so IsWorking must be false as well. Once the queue is empty
            // the clock is no longer moved.
            if (share->QueuedCount() == 0) return !share->IsWorking();
            NextPass();
            return false;
        });
    }
    uint8_t hash[20] = {0x11, 0x22, 0x33};
};

TEST_F(TaskKindsTest, FileInTheWayGetsANumberedNameInTaskAndRow) {
    WriteText(Media("movie.rmvb"), "someone else's file");
    std::string path = Media("movie.rmvb");
    TaskCfg row;
    row.filePath = path;
    row.type = TASK_TYPE_LINK;
    row.status = RUNNING;
    memcpy(row.hash.bytes, hash, 20);
    // The path goes in by reference and comes back renamed. The row still carries the taken name
    // at this point, so the stored name checked below shows that CreateTask puts the final path
    // into the row it saves.
    ASSERT_EQ(CServerProduct::CreateTask(hash, path, 0, 0, &row, CServerProduct::kDownload), 0);
    EXPECT_EQ(path, Media("movie(1).rmvb"));
    std::vector<TaskCfg> rows = Rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].filePath, Media("movie(1).rmvb"));
    // 19 is the length of the text written at the start, so the file in the way was not cut or
    // extended.
    EXPECT_EQ(ReadBytes(Media("movie.rmvb")).size(), 19u);
    EXPECT_TRUE(services->log->Contains("MsgPool.AddVexoTrack " + HashToHex(hash) + " 0 0 0"));

    // The same task again: no second row, no second task.
    std::string again = Media("movie.rmvb");
    // The hash decides whether a task exists, not the path. A repeat counts as success with 0
    // here, whereas CreateBtTask answers 2 for a task that is already there.
    EXPECT_EQ(CServerProduct::CreateTask(hash, again, 0, 0, &row, CServerProduct::kDownload), 0);
    EXPECT_EQ(Rows().size(), 1u);
    EXPECT_EQ(CTaskMgr::Instance()->GetTaskCount(), 1u);
}

TEST_F(TaskKindsTest, CreatedTaskStoresTheCallersRowAsGiven) {
    std::string path = Media("paused.mp4");
    TaskCfg row;
    row.filePath = path;
    row.type = TASK_TYPE_LINK;
    row.status = RUNNING;
    row.makeTime = 1234;
    memcpy(row.hash.bytes, hash, 20);
    // The task starts paused while the row says RUNNING, a deliberate mismatch: the stored row
    // must follow the caller and not the live state.
    ASSERT_EQ(CServerProduct::CreateTask(hash, path, 0, 0, &row, CServerProduct::kPaused), 0);
    EXPECT_EQ(CTaskMgr::Instance()->GetTaskStatus(hash), PAUSE);
    std::vector<TaskCfg> rows = Rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].filePath, path);
    EXPECT_EQ(rows[0].status, RUNNING);
    EXPECT_EQ(rows[0].makeTime, 1234u);
}

// A stored seed task comes back with an id for the commands while it downloads; a complete one is only
// reported to the own tracker, as when it is created complete.
TEST_F(TaskKindsTest, StoredSeedTaskGetsAnIdOnlyWhileItDownloads) {
    std::vector<uint8_t> content = MakeTestContent(2 * kPiece, 2);
    MultiSeed seed = MakeMultiFileSeed(content, kPiece, "movie.mkv", {});
    // The seed lies in the seed folder while the row names a path in the media folder; LoadBtTask
    // has to get from one to the other by the file name.
    WriteText(Seeds("movie.torrent"), seed.bytes);
    TaskCfg row;
    row.filePath = Media("movie.torrent");
    row.type = TASK_TYPE_TORRENT;
    row.status = RUNNING;
    memcpy(row.hash.bytes, seed.infoHash, 20);
    uint8_t out[20] = {0};
    ASSERT_EQ(CServerProduct::LoadBtTask(row.filePath, out, &row), 0);
    EXPECT_EQ(memcmp(out, seed.infoHash, 20), 0);
    EXPECT_EQ(CHash2ID::Instance()->Get(out), CHash2ID::kFirstId);
    AutoPtr<CTask> task = CTaskMgr::Instance()->GetTask(out);
    ASSERT_TRUE(task);
    // The third argument is the piece index. The content is exactly two pieces long, so these two
    // writes complete the task.
    task->WriteData(content.data(), kPiece, 0, 0);
    task->WriteData(content.data() + kPiece, kPiece, 1, 0);
    // The test's own reference goes first, so that it does not keep the task alive past the
    // release of the engine objects.
    task = AutoPtr<CTask>();

    FreeEngineObjects();
    // Together with the release above this acts as a restart: the rows stay on disk, but the
    // database must be opened again before anything is loaded.
    ASSERT_TRUE(CDbTaskConfig::Instance()->OpenDataBase(EngineFolders::TaskDbPath()));
    // Finishing the download may already have logged a completion; clearing the log ties the entry
    // checked below to the second load.
    services->log->Clear();
    memset(out, 0, 20);
    ASSERT_EQ(CServerProduct::LoadBtTask(row.filePath, out, &row), 0);
    EXPECT_EQ(memcmp(out, seed.infoHash, 20), 0);
    EXPECT_TRUE(CTaskMgr::Instance()->HasTask(out));
    EXPECT_TRUE(services->log->Contains("MsgPool.NotifyTaskComplete " + HashToHex(out)));
    EXPECT_EQ(CHash2ID::Instance()->Get(out), -1);
}

// Numbering goes on past any count of taken names; it stops only when the name no longer changes.
TEST_F(TaskKindsTest, NameNumberingGoesOnUntilANameIsFree) {
    WriteText(Media("clip.mp4"), "x");
    // With clip.mp4 and the numbers 1 to 1000 taken, the first free name is clip(1001).mp4, so a
    // limit of 1000 tries would fail here.
    for (int n = 1; n <= 1000; ++n) WriteText(Media("clip(" + std::to_string(n) + ").mp4"), "x");
    TaskCfg row;
    std::string path = row.filePath = Media("clip.mp4");
    memcpy(row.hash.bytes, hash, 20);
    ASSERT_EQ(CServerProduct::CreateTask(hash, path, 0, 0, &row, CServerProduct::kPlay), 0);
    EXPECT_EQ(path, Media("clip(1001).mp4"));
    std::vector<TaskCfg> rows = Rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].filePath, Media("clip(1001).mp4"));
}

TEST_F(TaskKindsTest, TakenNameAtTheLengthLimitIsRefusedNotRetriedForEver) {
    // A 511-byte path without "." keeps no number: every numbered try is the taken name itself.
    std::string folder = Media("");
    // Each round adds 201 bytes and runs only if at least one byte is left for the file name. From
    // a 60-byte folder it goes to 261 and 462, then stops, leaving a name of 49 bytes. The rest is
    // at most 201 bytes, within the usual 255-byte limit for one name.
    while (folder.size() + 201 < 511) {
        folder += std::string(200, 'd') + "/";
        mkdir(folder.c_str(), 0755);
    }
    std::string path = folder + std::string(511 - folder.size(), 'f');
    ASSERT_EQ(path.size(), 511u);
    // A dot anywhere in the path would break the premise of this case, so the media folder must
    // not contain one either.
    ASSERT_EQ(path.find('.'), std::string::npos);
    WriteText(path, "someone else's file");
    ASSERT_TRUE(Exists(path));
    // The promise is owned jointly with the thread, so it outlives this function if the wait below
    // gives up first.
    auto refused = std::make_shared<std::promise<int>>();
    std::future<int> answer = refused->get_future();
    // Detached because a join, or the destructor of a std::async future, would hang the test run
    // along with an endless creation. The lambda is mutable since CreateTask takes the path by
    // non-const reference and may change the copy.
    std::thread([this, path, refused]() mutable {
        refused->set_value(CServerProduct::CreateTask(hash, path, 0, 0, nullptr, CServerProduct::kPlay));
    }).detach();
    ASSERT_EQ(answer.wait_for(std::chrono::seconds(30)), std::future_status::ready) << "creation never ends";
    EXPECT_EQ(answer.get(), -1);
    EXPECT_EQ(CTaskMgr::Instance()->GetTaskCount(), 0u);
    EXPECT_TRUE(Rows().empty());
}

TEST_F(TaskKindsTest, StatusForOneOrAll) {
    uint8_t other[20] = {0x44};
    std::string a = Media("a.mp4"), b = Media("b.mp4");
    // A null row does not mean that nothing is stored: one row is still there at the end, after
    // one of the two tasks has been stopped.
    ASSERT_EQ(CServerProduct::CreateTask(hash, a, 0, 0, nullptr, CServerProduct::kDownload), 0);
    ASSERT_EQ(CServerProduct::CreateTask(other, b, 0, 0, nullptr, CServerProduct::kPaused), 0);
    CTaskMgr* manager = CTaskMgr::Instance();
    EXPECT_EQ(manager->GetTaskStatus(other), PAUSE);
    services->log->Clear();
    // Status 4 starts the named task and pauses the other one, so the two tasks swap states.
    EXPECT_EQ(CServerProduct::SetTaskStatus(other, 4, 0, 0), 0);
    EXPECT_EQ(manager->GetTaskStatus(other), RUNNING);
    EXPECT_EQ(manager->GetTaskStatus(hash), PAUSE);
    EXPECT_TRUE(services->log->Contains("MsgPool.PauseOtherTask " + HashToHex(other)));
    uint8_t zero[20] = {0};
    // This call names neither task, yet the paused one runs again and the log shows the command
    // for all tasks.
    CServerProduct::SetTaskStatus(zero, RUNNING, 1, 0);
    EXPECT_EQ(manager->GetTaskStatus(hash), RUNNING);
    EXPECT_TRUE(services->log->Contains("MsgPool.ActiveAllTask"));
    // STOP removes the task from the manager and deletes its row, unlike a pause, which keeps the
    // task.
    CServerProduct::SetTaskStatus(hash, STOP, 0, 0);
    EXPECT_EQ(manager->HasTask(hash), 0);
    EXPECT_TRUE(services->log->Contains("MsgPool.DelOneTask " + HashToHex(hash)));
    EXPECT_EQ(Rows().size(), 1u);
}

TEST_F(TaskKindsTest, ShareThreadSharesOnceWithItsAddress) {
    std::string file = Media("holiday.mp4");
    // 49159 bytes, so the length is no multiple of kPiece and the content ends in a short
    // remainder.
    std::vector<uint8_t> content = MakeTestContent(3 * kPiece + 7, 6);
    WriteBytes(file, content);
    CShareTaskMgr* share = CShareTaskMgr::Instance();
    // The entry is split at the bars: the file path, then the address stored in the seed. The
    // third part ends up in neither of the other two address fields.
    share->AddSharePath(file + "|http://ad.test/banner|ignored");
    share->Start();
    ASSERT_TRUE(ShareAll());
    // The file is queued again without an address. The entry is taken from the queue, but no
    // second task or row appears and the stored address stays.
    share->AddSharePath(file);
    ASSERT_TRUE(ShareAll());
    EXPECT_EQ(CTaskMgr::Instance()->GetTaskCount(), 1u);
    std::vector<TaskCfg> rows = Rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].filePath, file);
    EXPECT_EQ(rows[0].type, TASK_TYPE_SHARE_OWN);
    // CSeed takes the bare seed name; the file on disk carries ".torrent" after it, as the
    // deletion check below shows.
    CSeed seed(CUpLoadTask::SeedNameOf(file));
    ASSERT_TRUE(seed.Load());
    EXPECT_EQ(seed.GetAdUrl(), "http://ad.test/banner");
    EXPECT_EQ(seed.GetTextAdUrl(), "");
    EXPECT_EQ(seed.GetPauseAdUrl(), "");

    // The share task serves any range, never writes, and its deletion leaves the shared file.
    AutoPtr<CTask> task = CTaskMgr::Instance()->FindTaskByPath(file);
    ASSERT_TRUE(task);
    std::vector<uint8_t> back(500);
    // The range runs from 16184 to 16684 and so crosses the boundary at 16384, with 200 bytes
    // before it and 300 after. The result is the number of bytes read.
    EXPECT_EQ(CTaskMgr::Instance()->ReadData(task->GetHash().bytes, back.data(), 500, kPiece - 200, 1), 500);
    EXPECT_EQ(back, std::vector<uint8_t>(content.begin() + kPiece - 200, content.begin() + kPiece + 300));
    EXPECT_EQ(task->WriteData(content.data(), kPiece, 0, 0), -1);
    EXPECT_TRUE(services->log->Contains("MsgPool.NotifyTaskComplete " + HashToHex(task->GetHash().bytes)));
    _HASH shared = task->GetHash();
    // The hash was copied first because the stop needs it. The reference must go before the seed
    // is checked, since a task drops its seed file only when its last holder lets go.
    task = AutoPtr<CTask>();
    CServerProduct::SetTaskStatus(shared.bytes, STOP, 0, 0);
    EXPECT_EQ(ReadBytes(file), content);
    EXPECT_FALSE(Exists(Seeds(CUpLoadTask::SeedNameOf(file) + ".torrent")));
    share->Stop();
}

TEST_F(TaskKindsTest, ShareThreadTakesOneFilePerPassOfTheEngineClock) {
    std::vector<std::string> files;
    for (const char* name : {"a.mp4", "b.mp4", "c.mp4"}) {
        files.push_back(Media(name));
        WriteBytes(files.back(), MakeTestContent(kPiece + 5, static_cast<uint8_t>(name[0])));
    }
    CTaskMgr* manager = CTaskMgr::Instance();
    CShareTaskMgr* share = CShareTaskMgr::Instance();
    // Queued as b, then a, before the thread runs, so that sharing a first shows that the order of
    // arrival does not count.
    share->AddSharePaths({files[1], files[0]});
    share->Start();
    // The first pass shares the lowest entry; then the thread pauses.
    ASSERT_TRUE(WaitUntil([&] { return manager->FindTaskByPath(files[0]) && !share->IsWorking(); }));

    // The pause lasts 900 ms of the engine clock: a file queued meanwhile and a look 1 ms short of the end
    // take nothing.
    share->AddSharePath(files[2]);
    clock += CShareTaskMgr::kPassMs - 1;
    share->AddSharePaths({});
    // That nothing happens cannot be waited for with a condition, so the woken thread gets 100 ms
    // of real time in which a wrong take would show.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(manager->FindTaskByPath(files[1]));
    // The two entries still queued are b and c.
    EXPECT_EQ(share->QueuedCount(), 2u);

    // The next pass takes the next entry, and only that one.
    clock += 1;
    // 899 + 1 completes the 900 ms, but the thread looks at the clock only when woken, hence the
    // empty list.
    share->AddSharePaths({});
    ASSERT_TRUE(WaitUntil([&] { return manager->FindTaskByPath(files[1]) && !share->IsWorking(); }));
    EXPECT_EQ(share->QueuedCount(), 1u);
    EXPECT_FALSE(manager->FindTaskByPath(files[2]));

    // A stop ends the pause without waiting it out.
    auto stopped = std::async(std::launch::async, [share] { share->Stop(); });
    const bool prompt = stopped.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    if (!prompt) NextPass();  // lets a thread that waits out its pause go
    stopped.wait();
    EXPECT_TRUE(prompt);
    // Only a and b became tasks; c was still queued when the thread stopped.
    EXPECT_EQ(manager->GetTaskCount(), 2u);
}

TEST_F(TaskKindsTest, StopDuringASeedBuildEndsItAndLeavesNoSeed) {
    std::string file = Media("large.mkv");
    int fd = open(file.c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    // Extends the empty file to 1.5 GiB without writing data. On file systems with sparse files
    // this costs little space, yet hashing it takes long enough for a stop to arrive midway.
    ASSERT_EQ(ftruncate(fd, 1536ll << 20), 0);
    close(fd);
    CShareTaskMgr* share = CShareTaskMgr::Instance();
    share->AddSharePath(file);
    share->Start();
    bool building = false;
    for (int i = 0; i < 4000 && !building; ++i) {
        // The percentage is global and could be left over from another build, so the file name
        // must match too; at least 1 percent shows that hashing is under way.
        building = g_iMakeSeedPercent.load() >= 1 && GetMakeSeedFile() == file;
        if (!building) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(building);
    share->Stop();
    // Below 100 after Stop has returned means that the build was broken off and not simply waited
    // for.
    EXPECT_LT(g_iMakeSeedPercent.load(), 100);
    EXPECT_FALSE(Exists(Seeds(CUpLoadTask::SeedNameOf(file) + ".torrent")));
    EXPECT_EQ(CTaskMgr::Instance()->GetTaskCount(), 0u);
    EXPECT_TRUE(Rows().empty());
}

TEST_F(TaskKindsTest, BitTorrentTaskKeepsFolderAndRefusalsLeaveNothing) {
    std::vector<uint8_t> content = MakeTestContent(2 * kPiece, 4);
    // Despite its name this is not the folder that Seeds() points to; otherwise the checks for a
    // missing copy could not hold.
    std::string outside = root + "seeds/";
    CreateDirectoryPath(outside.c_str());
    std::string folder = root + "downloads/";
    CreateDirectoryPath(folder.c_str());

    MultiSeed own = MakeMultiFileSeed(content, kPiece, "own.mkv", {}, "http://t.vexo.net:80/announce");
    WriteText(outside + "own.torrent", own.bytes);
    uint8_t out[20];
    // This seed differs from film.torrent below only in its name and announce address, and that
    // one is accepted, so the address brings the refusal.
    EXPECT_EQ(CServerProduct::CreateBtTask(outside + "own.torrent", folder, out), -3);
    EXPECT_FALSE(Exists(Seeds("own.torrent")));
    EXPECT_EQ(CTaskMgr::Instance()->GetTaskCount(), 0u);
    EXPECT_TRUE(Rows().empty());

    MultiSeed seed = MakeMultiFileSeed(content, kPiece, "film.mkv", {});
    WriteText(outside + "film.torrent", seed.bytes);
    // One byte short of the 32768 the content needs, the closest case that must still be refused.
    freeSpace = static_cast<int64_t>(content.size()) - 1;
    EXPECT_EQ(CServerProduct::CreateBtTask(outside + "film.torrent", folder, out), -3);
    EXPECT_FALSE(Exists(Seeds("film.torrent")));

    freeSpace = int64_t{1} << 40;
    // An unreadable source gives -1, distinct from the -3 of a seed that was read and refused.
    EXPECT_EQ(CServerProduct::CreateBtTask(outside + "missing.torrent", folder, out), -1);
    ASSERT_EQ(CServerProduct::CreateBtTask(outside + "film.torrent", folder, out), 0);
    EXPECT_EQ(memcmp(out, seed.infoHash, 20), 0);
    EXPECT_TRUE(Exists(Seeds("film.torrent")));
    EXPECT_TRUE(services->log->Contains("MsgPool.AddBtTrack " + HashToHex(out) + " http://tracker.test/announce"));
    std::vector<TaskCfg> rows = Rows();
    ASSERT_EQ(rows.size(), 1u);
    // The row joins the download folder with the seed's file name, although the seed copy itself
    // lies in the seed folder.
    EXPECT_EQ(rows[0].filePath, folder + "film.torrent");
    EXPECT_EQ(rows[0].type, TASK_TYPE_TORRENT);
    EXPECT_EQ(CServerProduct::CreateBtTask(outside + "film.torrent", folder, out), 2);
    // The running task still uses this copy, so the repeated request must not clean it up.
    EXPECT_TRUE(Exists(Seeds("film.torrent")));
    // The same seed under another name: the task exists, and the copy stays where it was put.
    WriteText(outside + "again.torrent", seed.bytes);
    EXPECT_EQ(CServerProduct::CreateBtTask(outside + "again.torrent", folder, out), 2);
    EXPECT_TRUE(Exists(Seeds("again.torrent")));
    EXPECT_EQ(CTaskMgr::Instance()->GetTaskCount(), 1u);
}

// A refused seed never takes away a seed file that was in the seed folder before: another task's of the
// same name, or the given file itself.
TEST_F(TaskKindsTest, RefusedSeedLeavesTheSeedFolderAsItWas) {
    std::vector<uint8_t> content = MakeTestContent(2 * kPiece, 4);
    MultiSeed own = MakeMultiFileSeed(content, kPiece, "own.mkv", {}, "http://t.vexo.net:80/announce");
    std::string outside = root + "outside/";
    CreateDirectoryPath(outside.c_str());
    WriteText(outside + "held.torrent", own.bytes);
    struct Case {
        const char* name;
        std::string given;
    } cases[] = {{"given from the seed folder", Seeds("held.torrent")}, {"copied over", outside + "held.torrent"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Written anew for each case, so that a file lost in the first cannot affect the second.
        // In the first case source and target are the same file, and removing the copy after the
        // refusal would delete what the caller gave.
        WriteText(Seeds("held.torrent"), own.bytes);
        uint8_t out[20];
        EXPECT_EQ(CServerProduct::CreateBtTask(c.given, root + "downloads/", out), -3);
        EXPECT_EQ(ReadBytes(Seeds("held.torrent")), std::vector<uint8_t>(own.bytes.begin(), own.bytes.end()));
    }
}

// A Start or Pause from a caller that found the task just before a stop removed it (another thread's
// status change) leaves it stopped: the last holder still drops the task's seed, and the row stays gone.
TEST_F(TaskKindsTest, LateStatusChangeDoesNotReviveAStoppedTask) {
    std::vector<uint8_t> content = MakeTestContent(2 * kPiece, 4);
    std::string folder = root + "downloads/";
    CreateDirectoryPath(folder.c_str());
    MultiSeed seed = MakeMultiFileSeed(content, kPiece, "film.mkv", {});
    WriteText(root + "film.torrent", seed.bytes);
    // The plus signs turn both lambdas into the same function pointer type; two closures of
    // different types could not share one list.
    for (auto late : {+[](CTask& task) { task.Start(); }, +[](CTask& task) { task.Pause(); }}) {
        uint8_t hash[20];
        // The second round gets 0 again and not 2, which also shows that the first round left no
        // task behind.
        ASSERT_EQ(CServerProduct::CreateBtTask(root + "film.torrent", folder, hash), 0);
        ASSERT_TRUE(Exists(Seeds("film.torrent")));
        // This reference plays the part of the other thread: it keeps the object alive after the
        // manager has removed it.
        AutoPtr<CTask> held = CTaskMgr::Instance()->GetTask(hash);
        ASSERT_TRUE(held);
        CServerProduct::SetTaskStatus(hash, STOP, 0, 0);
        late(*held);
        EXPECT_EQ(held->GetStatus(), STOP);
        // Releasing the last reference is what deletes the seed file, so the checks have to follow
        // it.
        held.Reset();
        EXPECT_FALSE(Exists(Seeds("film.torrent")));
        EXPECT_TRUE(Rows().empty());
    }
}

}  // namespace

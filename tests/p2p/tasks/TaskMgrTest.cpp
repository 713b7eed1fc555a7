/*
 * Checks how the task manager creates, finds, re-states and drops tasks, keyed by hash and by
 * path. The fixture installs three maker callbacks that turn a link, a share text or a seed file
 * into a simple test task, and the manager's create calls rely on them, so they must be in place
 * first. Results are then read back through the manager, through counted task references and, for
 * rows, through the stored configuration. Several tests run threads against one manager to show
 * that a hash yields a single task and that a held reference outlives removal.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <sys/stat.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "p2p/core/DbTaskConfig.h"
#include "p2p/core/EngineFolders.h"
#include "p2p/core/Seed.h"
#include "p2p/core/Sha1.h"
#include "p2p/core/Task.h"
#include "p2p/core/TaskMgr.h"
#include "tests/p2p/fakes/RecordingServices.h"
#include "tests/p2p/tasks/TaskTestSupport.h"

namespace {

constexpr uint32_t kBlock = 16384;

// A shared local file for the registry's tests: named by the SHA-1 of its path, always set up.
class SharedFileTask : public SimpleDownloadTask {
public:
    // The hash function is static, so it can run before the base object exists. The temporary it
    // returns lives until the base constructor has finished, no longer.
    SharedFileTask(const std::string& path, const std::string& argument)
        : SimpleDownloadTask(hashOf(path).bytes, path) {
        m_type = TASK_TYPE_SHARE_OWN;
        m_shareArgument = argument;
    }
    // Reports success without looking at the disk, so tests can share paths such as /srv/m.mp4 for
    // which they never write a file.
    int Init(int) override { return 0; }
    std::string Argument() const { return m_shareArgument; }
    // Hashes the characters of the path without a terminator; the file's content plays no part.
    // The same path therefore yields the same hash, and sharing a path twice collides.
    static _HASH hashOf(const std::string& path) {
        _HASH hash{};
        Sha1Digest(path.data(), path.size(), hash.bytes);
        return hash;
    }
};

// A task of a seed file: its hash comes from the seed's piece table.
class SeedFileTask : public SimpleDownloadTask {
public:
    // The type is assigned in the body because an inherited field cannot appear in this class's
    // initializer list.
    SeedFileTask(const uint8_t hash[20], const std::string& path) : SimpleDownloadTask(hash, path) {
        m_type = TASK_TYPE_TORRENT;
    }
};

class TaskMgrTest : public TaskFixture {
protected:
    // Runs before each test, after the base fixture. The makers are static state of the manager
    // class, so a test that clears them, as the failed set-up test does, has no effect on the next
    // one.
    void SetUp() override {
        TaskFixture::SetUp();
        TaskMakers makers;
        makers.linkTask = [](const uint8_t hash[20], const std::string& path) -> CTask* {
            return new SimpleDownloadTask(hash, path);
        };
        makers.shareTask = [](const std::string& path, const std::string& argument) -> CTask* {
            return new SharedFileTask(path, argument);
        };
        // Yields null when the seed file can't be read or parsed. The data path is folder and
        // torrent name simply joined, so the folder has to bring its own trailing separator.
        makers.seedFileTask = [](const std::string& seedPath, const std::string& folder) -> CTask* {
            CSeed seed("x");
            if (!seed.ReadFromFile(seedPath) || !seed.Parse()) return nullptr;
            uint8_t hash[20];
            seed.GetPiecesHash(hash);
            return new SeedFileTask(hash, folder + seed.GetTorrentName());
        };
        CTaskMgr::SetTaskMakers(makers);
    }

    // Builds a row in memory only. A test that wants to see the stored status change or the row
    // vanish must also insert it with AddTask before creating the task.
    TaskCfg RowFor(const uint8_t hash[20], const std::string& path) {
        TaskCfg row;
        row.filePath = path;
        memcpy(row.hash.bytes, hash, 20);
        row.status = RUNNING;
        row.type = TASK_TYPE_LINK;
        row.peersLimit = 20;
        row.seedsLimit = 25;
        return row;
    }
    // Counts the whole table, not one task's row, so 0 means that nothing at all is stored.
    size_t StoredRows() {
        std::vector<TaskCfg> rows;
        CDbTaskConfig::Instance()->GetAllTask(rows);
        return rows.size();
    }
};

TEST_F(TaskMgrTest, ExistingHashAnswersTwoAndKeepsTheTask) {
    TestSeed seed = MakeTestSeed(MakeTestContent(5 * kBlock), kBlock);
    AutoPtr<CTask> first = CreateTask(seed);
    ASSERT_TRUE(first);
    // The second call names a different path on purpose: the answer 2 depends on the hash alone,
    // and the path of the first task must survive.
    EXPECT_EQ(manager->CreateTask(seed.hash, MediaPath("other.mp4"), 0, 0, nullptr), 2);
    EXPECT_EQ(manager->GetTask(seed.hash).get(), first.get());
    EXPECT_EQ(first->GetDataPath(), MediaPath("movie.mp4"));
    EXPECT_EQ(manager->GetTaskCount(), 1u);
    // Mind the opposite conventions: TaskExists answers 0 for a known hash and -1 for an unknown
    // one, while HasTask answers 0 for an unknown one.
    EXPECT_EQ(manager->TaskExists(seed.hash), 0);
    uint8_t unknown[20] = {9};
    EXPECT_EQ(manager->TaskExists(unknown), -1);
    EXPECT_EQ(manager->HasTask(unknown), 0);
    // Answers for a missing task.
    EXPECT_EQ(manager->GetTaskStatus(unknown), -1);
    EXPECT_EQ(manager->ReadData(unknown, nullptr, 1, 0, 0), -1);
    EXPECT_EQ(manager->GetBitFieldLength(unknown), -1);
    EXPECT_EQ(manager->SetTaskStatus(unknown, 1), -1);
    // Here the task exists and the status value is what gets refused; -1 covers both cases, so a
    // caller can't tell them apart by the result.
    EXPECT_EQ(manager->SetTaskStatus(seed.hash, 9), -1);
}

TEST_F(TaskMgrTest, FailedSetUpLeavesNoTrace) {
    TestSeed seed = MakeTestSeed(MakeTestContent(5 * kBlock), kBlock);
    TestSeed other = MakeTestSeed(MakeTestContent(5 * kBlock, 3), kBlock);
    // The seed file under this hash's name belongs to other content: set-up refuses it.
    std::string path = EngineFolders::TorrentPath() + HashToHex(seed.hash) + ".torrent";
    ASSERT_EQ(WriteFileAtomically(path, other.bytes.data(), other.bytes.size()), 0);
    EXPECT_EQ(manager->CreateTask(seed.hash, MediaPath("bad.mp4"), 0, 0, nullptr), -1);
    // Count, path lookup and hash lookup are checked separately, because a half-registered task
    // could linger in one of them and block a later attempt.
    EXPECT_EQ(manager->GetTaskCount(), 0u);
    EXPECT_FALSE(manager->FindTaskByPath(MediaPath("bad.mp4")));
    EXPECT_EQ(manager->HasTask(seed.hash), 0);
    // Without a maker nothing is made either.
    CTaskMgr::SetTaskMakers({});
    EXPECT_EQ(manager->CreateTask(other.hash, MediaPath("x.mp4"), 0, 0, nullptr), -1);
    EXPECT_EQ(manager->GetTaskCount(), 0u);
}

TEST_F(TaskMgrTest, StopRemovesTheTaskAndItsRowWhileHoldersKeepIt) {
    std::vector<uint8_t> content = MakeTestContent(4 * kBlock);
    TestSeed seed = MakeTestSeed(content, kBlock);
    ASSERT_TRUE(InstallTestSeed(seed));
    TaskCfg row = RowFor(seed.hash, MediaPath("kept.mp4"));
    row.referUrl = "http://page.test/";
    ASSERT_EQ(CDbTaskConfig::Instance()->AddTask(row), 0);
    ASSERT_EQ(manager->CreateTask(seed.hash, MediaPath("kept.mp4"), 0, 0, &row), 0);
    EXPECT_EQ(manager->GetReferUrl(seed.hash), "http://page.test/");
    // Piece 0 has to be present before the reader starts, since its reads of the first 64 bytes
    // count only when they return matching content.
    ASSERT_EQ(manager->WriteAgentPiece(seed.hash, content.data(), kBlock, 0), static_cast<int>(kBlock));

    AutoPtr<CTask> held = manager->GetTask(seed.hash);
    std::atomic<bool> stop{false};
    std::atomic<int> reads{0};
    // Another thread works on its reference while the status changes and the task goes.
    std::thread reader([&] {
        // The lambda captures by reference, so it uses the same counted pointer as the test and
        // adds no reference of its own. The final count of 1 depends on that.
        uint8_t buffer[64];
        while (!stop.load()) {
            if (held->ReadData(buffer, 64, 0, 0, 0) == 64 && memcmp(buffer, content.data(), 64) == 0) ++reads;
            held->GetStatus();
            held->GetDownloadSpeed();
        }
    });
    // Even rounds pause and odd rounds run, so the last round, 49, leaves the task RUNNING. The
    // checks up to the join use EXPECT: an ASSERT would return early and destroy a joinable
    // thread, which terminates the program.
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(manager->SetTaskStatus(seed.hash, i % 2 ? RUNNING : PAUSE), 0);
    }
    EXPECT_EQ(manager->GetTaskStatus(seed.hash), RUNNING);
    EXPECT_EQ(manager->SetTaskStatus(seed.hash, STOP), 0);
    EXPECT_EQ(manager->HasTask(seed.hash), 0);
    EXPECT_FALSE(manager->FindTaskByPath(MediaPath("kept.mp4")));
    EXPECT_EQ(StoredRows(), 0u);
    // The reader goes on with its reference after the removal (bounded wait, no timing assumed).
    int before = reads.load();
    // The spin limit turns a stuck reader into a failed expectation instead of a hang. The
    // starting count was sampled after STOP, so ten more reads show that reading continued after
    // the removal.
    for (int spins = 0; spins < 100000000 && reads.load() < before + 10; ++spins) std::this_thread::yield();
    EXPECT_GE(reads.load(), before + 10);
    stop = true;
    reader.join();
    EXPECT_EQ(held->GetStatus(), STOP);
    EXPECT_EQ(held->GetRefCount(), 1);  // only this holder is left
}

TEST_F(TaskMgrTest, PauseAndRunWriteTheStoredStatus) {
    TestSeed seed = MakeTestSeed(MakeTestContent(2 * kBlock), kBlock);
    ASSERT_TRUE(InstallTestSeed(seed));
    TaskCfg row = RowFor(seed.hash, MediaPath("s.mp4"));
    ASSERT_EQ(CDbTaskConfig::Instance()->AddTask(row), 0);
    ASSERT_EQ(manager->CreateTask(seed.hash, MediaPath("s.mp4"), 0, 0, &row), 0);
    // Queries the database anew on each call, so it shows what was written there and not the
    // task's in-memory status. Taking the first row is enough because the test inserts one; -1
    // means no row.
    auto stored = [&] {
        std::vector<TaskCfg> rows;
        CDbTaskConfig::Instance()->GetAllTask(rows);
        return rows.empty() ? -1 : rows[0].status;
    };
    EXPECT_EQ(manager->SetTaskStatus(seed.hash, PAUSE), 0);
    EXPECT_EQ(stored(), PAUSE);
    EXPECT_EQ(manager->CountRunningTasks(), 0u);
    EXPECT_EQ(manager->SetTaskStatus(seed.hash, RUNNING), 0);
    EXPECT_EQ(stored(), RUNNING);
    EXPECT_EQ(manager->CountRunningTasks(), 1u);
    EXPECT_EQ(manager->CountRunningDownloads(), 1u);
}

TEST_F(TaskMgrTest, ConcurrentCreatorsGetOneTask) {
    TestSeed seed = MakeTestSeed(MakeTestContent(8 * kBlock), kBlock);
    ASSERT_TRUE(InstallTestSeed(seed));
    std::atomic<int> made{0}, existed{0}, other{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            // Every thread offers the same hash with its own path, so the hash is what makes them
            // collide. The index is captured by value because the loop goes on changing it while
            // the threads run.
            int result = manager->CreateTask(seed.hash, MediaPath("same" + std::to_string(t) + ".mp4"), 0, 0, nullptr);
            (result == 0 ? made : result == 2 ? existed : other)++;
            AutoPtr<CTask> task;
            if (manager->FindTask(seed.hash, task)) task->GetPieceCount();
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(made.load(), 1);
    EXPECT_EQ(existed.load(), 7);
    EXPECT_EQ(other.load(), 0);
    EXPECT_EQ(manager->GetTaskCount(), 1u);
}

TEST_F(TaskMgrTest, RunAloneAndAllTasks) {
    TestSeed a = MakeTestSeed(MakeTestContent(2 * kBlock, 1), kBlock);
    TestSeed b = MakeTestSeed(MakeTestContent(2 * kBlock, 2), kBlock);
    TestSeed c = MakeTestSeed(MakeTestContent(2 * kBlock, 3), kBlock);
    AutoPtr<CTask> ta = CreateTask(a, "a.mp4");
    AutoPtr<CTask> tb = CreateTask(b, "b.mp4");
    AutoPtr<CTask> tc = CreateTask(c, "c.mp4", 1);  // background
    manager->SetTaskStatus(a.hash, PAUSE);
    // Status 4 is a command rather than a state: the paused task reads RUNNING afterwards, the
    // other foreground task is paused, and the background one is left alone.
    EXPECT_EQ(manager->SetTaskStatus(a.hash, 4), 0);
    EXPECT_EQ(ta->GetStatus(), RUNNING);
    EXPECT_EQ(tb->GetStatus(), PAUSE);
    EXPECT_EQ(tc->GetStatus(), RUNNING);
    manager->PauseAllTasks();
    EXPECT_EQ(ta->GetStatus(), PAUSE);
    EXPECT_EQ(tc->GetStatus(), RUNNING);  // background tasks keep running
    manager->RunAllTasks();
    EXPECT_EQ(ta->GetStatus(), RUNNING);
    EXPECT_EQ(tb->GetStatus(), RUNNING);
}

TEST_F(TaskMgrTest, ShareTextsFoldersAndPaths) {
    const std::string top = root + "srv/";
    const std::string folder = top + "share/";
    mkdir(top.c_str(), 0777);
    mkdir(folder.c_str(), 0777);
    struct Case {
        std::string text;
        std::string path;
        std::string argument;
    } cases[] = {
        {folder + "a.mp4", folder + "a.mp4", ""},
        {folder + "b.mp4|only", folder + "b.mp4", ""},
        {folder + "c.mp4|http://ad.test/x|more|", folder + "c.mp4", "http://ad.test/x"},
    };
    for (const auto& c : cases) {
        uint8_t hash[20] = {0};
        ASSERT_EQ(manager->CreateShareTask(c.text, hash, 0, nullptr), 0) << c.text;
        // The hash matches the path alone, so the argument after the bar doesn't influence a
        // share's identity.
        EXPECT_EQ(memcmp(hash, SharedFileTask::hashOf(c.path).bytes, 20), 0);
        AutoPtr<CTask> task = manager->FindTaskByPath(c.path);
        ASSERT_TRUE(task) << c.text;
        EXPECT_EQ(static_cast<SharedFileTask*>(task.get())->Argument(), c.argument);
    }
    uint8_t hash[20];
    // A repeated share answers -1, unlike a repeated link or seed file task, which answers 2.
    EXPECT_EQ(manager->CreateShareTask(folder + "a.mp4", hash, 0, nullptr), -1);  // already shared
    EXPECT_FALSE(manager->FindTaskByPath("/elsewhere/a.mp4"));
    EXPECT_FALSE(manager->FindTaskByPath(folder + "none.mp4"));

    // A download in the same folder keeps the folder entry when its shares are removed.
    TestSeed seed = MakeTestSeed(MakeTestContent(2 * kBlock), kBlock);
    ASSERT_TRUE(InstallTestSeed(seed));
    ASSERT_EQ(manager->CreateTask(seed.hash, folder + "dl.mp4", 0, 0, nullptr), 0);
    // Three shares plus one download make four; the refused duplicate added nothing. Removing by
    // the parent folder then reaches the shares in its subfolder and leaves the download.
    EXPECT_EQ(manager->GetTaskCount(), 4u);
    manager->RemoveFolderTasks(top);
    EXPECT_EQ(manager->GetTaskCount(), 1u);
    EXPECT_FALSE(manager->FindTaskByPath(folder + "a.mp4"));
    EXPECT_TRUE(manager->FindTaskByPath(folder + "dl.mp4"));
    manager->SetTaskStatus(seed.hash, STOP);
    manager->RemoveFolderTasks(top);
    EXPECT_EQ(manager->GetTaskCount(), 0u);
}

TEST_F(TaskMgrTest, SeedFileTasksAndAnnouncements) {
    std::vector<uint8_t> content = MakeTestContent(3 * kBlock);
    TestSeed seed = MakeTestSeed(content, kBlock, "clip.mp4");
    std::string seedPath = root + "clip.torrent";
    ASSERT_EQ(WriteFileAtomically(seedPath, seed.bytes.data(), seed.bytes.size()), 0);
    ASSERT_TRUE(InstallTestSeed(seed));
    uint8_t hash[20] = {0};
    EXPECT_EQ(manager->CreateTaskFromSeedFile(seedPath, MediaPath(""), hash, 0, nullptr), 0);
    EXPECT_EQ(memcmp(hash, seed.hash, 20), 0);
    AutoPtr<CTask> first = manager->GetTask(seed.hash);
    uint8_t none[20] = {0};
    EXPECT_EQ(manager->CreateTaskFromSeedFile(seedPath, MediaPath(""), none, 0, nullptr), 2);
    EXPECT_EQ(manager->GetTask(seed.hash).get(), first.get());
    EXPECT_EQ(manager->GetTaskCount(), 1u);
    EXPECT_EQ(manager->GetTaskType(seed.hash), TASK_TYPE_TORRENT);

    uint8_t shared[20];
    ASSERT_EQ(manager->CreateShareTask("/srv/m.mp4", shared, 0, nullptr), 0);
    // Announcing hands every task this side can serve to the message pool, one report each.
    auto log = std::make_shared<CallLog>();
    // The factory holds the log by shared pointer, so the fake pool and the test see the same
    // entries however long the pool lives.
    CMsgPoolInterface::SetFactory([log] { return std::make_unique<FakeMsgPool>(log); });
    // Clears the log first, so each call returns just its own announcements, and sorts them so
    // that the comparison doesn't depend on the order in which tasks are visited.
    auto announced = [&] {
        log->Clear();
        manager->AnnounceAllTasks();
        std::vector<std::string> lines = log->Lines();
        std::sort(lines.begin(), lines.end());
        return lines;
    };
    const std::string share = "MsgPool.NotifyTaskComplete " + ShortHash(shared);
    const std::string download = "MsgPool.NotifyTaskComplete " + ShortHash(seed.hash);
    // The download holds no piece yet, so the share is the one task reported.
    EXPECT_EQ(announced(), std::vector<std::string>{share});
    // Once complete, the download is announced too.
    ASSERT_EQ(manager->WriteAgentPiece(seed.hash, content.data(), static_cast<uint32_t>(content.size()), 0),
              static_cast<int>(content.size()));
    std::vector<std::string> both{share, download};
    std::sort(both.begin(), both.end());
    EXPECT_EQ(announced(), both);
    // The pool instance and its factory are static, so both are undone here to keep the fake from
    // reaching later tests.
    CMsgPoolInterface::FreeInstance();
    CMsgPoolInterface::SetFactory(nullptr);
}

TEST_F(TaskMgrTest, AgentShareAndPeerBookkeeping) {
    TestSeed seed = MakeTestSeed(MakeTestContent(20 * kBlock), kBlock);
    AutoPtr<CTask> task = CreateTask(seed);
    uint8_t id[20];
    EXPECT_EQ(manager->GetAgentShareId(seed.hash, id), 0);
    // The literal has 19 characters, and its terminating zero fills the 20th byte of the id. The
    // text form read back below ends before that zero.
    EXPECT_EQ(manager->SetAgentShareId(seed.hash, reinterpret_cast<const uint8_t*>("share-id-0123456789")), 1);
    EXPECT_EQ(manager->IsAgentShared(seed.hash), 1);
    EXPECT_EQ(task->GetAgentShareIdText(), "share-id-0123456789");

    PeerKey key{0x0100007F, 7001, 3};
    // The 20-byte id is made of a 4-character prefix, four version digits and 12 further
    // characters. "0021" is read back as version 21, and the lookups by id below use just the last
    // 12.
    ASSERT_EQ(manager->AddPeer(seed.hash, key, key.address, key.port, true, 1, PEER_LINK_RELIABLE_UDP,
                               reinterpret_cast<const uint8_t*>("VEXO0021ABCDEFGHIJKL")),
              0);
    EXPECT_EQ(manager->IsPeerOverUdp(seed.hash, key), 1);
    EXPECT_EQ(manager->GetPeerConnType(seed.hash, key), PEER_LINK_RELIABLE_UDP);
    EXPECT_EQ(manager->GetPeerVersion(seed.hash, key), 21u);
    EXPECT_EQ(manager->IsServerPeer(seed.hash, key), 0);
    EXPECT_EQ(manager->IsTrackerPeer(seed.hash, key), 1);
    EXPECT_EQ(manager->GetPeerProtocol(seed.hash, key), 1);
    EXPECT_EQ(manager->FindPeerById(seed.hash, reinterpret_cast<const uint8_t*>("ABCDEFGHIJKL")), 1);
    PeerKey found;
    EXPECT_EQ(manager->GetPeerKeyById(seed.hash, reinterpret_cast<const uint8_t*>("ABCDEFGHIJKL"), &found), 1);
    EXPECT_EQ(found, key);
    EXPECT_EQ(manager->FindPeerByAddr(seed.hash, key.address, key.port), 1);
    EXPECT_EQ(manager->AddPeerTimeout(seed.hash, key), 1);
    EXPECT_EQ(manager->AddPeerTimeout(seed.hash, key), 2);
    // The first call creates the peer's empty bit field and answers 1; repeating it answers 0.
    EXPECT_EQ(manager->InitPeerBitField(seed.hash, key), 1);
    EXPECT_EQ(manager->InitPeerBitField(seed.hash, key), 0);
    EXPECT_EQ(manager->GetPeerStatus(seed.hash, key), PEER_READY);
    // The answer concerns what the peer lacks: it is 1 while the peer's bit for piece 3 is clear
    // and turns 0 once the peer announces that piece, although this task holds no piece itself.
    EXPECT_EQ(manager->PeerNeedsPiece(seed.hash, key, 3), 1);
    EXPECT_EQ(manager->SetPeerHave(seed.hash, key, 3), 0);
    EXPECT_EQ(manager->PeerHasPiece(seed.hash, key, 3), 1);
    EXPECT_EQ(manager->PeerNeedsPiece(seed.hash, key, 3), 0);
    // One bit per piece, rounded up to whole bytes: 20 pieces need 2.5 bytes, hence 3.
    EXPECT_EQ(manager->GetBitFieldLength(seed.hash), 3);
    EXPECT_EQ(manager->GetPeerCount(seed.hash), 1u);
    PeerKey missing{1, 2, 3};
    EXPECT_EQ(manager->GetPeerStatus(seed.hash, missing), -1);
    EXPECT_EQ(manager->SetPeerBitField(seed.hash, missing, id, 1), -1);
    // For an unknown peer the status and bit field calls answer -1, but this check and the slot
    // count answer 0, which looks the same as a known peer that is no server or has no free slot.
    EXPECT_EQ(manager->IsServerPeer(seed.hash, missing), 0);
    EXPECT_EQ(manager->GetFreeRequestSlots(seed.hash, missing), 0);
    EXPECT_EQ(manager->SetTaskStatus(seed.hash, STOP), 0);
    EXPECT_EQ(manager->IsAgentShared(seed.hash), 0);  // gone with its task
}

}  // namespace

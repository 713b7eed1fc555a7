/*
 * Checks the engine's start and stop against recording fakes, whose calls end up as text lines in
 * one log; the cases compare positions and counts of those lines to prove what ran and in which
 * order. Some cases call the listen, login and migration steps of CInitApp directly, others
 * prepare database rows or settings and run the whole StartEngine(). Because a stop frees the
 * fakes, a case that starts again must call RenewServices() in between, and must read what it
 * needs from the first run's log before that.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "p2p/core/DbTaskConfig.h"
#include "p2p/core/EngineConfig.h"
#include "p2p/core/EngineFolders.h"
#include "p2p/core/EngineSettings.h"
#include "p2p/core/EngineState.h"
#include "p2p/core/InitApp.h"
#include "p2p/core/TaskMgr.h"
#include "tests/p2p/engine/EngineFixture.h"

namespace {

class StartStopTest : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        FreeEngineObjects();
        ResolveAgentHost();
    }
    void TearDown() override {
        // Runs also after cases that stopped the engine themselves or never started it, so
        // StopEngine() has to bear a call without a running engine.
        StopEngine();
        EngineFixture::TearDown();
    }
    // The stop freed the fakes: a fresh set for the next start.
    void RenewServices() {
        // Resetting first destroys the old set before the new one is built; a plain assignment
        // would construct the new set while the old one still exists.
        services.reset();
        services = std::make_unique<RecordingServices>();
        ResolveAgentHost();
    }
    void ResolveAgentHost() {
        std::lock_guard<std::mutex> guard(services->dns->lock);
        // The address is in network byte order on a little-endian machine: bytes C0 A8 00 09,
        // which is 192.168.0.9.
        services->dns->hosts[GetEngineSettings()->agentServerHost] = 0x0900A8C0u;
    }
    // Index of the first log line equal to text, or -1.
    int At(const std::string& text) {
        std::vector<std::string> lines = services->log->Lines();
        for (size_t i = 0; i < lines.size(); ++i) {
            if (lines[i] == text) return static_cast<int>(i);
        }
        return -1;
    }
    // Unlike At(), this also counts lines with arguments after the prefix; rfind from position 0
    // can match only at the start of a line.
    int CountPrefix(const std::string& prefix) {
        int n = 0;
        for (const std::string& line : services->log->Lines()) n += line.rfind(prefix, 0) == 0 ? 1 : 0;
        return n;
    }
    void StoreRows(const std::string& db, const std::vector<TaskCfg>& rows) {
        CDbTaskConfig* config = CDbTaskConfig::Instance();
        ASSERT_TRUE(config->OpenDataBase(db));
        config->BeginBatch();
        for (const TaskCfg& row : rows) ASSERT_EQ(config->AddTask(row), 0);
        config->EndBatch();
        // Drops the instance tied to this database, so that the code under test opens its own.
        CDbTaskConfig::FreeInstance();
    }
    static TaskCfg Row(uint8_t first, const std::string& path) {
        TaskCfg row;
        row.hash.bytes[0] = first;
        // Rows differ only in the first hash byte, so a case with more than 256 rows must set
        // another byte too.
        row.hash.bytes[19] = 0x5A;
        row.filePath = path;
        row.type = TASK_TYPE_LINK;
        // Stored as running, so that a task found paused after the start was really changed by the
        // load.
        row.status = RUNNING;
        row.makeTime = 1600000000;
        return row;
    }
};

TEST_F(StartStopTest, FirstStartMakesItsFoldersAndStartsServicesInOrder) {
    std::string data = root + "fresh/engine";
    WriteText(root + "tmp/stale.txt", "old");
    ASSERT_EQ(SetEngineDataPath(data.c_str()), 0);
    ASSERT_EQ(StartEngine(), 1);
    EXPECT_TRUE(Exists(data + "/Data"));
    EXPECT_TRUE(Exists(data + "/Media"));
    EXPECT_TRUE(Exists(data + "/TaskCfg.info"));
    EXPECT_TRUE(Exists(data + "/VexoCfg.ini"));
    std::string temp = EngineFolders::TempPath();
    EXPECT_EQ(temp.rfind(root + "tmp/vexo-engine-", 0), 0u);
    EXPECT_TRUE(Exists(temp));
    int setPort = At("HttpServer.SetPort 18022"), start = At("HttpServer.Start"), agent = At("HttpAgent.Start");
    int dispatch = At("Dispatch.Start"), tracker = At("Tracker.Init null"), pool = At("MsgPool.Run");
    // At() answers -1 for a missing line, which would pass a bare "less than". Checking the first
    // index against 0 is enough here: each later one must be greater than the one before it.
    EXPECT_GE(setPort, 0);
    EXPECT_LT(setPort, start);
    EXPECT_LT(start, agent);
    EXPECT_LT(agent, dispatch);
    EXPECT_LT(dispatch, tracker);
    EXPECT_LT(tracker, pool);
    EXPECT_TRUE(g_bNetworkRunning.load());
    StopEngine();
    EXPECT_FALSE(g_bEngineRunning.load());
    int stop = At("HttpServer.Stop"), trackerStop = At("Tracker.Stop");
    EXPECT_GT(stop, pool);
    EXPECT_GT(trackerStop, stop);
    // The socket threads are made with the other services, before the local HTTP server starts, and freed
    // with them after the dispatcher.
    int made = At("Network.Make"), freed = At("Network.Free after dispatcher");
    EXPECT_GE(made, 0);
    EXPECT_LT(made, setPort);
    // At() finds only the first match, so the counts are needed to show that nothing was made or
    // freed twice.
    EXPECT_EQ(CountPrefix("Network.Make"), 1);
    EXPECT_GT(freed, At("Users.Close"));
    EXPECT_EQ(CountPrefix("Network.Free"), 1);
    // A play-only file written in the temporary folder does not survive the next start.
    WriteText(temp + "play.mp4.!mv", "data");
    RenewServices();
    ASSERT_EQ(StartEngine(), 1);
    EXPECT_FALSE(Exists(temp + "play.mp4.!mv"));
}

// The stop ends with a pause of 200 ms, after every service was stopped and freed.
TEST_F(StartStopTest, StopEndsWithAPauseAfterTheServices) {
    // Outlives the case: the fixture's own stop pauses through it too.
    auto pauses = std::make_shared<std::vector<std::pair<uint32_t, bool>>>();
    EngineSettings settings = *GetEngineSettings();
    settings.pause = [this, pauses](uint32_t milliseconds) {
        // Notes at the moment of the pause whether both stop lines are already in the log; looking
        // after StopEngine() could not tell which came first. The replaced callback also returns
        // at once, without a real wait.
        pauses->emplace_back(milliseconds, At("Tracker.Stop") >= 0 && At("Users.Close") >= 0);
    };
    SetEngineSettings(settings);
    ASSERT_EQ(SetEngineDataPath((root + "engine").c_str()), 0);
    ASSERT_EQ(StartEngine(), 1);
    EXPECT_TRUE(pauses->empty());
    StopEngine();
    ASSERT_EQ(pauses->size(), 1u);
    EXPECT_EQ(pauses->front().first, 200u);
    EXPECT_TRUE(pauses->front().second) << "paused before the services stopped";
}

TEST_F(StartStopTest, FailedStartUndoesItselfAndTheNextStartWorks) {
    // Makes the local HTTP server fail to start. The start has to answer 0 and undo what it had
    // begun, which shows as stop and close lines in the log. The renewed fakes no longer carry
    // this result.
    services->httpServer->startResult = 2;
    ASSERT_EQ(SetEngineDataPath((root + "engine").c_str()), 0);
    EXPECT_EQ(StartEngine(), 0);
    EXPECT_GE(At("HttpServer.Stop"), 0);
    EXPECT_GE(At("Users.Close"), 0);
    EXPECT_FALSE(CInitApp::Instance()->IsRunning());
    RenewServices();
    EXPECT_EQ(StartEngine(), 1);
    EXPECT_TRUE(CInitApp::Instance()->IsRunning());
}

TEST_F(StartStopTest, ListenTriesRoundsAndSkipsExcludedPorts) {
    EngineSettings settings = *GetEngineSettings();
    settings.listenPortFirst = 18021;
    settings.listenPortLast = 18023;
    SetEngineSettings(settings);
    g_uHostIP.store(0x0501A8C0u);  // 192.168.1.5
    g_NATtype.store(0);
    // The fake's listen result is passed on as the listener: 7 ends the search after one try and
    // shows up again in AddListener, while -1 below makes each try fail.
    services->dispatch->listenResult = 7;
    EXPECT_EQ(CInitApp::Instance()->Listen(), 1);
    EXPECT_EQ(CountPrefix("Dispatch.Listen"), 1);
    EXPECT_EQ(CountPrefix("Upnp.StartPortMapping"), 0);
    EXPECT_GE(At("Dispatch.AddListener 7"), 0);

    services->log->Clear();
    services->dispatch->listenResult = -1;
    EXPECT_EQ(CInitApp::Instance()->Listen(), 0);
    std::vector<std::string> lines = services->log->Lines();
    // Three rounds of six tries. The second runs from 20005 to 21005; in the third, the range
    // 18021 to 18023 leaves only 18023, as the other two ports are skipped.
    ASSERT_EQ(lines.size(), 6u + 6u + 6u);
    EXPECT_EQ(lines[6], "Dispatch.Listen 1 20005");
    EXPECT_EQ(lines[11], "Dispatch.Listen 1 21005");
    for (size_t i = 12; i < lines.size(); ++i) EXPECT_EQ(lines[i], "Dispatch.Listen 1 18023");

    services->log->Clear();
    g_NATtype.store(3);
    EXPECT_EQ(CInitApp::Instance()->Listen(), 0);
    // With this NAT type one round of six falls away, leaving twelve tries.
    EXPECT_EQ(CountPrefix("Dispatch.Listen"), 12);
    // Every try failing is no failure of the start.
    ASSERT_EQ(SetEngineDataPath((root + "engine").c_str()), 0);
    EXPECT_EQ(StartEngine(), 1);
}

TEST_F(StartStopTest, StoredLoginFileIsReadWithinItsBounds) {
    EngineConfig config = GetEngineConfig();
    config.autoLogin = 1;
    SetEngineConfig(config);
    const std::string id(40, '7');
    struct Case {
        int offset;
        int length;
        int fileSize;
        bool separator;
        bool login;
    };
    // The name must have 6 to 31 characters, and the file must hold offset + length + 51 bytes: 11
    // up to and including the separator, then 40 of id. With offset 120 and length 31 that is 202,
    // so 256 bytes are enough and 200 are not.
    const Case cases[] = {
        {0, 6, 256, true, true},     {0, 31, 256, true, true},   {0, 5, 256, true, false},
        {0, 32, 256, true, false},   {-3, 6, 256, true, false},  {0, 6, 256, false, false},
        {120, 31, 256, true, true},  {120, 31, 200, true, false}, {127, 31, 256, true, true},
        {100, 6, 140, true, false},
    };
    for (const Case& c : cases) {
        // Without this, the login of the first case would count for the later ones with the same
        // six-letter name and id, which must be refused.
        services->log->Clear();
        std::vector<uint8_t> bytes(static_cast<size_t>(c.fileSize), 'x');
        bytes[8] = static_cast<uint8_t>(static_cast<int8_t>(c.offset));
        // For a negative offset the fields are laid out as for 0, so the offset byte alone is the
        // reason for the refusal.
        int p = c.offset < 0 ? 0 : c.offset;
        if (p + 9 < c.fileSize) bytes[static_cast<size_t>(p + 9)] = static_cast<uint8_t>(c.length);
        std::string name(static_cast<size_t>(c.length), 'n');
        // The bounds keep the writes inside the short files, whose fields are cut off at the end.
        for (int i = 0; i < c.length && p + 10 + i < c.fileSize; ++i) bytes[static_cast<size_t>(p + 10 + i)] = 'n';
        if (p + 10 + c.length < c.fileSize) bytes[static_cast<size_t>(p + 10 + c.length)] = c.separator ? '|' : 0;
        for (int i = 0; i < 40 && p + 11 + c.length + i < c.fileSize; ++i) {
            bytes[static_cast<size_t>(p + 11 + c.length + i)] = '7';
        }
        CreateDirectoryPath((EngineFolders::CurrentRoot() + "Playlist/").c_str());
        WriteBytes(EngineFolders::LoginFilePath(), bytes);
        CInitApp::Instance()->AutoLogin();
        bool loggedIn = services->log->Contains("Users.SetUserInfo " + id + " " + name + " - - 3");
        EXPECT_EQ(loggedIn, c.login) << c.offset << " " << c.length << " " << c.fileSize;
    }
}

TEST_F(StartStopTest, OldInstallationMovesIntoPlace) {
    std::string old = GetOldDataDirectory();
    CreateDirectoryPath((old + "Data/").c_str());
    CreateDirectoryPath((old + "Media/").c_str());
    TaskCfg moved = Row(0x01, "/old/Media/a.mp4");
    TaskCfg kept = Row(0x02, "/old/Media/b.mp4");
    StoreRows(old + "TaskCfg.info", {moved, kept});
    // Old state files are named after the stored path with each slash turned into an underscore;
    // the new ones are named after the hash in hex.
    std::string keyA = "_old_Media_a.mp4", keyB = "_old_Media_b.mp4";
    WriteText(old + "Data/" + keyA + ".mem", "state a");
    WriteText(old + "Data/" + keyA + ".torrent", "seed a");
    WriteText(old + "Media/a.mp4.!mv", "partial a");
    WriteText(old + "Data/" + keyB + ".torrent", "old seed b");
    WriteText(old + "Media/b.mp4", "old b");
    std::string hexB = HashToHex(kept.hash.bytes);
    // Only b already has a seed in the current folder, so its old seed and data file are expected
    // to be removed, while the files of a move over.
    WriteText(Seeds(hexB + ".torrent"), "new seed b");

    // Taken before the migration, because the old path is gone afterwards. A rename keeps the
    // inode number; a copy would get a new one.
    struct stat partial {};
    ASSERT_EQ(stat((old + "Media/a.mp4.!mv").c_str(), &partial), 0);

    std::vector<TaskCfg> rows;
    ASSERT_TRUE(CInitApp::Instance()->MigrateOldTasks(&rows));
    std::string hexA = HashToHex(moved.hash.bytes);
    EXPECT_EQ(ReadBytes(Seeds(hexA + ".mem")).size(), 7u);
    EXPECT_TRUE(Exists(Seeds(hexA + ".torrent")));
    // Renamed, not copied: a data file of gigabytes moves at once and needs no second room.
    struct stat after {};
    ASSERT_EQ(stat(Media("a.mp4.!mv").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, partial.st_ino);
    EXPECT_FALSE(Exists(old + "Media/a.mp4.!mv"));
    EXPECT_EQ(ReadBytes(Seeds(hexB + ".torrent")).size(), 10u);
    EXPECT_FALSE(Exists(old + "Data/" + keyB + ".torrent"));
    EXPECT_FALSE(Exists(old + "Media/b.mp4"));
    EXPECT_FALSE(Exists(old + "TaskCfg.info"));
    ASSERT_EQ(rows.size(), 2u);
    // Both rows come back with paths in the current media folder. The old database is deleted by
    // then, so the caller has to take the tasks from this list.
    EXPECT_EQ(rows[0].filePath, Media("a.mp4"));
    EXPECT_EQ(rows[1].filePath, Media("b.mp4"));
}

// A stored path whose last element is no file name never steers a move or removal onto a folder.
TEST_F(StartStopTest, OldRowsWithoutAFileNameTouchNoFolder) {
    std::string old = GetOldDataDirectory();
    CreateDirectoryPath((old + "Data/").c_str());
    CreateDirectoryPath((old + "Media/").c_str());
    WriteText(old + "Media/other.mp4", "old data");
    WriteText(Media("mine.mp4"), "current data");
    // Joined to a media folder, these last elements would name its parent or the folder itself.
    // The rows are dropped, yet the migration still succeeds and removes the old database.
    StoreRows(old + "TaskCfg.info",
              {Row(0x05, "/old/Media/.."), Row(0x06, "/old/Media/"), Row(0x07, "/old/Media/.")});

    std::vector<TaskCfg> rows;
    ASSERT_TRUE(CInitApp::Instance()->MigrateOldTasks(&rows));
    EXPECT_TRUE(rows.empty());
    EXPECT_EQ(ReadBytes(old + "Media/other.mp4").size(), 8u);
    EXPECT_EQ(ReadBytes(Media("mine.mp4")).size(), 12u);
    EXPECT_FALSE(Exists(old + "TaskCfg.info"));
}

TEST_F(StartStopTest, StoredTasksComeBackPausedUnderTheCurrentHome) {
    std::string home = GetHomeDirectory();
    // Only the part from "Documents/" on is kept and put under the current home, since an app's
    // container path can change between installs.
    TaskCfg moved = Row(0x03, "/var/mobile/Applications/OLD-CONTAINER/Documents/Media/x.mp4");
    TaskCfg here = Row(0x04, home + "Documents/y.mp4");
    StoreRows(EngineFolders::TaskDbPath(), {moved, here});
    ASSERT_EQ(SetEngineDataPath((root + "engine").c_str()), 0);
    ASSERT_EQ(StartEngine(), 1);
    std::string path;
    ASSERT_TRUE(CTaskMgr::Instance()->GetTaskPath(moved.hash.bytes, &path));
    EXPECT_EQ(path, home + "Documents/Media/x.mp4");
    EXPECT_EQ(CTaskMgr::Instance()->GetTaskStatus(moved.hash.bytes), PAUSE);
    EXPECT_EQ(CTaskMgr::Instance()->GetTaskStatus(here.hash.bytes), PAUSE);
    // The stored row keeps the old folder: the next start finds the task under the current home again.
    std::vector<TaskCfg> rows;
    CDbTaskConfig::Instance()->GetAllTask(rows);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].filePath, moved.filePath);
    EXPECT_EQ(rows[1].filePath, here.filePath);
    StopEngine();
    RenewServices();
    ASSERT_EQ(StartEngine(), 1);
    ASSERT_TRUE(CTaskMgr::Instance()->GetTaskPath(moved.hash.bytes, &path));
    EXPECT_EQ(path, home + "Documents/Media/x.mp4");
}

TEST_F(StartStopTest, CloseDuringALongLoadStopsIt) {
    std::vector<TaskCfg> rows;
    for (int i = 0; i < 400; ++i) rows.push_back(Row(static_cast<uint8_t>(i), Media("m" + std::to_string(i) + ".mp4")));
    // The first hash byte wraps after 255, so rows 0 and 256 would share a hash; the second byte,
    // 0 or 1, keeps all 400 apart.
    for (int i = 0; i < 400; ++i) rows[static_cast<size_t>(i)].hash.bytes[1] = static_cast<uint8_t>(i >> 8);
    StoreRows(EngineFolders::TaskDbPath(), rows);
    // Static, so the log sink can count without a capture and the counter still exists if the
    // engine logs during TearDown(). It is set to 0 each time because it survives a repeated run.
    static std::atomic<int> loaded{0};
    loaded = 0;
    EngineSettings settings = *GetEngineSettings();
    settings.logSink = [](int, const std::string& text) {
        // Counts tasks by the engine's own log text; if that wording changes, the counter stays at
        // 0 and the last checks fail.
        if (text.rfind("++++++++ into LoadVexoTask", 0) == 0) ++loaded;
    };
    SetEngineSettings(settings);
    ASSERT_EQ(SetEngineDataPath((root + "engine").c_str()), 0);
    std::atomic<int> result{-1};
    std::thread starter([&] { result = StartEngine(); });
    // Waits until at least 20 rows are loaded, so that the stop falls into the middle of the load,
    // but gives up after 20000 sleeps of 100 microseconds, about two seconds or somewhat more.
    for (int i = 0; i < 20000 && loaded.load() < 20; ++i) std::this_thread::sleep_for(std::chrono::microseconds(100));
    StopEngine();
    starter.join();
    // The interrupted start must report failure, and fewer than 400 loads prove that it broke off
    // early. The join above makes sure that both values are final.
    EXPECT_EQ(result.load(), 0);
    EXPECT_LT(loaded.load(), 400);
    // Nothing was deleted: the next start loads every row.
    loaded = 0;
    RenewServices();
    ASSERT_EQ(StartEngine(), 1);
    EXPECT_EQ(loaded.load(), 400);
    EXPECT_EQ(CTaskMgr::Instance()->GetTaskCount(), 400u);
}

}  // namespace

/*
 * Tests the download model with its tasks: the queue of running and waiting tasks, loading and
 * saving, links, removal, life-cycle notifications and real HTTP transfers from a local fake
 * server. The base fixture runs without an engine, and most queue tests use tasks that merely
 * count their starts and stops, so the states seen there are the model's own doing. A derived
 * fixture puts a recording engine underneath and checks the calls it receives and the effect of
 * its answers. The model is a shared object that also works in the background, so tests wait for
 * that work before they look at a result it may still change.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/FileManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PersistentObject.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "tests/fakes/FakeHTTPServer.h"
#include "tests/support/KesuTest.h"
#include "tests/vexo/netmodule/RecordingEngine.h"
#include "vexo/foundation/FileManagerCategory.h"
#include "vexo/member/VXIPUser.h"
#include "vexo/netmodule/VXDownloadModel.h"
#include "vexo/netmodule/VXDownloadRecord.h"
#include "vexo/netmodule/VXHttpDownloadRecord.h"
#include "vexo/netmodule/VXP2PDownloadRecord.h"
#include "vexo/netmodule/VexoNet.h"

namespace {

using namespace vexo;

// A task whose start and stop only count; the model drives it like any other.
class CountingTask : public VXNetDownloadRecord {
public:
    std::string className() const override { return "VXCountingTask"; }
    // Plays and plain starts are counted apart, so a play does not raise `starts`. No status is
    // set here, which leaves each status change to the model.
    int startDownloadNeedPlay(bool play) override {
        ++(play ? plays : starts);
        return 0;
    }
    int stopDownload() override {
        ++stops;
        return 0;
    }
    int starts = 0, plays = 0, stops = 0;
};

class DownloadModelTest : public KesuTest {
protected:
    void SetUp() override {
        KesuTest::SetUp();
        // Has to come before the first use of the shared model, which loads its records from this
        // store.
        platform::PersistentStore::setDefaultPath(home() + "/downloads.sqlite3");
        // No engine: every engine call answers -1 at once.
        VexoNet::setEngineEntry([](IVexoNet**, const char*, char*) -> IVexoNet* { return nullptr; },
                                [](IVexoNet*) {});
    }
    void TearDown() override {
        // The waits come first: work still running in the background must not meet the restored
        // engine entry or a home directory that the base class has already taken down.
        VXDownloadModel::sharedVXDownloadModel()->waitForBackgroundWork();
        VexoNet::sharedVexoNet()->waitForStart();
        VexoNet::resetEngineEntry();
        KesuTest::TearDown();
    }
    // Stores the maximum before asking for the shared model, so that it is in place when the model
    // comes up. Tests that need stored records save them before their first call of this method,
    // because the records are loaded with the model.
    std::shared_ptr<VXDownloadModel> model(int maximum) {
        platform::UserDefaults::standardUserDefaults()->setInteger(maximum, "maxDownloadNum");
        return VXDownloadModel::sharedVXDownloadModel();
    }
    // Adds n stopped tasks to the model, so nothing runs until the test starts it. The paths are
    // t0.mp4, t1.mp4 and so on, which the removal test relies on; a second call in the same test
    // would use the same paths again.
    std::vector<std::shared_ptr<CountingTask>> tasks(VXDownloadModel& m, int n) {
        std::vector<std::shared_ptr<CountingTask>> result;
        for (int i = 0; i < n; ++i) {
            auto t = std::make_shared<CountingTask>();
            t->setFullPath(home() + "/t" + std::to_string(i) + ".mp4");
            t->setStatus(kDownloadStatusStopped);
            m.addRecord(t);
            result.push_back(t);
        }
        return result;
    }
    // The expected lists hold the raw numbers: 2 is waiting, 3 stopped, 4 downloading, 5 finished
    // and 6 playing.
    static std::vector<int> states(const std::vector<std::shared_ptr<CountingTask>>& ts) {
        std::vector<int> s;
        for (const auto& t : ts) s.push_back(t->status());
        return s;
    }
    // Plain pointers make the lists comparable by identity and order. They stay valid because the
    // tests hold the tasks themselves.
    static std::vector<VXNetDownloadRecord*> ptrs(const VXDownloadModel::NetList& list) {
        std::vector<VXNetDownloadRecord*> p;
        for (const auto& r : list) p.push_back(r.get());
        return p;
    }
};

TEST_F(DownloadModelTest, QueueKeepsTheMaximumAndAStopOnAWaitingTaskPreempts) {
    auto m = model(2);
    auto t = tasks(*m, 3);
    // With a maximum of 2 the first two tasks take the slots and the third has to wait.
    for (auto& task : t) m->startDownload(task, false);
    EXPECT_EQ(states(t), (std::vector<int>{4, 4, 2}));
    EXPECT_EQ(ptrs(m->waitingArray()), (std::vector<VXNetDownloadRecord*>{t[2].get()}));

    // Starting the waiting one at once pushes the first running task to the end of the queue.
    m->stopDownload(t[2]);
    EXPECT_EQ(states(t), (std::vector<int>{2, 4, 4}));
    EXPECT_EQ(t[0]->stops, 1);

    // The finished task frees its slot, and t[0], pushed back into the queue just before, takes it
    // without a further call.
    m->downlaodFinish(t[1]);
    EXPECT_EQ(states(t), (std::vector<int>{4, 5, 4}));
    EXPECT_TRUE(m->waitingArray().empty());

    // A stop on a running task really stops it, unlike the stop on the waiting one above. The
    // queue is empty, so the freed slot stays free and t[2] runs alone.
    m->stopDownload(t[0]);
    EXPECT_EQ(t[0]->status(), kDownloadStatusStopped);
    EXPECT_EQ(ptrs(m->downloadingArray()), (std::vector<VXNetDownloadRecord*>{t[2].get()}));
}

// A task whose start holds until the test lets it go, so that another start arrives while it is processed.
class HeldTask : public CountingTask {
public:
    // The wait gives up the mutex, so the test can read `entered` and set `released` meanwhile.
    // Once released, later starts pass straight through.
    int startDownloadNeedPlay(bool play) override {
        std::unique_lock<std::mutex> lock(mutex);
        entered = true;
        changed.notify_all();
        changed.wait(lock, [this] { return released; });
        return CountingTask::startDownloadNeedPlay(play);
    }
    std::mutex mutex;
    std::condition_variable changed;
    bool entered = false, released = false;
};

TEST_F(DownloadModelTest, AStartArrivingWhileAnotherIsProcessedIsQueuedAndRunsRightAfter) {
    auto m = model(2);
    auto held = std::make_shared<HeldTask>();
    held->setFullPath(home() + "/held.mp4");
    held->setStatus(kDownloadStatusStopped);
    m->addRecord(held);
    auto t = tasks(*m, 2);
    // The call does not return until the task is released, so it needs a thread of its own.
    std::thread first([&] { m->startDownload(held, false); });
    {
        // Without this wait the other two requests could reach the model before the first one, and
        // nothing would be in progress for them to run into.
        std::unique_lock<std::mutex> lock(held->mutex);
        held->changed.wait(lock, [&] { return held->entered; });
    }
    // Both requests come back at once, untouched, while the first start is still being processed.
    std::atomic<int> answered{0};
    std::thread others([&] {
        m->startDownload(t[0], true);
        m->startDownload(t[1], false);
        // The answer is set under the mutex the waiting test uses, so the change cannot fall
        // between its check and its sleep and be missed.
        std::lock_guard<std::mutex> lock(held->mutex);
        answered = 2;
        held->changed.notify_all();
    });
    {
        // A generous bound: the two calls only queue, so they come back at once unless they wait.
        std::unique_lock<std::mutex> lock(held->mutex);
        // A bounded wait turns a blocked request into a failed expectation. An unbounded one would
        // hang here, because the held task is released only further down.
        held->changed.wait_for(lock, std::chrono::seconds(20), [&] { return answered.load() == 2; });
    }
    EXPECT_EQ(answered.load(), 2);
    // Both tasks are still stopped: the requests were noted but not yet carried out.
    EXPECT_EQ(states(t), (std::vector<int>{3, 3}));
    {
        // The flag changes under the mutex for the same reason as above. Both threads can end only
        // after this, so the joins come later.
        std::lock_guard<std::mutex> lock(held->mutex);
        held->released = true;
    }
    held->changed.notify_all();
    first.join();
    others.join();
    // The first start's end drives the queue; the play request is taken out of it like the other one.
    // The played task counts among the two running ones, so the last request waits for a slot.
    for (int i = 0; i < 10 && (t[0]->status() != kDownloadStatusPlaying || t[1]->status() != kDownloadStatusWaiting);
         ++i)
        m->waitForBackgroundWork();
    EXPECT_EQ(held->status(), kDownloadStatusDownloading);
    EXPECT_EQ(t[0]->status(), kDownloadStatusPlaying);
    EXPECT_EQ(t[0]->plays, 1);
    EXPECT_EQ(t[1]->status(), kDownloadStatusWaiting);
    EXPECT_EQ(m->playingRecord(), t[0]);
}

TEST_F(DownloadModelTest, MaximumDownAndUpMovesTasksInOrder) {
    auto m = model(3);
    auto t = tasks(*m, 3);
    for (auto& task : t) m->startDownload(task, false);
    // Of three running tasks the last started keeps its slot. The other two go to the waiting list
    // in their old order.
    m->handleChangeDownloadNum(1);
    EXPECT_EQ(states(t), (std::vector<int>{2, 2, 4}));
    EXPECT_EQ(ptrs(m->waitingArray()), (std::vector<VXNetDownloadRecord*>{t[0].get(), t[1].get()}));
    // t[2] never stopped and so stays first in the running list; t[0] and t[1] follow in the order
    // in which they waited.
    m->handleChangeDownloadNum(3);
    EXPECT_EQ(states(t), (std::vector<int>{4, 4, 4}));
    EXPECT_EQ(ptrs(m->downloadingArray()),
              (std::vector<VXNetDownloadRecord*>{t[2].get(), t[0].get(), t[1].get()}));
}

TEST_F(DownloadModelTest, PlayBesideTwoDownloadsThenRestartRestoresStates) {
    auto m = model(2);
    auto t = tasks(*m, 3);
    m->startDownload(t[0], false);
    m->startDownload(t[1], false);
    // A play does not wait for a slot and pushes no download out, so the running list holds three
    // tasks although the maximum is 2.
    m->startDownload(t[2], true);
    EXPECT_EQ(states(t), (std::vector<int>{4, 4, 6}));
    EXPECT_EQ(m->downloadingArray().size(), 3u);
    // This is not the state of the played task, which is 6, but matches the one it had before the
    // play. The restart below puts the task back into that state.
    EXPECT_EQ(m->playingRecordStatus(), kDownloadStatusStopped);

    m->restartMission();
    EXPECT_EQ(states(t), (std::vector<int>{4, 4, 3}));
    EXPECT_EQ(ptrs(m->downloadingArray()), (std::vector<VXNetDownloadRecord*>{t[0].get(), t[1].get()}));
    EXPECT_FALSE(m->playingRecord());
    // One start came from the test and one from the restart.
    EXPECT_EQ(t[0]->starts, 2);
}

TEST_F(DownloadModelTest, ProgressOneAtAStartFinishesTheTask) {
    auto m = model(2);
    auto t = tasks(*m, 1);
    // Nothing is left to fetch, so the model marks the task finished without calling its start,
    // and it takes no slot.
    t[0]->setDownloadProgress(1.0f);
    m->startDownload(t[0], false);
    EXPECT_EQ(t[0]->status(), kDownloadStatusFinished);
    EXPECT_EQ(t[0]->starts, 0);
    EXPECT_TRUE(m->downloadingArray().empty());
}

TEST_F(DownloadModelTest, LinksTooLargeOrAlreadyHeld) {
    auto m = model(2);
    int error = 0;
    const std::string hash = "00112233445566778899AABBCCDDEEFF00112233";
    // A link with a size beyond the limit gives no task and the error -13, and leaves no record
    // behind.
    EXPECT_FALSE(m->createTaskWithURL("vexo://999999999999999999|" + hash + "|big.mp4|", false, &error));
    EXPECT_EQ(error, -13);
    EXPECT_EQ(m->count(), 0);

    auto held = VXP2PDownloadRecord::downloadRecordWithHash(hash);
    held->setFullPath(home() + "/film.mp4");
    held->setStatus(kDownloadStatusFinished);
    m->addRecord(held);
    // The 99 is a marker: for a link whose task is already held the call returns that task and
    // does not touch the error.
    error = 99;
    // The link carries the hash in small letters while the record has it in capitals, so the match
    // must ignore case. The cast to unsigned char is needed because std::tolower is undefined for
    // negative values.
    std::string lower = hash;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(m->createTaskWithURL("vexo://1000|" + lower + "|film.mp4|", false, &error), held);
    EXPECT_EQ(error, 99);
    EXPECT_EQ(m->count(), 1);
}

TEST_F(DownloadModelTest, LoadOrderAndStatesAfterLaunch) {
    // Saves a record as an earlier launch would have left it, with a path in a container folder
    // that is no longer the current one. The failed ASSERT would leave just this lambda.
    auto store = [&](std::shared_ptr<VXNetDownloadRecord> r, const std::string& name, int status) {
        r->setName(name);
        r->setFullPath("/var/Applications/OLD-CONTAINER/Documents/" + name);
        r->setStatus(status);
        ASSERT_TRUE(r->save());
    };
    store(VXP2PDownloadRecord::downloadRecordWithHash("AA"), "p1", 4);
    store(VXP2PDownloadRecord::downloadRecordWithHash("BB"), "p2", 5);
    store(std::make_shared<VXHttpDownloadRecord>(), "h1", 2);
    store(std::make_shared<VXHttpDownloadRecord>(), "h2", 4);
    // A record of the older type, marked as an ordinary task. Loading turns it into an HTTP record
    // and removes the old one from the store, as the checks at the end show.
    auto older = std::make_shared<VXDownloadRecord>();
    older->setIsOrdinaryTask(true);
    store(older, "o1", 4);
    // With the caches cleared the model has to build its records from the store and cannot pick up
    // the objects created above.
    platform::PersistentObject::clearCache<VXP2PDownloadRecord>();
    platform::PersistentObject::clearCache<VXHttpDownloadRecord>();

    auto m = model(2);
    std::vector<std::string> order;
    std::vector<int> statuses;
    for (const auto& r : m->allRecords()) {
        order.push_back(r->name().value_or(""));
        statuses.push_back(std::static_pointer_cast<VXNetDownloadRecord>(r)->status());
    }
    // The P2P records come first, then the HTTP records, each group with the last stored first,
    // and the converted record goes to the end.
    EXPECT_EQ(order, (std::vector<std::string>{"p2", "p1", "h2", "h1", "o1"}));
    // Only the finished state survives a launch. Waiting (2) and downloading (4) both come back as
    // stopped (3).
    EXPECT_EQ(statuses, (std::vector<int>{5, 3, 3, 3, 3}));
    EXPECT_TRUE(std::dynamic_pointer_cast<VXHttpDownloadRecord>(m->allRecords()[4]));
    // The old container part of the path is replaced by the current home directory, while the part
    // from Documents on is kept.
    EXPECT_EQ(m->allRecords()[0]->fullPath(), platform::FileManager::homeDirectory() + "/Documents/p2");
    EXPECT_TRUE(platform::PersistentObject::allObjects<VXDownloadRecord>().empty());
    EXPECT_TRUE(m->downloadingArray().empty());
}

TEST_F(DownloadModelTest, AStoredTaskFinishingAfterLaunchFreesItsSlotForTheWaitingOne) {
    fakes::FakeHTTPServer server;
    server.route("/a.mp4", fakes::HTTPResponse::text(200, std::string(2000, 'v')));
    auto stored = std::make_shared<VXHttpDownloadRecord>();
    stored->setFullPath(home() + "/a.mp4");
    stored->setUrl(server.url("/a.mp4"));
    stored->setLocalURL(server.url("/a.mp4"));
    stored->setIsOrdinaryTask(true);
    stored->setStatus(kDownloadStatusDownloading);
    ASSERT_TRUE(stored->save());
    // Makes the model load its own object from the store, so the test covers a task that came from
    // a launch and not one added by hand.
    platform::PersistentObject::clearCache<VXHttpDownloadRecord>();

    auto m = model(1);
    ASSERT_EQ(m->count(), 1);
    auto loaded = std::static_pointer_cast<VXHttpDownloadRecord>(m->allRecords()[0]);
    auto waiting = tasks(*m, 1)[0];
    // The maximum is 1, so the loaded task takes the only slot and the counting task has to wait.
    m->startDownload(loaded, false);
    m->startDownload(waiting, false);
    // The order matters: the worker first has to end and report its finish, and then the model's
    // background work hands the slot on.
    loaded->waitForWorker();
    m->waitForBackgroundWork();
    EXPECT_EQ(loaded->status(), kDownloadStatusFinished);
    EXPECT_EQ(ptrs(m->downloadingArray()), (std::vector<VXNetDownloadRecord*>{waiting.get()}));
    EXPECT_EQ(waiting->status(), kDownloadStatusDownloading);
    EXPECT_EQ(waiting->starts, 1);
}

TEST_F(DownloadModelTest, FinishReportedFromAnEngineThreadFinishesTheTask) {
    auto m = model(2);
    auto task = VXP2PDownloadRecord::downloadRecordWithHash("00FF00FF00FF00FF00FF00FF00FF00FF00FF00FF");
    task->setFullPath(home() + "/x.mp4");
    m->addRecord(task);
    task->setStatus(kDownloadStatusDownloading);
    // The hash arrives in small letters although the record was made with capitals, and on a
    // thread that is not the main one. The model finishes the task in its background work, hence
    // the wait before the check.
    std::thread engine([] { VXDownloadModel::finishHandler("00ff00ff00ff00ff00ff00ff00ff00ff00ff00ff"); });
    engine.join();
    m->waitForBackgroundWork();
    EXPECT_EQ(task->status(), kDownloadStatusFinished);
}

TEST_F(DownloadModelTest, RemovalDeletesTheTasksFileOrItsPartialFile) {
    auto m = model(2);
    auto t = tasks(*m, 2);
    // The first task has its complete file, the second only a partial one, which carries the extra
    // ending .!mv. Removal has to find either.
    platform::FileManager::defaultManager()->createFileAtPath(home() + "/t0.mp4",
                                                              platform::Data::fromString("x"));
    platform::FileManager::defaultManager()->createFileAtPath(home() + "/t1.mp4.!mv",
                                                              platform::Data::fromString("x"));
    m->removeRecord(t[0]);
    m->removeRecord(t[1]);
    EXPECT_FALSE(platform::FileManager::defaultManager()->fileExistsAtPath(home() + "/t0.mp4"));
    EXPECT_FALSE(platform::FileManager::defaultManager()->fileExistsAtPath(home() + "/t1.mp4.!mv"));
    EXPECT_EQ(m->count(), 0);
}

class CountingDelegate : public VXDownloadModelDelegate {
public:
    void unfinishedTaskDidChange() override { ++changes; }
    // Atomic, so that a call from another thread could be counted too.
    std::atomic<int> changes{0};
};

TEST_F(DownloadModelTest, SignInRefreshesAgainAfterSixSecondsOnTheMainLoop) {
    auto m = model(2);
    auto delegate = std::make_shared<CountingDelegate>();
    m->setDelegate(delegate);
    platform::Value::Dictionary state{{"LoginState", platform::Value("LoginSucceed")}};
    // The notification comes from a thread that has ended before time moves on, so the delayed
    // refresh cannot depend on that thread's run loop.
    std::thread member([&] {
        platform::NotificationCenter::defaultCenter()->postNotificationName(
            "NotificationName_LoginState", std::make_shared<platform::Value>(state));
    });
    member.join();
    // The two steps stand on either side of the six seconds: nothing at 5.9, one change at 6.1.
    advance(5.9);
    EXPECT_EQ(delegate->changes.load(), 0);
    advance(0.2);
    EXPECT_EQ(delegate->changes.load(), 1);
    // Signing out reports the change at once, without any time passing.
    m->userLogState("Logout");
    EXPECT_EQ(delegate->changes.load(), 2);
}

// The model over a recording engine, for what depends on the engine's answers.
class EngineBackedModelTest : public DownloadModelTest {
protected:
    // The base fixture installs the entry without an engine, so it has to run first and be
    // overridden afterwards. The fake is wired up before initialize(), since the start may call
    // the entry straight away, and the wait makes sure the engine is there before a test begins.
    void SetUp() override {
        DownloadModelTest::SetUp();
        enginefake::g_fake = &fake;
        fake.engine = &engine;
        engine.answer = 0;
        VexoNet::setEngineEntry(&enginefake::fakeCreate, &enginefake::fakeRelease);
        VexoNet::initialize();
        VexoNet::sharedVexoNet()->waitForStart();
    }
    // g_fake is unset last: the base class still waits for running work and clear() still runs
    // before that, and neither may find it null.
    void TearDown() override {
        DownloadModelTest::TearDown();
        VexoNet::sharedVexoNet()->clear();
        enginefake::g_fake = nullptr;
    }
    // Takes the engine's mutex because calls can also be recorded from background threads.
    int count(const std::string& call) {
        std::lock_guard<std::mutex> guard(engine.mutex);
        return static_cast<int>(std::count(engine.calls.begin(), engine.calls.end(), call));
    }
    enginefake::FakeEntry fake;
    enginefake::RecordingEngine engine;
};

// A refresh asks about the task, then, for a signed-in member, switches acceleration on again when the
// engine reports no acceleration speed, or looks for acceleration servers when it is not wanted; this
// runs even when the query fails, which leaves the counters alone.
TEST_F(EngineBackedModelTest, RefreshTendsAccelerationWhateverTheQueryAnswered) {
    const std::string hash = "00112233445566778899AABBCCDDEEFF00112233";
    struct Case {
        const char* what;
        bool signedIn;
        bool accelerated;
        std::uint32_t accelerationSpeed;
        int queryResult;
        std::vector<std::string> expectedCalls;
    } const cases[] = {
        {"accelerated, no speed, query failed", true, true, 0, 7,
         {"QueryTask " + hash, "SetTaskAccelerate " + hash + " 1"}},
        {"accelerated with speed", true, true, 50, 0, {"QueryTask " + hash}},
        {"not accelerated", true, false, 0, 0, {"QueryTask " + hash, "SearchAccelerateHash " + hash}},
        {"no member", false, true, 0, 0, {"QueryTask " + hash}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // In these cases 0 stands for a signed-in member and 255 for none.
        VXIPUser::sharedVXIPUser()->setChStatus(c.signedIn ? 0 : 255);
        engine.answer = c.queryResult;
        // The answer offers 400 of 1000 bytes in each case. A failed query must not take them
        // over, so the downloaded length is expected to stay 0 there.
        engine.taskAnswer = [&c](const char*, TASKINFO* info) {
            info->lengthLow = 1000;
            info->presentLow = 400;
            std::memcpy(info->reserved + 8, &c.accelerationSpeed, 4);
        };
        {
            // Drops what earlier steps recorded, so that the comparison below sees the calls of
            // this refresh alone and in order. The guard ends with its block, before the refresh
            // calls the engine.
            std::lock_guard<std::mutex> guard(engine.mutex);
            engine.calls.clear();
        }
        auto record = VXP2PDownloadRecord::downloadRecordWithHash(hash);
        record->setFileLen(1000);
        record->setIsAccelerated(c.accelerated);
        record->refreshRecordInfo();
        {
            std::lock_guard<std::mutex> guard(engine.mutex);
            EXPECT_EQ(engine.calls, c.expectedCalls);
        }
        EXPECT_EQ(record->downloadedLen(), c.queryResult == 0 ? 400u : 0u);
    }
    // The member object is shared, so it goes back to signed out.
    VXIPUser::sharedVXIPUser()->setChStatus(255);
    engine.answer = 0;
}

TEST_F(EngineBackedModelTest, TheFileTheEngineNamesIsTheTasksPathAndTheOneRemoved) {
    const std::string hash = "00112233445566778899AABBCCDDEEFF00112233";
    const std::string folder = FileManagerCategory::getDownloadPath();
    // The engine writes to another name than the link's, as it does when the link's name is taken.
    engine.taskAnswer = [folder](const char*, TASKINFO* info) {
        const std::string path = folder + "/film(1).mp4";
        // One byte more than the length is copied, for the terminating zero.
        std::memcpy(info->path, path.c_str(), path.size() + 1);
    };
    auto m = model(2);
    // Starts at 1 so that the 0 expected below must have been written by the call.
    int error = 1;
    auto record = m->createTaskWithURL("vexo://1000|" + hash + "|film.mp4|", false, &error);
    ASSERT_TRUE(record);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(record->fullPath(), folder + "/film(1).mp4");
    // The path must also have reached the store, so the cached object is dropped before reading it
    // back.
    platform::PersistentObject::clearCache<VXP2PDownloadRecord>();
    auto stored = platform::PersistentObject::allObjects<VXP2PDownloadRecord>();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0]->fullPath(), folder + "/film(1).mp4");

    auto files = platform::FileManager::defaultManager();
    // The file with the link's name belongs to somebody else and must survive. Removal has to go
    // by the path the engine gave, not by the name in the link.
    files->createFileAtPath(folder + "/film.mp4", platform::Data::fromString("someone else's"));
    files->createFileAtPath(folder + "/film(1).mp4", platform::Data::fromString("the task's"));
    m->removeRecord(record);
    EXPECT_FALSE(files->fileExistsAtPath(folder + "/film(1).mp4"));
    EXPECT_TRUE(files->fileExistsAtPath(folder + "/film.mp4"));
    EXPECT_EQ(count("DeleteTask 0123456789ABCDEF0123456789ABCDEF01234567"), 1);  // the hash the engine gave
}

TEST_F(EngineBackedModelTest, AnAnswerNamingOnlyTheFolderKeepsTheLinksName) {
    const std::string folder = FileManagerCategory::getDownloadPath();
    engine.taskAnswer = [folder](const char*, TASKINFO* info) {
        // The path ends in a slash and so names no file. The task has to add the link's own name
        // to the folder.
        const std::string path = folder + "/";
        std::memcpy(info->path, path.c_str(), path.size() + 1);
    };
    auto m = model(2);
    auto record = m->createTaskWithURL("vexo://1000|00112233445566778899AABBCCDDEEFF00112233|a.mp4|", false,
                                       nullptr);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->fullPath(), folder + "/a.mp4");
}

TEST_F(EngineBackedModelTest, ALinksNameNeverLeadsTheTasksPathOutOfTheDownloadFolder) {
    const std::string folder = FileManagerCategory::getDownloadPath();
    engine.taskAnswer = [folder](const char*, TASKINFO* info) {
        const std::string path = folder + "/";
        std::memcpy(info->path, path.c_str(), path.size() + 1);
    };
    auto files = platform::FileManager::defaultManager();
    // Lies one level above the download folder, just where the link's name would lead if it were
    // appended unchanged.
    const std::string outside = folder + "/../outside.mp4";
    files->createFileAtPath(outside, platform::Data::fromString("not the task's"));
    auto m = model(2);
    auto record = m->createTaskWithURL("vexo://1000|00112233445566778899AABBCCDDEEFF00112233|../outside.mp4|",
                                       false, nullptr);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->name(), "../outside.mp4");
    // The record's name stays as the link gave it. For the file name the slash becomes an
    // underscore, so "../outside.mp4" turns into ".._outside.mp4", a single component that cannot
    // climb out of the folder.
    EXPECT_EQ(record->fileName(), ".._outside.mp4");
    EXPECT_EQ(record->fullPath(), folder + "/.._outside.mp4");
    // Removal deletes by path, so a path leading outside would take the other file with it.
    m->removeRecord(record);
    EXPECT_TRUE(files->fileExistsAtPath(outside));
}

TEST_F(DownloadModelTest, AnAddressEndingInASlashDownloadsToAFileNamedByTheServer) {
    fakes::FakeHTTPServer server;
    fakes::HTTPResponse reply;
    reply.body = std::string(3000, 'v');
    // The address ends in a slash and offers no file name, so the name has to come from this
    // header, and the task's path can be settled only once the reply is there.
    reply.headers = {{"Content-Disposition", "attachment; filename=\"clip.mp4\""}};
    server.route("/dir/", reply);
    auto m = model(2);
    auto record = std::dynamic_pointer_cast<VXHttpDownloadRecord>(
        m->createTaskWithURL(server.url("/dir/"), false, nullptr));
    ASSERT_TRUE(record);
    // First the transfer ends, then the model's handling of the finish. Checking earlier could
    // catch the task still downloading.
    record->waitForWorker();
    m->waitForBackgroundWork();
    const std::string folder = FileManagerCategory::getDownloadPath();
    EXPECT_EQ(record->status(), kDownloadStatusFinished);
    EXPECT_EQ(record->fullPath(), folder + "/clip.mp4");
    EXPECT_EQ(record->fileLen(), 3000);
    EXPECT_TRUE(platform::FileManager::defaultManager()->fileExistsAtPath(folder + "/clip.mp4"));
}

TEST_F(EngineBackedModelTest, LifeCycleRestartsTheNetworkOnLaterActivationsAndSavesInTheBackground) {
    auto m = model(2);
    auto t = tasks(*m, 1);
    auto center = platform::NotificationCenter::defaultCenter();
    // Three notifications with one activation among them. That activation must not restart the
    // network, but the next one does, exactly once.
    for (const char* name : {platform::ApplicationWillResignActiveNotification,
                             platform::ApplicationDidBecomeActiveNotification,
                             platform::ApplicationWillEnterForegroundNotification})
        center->postNotificationName(name);
    m->waitForBackgroundWork();
    EXPECT_EQ(count("ReInitNetwork 0"), 0);  // the first activation after launch
    center->postNotificationName(platform::ApplicationDidBecomeActiveNotification);
    m->waitForBackgroundWork();
    EXPECT_EQ(count("ReInitNetwork 0"), 1);

    // The new name exists only in memory here. It can reach the store only through the background
    // notification, and the test does not wait, so the save has to be done by the time the post
    // returns.
    t[0]->setName(std::string("renamed"));
    center->postNotificationName(platform::ApplicationDidEnterBackgroundNotification);
    platform::PersistentObject::clearCache<CountingTask>();
    auto stored = platform::PersistentObject::allObjects<CountingTask>();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0]->name(), "renamed");
}

TEST_F(DownloadModelTest, DownloadSpeedTextComesFromTheComponentsTable) {
    EXPECT_EQ(VXDownloadText::downloadSpeed(), "下载速度");
}

}  // namespace

// A task played at once after it was added is stopped and started again by the play (the download list
// plays it on a thread of its own): the stop can come while the first start is still opening the file.
// Whenever it comes, the task ends with the whole file, never as an empty file shown as finished.
TEST_F(DownloadModelTest, ATaskRestartedWhileItsFirstStartOpensItsFileDownloadsTheWholeFile) {
    fakes::FakeHTTPServer server;
    std::string clip(64 * 1024, '\0');
    // Multiplying by 7 gives a pattern that repeats every 256 bytes, so by itself each block of
    // 4096 would look alike. Adding i / 4096 shifts each block by one: byte 0 is 0 and byte 4096
    // is 1. A block missing or written at the wrong place therefore shows in the comparison.
    for (std::size_t i = 0; i < clip.size(); ++i) clip[i] = static_cast<char>(i * 7 + i / 4096);
    fakes::HTTPResponse reply;
    reply.body = clip;
    reply.headers = {{"Content-Type", "video/mp4"}};
    server.route("/", reply);
    const std::string folder = home() + "/restarts";
    std::filesystem::create_directories(folder);
    int empty = 0, failed = 0;
    // The delay is i % 150 microseconds, so the 300 rounds run through the delays from 0 to 149
    // twice. Each round has its own file, and no round can pass on the bytes of another.
    for (int i = 0; i < 300; ++i) {
        auto task = std::make_shared<VXHttpDownloadRecord>();
        const std::string name = "clip" + std::to_string(i) + ".mp4";
        task->setFileName(name);
        task->setFullPath(folder + "/" + name);
        task->setLocalURL(server.url("/" + name));
        // The task is driven directly, without the model, so the stop and the second start follow
        // from this thread with nothing in between.
        task->startDownloadNeedPlay(true);
        // The stop lands anywhere from before the first worker runs to after its request went out.
        const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(i % 150);
        // Spins instead of sleeping, because a sleep may last much longer than these few
        // microseconds.
        while (std::chrono::steady_clock::now() < until) {
        }
        task->stopDownload();
        task->startDownloadNeedPlay(true);
        task->waitForWorker();
        const auto data = platform::FileManager::contentsAtPath(folder + "/" + name);
        const bool whole =
            data && data->length() == clip.size() && std::memcmp(data->bytes(), clip.data(), clip.size()) == 0;
        // The two counters separate a wrong success, finished without the whole file, from a task
        // that never finished. Counting lets the run go through all the rounds before it reports.
        if (task->status() == kDownloadStatusFinished && !whole) ++empty;
        if (task->status() != kDownloadStatusFinished) ++failed;
    }
    EXPECT_EQ(empty, 0) << "tasks shown as finished without their whole file";
    EXPECT_EQ(failed, 0) << "tasks that did not finish";
}

// A reply that brings no bytes is no finished download: the task stops and a message names it.
TEST_F(DownloadModelTest, AnAddressThatAnswersWithNothingEndsAsAFailedTaskWithItsMessage) {
    fakes::FakeHTTPServer server;
    // The status is 200 with an empty body, so a successful status alone must not make the task
    // finished.
    server.route("/empty.mp4", fakes::HTTPResponse::text(200, ""));
    auto m = model(2);
    auto task = std::dynamic_pointer_cast<VXHttpDownloadRecord>(
        m->createTaskWithURL(server.url("/empty.mp4"), false, nullptr));
    ASSERT_TRUE(task);
    task->waitForWorker();
    m->waitForBackgroundWork();
    EXPECT_EQ(task->status(), kDownloadStatusStopped);
    // The alert may come up a little later through the main loop, so the loop runs until one is
    // visible, for at most 10 seconds. The ASSERT also guards the back() below, which needs a list
    // that is not empty.
    ASSERT_TRUE(platform::RunLoop::main().runUntil([] { return !platform::AlertView::visibleAlerts().empty(); }, 10));
    EXPECT_EQ(platform::AlertView::visibleAlerts().back()->message(), "“empty.mp4”下载失败：收到的文件不完整");
}

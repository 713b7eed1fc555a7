/*
 * Checks the named timer and the app's start-up steps on a simulated clock that advance moves. The
 * timer tests schedule blocks and count how often, when and on which queue they run. The start-up
 * tests install an engine entry that yields no engine, call single steps of VexoApp and look at
 * the files, records, retries and background tasks that result. Clocks, engine entry and data
 * sender are hooks set on the classes themselves, so each fixture takes its own back in TearDown.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <regex>
#include <string>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/Reachability.h"
#include "platform/ui/Application.h"
#include "platform/base/Format.h"
#include "tests/support/KesuTest.h"
#include "tests/support/StdStreams.h"
#include "vexo/app/GCDTimer.h"
#include "vexo/app/VexoApp.h"
#include "vexo/foundation/FileManagerCategory.h"
#include "vexo/foundation/VXDevice.h"
#include "vexo/netmodule/VXDownloadModel.h"
#include "vexo/netmodule/VXP2PDownloadRecord.h"
#include "vexo/netmodule/VexoNet.h"

namespace {

using namespace vexo;

class GCDTimerTest : public KesuTest {
protected:
    // The clock hooks serve all timers, and a test's lambda may refer to locals that are gone by
    // now, so they are cleared before the base TearDown runs.
    void TearDown() override {
        GCDTimer::setWallClock(nullptr);
        GCDTimer::setMonotonicClock(nullptr);
        KesuTest::TearDown();
    }
};

TEST_F(GCDTimerTest, OneShotIsInvalidInsideItsBlockAndRunsOnce) {
    auto timer = GCDTimer::timerOnMainQueueWithName(std::string("once"));
    int runs = 0;
    // Starts as true, so a block that never ran would fail the check below.
    bool validInside = true;
    timer->scheduleWithInterval(2.0, [&] {
        ++runs;
        // False here means the timer turns invalid before its block is called, not after the block
        // returns.
        validInside = timer->isValid();
    });
    EXPECT_TRUE(timer->isValid());
    advance(1.9);
    EXPECT_EQ(runs, 0);
    advance(0.2);
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(validInside);
    advance(10);
    EXPECT_EQ(runs, 1);
}

TEST_F(GCDTimerTest, SchedulingAValidTimerRaisesAndKeepsTheFirstSchedule) {
    auto timer = GCDTimer::timerOnMainQueue(1000000000ULL, std::string("3GNetwork"));
    int first = 0, second = 0;
    // The flag asks for repetition: this block runs every three seconds until the timer is
    // invalidated.
    timer->scheduleWithInterval(3.0, true, [&] { ++first; });
    try {
        timer->scheduleWithInterval(1.0, true, [&] { ++second; });
        FAIL() << "no exception";
    } catch (const GCDTimerException& e) {
        EXPECT_STREQ(GCDTimerException::name(), "GCDTimerException");
        EXPECT_STREQ(e.what(), "Attempt to schedule block while timer is valid.");
        EXPECT_EQ(e.timerName(), "3GNetwork");
    }
    // Six seconds give the first block two runs. Had the second schedule taken over, its
    // one-second block would have been counted instead.
    advance(3.0);
    advance(3.0);
    EXPECT_EQ(first, 2);
    EXPECT_EQ(second, 0);
    timer->invalidate();
    advance(3.0);
    EXPECT_EQ(first, 2);
}

TEST_F(GCDTimerTest, LeewayOfOneSecondPutsTheFirstFiringOnTheWallClock) {
    double wallOffset = 0;
    // The wall clock follows the simulated clock plus an offset, so the test can set it back
    // without touching the monotonic time.
    GCDTimer::setWallClock([&] { return platform::Clock::now() + 1.7e9 + wallOffset; });
    auto wall = GCDTimer::timerOnMainQueue(1000000000ULL, std::string("wall"));
    // One nanosecond below a full second of leeway keeps this timer on the monotonic clock, which
    // marks the exact limit.
    auto monotonic = GCDTimer::timerOnMainQueue(999999999ULL, std::string("monotonic"));
    int wallRuns = 0, monotonicRuns = 0;
    wall->scheduleWithInterval(3.0, [&] { ++wallRuns; });
    monotonic->scheduleWithInterval(3.0, [&] { ++monotonicRuns; });
    // Call the wall time at scheduling W, so the wall timer is due at W + 3. Set back by ten, the
    // clock reads W - 7 after three seconds, when the monotonic timer fires. After ten more it
    // reads W + 3 and the wall timer fires.
    wallOffset = -10;  // the wall clock is set back ten seconds
    advance(3.0);
    EXPECT_EQ(monotonicRuns, 1);
    EXPECT_EQ(wallRuns, 0);
    advance(10.0);
    EXPECT_EQ(wallRuns, 1);
}

TEST_F(GCDTimerTest, BlocksRunOnTheTimersQueue) {
    auto queue = platform::OperationQueue::create("timer queue", 1);
    auto timer = GCDTimer::timerOnQueue(queue);
    // Atomic because the block sets it on the queue's side while the test reads it here.
    std::atomic<bool> onQueue{false};
    timer->scheduleWithInterval(1.0, [&] { onQueue = platform::OperationQueue::currentQueue() == queue; });
    advance(1.0);
    // Moving the clock may only hand the block to the queue, so the test waits for the queue
    // before it reads the flag.
    queue->waitUntilAllOperationsAreFinished();
    EXPECT_TRUE(onQueue.load());
}

// A device without a cellular radio.
struct MediaPlayerDevice : VXDeviceEnvironment {
    std::string model() const override { return "iPod touch"; }
    std::string machine() const override { return "iPod5,1"; }
};

class StartUpTest : public KesuTest {
protected:
    void SetUp() override {
        KesuTest::SetUp();
        // No engine: every engine call answers -1 at once.
        VexoNet::setEngineEntry([](IVexoNet**, const char*, char*) -> IVexoNet* { return nullptr; },
                                [](IVexoNet*) {});
    }
    // Background work and the engine's start are awaited before the entry is reset, so neither
    // sees it change midway. The sender is dropped because a test's lambda counts in a local
    // variable.
    void TearDown() override {
        VXDownloadModel::sharedVXDownloadModel()->waitForBackgroundWork();
        VexoNet::sharedVexoNet()->waitForStart();
        VexoNet::resetEngineEntry();
        VexoApp::setOfflineDataSender(nullptr);
        KesuTest::TearDown();
    }
};

TEST_F(StartUpTest, WithoutARadioNoWatcherIsMade) {
    // The device is set before the app exists and launches, since the launch decides by it whether
    // to make the timer.
    VXDeviceEnvironment::setCurrent(std::make_shared<MediaPlayerDevice>());
    auto app = VexoApp::create();
    EXPECT_TRUE(app->launchBackgroudTask());
    EXPECT_FALSE(app->gcdTimer());
    platform::NotificationCenter::defaultCenter()->postNotificationName(
        platform::kReachabilityChangedNotification);
    // Ten seconds would cover three firings of a three-second timer, so this rules out a step from
    // a timer as well as from the notification.
    advance(10);
    EXPECT_FALSE(app->reachability());  // no policy step ran
}

TEST_F(StartUpTest, DataFolderIsExcludedFromBackupAndTemporaryFilesGoExceptTheEngines) {
    auto app = VexoApp::create();
    EXPECT_TRUE(app->initConfig());
    auto files = platform::FileManager::defaultManager();
    EXPECT_TRUE(files->isExcludedFromBackup(FileManagerCategory::systemDataPath()));

    const std::string tmp = platform::FileManager::temporaryDirectory();
    // The leftovers are a nested folder and a plain file, so both kinds of entry have to go, while
    // the engine's folder must keep its contents.
    files->createDirectoryAtPath(tmp + "/vexo-engine-0011/spool", true);
    files->createDirectoryAtPath(tmp + "/left/over", true);
    files->createFileAtPath(tmp + "/upload.part", platform::Data::fromString("x"));
    EXPECT_TRUE(app->clearTmpFile());
    EXPECT_EQ(files->contentsOfDirectoryAtPath(tmp), (std::vector<std::string>{"vexo-engine-0011"}));
    EXPECT_TRUE(files->fileExistsAtPath(tmp + "/vexo-engine-0011/spool"));
}

TEST_F(StartUpTest, RemovingAllDownloadTasksRemovesRecordsAndFiles) {
    EXPECT_TRUE(VexoApp::removeAllDownloadTasks());  // nothing stored: nothing happens
    auto model = VXDownloadModel::sharedVXDownloadModel();
    auto files = platform::FileManager::defaultManager();
    std::vector<std::string> paths;
    for (int i = 0; i < 3; ++i) {
        // Gives the hashes 40 times A, B and C, so the three records stay distinct.
        auto record = VXP2PDownloadRecord::downloadRecordWithHash(std::string(40, static_cast<char>('A' + i)));
        paths.push_back(home() + "/clip" + std::to_string(i) + ".mp4");
        record->setFullPath(paths.back());
        record->setStatus(kDownloadStatusFinished);
        files->createFileAtPath(paths.back(), platform::Data::fromString("data"));
        model->addRecord(record);
    }
    EXPECT_TRUE(VexoApp::removeAllDownloadTasks());
    EXPECT_EQ(model->count(), 0);
    for (const auto& path : paths) EXPECT_FALSE(files->fileExistsAtPath(path)) << path;
    // Asks the stored objects and not the model, so records that had left the list but stayed in
    // storage would show up.
    EXPECT_TRUE(platform::PersistentObject::allObjects<VXP2PDownloadRecord>().empty());
}

TEST_F(StartUpTest, OfflineAnalyticsRetryEveryTenSecondsUntilNothingIsLeft) {
    int asks = 0;
    // Returning false means something is left to send. The asks come at 10, 20 and 30 seconds, and
    // the third returns true, which ends the retries; the 60 seconds after that would otherwise
    // bring six more.
    VexoApp::setOfflineDataSender([&] { return ++asks >= 3; });
    auto app = VexoApp::create();
    EXPECT_TRUE(app->initGlobalObjects());
    advance(0);  // the main queue makes the timer
    EXPECT_TRUE(app->isRetryingOfflineData());
    advance(9.9);
    EXPECT_EQ(asks, 0);
    advance(0.1);
    EXPECT_EQ(asks, 1);
    advance(10);
    advance(10);
    EXPECT_EQ(asks, 3);
    EXPECT_FALSE(app->isRetryingOfflineData());
    advance(60);
    EXPECT_EQ(asks, 3);
}

// The start logs the support flag with the time the system still grants; the expiry logs the date as
// the platform describes dates.
TEST_F(StartUpTest, BackgroundTaskEndsWhenItExpiresAndReleasesTheEngine) {
    auto app = VexoApp::create();
    auto application = platform::Application::sharedApplication();
    std::string started, expired;
    {
        // Output is captured while this object lives. The text is copied out before the block
        // ends, and the checks come after it.
        kesu_test::StdStreams streams;
        EXPECT_TRUE(app->setupBackgroundRun());
        started = streams.out();
    }
    EXPECT_EQ(application->openBackgroundTaskCount(), 1u);
    // The remaining time is read again here and must match the logged figure, so the clock may not
    // be moved between the start and this check.
    EXPECT_NE(started.find(platform::stringWithFormat("backgroundSupported:1, %lf\n",
                                                      application->backgroundTimeRemaining())),
              std::string::npos)
        << started;
    {
        kesu_test::StdStreams streams;
        application->expireBackgroundTasks();
        expired = streams.out();
    }
    EXPECT_EQ(application->openBackgroundTaskCount(), 0u);
    // The date differs from run to run, so only its shape is matched: date, time and a zero
    // offset, then the line end.
    EXPECT_TRUE(std::regex_search(
        expired, std::regex(R"(BackgroundTask Expiration, date:\d{4}-\d\d-\d\d \d\d:\d\d:\d\d \+0000\n)")))
        << expired;
    EXPECT_EQ(VexoNet::sharedVexoNet()->pauseTaskWithHash("00"), -1);  // released: calls answer -1
}

}  // namespace

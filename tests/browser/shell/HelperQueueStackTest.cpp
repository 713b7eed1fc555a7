// Sandbox folders and version integers, named serial queues, and the stack.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "browser/shell/LMHelper.h"
#include "browser/shell/LMQueueServer.h"
#include "browser/shell/LMStack.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/ui/Device.h"
#include "tests/support/KesuTest.h"

using browser::LMHelper;
using browser::LMQueueServer;

namespace {

// Covers three small helpers: LMHelper's folders, version integers and device models,
// LMQueueServer's named serial queues, and the LMStack container. The queue tests make timing
// visible with atomics and promises instead of sleeping, and wait for a queue to empty before they
// read what its blocks wrote. Blocks capture the test's locals by reference, so those locals must
// outlive the work.
class LMHelperTest : public KesuTest {};

TEST_F(LMHelperTest, FirstUseCreatesTheHiddenCacheFolders) {
    std::string library = platform::FileManager::libraryDirectory();
    auto fm = platform::FileManager::defaultManager();
    // Has to come before sharedInstance(), because the first use of the helper is what creates the
    // folders.
    ASSERT_FALSE(fm->fileExistsAtPath(library + "/.caches"));
    auto helper = LMHelper::sharedInstance();
    EXPECT_EQ(helper->libraryPath(), library);
    EXPECT_EQ(helper->documentPath(), platform::FileManager::documentsDirectory());
    EXPECT_EQ(helper->cachePath(), platform::FileManager::cachesDirectory());
    EXPECT_EQ(helper->hiddenCachePath(), library + "/.caches");
    EXPECT_EQ(helper->webSnapshotPath(), library + "/.caches/snapshots");
    EXPECT_EQ(helper->favIconPath(), library + "/.caches/favicons");
    EXPECT_EQ(helper->pluginPath(), library + "/.caches/plugins");
    for (const std::string& folder : {helper->hiddenCachePath(), helper->webSnapshotPath(),
                                      helper->favIconPath(), helper->pluginPath()}) {
        // Reset for each folder, so that a result from the previous one cannot carry over.
        bool isDirectory = false;
        EXPECT_TRUE(fm->fileExistsAtPath(folder, &isDirectory) && isDirectory) << folder;
    }
}

TEST_F(LMHelperTest, VersionIntegerRule) {
    struct Case {
        const char* version;
        int expected;
    };
    // The expected values fit one rule: drop the dots, then multiply by ten once if the number is
    // below 100. So "6.1" gives 61 and then 610, "7" gives 70, and "6.1.3" and "10.2" already have
    // three digits and stay 613 and 102. An empty string gives 0.
    for (Case c : {Case{"6.1", 610}, Case{"5.0", 500}, Case{"6.1.3", 613}, Case{"7", 70}, Case{"6.0", 600},
                   Case{"10.2", 102}, Case{"4.3.5", 435}, Case{"", 0}}) {
        SCOPED_TRACE(c.version);
        EXPECT_EQ(LMHelper::versionNumberFromString(c.version), c.expected);
    }
}

TEST_F(LMHelperTest, ReportsASystemVersionTheThresholdsSurviveAndTheDeviceModel) {
    auto helper = LMHelper::sharedInstance();
    EXPECT_GE(helper->systemVersionNumber(), 600);
    // The expected value is computed from the bundle's own version string, so this check keeps
    // holding when that version changes.
    EXPECT_EQ(
        helper->bundleVersionNumber(),
        LMHelper::versionNumberFromString(
            platform::Bundle::mainBundle()->objectForInfoDictionaryKey("CFBundleVersion").stringValue()));
    EXPECT_EQ(helper->iOSDeviceModel(), 0u);
    EXPECT_EQ(LMHelper::deviceModelForPlatform("iPad2,1"), 1u);
    // Matching ignores case, but the number after the comma or the major number matters: "iPad3,4"
    // falls back to 0, although "IPAD3,1" gives 2.
    EXPECT_EQ(LMHelper::deviceModelForPlatform("IPAD3,1"), 2u);
    EXPECT_EQ(LMHelper::deviceModelForPlatform("iPad3,4"), 0u);
}

class LMQueueServerTest : public KesuTest {
protected:
    // Accepts null because the lookup returns null after a queue has been cancelled.
    static void drain(const std::shared_ptr<platform::OperationQueue>& queue) {
        if (queue) queue->waitUntilAllOperationsAreFinished();
    }
};

TEST_F(LMQueueServerTest, OneQueueRunsItsBlocksOneAtATimeInOrder) {
    auto server = LMQueueServer::sharedInstance();
    std::atomic<int> running{0};
    std::atomic<bool> overlapped{false};
    std::mutex mutex;
    std::vector<int> order;
    for (int i = 0; i < 40; ++i) {
        server->addOperationWithBlock([&, i] {
            // fetch_add returns the count before the increment, so anything but 0 means that
            // another block is still between its increment and its decrement. The yields below
            // stretch that span, so an overlap has a real chance to show.
            if (running.fetch_add(1) != 0) overlapped = true;
            for (int spin = 0; spin < 200; ++spin) std::this_thread::yield();
            {
                std::lock_guard<std::mutex> lock(mutex);
                order.push_back(i);
            }
            running.fetch_sub(1);
        });
    }
    // Without this wait the checks below would read order while blocks are still appending to it.
    drain(server->operationQueueForPriority(browser::LMQueuePriorityNormal));
    EXPECT_FALSE(overlapped);
    // Stops the test on a wrong size, which keeps the indexing in the next loop within range.
    ASSERT_EQ(order.size(), 40u);
    for (int i = 0; i < 40; ++i) EXPECT_EQ(order[static_cast<std::size_t>(i)], i);
}

TEST_F(LMQueueServerTest, ANewNameRunsConcurrentlyWithTheNormalQueue) {
    auto server = LMQueueServer::sharedInstance();
    std::promise<void> released;
    std::shared_future<void> gate = released.get_future().share();
    std::atomic<bool> normalFinished{false};
    // If both names shared one serial queue, the releasing block would be stuck behind this one.
    // The wait would then run out after 20 seconds and leave normalFinished false, so the test
    // fails instead of hanging.
    server->addOperationWithBlock([&] {
        // Finishes only when the other queue's block ran meanwhile.
        if (gate.wait_for(std::chrono::seconds(20)) == std::future_status::ready) normalFinished = true;
    });
    server->addOperationWithBlock([&] { released.set_value(); }, "LMQueuePriorityHigh");
    EXPECT_NE(server->operationQueueForPriority("LMQueuePriorityHigh"),
              server->operationQueueForPriority(browser::LMQueuePriorityNormal));
    drain(server->operationQueueForPriority(browser::LMQueuePriorityNormal));
    EXPECT_TRUE(normalFinished);
}

TEST_F(LMQueueServerTest, CancelDropsWorkThatHasNotStarted) {
    auto server = LMQueueServer::sharedInstance();
    std::promise<void> started, release;
    std::shared_future<void> releaseGate = release.get_future().share();
    std::atomic<bool> firstFinished{false};
    std::atomic<int> laterRuns{0};
    // This block occupies the serial queue until release is set, which keeps the three counting
    // blocks below waiting when the cancel arrives.
    server->addOperationWithBlock([&] {
        started.set_value();
        releaseGate.wait_for(std::chrono::seconds(20));
        firstFinished = true;
    });
    for (int i = 0; i < 3; ++i) server->addOperationWithBlock([&] { ++laterRuns; });
    // The pointer is taken before the cancel, as the lookup gives null afterwards and drain would
    // then return without waiting for the running block.
    auto queue = server->operationQueueForPriority(browser::LMQueuePriorityNormal);
    // Makes sure the first block has really begun; otherwise the cancel could drop it along with
    // the others and firstFinished would stay false.
    ASSERT_EQ(started.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);
    server->cancelOperationQueue();
    EXPECT_EQ(server->operationQueueForPriority(browser::LMQueuePriorityNormal), nullptr);
    release.set_value();
    drain(queue);
    EXPECT_TRUE(firstFinished);  // the running block finishes
    EXPECT_EQ(laterRuns, 0);

    // Starting again gives a fresh queue that runs new work.
    server->startOperationQueue();
    server->addOperationWithBlock([&] { ++laterRuns; });
    drain(server->operationQueueForPriority(browser::LMQueuePriorityNormal));
    EXPECT_EQ(laterRuns, 1);
}

TEST(LMStackTest, LastInFirstOutAndItsEdges) {
    browser::LMStack<int> stack;
    EXPECT_EQ(stack.pop(), nullptr);
    // A null push is ignored, so a null from pop can only mean that the stack is empty.
    stack.push(nullptr);
    EXPECT_EQ(stack.count(), 0u);
    stack.removeObjectAtIndex(0);  // nothing to remove
    for (int i = 1; i <= 3; ++i) stack.push(std::make_shared<int>(i));
    EXPECT_EQ(stack.count(), 3u);
    EXPECT_EQ(*stack.objectAtIndex(0), 1);  // from the bottom
    // The valid indexes are 0 to 2 here; an index equal to the count already gives null.
    EXPECT_EQ(stack.objectAtIndex(3), nullptr);
    stack.removeObjectAtIndex(7);  // past the end: ignored
    // Takes the 2 out of 1, 2, 3, so the pops that follow yield 3, then 1, then null.
    stack.removeObjectAtIndex(1);
    EXPECT_EQ(stack.count(), 2u);
    EXPECT_EQ(*stack.pop(), 3);
    EXPECT_EQ(*stack.pop(), 1);
    EXPECT_EQ(stack.pop(), nullptr);
    stack.push(std::make_shared<int>(9));
    stack.clear();
    EXPECT_EQ(stack.count(), 0u);
}

}  // namespace

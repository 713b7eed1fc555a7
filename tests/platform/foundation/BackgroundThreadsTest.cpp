// Background threads end before the program does: shutDown() stops the ones that wait (a cancellable
// wait, a stop hook, a loopback transfer that never gets an answer, a wait for the main thread), joins
// them, and gives up on one that does not end after its bounded wait.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <semaphore>
#include <string>
#include <thread>

#include "platform/foundation/BackgroundThreads.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Thread.h"
#include "platform/foundation/TransferEngine.h"
#include "platform/foundation/URLConnection.h"
#include "platform/foundation/URLError.h"
#include "tests/support/KesuTest.h"
#include "tests/support/SilentServer.h"

using platform::BackgroundThreads;

namespace {

class BackgroundThreadsTest : public KesuTest {};

TEST_F(BackgroundThreadsTest, ShutDownStopsAndJoinsEveryWaitingThread) {
    kesu_test::SilentServer server;
    ASSERT_NE(server.port(), 0);
    std::atomic<int> started{0};

    // Waits for the stop request itself.
    std::atomic<bool> sawStop{false};
    BackgroundThreads::start("waits", [&] {
        ++started;
        sawStop = BackgroundThreads::waitForStop(3600);
    });

    // Waits on a condition of its own; its stop hook ends the wait.
    struct Gate {
        std::mutex mutex;
        std::condition_variable opened;
        bool open = false;
    };
    auto gate = std::make_shared<Gate>();
    BackgroundThreads::start(
        "gated",
        [gate, &started] {
            ++started;
            std::unique_lock lock(gate->mutex);
            gate->opened.wait(lock, [&] { return gate->open; });
        },
        [gate] {
            std::lock_guard lock(gate->mutex);
            gate->open = true;
            gate->opened.notify_all();
        });

    // A transfer to a server that never answers (its time-out is far off on the virtual clock).
    std::atomic<int> transferError{0};
    std::atomic<bool> transferEnded{false};
    const std::string url = server.url("/never");
    platform::Thread::detachNewThread("transfer", [&, url] {
        ++started;
        platform::URLRequest request(url);
        request.setTimeoutInterval(3600);
        platform::Error error;
        auto data = platform::URLConnection::sendSynchronousRequest(request, nullptr, &error);
        transferError = data ? 0 : error.code;
        transferEnded = true;
    });

    // Waits for a block it put on the main thread: shutting down on the main thread must run it.
    std::atomic<bool> mainBlockRan{false};
    BackgroundThreads::start("waits on main", [&] {
        ++started;
        BackgroundThreads::waitForStop(3600);
        platform::performOnMainThread([&] { mainBlockRan = true; }, true);
    });

    ASSERT_TRUE(runUntil([&] { return started.load() == 4; }));
    ASSERT_TRUE(runUntil([&] { return platform::TransferEngine::shared()->activeTransferCount() == 1; }));
    EXPECT_GE(BackgroundThreads::count(), 4u);

    EXPECT_EQ(BackgroundThreads::shutDown(30), 0u);
    EXPECT_EQ(BackgroundThreads::count(), 0u);
    EXPECT_TRUE(sawStop);
    EXPECT_TRUE(transferEnded);
    EXPECT_EQ(transferError, platform::URLErrorCancelled);
    EXPECT_TRUE(mainBlockRan);
    EXPECT_TRUE(BackgroundThreads::stopRequested());

    // Once closed the engine refuses new transfers at once, as cancelled, instead of leaving them waiting.
    platform::Error error;
    EXPECT_FALSE(platform::URLConnection::sendSynchronousRequest(platform::URLRequest(url), nullptr, &error));
    EXPECT_EQ(error.code, platform::URLErrorCancelled);
}

// A thread that does not stop is waited for no longer than asked, reported, and joined once it ends.
TEST_F(BackgroundThreadsTest, ShutDownGivesUpOnAThreadThatDoesNotEnd) {
    std::binary_semaphore release(0);
    std::atomic<bool> running{false};
    BackgroundThreads::start("stuck", [&] {
        running = true;
        release.acquire();
    });
    ASSERT_TRUE(runUntil([&] { return running.load(); }));
    auto began = std::chrono::steady_clock::now();
    EXPECT_EQ(BackgroundThreads::shutDown(0.2), 1u);
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(10));
    release.release();
    EXPECT_TRUE(runUntil([] { return BackgroundThreads::count() == 0; }));
}

// An owner that goes away on its own thread hands the thread over; it is joined once it has ended.
TEST_F(BackgroundThreadsTest, AThreadHandedOverByItselfIsJoinedAfterItEnds) {
    auto holder = std::make_shared<std::thread>();
    std::binary_semaphore stored(0);
    std::atomic<bool> handedOver{false};
    *holder = std::thread([holder_ = std::weak_ptr<std::thread>(holder), &stored, &handedOver] {
        stored.acquire();
        if (auto self = holder_.lock()) BackgroundThreads::joinLater(std::move(*self));
        handedOver = true;
    });
    stored.release();
    ASSERT_TRUE(runUntil([&] { return handedOver.load(); }));
    EXPECT_FALSE(holder->joinable());
    EXPECT_TRUE(runUntil([] { return BackgroundThreads::count() == 0; }));
    EXPECT_EQ(BackgroundThreads::shutDown(5), 0u);
}

}  // namespace

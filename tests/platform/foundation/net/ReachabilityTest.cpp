// Reachability monitors: the status they report and the change notifications they post.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/RunLoop.h"
#include "tests/support/KesuTest.h"

using namespace platform;

namespace {

// Drives the network status through Reachability::setNetworkStatus and checks both what monitors
// answer when asked and what they post. The fixture observes the change notification from
// whichever monitor sends it, and its block appends the sender and the status read at delivery to
// two parallel vectors. Posts wait in a run loop, so a test changes the status, calls drain() and
// only then compares the vectors. The last test uses an observer of its own, bound to one monitor,
// to show that delivery follows the thread that called startNotifier().
class ReachabilityTest : public KesuTest {
protected:
    void SetUp() override {
        KesuTest::SetUp();
        token = NotificationCenter::defaultCenter()->addObserver(
            kReachabilityChangedNotification, nullptr, [this](const Notification& n) {
                // The status is read at delivery, not when the change was posted. A sender that
                // does not convert to a Reachability is recorded as a null pointer and -1.
                auto monitor = n.objectAs<Reachability>();
                senders.push_back(monitor.get());
                statuses.push_back(monitor ? monitor->currentReachabilityStatus() : -1);
            });
    }
    void TearDown() override {
        // The block captures this, so it has to be gone before the fixture is destroyed.
        NotificationCenter::defaultCenter()->removeObserver(token);
        KesuTest::TearDown();
    }
    // Runs what this thread's loop already holds: a task posted now runs after every earlier post.
    void drain() {
        bool reached = false;
        RunLoop::current().post([&] { reached = true; });
        // A failed ASSERT leaves only drain(); the calling test still goes on to its own checks.
        ASSERT_TRUE(runUntil([&] { return reached; }));
    }

    NotificationCenter::Token token = 0;
    std::vector<const Reachability*> senders;
    std::vector<int> statuses;
};

TEST_F(ReachabilityTest, DefaultsToWiFi) {
    EXPECT_EQ(Reachability::reachabilityForInternetConnection()->currentReachabilityStatus(),
              ReachableViaWiFi);
    EXPECT_EQ(Reachability::reachabilityForLocalWiFi()->currentReachabilityStatus(), ReachableViaWiFi);
    EXPECT_EQ(Reachability::reachabilityWithHostName("0.0.0.0")->currentReachabilityStatus(),
              ReachableViaWiFi);
}

TEST_F(ReachabilityTest, ChangesAreReportedAndPostedToStartedMonitors) {
    auto internet = Reachability::reachabilityForInternetConnection();
    auto wifi = Reachability::reachabilityForLocalWiFi();
    auto silent = Reachability::reachabilityForInternetConnection();  // never started
    ASSERT_TRUE(internet->startNotifier());
    ASSERT_TRUE(wifi->startNotifier());

    Reachability::setNetworkStatus(ReachableViaWWAN);
    EXPECT_EQ(internet->currentReachabilityStatus(), ReachableViaWWAN);
    EXPECT_EQ(wifi->currentReachabilityStatus(), NotReachable);
    EXPECT_EQ(silent->currentReachabilityStatus(), ReachableViaWWAN);
    EXPECT_TRUE(senders.empty());  // posted to the loop, not delivered inline
    drain();
    EXPECT_EQ(senders, (std::vector<const Reachability*>{internet.get(), wifi.get()}));
    // The internet monitor reads WWAN (1), while the WiFi monitor reads not reachable (0) because
    // WWAN is no WiFi.
    EXPECT_EQ(statuses, (std::vector<int>{1, 0}));

    // WWAN -> none: the WiFi-only monitor already read "not reachable" and stays quiet.
    senders.clear();
    statuses.clear();
    Reachability::setNetworkStatus(NotReachable);
    Reachability::setNetworkStatus(NotReachable);  // no change, no notification
    drain();
    EXPECT_EQ(senders, (std::vector<const Reachability*>{internet.get()}));
    EXPECT_EQ(statuses, (std::vector<int>{0}));

    // Stopped (or released) monitors stay quiet.
    senders.clear();
    internet->stopNotifier();
    // This change would concern both monitors: one was stopped before it, the other is released
    // after it but before the loop runs.
    Reachability::setNetworkStatus(ReachableViaWiFi);
    wifi.reset();
    drain();
    EXPECT_TRUE(senders.empty());
}

TEST_F(ReachabilityTest, NotificationsArriveOnTheStartingThreadsLoop) {
    auto monitor = Reachability::reachabilityForInternetConnection();
    std::thread::id deliveredOn;
    auto observer = NotificationCenter::defaultCenter()->addObserver(
        kReachabilityChangedNotification, monitor.get(),
        [&](const Notification&) { deliveredOn = std::this_thread::get_id(); });
    std::atomic<bool> started{false};
    bool delivered = false;
    std::thread::id workerId;
    std::thread worker([&] {
        workerId = std::this_thread::get_id();
        monitor->startNotifier();
        // Set only after startNotifier(), so the status cannot change before the monitor is
        // listening.
        started = true;
        delivered = RunLoop::current().runUntil([&] { return deliveredOn != std::thread::id(); }, 5);
        monitor->stopNotifier();
    });
    while (!started) std::this_thread::yield();
    Reachability::setNetworkStatus(ReachableViaWWAN);
    // After the join, the plain variables written by the worker can be read without a lock.
    worker.join();
    NotificationCenter::defaultCenter()->removeObserver(observer);
    EXPECT_TRUE(delivered);
    EXPECT_EQ(deliveredOn, workerId);
}

}  // namespace

#include <chrono>

#include "tests/p2p/engine/LiveEngine.h"
#include "tests/support/ThreadWakeups.h"

namespace {

class IdleEngineTest : public LiveEngine {};

TEST_F(IdleEngineTest, AStartedEngineWithNothingToDoSleeps) {
    // Its threads wake for the timer's jobs (every 200 ms at the most) and for looks a second or more
    // apart, not on the periods of 25 to 100 ms with which sockets, queues and servers used to be polled.
    long long wakeups = kesu_test::wakeupsOfThreadsStartedBy([&] { Start(); }, std::chrono::seconds(2),
                                                             std::chrono::seconds(1));
    EXPECT_LT(wakeups, 60) << "wake-ups of the engine's threads over two idle seconds";
}

}  // namespace

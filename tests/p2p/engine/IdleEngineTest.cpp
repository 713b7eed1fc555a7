#include <chrono>

#include "tests/p2p/engine/LiveEngine.h"
#include "tests/support/ThreadWakeups.h"

namespace {

class IdleEngineTest : public LiveEngine {};

TEST_F(IdleEngineTest, AStartedEngineWithNothingToDoSleeps) {
    // Its threads wake for looks a second or more apart, not on the periods of 25 to 100 ms with which
    // queues and servers used to be polled. The socket threads (a 50 ms poll), the reliable-UDP thread (a
    // pass every 100 ms), the local media server (a 20 ms poll), the HTTP agent (a 100 ms pause without
    // requests), the cache-server client (a pass every 50 ms) and the message pool's pacing and timer
    // threads (a pass every 30 ms, a tick every 50 ms) keep their periods and are left out of the count.
    long long wakeups = kesu_test::wakeupsOfThreadsStartedBy([&] { Start(); }, std::chrono::seconds(2),
                                                             std::chrono::seconds(1),
                                                             {"p2p-sockets", "p2p-rudp", "p2p-httpserver",
                                                              "p2p-httpagent", "p2p-cacheclient", "p2p-pacing",
                                                              "p2p-timer"});
    EXPECT_LT(wakeups, 60) << "wake-ups of the engine's threads over two idle seconds";
}

}  // namespace

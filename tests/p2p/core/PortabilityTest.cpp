/*
 * Exercises the thin layer over pthreads, atomics, C strings and the tick clock, mostly by racing
 * real threads and checking an exact result. Lock tests probe the mutex from a second thread,
 * because a recursive mutex would let its own holder in again. Helper threads write to locals of
 * the test, so each is joined, or waited for through an atomic flag, before those locals are read
 * or destroyed. The clock test installs its own settings and must put the defaults back before it
 * ends.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "p2p/core/EngineLock.h"
#include "p2p/core/EngineSettings.h"
#include "p2p/core/RefCountedObject.h"
#include "p2p/core/VexoEvent.h"

namespace {

// Keeps one condition and mutex pair alive for a scope. Any thread waiting on it has to be joined
// before the scope closes, as the destructor destroys both. Creation is checked with EXPECT
// because gtest's ASSERT macros cannot be used in a constructor.
struct Event {
    pthread_cond_t cond;
    pthread_mutex_t mutex;
    Event() { EXPECT_EQ(VexoCreateThreadEvent(&cond, &mutex), 0); }
    ~Event() { VexoDestroyThreadEvent(&cond, &mutex); }
};

TEST(EngineEvent, TimedWaitWithoutSignalAnswers60AfterItsTime) {
    Event event;
    // Taken before the wait, so the measured span covers all of it. There is no upper bound, since
    // a loaded machine may wake the thread late.
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(VexoWaitForThreadEvent(&event.cond, 250, &event.mutex), VEXO_WAIT_TIMEOUT);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(250));
}

TEST(EngineEvent, SignalWakesTimedAndUnlimitedWaiters) {
    // Zero stands for no time limit here: treated as an immediate timeout it would answer
    // VEXO_WAIT_TIMEOUT, not the 0 expected below.
    for (uint32_t ms : {0u, 60000u}) {
        Event event;
        std::atomic<bool> waiting{false};
        // -2 means "still waiting"; it differs from the success, failure and timeout answers these
        // tests expect.
        std::atomic<int> result{-2};
        std::thread waiter([&] {
            waiting = true;
            result = VexoWaitForThreadEvent(&event.cond, ms, &event.mutex);
        });
        // The event keeps no state: signal until the waiter has woken.
        while (result.load() == -2) {
            // The flag goes up just before the wait begins, so this signal can still come too
            // early and be lost; the next pass sends another.
            if (waiting) VexoSetThreadEvent(&event.cond, &event.mutex);
            std::this_thread::yield();
        }
        waiter.join();
        EXPECT_EQ(result.load(), 0) << ms;
    }
}

TEST(EngineEvent, FailuresAnswerMinusOne) {
    Event event;
    EXPECT_EQ(VexoWaitForThreadEvent(nullptr, 10, &event.mutex), -1);
    EXPECT_EQ(VexoSetThreadEvent(&event.cond, nullptr), -1);
    EXPECT_EQ(VexoCreateThreadEvent(nullptr, &event.mutex), -1);
    EXPECT_EQ(VexoResetThreadEvent(&event.cond, &event.mutex), 0);
    // The reset must leave no signal behind, so a 1 ms wait still runs out.
    EXPECT_EQ(VexoWaitForThreadEvent(&event.cond, 1, &event.mutex), VEXO_WAIT_TIMEOUT);
}

TEST(EngineLockTest, RecursiveLockingInOneThreadLeavesItFree) {
    CEngineLock lock;
    ASSERT_EQ(lock.Lock(), 0);
    ASSERT_EQ(lock.Lock(), 0);
    lock.Unlock();
    lock.Unlock();
    bool acquired = false;
    // A second thread has to try the lock. If one of the two levels were still held, trylock in
    // this thread would succeed anyway and hide it. The thread also releases what it took, as only
    // the owner may unlock.
    std::thread other([&] {
        acquired = pthread_mutex_trylock(lock.Native()) == 0;
        if (acquired) pthread_mutex_unlock(lock.Native());
    });
    other.join();
    EXPECT_TRUE(acquired);
}

TEST(EngineLockTest, ScopeLocksGuardASharedCounter) {
    CEngineLock lock;
    int counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            // The counter is a plain int, so a gap in the locking could lose increments. Four
            // threads of 10000 passes must give exactly 40000.
            for (int i = 0; i < 10000; ++i) {
                CEngineAutoLock outer(&lock);
                CEngineAutoLock inner(&lock);  // recursive
                ++counter;
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(counter, 40000);
    CEngineAutoLock none(nullptr);  // does nothing
}

TEST(EngineLockTest, LockHolderReleasesEarlyAndOnce) {
    CEngineLock lock;
    {
        CLockHolder holder(&lock);
        EXPECT_EQ(holder.Lock(), 0);
        EXPECT_TRUE(holder.IsHeld());
        holder.Unlock();
        // Were this passed on to the mutex, it would unlock something the holder no longer owns.
        holder.Unlock();  // forgotten: nothing more to unlock
        EXPECT_FALSE(holder.IsHeld());
    }
    CLockHolder empty(nullptr);
    EXPECT_EQ(empty.Lock(), -1);
    bool free = false;
    std::thread other([&] {
        free = pthread_mutex_trylock(lock.Native()) == 0;
        if (free) pthread_mutex_unlock(lock.Native());
    });
    other.join();
    EXPECT_TRUE(free);
}

// Reports its own deletion through a counter that outlives it. The counter is atomic because any
// of the threads may drop the last reference.
struct Counted : RefCountedObject {
    explicit Counted(std::atomic<int>* deletions) : deletions(deletions) {}
    ~Counted() override { ++*deletions; }
    std::atomic<int>* deletions;
};

TEST(AutoPtrTest, SharedAcrossThreadsIsDeletedExactlyOnce) {
    std::atomic<int> deletions{0};
    for (int round = 0; round < 50; ++round) {
        auto* object = new Counted(&deletions);
        AutoPtr<Counted> shared;
        shared.Attach(object);  // adopts the first reference
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            // The capture copies the pointer in this thread, while shared still holds its
            // reference, so each worker starts with one of its own. After Reset below, whichever
            // worker finishes last deletes the object: one deletion a round, 50 in all.
            threads.emplace_back([copy = shared]() mutable {
                for (int i = 0; i < 200; ++i) {
                    // Unlike Attach, building from a raw pointer must add a reference. The move
                    // hands it on without adding another, so each pass leaves the count as it
                    // found it.
                    AutoPtr<Counted> more(copy.get());
                    AutoPtr<Counted> moved(std::move(more));
                }
            });
        }
        shared.Reset();
        for (auto& t : threads) t.join();
    }
    EXPECT_EQ(deletions.load(), 50);
}

TEST(PortabilityText, ItoaCopiesAndAtomics) {
    struct Case {
        uint32_t value;
        int radix;
        const char* text;
    } cases[] = {
        {0, 10, "0"}, {255, 16, "ff"}, {90, 16, "5a"}, {4294967295u, 10, "4294967295"}, {5, 2, "101"}};
    for (const Case& c : cases) {
        char buffer[40];
        char* scratch = VexoItoa(c.value, buffer, c.radix);
        EXPECT_STREQ(buffer, c.text);
        EXPECT_STREQ(scratch, c.text);
    }

    char target[4];
    EXPECT_EQ(VexoStrcpyS(target, 4, "abcd"), -1);  // no room for the terminator
    EXPECT_EQ(VexoStrcpyS(target, 4, "abc"), 0);
    EXPECT_STREQ(target, "abc");
    // A refused copy leaves the target whole: it still reads "abc", with no part of "xyz" in it.
    EXPECT_EQ(VexoMemcpyS(target, 2, "xyz", 3), -1);
    EXPECT_STREQ(target, "abc");
    char upper[] = "aZ9q";
    VexoStrUpper(upper);
    EXPECT_STREQ(upper, "AZ9Q");

    int first = 7, second = 7;
    // One zero value refuses the call, and first keeps its 7.
    EXPECT_EQ(VexoSetTwoValues(&first, 0, &second, 3), -1);
    EXPECT_EQ(first, 7);
    EXPECT_EQ(VexoSetTwoValues(&first, 1, &second, 3), 0);
    EXPECT_EQ(second, 3);

    volatile int32_t counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            // Each pass adds two and takes one away, a net of 1, so 4 threads of 5000 passes end
            // at 20000.
            for (int i = 0; i < 5000; ++i) {
                VexoInterlockedIncrement(&counter);
                VexoInterlockedIncrement(&counter);
                VexoInterlockedDecrement(&counter);
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(counter, 20000);
}

TEST(PortabilityClock, TickComesFromTheSettingsClock) {
    EngineSettings settings;
    std::atomic<uint32_t> now{0xFFFFFFF0u};
    // The clock refers to a local variable, so ResetEngineSettings must run before this test
    // returns.
    settings.tickCount = [&] { return now.load(); };
    SetEngineSettings(settings);
    EXPECT_EQ(VexoGetTickCount(), 0xFFFFFFF0u);
    // 0xFFFFFFF0 + 0x20 wraps to 0x10, and 0x10 - 0xFFFFFFF0 in 32 bits is 0x20 again.
    now += 0x20;  // wraps; differences still hold
    EXPECT_EQ(VexoGetTickCount() - 0xFFFFFFF0u, 0x20u);
    ResetEngineSettings();
    uint32_t a = VexoGetTickCount();
    EXPECT_LE(VexoGetTickCount() - a, 1000u);
    uint64_t micro = 0;
    EXPECT_EQ(VexoGetTickCount64(&micro), 0);
    EXPECT_EQ(VexoGetTickCount64(nullptr), -1);
}

TEST(PortabilityThreads, CreateDetachedAndJoin) {
    struct Arg {
        pthread_cond_t cond;
        pthread_mutex_t mutex;
        std::atomic<bool> ran{false};
    } arg;
    VexoCreateThreadEvent(&arg.cond, &arg.mutex);
    pthread_t id{};
    // This thread is not joined. Setting ran is its last use of arg, and the loop below waits for
    // that before arg can be destroyed.
    ASSERT_EQ(VexoCreateThread(
                  &id,
                  [](void* p) -> void* {
                      static_cast<Arg*>(p)->ran = true;
                      return nullptr;
                  },
                  &arg),
              0);
    while (!arg.ran) std::this_thread::yield();
    EXPECT_EQ(VexoCreateThread(nullptr, nullptr, nullptr), -1);
    pthread_t joinable;
    ASSERT_EQ(pthread_create(
                  &joinable, nullptr, [](void*) -> void* { return reinterpret_cast<void*>(7); }, nullptr),
              0);
    void* result = nullptr;
    EXPECT_EQ(VexoJoinThread(joinable, &result), 0);
    EXPECT_EQ(result, reinterpret_cast<void*>(7));
    VexoDestroyThreadEvent(&arg.cond, &arg.mutex);
}

}  // namespace

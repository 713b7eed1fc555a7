#include "platform/foundation/BackgroundThreads.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/base/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Singletons.h"
#include "platform/foundation/Thread.h"
#include "platform/foundation/TransferEngine.h"

namespace platform {

namespace {

const log::Logger kLog("platform.threads");

struct Entry {
    std::string name;
    std::thread thread;
    // Guarded by the registry's mutex.
    bool ended = false;
    bool stopAsked = false;
    std::function<void()> stop;
};

struct Registry {
    std::mutex mutex;
    std::condition_variable changed;
    std::list<std::shared_ptr<Entry>> entries;
    std::uint64_t generation = 0;  // moves whenever a thread starts or ends
};

std::atomic<bool> g_stopping{false};

Registry& registry() {
    // Never destroyed: threads may still end (and report it) while the process exits.
    static Registry* r = [] {
        // A reset of the process-wide objects (the end of a test) lets threads run freely again.
        Singletons::addResetHook([] { g_stopping = false; });
        return new Registry;
    }();
    return *r;
}

// Moves the threads that have ended out of the registry; they are joined outside the lock.
std::vector<std::thread> takeEndedLocked(Registry& r) {
    std::vector<std::thread> ended;
    for (auto it = r.entries.begin(); it != r.entries.end();) {
        if ((*it)->ended) {
            ended.push_back(std::move((*it)->thread));
            it = r.entries.erase(it);
        } else {
            ++it;
        }
    }
    return ended;
}

void joinAll(std::vector<std::thread>& threads) {
    for (auto& thread : threads)
        if (thread.joinable()) thread.join();
}

void markEnded(Entry& entry) {
    Registry& r = registry();
    std::function<void()> stop;  // released after the lock: its captures may take locks of their own
    {
        std::lock_guard lock(r.mutex);
        entry.ended = true;
        stop = std::move(entry.stop);
        ++r.generation;
    }
    r.changed.notify_all();
}

// Threads handed over through joinLater() report their end as the thread exits.
struct EndReports {
    std::vector<std::shared_ptr<Entry>> entries;
    ~EndReports() {
        for (auto& entry : entries) markEnded(*entry);
    }
};
thread_local EndReports t_endReports;

void add(Registry& r, const std::shared_ptr<Entry>& entry) {
    std::vector<std::thread> ended;
    {
        std::lock_guard lock(r.mutex);
        ended = takeEndedLocked(r);
        r.entries.push_back(entry);
        ++r.generation;
    }
    r.changed.notify_all();
    joinAll(ended);
}

}  // namespace

void BackgroundThreads::start(const std::string& name, std::function<void()> body,
                              std::function<void()> stop) {
    Registry& r = registry();
    auto entry = std::make_shared<Entry>();
    entry->name = name;
    entry->stop = std::move(stop);
    entry->thread = std::thread([entry, body = std::move(body)]() mutable {
        if (!entry->name.empty()) Thread::setCurrentName(entry->name);
        body();
        body = nullptr;  // the body's captures go on this thread, before its end is reported
        markEnded(*entry);
    });
    // Only now can the entry be reaped: its thread is stored.
    add(r, entry);
    // Started while the threads are being stopped: asked at once.
    std::function<void()> stopNow;
    if (g_stopping) {
        std::lock_guard lock(r.mutex);
        if (!entry->ended && !entry->stopAsked) {
            entry->stopAsked = true;
            stopNow = entry->stop;
        }
    }
    if (stopNow) stopNow();
}

void BackgroundThreads::joinLater(std::thread self) {
    if (!self.joinable()) return;
    if (self.get_id() != std::this_thread::get_id()) {
        self.join();
        return;
    }
    auto entry = std::make_shared<Entry>();
    entry->name = Thread::currentName();
    entry->thread = std::move(self);
    t_endReports.entries.push_back(entry);
    add(registry(), entry);
}

bool BackgroundThreads::stopRequested() { return g_stopping; }

bool BackgroundThreads::waitForStop(double seconds) {
    Registry& r = registry();
    std::unique_lock lock(r.mutex);
    return r.changed.wait_for(lock, std::chrono::duration<double>(seconds), [] { return g_stopping.load(); });
}

std::size_t BackgroundThreads::shutDown(double timeoutSeconds) {
    using Steady = std::chrono::steady_clock;
    const auto deadline = Steady::now() + std::chrono::duration_cast<Steady::duration>(
                                              std::chrono::duration<double>(timeoutSeconds));
    Registry& r = registry();
    {
        std::lock_guard lock(r.mutex);
        g_stopping = true;
    }
    r.changed.notify_all();
    // Threads blocked in a transfer get their answer (cancelled) now.
    TransferEngine::closeShared();

    const auto me = std::this_thread::get_id();
    std::size_t running = 0;
    for (;;) {
        std::vector<std::thread> ended;
        std::vector<std::function<void()>> stops;
        std::uint64_t seen;
        {
            std::lock_guard lock(r.mutex);
            ended = takeEndedLocked(r);
            running = 0;
            for (auto& entry : r.entries) {
                if (entry->thread.get_id() == me) continue;
                ++running;
                if (!entry->stopAsked) {
                    entry->stopAsked = true;
                    if (entry->stop) stops.push_back(entry->stop);
                }
            }
            seen = r.generation;
        }
        joinAll(ended);
        for (auto& stop : stops) stop();
        if (running == 0 || Steady::now() >= deadline) break;

        auto moved = [&r, seen] { return r.generation != seen; };
        if (RunLoop::isMainThread()) {
            // Keep the main loop turning: a thread may be waiting for work it posted there.
            double left = std::chrono::duration<double>(deadline - Steady::now()).count();
            RunLoop::main().runUntil(
                [&] {
                    std::lock_guard lock(r.mutex);
                    return moved();
                },
                std::max(left, 0.0));
        } else {
            std::unique_lock lock(r.mutex);
            r.changed.wait_until(lock, deadline, moved);
        }
    }
    if (running > 0) {
        std::lock_guard lock(r.mutex);
        for (auto& entry : r.entries)
            if (!entry->ended && entry->thread.get_id() != me)
                kLog.warn("thread \"{}\" did not end in {} s; it is left running", entry->name,
                          timeoutSeconds);
    }
    return running;
}

std::size_t BackgroundThreads::count() {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    std::size_t running = 0;
    for (auto& entry : r.entries)
        if (!entry->ended) ++running;
    return running;
}

}  // namespace platform

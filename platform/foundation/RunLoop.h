#pragma once
// Per-thread event loop: posted tasks (FIFO), delayed tasks on the Clock, and file-descriptor sources.
// The loop sleeps in poll() until the next due time or until woken through its eventfd.
#include <poll.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace platform {

class RunLoop {
public:
    using Task = std::function<void()>;
    struct Impl;

    static RunLoop& main();     // the main thread's loop (the first thread to call main() is the main thread)
    static RunLoop& current();  // this thread's loop, made on first use
    static bool isMainThread();

    void post(Task task);  // from any thread; runs on the loop's thread, FIFO
    std::uint64_t postAfter(double delaySeconds, Task task);  // id for cancel; reads Clock
    std::uint64_t postAt(double clockTime, Task task);        // at an absolute Clock::now() time
    void cancel(std::uint64_t id);                            // from any thread; unknown ids are ignored

    // `handler` runs on the loop's thread whenever poll() reports `pollEvents` (POLLIN, POLLOUT...) on fd.
    std::uint64_t addFileDescriptor(int fd, short pollEvents, std::function<void(short revents)> handler);
    void removeFileDescriptor(std::uint64_t id);

    // Another event loop driven by this one (GLib's main context, say): before each sleep it adds its file
    // descriptors to the poll and may shorten the sleep; after poll() it dispatches what became ready.
    // Each prepare() is followed by exactly one dispatch(), which gets the same descriptors with their
    // revents. Kept across clear(): it is part of the loop, not queued work.
    class ExternalPoller {
    public:
        virtual ~ExternalPoller() = default;
        // Appends descriptors; returns the longest sleep it allows in seconds (negative: no limit).
        virtual double prepare(std::vector<pollfd>& fds) = 0;
        // Returns whether anything was dispatched.
        virtual bool dispatch(pollfd* fds, std::size_t count) = 0;
    };
    // Only on the loop's own thread; one poller per loop (a new one replaces the old, nullptr removes it).
    void setExternalPoller(std::shared_ptr<ExternalPoller> poller);

    // Runs posted work, due timers and fd handlers until the predicate holds (true) or the time-out
    // passes (false). The time-out is real time even under the virtual clock, so a test cannot hang.
    // The predicate is checked after every pass and at least every 20 ms, so state changed by another
    // thread is seen even when nothing was posted to this loop.
    bool runUntil(const std::function<bool()>& predicate, double timeoutSeconds);
    void runFor(double seconds);  // real seconds
    void run();                   // until stop()
    // From any thread: ends run(), or the current runFor/runUntil; one run inside run() ends run() too, once
    // it has returned there.
    void stop();

    // Runs everything already runnable (posted tasks, due timers, ready fds) without sleeping.
    // Returns how many items ran.
    std::size_t runPending();
    // Wakes the loop if it is sleeping (e.g. after the virtual clock moved).
    void wake();
    // True when called on the thread this loop belongs to.
    bool isCurrent() const;
    // Number of queued posts plus pending delayed tasks (for tests and diagnostics).
    std::size_t pendingCount() const;
    // Drops all queued and delayed work and fd sources (test reset).
    void clear();

    // A postable reference that stays safe after the loop's thread has ended: posting to a loop that
    // is gone drops the task and answers false. Keep one instead of a RunLoop& across threads.
    class Handle {
    public:
        Handle() = default;
        bool post(Task task) const;
        bool alive() const { return !impl_.expired(); }

    private:
        friend class RunLoop;
        std::weak_ptr<Impl> impl_;
    };
    Handle handle() const;

    RunLoop(const RunLoop&) = delete;
    RunLoop& operator=(const RunLoop&) = delete;
    ~RunLoop();

private:
    RunLoop();
    std::size_t iterate(double maxWaitSeconds);
    std::size_t runQueued();

    std::shared_ptr<Impl> impl_;
    friend struct RunLoopRegistry;
};

// Perform on the main thread; waiting runs inline when already on the main thread.
void performOnMainThread(std::function<void()> task, bool waitUntilDone);
// Perform on the main thread after a delay; the token cancels it (cancelDelayedPerform).
std::uint64_t performOnMainThreadAfter(double delaySeconds, std::function<void()> task);
void cancelDelayedPerform(std::uint64_t token);

}  // namespace platform

#include "platform/foundation/RunLoop.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <limits>
#include <map>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Singletons.h"

namespace platform {

struct RunLoop::Impl {
    std::thread::id owner;
    int wakeFd = -1;

    mutable std::mutex mutex;
    std::deque<Task> posted;
    // Delayed tasks keyed by (due clock time, id): ids grow, so equal due times keep posting order.
    std::map<std::pair<double, std::uint64_t>, Task> delayed;
    std::unordered_map<std::uint64_t, double> delayedDue;  // id -> due, for cancel
    struct Source {
        std::uint64_t id;
        int fd;
        short events;
        std::shared_ptr<std::function<void(short)>> handler;
    };
    std::vector<Source> sources;
    std::shared_ptr<RunLoop::ExternalPoller> poller;  // touched on the owner thread only
    std::atomic<bool> stopRequested{false};
    // run() calls in progress on the owner thread, and a stop a wait inside one of them took: run() ends
    // once that wait has returned to it.
    int runDepth = 0;
    std::atomic<bool> stopForRun{false};

    Impl() { wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK); }
    ~Impl() {
        if (wakeFd >= 0) close(wakeFd);
    }

    void wake() const {
        std::uint64_t one = 1;
        ssize_t n = write(wakeFd, &one, sizeof one);
        (void)n;  // a full counter already means "awake"
    }
    void drainWake() const {
        std::uint64_t value = 0;
        ssize_t n = read(wakeFd, &value, sizeof value);
        (void)n;
    }
};

namespace {
std::atomic<std::uint64_t> nextId{1};

// Every live loop, so that moving the virtual clock can wake them all.
struct LoopList {
    std::mutex mutex;
    std::vector<std::weak_ptr<RunLoop::Impl>> loops;
};
LoopList& loopList() {
    static LoopList* list = new LoopList;  // never destroyed: loops may end during exit
    return *list;
}

std::once_flag mainOnce;
RunLoop* mainLoop = nullptr;
std::atomic<bool> mainKnown{false};
std::thread::id mainThreadId;

thread_local std::unique_ptr<RunLoop> threadLoop;
thread_local RunLoop* currentLoop = nullptr;

constexpr double predicateRecheckSeconds = 0.02;

int pollTimeoutMs(double seconds) {
    if (seconds <= 0) return 0;
    double ms = std::ceil(seconds * 1000.0);
    return ms > 1e9 ? 1000000000 : static_cast<int>(ms);
}
}  // namespace

void wakeAllRunLoops() {
    std::vector<std::shared_ptr<RunLoop::Impl>> live;
    {
        LoopList& list = loopList();
        std::lock_guard lock(list.mutex);
        std::erase_if(list.loops, [](const auto& w) { return w.expired(); });
        for (auto& w : list.loops)
            if (auto impl = w.lock()) live.push_back(std::move(impl));
    }
    for (auto& impl : live) impl->wake();
}

struct RunLoopRegistry {
    static RunLoop* make() { return new RunLoop(); }
};

RunLoop::RunLoop() : impl_(std::make_shared<Impl>()) {
    impl_->owner = std::this_thread::get_id();
    LoopList& list = loopList();
    std::lock_guard lock(list.mutex);
    list.loops.push_back(impl_);
}

RunLoop::~RunLoop() = default;

RunLoop& RunLoop::main() {
    std::call_once(mainOnce, [] {
        // The thread that asks first is the main thread; its current() loop is the main loop.
        mainThreadId = std::this_thread::get_id();
        if (!currentLoop) {
            threadLoop.reset(RunLoopRegistry::make());
            currentLoop = threadLoop.get();
        }
        // The main loop lives for the whole process: other threads may post to it during exit.
        mainLoop = threadLoop.release();
        mainKnown.store(true, std::memory_order_release);
        // A reset drops whatever work a test left on the main loop.
        Singletons::addResetHook([] { mainLoop->clear(); });
    });
    return *mainLoop;
}

RunLoop& RunLoop::current() {
    if (!currentLoop) {
        threadLoop.reset(RunLoopRegistry::make());
        currentLoop = threadLoop.get();
    }
    return *currentLoop;
}

bool RunLoop::isMainThread() {
    if (mainKnown.load(std::memory_order_acquire)) return std::this_thread::get_id() == mainThreadId;
    // Before anyone asked for the main loop, the process's first thread is the main thread.
    return static_cast<pid_t>(syscall(SYS_gettid)) == getpid();
}

bool RunLoop::isCurrent() const { return impl_->owner == std::this_thread::get_id(); }

RunLoop::Handle RunLoop::handle() const {
    Handle h;
    h.impl_ = impl_;
    return h;
}

bool RunLoop::Handle::post(Task task) const {
    std::shared_ptr<Impl> impl = impl_.lock();
    if (!impl) return false;
    {
        std::lock_guard lock(impl->mutex);
        impl->posted.push_back(std::move(task));
    }
    impl->wake();
    return true;
}

void RunLoop::post(Task task) {
    {
        std::lock_guard lock(impl_->mutex);
        impl_->posted.push_back(std::move(task));
    }
    impl_->wake();
}

std::uint64_t RunLoop::postAt(double clockTime, Task task) {
    std::uint64_t id = nextId.fetch_add(1);
    {
        std::lock_guard lock(impl_->mutex);
        impl_->delayed.emplace(std::make_pair(clockTime, id), std::move(task));
        impl_->delayedDue.emplace(id, clockTime);
    }
    impl_->wake();
    return id;
}

std::uint64_t RunLoop::postAfter(double delaySeconds, Task task) {
    if (!(delaySeconds > 0)) delaySeconds = 0;
    return postAt(Clock::now() + delaySeconds, std::move(task));
}

void RunLoop::cancel(std::uint64_t id) {
    Task dropped;  // destroyed outside the lock: its captures may post or cancel
    std::lock_guard lock(impl_->mutex);
    auto it = impl_->delayedDue.find(id);
    if (it == impl_->delayedDue.end()) return;
    auto entry = impl_->delayed.find(std::make_pair(it->second, id));
    if (entry != impl_->delayed.end()) {
        dropped = std::move(entry->second);
        impl_->delayed.erase(entry);
    }
    impl_->delayedDue.erase(it);
}

std::uint64_t RunLoop::addFileDescriptor(int fd, short pollEvents,
                                         std::function<void(short revents)> handler) {
    std::uint64_t id = nextId.fetch_add(1);
    {
        std::lock_guard lock(impl_->mutex);
        impl_->sources.push_back(
            {id, fd, pollEvents, std::make_shared<std::function<void(short)>>(std::move(handler))});
    }
    impl_->wake();
    return id;
}

void RunLoop::removeFileDescriptor(std::uint64_t id) {
    std::shared_ptr<std::function<void(short)>> dropped;
    std::lock_guard lock(impl_->mutex);
    auto it = std::find_if(impl_->sources.begin(), impl_->sources.end(),
                           [id](const Impl::Source& s) { return s.id == id; });
    if (it == impl_->sources.end()) return;
    dropped = std::move(it->handler);
    impl_->sources.erase(it);
}

std::size_t RunLoop::pendingCount() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->posted.size() + impl_->delayed.size();
}

void RunLoop::clear() {
    std::deque<Task> posted;
    std::map<std::pair<double, std::uint64_t>, Task> delayed;
    std::vector<Impl::Source> sources;
    {
        std::lock_guard lock(impl_->mutex);
        posted.swap(impl_->posted);
        delayed.swap(impl_->delayed);
        impl_->delayedDue.clear();
        sources.swap(impl_->sources);
        impl_->stopRequested = false;
    }
    impl_->stopForRun = false;
    // The dropped work is destroyed here, outside the lock.
}

void RunLoop::wake() { impl_->wake(); }

void RunLoop::setExternalPoller(std::shared_ptr<ExternalPoller> poller) {
    impl_->poller = std::move(poller);
    impl_->wake();
}

void RunLoop::stop() {
    impl_->stopRequested = true;
    impl_->wake();
}

// Sleeps in poll() until something is runnable, fds are ready, the loop is woken, or `maxWait` real seconds
// pass; then runs fd handlers, the posts that were queued, and the delayed tasks that are due.
std::size_t RunLoop::iterate(double maxWait) {
    Impl& d = *impl_;
    double wait = maxWait;
    std::vector<pollfd> fds;
    std::vector<std::pair<std::uint64_t, std::shared_ptr<std::function<void(short)>>>> handlers;
    {
        std::lock_guard lock(d.mutex);
        if (!d.posted.empty() || d.stopRequested) {
            wait = 0;
        } else if (!d.delayed.empty()) {
            double untilDue = d.delayed.begin()->first.first - Clock::now();
            // Under the virtual clock time only moves by advance(), which wakes us; no need to time out.
            if (untilDue <= 0)
                wait = 0;
            else if (!Clock::isVirtual())
                wait = std::min(wait, untilDue);
        }
        fds.push_back({d.wakeFd, POLLIN, 0});
        for (auto& s : d.sources) {
            fds.push_back({s.fd, s.events, 0});
            handlers.emplace_back(s.id, s.handler);
        }
    }
    // The outside loop's descriptors follow ours; it may only shorten the sleep.
    std::shared_ptr<ExternalPoller> poller = d.poller;
    std::size_t own = fds.size();
    if (poller) {
        double limit = poller->prepare(fds);
        if (limit >= 0) wait = std::min(wait, limit);
    }
    int ready = poll(fds.data(), fds.size(), pollTimeoutMs(wait));
    std::size_t ran = 0;
    if (poller) {
        if (ready < 0)
            for (std::size_t i = own; i < fds.size(); ++i) fds[i].revents = 0;
        if (poller->dispatch(fds.data() + own, fds.size() - own)) ++ran;
    }
    if (ready > 0) {
        if (fds[0].revents) d.drainWake();
        for (std::size_t i = 1; i < own; ++i) {
            if (!fds[i].revents) continue;
            // Skip a source that an earlier handler removed.
            bool live = false;
            {
                std::lock_guard lock(d.mutex);
                for (auto& s : d.sources)
                    if (s.id == handlers[i - 1].first) live = true;
            }
            if (!live) continue;
            (*handlers[i - 1].second)(fds[i].revents);
            ++ran;
        }
    }
    return ran + runQueued();
}

std::size_t RunLoop::runPending() { return iterate(0); }

std::size_t RunLoop::runQueued() {
    Impl& d = *impl_;
    std::size_t ran = 0;
    // Only the posts already queued now: a task that posts again runs in the next pass, so a
    // self-reposting task cannot starve timers and fds.
    std::size_t postedNow;
    std::uint64_t lastId = nextId.load();
    {
        std::lock_guard lock(d.mutex);
        postedNow = d.posted.size();
    }
    for (std::size_t i = 0; i < postedNow; ++i) {
        Task task;
        {
            std::lock_guard lock(d.mutex);
            if (d.posted.empty()) break;
            task = std::move(d.posted.front());
            d.posted.pop_front();
        }
        task();
        ++ran;
    }
    // Due delayed tasks in due order, one at a time so a cancel from a running task takes effect.
    for (;;) {
        Task task;
        {
            std::lock_guard lock(d.mutex);
            if (d.delayed.empty()) break;
            auto it = d.delayed.begin();
            double now = Clock::now();
            if (it->first.first > now) break;
            // Tasks scheduled during this pass wait for the next one.
            if (it->first.second >= lastId) {
                auto older = std::find_if(d.delayed.begin(), d.delayed.end(), [&](const auto& e) {
                    return e.first.first <= now && e.first.second < lastId;
                });
                if (older == d.delayed.end()) break;
                it = older;
            }
            task = std::move(it->second);
            d.delayedDue.erase(it->first.second);
            d.delayed.erase(it);
        }
        task();
        ++ran;
    }
    return ran;
}

bool RunLoop::runUntil(const std::function<bool()>& predicate, double timeoutSeconds) {
    double deadline = Clock::realNow() + std::max(0.0, timeoutSeconds);
    for (;;) {
        if (predicate && predicate()) return true;
        if (impl_->stopRequested.exchange(false)) {
            // A wait inside run() (a page asked for script while the window closed, say) ends, and so
            // does run() once back. Otherwise the stop would be lost and run() go on for ever.
            if (impl_->runDepth > 0) impl_->stopForRun = true;
            return predicate ? predicate() : false;
        }
        double left = deadline - Clock::realNow();
        if (left <= 0) return false;
        // A predicate may turn true through another thread without anything being posted here; re-check it
        // now and then. Only runUntil does this; run() and runFor() sleep until work is due.
        iterate(predicate ? std::min(left, predicateRecheckSeconds) : left);
    }
}

void RunLoop::runFor(double seconds) { runUntil(nullptr, seconds); }

void RunLoop::run() {
    ++impl_->runDepth;
    for (;;) {
        if (impl_->stopRequested.exchange(false) || impl_->stopForRun.exchange(false)) break;
        iterate(3600.0);
    }
    --impl_->runDepth;
}

void performOnMainThread(std::function<void()> task, bool waitUntilDone) {
    RunLoop& loop = RunLoop::main();
    if (!waitUntilDone) {
        loop.post(std::move(task));
        return;
    }
    if (RunLoop::isMainThread()) {
        task();
        return;
    }
    struct Done {
        std::mutex mutex;
        std::condition_variable cv;
        bool done = false;
    };
    // The waiter is released when the posted task is destroyed, whether it ran or a reset dropped it.
    struct Signal {
        std::shared_ptr<Done> d;
        ~Signal() {
            if (!d) return;
            std::lock_guard lock(d->mutex);
            d->done = true;
            d->cv.notify_all();
        }
    };
    auto done = std::make_shared<Done>();
    auto signal = std::make_shared<Signal>();
    signal->d = done;
    loop.post([task = std::move(task), signal]() mutable {
        task();
        task = nullptr;
    });
    signal.reset();
    std::unique_lock lock(done->mutex);
    done->cv.wait(lock, [&] { return done->done; });
}

std::uint64_t performOnMainThreadAfter(double delaySeconds, std::function<void()> task) {
    return RunLoop::main().postAfter(delaySeconds, std::move(task));
}

void cancelDelayedPerform(std::uint64_t token) { RunLoop::main().cancel(token); }

}  // namespace platform

/*
 * Runs a block after a delay by way of the main run loop. The factories end in
 * initWithDispatchQueue; scheduleWithInterval stores the block and the first deadline, arm posts a
 * delayed task, and due, run by that task, either waits on, or re-arms or ends the timer and then
 * hands the block to its queue. A timer's state is guarded by its own recursive lock, while the
 * two replaceable clocks are shared by all timers under a separate mutex. The run loop holds the
 * timer weakly, so an owner must keep it alive for it to fire.
 */
#include "vexo/app/GCDTimer.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/WallClock.h"

namespace vexo {

namespace {

// Held while a replacement clock runs, so such a clock must not itself call the clock setters or
// it would lock this mutex twice.
std::mutex g_clockMutex;
std::function<double()> g_monotonic;
std::function<double()> g_wall;

double monotonicNow() {
    std::lock_guard<std::mutex> guard(g_clockMutex);
    return g_monotonic ? g_monotonic() : platform::Clock::now();
}

double wallNow() {
    std::lock_guard<std::mutex> guard(g_clockMutex);
    return g_wall ? g_wall() : platform::WallClock::now().timeIntervalSince1970();
}

}  // namespace

void GCDTimer::setMonotonicClock(std::function<double()> clock) {
    std::lock_guard<std::mutex> guard(g_clockMutex);
    g_monotonic = std::move(clock);
}

void GCDTimer::setWallClock(std::function<double()> clock) {
    std::lock_guard<std::mutex> guard(g_clockMutex);
    g_wall = std::move(clock);
}

GCDTimer::GCDTimer(Queue queue, std::uint64_t leeway, Name name)
    : _queue(std::move(queue)), _leeway(leeway), _name(std::move(name)) {}

GCDTimer::~GCDTimer() { invalidate(); }

std::shared_ptr<GCDTimer> GCDTimer::initWithDispatchQueue(Queue queue, std::uint64_t leeway, Name name) {
    return std::make_shared<GCDTimer>(queue ? std::move(queue) : platform::OperationQueue::mainQueue(), leeway,
                                      std::move(name));
}

std::shared_ptr<GCDTimer> GCDTimer::timerOnQueue(Queue queue, std::uint64_t leeway, Name name) {
    return initWithDispatchQueue(std::move(queue), leeway, std::move(name));
}
std::shared_ptr<GCDTimer> GCDTimer::timerOnQueue(Queue queue, Name name) {
    return initWithDispatchQueue(std::move(queue), kDefaultLeeway, std::move(name));
}
std::shared_ptr<GCDTimer> GCDTimer::timerOnQueue(Queue queue) {
    return initWithDispatchQueue(std::move(queue), kDefaultLeeway, std::nullopt);
}

// The caller's queue: the main queue on the main thread, the running queue inside a block, else the
// shared background queue.
static GCDTimer::Queue callersQueue() {
    auto queue = platform::OperationQueue::currentQueue();
    return queue ? queue : platform::OperationQueue::globalQueue();
}

std::shared_ptr<GCDTimer> GCDTimer::timerOnCurrentQueue(std::uint64_t leeway, Name name) {
    return initWithDispatchQueue(callersQueue(), leeway, std::move(name));
}
std::shared_ptr<GCDTimer> GCDTimer::timerOnCurrentQueueWithName(Name name) {
    return initWithDispatchQueue(callersQueue(), kDefaultLeeway, std::move(name));
}
std::shared_ptr<GCDTimer> GCDTimer::timerOnCurrentQueue() {
    return initWithDispatchQueue(callersQueue(), kDefaultLeeway, std::nullopt);
}
std::shared_ptr<GCDTimer> GCDTimer::timerOnMainQueue(std::uint64_t leeway, Name name) {
    return initWithDispatchQueue(platform::OperationQueue::mainQueue(), leeway, std::move(name));
}
std::shared_ptr<GCDTimer> GCDTimer::timerOnMainQueueWithName(Name name) {
    return initWithDispatchQueue(platform::OperationQueue::mainQueue(), kDefaultLeeway, std::move(name));
}
std::shared_ptr<GCDTimer> GCDTimer::timerOnMainQueue() {
    return initWithDispatchQueue(platform::OperationQueue::mainQueue(), kDefaultLeeway, std::nullopt);
}

void GCDTimer::scheduleWithInterval(double seconds, bool repeat, std::function<void()> block) {
    std::lock_guard<std::recursive_mutex> guard(_lock);
    // Validity is the one condition: after invalidate(), or once a one-shot has fired, the same
    // timer can be scheduled again, even from its own block.
    if (_isValid) throw GCDTimerException(_name);
    // Zero, negative and NaN intervals become 0, because the comparison fails for each of them.
    _interval = seconds > 0 ? seconds : 0;
    _repeat = repeat;
    _block = std::move(block);
    _fired = false;
    _firstFire = (firstFireOnWallClock() ? wallNow() : monotonicNow()) + _interval;
    _isValid = true;
    arm(_interval);
}

void GCDTimer::arm(double delay) {
    // The weak reference works only for a timer owned by a shared_ptr; otherwise lock() gives null
    // and the block never runs.
    std::weak_ptr<GCDTimer> weak = weak_from_this();
    _pending = platform::RunLoop::main().postAfter(delay, [weak] {
        if (auto self = weak.lock()) self->due();
    });
}

// Runs on the main run loop when a firing is due.
void GCDTimer::due() {
    // The block is copied under the lock and called after its release, so a long block doesn't
    // hold up other threads that use the timer.
    std::function<void()> block;
    {
        std::lock_guard<std::recursive_mutex> guard(_lock);
        _pending = 0;
        if (!_isValid) return;
        if (!_fired) {
            // The first firing waits for its own clock: a wall clock set back delays it.
            const double left = _firstFire - (firstFireOnWallClock() ? wallNow() : monotonicNow());
            // With a first deadline of 52.0 and a clock reading 51.5, the timer is armed again for
            // 0.5 seconds. Later firings skip this check and rely on the run loop's delay alone.
            if (left > 0) {
                arm(left);
                return;
            }
            _fired = true;
        }
        block = _block;
        // The next firing is armed before the block runs and counts from now, not from the
        // previous deadline, so lateness adds up over repeats.
        if (_repeat)
            arm(_interval);
        else
            invalidate();  // a one-shot timer is invalid before its block runs
    }
    if (!block) return;
    // This already runs on the main run loop, so a main-queue block is called directly. A block
    // handed to another queue isn't recalled by a later invalidate().
    if (_queue->isMainQueue())
        block();
    else
        _queue->addOperationWithBlock(std::move(block));
}

void GCDTimer::invalidate() {
    // due() calls this with the lock already held for a one-shot timer, which is why the mutex is
    // recursive.
    std::lock_guard<std::recursive_mutex> guard(_lock);
    if (!_isValid) return;
    _isValid = false;
    if (_pending) platform::RunLoop::main().cancel(_pending);
    _pending = 0;
    _block = nullptr;
}

bool GCDTimer::isValid() const {
    std::lock_guard<std::recursive_mutex> guard(_lock);
    return _isValid;
}

}  // namespace vexo

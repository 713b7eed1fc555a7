#include "platform/foundation/Timer.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"

namespace platform {

namespace {
// The shortest interval a timer accepts; anything below (including 0 and negatives) is raised to it.
constexpr double minimumInterval = 0.0001;
}  // namespace

Timer::Timer(double interval, bool repeats, std::function<void(Timer&)> fire)
    : interval_(interval > minimumInterval ? interval : minimumInterval),
      repeats_(repeats),
      block_(std::move(fire)) {}

Timer::~Timer() = default;

std::shared_ptr<Timer> Timer::scheduledTimer(double interval, bool repeats,
                                             std::function<void(Timer&)> fire) {
    auto timer = std::make_shared<Timer>(interval, repeats, std::move(fire));
    timer->loop_ = &RunLoop::current();
    timer->schedule(Clock::now() + timer->interval_);
    return timer;
}

void Timer::schedule(double at) {
    fireDate_ = at;
    // The pending task holds the timer: that is what keeps a scheduled timer alive.
    pending_ = loop_->postAt(at, [self = shared_from_this()] { self->onDue(); });
}

void Timer::onDue() {
    pending_ = 0;
    if (!valid_) return;
    if (repeats_) {
        // Keep the phase: the next firing is one interval after this one was due. After a jump past several
        // intervals, fire once and continue one interval from now.
        double now = Clock::now();
        double next = fireDate_ + interval_;
        if (next <= now) next = now + interval_;
        schedule(next);
    }
    auto block = block_;  // the block may invalidate the timer, which releases block_
    if (block) block(*this);
    if (!repeats_) invalidate();
}

void Timer::invalidate() {
    if (!valid_.exchange(false)) return;
    if (std::uint64_t id = pending_.exchange(0)) loop_->cancel(id);
    block_ = nullptr;  // breaks cycles through blocks that hold the timer
}

bool Timer::isValid() const { return valid_; }

void Timer::fire() {
    if (!valid_) return;
    auto block = block_;
    if (block) block(*this);
    if (!repeats_) invalidate();
}

void Timer::setFireDate(double clockTime) {
    if (!valid_ || !loop_) return;
    if (std::uint64_t id = pending_.exchange(0)) loop_->cancel(id);
    if (clockTime >= kDistantFuture) {
        fireDate_ = kDistantFuture;
        return;
    }
    schedule(clockTime);
}

double Timer::timeInterval() const { return interval_; }
bool Timer::repeats() const { return repeats_; }
double Timer::fireDate() const { return fireDate_; }

}  // namespace platform

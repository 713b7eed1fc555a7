#pragma once
// Timers on the current thread's run loop. Repeating timers keep their phase (no drift) and, when the
// clock jumps past several intervals, fire once and reschedule from now (no burst).
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

namespace platform {

class RunLoop;

class Timer : public std::enable_shared_from_this<Timer> {
public:
    // Scheduled on the current thread's run loop; the loop keeps the timer until invalidated
    // (one-shot timers invalidate themselves after firing).
    static std::shared_ptr<Timer> scheduledTimer(double interval, bool repeats,
                                                 std::function<void(Timer&)> fire);
    void invalidate();  // the block is not called afterwards and is released
    bool isValid() const;
    // Calls the block now; a one-shot timer is then invalidated, a repeating one keeps its schedule.
    void fire();
    double timeInterval() const;
    bool repeats() const;
    double fireDate() const;  // Clock time of the next scheduled firing
    // Moves the next firing to a Clock time; a repeating timer keeps its interval from there. A date at or
    // beyond kDistantFuture pauses the timer until the date is set again.
    void setFireDate(double clockTime);
    static constexpr double kDistantFuture = 1e15;

    Timer(double interval, bool repeats, std::function<void(Timer&)> fire);  // use scheduledTimer()
    ~Timer();

private:
    void schedule(double at);
    void onDue();

    RunLoop* loop_ = nullptr;
    double interval_;
    bool repeats_;
    std::atomic<bool> valid_{true};
    std::atomic<std::uint64_t> pending_{0};
    double fireDate_ = 0;
    std::function<void(Timer&)> block_;
};

}  // namespace platform

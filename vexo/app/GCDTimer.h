#pragma once
// The component's timer: a block run after an interval, once or repeatedly, on a chosen queue (the main
// queue, the caller's queue or a given operation queue). The clock source is the main run loop's timers.
// A timer is scheduled once; invalidating it (explicitly, by a one-shot firing or by its destruction) ends
// it for good. With a leeway of a second or more the first firing is due at a wall-clock time, below
// that at a monotonic time; both clocks can be replaced.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>

namespace platform {
class OperationQueue;
}  // namespace platform

namespace vexo {

// Raised by scheduling a timer that is still valid; carries the timer's name ("GCDTimerNameKey").
class GCDTimerException : public std::logic_error {
public:
    explicit GCDTimerException(std::optional<std::string> timerName)
        : std::logic_error("Attempt to schedule block while timer is valid."), _timerName(std::move(timerName)) {}
    static constexpr const char* name() { return "GCDTimerException"; }
    const std::optional<std::string>& timerName() const { return _timerName; }

private:
    std::optional<std::string> _timerName;
};

class GCDTimer : public std::enable_shared_from_this<GCDTimer> {
public:
    static constexpr std::uint64_t kDefaultLeeway = 100000000;  // 0.1 s in nanoseconds
    using Queue = std::shared_ptr<platform::OperationQueue>;
    using Name = std::optional<std::string>;

    static std::shared_ptr<GCDTimer> timerOnQueue(Queue queue, std::uint64_t leeway, Name name);
    static std::shared_ptr<GCDTimer> timerOnQueue(Queue queue, Name name);
    static std::shared_ptr<GCDTimer> timerOnQueue(Queue queue);
    static std::shared_ptr<GCDTimer> timerOnCurrentQueue(std::uint64_t leeway, Name name);
    static std::shared_ptr<GCDTimer> timerOnCurrentQueueWithName(Name name);
    static std::shared_ptr<GCDTimer> timerOnCurrentQueue();
    static std::shared_ptr<GCDTimer> timerOnMainQueue(std::uint64_t leeway, Name name);
    static std::shared_ptr<GCDTimer> timerOnMainQueueWithName(Name name);
    static std::shared_ptr<GCDTimer> timerOnMainQueue();
    // Every constructor ends here: not scheduled, not valid.
    static std::shared_ptr<GCDTimer> initWithDispatchQueue(Queue queue, std::uint64_t leeway, Name name);

    // The clocks that set the first firing, in seconds (the platform's monotonic clock and the wall-clock
    // date unless replaced; an empty function restores the default).
    static void setMonotonicClock(std::function<double()> clock);
    static void setWallClock(std::function<double()> clock);

    ~GCDTimer();

    // Raises GCDTimerException, changing nothing, when the timer is valid.
    void scheduleWithInterval(double seconds, bool repeat, std::function<void()> block);
    void scheduleWithInterval(double seconds, std::function<void()> block) {
        scheduleWithInterval(seconds, false, std::move(block));
    }
    void invalidate();
    bool isValid() const;
    const Name& name() const { return _name; }
    std::uint64_t leeway() const { return _leeway; }
    // Whether the first firing is due on the wall clock (a leeway of one second or more).
    bool firstFireOnWallClock() const { return _leeway >= 1000000000ULL; }

    GCDTimer(Queue queue, std::uint64_t leeway, Name name);  // use the constructors above

private:
    void arm(double delay);
    void due();

    Queue _queue;
    std::uint64_t _leeway;
    Name _name;
    mutable std::recursive_mutex _lock;
    bool _isValid = false;
    bool _repeat = false;
    double _interval = 0;
    double _firstFire = 0;  // on the clock chosen by the leeway
    bool _fired = false;
    std::function<void()> _block;
    std::uint64_t _pending = 0;  // the main run loop's delayed task of the next firing
};

}  // namespace vexo

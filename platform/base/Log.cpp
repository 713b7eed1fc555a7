/*
 * Carries log messages from the calling threads to the output through one bounded queue and one
 * background thread. write() picks the subsystem's async logger; the background thread hands its
 * messages to the fan-out, which feeds the current output and the live captures, and then to the
 * barrier. flush() queues a request behind the waiting messages and blocks until the barrier has
 * counted it, so output changes and capture reads call it first. Levels are checked in enabled()
 * before anything is queued; write() itself refuses just Level::Off. State::mutex guards the
 * tables and the output, a second mutex the flush tickets.
 */
#include "platform/base/Log.h"

#include <spdlog/async.h>
#include <spdlog/async_logger.h>
#include <spdlog/details/thread_pool.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/dist_sink.h>
#include <spdlog/sinks/stdout_sinks.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>

namespace platform::log {

namespace {

constexpr const char* kPattern = "[%Y-%m-%d %H:%M:%S.%e] [%n] [%l] %v";
constexpr std::size_t kQueueSize = 8192;
// Bounds the wait in flush(), so a caller gets control back even while a slow output holds up the
// background thread.
constexpr auto kFlushWait = std::chrono::seconds(2);

// Error and critical both fold into Level::Error, as Level has nothing above it.
Level fromSpdlog(spdlog::level::level_enum level) {
    switch (level) {
        case spdlog::level::trace:
            return Level::Trace;
        case spdlog::level::debug:
            return Level::Debug;
        case spdlog::level::info:
            return Level::Info;
        case spdlog::level::warn:
            return Level::Warn;
        case spdlog::level::err:
        case spdlog::level::critical:
            return Level::Error;
        default:
            return Level::Off;
    }
}

spdlog::level::level_enum toSpdlog(Level level) {
    switch (level) {
        case Level::Trace:
            return spdlog::level::trace;
        case Level::Debug:
            return spdlog::level::debug;
        case Level::Info:
            return spdlog::level::info;
        case Level::Warn:
            return spdlog::level::warn;
        case Level::Error:
            return spdlog::level::err;
        case Level::Off:
            return spdlog::level::off;
    }
    // Reached just for a value outside the enumeration; the switch has no default, so a compiler
    // can warn about a Level without a case.
    return spdlog::level::off;
}

// Counts the flushes the background thread has carried out, so flush() can wait for its own.
class BarrierSink : public spdlog::sinks::base_sink<std::mutex> {
public:
    // Waits for a count, not for one particular flush: with tickets 1 and 2 queued, a count of 2
    // releases both waiters. Returns false when kFlushWait runs out first.
    bool waitFor(std::uint64_t ticket) {
        std::unique_lock<std::mutex> lock(_countMutex);
        return _changed.wait_for(lock, kFlushWait, [&] { return _done >= ticket; });
    }

protected:
    void sink_it_(const spdlog::details::log_msg&) override {}
    void flush_() override {
        {
            std::lock_guard<std::mutex> lock(_countMutex);
            ++_done;
        }
        _changed.notify_all();
    }

private:
    std::mutex _countMutex;
    std::condition_variable _changed;
    std::uint64_t _done = 0;
};

// Keeps records in memory. The base class holds mutex_ while it calls sink_it_(), so that method
// must not lock it again, while records() and clear() come from other threads and must.
class CaptureSink : public spdlog::sinks::base_sink<std::mutex> {
public:
    std::vector<Record> records() {
        std::lock_guard<std::mutex> lock(mutex_);
        return _records;
    }
    void clear() {
        std::lock_guard<std::mutex> lock(mutex_);
        _records.clear();
    }

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override {
        // The message's name and payload are views that end with the call, so both are copied.
        _records.push_back(Record{fromSpdlog(msg.level),
                                  std::string(msg.logger_name.data(), msg.logger_name.size()),
                                  std::string(msg.payload.data(), msg.payload.size())});
    }
    void flush_() override {}

private:
    std::vector<Record> _records;
};

struct State {
    std::mutex mutex;
    // A single worker thread keeps messages in queue order and makes the nth flush carried out the
    // one with ticket n.
    std::shared_ptr<spdlog::details::thread_pool> pool =
        std::make_shared<spdlog::details::thread_pool>(kQueueSize, 1);
    std::shared_ptr<spdlog::sinks::dist_sink_mt> fanout = std::make_shared<spdlog::sinks::dist_sink_mt>();
    std::shared_ptr<BarrierSink> barrier = std::make_shared<BarrierSink>();
    spdlog::sink_ptr output;
    std::map<std::string, std::shared_ptr<spdlog::async_logger>, std::less<>> loggers;
    std::map<std::string, Level, std::less<>> levels;
    std::atomic<int> globalLevel{static_cast<int>(Level::Info)};
    // The lowest level any subsystem logs at, for a check without the lock.
    std::atomic<int> lowestLevel{static_cast<int>(Level::Info)};

    std::mutex flushMutex;
    std::uint64_t flushTickets = 0;
    std::shared_ptr<spdlog::async_logger> flusher;

    // Uses the pool, the fan-out and the barrier, which their member initializers have already
    // built. The flusher stays out of `loggers`, so a subsystem called "log" still gets a logger
    // of its own.
    State() {
        useOutput(std::make_shared<spdlog::sinks::stderr_sink_mt>());
        flusher = makeLogger("log");
    }

    std::shared_ptr<spdlog::async_logger> makeLogger(const std::string& name) {
        // Sinks are served in list order: the barrier comes after the fan-out, so its count rises
        // once the output has been flushed.
        auto logger =
            std::make_shared<spdlog::async_logger>(name, spdlog::sinks_init_list{fanout, barrier}, pool,
                                                   spdlog::async_overflow_policy::overrun_oldest);
        // Lets everything through, since enabled() has already applied the levels.
        logger->set_level(spdlog::level::trace);
        // A flush set off by a message would raise the barrier's count without a ticket and
        // release a waiter too early.
        logger->flush_on(spdlog::level::off);
        return logger;
    }

    void useOutput(spdlog::sink_ptr sink) {
        sink->set_pattern(kPattern);
        // Without the removal, messages would go to the old and the new output alike. Capture
        // sinks in the fan-out are left alone.
        if (output) fanout->remove_sink(output);
        output = std::move(sink);
        fanout->add_sink(output);
    }

    // Called with the lock held.
    void updateLowest() {
        int lowest = globalLevel.load();
        // With the global level at Warn and one subsystem at Debug the result is Debug: an Info
        // message elsewhere passes the quick check in enabled() and is then refused under the
        // lock.
        for (const auto& [name, level] : levels) lowest = std::min(lowest, static_cast<int>(level));
        lowestLevel = lowest;
    }
};

// Never destroyed: code may log from static destructors, after which the process ends anyway.
State& state() {
    static State* s = [] {
        auto* made = new State();
        std::atexit([] { flush(); });
        return made;
    }();
    return *s;
}

}  // namespace

std::optional<Level> levelFromName(std::string_view name) {
    std::string lower;
    for (char c : name) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (lower == "trace") return Level::Trace;
    if (lower == "debug") return Level::Debug;
    if (lower == "info") return Level::Info;
    if (lower == "warn" || lower == "warning") return Level::Warn;
    if (lower == "error") return Level::Error;
    if (lower == "off") return Level::Off;
    return std::nullopt;
}

void setLevel(Level level) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Stored before updateLowest(), which starts from this value.
    s.globalLevel = static_cast<int>(level);
    s.updateLowest();
}

Level level() { return static_cast<Level>(state().globalLevel.load()); }

void setLevel(std::string_view subsystem, Level level) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    auto it = s.levels.find(subsystem);
    if (it == s.levels.end())
        s.levels.emplace(std::string(subsystem), level);
    else
        it->second = level;
    s.updateLowest();
}

bool setOutputFile(const std::string& path, std::string* error) {
    spdlog::sink_ptr sink;
    try {
        // Opened before anything else changes, so a failure leaves the current output in use.
        sink = std::make_shared<spdlog::sinks::basic_file_sink_mt>(path, false);
    } catch (const std::exception& e) {
        if (error) *error = e.what();
        return false;
    }
    // Messages already queued still go to the old output. The call stands before the lock, so
    // writers are not held up during the wait.
    flush();
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.useOutput(std::move(sink));
    return true;
}

void setOutputToStderr() {
    flush();
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.useOutput(std::make_shared<spdlog::sinks::stderr_sink_mt>());
}

void flush() {
    State& s = state();
    std::uint64_t ticket;
    {
        // Tickets are taken in the order the flush requests enter the queue.
        std::lock_guard<std::mutex> lock(s.flushMutex);
        ticket = ++s.flushTickets;
        s.flusher->flush();
    }
    // Waits outside flushMutex, so other threads can queue their own flushes meanwhile.
    s.barrier->waitFor(ticket);
}

void reset() {
    flush();
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.levels.clear();
    s.globalLevel = static_cast<int>(Level::Info);
    s.updateLowest();
    s.useOutput(std::make_shared<spdlog::sinks::stderr_sink_mt>());
}

bool enabled(std::string_view subsystem, Level level) {
    if (level == Level::Off) return false;
    State& s = state();
    // Refuses most disabled messages without taking the lock.
    if (static_cast<int>(level) < s.lowestLevel.load(std::memory_order_relaxed)) return false;
    std::lock_guard<std::mutex> lock(s.mutex);
    auto it = s.levels.find(subsystem);
    // A subsystem's own level replaces the global one in both directions, stricter or looser.
    Level threshold = it != s.levels.end() ? it->second : static_cast<Level>(s.globalLevel.load());
    return threshold != Level::Off && level >= threshold;
}

void write(std::string_view subsystem, Level level, std::string_view message) {
    if (level == Level::Off) return;
    State& s = state();
    std::shared_ptr<spdlog::async_logger> logger;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        auto it = s.loggers.find(subsystem);
        if (it == s.loggers.end()) {
            it = s.loggers.emplace(std::string(subsystem), s.makeLogger(std::string(subsystem))).first;
        }
        // Copied out so that the message is queued without holding the lock.
        logger = it->second;
    }
    logger->log(toSpdlog(level), spdlog::string_view_t(message.data(), message.size()));
}

const Logger& defaultLogger() {
    static const Logger logger("main");
    return logger;
}

struct Capture::Impl {
    std::shared_ptr<CaptureSink> sink = std::make_shared<CaptureSink>();
};

Capture::Capture() : _impl(std::make_shared<Impl>()) { state().fanout->add_sink(_impl->sink); }

Capture::~Capture() {
    // Lets records still queued reach the sink before it leaves the fan-out.
    flush();
    state().fanout->remove_sink(_impl->sink);
}

std::vector<Record> Capture::records() const {
    flush();
    return _impl->sink->records();
}

bool Capture::contains(std::string_view text) const {
    for (const auto& record : records()) {
        if (record.message.find(text) != std::string::npos) return true;
    }
    return false;
}

void Capture::clear() {
    // Otherwise records logged before the call could arrive after the clearing.
    flush();
    _impl->sink->clear();
}

}  // namespace platform::log

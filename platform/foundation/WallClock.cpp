/*
 * Derives the current date from the system or from the virtual clock, and holds the time zone and
 * locale that formatters receive. All of it lives in one mutex-guarded state, which a singleton
 * reset returns to its defaults.
 */
#include "platform/foundation/WallClock.h"

#include <mutex>
#include <optional>

#include "platform/base/DateFormatter.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Singletons.h"

namespace platform {
namespace {

struct State {
    std::mutex mutex;
    std::optional<double> virtualOffset;  // wall seconds minus virtual clock seconds
    std::string timeZone;
    std::string locale;
};

State& state() {
    static State s;
    static std::once_flag hook;
    std::call_once(hook, [] {
        Singletons::addResetHook([] {
            std::lock_guard<std::mutex> lock(s.mutex);
            s.virtualOffset.reset();
            s.timeZone.clear();
            s.locale.clear();
        });
    });
    return s;
}

}  // namespace

Date WallClock::now() {
    if (!Clock::isVirtual()) return Date::now();
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    // The first call without a set date anchors the virtual clock to the real date; later calls
    // reuse that offset, so only the clock moves the date.
    if (!s.virtualOffset) s.virtualOffset = Date::now().timeIntervalSince1970() - Clock::now();
    return Date(*s.virtualOffset + Clock::now());
}

void WallClock::setVirtualDate(Date date) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    // With a date of 1000 set while the clock reads 5, the offset is 995; when the clock reads 8,
    // now() gives 1003.
    s.virtualOffset = date.timeIntervalSince1970() - Clock::now();
}

void WallClock::setTimeZone(const std::string& name) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.timeZone = name;
}

std::string WallClock::timeZone() {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.timeZone;
}

void WallClock::setLocale(const std::string& identifier) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.locale = identifier;
}

std::string WallClock::locale() {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.locale;
}

DateFormatter WallClock::formatter(std::string_view pattern) {
    DateFormatter formatter(pattern);
    // Read through the locking getters, one at a time; holding the mutex here would deadlock them.
    std::string zone = timeZone();
    if (!zone.empty()) formatter.setTimeZone(zone);
    std::string loc = locale();
    if (!loc.empty()) formatter.setLocale(loc);
    return formatter;
}

}  // namespace platform

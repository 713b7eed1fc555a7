/*
 * Gives the current date and matching date formatters, on the real clock or a virtual one. On the
 * virtual clock the date is a stored offset plus that clock's seconds, so it moves only as the
 * clock does. The offset, time zone and locale share one state behind a mutex, and a reset of the
 * singletons clears them.
 */
#include "browser/shell/WallClock.h"

#include <mutex>
#include <optional>

#include "platform/base/DateFormatter.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Singletons.h"

namespace browser {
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
    // Registers the hook once, at the first use of the state. It clears the fields one by one
    // because the mutex it holds must stay in place.
    std::call_once(hook, [] {
        platform::Singletons::addResetHook([] {
            std::lock_guard<std::mutex> lock(s.mutex);
            s.virtualOffset.reset();
            s.timeZone.clear();
            s.locale.clear();
        });
    });
    return s;
}

}  // namespace

platform::Date WallClock::now() {
    if (!platform::Clock::isVirtual()) return platform::Date::now();
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    // The first virtual reading fixes the offset: real second 1000 and virtual second 40 give 960,
    // so at virtual second 100 the date is second 1060.
    if (!s.virtualOffset)
        s.virtualOffset = platform::Date::now().timeIntervalSince1970() - platform::Clock::now();
    return platform::Date(*s.virtualOffset + platform::Clock::now());
}

void WallClock::setVirtualDate(platform::Date date) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Stores a difference, not the date, so time runs on from the given date with the virtual
    // clock. On the real clock now() ignores it.
    s.virtualOffset = date.timeIntervalSince1970() - platform::Clock::now();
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

platform::DateFormatter WallClock::formatter(std::string_view pattern) {
    platform::DateFormatter formatter(pattern);
    // timeZone and locale each take the lock themselves, so it must not be held here: a std::mutex
    // can't be locked twice by one thread. An empty text keeps the formatter's own default.
    std::string zone = timeZone();
    if (!zone.empty()) formatter.setTimeZone(zone);
    std::string loc = locale();
    if (!loc.empty()) formatter.setLocale(loc);
    return formatter;
}

}  // namespace browser

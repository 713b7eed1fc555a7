/*
 * Checks that the singleton registry hands out one shared object per type until a reset, takes a
 * ready-made replacement, and destroys what it holds in reverse order of creation. The objects
 * live in process-wide state, so resetAll() is what separates one generation from the next. The
 * last test looks at the fixture instead: an empty home directory and a virtual clock that starts
 * at 1000 seconds.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Home.h"
#include "platform/foundation/Singletons.h"
#include "tests/support/KesuTest.h"

using platform::Singletons;

namespace {
struct Counter {
    int value = 0;
};
// The log is borrowed, not owned, so the vector must outlive every Tracker that points to it.
struct Tracker {
    explicit Tracker(std::vector<std::string>* log, std::string name) : log(log), name(std::move(name)) {}
    ~Tracker() { log->push_back(name); }
    std::vector<std::string>* log;
    std::string name;
};
// First and Second differ only in type, which is what the registry looks objects up by.
struct First : Tracker {
    using Tracker::Tracker;
};
struct Second : Tracker {
    using Tracker::Tracker;
};
}  // namespace

class SingletonsTest : public KesuTest {};

TEST_F(SingletonsTest, SameInstanceUntilResetThenFresh) {
    auto a = Singletons::get<Counter>();
    a->value = 7;
    EXPECT_EQ(Singletons::get<Counter>(), a);
    Singletons::resetAll();
    auto b = Singletons::get<Counter>();
    // The old object is still held by `a`, so the new one cannot reuse its address.
    EXPECT_NE(b, a);
    EXPECT_EQ(b->value, 0);
}

TEST_F(SingletonsTest, SetInjectsAReplacement) {
    auto fake = std::make_shared<Counter>();
    fake->value = 42;
    Singletons::set(fake);
    EXPECT_EQ(Singletons::get<Counter>()->value, 42);
}

TEST_F(SingletonsTest, ResetDestroysNewestFirstAndRunsHooks) {
    std::vector<std::string> log;
    // The returned pointer is dropped, which leaves no owner in the test that could delay
    // destruction past resetAll().
    Singletons::get<First>([&] { return std::make_shared<First>(&log, "first"); });
    Singletons::get<Second>([&] { return std::make_shared<Second>(&log, "second"); });
    Singletons::resetAll();
    EXPECT_EQ(log, (std::vector<std::string>{"second", "first"}));
}

TEST_F(SingletonsTest, FixtureGivesAFreshHomeAndVirtualClock) {
    EXPECT_EQ(platform::homeDirectory(), home());
    EXPECT_TRUE(std::filesystem::is_directory(home()));
    EXPECT_TRUE(std::filesystem::is_empty(home()));
    EXPECT_TRUE(platform::Clock::isVirtual());
    EXPECT_DOUBLE_EQ(platform::Clock::now(), 1000.0);
}

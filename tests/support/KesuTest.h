#pragma once
// Base fixture for tests that touch process-wide state: a fresh sandbox home folder, every singleton reset
// before and after, and the virtual clock so timers run only when the test advances time.
#include <gtest/gtest.h>

#include <functional>
#include <string>

class KesuTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The sandbox home folder for this test (removed afterwards).
    const std::string& home() const { return home_; }
    // Runs the current thread's run loop until pred holds or `timeoutSeconds` of real time pass. The
    // default leaves room for a machine loaded by other test programs; a wait that is meant to run out
    // gives its own short time. The time is scaled by kesu_test::timeScale().
    bool runUntil(const std::function<bool()>& pred, double timeoutSeconds = 15.0);
    // The bound for a page load in the web view: the first load of a test program starts a web process,
    // which on a loaded machine takes most of the default.
    static constexpr double kPageLoadSeconds = 30.0;
    // Moves the virtual clock forward and runs the work that became due on this thread's loop.
    void advance(double seconds);
    // Lets the virtual clock run in small steps while real work on other threads (media decoding) goes
    // on, until pred holds or `timeoutSeconds` of real time pass.
    bool advanceUntil(const std::function<bool()>& pred, double timeoutSeconds = 20.0, double step = 0.02);

private:
    // The ports of the local servers a test may start (the engine's, the browser's video server): free ones
    // picked now, never the program's own.
    static void registerLocalServerPorts();

    std::string home_;
};

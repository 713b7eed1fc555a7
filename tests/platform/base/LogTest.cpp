/*
 * Checks a logging facility whose levels and output are shared by the whole process. Messages pass
 * a level check for their subsystem, are formatted and then go to a background writer, and a
 * Capture object collects the records for inspection. Tests that read stderr or a file call flush
 * first, because the text may not have been written when the logging call returns. The last test
 * blocks the output on purpose to show that callers carry on.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "platform/base/Log.h"

namespace log = platform::log;
using log::Level;

namespace {

// Levels and the output belong to the process, not to a test, so they are reset on both sides. A
// test then starts from the defaults and leaves nothing behind, even if it stops early.
class LogTest : public ::testing::Test {
protected:
    void SetUp() override { log::reset(); }
    void TearDown() override { log::reset(); }
};

// Joins subsystem and message as in net/debug, in recorded order, so that one comparison checks
// which messages passed and in what sequence.
std::vector<std::string> messages(const log::Capture& capture) {
    std::vector<std::string> out;
    for (const auto& r : capture.records()) out.push_back(r.subsystem + "/" + r.message);
    return out;
}

}  // namespace

TEST_F(LogTest, CapturesFormattedRecordsPerSubsystem) {
    log::Capture capture;
    log::setLevel(Level::Debug);
    log::Logger p2p("p2p");
    p2p.debug("peer {} joined from {}", 5, "127.0.0.1");
    log::info("plain {:>4}|{:.2f}", 7, 1.5);
    // Trace lies below the Debug level set above, so four calls leave three records.
    p2p.trace("below the level");
    log::error("failure");
    auto records = capture.records();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].level, Level::Debug);
    EXPECT_EQ(records[0].subsystem, "p2p");
    EXPECT_EQ(records[0].message, "peer 5 joined from 127.0.0.1");
    // Messages logged without a Logger object are filed under main.
    EXPECT_EQ(records[1].subsystem, "main");
    EXPECT_EQ(records[1].message, "plain    7|1.50");
    EXPECT_EQ(records[2].level, Level::Error);
    EXPECT_TRUE(capture.contains("joined"));
    EXPECT_FALSE(capture.contains("below"));
    capture.clear();
    EXPECT_TRUE(capture.records().empty());
}

TEST_F(LogTest, GlobalAndSubsystemLevels) {
    log::Capture capture;
    log::Logger net("net"), quiet("quiet"), other("other");
    EXPECT_EQ(log::level(), Level::Info);
    log::setLevel(Level::Warn);
    // A subsystem's own level replaces the global one in either direction: net lets more through
    // than Warn, and quiet lets nothing through. The subsystem other has none and follows the
    // global level.
    log::setLevel("net", Level::Debug);
    log::setLevel("quiet", Level::Off);
    for (const auto* logger : {&net, &quiet, &other}) {
        logger->debug("debug");
        logger->info("info");
        logger->warn("warn");
        logger->error("error");
    }
    EXPECT_EQ(messages(capture), (std::vector<std::string>{"net/debug", "net/info", "net/warn", "net/error",
                                                           "other/warn", "other/error"}));
    EXPECT_TRUE(log::enabled("net", Level::Debug));
    EXPECT_FALSE(log::enabled("other", Level::Info));
    EXPECT_FALSE(log::enabled("quiet", Level::Error));

    // reset() drops the overrides.
    log::reset();
    EXPECT_FALSE(log::enabled("net", Level::Debug));
    // With its override gone, quiet follows the default level Info again.
    EXPECT_TRUE(log::enabled("quiet", Level::Info));

    struct Case {
        const char* name;
        std::optional<Level> level;
    };
    const Case cases[] = {{"trace", Level::Trace}, {"DEBUG", Level::Debug},   {"Info", Level::Info},
                          {"warn", Level::Warn},   {"warning", Level::Warn},  {"error", Level::Error},
                          {"off", Level::Off},     {"verbose", std::nullopt}, {"", std::nullopt}};
    // Names match in any letter case, warning is a second name for warn, and an unknown or empty
    // name gives no level.
    for (const auto& c : cases) EXPECT_EQ(log::levelFromName(c.name), c.level) << c.name;
}

TEST_F(LogTest, WritesToStderrOrAFileNeverStdout) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    log::Logger("engine").warn("to stderr {}", 1);
    // The captured text is collected next, so the background writer has to finish first or the
    // line could be missing.
    log::flush();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_NE(err.find("[engine] [warning] to stderr 1"), std::string::npos) << err;

    // The process number in the name keeps test runs at the same time from sharing one file.
    auto path = std::filesystem::temp_directory_path() / ("log-test-" + std::to_string(::getpid()) + ".log");
    std::filesystem::remove(path);
    std::string error;
    ASSERT_TRUE(log::setOutputFile(path.string(), &error)) << error;
    log::Logger("engine").info("to the file {}", 2);
    log::flush();
    std::ifstream in(path);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(text.find("[engine] [info] to the file 2"), std::string::npos) << text;
    // Output returns to stderr before the file is removed below, so later messages do not go to a
    // deleted file.
    log::setOutputToStderr();

    // A file cannot stand in for a folder.
    EXPECT_FALSE(log::setOutputFile((path / "y.log").string(), &error));
    EXPECT_FALSE(error.empty());
    std::filesystem::remove(path);
}

TEST_F(LogTest, CallersDoNotWaitForAStuckOutput) {
    // The output is a pipe nobody reads: once it is full, only the background writer waits.
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    // This path is particular to Linux. Opening it gives the log a write end of its own on the
    // same pipe, next to fds[1].
    ASSERT_TRUE(log::setOutputFile("/proc/self/fd/" + std::to_string(fds[1])));
    log::Capture capture;
    const int count = 50000;
    // Each line has over 100 bytes, so the total is above 5 MB, far more than a pipe holds by
    // default. The loop can end only if logging does not wait for the writer, as nothing reads the
    // pipe yet.
    for (int i = 0; i < count; ++i) log::info("line {} {}", i, std::string(100, 'x'));

    // Drain the pipe so the writer can finish, then put stderr back.
    std::thread reader([&] {
        char buffer[65536];
        // Reading goes on until read returns 0, which happens once every write end of the pipe is
        // closed.
        while (::read(fds[0], buffer, sizeof buffer) > 0) {
        }
    });
    // The order matters here. The reader must already be running so that the blocked writer can
    // finish, and both write ends must be closed before the join, or the reader would wait for
    // more data forever.
    log::setOutputToStderr();
    ::close(fds[1]);
    reader.join();
    ::close(fds[0]);

    // When the queue overflowed the oldest records were dropped; the newest always arrive.
    auto records = capture.records();
    ASSERT_FALSE(records.empty());
    EXPECT_LE(records.size(), static_cast<std::size_t>(count));
    // Counting starts at 0, so the last line is 49999. The first 11 characters include the blank
    // after the number, which rules out a longer number.
    EXPECT_EQ(records.back().message.substr(0, 11), "line 49999 ");
}

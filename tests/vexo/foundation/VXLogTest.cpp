#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/base/Log.h"
#include "tests/support/KesuTest.h"
#include "tests/support/StdStreams.h"
#include "vexo/foundation/VXLog.h"

namespace {

using kesu_test::StdStreams;

class VXLogTest : public KesuTest {};

// The lines print on standard output whatever level the platform log runs at.
TEST_F(VXLogTest, PrintsOnlyLevelsInTheMaskWithFileLineAndFunction) {
    platform::log::setLevel(platform::log::Level::Info);
    platform::log::Capture platformLog;
    StdStreams streams;
    vexo::VXLog(0x10000000, "/src/name.m", 12, "fn", "silent\n");
    vexo::VXLog(0x00200000, "/src/name.m", 12, "fn", "text\n");
    vexo::VXLog(0x00004000, "name.m", 7, "play", "url:%@ %d", std::string("vexo://1|h|n|"), 3);
    vexo::VXLog(0x00000001, "dir/name.m", 8, "noformat", nullptr);
    EXPECT_EQ(streams.out(),
              " name.m:12, [fn] text\n\n"
              " name.m:7, [play] url:vexo://1|h|n| 3\n"
              " name.m:8, [noformat]\n");
    EXPECT_EQ(streams.err(), "");
    EXPECT_TRUE(platformLog.records().empty());
}

TEST_F(VXLogTest, WarningAndErrorPrintFramedWhateverTheLevel) {
    StdStreams streams;
    vexo::VXLogWarning(0x10000000, "/a/b/file.m", 3, "haven't found %@\n", std::string("x"));
    errno = ENOENT;
    vexo::VXLogError(0x10000000, "/a/b/file.m", 4, "copy", "failed 2 create dir:%@\n", std::string("/p"));
    EXPECT_EQ(streams.out(),
              " ***********************  warning *******************\n\n\n"
              "file.m:3, haven't found x\n\n"
              " \n\n\n***********************  end of warning *******************\n"
              " !!!!!!!!!!!!!!!!!!!!!!!!!  errror !!!!!!!!!!!!!!!!!!!!!!\n\n\n"
              "\n\n\n!!!!!!!!!!!!!!!!!!!!!!!!! end of errror !!!!!!!!!!!!!!!!!!!!!!\n");
    EXPECT_EQ(streams.err(), std::string("file.m:4, [copy] failed 2 create dir:/p\n, error:: ") +
                                 std::strerror(ENOENT) + "\n");
}

TEST_F(VXLogTest, AMissingFormatGoesToTheConsoleLog) {
    platform::log::Capture platformLog;
    StdStreams streams;
    vexo::VXLogWarning(0, "file.m", 5, nullptr);
    vexo::VXLogError(0, "file.m", 6, "copy", nullptr);
    EXPECT_EQ(streams.out(), "");
    const auto records = platformLog.records();
    ASSERT_EQ(records.size(), 2u);
    for (const auto& record : records) {
        EXPECT_EQ(record.level, platform::log::Level::Error);
        EXPECT_NE(record.message.find("in_format is NULL"), std::string::npos);
    }
}

TEST(VXFileNameFromPath, TakesTheLastComponentWithinTheBuffer) {
    char buffer[128] = {};
    EXPECT_STREQ(vexo::VXFileNameFromPath(buffer, 127, "plain.m"), "plain.m");
    std::memset(buffer, 0, sizeof(buffer));
    const std::string longName(130, 'n');
    const std::string path = "/very/deep/" + longName;
    ASSERT_NE(vexo::VXFileNameFromPath(buffer, 127, path.c_str()), nullptr);
    EXPECT_EQ(std::string(buffer), std::string(126, 'n'));
    EXPECT_EQ(vexo::VXFileNameFromPath(nullptr, 127, "a"), nullptr);
    EXPECT_EQ(vexo::VXFileNameFromPath(buffer, 127, nullptr), nullptr);
}

}  // namespace

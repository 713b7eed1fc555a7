#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/base/Log.h"
#include "tests/support/KesuTest.h"
#include "vexo/foundation/VXLog.h"

namespace {

class VXLogTest : public KesuTest {
protected:
    void SetUp() override {
        KesuTest::SetUp();
        platform::log::setLevel(vexo::kVXLogSubsystem, platform::log::Level::Debug);
    }
};

TEST_F(VXLogTest, PrintsOnlyLevelsInTheMaskWithFileLineAndFunction) {
    platform::log::Capture capture;
    vexo::VXLog(0x10000000, "/src/name.m", 12, "fn", "silent\n");
    vexo::VXLog(0x00200000, "/src/name.m", 12, "fn", "text\n");
    vexo::VXLog(0x00004000, "name.m", 7, "play", "url:%@ %d\n", std::string("vexo://1|h|n|"), 3);
    vexo::VXLog(0x00000001, "dir/name.m", 8, "noformat", nullptr);
    const auto records = capture.records();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].level, platform::log::Level::Debug);
    EXPECT_EQ(records[0].subsystem, "vexo");
    EXPECT_EQ(records[0].message, "name.m:12, [fn] text");
    EXPECT_EQ(records[1].message, "name.m:7, [play] url:vexo://1|h|n| 3");
    EXPECT_EQ(records[2].message, "name.m:8, [noformat]");
}

TEST_F(VXLogTest, WarningAndErrorPrintWhateverTheLevel) {
    platform::log::Capture capture;
    vexo::VXLogWarning(0x10000000, "/a/b/file.m", 3, "haven't found %@\n", std::string("x"));
    errno = ENOENT;
    vexo::VXLogError(0x10000000, "/a/b/file.m", 4, "copy", "failed 2 create dir:%@\n", std::string("/p"));
    vexo::VXLogError(0, "file.m", 5, "copy", nullptr);
    const auto records = capture.records();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].level, platform::log::Level::Warn);
    EXPECT_EQ(records[0].message, "file.m:3, haven't found x");
    EXPECT_EQ(records[1].level, platform::log::Level::Error);
    EXPECT_EQ(records[1].message, std::string("file.m:4, [copy] failed 2 create dir:/p, error: ") + std::strerror(ENOENT));
    EXPECT_NE(records[2].message.find("in_format is NULL"), std::string::npos);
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

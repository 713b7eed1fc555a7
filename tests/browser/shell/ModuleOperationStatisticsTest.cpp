// Usage counters on the virtual clock: the plan switch, names and counts, key and portal records, the
// report to a loopback log server and what a failed report keeps.
#include <gtest/gtest.h>

#include "browser/shell/CipherHelper.h"
#include "browser/shell/ModuleOperationStatistics.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/WallClock.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Singletons.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Device.h"
#include "tests/fakes/FakeHTTPServer.h"
#include "tests/support/KesuTest.h"

using browser::ModuleOperationStatistics;

namespace {

// 2026-12-09 10:00 in Shanghai.
constexpr double kDecember9 = 1796781600.0;

class StatisticsTest : public KesuTest {
protected:
    void SetUp() override {
        KesuTest::SetUp();
        platform::WallClock::setTimeZone("Asia/Shanghai");
        platform::WallClock::setVirtualDate(platform::Date(kDecember9));
        joinPlan(true);
    }

    static void joinPlan(bool joined) {
        platform::UserDefaults::standardUserDefaults()->setBool(joined,
                                                                browser::kUserAgreeUserExperienceProgramKey);
    }

    static std::shared_ptr<ModuleOperationStatistics> stats() {
        return ModuleOperationStatistics::getInstance();
    }

    static const platform::Value& day(const char* key) { return stats()->rootStatisticsDict()[key]; }

    void useServer(fakes::FakeHTTPServer& server) {
        platform::UserDefaults::standardUserDefaults()->setString(server.url("/wireless/se.html"),
                                                                  browser::kUsageLogReportURLKey);
    }
};

TEST_F(StatisticsTest, NothingIsRecordedOrSentOutsideThePlan) {
    joinPlan(false);
    stats()->operationStatistics(3, 0, 0);
    stats()->operationStatisticsWithKeyID(2, "channel");
    EXPECT_EQ(stats()->rootStatisticsDict().size(), 0u);

    joinPlan(true);
    stats()->operationStatistics(3, 0, 0);
    joinPlan(false);
    fakes::FakeHTTPServer server;
    useServer(server);
    platform::WallClock::setVirtualDate(platform::Date(kDecember9 + 86400));
    stats()->reportOperationStatistics();
    advance(1);
    EXPECT_EQ(server.requestCount(), 0u);
    EXPECT_TRUE(stats()->rootStatisticsDict().contains("1209"));
}

TEST_F(StatisticsTest, NamesAndCounts) {
    stats()->operationStatistics(2, 15, 0);
    EXPECT_EQ(day("1209")["102"]["15"]["00"].integerValue(), 1);
    stats()->operationStatistics(2, 15, 0);
    EXPECT_EQ(day("1209")["102"]["15"]["00"].integerValue(), 2);

    // A count of 0 marks the operation as seen once a day.
    stats()->operationStatistics(90, 0, 11, 0);
    EXPECT_EQ(day("1209")["190"]["00"]["11"].integerValue(), 1);
    stats()->operationStatistics(90, 0, 11, 0);
    EXPECT_EQ(day("1209")["190"]["00"]["11"].integerValue(), 1);
    stats()->operationStatistics(90, 0, 11, 3);
    EXPECT_EQ(day("1209")["190"]["00"]["11"].integerValue(), 4);

    stats()->operationStatisticsWithKeyID(2, "news", 2);
    EXPECT_EQ(day("1209")["00002"][""][browser::CipherHelper::encodeString("news")].integerValue(), 2);
    EXPECT_EQ(ModuleOperationStatistics::getOperationFullName(2, 15, 0), "1021500");

    // Portal records: listed hosts only, under type + portal number.
    stats()->operationStatisticsWithUrl(10000, "www.wikipedia.org");
    stats()->operationStatisticsWithUrl(10000, "unknown.example");
    EXPECT_EQ(day("1209")["10001"][""][browser::CipherHelper::encodeString("url")].integerValue(), 1);
    EXPECT_EQ(day("1209").size(), 4u);

    // The day follows the user's time zone: 23:30 in Shanghai is still 9 December.
    platform::WallClock::setVirtualDate(platform::Date(kDecember9 + 13.5 * 3600));
    stats()->operationStatistics(2, 15, 0);
    EXPECT_EQ(day("1209")["102"]["15"]["00"].integerValue(), 3);
}

// Only portal numbers from 1 to 9999 make a record, under the given type plus the number.
TEST_F(StatisticsTest, PortalNumbersOutsideTheRangeRecordNothing) {
    std::string package = home() + "/package";
    ASSERT_TRUE(platform::FileManager::defaultManager()->createDirectoryAtPath(
        package + "/resourceuserstatistics.bundle", true));
    ASSERT_TRUE(platform::PropertyList::writeFile(platform::Value::dictionary(), package + "/Info.plist"));
    ASSERT_TRUE(platform::PropertyList::writeFile(platform::Value::dictionary({{"zero.example", 0},
                                                                                {"first.example", 1},
                                                                                {"last.example", 9999},
                                                                                {"over.example", 10000},
                                                                                {"below.example", -1}}),
                                                  package + "/resourceuserstatistics.bundle/portals.plist"));
    platform::Bundle::setMainBundlePath(package);
    for (const char* host : {"zero.example", "first.example", "last.example", "over.example", "below.example"})
        stats()->operationStatisticsWithUrl(10000, host);
    std::vector<std::string> types;
    for (const auto& [type, records] : *day("1209").dictionaryValue()) types.push_back(type);
    EXPECT_EQ(types, (std::vector<std::string>{"10001", "19999"}));
}

TEST_F(StatisticsTest, SavedCountsAreLoadedAgain) {
    stats()->operationStatistics(3, 1, 0, 5);
    stats()->saveToFile();
    platform::Singletons::resetAll();
    platform::WallClock::setTimeZone("Asia/Shanghai");
    platform::WallClock::setVirtualDate(platform::Date(kDecember9));
    EXPECT_EQ(day("1209")["103"]["01"]["00"].integerValue(), 5);
}

TEST_F(StatisticsTest, ReportSendsPastDaysAndRemovesThemOnSuccess) {
    fakes::FakeHTTPServer server;
    server.route("/wireless/se.html", fakes::HTTPResponse::text(200, "ok"));
    useServer(server);
    platform::Device::currentDevice()->setUniqueIdentifier("0123456789abcdef0123456789abcdef01234567");

    stats()->operationStatistics(3, 0, 0);
    stats()->operationStatistics(3, 0, 0);
    stats()->saveToFile();
    platform::WallClock::setVirtualDate(platform::Date(kDecember9 + 86400));
    stats()->operationStatistics(2, 15, 0);  // today's: not sent
    stats()->reportOperationStatistics();
    ASSERT_TRUE(runUntil([&] { return !stats()->rootStatisticsDict().contains("1209"); }, 10));

    ASSERT_EQ(server.requestCount(), 1u);
    fakes::HTTPRequest request = *server.lastRequest();
    EXPECT_EQ(request.path, "/wireless/se.html");
    EXPECT_EQ(request.queryValue("urv").value_or(""), "1");
    EXPECT_EQ(request.queryValue("urt").value_or(""), "hipt");
    EXPECT_EQ(request.queryValue("vern").value_or(""), ModuleOperationStatistics::getCurrentVersionNumber());
    EXPECT_EQ(request.queryValue("verc").value_or(""),
              std::to_string(ModuleOperationStatistics::getCurrentVersionCode()));
    EXPECT_EQ(request.queryValue("plat").value_or(""), "iOS");
    EXPECT_EQ(request.queryValue("osver").value_or(""), platform::Device::currentDevice()->systemVersion());
    EXPECT_EQ(request.queryValue("cm").value_or(""),
              browser::CipherHelper::encodeString("0123456789abcdef0123456789abcdef01234567"));
    EXPECT_EQ(request.queryValue("hip").value_or(""), "date-1209,1030000-2_");

    EXPECT_TRUE(stats()->rootStatisticsDict().contains("1210"));
    auto saved = platform::PropertyList::readFile(ModuleOperationStatistics::getStatisticsFilePath());
    ASSERT_TRUE(saved);
    EXPECT_FALSE(saved->contains("1209"));
    EXPECT_TRUE(saved->contains("1210"));
}

TEST_F(StatisticsTest, AFailedReportKeepsItsDay) {
    fakes::FakeHTTPServer server;
    // The report of 8 December fails; the one of 9 December succeeds.
    server.route("/wireless/se.html", [](const fakes::HTTPRequest& request) {
        bool eighth = request.queryValue("hip").value_or("").rfind("date-1208,", 0) == 0;
        return fakes::HTTPResponse::text(eighth ? 500 : 200, "");
    });
    useServer(server);
    platform::WallClock::setVirtualDate(platform::Date(kDecember9 - 86400));
    stats()->operationStatistics(3, 1, 0);
    platform::WallClock::setVirtualDate(platform::Date(kDecember9));
    stats()->operationStatistics(3, 2, 0);
    platform::WallClock::setVirtualDate(platform::Date(kDecember9 + 86400));
    stats()->reportOperationStatistics();
    ASSERT_TRUE(runUntil([&] { return !stats()->rootStatisticsDict().contains("1209"); }, 10));
    ASSERT_TRUE(server.waitForRequestCount(2, 10));
    EXPECT_TRUE(stats()->rootStatisticsDict().contains("1208"));
    auto saved = platform::PropertyList::readFile(ModuleOperationStatistics::getStatisticsFilePath());
    ASSERT_TRUE(saved);
    EXPECT_TRUE(saved->contains("1208"));
    EXPECT_FALSE(saved->contains("1209"));

    // The kept day goes again at the next report.
    server.route("/wireless/se.html", fakes::HTTPResponse::text(200, ""));
    stats()->reportOperationStatistics();
    ASSERT_TRUE(runUntil([&] { return !stats()->rootStatisticsDict().contains("1208"); }, 10));
}

}  // namespace

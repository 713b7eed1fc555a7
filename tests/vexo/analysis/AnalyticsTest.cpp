/*
 * Checks how play times, installs and usage events are counted, enciphered, posted and resent,
 * against a fake report server on loopback. The fixture writes the key, the server's address and a
 * source name into the defaults, and each test then drives the reporting code through them and
 * reads back the record files, the kept reports or what the server deciphered. Two clocks are at
 * work: advance() moves virtual time, which sets play times and retry ticks, while the waits for
 * network replies run in real time. A server that refuses on request stands for being offline:
 * reports it refuses are kept in a file and sent again later.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "platform/base/Log.h"
#include "platform/foundation/AnalyticsTracker.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/WallClock.h"
#include "platform/net/NetworkInterfaces.h"
#include "platform/ui/Application.h"
#include "tests/fakes/FakeAnalyticsServer.h"
#include "tests/support/KesuTest.h"
#include "tests/support/StdStreams.h"
#include "vexo/analysis/AnalyticsUtility.h"
#include "vexo/analysis/VXAnalyticManager.h"
#include "vexo/analysis/VXTea.h"
#include "vexo/analysis/VexoAnalysis.h"
#include "vexo/analysis/VexoAnalysisURLSuffix.h"
#include "vexo/app/VexoApp.h"

namespace {

using namespace vexo;
using platform::Value;

// Must match the hexadecimal text that SetUp stores under the key setting, eight digits to a word,
// or the fake server and FakeDecipher can't read what the code enciphers.
const std::array<std::uint32_t, 4> kKey = {0x01234567u, 0x89ABCDEFu, 0xFEDCBA98u, 0x76543210u};

// Opens a report without sending it, for reports taken from the kept file or built directly. One
// that does not decipher becomes a null Value, so callers don't read an empty optional.
Value FakeDecipher(const std::string& report) {
    return fakes::FakeAnalyticsServer::decipher(report, kKey).value_or(Value());
}

// Gives each test a fake server of its own and helpers to read and fill the record files. Record
// slots count from 1.
class AnalyticsTest : public KesuTest {
protected:
    // The base set-up has to come first: it resets the singletons and moves to a new home folder,
    // and the defaults written here must land after that. They also take the place of the closed
    // port the base registers for reports.
    void SetUp() override {
        KesuTest::SetUp();
        auto defaults = platform::UserDefaults::standardUserDefaults();
        defaults->setString("0123456789ABCDEFFEDCBA9876543210", VXTea::kKeySetting);
        defaults->setString(server.reportURL(), VexoAnalysisURLSuffix::kReportURLKey);
        defaults->setString("TESTSOURCE1", VexoAnalysisURLSuffix::kSourceKey);
        // An interface with a link-level address identifies the device.
        for (const auto& interface : platform::NetworkInterfaces::all())
            if (!interface.hardwareAddress.empty() && !interface.isLoopback) {
                // The first suitable interface wins, and naming it in the defaults makes the code
                // under test use the same one. On a machine without any, mac stays empty and the
                // tests allow for that.
                defaults->setString(interface.name, AnalyticsUtility::kMacInterfaceKey);
                mac = *AnalyticsUtility::macText(interface.hardwareAddress);
                break;
            }
    }
    // One test sets the network to unreachable, and the status is put back here so it can't carry
    // over into the next test of this program.
    void TearDown() override {
        platform::Reachability::setNetworkStatus(platform::ReachableViaWiFi);
        KesuTest::TearDown();
    }
    // A missing or unreadable file gives a null Value, so a check that a field is null also holds
    // when the slot was not written at all.
    Value record(int slot) {
        return platform::PropertyList::readDictionaryFile(VexoAnalysis::recordFilePath(slot)).value_or(Value());
    }
    // Marks a slot as taken with a small valid record. The new home may lack the Library folder,
    // so it is made before the file is written.
    void touch(int slot) {
        platform::FileManager::defaultManager()->createDirectoryAtPath(home() + "/Library", true);
        platform::PropertyList::writeFile(Value::dictionary({{"edit", Value(1)}}), VexoAnalysis::recordFilePath(slot));
    }
    // The reports waiting to be resent, still enciphered, in the order of the file. No file and an
    // empty list both give an empty result.
    std::vector<std::string> kept() {
        std::vector<std::string> texts;
        if (auto list = platform::PropertyList::readFile(VexoAnalysis::playtimeFilePath()))
            for (const auto& item : *list->arrayValue()) texts.push_back(item.stringValue());
        return texts;
    }
    // Counts what reached the server, refused reports included; accepted() holds those it took.
    // The 10 seconds are real time, stretched by the time scale.
    bool waitForReceived(std::size_t n) {
        return runUntil([&] { return server.received().size() >= n; }, 10);
    }

    fakes::FakeAnalyticsServer server{kKey};
    std::string mac;
};

// Slots 1 and 2 are taken beforehand, so this run's events must go to slot 3.
TEST_F(AnalyticsTest, EventsAddUpOrKeepTheLatestInTheRunsRecordFile) {
    touch(1);
    touch(2);
    VexoAnalysis::addEvent({{"localPlay", Value(1)}});
    VexoAnalysis::addEvent({{"localPlay", Value(1)}});
    // This one replaces instead of adding: 3 and then 5 must leave 5, where localPlay's 1 and 1
    // make 2.
    VexoAnalysis::addEvent({{"downMaxCount", Value(3)}});
    VexoAnalysis::addEvent({{"downMaxCount", Value(5)}});
    // Sent like the others but expected to leave no trace in the record.
    VexoAnalysis::addEvent({{"playBegin", Value(1)}});
    EXPECT_EQ(record(3)["localPlay"].integerValue(), 2);
    EXPECT_EQ(record(3)["downMaxCount"].integerValue(), 5);
    EXPECT_TRUE(record(3)["playBegin"].isNull());
    // From here events go to the next slot, 4, though the run is the same.
    VexoAnalysis::addNewRecordFile();
    VexoAnalysis::addEvent({{"edit", Value(1)}});
    EXPECT_EQ(record(4)["edit"].integerValue(), 1);
}

// Thirty is the limit of record files. The event must neither change one of the existing files,
// which touch() wrote without localPlay, nor open a 31st.
TEST_F(AnalyticsTest, WithThirtyRecordFilesEventsAreDropped) {
    for (int slot = 1; slot <= 30; ++slot) touch(slot);
    VexoAnalysis::addEvent({{"localPlay", Value(1)}});
    for (int slot = 1; slot <= 30; ++slot) EXPECT_TRUE(record(slot)["localPlay"].isNull());
    EXPECT_FALSE(platform::FileManager::defaultManager()->fileExistsAtPath(VexoAnalysis::recordFilePath(31)));
}

// Standard TEA with 16 cycles, written out here as the server would.
void referenceTea(std::uint8_t* block, const std::array<std::uint32_t, 4>& k) {
    std::uint32_t v0, v1, sum = 0;
    // The words are loaded in the machine's own byte order and stored back the same way. Copying
    // also avoids reading the bytes through a wrongly aligned pointer.
    std::memcpy(&v0, block, 4);
    std::memcpy(&v1, block + 4, 4);
    for (int i = 0; i < 16; ++i) {
        // The sum grows before it is used, so the first cycle works with the constant itself and
        // not with 0.
        sum += 0x9E3779B9u;
        v0 += ((v1 << 4) + k[0]) ^ (v1 + sum) ^ ((v1 >> 5) + k[1]);
        // Uses the v0 changed just above; swapping the two halves would give another cipher.
        v1 += ((v0 << 4) + k[2]) ^ (v0 + sum) ^ ((v0 >> 5) + k[3]);
    }
    std::memcpy(block, &v0, 4);
    std::memcpy(block + 4, &v1, 4);
}

// The text is 100 bytes: twelve blocks of 8 make 96 enciphered bytes, and the 4 left over can't
// fill a block. Two hexadecimal digits to a byte give the 200 digits expected.
TEST_F(AnalyticsTest, EncipheringTwelveBlocksLeavesTheTailPlain) {
    std::string text;
    for (int i = 0; i < 100; ++i) text.push_back(static_cast<char>('a' + i % 26));
    const auto hex = VXTea::teaStringWithEncryptedString(text);
    ASSERT_TRUE(hex);
    ASSERT_EQ(hex->size(), 200u);
    std::vector<std::uint8_t> expected(text.begin(), text.end());
    // The last block starts at 88; at 96 the condition asks for 104 bytes and the loop ends,
    // leaving the tail as it was.
    for (std::size_t at = 0; at + 8 <= 100; at += 8) referenceTea(&expected[at], kKey);
    EXPECT_EQ(*hex, AnalyticsUtility::gsmBytes2String(expected.data(), expected.size()));
    // Digit 192 is byte 96, the first after the twelve blocks.
    EXPECT_EQ(hex->substr(192), AnalyticsUtility::gsmBytes2String(
                                    reinterpret_cast<const std::uint8_t*>(text.data()) + 96, 4));  // plain tail
    // An empty text gives no result at all, not an empty string.
    EXPECT_FALSE(VXTea::teaStringWithEncryptedString(""));

    // Past 256 bytes nothing is enciphered.
    const std::string longText(300, 'x');
    // Of the 300 bytes, 256 are enciphered and fill the first 512 digits. The other 44 stay 'x',
    // which is 78 in hexadecimal.
    const auto longHex = *VXTea::teaStringWithEncryptedString(longText);
    std::string plainX;
    for (int i = 0; i < 44; ++i) plainX += "78";
    EXPECT_EQ(longHex.substr(512), plainX);
    EXPECT_NE(longHex.substr(0, 16), "7878787878787878");

    // A text past half of a 2,048-byte output buffer still comes out whole, not cut or overrun.
    const std::string hugeText(1500, 'x');
    const auto hugeHex = *VXTea::teaStringWithEncryptedString(hugeText);
    ASSERT_EQ(hugeHex.size(), 3000u);
    // Both texts begin with the same 256 bytes, so their enciphered parts must agree whatever the
    // full length.
    EXPECT_EQ(hugeHex.substr(0, 512), longHex.substr(0, 512));
    // Looks for a digit other than 7 or 8 in the plain part; finding none means the rest is still
    // the letter x.
    EXPECT_EQ(hugeHex.find_first_not_of("78", 512), std::string::npos);
}

// An address needs all six parts, and five give no result. Bytes become two upper-case digits
// each, with the leading zero kept.
TEST_F(AnalyticsTest, TextHelpers) {
    EXPECT_EQ(AnalyticsUtility::macText("00:1f:5b:aa:01:02"), "001F5BAA0102");
    EXPECT_FALSE(AnalyticsUtility::macText("00:1f:5b:aa:01"));
    EXPECT_FALSE(AnalyticsUtility::macText(""));
    const std::uint8_t bytes[] = {0x00, 0x0F, 0xA5, 0xFF};
    EXPECT_EQ(AnalyticsUtility::gsmBytes2String(bytes, 4), "000FA5FF");
    struct Case {
        std::string in, out;
    };
    // A space becomes %20 and not a plus sign, and a character beyond ASCII is escaped byte by
    // byte: the last but one case is a single character of three UTF-8 bytes.
    for (const Case& c : {Case{"a b", "a%20b"}, Case{"A-z_0.9", "A-z_0.9"}, Case{"a+b&c=d", "a%2Bb%26c%3Dd"},
                          Case{"\xE4\xB8\xAD", "%E4%B8%AD"}, Case{"", ""}})
        EXPECT_EQ(AnalyticsUtility::urlencode(c.in), c.out) << c.in;
}

// Without "en0" (as on Linux) the device is the interface of the default route; with no interface to ask,
// there is no address, the reports go without "uid", and the failure is logged once, not at every report.
TEST_F(AnalyticsTest, TheDeviceIsTheDefaultRoutesInterfaceAndAMissingOneIsLoggedOnce) {
    const std::string header =
        "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";
    struct Case {
        std::string rows, interface;
    };
    // A default route has destination 00000000, and the lowest bit of the flags says the route is
    // up. In the third case eth1 has the best metric, 10, but its flags 0002 lack that bit, so
    // eth0 with 100 wins over wlan0 with 600. The last row breaks off after the destination and
    // must be passed over.
    for (const Case& c : {
             Case{"eth0\t00000000\t010200C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n"
                  "eth0\t000200C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n",
                  "eth0"},
             // Only the network's own route: no default.
             Case{"eth0\t000200C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n", ""},
             // Of two default routes the lower metric; a route that is down does not count.
             Case{"wlan0\t00000000\t0101A8C0\t0003\t0\t0\t600\t00000000\t0\t0\t0\n"
                  "eth1\t00000000\t0102A8C0\t0002\t0\t0\t10\t00000000\t0\t0\t0\n"
                  "eth0\t00000000\t010200C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n",
                  "eth0"},
             Case{"", ""},
             Case{"eth0\t00000000\n", ""},
         })
        EXPECT_EQ(platform::NetworkInterfaces::defaultRouteInterface(header + c.rows), c.interface) << c.rows;

    auto defaults = platform::UserDefaults::standardUserDefaults();
    // SetUp named an interface here; without that name the code has to find the device itself.
    defaults->removeObjectForKey(AnalyticsUtility::kMacInterfaceKey);
    const auto interfaces = platform::NetworkInterfaces::all();
    auto named = [&](const std::string& name) {
        auto it = std::find_if(interfaces.begin(), interfaces.end(), [&](const auto& i) { return i.name == name; });
        return it == interfaces.end() ? std::optional<platform::NetworkInterface>() : *it;
    };
    const auto routed = named(platform::NetworkInterfaces::defaultRouteInterface());
    // What the lookup finds depends on the machine, so it is checked only where there is no en0
    // and the default route's interface has a link-level address.
    if (!named("en0") && routed && !routed->hardwareAddress.empty()) {
        EXPECT_EQ(AnalyticsUtility::MacAddress(), AnalyticsUtility::macText(routed->hardwareAddress));
    }

    defaults->setString("kesu-missing0", AnalyticsUtility::kMacInterfaceKey);
    // The capture must begin before the first failing lookup: the message comes once, and one
    // written earlier would be missed.
    kesu_test::StdStreams streams;
    for (int report = 0; report < 3; ++report) {
        EXPECT_FALSE(AnalyticsUtility::MacAddress());
        const Value sent = FakeDecipher(*VexoAnalysisURLSuffix::playTimeWithTime(5, true));
        EXPECT_EQ(sent["tl"].stringValue(), "5");
        EXPECT_FALSE(sent.contains("uid"));
    }
    // Asking for the errors ends the capture, so this has to follow the last report.
    const std::string& errors = streams.err();
    std::size_t lines = 0;
    for (std::size_t at = errors.find("if_nametoindex"); at != std::string::npos;
         at = errors.find("if_nametoindex", at + 1))
        ++lines;
    EXPECT_EQ(lines, 1u) << errors;
}

TEST_F(AnalyticsTest, RecordQueryUsesShortNames) {
    // A fixed address replaces the loopback one registered by the base fixture, so the start of
    // the query can be compared as text.
    platform::UserDefaults::standardUserDefaults()->setString("http://q.test/ip/?", VexoAnalysisURLSuffix::kQueryURLKey);
    const Value rec = Value::dictionary({{"localPlay", Value(2)},
                                         {"forward", Value(3)},
                                         {"threeGNet", Value(0)},
                                         {"channel", Value(4)},
                                         {"DataAlreadySend", Value(1)}});
    const auto query = VexoAnalysisURLSuffix::urlStringForEventDic(rec);
    ASSERT_TRUE(query);
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test. It stops at tm= because the time's value varies. Without a usable interface the
    // expected uid is empty here, whereas the posted reports leave the field out.
    EXPECT_EQ(query->rfind("http://q.test/ip/?t=8&uid=" + mac + "&sv=1.0.0&su=TESTSOURCE1&tm=", 0), 0u) << *query;
    EXPECT_NE(query->find("&fwd=3"), std::string::npos);
    EXPECT_NE(query->find("&local=2"), std::string::npos);
    // A count of zero is left out of the query, and so is the channel entry, although its value is
    // 4.
    EXPECT_EQ(query->find("3gl"), std::string::npos);
    EXPECT_EQ(query->find("channel"), std::string::npos);
    EXPECT_FALSE(VexoAnalysisURLSuffix::urlStringForEventDic(std::nullopt));
}

TEST_F(AnalyticsTest, PageViewPostsItsPlayTimeAndKeepsItWhenThePostFails) {
    VexoAnalysis::beginLogPageView("player");
    // Only virtual time passes, so the report must say exactly 75 seconds.
    advance(75);
    VexoAnalysis::endLogPageView("player");
    ASSERT_TRUE(waitForReceived(1));
    const Value report = server.accepted().at(0);
    EXPECT_EQ(report["t"].stringValue(), "1");
    EXPECT_EQ(report["tl"].stringValue(), "75");
    EXPECT_EQ(report["sv"].stringValue(), "1.0.0");
    EXPECT_EQ(report["su"].stringValue(), "TESTSOURCE1");
    if (!mac.empty()) {
        EXPECT_EQ(report["uid"].stringValue(), mac);
    }
    EXPECT_EQ(server.malformed(), 0);

    server.setFailing(true);
    // Ending the page again without a new beginning still posts a report, which is all the failure
    // path needs.
    VexoAnalysis::endLogPageView("player");
    ASSERT_TRUE(runUntil([&] { return kept().size() == 1; }, 10));
    // The live report above has kind 1, while the kept copy has kind 10, so a play time sent late
    // can be told from one sent at once.
    EXPECT_EQ(FakeDecipher(kept()[0])["t"].stringValue(), "10");
}

TEST_F(AnalyticsTest, APageViewEndedAfterTheClockWasSetBackCountsNoTime) {
    VexoAnalysis::beginLogPageView("player");
    // The end now lies 30 seconds before the beginning. The difference of -30 must be reported as
    // 0, not as a negative time.
    platform::WallClock::setVirtualDate(platform::WallClock::now().dateByAddingTimeInterval(-30));
    VexoAnalysis::endLogPageView("player");
    ASSERT_TRUE(waitForReceived(1));
    EXPECT_EQ(server.accepted().at(0)["tl"].stringValue(), "0");
}

TEST_F(AnalyticsTest, WhileReportsAreKeptAFailedInstallIsReportedAgain) {
    auto defaults = platform::UserDefaults::standardUserDefaults();
    // This flag stands for an install report that failed; the retry test below waits for the same
    // flag after a refused one.
    defaults->setString("installedUserFlag", "installedUserFlag");
    defaults->setString("channelAlreadyAnalytics", "appChannel");
    VexoAnalysis::savePlaytimeWithItem(*VexoAnalysisURLSuffix::playTimeWithTime(10, false));
    // False means there was still something to send, so the caller has to ask again; it does not
    // mean that sending failed.
    EXPECT_FALSE(VexoAnalysis::sendOfflineData());
    ASSERT_TRUE(waitForReceived(2));
    advance(0.5);
    std::vector<std::string> kinds;
    for (const auto& report : server.accepted()) kinds.push_back(report["t"].stringValue());
    // The two posts may arrive in either order, so the kinds are sorted before they are compared.
    std::sort(kinds.begin(), kinds.end());
    EXPECT_EQ(kinds, (std::vector<std::string>{"10", "20"}));
}

TEST_F(AnalyticsTest, OfflineResendKeepsOnlyTheReportsThatFailed) {
    auto defaults = platform::UserDefaults::standardUserDefaults();
    EXPECT_FALSE(VexoAnalysis::sendOfflineData());  // neither flag: nothing to send, not done
    defaults->setString("channelAlreadyAnalytics", "appChannel");
    // With the channel flag set and no report kept, everything is done, and the answer turns to
    // true.
    EXPECT_TRUE(VexoAnalysis::sendOfflineData());
    // Lets any work that was posted run first, so that an empty server really shows nothing was
    // sent.
    advance(0.5);
    EXPECT_TRUE(server.received().empty());

    for (int seconds : {10, 20, 30})
        VexoAnalysis::savePlaytimeWithItem(*VexoAnalysisURLSuffix::playTimeWithTime(seconds, false));
    // Only the middle report is refused, which shows that each one is kept or dropped by its own
    // reply.
    server.setFailingWhen([](const Value& r) { return r["tl"].stringValue() == "20"; });
    EXPECT_FALSE(VexoAnalysis::sendOfflineData());
    ASSERT_TRUE(waitForReceived(3));
    ASSERT_TRUE(runUntil([&] { return kept().size() == 1; }, 10));
    EXPECT_EQ(FakeDecipher(kept()[0])["tl"].stringValue(), "20");
}

TEST_F(AnalyticsTest, InstallReportFailsThenTheStartUpRetryDeliversIt) {
    server.setFailing(true);
    VXAnalyticManager::start();
    // The flag appears once the refusal has been handled, so the install is known to be pending
    // before the play time is added.
    ASSERT_TRUE(runUntil(
        [] { return platform::UserDefaults::standardUserDefaults()->stringForKey("installedUserFlag").has_value(); },
        10));
    VexoAnalysis::beginLogPageView("player");
    advance(5);
    VexoAnalysis::endLogPageView("player");
    ASSERT_TRUE(runUntil([&] { return kept().size() == 1; }, 10));

    auto app = VexoApp::create();
    app->initGlobalObjects();
    // Moves no time but runs what is already due, so work posted by the start-up is done before
    // the first tick.
    advance(0);
    advance(10);  // one retry while the server still fails
    // Four posts, all refused: the install report and the play time, then each once more from the
    // retry.
    ASSERT_TRUE(waitForReceived(4));
    advance(0.5);
    EXPECT_TRUE(app->isRetryingOfflineData());
    server.setFailing(false);
    advance(10);
    ASSERT_TRUE(runUntil([&] { return kept().empty(); }, 10));
    // The install report's success shows in this default, apart from the emptied list of kept play
    // times, so both are waited for.
    ASSERT_TRUE(runUntil(
        [] { return platform::UserDefaults::standardUserDefaults()->stringForKey("appChannel").has_value(); }, 10));
    std::vector<std::string> kinds;
    for (const auto& report : server.accepted()) kinds.push_back(report["t"].stringValue());
    std::sort(kinds.begin(), kinds.end());
    EXPECT_EQ(kinds, (std::vector<std::string>{"10", "20"}));  // the kept play time and the install report
    advance(10);  // the next tick finds nothing left and stops the retry
    EXPECT_FALSE(app->isRetryingOfflineData());
}

TEST_F(AnalyticsTest, FrontFansOutAndCountsActivationsAfterTheFirst) {
    // Each start (a player screen coming into view) sends the launch event and the page view again.
    VXAnalyticManager::start();
    VXAnalyticManager::start();
    const auto hits = platform::AnalyticsTracker::sharedTracker().hits();
    // Two starts with an event and a page view each: events at 0 and 2, page views at 1 and 3.
    ASSERT_EQ(hits.size(), 4u);
    for (std::size_t start = 0; start < 2; ++start) {
        EXPECT_EQ(hits[2 * start].kind, platform::AnalyticsTracker::Hit::Kind::Event);
        EXPECT_EQ(hits[2 * start].category, "VexoBrowserAppLaunch");
        EXPECT_EQ(hits[2 * start].value, 99);
        EXPECT_EQ(hits[2 * start + 1].kind, platform::AnalyticsTracker::Hit::Kind::PageView);
        EXPECT_EQ(hits[2 * start + 1].category, "/BrowserOnlineUserCount");
    }

    VXAnalyticManager::addEvent({{"localPlay", Value(1)}});
    VXAnalyticManager::addEvent({{"runLong", Value(30)}});
    const auto after = platform::AnalyticsTracker::sharedTracker().hits();
    // Of the two events only runLong reaches the tracker, as the fifth hit. Its value is 1, not
    // the 30 the event carries.
    ASSERT_EQ(after.size(), 5u);
    EXPECT_EQ(after[4].kind, platform::AnalyticsTracker::Hit::Kind::CustomVariable);
    EXPECT_EQ(after[4].value, 1);
    EXPECT_EQ(after[4].category, "runLong");

    // Must come before the activations, since the count read below is that of activations while
    // offline.
    platform::Reachability::setNetworkStatus(platform::NotReachable);
    auto center = platform::NotificationCenter::defaultCenter();
    center->postNotificationName(platform::ApplicationDidBecomeActiveNotification);
    EXPECT_EQ(platform::UserDefaults::standardUserDefaults()->integerForKey("browserOffLineCount"), 0);
    center->postNotificationName(platform::ApplicationDidBecomeActiveNotification);
    EXPECT_EQ(platform::UserDefaults::standardUserDefaults()->integerForKey("browserOffLineCount"), 1);
}

// No slot was taken beforehand, so the record is slot 1.
TEST_F(AnalyticsTest, DeactivationWithoutAPlayAddsRunTimeAndOneHandedState) {
    VXAnalyticManager::vExoApplicationWillResignActive();
    Value first = record(1);
    // Stops the test here if no record was written, as the loop below reads through the dictionary
    // pointer.
    ASSERT_TRUE(first.isDictionary());
    std::vector<std::string> keys;
    for (const auto& entry : *first.dictionaryValue()) keys.push_back(entry.first);
    // The whole list is compared, so an extra entry fails the test as much as a missing one.
    EXPECT_EQ(keys, (std::vector<std::string>{"runLong", "singleHandOperationEnd"}));
    // Deactivation closes the record: the next event opens slot 2 and does not add to slot 1.
    VXAnalyticManager::addEvent({{"edit", Value(1)}});
    EXPECT_EQ(record(2)["edit"].integerValue(), 1);
}

}  // namespace

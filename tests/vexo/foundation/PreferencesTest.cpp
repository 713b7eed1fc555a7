/*
 * Checks how user settings are loaded, corrected, saved and read back. VXPreferencesSetup takes a
 * copy of the stored values, fills gaps and replaces bad ones in memory, and writes them on
 * save(), which also posts a change notification. VXPreferenceProxy answers with plain values and
 * follows such a save, and VXPreferencesDataSrc builds the settings table. All of them share the
 * standard user defaults, so a test stores its values there before creating the object that reads
 * them.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/base/Value.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/support/KesuTest.h"
#include "vexo/foundation/UserDefaultsAdditions.h"
#include "vexo/foundation/VXPath.h"
#include "vexo/foundation/VXPreferenceProxy.h"
#include "vexo/foundation/VXPreferencesDataSrc.h"
#include "vexo/foundation/VXPreferencesSetup.h"

using platform::Value;
using vexo::VXPreferenceProxy;
using vexo::VXPreferencesSetup;

class PreferencesTest : public KesuTest {
protected:
    std::shared_ptr<platform::UserDefaults> defaults() {
        return platform::UserDefaults::standardUserDefaults();
    }
};

TEST_F(PreferencesTest, FastForwardStepIsCorrectedAtLoadAndAnsweredByTheFacade) {
    struct Case {
        Value stored;
        std::int64_t loaded;
    };
    // Values from 15 to 30000 are kept, with both ends included. Anything below or above falls
    // back to 15 instead of the nearer bound: 30001 gives 15, not 30000. A null value also gives
    // 15.
    const Case cases[] = {{Value(10), 15},    {Value(15), 15},    {Value(30), 30}, {Value(30000), 30000},
                          {Value(30001), 15}, {Value(40000), 15}, {Value(), 15}};
    for (const Case& c : cases) {
        defaults()->setObject(c.stored, "fastForwardTime");
        EXPECT_EQ(VXPreferencesSetup().fastForwardTime().integerValue(), c.loaded) << c.stored.stringValue();
        // The facade is created after the value is stored and must give the corrected number, not
        // the stored one.
        VXPreferenceProxy proxy;
        EXPECT_EQ(proxy.fastForwardTime(), c.loaded) << c.stored.stringValue();
    }
}

TEST_F(PreferencesTest, DefaultsFillMissingValuesInMemoryOnly) {
    // Zero counts as missing here, so the loaded value is 2, the same as with the key removed
    // further down.
    defaults()->setObject(Value(0), "maxDownloadNum");
    VXPreferencesSetup preferences;
    EXPECT_EQ(preferences.maxDownloadNum().integerValue(), 2);
    EXPECT_TRUE(preferences.softwareDecodeFirst().boolValue());
    EXPECT_FALSE(preferences.singleHand().boolValue());
    // The test requires some default for this setting without fixing which one.
    EXPECT_FALSE(preferences.allow3GNetwork().isNull());
    EXPECT_EQ(preferences.interfaceOrientation().stringValue(), "InterfaceOrientationAuto");
    EXPECT_EQ(preferences.downloadPathType().stringValue(), "SetDownloadPathCache");
    // Nothing is written until a save.
    EXPECT_EQ(defaults()->objectForKey("maxDownloadNum"), Value(0));
    EXPECT_TRUE(defaults()->objectForKey("softwareDecodeFirst").isNull());

    defaults()->removeObjectForKey("maxDownloadNum");
    EXPECT_EQ(VXPreferencesSetup().maxDownloadNum().integerValue(), 2);
}

TEST_F(PreferencesTest, EmptyOrPreviousHomeAddressGivesTheDefault) {
    const std::string fallback = VXPreferencesSetup::defaultWebHomeUrl();
    struct Case {
        Value stored;
        std::string loaded;
    };
    // The previous address is matched as a prefix, so a page below it is replaced as well. An
    // unrelated address comes back unchanged.
    const Case cases[] = {{Value(""), fallback},
                          {Value(), fallback},
                          {Value(std::string(vexo::kVXPreviousWebHomeUrl) + "index.html"), fallback},
                          {Value("http://127.0.0.1:8080/home"), "http://127.0.0.1:8080/home"}};
    for (const Case& c : cases) {
        defaults()->setObject(c.stored, "webHomeUrl");
        EXPECT_EQ(VXPreferencesSetup().webHomeUrl().stringValue(), c.loaded) << c.stored.stringValue();
    }
    // Both addresses are settings.
    defaults()->setString("http://127.0.0.1:9/", vexo::kVXDefaultWebHomeUrlKey);
    defaults()->setString("http://127.0.0.1:7/", vexo::kVXPreviousWebHomeUrlKey);
    defaults()->setString("http://127.0.0.1:7/old", "webHomeUrl");
    EXPECT_EQ(VXPreferencesSetup().webHomeUrl().stringValue(), "http://127.0.0.1:9/");
}

TEST_F(PreferencesTest, SaveKeepsMissingKeysMissingAndTheFacadeRereads) {
    int posted = 0;
    auto token = platform::NotificationCenter::defaultCenter()->addObserver(
        vexo::VXNoti_PreferencesDidChange, nullptr, [&](const platform::Notification&) { ++posted; });
    // The shared facade is obtained and read before the save, so the checks after it show that it
    // picks up the new values and does not hold on to the old ones.
    auto proxy = VXPreferenceProxy::sharedVXPreferenceProxy();
    EXPECT_FALSE(proxy->allow3GNetwork());
    EXPECT_EQ(proxy->carouselType(), 0);

    VXPreferencesSetup preferences;
    preferences.setAllow3GNetwork(Value(true));
    preferences.setFastForwardTime(Value(60));
    preferences.setDownloadPathType(Value("SetDownloadPathDocument"));
    EXPECT_TRUE(preferences.save());
    // The observer writes to a local variable by reference, so it has to be removed before the
    // test ends.
    platform::NotificationCenter::defaultCenter()->removeObserver(token);

    // Three changed settings and one save give a single notification.
    EXPECT_EQ(posted, 1);
    // Keys that were never stored stay absent after a save, so their defaults are not frozen into
    // the file. hide3GNetworkAlert is an exception: it was not set here either, yet it is written
    // as false.
    EXPECT_TRUE(defaults()->objectForKey("showAllFiles").isNull());
    EXPECT_TRUE(defaults()->objectForKey("carouselType").isNull());
    EXPECT_EQ(defaults()->objectForKey("hide3GNetworkAlert"), Value(false));
    EXPECT_TRUE(proxy->allow3GNetwork());
    EXPECT_EQ(proxy->fastForwardTime(), 60);
    // The stored type is a symbolic name, which the facade turns into an actual folder path.
    EXPECT_EQ(proxy->downloadPath(), vexo::VXPath::documentPath());

    // Saved to disk: a fresh defaults object over the same file reads it back.
    platform::UserDefaults reread(defaults()->path());
    EXPECT_EQ(reread.objectForKey("fastForwardTime"), Value(60));
}

TEST_F(PreferencesTest, OrientationSettingAllowsItsOrientations) {
    struct Case {
        const char* setting;
        bool allowed[5];  // orientations 0 to 4
    };
    // Portrait allows 1 and 2, landscape 3 and 4; orientation 0 is accepted by the automatic
    // setting alone.
    const Case cases[] = {{"InterfaceOrientationPortrait", {false, true, true, false, false}},
                          {"InterfaceOrientationLandscape", {false, false, false, true, true}},
                          {"InterfaceOrientationAuto", {true, true, true, true, true}}};
    for (const Case& c : cases) {
        defaults()->setString(c.setting, "interfaceOrientation");
        // A new facade for each setting makes sure that the value just stored is the one read.
        VXPreferenceProxy proxy;
        for (int orientation = 0; orientation <= 4; ++orientation)
            EXPECT_EQ(proxy.interfaceOrientationSupport(orientation), c.allowed[orientation])
                << c.setting << " " << orientation;
    }
}

TEST_F(PreferencesTest, SettingsTableDropsRowsThisPadCannotOfferAndEmptySections) {
    // The default environment is a pad with no cellular radio; no television player was found.
    vexo::VXPreferencesDataSrc table;
    std::vector<std::string> headers;
    for (std::size_t s = 0; s < table.sectionCount(); ++s) {
        // A missing title becomes an empty string and would therefore show up in the header
        // comparison below.
        headers.push_back(table.titleForHeaderInSection(s).value_or(""));
        for (const std::string& row : table.arrayWithSection(s)) {
            EXPECT_NE(row, "SmartPlayer");
            EXPECT_NE(row, "SingleHand");
            EXPECT_NE(row, "Hidden3GNetAlertView");
            EXPECT_NE(row, "allow3GNetwork");
        }
        // A section whose rows were all dropped must disappear with them, so no section in the
        // table may be empty.
        EXPECT_GT(table.numberOfRowsInSection(s), 0u);
    }
    EXPECT_EQ(headers, (std::vector<std::string>{"播放设置", "显示设置", "下载设置", "其他"}));
    EXPECT_EQ(table.itemStringAtIndexPath(0, 0), "FastforwardTime");
    // A row beyond the end gives no value instead of reading out of bounds.
    EXPECT_FALSE(table.itemStringAtIndexPath(0, 99).has_value());

    defaults()->setBool(true, "haveSearchSmartPlayer");
    // The flag is stored first and a new table built after it; the section for television players
    // then brings the count from four to five.
    vexo::VXPreferencesDataSrc withTelevision;
    EXPECT_EQ(withTelevision.sectionCount(), 5u);
}

TEST_F(PreferencesTest, UserDefaultsShortcutsWriteThroughAndCheckKinds) {
    namespace ud = vexo::UserDefaultsAdditions;
    ud::setInteger(7, "count");
    ud::setBool(true, "flag");
    EXPECT_TRUE(ud::saveObject(Value("text"), "word"));
    // Nothing was saved explicitly, so finding the values through a second object over the same
    // file shows that the shortcuts write to disk at once.
    platform::UserDefaults reread(defaults()->path());
    EXPECT_EQ(reread.integerForKey("count"), 7);
    EXPECT_TRUE(reread.boolForKey("flag"));

    // A stored value of another kind gives the same answer as a missing key, so callers need no
    // check of their own.
    EXPECT_FALSE(ud::arrayForKey("word").has_value());
    EXPECT_FALSE(ud::arrayForKey("missing").has_value());
    ud::saveObject(Value::array({Value(1), Value(2)}), "list");
    ASSERT_TRUE(ud::arrayForKey("list").has_value());
    EXPECT_EQ(ud::arrayForKey("list")->size(), 2u);

    // Two readers, two ways of saying nothing: a null pointer here, an empty optional below. Plain
    // text that is no archive is refused, not returned as it is.
    EXPECT_EQ(ud::archiverObjectForKey("missing"), nullptr);
    EXPECT_FALSE(ud::archiverValueForKey("word").has_value());
    const Value record = Value::dictionary({{"name", Value("a")}, {"size", Value(3)}});
    EXPECT_TRUE(ud::saveArchiverObject(record, "archived"));
    // The nested record must come back equal after being archived and read again, with its text
    // and its number intact.
    EXPECT_EQ(ud::archiverValueForKey("archived"), record);
}

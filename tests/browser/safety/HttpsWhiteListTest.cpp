// The HTTPS white list: host keys as written, later entries winning, and the working copy replaced only
// by a newer package copy.
#include <gtest/gtest.h>

#include "browser/safety/LMHttpsWhiteListManager.h"
#include "URLSafeCheckFixture.h"

using browser::LMHttpsWhiteListManager;
using browser::LMHttpsWhiteUrl;
using platform::Value;

namespace {

TEST_F(URLSafeCheckTest, HttpsWhiteListKeysByHostAsWritten) {
    struct Case {
        const char* entry;
        const char* host;
    } cases[] = {
        {"https://Secure.Example.test/login", "Secure.Example.test"},
        {"plain.test", "plain.test"},
        {"plain.test/path", "plain.test/path"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(LMHttpsWhiteUrl(c.entry).whiteHost(), c.host) << c.entry;

    LMHttpsWhiteListManager manager;
    manager.addHttpsWihteList(LMHttpsWhiteUrl("https://a.test/one"));
    // Both entries have the key a.test, so the second replaces the first, and the empty entry adds
    // nothing. Three calls therefore leave one entry, holding the address that ends in "/two".
    manager.addHttpsWihteList(LMHttpsWhiteUrl("https://a.test/two"));
    manager.addHttpsWihteList(LMHttpsWhiteUrl(""));
    ASSERT_EQ(manager.whiteList().size(), 1u);
    EXPECT_EQ(manager.whiteList().at("a.test").whiteUrl()->absoluteString(), "https://a.test/two");
    EXPECT_TRUE(manager.whiteUrl("https://a.test/elsewhere"));
    EXPECT_FALSE(manager.whiteUrl("https://b.test/"));
    EXPECT_FALSE(manager.whiteUrl(""));

    // A bare entry with a path accepts no server of that host.
    manager.addHttpsWihteList(LMHttpsWhiteUrl("c.test/app"));
    // The key is "c.test/app" but the lookup goes by the host "c.test", so the two never meet. The
    // bare "d.test" below is its own host and matches whatever the path.
    EXPECT_FALSE(manager.whiteUrl("https://c.test/app"));
    manager.addHttpsWihteList(LMHttpsWhiteUrl("d.test"));
    EXPECT_TRUE(manager.whiteUrl("https://d.test/any"));
}

TEST_F(URLSafeCheckTest, HttpsWhiteListWorkingCopyGivesWayOnlyToANewerPackageCopy) {
    // A tie keeps the working copy, so 3 against 3 stays. The text "2" still counts as the number
    // 2 and loses to 3, and a missing working copy gives way to any package version.
    struct Case {
        Value working;  // null: no working copy
        Value shipped;
        const char* expectedHost;
    } cases[] = {
        {Value(3), Value(2), "working.test"},
        {Value(3), Value(3), "working.test"},
        {Value("2"), Value(3), "shipped.test"},
        {Value(), Value(1), "shipped.test"},
    };
    for (const Case& c : cases) {
        // The reset makes sharedInstance() build a new manager in each round. Without it the first
        // round's list would answer for all four.
        platform::Singletons::resetAll();
        platform::Bundle::setMainBundlePath(package_);
        ASSERT_TRUE(platform::PropertyList::writeFile(
            Value::dictionary({{"KWhiteListVersion", c.shipped}, {"KWhiteList", Value::array({"https://shipped.test/"})}}),
            package_ + "/httpsWhiteList.plist"));
        std::string working = LMHttpsWhiteListManager::workingCopyPath();
        // The previous round may have left a working copy behind, and the null case needs there to
        // be none.
        platform::FileManager::defaultManager()->removeItemAtPath(working);
        if (!c.working.isNull()) {
            ASSERT_TRUE(platform::PropertyList::writeFile(
                Value::dictionary({{"KWhiteListVersion", c.working}, {"KWhiteList", Value::array({"https://working.test/"})}}),
                working));
        }
        // The list is ready as soon as the instance is returned, so both files have to be in place
        // before this call.
        auto manager = LMHttpsWhiteListManager::sharedInstance();
        EXPECT_EQ(manager->whiteList().size(), 1u);
        EXPECT_TRUE(manager->whiteList().count(c.expectedHost)) << c.expectedHost;
    }
    EXPECT_FALSE(LMHttpsWhiteListManager::perpareWhiteList(""));
}

}  // namespace

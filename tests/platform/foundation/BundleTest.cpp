#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Singletons.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/support/KesuTest.h"

using platform::Bundle;
using platform::Data;
using platform::Value;

namespace {

const std::filesystem::path kHere = KESU_FOUNDATION_TEST_DIR;
const std::string kFixture = (kHere / "fixtures" / "TestApp").string();
const std::string kRepositoryResources =
    (kHere / ".." / ".." / ".." / "resources").lexically_normal().string();

class BundleTest : public KesuTest {
protected:
    void SetUp() override {
        KesuTest::SetUp();
        Bundle::setMainBundlePath(kFixture);
    }
    void TearDown() override {
        ::unsetenv("KESU_RESOURCES");
        KesuTest::TearDown();
    }
    std::shared_ptr<Bundle> main() { return Bundle::mainBundle(); }
};

TEST_F(BundleTest, InfoDictionaryKeys) {
    EXPECT_EQ(main()->bundlePath(), kFixture);
    EXPECT_EQ(main()->bundleIdentifier(), "com.kesu.fixture");
    EXPECT_EQ(main()->objectForInfoDictionaryKey("CFBundleVersion"), Value("2.5.1"));
    EXPECT_EQ(main()->objectForInfoDictionaryKey("CFBundleShortVersionString"), Value("2.5"));
    EXPECT_EQ(main()->objectForInfoDictionaryKey("VersionCode"), Value(25));
    EXPECT_EQ(main()->objectForInfoDictionaryKey("ChannelID"), Value("7"));
    EXPECT_TRUE(main()->objectForInfoDictionaryKey("Missing").isNull());
    EXPECT_EQ(main()->infoDictionary().size(), 5u);
    // The defaults file takes its name from the package.
    EXPECT_EQ(platform::UserDefaults::standardUserDefaults()->path(),
              home() + "/Library/Preferences/com.kesu.fixture.plist");
}

TEST_F(BundleTest, TheRepositoryPackageIsFoundThroughTheEnvironment) {
    platform::Singletons::resetAll();
    ::setenv("KESU_RESOURCES", kRepositoryResources.c_str(), 1);
    EXPECT_EQ(main()->bundlePath(), kRepositoryResources);
    EXPECT_EQ(main()->bundleIdentifier(), "com.kesu.browser");
    EXPECT_EQ(main()->objectForInfoDictionaryKey("CFBundleVersion"), Value("1.0"));
    EXPECT_EQ(main()->objectForInfoDictionaryKey("CFBundleShortVersionString"), Value("1.0"));
    EXPECT_EQ(main()->objectForInfoDictionaryKey("VersionCode"), Value(1));
    EXPECT_EQ(main()->objectForInfoDictionaryKey("ChannelID"), Value("0"));
    EXPECT_EQ(platform::UserDefaults::standardUserDefaults()->path(),
              home() + "/Library/Preferences/com.kesu.browser.plist");
}

TEST_F(BundleTest, ResourcePathsByNameTypeAndFolder) {
    struct Case {
        std::string name, type, directory, expected;  // expected relative to the package, "" for none
    } cases[] = {
        {"readme", "txt", "", "readme.txt"},
        {"readme.txt", "", "", "readme.txt"},
        {"readme", ".txt", "", "readme.txt"},
        {"icon", "png", "resLMUIKIT.bundle/Images", "resLMUIKIT.bundle/Images/icon.png"},
        {"resLMUIKIT", "bundle", "", "resLMUIKIT.bundle"},
        {"About", "txt", "", "zh_CN.lproj/About.txt"},  // found in the localized folder
        {"missing", "png", "", ""},
        {"icon", "png", "", ""},
        {"", "txt", "", ""},
    };
    for (const Case& c : cases) {
        std::string found = main()->pathForResource(c.name, c.type, c.directory);
        EXPECT_EQ(found, c.expected.empty() ? "" : kFixture + "/" + c.expected) << c.name << "." << c.type;
    }
    // A sub-bundle is a bundle of its own.
    auto inner = Bundle::bundleWithPath(main()->pathForResource("resLMUIKIT", "bundle"));
    ASSERT_TRUE(inner);
    EXPECT_EQ(inner, Bundle::bundleWithPath(kFixture + "/resLMUIKIT.bundle/"));
    EXPECT_EQ(inner->pathForResource("icon", "png", "Images"),
              kFixture + "/resLMUIKIT.bundle/Images/icon.png");
    EXPECT_EQ(inner->pathsForResourcesOfType("png", "Images"),
              (std::vector<std::string>{kFixture + "/resLMUIKIT.bundle/Images/icon.png",
                                        kFixture + "/resLMUIKIT.bundle/Images/other.png"}));
    EXPECT_EQ(inner->localizedStringForKey("inner"), "内部");
    EXPECT_TRUE(inner->infoDictionary().isDictionary());
    EXPECT_FALSE(Bundle::bundleWithPath(kFixture + "/nope.bundle"));
    EXPECT_FALSE(Bundle::bundleWithPath(kFixture + "/readme.txt"));
}

TEST_F(BundleTest, LocalizedStringsWithFallbacks) {
    EXPECT_EQ(Bundle::preferredLanguage(), "zh_CN");
    EXPECT_EQ(main()->preferredLocalizations(), std::vector<std::string>{"zh_CN"});
    EXPECT_EQ(main()->localizedStringForKey("KLCommonMsg_OK"), "确定");
    EXPECT_EQ(main()->localizedStringForKey("KLCommonMsg_Back", "", "Localizable"), "返回");
    EXPECT_EQ(main()->localizedStringForKey("escapes"), "tab\there \"quoted\" back\\slash\nnew line 中");
    EXPECT_EQ(main()->localizedStringForKey("unquoted_key"), "word key");
    EXPECT_EQ(main()->localizedStringForKey("KLSettingMsg_Title", "", "Settings"), "设置");
    // Missing: the other localizations, then the given value, then the key.
    EXPECT_EQ(main()->localizedStringForKey("only en"), "English only");
    EXPECT_EQ(main()->localizedStringForKey("nowhere", "fallback"), "fallback");
    EXPECT_EQ(main()->localizedStringForKey("nowhere"), "nowhere");
    EXPECT_EQ(main()->localizedStringForKey("KLCommonMsg_OK", "", "NoSuchTable"), "KLCommonMsg_OK");

    Bundle::setPreferredLanguage("en");
    EXPECT_EQ(main()->localizedStringForKey("KLCommonMsg_OK"), "OK");  // read from UTF-16 text
    EXPECT_EQ(main()->localizedStringForKey("only zh"), "只有中文");
    platform::Singletons::resetAll();
    EXPECT_EQ(Bundle::preferredLanguage(), "zh_CN");
}

TEST_F(BundleTest, StringsTablesParseAndRejectCleanly) {
    auto parse = [](const std::string& text) { return Bundle::stringsFromData(Data::fromString(text)); };
    auto table = parse("\xEF\xBB\xBF\"a\" = \"1\";\n// c\n\"b\";\n/* x */ \"c\" = \"\\101\\u00e9\";");
    ASSERT_TRUE(table);
    EXPECT_EQ(table->at("a"), Value("1"));
    EXPECT_EQ(table->at("b"), Value("b"));
    EXPECT_EQ(table->at("c"), Value("Aé"));
    const char* bad[] = {"\"a\" = \"1\"", "\"a\" \"1\";", "\"unterminated",
                         "/* open",       "= \"x\";",     "\"a\" = ;"};
    for (const char* text : bad) {
        std::string error;
        EXPECT_FALSE(Bundle::stringsFromData(Data::fromString(text), &error)) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
    // Odd-length UTF-16 and bad UTF-8 are errors too.
    EXPECT_FALSE(Bundle::stringsFromData(*Data::fromHex("fffe2200")));
    EXPECT_FALSE(Bundle::stringsFromData(Data::fromString("\"a\" = \"\xff\";")));
    // A property-list dictionary is a table as well.
    auto plist = Bundle::stringsFromData(Data::fromString(
        "<?xml version=\"1.0\"?><plist><dict><key>k</key><string>v</string></dict></plist>"));
    ASSERT_TRUE(plist);
    EXPECT_EQ(plist->at("k"), Value("v"));
}

}  // namespace

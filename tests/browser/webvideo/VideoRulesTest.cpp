// The rules of page videos that need no page: which addresses are examined, what a component link and a
// media address are, the encoding given to the link detector, the page's video address in its HTML, the
// title filter, and the two configurations with their data-file updates.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "browser/shell/LMHelper.h"
#include "browser/webvideo/ADFilter.h"
#include "browser/webvideo/LMVEXOHelper.h"
#include "browser/webvideo/LMWebVideoConfig.h"
#include "browser/webvideo/PageVideoSource.h"
#include "platform/base/Data.h"
#include "platform/base/Log.h"
#include "platform/base/URL.h"
#include "platform/base/Value.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/PropertyList.h"
#include "tests/support/KesuTest.h"

using namespace browser;

namespace {

// Exactly 40 word characters, the length a component link needs in its second field. Dropping the
// first one with substr(1) gives the 39-character case that must be refused.
const std::string k40 = "0123456789abcdef0123456789abcdef01234567";

// Builds the array form in which the white, black and auto-play lists stand in a property list. An
// array is also used alone as a file whose top level is not a dictionary.
platform::Value strings(const std::vector<std::string>& items) {
    platform::Value array = platform::Value::array({});
    for (const auto& item : items) array.append(platform::Value(item));
    return array;
}

// Gives the update tests their two steps: updateFile puts a property list under the test's home
// folder, and update hands its path to either configuration and returns the answer.
class VideoRulesTest : public KesuTest {
protected:
    // Writes a file to update from and returns its path.
    std::string updateFile(const platform::Value& content, const std::string& name) {
        std::string path = home() + "/" + name;
        // EXPECT rather than ASSERT, because a gtest ASSERT can only stand in a function returning
        // void.
        EXPECT_TRUE(platform::PropertyList::writeFile(content, path));
        return path;
    }
    // Runs one update and turns its callback into a return value. The callback has to run before
    // updateWithFile returns, since it writes to a local variable by reference and the answer is
    // read straight afterwards.
    bool update(FeatureUpdateHandler& handler, const std::string& path) {
        // Starts without a value, so that a handler that never answers can be told from one that
        // answers no. The first fails the expectation below, while both return false.
        std::optional<bool> answer;
        handler.updateWithFile(path, [&](FeatureUpdateHandler&, bool result) { answer = result; });
        EXPECT_TRUE(answer.has_value());
        return answer.value_or(false);
    }
};

TEST_F(VideoRulesTest, WhichPageAddressesAreExamined) {
    platform::Value config = platform::Value::dictionary({{"enabled", platform::Value(true)},
                                                          {"version", platform::Value(3)},
                                                          {"ws_bl", strings({"black.example", "ads"})},
                                                          {"ws_wl", strings({"white.example"})}});
    // The lists must be on disk before the helper is asked for, as its answers below come from
    // this file.
    ASSERT_TRUE(platform::PropertyList::writeFile(config, LMVEXOHelper::configPath()));
    auto helper = LMVEXOHelper::sharedInstance();
    ASSERT_TRUE(helper->enabled());
    struct Case {
        std::string address;
        bool filtered;
    };
    // Entries are searched for in the whole address, not just the host: "ads" matches in the path
    // of site.example/ads/v. With both lists matching, the address is not filtered. The file
    // address is filtered although it contains "white.example", so the white list does not rescue
    // such addresses, and an empty address is filtered too.
    for (const Case& c :
         {Case{"http://white.example/black.example/v", false},  // the white list wins
          Case{"http://black.example/v", true}, Case{"http://site.example/ads/v", true},
          Case{"http://BLACK.example/v", false},  // plain case-sensitive search
          Case{"http://site.example/v", false}, Case{"file:///tmp/white.example.html", true}, Case{"", true}})
        EXPECT_EQ(helper->needFilterForUrlStr(c.address), c.filtered) << c.address;
}

TEST_F(VideoRulesTest, ComponentLinksMediaAddressesAndEncodings) {
    struct Link {
        std::string text;
        bool link;
    };
    // A link is the scheme, a number, 40 word characters and a name that is not empty, with a
    // separator after each field. Each separator may be plain or percent-escaped on its own, so
    // the third case mixes both forms, and the link may stand inside other text, as in the second.
    // The refused cases each break one part of this.
    for (const Link& c : {
             Link{"vexo://123|" + k40 + "|name.mp4|", true},
             Link{"see vexo%3A%2F%2F123%7C" + k40 + "%7Cname%7C there", true},
             Link{"vexo:%2F%2F1%7C" + k40 + "|n%7C", true},
             Link{"VEXO%3A%2F%2F123%7C" + k40 + "%7Cname%7C", false},            // the scheme in capitals
             Link{"vexo://" + std::string(21, '1') + "|" + k40 + "|n|", false},  // 21 digits
             Link{"vexo://1|" + k40.substr(1) + "|n|", false},                   // 39 word characters
             Link{"vexo://1|" + k40 + "||", false},                              // no name
         })
        EXPECT_EQ(LMVEXOHelper::isVexoLink(c.text), c.link) << c.text;

    struct Media {
        std::string text;
        bool media;
    };
    for (const Media& c : {Media{"http://h/clip.MP4", true}, Media{"http://h/clip.mp4?x=1", false},
                           Media{"http://h/a.rmvb", true}, Media{"http://h/page.html", false},
                           Media{"http://h/mp4", false}, Media{"", false}})
        EXPECT_EQ(LMVEXOHelper::mediaUrl(c.text), c.media) << c.text;

    // Only an escaped last separator becomes "|", and the whole link is lower-cased; others stay.
    std::string escaped = "vexo%3A%2F%2F123%7C" + k40 + "%7CName%7C";
    EXPECT_EQ(LMVEXOHelper::prepareVexoUrlStr(escaped), "vexo%3a%2f%2f123%7c" + k40 + "%7cname|");
    // With a plain last separator the link comes back untouched, so "Name" keeps its capital.
    // Lower-casing goes together with replacing an escaped last separator and is not done by
    // itself.
    EXPECT_EQ(LMVEXOHelper::prepareVexoUrlStr("vexo://1|" + k40 + "|Name|"), "vexo://1|" + k40 + "|Name|");

    struct Encoding {
        std::string charset;
        unsigned encoding;
    };
    // Names are compared with their case: "GBK" gives GB18030, but "gbk" falls through to UTF-8.
    // An empty or unlisted name also gives UTF-8, so the detector always gets a usable encoding in
    // these cases.
    for (const Encoding& c :
         {Encoding{"", kPageEncodingUTF8}, Encoding{"GBK", kPageEncodingGB18030},
          Encoding{"GB2312", kPageEncodingGB18030}, Encoding{"gbk", kPageEncodingUTF8},
          Encoding{"ISO-8859-1", kPageEncodingISOLatin2}, Encoding{"ISO-8859-15", kPageEncodingISOLatin2},
          Encoding{"iso-8859-2", kPageEncodingUTF8}, Encoding{"windows-1252", kPageEncodingUTF8},
          Encoding{"Shift_JIS", kPageEncodingUTF8}})
        EXPECT_EQ(LMVEXOHelper::stringEncodingForCharacterSet(c.charset), c.encoding) << c.charset;
}

TEST_F(VideoRulesTest, PageVideoAddressInHTML) {
    const std::string page = "http://h/d/p.html";
    struct Case {
        const char* name;
        std::string html;
        std::optional<std::string> found;
    };
    // Only the first video in document order counts, however deeply it is nested. Its own src is
    // used if not empty, otherwise the first source element inside it that supplies one, even
    // below another element. If that video has neither, the result is empty and later videos are
    // not tried, so "late.mp4" is not found.
    for (const Case& c : {
             Case{"src", R"(<head></head><body><video src="http://v/a.mp4"></video></body>)",
                  "http://v/a.mp4"},
             Case{"first of two",
                  R"(<body><div><video src="/one.mp4"></video></div><video src="two.mp4"></video>)",
                  "http://h/one.mp4"},
             Case{"nested source", R"(<body><video><div><source src="a.mp4"></div></video>)",
                  "http://h/d/a.mp4"},
             Case{"empty src, source child",
                  R"(<body><video src=""><source src="b.webm"><source src="c.mp4"></video>)",
                  "http://h/d/b.webm"},
             Case{"base element", R"(<head><base href="http://cdn/x/"></head><body><video src="v.mp4">)",
                  "http://cdn/x/v.mp4"},
             Case{"source without src", R"(<body><video><source type="video/mp4"></video>)", std::nullopt},
             Case{"no video", R"(<body><p>text</p>)", std::nullopt},
             Case{"empty page", "", std::nullopt},
             Case{"no body tag", R"(<p>x</p><video src="v.mp4">)", "http://h/d/v.mp4"},
             Case{"first video without any source", R"(<body><video></video><video src="late.mp4">)",
                  std::nullopt},
             Case{"broken markup", "<body><video src='q.mp4'<p><<>", "http://h/d/q.mp4"},
         })
        EXPECT_EQ(PageVideoSource::firstVideoSource(c.html, page), c.found) << c.name;
}

TEST_F(VideoRulesTest, TitleFilterRemovesEntriesInTurn) {
    // The order of the entries matters. Removing "AB" turns "xAByB" into "xyB", and removing "B"
    // then gives "xy". With "B" first, "xAy" would be left and "AB" would no longer match.
    EXPECT_EQ(ADFilter::filteredString("xAByB", {"AB", "B"}), "xy");
    EXPECT_EQ(ADFilter::filteredString("xABy", {"ab"}), "xABy");
    // Only the entry itself is cut out. The spaces on both sides stay, which leaves two in a row.
    EXPECT_EQ(ADFilter::filteredString("a AB b", {"AB"}), "a  b");
    // A missing title stays missing and does not become an empty string.
    EXPECT_EQ(ADFilter::filteredString(std::optional<std::string>()), std::nullopt);
    // The package's list is read: one of its words goes.
    ASSERT_FALSE(ADFilter::filterEntries().empty());
    // Called without a list, the filter uses the package's entries. The first entry is taken from
    // the list itself, so the test does not depend on its wording.
    EXPECT_EQ(
        ADFilter::filteredString(std::optional<std::string>("片名" + ADFilter::filterEntries().front())),
        "片名");
}

TEST_F(VideoRulesTest, ComponentConfigurationUpdates) {
    auto helper = LMVEXOHelper::sharedInstance();
    LMVEXOHelper::copyResource();
    helper->initConfig();
    auto installedFile = platform::PropertyList::readDictionaryFile(LMVEXOHelper::configPath());
    ASSERT_TRUE(installedFile) << "the package's configuration is in place";
    long long installed = (*installedFile)["version"].integerValue();
    // The cases below reuse this number as a version to install, and only a positive version is
    // written.
    ASSERT_GT(installed, 0);
    // The compared version is never assigned: it stays 0 whatever the working copy holds.
    EXPECT_EQ(helper->version(), 0);
    // Reads the file again at each call, so it shows what was stored and not what the helper holds
    // in memory. It does not check the read, so a dictionary must be at the path whenever it is
    // called.
    auto workingVersion = [] {
        return (*platform::PropertyList::readDictionaryFile(LMVEXOHelper::configPath()))["version"]
            .integerValue();
    };

    // Empty or no dictionary: refused, nothing changes.
    EXPECT_FALSE(update(*helper, updateFile(platform::Value::dictionary({}), "empty.plist")));
    EXPECT_FALSE(update(*helper, updateFile(strings({"x"}), "array.plist")));
    EXPECT_EQ(workingVersion(), installed);

    // A positive version is written and in use, whether or not it is newer than the working copy.
    struct Case {
        const char* name;
        long long version;
        bool enabled;
        std::string blackListed;
    };
    // The versions go down on purpose. With 7 installed, the files carry 9, 8 and 7, so the second
    // and third are each older than the copy they replace. The last case leaves the installed
    // number and a disabled component behind, and the checks after the loop rely on both.
    for (const Case& c : {Case{"newer", installed + 2, false, "b"},
                          Case{"older than the working copy", installed + 1, true, "c"},
                          Case{"older still", installed, false, "d"}}) {
        platform::Value file = platform::Value::dictionary({{"version", platform::Value(c.version)},
                                                            {"enabled", platform::Value(c.enabled)},
                                                            {"ws_bl", strings({c.blackListed})}});
        EXPECT_TRUE(update(*helper, updateFile(file, std::string(c.name) + ".plist"))) << c.name;
        // The file on disk and the values in memory are checked separately, because an update has
        // to change both.
        EXPECT_EQ(workingVersion(), c.version) << c.name;
        EXPECT_EQ(helper->enabled(), c.enabled) << c.name;
        EXPECT_EQ(helper->filterUrls(), std::vector<std::string>{c.blackListed}) << c.name;
        EXPECT_EQ(helper->version(), 0) << c.name;
    }

    // Without a positive version nothing is written, and the answer is still yes.
    platform::Value unversioned = platform::Value::dictionary({{"enabled", platform::Value(true)}});
    EXPECT_TRUE(update(*helper, updateFile(unversioned, "unversioned.plist")));
    EXPECT_EQ(workingVersion(), installed);
    // The file said enabled, but the helper still holds false from the last versioned update, so
    // the yes answer does not mean its values were taken over.
    EXPECT_FALSE(helper->enabled());

    // A file that cannot be written is a failure and changes nothing.
    auto fm = platform::FileManager::defaultManager();
    fm->removeItemAtPath(LMVEXOHelper::configPath());
    // A folder at the configuration's path makes writing a file there fail, whatever the content.
    ASSERT_TRUE(fm->createDirectoryAtPath(LMVEXOHelper::configPath(), true));
    // Positive and higher than the installed version, so only the failed write can cause the
    // refusal. It asks for enabled, so the false checked at the end shows that memory was left
    // alone as well.
    platform::Value newest = platform::Value::dictionary(
        {{"version", platform::Value(installed + 5)}, {"enabled", platform::Value(true)}});
    EXPECT_FALSE(update(*helper, updateFile(newest, "newest.plist")));
    EXPECT_FALSE(helper->enabled());
}

TEST_F(VideoRulesTest, AFailedCopyOfThePackagesComponentConfigurationIsLogged) {
    // A file standing where the hidden cache folder should be: the copy cannot be made.
    auto fm = platform::FileManager::defaultManager();
    std::string folder = LMHelper::sharedInstance()->hiddenCachePath();
    ASSERT_TRUE(fm->removeItemAtPath(folder));
    ASSERT_TRUE(fm->createFileAtPath(folder, platform::Data::fromString("x")));
    platform::log::Capture capture;
    LMVEXOHelper::copyResource();
    std::vector<std::string> failures;
    // Other messages may be recorded too, so only those about this configuration are kept.
    for (const auto& record : capture.records())
        if (record.message.find("vexo config") != std::string::npos) failures.push_back(record.message);
    // Must stop the test on a mismatch, since the first element is read next.
    ASSERT_EQ(failures.size(), 1u);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The rest of the message is left open.
    EXPECT_EQ(failures[0].rfind("copy vexo config file failed:", 0), 0u) << failures[0];
    EXPECT_FALSE(fm->fileExistsAtPath(LMVEXOHelper::configPath()));
    // Puts a real folder back, so that the path is not left blocked by the file for whatever runs
    // next.
    ASSERT_TRUE(fm->removeItemAtPath(folder));
    ASSERT_TRUE(fm->createDirectoryAtPath(folder, true));
}

TEST_F(VideoRulesTest, AutoPlayWhiteListAndItsUpdates) {
    auto config = LMWebVideoConfig::sharedInstance();
    // The package's list until a working copy exists.
    ASSERT_TRUE(config->autoPlayWhiteList());
    EXPECT_FALSE(config->autoPlayWhiteList()->empty());

    // The extra key plays no part in the list. It is there to show below that the update stores
    // the whole dictionary and not just the part it uses.
    platform::Value list =
        platform::Value::dictionary({{"kAutoFullscreenPlay", strings({"video.example", "www.clips.example"})},
                                     {"other", platform::Value(1)}});
    ASSERT_TRUE(update(*config, updateFile(list, "list.plist")));
    struct Case {
        std::string address;
        bool plays;
    };
    for (const Case& c :
         {Case{"http://video.example/v", true}, Case{"http://www.video.example/v", false},
          Case{"http://clips.example/v", false}, Case{"https://www.clips.example:8080/v", true},
          Case{"http://VIDEO.example/v", false}, Case{"/relative/v", false}})
        EXPECT_EQ(config->canAutoFullscreenPlayForURL(platform::URL::URLWithString(c.address)), c.plays)
            << c.address;
    EXPECT_FALSE(config->canAutoFullscreenPlayForURL(std::nullopt));
    // The whole dictionary is kept in the working copy, and a new instance reads it.
    auto stored = platform::PropertyList::readDictionaryFile(LMWebVideoConfig::cacheFilePath());
    ASSERT_TRUE(stored);
    EXPECT_EQ((*stored)["other"].integerValue(), 1);
    // A separate object, not the shared one, so its list has to come from the stored file and not
    // from the memory of the earlier update.
    EXPECT_EQ(LMWebVideoConfig().autoPlayWhiteList(), config->autoPlayWhiteList());

    // Empty or not a dictionary: refused, the list stays.
    EXPECT_FALSE(update(*config, updateFile(platform::Value::dictionary({}), "empty.plist")));
    EXPECT_FALSE(update(*config, updateFile(strings({"video.example"}), "array.plist")));
    EXPECT_TRUE(config->canAutoFullscreenPlayForURL(platform::URL::URLWithString("http://video.example/")));
    // Any non-empty dictionary replaces the list, also one without it.
    EXPECT_TRUE(update(
        *config, updateFile(platform::Value::dictionary({{"other", platform::Value(2)}}), "none.plist")));
    // No list at all, which differs from an empty one. The working copy now exists without the
    // key, and the package's list does not step in for it.
    EXPECT_FALSE(config->autoPlayWhiteList());
    EXPECT_FALSE(config->canAutoFullscreenPlayForURL(platform::URL::URLWithString("http://video.example/")));

    // A folder standing at the working copy's path: the list cannot be stored, so it is not answered as
    // installed and the update service asks for it again.
    auto fm = platform::FileManager::defaultManager();
    ASSERT_TRUE(fm->removeItemAtPath(LMWebVideoConfig::cacheFilePath()));
    // The inner folder makes the one at the working copy's path non-empty, so it cannot simply be
    // replaced by a file.
    ASSERT_TRUE(fm->createDirectoryAtPath(LMWebVideoConfig::cacheFilePath() + "/blocker", true));
    // The same list was accepted at the start of this test, so the refusal comes from storing it
    // and not from its content.
    EXPECT_FALSE(update(*config, updateFile(list, "again.plist")));
}

}  // namespace

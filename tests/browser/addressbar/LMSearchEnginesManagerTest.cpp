// The engine list on disk (package copy, working copy, downloaded lists), the current engine and the
// look-ups the address bar and the pages make.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "browser/addressbar/LMSearchEnginesManager.h"
#include "platform/base/Date.h"
#include "platform/base/Value.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Singletons.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/support/KesuTest.h"

using browser::LMSearchEngine;
using browser::LMSearchEnginesManager;
using platform::Value;
namespace fs = std::filesystem;

namespace {

Value engine(const std::string& host, long long pos, const std::string& type, const std::string& offer,
             bool identify = true, const std::string& name = {}) {
    return Value::dictionary({
        {"name", name.empty() ? "N-" + host : name},
        {"entry", "http://" + host + "/s?q=%@"},
        {"host", host},
        {"type", type},
        {"pos", pos},
        {"identify", identify},
        {"statistics", 1},
        {"offer", offer},
        {"regex", "^http://" + host + "/s\\?q=([^&]*)"},
    });
}

// `aName` names the engine a.test, so that two lists of one version can be told apart.
Value listOfVersion(long long version, const std::string& aName = {}) {
    return Value::dictionary({
        {"version", version},
        {"sites", Value::dictionary({
                      {"a.test", engine("a.test", 2, "sites", "a.test", true, aName)},
                      {"b.test", engine("b.test", 1, "sites", "b.test", false)},
                      {"c.test", engine("c.test", 0, "sites", "a.test")},
                  })},
        {"video", Value::dictionary({
                      {"v1.test", engine("v1.test", 1, "video", "v1.test")},
                      {"v2.test", engine("v2.test", 0, "video", "v2.test")},
                      {"v3.test", engine("v3.test", 2, "video", "")},
                  })},
    });
}

class SearchEnginesManagerTest : public KesuTest {
protected:
    void SetUp() override {
        KesuTest::SetUp();
        package_ = (fs::path(home()) / "package").string();
        fs::create_directories(package_);
        ASSERT_TRUE(platform::PropertyList::writeFile(Value::dictionary({{"CFBundleName", "t"}}),
                                                      package_ + "/Info.plist"));
        platform::Bundle::setMainBundlePath(package_);
    }
    void writePackage(long long version) {
        ASSERT_TRUE(platform::PropertyList::writeFile(listOfVersion(version), package_ + "/SearchEngines.plist"));
    }
    static void writeWorking(long long version) {
        ASSERT_TRUE(platform::PropertyList::writeFile(listOfVersion(version, "working copy"),
                                                      LMSearchEnginesManager::cacheFilePath()));
    }
    static long long workingVersion() {
        auto list = platform::PropertyList::readDictionaryFile(LMSearchEnginesManager::cacheFilePath());
        return list ? (*list)["version"].integerValue() : -1;
    }
    static std::string hosts(const browser::LMSearchEngineList& list) {
        std::string text;
        for (const auto& e : list) text += e->host() + (e->isCurrentEngine() ? "*" : "") + " ";
        return text;
    }
    std::string package_;
};

TEST_F(SearchEnginesManagerTest, PackageCopyReplacesOnlyAnOlderWorkingCopy) {
    struct Case {
        long long working;  // -1: no working copy
        long long packaged;
        long long expected;
    } cases[] = {{5, 5, 5}, {5, 6, 6}, {7, 6, 7}, {-1, 4, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.working);
        platform::Singletons::resetAll();
        platform::Bundle::setMainBundlePath(package_);
        fs::remove(LMSearchEnginesManager::cacheFilePath());
        writePackage(c.packaged);
        if (c.working >= 0) writeWorking(c.working);
        // Made before the copy: loads the working copy, or the package's list without one.
        EXPECT_EQ(LMSearchEnginesManager::sharedInstance()->version(), c.working >= 0 ? c.working : c.packaged);
        LMSearchEnginesManager::copyResource();
        EXPECT_EQ(workingVersion(), c.expected);
        EXPECT_EQ(LMSearchEnginesManager::sharedInstance()->version(), c.expected);
        // A working copy as new as the package's stays as it is, not copied over by a list of the same version.
        bool keptWorking = c.working >= c.packaged;
        EXPECT_EQ(LMSearchEnginesManager::sharedInstance()->engineForHost("a.test")->name(),
                  keptWorking ? "working copy" : "N-a.test");
        EXPECT_EQ(LMSearchEnginesManager::sharedInstance()->types(), (std::vector<std::string>{"sites", "video"}));
        EXPECT_EQ(LMSearchEnginesManager::sharedInstance()->engines().size(), 6u);
    }
}

TEST_F(SearchEnginesManagerTest, DownloadedListIsStoredOnlyWhenNewer) {
    writePackage(3);
    LMSearchEnginesManager::copyResource();
    auto manager = LMSearchEnginesManager::sharedInstance();
    std::string download = home() + "/download.plist";
    auto answer = [&](const std::string& path) {
        std::optional<bool> result;
        manager->updateWithFile(path, [&](browser::FeatureUpdateHandler&, bool ok) { result = ok; });
        return result;
    };

    ASSERT_TRUE(platform::PropertyList::writeFile(listOfVersion(3), download));
    fs::remove(LMSearchEnginesManager::cacheFilePath());
    EXPECT_EQ(answer(download), true);  // equal version: yes, nothing written
    EXPECT_FALSE(fs::exists(LMSearchEnginesManager::cacheFilePath()));

    EXPECT_EQ(answer(home() + "/missing.plist"), false);
    ASSERT_TRUE(platform::PropertyList::writeFile(Value::dictionary({}), download));
    EXPECT_EQ(answer(download), false);

    // A folder standing at the working copy's path: the newer list cannot be stored, so it is asked again.
    ASSERT_TRUE(platform::PropertyList::writeFile(listOfVersion(4), download));
    fs::create_directories(LMSearchEnginesManager::cacheFilePath() + "/blocker");
    EXPECT_EQ(answer(download), false);
    EXPECT_EQ(manager->version(), 3);

    fs::remove_all(LMSearchEnginesManager::cacheFilePath());
    EXPECT_EQ(answer(download), true);
    EXPECT_EQ(manager->version(), 4);
    EXPECT_EQ(workingVersion(), 4);

    // A working copy that cannot be read keeps the engines already loaded.
    { std::ofstream(LMSearchEnginesManager::cacheFilePath(), std::ios::trunc) << "not a list"; }
    manager->loadData();
    EXPECT_EQ(manager->version(), 4);
    EXPECT_EQ(manager->engines().size(), 6u);
}

TEST_F(SearchEnginesManagerTest, OlderEngineChoiceIsConverted) {
    auto defaults = platform::UserDefaults::standardUserDefaults();
    const auto& keys = LMSearchEnginesManager::legacyEngineKeys();
    struct Case {
        Value stored;
        std::optional<std::string> expected;
    } cases[] = {
        {Value(), LMSearchEnginesManager::defaultEngineKey()},
        {Value(0), keys[0]},
        {Value(1), keys[1]},
        {Value(2), keys[2]},
        {Value(3), keys[3]},
        {Value(4), LMSearchEnginesManager::defaultEngineKey()},
        {Value(7), std::nullopt},
        {Value("x.test"), "x.test"},
        {Value(platform::Date(0.0)), LMSearchEnginesManager::defaultEngineKey()},
    };
    for (const Case& c : cases) {
        if (c.stored.isNull())
            defaults->removeObjectForKey(browser::kSearchEngineKey);
        else
            defaults->setObject(c.stored, browser::kSearchEngineKey);
        LMSearchEnginesManager::upgradeFromOlderVersion();
        EXPECT_EQ(defaults->stringForKey(browser::kSearchEngineKey), c.expected);
    }
}

TEST_F(SearchEnginesManagerTest, ThePackagedListHoldsTheConvertedChoicesAndPatternsThatCapture) {
    platform::Bundle::setMainBundlePath(KESU_SOURCE_DIR "/resources");
    auto manager = LMSearchEnginesManager::sharedInstance();
    for (const std::string& key : LMSearchEnginesManager::legacyEngineKeys())
        EXPECT_TRUE(manager->engineForHost(key)) << key;
    EXPECT_GE(manager->types().size(), 2u);
    for (const auto& [key, engine] : manager->engines()) {
        SCOPED_TRACE(key);
        EXPECT_EQ(engine->host(), key);
        auto url = engine->urlForSearchKeyword("a b");
        ASSERT_TRUE(url);
        EXPECT_EQ(manager->engineForUrl(*url), engine);
        EXPECT_EQ(engine->keywordForUrl(*url), "a%20b");
    }
}

TEST_F(SearchEnginesManagerTest, CurrentEngineSearchesAndResultPagesAreRecognised) {
    writePackage(1);
    auto manager = LMSearchEnginesManager::sharedInstance();
    EXPECT_FALSE(manager->currentSearchEngine());
    EXPECT_FALSE(manager->searchUrlForCurrentEngine("x"));

    std::shared_ptr<LMSearchEngine> posted;
    auto token = platform::NotificationCenter::defaultCenter()->addObserver(
        browser::kSearchEngineChangedNotification, nullptr,
        [&](const platform::Notification& n) { posted = n.objectAs<LMSearchEngine>(); });
    manager->setSearchEngine(manager->engineForHost("b.test"));
    EXPECT_EQ(posted, manager->engineForHost("b.test"));
    EXPECT_EQ(platform::UserDefaults::standardUserDefaults()->stringForKey(browser::kSearchEngineKey), "b.test");
    EXPECT_EQ(LMSearchEnginesManager::nameForEngine(manager->currentSearchEngine()), "N-b.test");
    EXPECT_EQ(manager->searchUrlForCurrentEngine("a b")->absoluteString(), "http://b.test/s?q=a%20b");

    auto url = platform::URL::URLWithString("http://a.test/s?q=hello+you");
    EXPECT_EQ(manager->parseSearch(*url), "hello you");
    EXPECT_TRUE(manager->checkSearchListWithUrl(*url));
    // Addresses are matched in lower case, so a result page with capitals in its path is recognised.
    EXPECT_EQ(manager->engineForUrl(*platform::URL::URLWithString("http://a.test/S?q=Hello")),
              manager->engineForHost("a.test"));
    EXPECT_FALSE(manager->checkSearchListWithUrl(*platform::URL::URLWithString("http://b.test/s?q=x")));
    EXPECT_FALSE(manager->parseSearch(*platform::URL::URLWithString("http://z.test/s?q=x")));
    EXPECT_FALSE(manager->checkSearchListWithUrl(*platform::URL::URLWithString("http://z.test/s?q=x")));

    // c.test offers a.test: found every way, but not choosable.
    EXPECT_EQ(hosts(manager->searchEngineListForSites()), "b.test a.test ");
    EXPECT_TRUE(manager->engineWithName("N-c.test"));
    EXPECT_TRUE(manager->engineForUrl(*platform::URL::URLWithString("http://c.test/s?q=x")));
    EXPECT_EQ(hosts(manager->enginesForEngine(manager->engineForHost("c.test"))), "c.test* b.test a.test* ");
    // v3.test has no offer: left out of the video choices.
    EXPECT_EQ(hosts(manager->enginesForUrl(*platform::URL::URLWithString("http://v1.test/s?q=x"))),
              "v2.test v1.test* ");

    // A new list without the stored host leaves no current engine.
    ASSERT_TRUE(platform::PropertyList::writeFile(
        Value::dictionary({{"version", 9}, {"sites", Value::dictionary({{"a.test", engine("a.test", 0, "sites", "a.test")}})}}),
        home() + "/new.plist"));
    manager->updateWithFile(home() + "/new.plist", nullptr);
    EXPECT_FALSE(manager->currentSearchEngine());
    platform::NotificationCenter::defaultCenter()->removeObserver(token);
}

}  // namespace

// Versioned data-file updates against a loopback release server: the versions check at activation, the
// feature downloads one after another, the handlers' answers, what the local versions file records, and
// the failures that must record nothing.
#include <gtest/gtest.h>

#include <atomic>
#include <optional>

#include "browser/addressbar/LMSearchEnginesManager.h"
#include "browser/shell/DataVersionsUpdateManager.h"
#include "browser/shell/FeatureUpdateHandler.h"
#include "browser/shell/UpdateServiceSettings.h"
#include "browser/shell/VersionsUtil.h"
#include "browser/shell/utilities/Tools.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/WallClock.h"
#include "platform/ui/Application.h"
#include "tests/fakes/FakeUpdateServer.h"
#include "tests/support/KesuTest.h"

using browser::DataVersionsUpdateManager;
using browser::VersionsUtil;
using platform::Value;

namespace {

// Drives the data-file update from the activation notification to the local versions file, against
// a fake server. Each test publishes a versions dictionary and feature bodies keyed by x-type,
// calls activate() to post the notification and pump the loop, then inspects handlers, request
// counts and files on disk. The fixture gives the wall clock and the server the same fixed
// instant, so requests fall in the server's time slot unless a test shifts the clock. The manager
// is a shared instance, so successive activations within one test build on each other's results.
constexpr double kNowMs = 1796781600000.0;

// A handler that records the files it got and answers as told.
struct RecordingHandler : browser::FeatureUpdateHandler {
    // Passed to the finished callback; false plays a handler that refuses the file.
    bool answer = true;
    std::vector<std::string> paths;
    std::vector<std::string> contents;
    // Reads the file before calling finished, because an accepted file is expected to be gone once
    // the check has ended. An unreadable file is recorded as an empty string, which keeps paths
    // and contents the same length. The callback runs before this method returns.
    void updateWithFile(const std::string& path, const FinishedCallback& finished) override {
        paths.push_back(path);
        auto data = platform::FileManager::contentsAtPath(path);
        contents.push_back(data ? std::string(reinterpret_cast<const char*>(data->bytes()), data->length()) : "");
        finished(*this, answer);
    }
};

std::string plist(const Value& value) {
    auto data = platform::PropertyList::write(value, platform::PropertyList::Format::XML);
    return std::string(reinterpret_cast<const char*>(data->bytes()), data->length());
}

// Builds one entry of the versions dictionary. The xType links the three sides of a test: the body
// the server holds, the request that asks for it and the name of the downloaded file.
Value feature(long long version, const std::string& xType) {
    return Value::dictionary({{"version", version}, {"pathUrl", "http://x/" + xType}, {"fileSize", 10},
                              {"xType", xType}});
}

class DataVersionsUpdateTest : public KesuTest {
protected:
    void SetUp() override {
        KesuTest::SetUp();
        // Date takes seconds while kNowMs is in milliseconds, hence the division; the server clock
        // below takes the milliseconds as they are.
        platform::WallClock::setVirtualDate(platform::Date(kNowMs / 1000));
        auto defaults = platform::UserDefaults::standardUserDefaults();
        server.emplace(browser::UpdateServiceSettings::kDefaultSigningText,
                       browser::UpdateServiceSettings::kDefaultSigningSuffix);
        server->setClock([] { return kNowMs; });
        // The manager finds the server through this default, so it has to be written again
        // whenever a test replaces the server.
        defaults->setString(server->baseURL(), browser::kReleaseServerURLKey);
        cache = home() + "/cache";
        DataVersionsUpdateManager::setDataUpgradeCachePath(cache);
    }

    void TearDown() override {
        server.reset();
        KesuTest::TearDown();
    }

    static std::shared_ptr<DataVersionsUpdateManager> manager() { return DataVersionsUpdateManager::sharedInstance(); }

    // The handler goes both to the manager and into the fixture's list, so it lives for the whole
    // test even where the caller drops the returned pointer.
    std::shared_ptr<RecordingHandler> registerHandler(const std::string& name) {
        auto handler = std::make_shared<RecordingHandler>();
        handlers.push_back(handler);
        DataVersionsUpdateManager::registerWithFeatureName(name, handler);
        return handler;
    }

    void serveVersions(const Value& versions) { server->setBody(browser::kVersionsInfoXType, plist(versions)); }

    // Posts the activation and drives the loop (and the virtual clock) until the check has ended.
    bool activate() {
        platform::NotificationCenter::defaultCenter()->postNotificationName(
            platform::ApplicationDidBecomeActiveNotification);
        // Gives up after 200 rounds, and the result is then false, so a check that hangs fails the
        // test instead of blocking it. If the notification started no check, the loop body is
        // skipped and the result is true; a true result therefore says that nothing is running,
        // not that an update succeeded.
        for (int i = 0; i < 200 && manager()->isChecking(); ++i) {
            advance(0.1);
            runUntil([] { return !manager()->isChecking(); }, 0.05);
        }
        return !manager()->isChecking();
    }

    // A missing or unreadable file becomes a default Value, so callers can query the result
    // without testing for absence first.
    static Value localFile() {
        return platform::PropertyList::readDictionaryFile(VersionsUtil::versionsInfoFilePath()).value_or(Value());
    }

    static bool exists(const std::string& path) {
        return platform::FileManager::defaultManager()->fileExistsAtPath(path);
    }

    // Optional so that a test can swap in a new server with emplace or take it away with reset
    // while the fixture lives on.
    std::optional<fakes::FakeUpdateServer> server;
    std::string cache;
    std::vector<std::shared_ptr<RecordingHandler>> handlers;
};

TEST_F(DataVersionsUpdateTest, PackagedFileSeedsAndReplacesAnOlderLocalFile) {
    Value local = localFile();
    EXPECT_EQ(local["versionID"].integerValue(), 1);
    EXPECT_TRUE(local.contains("searchengines"));
    EXPECT_EQ(manager()->versionsInfoDataLocal().featureDataForFeatureName("vexo")->version.integerValue(), 1);

    struct Case {
        long long localVersionID;
        bool replaced;
    };
    // The packaged file has versionID 1. A local 0 is older and gets replaced, so versionID reads
    // 1 again; a local 5 is newer and stays. The "mine" entry exists just in the file written
    // here, so its presence shows which of the two survived.
    for (Case c : {Case{0, true}, Case{5, false}}) {
        SCOPED_TRACE(c.localVersionID);
        ASSERT_TRUE(platform::PropertyList::writeFile(
            Value::dictionary({{"versionID", c.localVersionID}, {"mine", feature(9, "m")}}),
            VersionsUtil::versionsInfoFilePath()));
        // The file was written behind the manager's back, so it has to load it again before the
        // comparison with the packaged one takes place.
        manager()->reloadLocalData();
        EXPECT_EQ(localFile()["versionID"].integerValue(), c.replaced ? 1 : c.localVersionID);
        EXPECT_EQ(manager()->versionsInfoDataLocal().featureDataForFeatureName("mine") == nullptr, c.replaced);
    }
}

TEST_F(DataVersionsUpdateTest, EqualVersionsOnlyStampTheSet) {
    // The offered feature version 1 equals the local 1, so there is nothing to download although
    // versionID rises from 1 to 2. The handler is registered to show that equal versions, not a
    // missing handler, are the reason it stays idle.
    auto handler = registerHandler("searchengines");
    serveVersions(Value::dictionary({{"versionID", 2}, {"searchengines", feature(1, "ios_se")},
                                     {"12306_js_file", "http://127.0.0.1/t.js"}}));
    ASSERT_TRUE(activate());

    Value local = localFile();
    EXPECT_EQ(local["versionID"].integerValue(), 2);
    ASSERT_TRUE(local["lastCheckTime"].date());
    EXPECT_EQ(local["lastCheckTime"].date()->timeIntervalSince1970(), kNowMs / 1000);
    EXPECT_EQ(local["searchengines"]["version"].integerValue(), 1);
    EXPECT_EQ(manager()->urlForJS12306(), "http://127.0.0.1/t.js");
    EXPECT_EQ(server->requestCount("ios_se"), 0u);
    EXPECT_TRUE(handler->paths.empty());
    // The server's dictionary is not left on disk once the check has ended.
    EXPECT_FALSE(exists(VersionsUtil::versionsInfoServerFilePath()));
}

TEST_F(DataVersionsUpdateTest, NewerFeaturesReachTheirHandlersOneAfterAnother) {
    auto engines = registerHandler("searchengines");
    auto vexo = registerHandler("vexo");
    // Local versions start at 1, so 2, 4 and 9 are all newer. Only the two features with a handler
    // may be fetched; webvideoconfig has to stay at 1 in the local file.
    serveVersions(Value::dictionary({{"versionID", 3},
                                     {"searchengines", feature(2, "ios_se")},
                                     {"vexo", feature(4, "ios_vexo")},
                                     {"webvideoconfig", feature(9, "ios_wv")},  // no handler registered
                                     {"endCommand", "restart"}}));
    server->setBody("ios_se", "engines v2");
    server->setBody("ios_vexo", "vexo v4");
    // The second download may start only once the first file is on disk.
    std::atomic<int> secondSawFirstFile{-1};
    std::string firstPath = VersionsUtil::featureFilePathForType("ios_se");
    // The flag starts at -1, which would mean that the vexo request never came; 0 means it came
    // before the first file was written, and 1 is the required order. It is atomic so that the
    // observer may run on another thread than the test.
    server->setObserver([&](const fakes::HTTPRequest& request) {
        if (request.header("x-type") == "ios_vexo") secondSawFirstFile = exists(firstPath) ? 1 : 0;
    });
    ASSERT_TRUE(activate());

    EXPECT_EQ(secondSawFirstFile, 1);
    ASSERT_EQ(engines->paths.size(), 1u);
    EXPECT_EQ(engines->paths[0], VersionsUtil::upgradeDirPath() + "/" + browser::Tools::MD5Encode("ios_se"));
    EXPECT_EQ(engines->contents[0], "engines v2");
    EXPECT_EQ(vexo->contents, std::vector<std::string>{"vexo v4"});
    // A file is removed after its handler has accepted it; the contents compared above were
    // captured during the callback.
    EXPECT_FALSE(exists(engines->paths[0]));
    EXPECT_FALSE(exists(vexo->paths[0]));
    EXPECT_EQ(server->requestCount("ios_wv"), 0u);

    Value local = localFile();
    EXPECT_EQ(local["versionID"].integerValue(), 3);
    EXPECT_EQ(local["searchengines"]["version"].integerValue(), 2);
    EXPECT_EQ(local["vexo"]["version"].integerValue(), 4);
    // The server's entry carries an xType, but the updated local entry does not take it over.
    EXPECT_FALSE(local["vexo"].contains("xType"));
    EXPECT_EQ(local["webvideoconfig"]["version"].integerValue(), 1);
    EXPECT_FALSE(exists(VersionsUtil::versionsInfoServerFilePath()));

    // Recorded: the next check fetches nothing more.
    ASSERT_TRUE(activate());
    // The count stays at 1 after two checks because version 2 is now the local one, while the
    // versions file itself is fetched on each check.
    EXPECT_EQ(server->requestCount("ios_se"), 1u);
    EXPECT_EQ(server->requestCount(browser::kVersionsInfoXType), 2u);
}

TEST_F(DataVersionsUpdateTest, TheSearchEngineListTakesANewerList) {
    auto engines = browser::LMSearchEnginesManager::sharedInstance();
    long long before = engines->version();
    // The packaged list serves as the download with nothing but its version raised, so it is
    // surely a list the engines manager can read.
    auto packaged = platform::PropertyList::readDictionaryFile(
        platform::Bundle::mainBundle()->pathForResource("SearchEngines", "plist"));
    ASSERT_TRUE(packaged);
    (*packaged->dictionaryValue())["version"] = before + 1;
    // Two separate numbers are in play: feature version 2 decides whether the file is downloaded,
    // and the version inside the list, before + 1, is what the engines manager reports afterwards.
    serveVersions(Value::dictionary({{"versionID", 2}, {"searchengines", feature(2, "ios_searchengines")}}));
    server->setBody("ios_searchengines", plist(*packaged));
    ASSERT_TRUE(activate());

    EXPECT_EQ(engines->version(), before + 1);
    EXPECT_EQ(localFile()["searchengines"]["version"].integerValue(), 2);
    EXPECT_FALSE(exists(VersionsUtil::featureFilePathForType("ios_searchengines")));
}

TEST_F(DataVersionsUpdateTest, RefusedFilesAndNewFeatures) {
    auto engines = registerHandler("searchengines");
    auto fresh = registerHandler("fresh");
    engines->answer = false;
    serveVersions(Value::dictionary(
        {{"versionID", 4}, {"searchengines", feature(2, "ios_se")}, {"fresh", feature(1, "ios_fresh")}}));
    server->setBody("ios_se", "bad");
    server->setBody("ios_fresh", "new data");
    ASSERT_TRUE(activate());

    Value local = localFile();
    // Refused: not recorded and its file kept; a feature the local file does not list is not added.
    EXPECT_EQ(local["searchengines"]["version"].integerValue(), 1);
    EXPECT_TRUE(exists(VersionsUtil::featureFilePathForType("ios_se")));
    EXPECT_FALSE(local.contains("fresh"));
    // The set's versionID moves on to 4 even though one file was refused, so the next attempt has
    // to rest on the feature's own version, which is still 1.
    EXPECT_EQ(local["versionID"].integerValue(), 4);

    // Both are asked for and handed over again.
    engines->answer = true;
    ASSERT_TRUE(activate());
    EXPECT_EQ(server->requestCount("ios_se"), 2u);
    EXPECT_EQ(server->requestCount("ios_fresh"), 2u);
    // The fresh handler accepted the file both times, yet the feature is still not listed locally,
    // so each check downloads it again.
    EXPECT_EQ(fresh->contents, (std::vector<std::string>{"new data", "new data"}));
    EXPECT_EQ(localFile()["searchengines"]["version"].integerValue(), 2);
    EXPECT_FALSE(localFile().contains("fresh"));
}

TEST_F(DataVersionsUpdateTest, FailedChecksRecordNothing) {
    registerHandler("searchengines");
    // A case with a reply sends that whole response; a case without one goes through setBody and
    // varies just the body.
    struct Case {
        const char* name;
        std::optional<fakes::HTTPResponse> reply;
        std::string body;
    };
    // HTTP code 200 is not enough for success: the answer must also carry a Status header of its
    // own, which this response lacks.
    fakes::HTTPResponse noStatus = fakes::HTTPResponse::text(200, "<plist/>");
    fakes::HTTPResponse otherStatus = fakes::HTTPResponse::text(200, "x");
    otherStatus.headers.push_back({"Status", "500"});
    fakes::HTTPResponse cut;
    cut.raw = std::string("");
    const Case cases[] = {
        {"no Status header", noStatus, ""},
        {"another Status", otherStatus, ""},
        {"connection closed", cut, ""},
        {"empty body", std::nullopt, ""},
        {"unreadable body", std::nullopt, "this is no property list"},
        {"empty dictionary", std::nullopt, plist(Value::dictionary())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.reply) server->setReply(browser::kVersionsInfoXType, *c.reply);
        else server->setBody(browser::kVersionsInfoXType, c.body);
        ASSERT_TRUE(activate());
        Value local = localFile();
        // A completed check writes lastCheckTime, as EqualVersionsOnlyStampTheSet shows, so its
        // absence is the sign that the failed check recorded nothing.
        EXPECT_FALSE(local.contains("lastCheckTime"));
        EXPECT_EQ(local["versionID"].integerValue(), 1);
        // A new server drops the reply set for the previous case. Its clock and its URL in the
        // defaults belong to the old object, so both have to be set again.
        server.emplace(browser::UpdateServiceSettings::kDefaultSigningText,
                       browser::UpdateServiceSettings::kDefaultSigningSuffix);
        server->setClock([] { return kNowMs; });
        platform::UserDefaults::standardUserDefaults()->setString(server->baseURL(), browser::kReleaseServerURLKey);
    }
    // No server at all.
    std::string gone = server->baseURL();
    server.reset();
    platform::UserDefaults::standardUserDefaults()->setString(gone, browser::kReleaseServerURLKey);
    ASSERT_TRUE(activate());
    EXPECT_FALSE(localFile().contains("lastCheckTime"));
}

TEST_F(DataVersionsUpdateTest, AFeatureFileThatCannotBeWrittenReachesNoHandler) {
    auto engines = registerHandler("searchengines");
    serveVersions(Value::dictionary({{"versionID", 2}, {"searchengines", feature(2, "ios_se")}}));
    server->setBody("ios_se", "engines v2");
    // A folder where the file should go: the atomic write cannot replace it.
    ASSERT_TRUE(platform::FileManager::defaultManager()->createDirectoryAtPath(
        VersionsUtil::featureFilePathForType("ios_se") + "/inside", true));
    ASSERT_TRUE(activate());

    EXPECT_TRUE(engines->paths.empty());
    Value local = localFile();
    EXPECT_EQ(local["searchengines"]["version"].integerValue(), 1);
    // A failed write ends the check without a time stamp, unlike a refusal by the handler, after
    // which versionID still advances.
    EXPECT_FALSE(local.contains("lastCheckTime"));
    EXPECT_FALSE(manager()->isChecking());
}

TEST_F(DataVersionsUpdateTest, TimeSlotRejections) {
    auto engines = registerHandler("searchengines");
    serveVersions(Value::dictionary({{"versionID", 2}, {"searchengines", feature(2, "ios_se")}}));
    server->setBody("ios_se", "engines v2");

    // The server's clock seven minutes ahead: rejected once, then accepted with its time.
    server->shiftClock(7 * 60000);
    ASSERT_TRUE(activate());
    // One rejected request plus one retry that uses the server's time. The offset is kept in
    // milliseconds, 7 * 60000 = 420000.
    EXPECT_EQ(server->requestCount(browser::kVersionsInfoXType), 2u);
    EXPECT_EQ(engines->contents, std::vector<std::string>{"engines v2"});
    EXPECT_DOUBLE_EQ(manager()->serverTimeOffset(), 7 * 60000);

    // Four retries in the life of the process: three are left, then every rejection ends the check.
    server->rejectNextRequests(SIZE_MAX);
    ASSERT_TRUE(activate());
    // The first activation used one of the four retries. This one sends its first request and the
    // three remaining retries, four in total; the next has no retry left and adds just one, giving
    // 2 + 4 + 1 = 7.
    EXPECT_EQ(server->requestCount(browser::kVersionsInfoXType), 2u + 4u);
    ASSERT_TRUE(activate());
    EXPECT_EQ(server->requestCount(browser::kVersionsInfoXType), 2u + 4u + 1u);
    EXPECT_EQ(manager()->retryCount(), 4);
}

TEST_F(DataVersionsUpdateTest, AnActivationDuringACheckStartsNoSecond) {
    registerHandler("searchengines");
    serveVersions(Value::dictionary({{"versionID", 2}, {"searchengines", feature(2, "ios_se")}}));
    server->setBody("ios_se", "engines v2");
    auto center = platform::NotificationCenter::defaultCenter();
    center->postNotificationName(platform::ApplicationDidBecomeActiveNotification);
    // The check is already marked as running when the post returns, before the loop has been
    // driven. The call to activate() below then posts a second notification into the running check
    // and waits for that same check to end.
    EXPECT_TRUE(manager()->isChecking());
    ASSERT_TRUE(activate());
    EXPECT_EQ(server->requestCount(browser::kVersionsInfoXType), 1u);
    EXPECT_EQ(server->requestCount("ios_se"), 1u);
    EXPECT_EQ(localFile()["searchengines"]["version"].integerValue(), 2);
}

TEST_F(DataVersionsUpdateTest, PathsNeedTheCacheFolder) {
    EXPECT_EQ(VersionsUtil::versionsInfoServerFilePath(), cache + "/upgrade_dir/versionsInfoServer.plist");
    // With no cache folder the derived paths are empty, not relative or rooted at "/", and an
    // activation ends without sending a request.
    DataVersionsUpdateManager::setDataUpgradeCachePath("");
    EXPECT_EQ(VersionsUtil::upgradeDirPath(), "");
    EXPECT_EQ(VersionsUtil::featureFilePathForType("x"), "");
    EXPECT_TRUE(activate());
    EXPECT_EQ(server->requestCount(), 0u);
}

}  // namespace

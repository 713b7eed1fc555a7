// The navigation resource folder: seeding from the package, and the version check against a loopback
// update server and archive host, with archives made by Info-ZIP.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>

#include "browser/shell/UpdateServiceSettings.h"
#include "browser/startpage/LMPluginStartView.h"
#include "browser/startpage/WebsitesManager.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Singletons.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Application.h"
#include "tests/fakes/FakeUpdateServer.h"
#include "tests/support/KesuTest.h"

using namespace browser;
namespace fs = std::filesystem;

namespace {

using Files = std::vector<std::pair<std::string, std::string>>;

// Missing parent folders are created, so names such as "img/a.png" work. The temporary stream
// closes at the end of its statement, so the bytes are written out before the function returns.
void writeFile(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// A missing file reads as an empty string, so a comparison with expected text fails instead of
// throwing.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Takes a Value and not an int, so that a version can be written as a number or as text.
std::string versionPlist(const platform::Value& code) {
    auto data = platform::PropertyList::write(platform::Value::dictionary({{"versionCode", code}}),
                                              platform::PropertyList::Format::XML);
    return std::string(reinterpret_cast<const char*>(data->bytes()), data->length());
}

// A folder of the files, and an archive of its contents made by Info-ZIP's zip.
std::string zipOf(const fs::path& work, const std::string& name, const Files& files) {
    // The folder stays behind after the archive is made; one test below takes a file from
    // "good.d".
    fs::path folder = work / (name + ".d");
    fs::remove_all(folder);
    for (const auto& [file, bytes] : files) writeFile(folder / file, bytes);
    fs::path zip = work / (name + ".zip");
    // zip adds to an archive that already exists, so an old one would keep its former entries.
    fs::remove(zip);
    // Changing into the folder first makes the entry names relative to it, which puts
    // "navi_version.plist" at the top level of the archive.
    std::string command = "cd '" + folder.string() + "' && zip -q -r '" + zip.string() + "' .";
    EXPECT_EQ(std::system(command.c_str()), 0);
    return readFile(zip);
}

// Gives each test a cache folder whose "update2" is the resource folder, and counts the upgrade
// notifications.
class ResourcesTest : public KesuTest {
protected:
    void SetUp() override {
        KesuTest::SetUp();
        cache = fs::path(home()) / "plugins" / "LMPluginStartView";
        fs::create_directories(cache);
        LMPluginStartView::setCachePath(cache.string());
        folder = cache / "update2";
        // The fixture is registered as the owner so that TearDown can remove the observer; the
        // lambda captures `this` and must not outlive it.
        platform::NotificationCenter::defaultCenter()->addObserver(
            WebsitesManagerWebsitesUpgradedNotification, nullptr,
            [this](const platform::Notification&) { ++upgrades; }, this);
    }
    void TearDown() override {
        platform::NotificationCenter::defaultCenter()->removeObserversOwnedBy(this);
        // An empty path selects the program's own package again, so a test's small package does
        // not leak into the next test.
        platform::Bundle::setMainBundlePath("");
        KesuTest::TearDown();
    }
    // A package whose seed copy has the version and a file naming it.
    void usePackageWithSeed(int version) {
        fs::path package = fs::path(home()) / "package";
        fs::remove_all(package);
        // The version file makes the seed comparable with the installed folder, and "from.txt"
        // shows afterwards which of the two is in place.
        writeFile(package / "StartViewResources.bundle/copy/navi_version.plist", versionPlist(version));
        writeFile(package / "StartViewResources.bundle/copy/from.txt", "seed");
        platform::Bundle::setMainBundlePath(package.string());
    }
    // Rebuilds the folder from nothing, so files of an earlier case cannot remain. Without a
    // version it writes "from.txt" alone.
    void install(const std::optional<platform::Value>& version, const std::string& from) {
        fs::remove_all(folder);
        fs::create_directories(folder);
        if (version) writeFile(folder / "navi_version.plist", versionPlist(*version));
        writeFile(folder / "from.txt", from);
    }
    std::string from() const { return readFile(folder / "from.txt"); }
    // Lets one check run to its end and its notification arrive.
    void becomeActive() {
        auto manager = WebsitesManager::sharedInstance();
        platform::NotificationCenter::defaultCenter()->postNotificationName(
            platform::ApplicationDidBecomeActiveNotification);
        // The check goes on in the background, so the run loop has to turn until the manager
        // reports that it is done.
        ASSERT_TRUE(runUntil([&] { return !manager->isChecking(); }, 10));
        // The check may end before its notification is delivered, and the upgrade count would then
        // be read too early.
        advance(0);
    }
    // Entries beside "update2" other than it (left-over folders of failed or finished swaps).
    std::vector<std::string> strays() const {
        // The tests keep their own packages and archives outside the cache folder, so a name found
        // here was left by the manager.
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(cache))
            if (entry.path().filename() != "update2") names.push_back(entry.path().filename().string());
        return names;
    }

    fs::path cache, folder;
    int upgrades = 0;
};

// With a seed of version 5, an installed 4 is replaced while 5 and 6 stay. The text "5" counts as
// the number 5, and a folder without a version file is treated as out of date.
TEST_F(ResourcesTest, TheFolderIsSeededWhenMissingOrOlderThanThePackagesCopy) {
    struct Case {
        const char* what;
        std::optional<platform::Value> installed;  // nullopt: a folder without "navi_version.plist"
        bool folderExists;
        const char* expected;
    } cases[] = {
        {"no folder", std::nullopt, false, "seed"},
        {"same version", platform::Value(5), true, "installed"},
        {"same version as text", platform::Value("5"), true, "installed"},
        {"newer", platform::Value(6), true, "installed"},
        {"older", platform::Value(4), true, "seed"},
        {"no version file", std::nullopt, true, "seed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Seeding happens when the manager is created, so each case needs a new one. The cache
        // path is set again after the reset and before that creation.
        platform::Singletons::resetAll();
        LMPluginStartView::setCachePath(cache.string());
        usePackageWithSeed(5);
        fs::remove_all(folder);
        if (c.folderExists) install(c.installed, "installed");
        EXPECT_EQ(WebsitesManager::sharedInstance()->resourcePath(), folder.string());
        EXPECT_EQ(from(), c.expected);
        // Replacing the folder must leave no temporary or old copy beside it.
        EXPECT_TRUE(strays().empty());
    }
    // The program's own package holds a seed of every file the navigation page reads.
    platform::Bundle::setMainBundlePath("");
    platform::Singletons::resetAll();
    LMPluginStartView::setCachePath(cache.string());
    // The folder left by the last case holds version 5 and could keep the package's seed from
    // being copied, so it is removed.
    fs::remove_all(folder);
    WebsitesManager::sharedInstance();
    for (const char* file :
         {"navi_version.plist", "utility_websites.plist", "QuickLinkSections.plist", "utility_button_bg.png"})
        EXPECT_TRUE(fs::exists(folder / file)) << file;
}

// Adds the update server, which answers the version query, and a second host, which serves the
// archive. Each test starts with version 11 installed and an archive of version 12 at hand.
class ResourceCheckTest : public ResourcesTest {
protected:
    void SetUp() override {
        ResourcesTest::SetUp();
        server.emplace(UpdateServiceSettings::kDefaultSigningText,
                       UpdateServiceSettings::kDefaultSigningSuffix);
        // The server's address has to be in the defaults before a check reads it, or the query
        // would go elsewhere.
        platform::UserDefaults::standardUserDefaults()->setString(server->baseURL(), kUpdateServerURLKey);
        work = fs::path(home()) / "work";
        fs::create_directories(work);
        good =
            zipOf(work, "good",
                  {{"navi_version.plist", versionPlist(12)}, {"from.txt", "archive"}, {"img/a.png", "png"}});
        // Installed twice on purpose: creating the manager seeds the folder when the package's
        // copy is newer than 11, and the second call then puts 11 back.
        install(platform::Value(11), "installed");
        WebsitesManager::sharedInstance();
        install(platform::Value(11), "installed");
        // The handler runs on the host's own thread while tests change the response, so both sides
        // take the mutex, and the response is copied out under it.
        archives.route("/nav.zip", [this](const fakes::HTTPRequest&) {
            std::lock_guard<std::mutex> lock(mutex);
            return archive;
        });
    }
    void serve(fakes::HTTPResponse response) {
        std::lock_guard<std::mutex> lock(mutex);
        archive = std::move(response);
    }
    void TearDown() override {
        // The host is stopped first because its handler uses members of this fixture.
        archives.stop();
        server.reset();
        ResourcesTest::TearDown();
    }
    void answer(const std::string& reply) { server->setBody(kNavigationVersionXType, reply); }
    // The code is pasted into the JSON unquoted, so "12" gives a number and "\"12\"" gives a text.
    std::string reply(const std::string& code, const std::string& path = "/nav.zip") {
        return "[{\"vercode\": " + code + ", \"resource_url\": \"" + archives.url(path) + "\"}]";
    }
    std::optional<fakes::FakeUpdateServer> server;
    std::mutex mutex;
    fakes::HTTPResponse archive;
    fakes::FakeHTTPServer archives;
    fs::path work;
    std::string good;
};

// Runs one check per case and looks at three things: whether the archive was requested, whether
// the folder was replaced and whether an upgrade was announced. The server's number decides on the
// download, and what is installed afterwards comes from the archive: in the last case the server
// says 1 and the folder ends up at 12.
TEST_F(ResourceCheckTest, OnlyAStrictlyNewerWholeArchiveReplacesTheFolder) {
    std::string noise;
    // The first 251 bytes all differ (0, 138, 25 and so on) before the pattern repeats, so the
    // compressed data is long enough to be damaged in its middle.
    for (int i = 0; i < 40000; ++i) noise += static_cast<char>((i * 7919) % 251);
    std::string bad =
        zipOf(work, "bad",
              {{"navi_version.plist", versionPlist(12)}, {"from.txt", "archive"}, {"noise.bin", noise}});
    // Bytes in the middle of noise.bin's compressed data.
    std::size_t data = bad.find("noise.bin") + 200;
    // Inverting a byte is certain to change it, while the archive keeps its length and its
    // directory stays readable.
    for (std::size_t at = data; at < data + 16; ++at) bad[at] = static_cast<char>(~bad[at]);
    std::string incomplete =
        zipOf(work, "incomplete", {{"from.txt", "archive"}, {"utility_websites.plist", "x"}});
    // An entry that climbs out of the folder (Info-ZIP strips "../", so Python writes this one).
    fs::path climbing = work / "climbing.zip";
    // The archive also carries a version file with 12, so the entry "../x" is what it is refused
    // for.
    std::string script = "import zipfile\nz = zipfile.ZipFile('" + climbing.string() +
                         "', 'w')\nz.writestr('navi_version.plist', open('" +
                         (work / "good.d/navi_version.plist").string() +
                         "').read())\nz.writestr('../x', 'out')\nz.close()\n";
    writeFile(work / "climb.py", script);
    ASSERT_EQ(std::system(("python3 '" + (work / "climb.py").string() + "'").c_str()), 0);

    struct Case {
        const char* what;
        std::string reply;
        int status;
        std::string body;
        // Fetched but not replaced means that the archive was downloaded and then refused while
        // unpacking.
        bool fetched, replaced;
        std::optional<std::int64_t> version = 12;  // the installed version afterwards, when replaced
        bool installedVersionFile = true;          // false: the installed folder has no "navi_version.plist"
    } cases[] = {
        {"equal versions", reply("11"), 200, good, false, false},
        {"older on the server", reply("3"), 200, good, false, false},
        {"newer as text", reply("\"12\""), 200, good, true, true},
        {"several elements",
         reply("12").substr(0, reply("12").size() - 1) + ", {\"vercode\": 99, \"resource_url\": \"" +
             archives.url("/other.zip") + "\"}]",
         200, good, true, true},
        {"not JSON", "<html>busy</html>", 200, good, false, false},
        {"an empty array", "[]", 200, good, false, false},
        {"an object", "{\"vercode\": 12}", 200, good, false, false},
        {"no address", "[{\"vercode\": 12}]", 200, good, false, false},
        {"error status with a zip body", reply("12"), 500, good, true, true},
        {"not a zip", reply("12"), 200, "PK but not really an archive", true, false},
        {"truncated", reply("12"), 200, good.substr(0, good.size() / 2), true, false},
        {"damaged", reply("12"), 200, bad, true, false},
        {"entry leaving the folder", reply("12"), 200, readFile(climbing), true, false},
        {"without navi_version.plist", reply("12"), 200, incomplete, true, true, std::nullopt},
        {"installed folder without navi_version.plist", reply("1"), 200, good, true, true, 12, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The case before may have replaced the folder, so version 11, or a folder without a
        // version, is put back.
        install(c.installedVersionFile ? std::optional(platform::Value(11)) : std::nullopt, "installed");
        upgrades = 0;
        // The host's count runs on over all cases, so the difference is what belongs to this one.
        std::size_t before = archives.requestCount("/nav.zip");
        answer(c.reply);
        serve(fakes::HTTPResponse::text(c.status, c.body, "application/zip"));
        becomeActive();
        EXPECT_EQ(archives.requestCount("/nav.zip") - before, c.fetched ? 1u : 0u);
        EXPECT_EQ(from(), c.replaced ? "archive" : "installed");
        // The cases that keep their folder all started with version 11, so that number must still
        // be there.
        EXPECT_EQ(WebsitesManager::versionOfFolder(folder.string()), c.replaced ? c.version : 11);
        EXPECT_EQ(upgrades, c.replaced ? 1 : 0);
        // The archive without a version file has no image either, so this is checked just where
        // the good archive was installed.
        if (c.replaced && c.version) {
            EXPECT_EQ(readFile(folder / "img/a.png"), "png");
        }
        EXPECT_TRUE(strays().empty());
        // "../x" would land in the cache folder if the archive were unpacked in a folder directly
        // inside it, and one level higher if it were unpacked in the cache folder itself.
        EXPECT_FALSE(fs::exists(cache / "x"));
        EXPECT_FALSE(fs::exists(cache.parent_path() / "x"));
    }
    // With several elements in the reply the first one counts, so the address given with version
    // 99 is not requested.
    EXPECT_EQ(archives.requestCount("/other.zip"), 0u);
}

TEST_F(ResourceCheckTest, ABecameActiveDuringACheckIsSkipped) {
    answer(reply("12"));
    auto slow = fakes::HTTPResponse::text(200, good, "application/zip");
    // The delay keeps the first check open while the second notification is posted.
    slow.delay = 0.5;
    serve(slow);
    auto manager = WebsitesManager::sharedInstance();
    auto center = platform::NotificationCenter::defaultCenter();
    center->postNotificationName(platform::ApplicationDidBecomeActiveNotification);
    // Posted without letting the run loop turn in between, so the first check cannot have
    // finished.
    center->postNotificationName(platform::ApplicationDidBecomeActiveNotification);
    ASSERT_TRUE(runUntil([&] { return !manager->isChecking(); }, 10));
    advance(0);
    EXPECT_EQ(server->requestCount(kNavigationVersionXType), 1u);
    EXPECT_EQ(archives.requestCount("/nav.zip"), 1u);
    EXPECT_EQ(upgrades, 1);
    EXPECT_EQ(from(), "archive");
    // The next becoming active checks again and finds nothing newer.
    becomeActive();
    // The skipped notification does not block later checks. The folder now holds 12, the server
    // still offers 12, and so the archive is not requested a second time.
    EXPECT_EQ(server->requestCount(kNavigationVersionXType), 2u);
    EXPECT_EQ(archives.requestCount("/nav.zip"), 1u);
}

TEST_F(ResourceCheckTest, ARejectedVersionQueryChangesNothing) {
    answer(reply("12"));
    serve(fakes::HTTPResponse::text(200, good, "application/zip"));
    // Every request is refused, so a repeated query would fail as well. Without this the reply
    // would lead to an installation, as 12 is newer than 11.
    server->rejectNextRequests(SIZE_MAX);
    becomeActive();
    EXPECT_EQ(archives.requestCount("/nav.zip"), 0u);
    EXPECT_EQ(from(), "installed");
}

TEST_F(ResourceCheckTest, AReaderDuringTheSwapsMeetsOneWholeFolderOrTheOther) {
    // A reader on the main thread, like the navigation page, keeps reading two files of the folder while
    // three newer archives are installed one after the other.
    install(platform::Value(11), "installed");
    // Both files of a folder carry the same text, so two different texts in one read mean a
    // mixture of two versions.
    writeFile(folder / "twin.txt", "installed");
    bool stop = false;
    int reads = 0, broken = 0;
    // Each read opens the folder once and reads both files through it.
    std::function<void()> readOnce = [&] {
        if (stop) return;
        // The descriptor stays with the folder it opened even if that folder is renamed meanwhile,
        // so both files come from the same one.
        int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
        auto read = [dir](const char* name) {
            int fd = ::openat(dir, name, O_RDONLY);
            if (fd < 0) return std::string();
            char buffer[64];
            ssize_t n = ::read(fd, buffer, sizeof buffer);
            ::close(fd);
            return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
        };
        std::string a = dir < 0 ? "" : read("from.txt"), b = dir < 0 ? "" : read("twin.txt");
        if (dir >= 0) ::close(dir);
        // A missing folder or file gives an empty text and counts as broken too, so a gap between
        // removing the old folder and placing the new one would be noticed.
        if (a.empty() || a != b) ++broken;
        ++reads;
        // Posts itself again, so reads keep taking turns with the other work on the main thread
        // while a check runs.
        platform::RunLoop::main().post(readOnce);
    };
    platform::RunLoop::main().post(readOnce);
    // Each version is higher than the one just installed, so all three pass the check for a newer
    // one.
    for (int version = 12; version <= 14; ++version) {
        std::string tag = "v" + std::to_string(version);
        answer(reply(std::to_string(version)));
        serve(fakes::HTTPResponse::text(
            200,
            zipOf(work, tag,
                  {{"navi_version.plist", versionPlist(version)}, {"from.txt", tag}, {"twin.txt", tag}}),
            "application/zip"));
        becomeActive();
        EXPECT_EQ(from(), tag);
    }
    stop = true;
    // Runs the read that is still queued. It refers to local variables of this test, so it has to
    // come to its end before they go away.
    advance(0);
    // Without a single read the zero below would prove nothing.
    EXPECT_GT(reads, 0);
    EXPECT_EQ(broken, 0);
    EXPECT_EQ(upgrades, 3);
    EXPECT_TRUE(strays().empty());
}

}  // namespace

// The utility classes: text tests, digests, system facts, the stores and the downloader.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "browser/shell/utilities/CommonUtility.h"
#include "browser/shell/utilities/FileDownloadManager.h"
#include "browser/shell/utilities/GlobalDictionary.h"
#include "browser/shell/utilities/InternetConnection.h"
#include "browser/shell/utilities/LMConfiguration.h"
#include "browser/shell/utilities/LMNSURL.h"
#include "browser/shell/utilities/SysUtils.h"
#include "browser/shell/utilities/Tools.h"
#include "browser/shell/utilities/URLServiceRequest.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/URLError.h"
#include "platform/ui/Device.h"
#include "tests/fakes/FakeHTTPServer.h"
#include "tests/support/KesuTest.h"

using namespace browser;

namespace {

// Checks the shell's helpers in two ways. The static helpers are fed tables of inputs and compared
// with fixed answers, while the stores, the downloader and the service request are run as live
// objects on a KesuTest fixture, with their files under home(). The asynchronous tests make the
// fixture itself the delegate, start a transfer and wait in runUntil until a callback has changed
// one of the fixture's fields. The stores and the network status are shared by the whole process,
// so the order of the steps inside those tests matters.
TEST(CommonUtilityTest, IsUrl) {
    struct Case {
        const char* text;
        bool expected;
    };
    for (Case c : {Case{"example.com", true}, Case{"see www.example.org/page for more", true},
                   Case{"WWW.EXAMPLE.COM", true}, Case{"server 192.168.1.20 is up", true},
                   Case{"news.commercial", true},  // an ending only has to begin the rest
                   Case{"例子.cn", true}, Case{"hello", false}, Case{"1.2.3", false},
                   Case{"hello.world", false}, Case{"0.1.2.3", false}, Case{"", false}}) {
        // The loop shares one expectation, so the trace adds the input text to a failure; without
        // it the failing row could not be told.
        SCOPED_TRACE(c.text);
        EXPECT_EQ(CommonUtility::isUrl(std::string(c.text)), c.expected);
    }
    // An absent string is a different input from the empty one in the table, and the const char*
    // column cannot express it.
    EXPECT_FALSE(CommonUtility::isUrl(std::nullopt));
}

TEST(CommonUtilityTest, IsEmailAndMainUrl) {
    struct Case {
        const char* text;
        bool expected;
    };
    // Both halves of the rule are tried: "user@localhost" has the at sign but no dot in its
    // domain, "no at sign.com" has the dot but no at sign.
    for (Case c : {Case{"first.last@mail-host.example.com", true}, Case{"a+b@x.io", true},
                   Case{"user@localhost", false}, Case{"no at sign.com", false}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(CommonUtility::isEmail(std::string(c.text)), c.expected);
    }
    EXPECT_FALSE(CommonUtility::isEmail(std::nullopt));

    // The result ends before the first slash after "://", so path and query are dropped and no
    // trailing slash is kept. With no path the whole text comes back, and without a scheme there
    // is no result at all, not an empty string.
    EXPECT_EQ(CommonUtility::fetchMainUrlStr(std::string("http://host.example/a/b?c")),
              "http://host.example");
    EXPECT_EQ(CommonUtility::fetchMainUrlStr(std::string("http://host.example")), "http://host.example");
    EXPECT_EQ(CommonUtility::fetchMainUrlStr(std::string("host.example/a")), std::nullopt);
    EXPECT_EQ(CommonUtility::fetchMainUrlStr(std::nullopt), std::nullopt);
}

TEST(CommonUtilityTest, NetworkErrorMessageKeys) {
    struct Case {
        int code;
        const char* key;
    };
    // Five codes have a key of their own; -1200 stands for the others and falls back to the common
    // key.
    for (Case c :
         {Case{-1009, "KSNetworkMessage_kCFURLErrorNotConnectedToInternet"},
          Case{-1005, "KSNetworkMessage_kCFURLErrorNetworkConnectionLost"},
          Case{-1004, "KSNetworkMessage_kCFURLErrorCannotConnectToHost"},
          Case{-1003, "KSNetworkMessage_kCFURLErrorCannotFindHost"},
          Case{-1001, "KSNetworkMessage_kCFURLErrorTimedOut"}, Case{-1200, "KSNetworkMessage_Common"}}) {
        EXPECT_EQ(CommonUtility::messageKeyForNetworkErrorCode(c.code), c.key);
    }
    // Only the presence of a text is checked, not its wording, so a changed message does not break
    // the test.
    platform::Error error;
    error.code = -1001;
    EXPECT_FALSE(CommonUtility::messageForNetworkError(error).empty());
}

TEST(ToolsTest, DigestLetterCases) {
    EXPECT_EQ(Tools::MD5Encode(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(Tools::MD5Encode("abc"), "900150983cd24fb0d6963f7d28e17f72");
    // The length 7 is passed because a plain literal would end at the zero byte while the string
    // is built. The string version still gives the digest of "abc", so it reads only up to that
    // byte; the Data version below takes in all seven bytes and gives another digest.
    EXPECT_EQ(Tools::MD5Encode(std::string("abc\0def", 7)), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(Tools::MD5EncodeNSData(platform::Data::fromString(std::string("abc\0def", 7))),
              "a5e4d5963ae44c1f4bfb37b1a3d55a3c");
}

TEST(SysUtilsTest, SystemVersionAsAnInteger) {
    struct Case {
        const char* version;
        int expected;
    };
    for (Case c :
         {Case{"6.1", 60100}, Case{"5.1.1", 50101}, Case{"4.3.5.1", 40305}, Case{"7", 70000}, Case{"", 0}}) {
        SCOPED_TRACE(c.version);
        EXPECT_EQ(SysUtils::systemVersionAsInteger(c.version), c.expected);
    }
}

// A separate name is needed because SysUtilsTest is already used by a plain TEST, and GoogleTest
// does not allow TEST and TEST_F in one suite.
class SysUtilsFilesTest : public KesuTest {};

TEST_F(SysUtilsFilesTest, PlatformAndDiskSpaceFromFstab) {
    platform::Device::currentDevice()->setMachine("iPad3,1");
    EXPECT_TRUE(SysUtils::isIpadOS());
    EXPECT_TRUE(SysUtils::isNewIPAD());
    EXPECT_FALSE(SysUtils::isIPAD1());
    EXPECT_EQ(SysUtils::getSysInfoByName("hw.machine"), "iPad3,1");

    // Mount points of three characters or fewer are not counted.
    std::string fstab = home() + "/fstab";
    // Of the three lines only the second adds to the total: "/" is too short a mount point, and
    // "bad" has no mount point field and must be passed over. The total is then the size of one
    // file system and can be compared with it directly.
    std::ofstream(fstab) << "rootfs / ext4 rw 0 0\nhomefs " << home() << " ext4 rw 0 0\nbad\n";
    SysUtils::setFstabPath(fstab);
    _tagDiskInfo info = SysUtils::systemDiskInfo();
    auto fs = platform::FileManager::defaultManager()->attributesOfFileSystemForPath(home());
    ASSERT_TRUE(fs);
    EXPECT_EQ(info.totalSpace, fs->size);
    // Free space can change between two calls, so it is only required to be above zero, while the
    // total must match exactly.
    EXPECT_GT(info.freeSpace, 0u);
    // A table that cannot be opened gives a total of zero rather than an error.
    SysUtils::setFstabPath(home() + "/missing");
    EXPECT_EQ(SysUtils::systemDiskInfo().totalSpace, 0u);
    EXPECT_GT(SysUtils::getMemSize(), 0);
}

TEST_F(SysUtilsFilesTest, MediaInventory) {
    // The song lies one folder below the root, so it is found only if the search goes down into
    // subfolders.
    std::string music = home() + "/Music/";
    std::filesystem::create_directories(music + "album");
    std::ofstream(music + "album/a.mp3") << "12345";
    // The picture rule looks at fixed places of the whole path, so the pictures live under a short root
    // where a file's path can be shorter than 34 characters or have its 34th character at a name's start.
    char root[] = "/tmp/svXXXXXX";
    // mkdtemp writes the chosen name over the X characters, so it needs a writable array and not a
    // literal.
    ASSERT_TRUE(mkdtemp(root));
    const std::string pictures = std::string(root) + "/";
    // The root with its slash is 14 characters long, so 33 - 14 - 1 = 18 letters and a closing
    // slash bring the folder to 33. A file name in it then starts exactly at the 34th character.
    const std::string deep = pictures + std::string(33 - pictures.size() - 1, 'p') + "/";
    ASSERT_EQ(deep.size(), 33u);
    std::filesystem::create_directories(deep);
    std::ofstream(pictures + "a.JPG") << "1";  // shorter than 34: skipped
    std::ofstream(deep + ".x.JPG") << "12";    // 34th character ".": skipped
    std::ofstream(deep + "IMG_0001.JPG") << "123";
    std::ofstream(deep + "IMG_0002.mov") << "1234567";
    SysUtils::setMediaRoots(music, pictures);
    // The inventory must be taken before the folder is removed. The folder lies outside home(), so
    // the test deletes it itself.
    platform::Value info = SysUtils::getKindOfFileInfo();
    std::filesystem::remove_all(root);
    EXPECT_EQ(info["MCOUNT"].integerValue(), 1);
    EXPECT_EQ(info["MSIZE"].integerValue(), 5);
    // Only IMG_0001.JPG counts, with its 3 bytes. If the two skipped pictures were let in, the
    // count would be 3 and the size 1 + 2 + 3 = 6.
    EXPECT_EQ(info["PCOUNT"].integerValue(), 1);
    EXPECT_EQ(info["PSIZE"].integerValue(), 3);
    EXPECT_EQ(info["VCOUNT"].integerValue(), 1);
    EXPECT_EQ(info["VSIZE"].integerValue(), 7);
    EXPECT_TRUE(info.contains("APPCOUNT"));
}

class StoresTest : public KesuTest {};

TEST_F(StoresTest, ConfigurationWritesThroughAndFollowsTheLastFile) {
    std::string folder = home() + "/conf";
    std::filesystem::create_directories(folder);
    auto config = LMConfiguration::sharedInstance("WizardConfig", folder);
    // The largest 32-bit integer stands for a missing key, so a stored 0 can still be told from no
    // value.
    EXPECT_EQ(config->intForKey("missing"), 2147483647);
    EXPECT_FALSE(config->hasKey("wizard1.0"));
    config->setInt(1, "wizard1.0");
    config->setObject(platform::Value("on"), "mode");
    // The file is read directly, not through the shared object, to prove that the setters have
    // already written it.
    auto onDisk = platform::PropertyList::readFile(folder + "/WizardConfig");
    ASSERT_TRUE(onDisk);
    EXPECT_EQ((*onDisk)["wizard1.0"].integerValue(), 1);
    config->removeObjectForKey("mode");
    EXPECT_FALSE(platform::PropertyList::readFile(folder + "/WizardConfig")->contains("mode"));
    // The text is searched rather than compared, so whatever else the log keeps around the message
    // does not matter.
    config->log("first");
    EXPECT_NE(config->objectForKey("Log").stringValue().find("first"), std::string::npos);

    // Emptying changes memory only; the shared object re-reads the file of the last call.
    config->empty();
    EXPECT_FALSE(config->hasKey("wizard1.0"));
    auto other = LMConfiguration::sharedInstance("Other.plist", folder);
    // Both pointers are the same object, so asking for another file also changes what the earlier
    // holder, config, sees.
    EXPECT_EQ(other, config);
    EXPECT_FALSE(other->hasKey("wizard1.0"));
    other = LMConfiguration::sharedInstance("WizardConfig", folder);
    // The value 1 returns from disk: empty() did not write, so the file still held it.
    EXPECT_EQ(other->intForKey("wizard1.0"), 1);
}

TEST_F(StoresTest, GlobalDictionaryKeepsSharedObjectsByKey) {
    GlobalDictionary::setObject(std::make_shared<std::string>("reader"), "k");
    ASSERT_TRUE(GlobalDictionary::objectForKey<std::string>("k"));
    // The key alone does not decide a lookup: asking for "k" with a type other than the stored one
    // gives null instead of a wrongly typed pointer.
    EXPECT_EQ(*GlobalDictionary::objectForKey<std::string>("k"), "reader");
    EXPECT_EQ(GlobalDictionary::objectForKey<int>("k"), nullptr);  // another type
    GlobalDictionary::removeObjectForKey("k");
    EXPECT_EQ(GlobalDictionary::objectForKey<std::string>("k"), nullptr);
    GlobalDictionary::setObject(std::make_shared<int>(1), "a");
    GlobalDictionary::removeAllObjects();
    EXPECT_EQ(GlobalDictionary::instance()->count(), 0u);
}

TEST_F(StoresTest, ReachabilityAndUrls) {
    // The status is set by hand so that each case is fixed: 1 is reported for the mobile network
    // and 2 for WiFi.
    platform::Reachability::setNetworkStatus(platform::ReachableViaWWAN);
    EXPECT_EQ(InternetConnection::netWorkStatus(), 1);
    platform::Reachability::setNetworkStatus(platform::NotReachable);
    EXPECT_FALSE(InternetConnection::netWorkAvailable());
    EXPECT_FALSE(Tools::isLocalNetWorkAvailable());
    platform::Reachability::setNetworkStatus(platform::ReachableViaWiFi);
    EXPECT_EQ(InternetConnection::netWorkStatus(), 2);

    EXPECT_FALSE(LMNSURL::URLWithString(""));
    // A space in the host makes the text unusable as an address, and the result is null, just as
    // for empty text.
    EXPECT_FALSE(LMNSURL::URLWithString("http://a b/"));
    auto url = LMNSURL::URLWithString("http://example.com/x");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->source(), 0);
    url->setSource(3);
    EXPECT_EQ(url->source(), 3);
    EXPECT_EQ(url->host(), "example.com");
}

// The callback comes for a finished transfer, a refused name and a failed one alike. The counter
// therefore only tells that a download has ended; whether it worked is read from the disk.
class DownloadTest : public KesuTest, public FileDownloadManagerDelegate {
protected:
    void downloadFinished(FileDownloadManager&) override { ++finished; }
    int finished = 0;
};

TEST_F(DownloadTest, DownloadsIntoTheFolderAndKeepsNoFileForAFailure) {
    fakes::FakeHTTPServer server;
    server.route("/file", fakes::HTTPResponse::text(200, "contents"));
    server.route("/missing", fakes::HTTPResponse::text(404, "no"));
    // The deleter does nothing because GoogleTest owns the fixture; an ordinary shared_ptr would
    // delete it a second time.
    auto self = std::shared_ptr<FileDownloadManagerDelegate>(this, [](FileDownloadManagerDelegate*) {});
    auto manager = FileDownloadManager::create();
    manager->setDelegate(self);

    manager->downloadFileName("a.txt", server.url("/file"));
    EXPECT_EQ(finished, 1);  // no folder: ends at once
    manager->setDownloadPath(home());
    // A name that climbs out of the folder is refused before any transfer, so the count rises
    // without waiting.
    manager->downloadFileName("../escape.txt", server.url("/file"));
    EXPECT_EQ(finished, 2);

    manager->downloadFileName("a.txt", server.url("/file"));
    // The counter is never reset, so each wait names the next total: 3 here, 4 for the missing
    // file.
    ASSERT_TRUE(runUntil([&] { return finished == 3; }, 10));
    auto data = platform::FileManager::contentsAtPath(home() + "/a.txt");
    ASSERT_TRUE(data);
    EXPECT_EQ(data->toString(), "contents");

    // The 404 reply arrives whole with the body "no", so the status has to be looked at. Neither
    // the final name nor the one ending in ".download" may remain.
    manager->downloadFileName("b.txt", server.url("/missing"));
    ASSERT_TRUE(runUntil([&] { return finished == 4; }, 10));
    EXPECT_FALSE(std::filesystem::exists(home() + "/b.txt"));
    EXPECT_FALSE(std::filesystem::exists(home() + "/b.txt.download"));
}

// A service request as the subclasses use the base: the reply text is the result.
class TextRequest : public URLServiceRequest {
public:
    void fetch(const std::string& url) { startRequest(platform::URLRequest(url)); }
    // The base class handles the end of the load first. The bytes are then passed on as text, and
    // the buffer is emptied last, since the delegate's value is made from it and the same object
    // may run again.
    void connectionDidFinishLoading(platform::URLConnection& connection) override {
        URLServiceRequest::connectionDidFinishLoading(connection);
        if (auto d = delegate())
            d->urlServiceRequestDidReceiveInfo(*this, platform::Value(data().toString()));
        data() = platform::Data();
    }
};

class ServiceRequestTest : public KesuTest, public URLServiceRequestDelegate {
protected:
    void urlServiceRequestDidReceiveInfo(URLServiceRequest&, const platform::Value& info) override {
        received = info.stringValue();
    }
    void urlServiceRequestDidFailWithInfo(URLServiceRequest&, const platform::Value& info) override {
        failure = info.stringValue();
        failed = true;
    }
    // The failure has a flag besides its text, so the wait ends even if the description is empty,
    // and the check after it can then report that.
    std::string received, failure;
    bool failed = false;
};

TEST_F(ServiceRequestTest, CollectsTheReplyAndReportsFailures) {
    fakes::FakeHTTPServer server;
    server.route("/info", fakes::HTTPResponse::text(200, "channel list"));
    auto self = std::shared_ptr<URLServiceRequestDelegate>(this, [](URLServiceRequestDelegate*) {});
    auto request = std::make_shared<TextRequest>();
    request->setDelegate(self);
    request->fetch(server.url("/info"));
    EXPECT_TRUE(request->isRunning());
    ASSERT_TRUE(runUntil([&] { return !received.empty(); }, 10));
    EXPECT_EQ(received, "channel list");
    EXPECT_FALSE(request->isRunning());

    // The same object runs again; a reply cut short reaches the delegate as a description.
    fakes::HTTPResponse cut = fakes::HTTPResponse::text(200, std::string(1000, 'x'));
    // The body has 1000 characters but the connection closes after 10 bytes, so the load begins
    // normally and breaks off midway.
    cut.closeAfterBodyBytes = 10;
    server.route("/cut", cut);
    request->fetch(server.url("/cut"));
    ASSERT_TRUE(runUntil([&] { return failed; }, 10));
    EXPECT_FALSE(failure.empty());
    EXPECT_FALSE(request->isRunning());
}

}  // namespace

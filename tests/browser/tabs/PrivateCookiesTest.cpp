// Private browsing and cookie jars: private pages never see the normal cookies (a server on loopback
// checks what it gets), each mode gets its own cookies back, the private jar stays off the disk, private
// cookies end with private mode even when the normal jar is damaged or gone, and the mode starts from the
// marker file.
#include <gtest/gtest.h>

#include <functional>

#include "browser/shell/LMHelper.h"
#include "browser/tabs/LMCookiesManager.h"
#include "browser/tabs/LMIncognitoManager.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/HTTPCookie.h"
#include "platform/foundation/HTTPCookieStorage.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Singletons.h"
#include "tests/browser/tabs/BrowserFixture.h"
#include "tests/fakes/FakeHTTPServer.h"

using namespace browser;

namespace {

platform::HTTPCookie cookie(const std::string& name, const std::string& value) {
    return *platform::HTTPCookie::cookieWithProperties(platform::Value::dictionary(
        {{platform::HTTPCookie::NameKey, platform::Value(name)},
         {platform::HTTPCookie::ValueKey, platform::Value(value)},
         {platform::HTTPCookie::DomainKey, platform::Value("127.0.0.1")},
         {platform::HTTPCookie::PathKey, platform::Value("/")}}));
}

// Reads the shared store anew at each call. The tests that compare names expect one cookie at
// most, so the order in which the store lists them does not matter.
std::vector<std::string> storedNames() {
    std::vector<std::string> names;
    for (const auto& c : platform::HTTPCookieStorage::sharedHTTPCookieStorage()->cookies()) names.push_back(c.name());
    return names;
}

class PrivateCookiesTest : public BrowserFixture {
protected:
    void SetUp() override {
        BrowserFixture::SetUp();
        server.route("/set", [](const fakes::HTTPRequest&) {
            fakes::HTTPResponse r = fakes::HTTPResponse::text(
                200, "<html><head><title>set</title></head><body>s</body></html>", "text/html; charset=utf-8");
            // Max-Age makes this a lasting cookie of one hour, and Path=/ has it sent to "/echo"
            // as well as to "/set".
            r.headers.push_back({"Set-Cookie", "session=normal; Path=/; Max-Age=3600"});
            return r;
        });
        // The page's title is the Cookie header the server got.
        server.route("/echo", [](const fakes::HTTPRequest& request) {
            // The brackets keep the title from being empty when no cookie was sent: "[]" means a
            // request without cookies, while an empty title means that the page is not there yet,
            // which load() has to tell apart.
            return fakes::HTTPResponse::text(
                200, "<html><head><title>[" + request.header("Cookie") + "]</title></head><body>e</body></html>",
                "text/html; charset=utf-8");
        });
        openWindow();
    }
    std::shared_ptr<LMWeb> load(const std::string& path) {
        auto web = LMWebHost::sharedInstance()->openNewWeb(*platform::URL::URLWithString(server.url(path)), true);
        // A new page may show its address as its title at first, so a title starting with 'h' does
        // not count as loaded. The served titles start with 's' or '['; a page titled with an 'h'
        // would run into the time limit here.
        EXPECT_TRUE(runUntil([&] { return !web->title().empty() && web->title().front() != 'h'; }, 10));
        // The expectations do not stop the test: after a timeout the page is still returned, and
        // the caller's title check fails too.
        EXPECT_TRUE(waitForLoad(web));
        return web;
    }
    fakes::FakeHTTPServer server;
};

TEST_F(PrivateCookiesTest, PrivatePagesDoNotSendTheNormalCookiesWhichComeBackAfterwards) {
    load("/set");
    // Shows that the cookie is stored and sent in normal mode. Without this step the "[]" below
    // would prove nothing.
    EXPECT_EQ(load("/echo")->title(), "[session=normal]");

    auto incognito = LMIncognitoManager::sharedInstance();
    incognito->setIncognito(true);
    EXPECT_EQ(load("/echo")->title(), "[]");
    // The server's answer covers what was sent, this one what is stored: the normal cookies are
    // out of the shared store, not merely held back from requests.
    EXPECT_TRUE(storedNames().empty());

    incognito->setIncognito(false);
    EXPECT_EQ(load("/echo")->title(), "[session=normal]");
    EXPECT_FALSE(platform::FileManager::defaultManager()->fileExistsAtPath(LMWebHost::cookieJarPath(true)));
}

TEST_F(PrivateCookiesTest, EachModeGetsItsOwnJarBackAndThePrivateJarNeverReachesTheDisk) {
    auto storage = platform::HTTPCookieStorage::sharedHTTPCookieStorage();
    auto incognito = LMIncognitoManager::sharedInstance();
    // The result is dropped: the call makes sure that the host exists before the mode changes,
    // whatever the window has created by then.
    LMWebHost::sharedInstance();
    storage->setCookie(cookie("normal", "1"));
    incognito->setIncognito(true);
    EXPECT_TRUE(storedNames().empty());
    // Both modes write to the same shared store. What keeps them apart is the exchange of its
    // contents at each change of mode.
    storage->setCookie(cookie("private", "2"));
    incognito->setIncognito(false);
    EXPECT_EQ(storedNames(), std::vector<std::string>{"normal"});
    // The second visit to private mode finds the private cookie again although its jar file is not
    // written, so leaving the mode must keep the private jar elsewhere than in that file.
    incognito->setIncognito(true);
    EXPECT_EQ(storedNames(), std::vector<std::string>{"private"});
    incognito->setIncognito(false);
    EXPECT_EQ(storedNames(), std::vector<std::string>{"normal"});
    // The normal jar's file shows that jars do get saved, which gives the missing private file
    // below its meaning.
    EXPECT_TRUE(platform::FileManager::defaultManager()->fileExistsAtPath(LMWebHost::cookieJarPath(false)));
    EXPECT_FALSE(platform::FileManager::defaultManager()->fileExistsAtPath(LMWebHost::cookieJarPath(true)));
}

TEST_F(PrivateCookiesTest, SettingTheSameModeAgainIsAnnouncedAndKeepsTheCookies) {
    auto storage = platform::HTTPCookieStorage::sharedHTTPCookieStorage();
    LMWebHost::sharedInstance();
    storage->setCookie(cookie("normal", "1"));
    std::vector<bool> previous;
    // The block writes to the local vector by reference, so the observer has to be removed before
    // the test returns. Passing this as the owner is what lets removeObserversOwnedBy find it.
    platform::NotificationCenter::defaultCenter()->addObserver(
        LMPrivacyModeChangedNotification, nullptr,
        [&](const platform::Notification& n) { previous.push_back(n.userInfo[LMPrivacyModeLastIncognitoModeKey].boolValue()); },
        this);
    // The mode is already normal. One entry of false means exactly one announcement, with normal
    // as the mode before it, and the exchange of a jar with itself must not lose the cookie.
    LMIncognitoManager::sharedInstance()->setIncognito(false);
    EXPECT_EQ(previous, std::vector<bool>{false});
    EXPECT_EQ(storedNames(), std::vector<std::string>{"normal"});
    platform::NotificationCenter::defaultCenter()->removeObserversOwnedBy(this);
}

TEST_F(PrivateCookiesTest, AJarThatDoesNotReadBackLeavesTheStoreEmpty) {
    auto storage = platform::HTTPCookieStorage::sharedHTTPCookieStorage();
    // The store needs a cookie beforehand, so that the empty store below shows that a failed
    // restore clears it and does not just leave it alone.
    storage->setCookie(cookie("other", "1"));
    EXPECT_FALSE(LMCookiesManager::sharedInstance()->restoreCookies(platform::Data::fromString("not an archive")));
    EXPECT_TRUE(storedNames().empty());
}

// However the normal jar is found when private mode ends, no private cookie reaches a normal page.
TEST_F(PrivateCookiesTest, NoPrivateCookieOutlivesPrivateModeWhateverTheNormalJar) {
    struct Case {
        const char* name;
        // Gets the path of the normal jar's file and brings that file into the state of the case.
        std::function<void(const std::string& path)> spoil;
    };
    const Case cases[] = {
        {"damaged", [](const std::string& path) { platform::FileManager::writeToFile(platform::Data::fromString("damaged"), path, true); }},
        {"empty", [](const std::string& path) { platform::FileManager::writeToFile(platform::Data(), path, true); }},
        {"missing", [](const std::string& path) { platform::FileManager::defaultManager()->removeItemAtPath(path); }},
    };
    auto storage = platform::HTTPCookieStorage::sharedHTTPCookieStorage();
    auto incognito = LMIncognitoManager::sharedInstance();
    LMWebHost::sharedInstance();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        incognito->setIncognito(true);
        // Done while private mode is on, so that the spoiled file is what the switch back to
        // normal mode finds. Each round ends in normal mode, where the next one starts.
        c.spoil(LMWebHost::cookieJarPath(false));
        storage->setCookie(cookie("private", "2"));
        incognito->setIncognito(false);
        // An unreadable normal jar has to end in an empty store. Keeping the current contents as a
        // fallback would carry the private cookie over.
        EXPECT_TRUE(storedNames().empty());
        EXPECT_EQ(load("/echo")->title(), "[]");
    }
}

TEST_F(PrivateCookiesTest, TheMarkerFileStartsTheBrowserInPrivateModeAndAnOldPrivateJarIsDeleted) {
    // Managers are built directly here, not through sharedInstance(), because the marker is looked
    // up when one is created.
    EXPECT_FALSE(LMIncognitoManager().incognito());
    auto fm = platform::FileManager::defaultManager();
    // The file is empty: that it exists is enough, its contents do not count.
    fm->createFileAtPath(LMIncognitoManager::getTagTabsModeFilePath(), platform::Data());
    EXPECT_TRUE(LMIncognitoManager().incognito());

    platform::FileManager::writeToFile(platform::Data::fromString("old"), LMWebHost::cookieJarPath(true), true);
    // Dropping the singletons imitates a new start: the next sharedInstance() builds the host
    // again, and that must delete the old private jar even though the marker file is still there.
    platform::Singletons::resetAll();
    LMWebHost::sharedInstance();
    EXPECT_FALSE(fm->fileExistsAtPath(LMWebHost::cookieJarPath(true)));
}

}  // namespace

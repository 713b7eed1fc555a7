// The browser's commands: typed addresses, search addresses from the search site's cookies, the tag
// dispatch, the page menu and the add-bookmark form's answers.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

#include "platform/foundation/HTTPCookie.h"
#include "platform/foundation/HTTPCookieStorage.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/TextField.h"
#include "tests/fakes/FakeHTTPServer.h"
#include "tests/vexo/browser/BrowserTestSupport.h"
#include "vexo/browser/VXBroserDownloadViewController.h"
#include "vexo/browser/SSAddressTextField.h"
#include "vexo/foundation/VXPreferencesSetup.h"
#include "vexo/member/VXToastCenter.h"
#include "vexo/netmodule/VXDownloadModel.h"
#include "vexo/versioninfo/VXInnerVersionInfoViewController.h"

using namespace vexo;
using fakes::FakeHTTPServer;
using fakes::HTTPResponse;

namespace {

class BrowserCommandsTest : public BrowserPageFixture {
protected:
    void setSearchCookie(const std::string& name, const std::string& value) {
        auto cookie = platform::HTTPCookie::cookieWithProperties(
            platform::Value::dictionary({{"Name", platform::Value(name)},
                                         {"Value", platform::Value(value)},
                                         {"Domain", platform::Value("127.0.0.1")},
                                         {"Path", platform::Value("/")}}));
        ASSERT_TRUE(cookie);
        platform::HTTPCookieStorage::sharedHTTPCookieStorage()->setCookie(*cookie);
    }
    // Empties the shared cookie store, so that a case does not see the cookies of the case before
    // it.
    void clearCookies() {
        auto store = platform::HTTPCookieStorage::sharedHTTPCookieStorage();
        for (const auto& c : store->cookies()) store->deleteCookie(c);
    }
    // Types into the address field and presses return.
    void typeAddress(RecordingBrowser& browser, const std::string& text) {
        auto field = browser.barItems()->addressTextField();
        ASSERT_TRUE(field);
        field->setText(text);
        // Calls the field's delegate method directly, which is the path the return key takes.
        browser.textFieldShouldReturn(*field);
    }
};

// Records what each tag reaches.
class TagBrowser : public RecordingBrowser {
public:
    // The overrides note their name and do not call the base class, so the real actions do not
    // run. Download, setup, leaving the search bar and ending the program are not overridden; the
    // tests watch those by their effects.
    std::vector<std::string> calls;
    void webViewGoBack() override { calls.push_back("back"); }
    void webViewGoForward() override { calls.push_back("forward"); }
    void showBookmarks() override { calls.push_back("bookmarks"); }
    void webViewReload() override { calls.push_back("reload"); }
    void webViewStop() override { calls.push_back("stop"); }
    void showActionSheet() override { calls.push_back("sheet"); }
    void showAddBookmark() override { calls.push_back("add"); }
    void dissMoreButton() override { calls.push_back("dissMore"); }
    void goHome() override { calls.push_back("home"); }
    void showMoreButtons() override { calls.push_back("more"); }
    void lockPortrait() override { calls.push_back("lock"); }
    void vipLogin() override { calls.push_back("vip"); }
};

}  // namespace

TEST_F(BrowserCommandsTest, TypedInputGetsItsPrefixPlaysKnownRecordsAndOffersWhatMakesNoAddress) {
    auto browser = showBrowser();
    FakeHTTPServer server;
    server.route("/a", HTTPResponse::text(200, "<html><title>a</title></html>", "text/html"));

    int versionPosts = 0;
    // The handler holds a reference to the local counter, so the observer has to be removed before
    // the test returns.
    auto token = platform::NotificationCenter::defaultCenter()->addObserver(
        VXNoti_ShowVersionInfo, nullptr, [&](const platform::Notification&) { ++versionPosts; });
    // The marker posts the notification and is then treated as typed text. It has neither "//" nor
    // a backslash, so it gets the prefix too.
    typeAddress(*browser, "#*tarn#");
    EXPECT_EQ(versionPosts, 1);
    EXPECT_EQ(browser->addressText(), "http://#*tarn#") << "the marker then goes on like any text";
    platform::NotificationCenter::defaultCenter()->removeObserver(token);

    // No "//" and no backslash: "http://" in front, and the page loads.
    const std::string bare = "127.0.0.1:" + std::to_string(server.port()) + "/a";
    typeAddress(*browser, bare);
    EXPECT_EQ(browser->addressText(), "http://" + bare);
    // Checked straight after the return key, before the load can finish: the status has to change
    // when the request starts, not when the answer arrives.
    EXPECT_EQ(browser->m_nBrowserStatus, WEB_BROWSER_STATUS_REQUESTING);
    ASSERT_TRUE(runUntil([&] { return browser->m_nDidFinishLoadCount >= 1; }));
    // One request for one typed address, so the page is not loaded twice.
    EXPECT_EQ(server.requests().size(), 1u);

    // With "//" or a backslash the text stays as typed; a text that makes no address is offered for download.
    typeAddress(*browser, "x//y");
    EXPECT_EQ(browser->addressText(), "x//y");
    // The typed text is a\b c. The backslash keeps the prefix away and the text makes no address,
    // so the alert offers it unchanged.
    typeAddress(*browser, "a\\b c");
    EXPECT_EQ(browser->addressText(), "a\\b c");
    auto alert = browser->downloadAlert();
    ASSERT_TRUE(alert && alert->isVisible());
    EXPECT_EQ(alert->message(), "a\\b c");
    // Closes the alert through its cancel button, so the offer is declined and the alert does not
    // stay over the next steps.
    answer(alert, alert->cancelButtonIndex());

    // A typed link plays at once; so does an address the download model knows.
    const std::string link = "vexo://1000|0123456789abcdef0123456789abcdef01234567|film.mp4|";
    // The link contains "//", so no prefix is added, and it goes to the player with its text
    // unchanged.
    typeAddress(*browser, link);
    ASSERT_EQ(factoryCalls.size(), 1u);
    EXPECT_EQ(factoryCalls[0].links, std::vector<std::string>{link});
    EXPECT_EQ(VXBrowserViewController::lastRequestUrl(), link);
    EXPECT_FALSE(VXBrowserViewController::currentUrl()) << "the browser left the screen";
    // Returns from the player to the browser, since the next address has to be typed there.
    navigation->popToRootViewControllerAnimated(false);
    advance(1);
    browser->processUserClickStatus();
    int error = 0;
    server.route("/known.mp4", HTTPResponse::text(200, "movie", "video/mp4"));
    // Makes the address known to the download model before it is typed. That is the difference
    // from the first page, whose address had no task and was loaded as a page.
    ASSERT_TRUE(
        VXDownloadModel::sharedVXDownloadModel()->createTaskWithURL(server.url("/known.mp4"), false, &error));
    typeAddress(*browser, server.url("/known.mp4"));
    // The second call to the factory shows that the known address went to the player and not into
    // the web view.
    ASSERT_EQ(factoryCalls.size(), 2u);
    EXPECT_EQ(factoryCalls[1].links, std::vector<std::string>{server.url("/known.mp4")});
    // Lets the model finish its work on the task, so that it does not outlast the server, which
    // goes away with this test.
    VXDownloadModel::sharedVXDownloadModel()->waitForBackgroundWork();
}

TEST_F(BrowserCommandsTest, SearchAddressesFollowTheSearchSiteCookies) {
    FakeHTTPServer site;
    // The cookies are looked up for the search site, so it has to point to the fake server for the
    // ones set below to count.
    platform::UserDefaults::standardUserDefaults()->setObject(platform::Value(site.url("/")),
                                                              VXBrowserSettings::kSearchSiteKey);
    // The template is the fallback when the cookies give no usable address; the keyword takes the
    // place of %@.
    platform::UserDefaults::standardUserDefaults()->setObject(platform::Value(site.url("/t?keyword=%@")),
                                                              VXBrowserSettings::kSearchTemplateKey);
    // The text contains an ideographic blank. It becomes an ordinary one here, before any
    // encoding, so both spellings lead to the same search address.
    const std::string keyword = VXBrowserViewController::keywordForSearchText("中文　test");
    EXPECT_EQ(keyword, VXBrowserViewController::keywordForSearchText("中文 test"))
        << "an ideographic blank is a blank";
    const std::string prefix = site.url("/s?q=");
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> cookies;
        std::string expected;
    };
    const Case cases[] = {
        {"both, UTF-8 engine",
         {{"slink", prefix}, {"s_engine", "other"}},
         prefix + "%E4%B8%AD%E6%96%87+test"},
        {"both, escaped prefix",
         {{"slink", "http%3A%2F%2F127.0.0.1%2Fs%3Fq%3D"}, {"s_engine", "other"}},
         "http://127.0.0.1/s?q=%E4%B8%AD%E6%96%87+test"},
        {"both, GB2312 engine",
         {{"slink", prefix}, {"s_engine", "vexo"}},
         prefix + "%D6%D0%CE%C4%20%74%65%73%74"},
        {"second GB2312 engine",
         {{"slink", prefix}, {"s_engine", "gbso"}},
         prefix + "%D6%D0%CE%C4%20%74%65%73%74"},
        {"only slink", {{"slink", prefix}}, site.url("/t?keyword=%D6%D0%CE%C4%20%74%65%73%74")},
        {"empty engine",
         {{"slink", prefix}, {"s_engine", ""}},
         site.url("/t?keyword=%D6%D0%CE%C4%20%74%65%73%74")},
        {"script prefix",
         {{"slink", "javascript:alert(1)//"}, {"s_engine", "other"}},
         site.url("/t?keyword=%D6%D0%CE%C4%20%74%65%73%74")},
        {"file prefix",
         {{"slink", "file:///etc/passwd?"}, {"s_engine", "other"}},
         site.url("/t?keyword=%D6%D0%CE%C4%20%74%65%73%74")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases differ in which cookies are missing, so one left over from an earlier case
        // would change the result.
        clearCookies();
        for (const auto& [name, value] : c.cookies) setSearchCookie(name, value);
        EXPECT_EQ(VXBrowserViewController::searchURL4Keyword(keyword), c.expected);
    }
    // A keyword with no GB2312 form keeps its UTF-8 form.
    clearCookies();
    // The prefix and a GB2312 engine are both set, so the cookies ask for GB2312, and it is the
    // keyword that makes this impossible.
    setSearchCookie("slink", prefix);
    setSearchCookie("s_engine", "vexo");
    // The four escaped bytes are the character's UTF-8 form, added to the cookie's prefix. The
    // search neither fails nor falls back to the template.
    EXPECT_EQ(VXBrowserViewController::searchURL4Keyword("😀"), prefix + "%F0%9F%98%80");
}

TEST_F(BrowserCommandsTest, ASearchReachesTheSiteWithTheExactQueryBytesAndIsRememberedOnce) {
    FakeHTTPServer site;
    site.route("/s", HTTPResponse::text(200, "<html><title>results</title></html>", "text/html"));
    platform::UserDefaults::standardUserDefaults()->setObject(platform::Value(site.url("/")),
                                                              VXBrowserSettings::kSearchSiteKey);
    setSearchCookie("slink", site.url("/s?q="));
    setSearchCookie("s_engine", "vexo");
    auto browser = showBrowser();
    auto bar = browser->barItems()->searchBar();
    ASSERT_TRUE(bar);
    bar->setText("中文 test");
    // Calls the search bar's delegate method as a touch on the search button would.
    browser->searchBarSearchButtonClicked(*bar);
    ASSERT_TRUE(runUntil([&] { return site.requests().size() >= 1; }));
    // The letters of "test" arrive unescaped, although the address built for this engine escapes
    // them as %74%65%73%74. The Chinese bytes and the blank remain escaped, so the query still
    // means the same.
    EXPECT_EQ(site.requests().back().query, "q=%D6%D0%CE%C4%20test");
    EXPECT_EQ(browser->recentSearchController()->recentSearches(), std::vector<std::string>{"中文 test"});

    // Only the engine changes and the prefix cookie stays. The cookies are read again for each
    // search, so the next one already uses UTF-8 with "+" for the blank.
    setSearchCookie("s_engine", "other");
    browser->recentSearchesControllerDidSelectString(*browser->recentSearchController(), "中文 test");
    ASSERT_TRUE(runUntil([&] { return site.requests().size() >= 2; }));
    EXPECT_EQ(site.requests().back().query, "q=%E4%B8%AD%E6%96%87+test");
    // The chosen text was already in the list, so its size stays at 1 after the second search.
    EXPECT_EQ(browser->recentSearchController()->recentSearches().size(), 1u)
        << "a choice is not added again";
}

TEST_F(BrowserCommandsTest, EveryTagReachesItsActionAndUnknownTagsDoNothing) {
    int downloads = 0, setups = 0;
    // Plain screens take the place of the real ones, and the counters show that each tag asks its
    // own factory exactly once.
    VXBrowserViewController::setDownloadScreenFactory([&] {
        ++downloads;
        return platform::ViewController::create();
    });
    VXBrowserViewController::setSetupScreenFactory([&] {
        ++setups;
        return platform::ViewController::create();
    });
    // The browser is shown while there is no network, and the network is put back before the tags
    // are sent.
    platform::Reachability::setNetworkStatus(platform::NotReachable);
    auto browser = platform::ViewController::make<TagBrowser>();
    show(browser);
    platform::Reachability::setNetworkStatus(platform::ReachableViaWiFi);
    // Tags and the actions they reach. Most are powers of two, but 100 is not, so they have to be
    // treated as plain numbers and not as bits.
    const std::pair<long, const char*> table[] = {
        {1, "back"}, {2, "forward"},    {4, "bookmarks"}, {8, "reload"},  {16, "stop"},    {32, "sheet"},
        {64, "add"}, {100, "dissMore"}, {128, "home"},    {1024, "more"}, {32768, "lock"}, {65536, "vip"}};
    for (const auto& [tag, call] : table) {
        // Cleared before each tag, so comparing with a single entry also shows that no second
        // action was reached.
        browser->calls.clear();
        browser->buttonAction(tag);
        EXPECT_EQ(browser->calls, std::vector<std::string>{call}) << tag;
    }
    browser->calls.clear();
    browser->buttonAction(2048);
    EXPECT_EQ(downloads, 1);
    // The screen from the factory is really presented, not merely created.
    EXPECT_TRUE(browser->presentedViewController());
    // The download screen has to be gone before the setup tag can present another one.
    browser->dismissViewControllerAnimated(false);
    advance(1);
    browser->buttonAction(4096);
    EXPECT_EQ(setups, 1);
    browser->dismissViewControllerAnimated(false);
    advance(1);
    // Puts the bar into search mode first, so that the change back to the normal type by 8192 can
    // be seen.
    browser->setupNaviBarWithType(kNaviBarSearch);
    browser->buttonAction(8192);
    EXPECT_EQ(browser->naviBarType(), kNaviBarNormal);
    // 3 is 1 and 2 together and reaches neither back nor forward, which shows that tags are
    // compared whole. The others have no action at all.
    for (long tag : {0L, 3L, 256L, 512L, 131072L}) browser->buttonAction(tag);
    // The list was last cleared before 2048, so this also shows that the download, setup and
    // search tags reached none of the recorded actions.
    EXPECT_TRUE(browser->calls.empty());
    EXPECT_EQ(downloads, 1);

    // 16384 ends the program: the main loop that the program runs in stops. A watchdog stops it too, so a
    // failure cannot hang the suite.
    std::mutex lock;
    std::condition_variable wake;
    bool done = false, watchdogStopped = false;
    // Runs beside the main loop, which blocks this thread. No ASSERT may be put between here and
    // the join: returning early with the thread still joinable would end the whole process.
    std::thread watchdog([&] {
        std::unique_lock<std::mutex> guard(lock);
        // With the condition passed in, the wait ends early only once done is true, also when the
        // wake-up came before the wait began. It gives false just when ten seconds passed without
        // that.
        if (!wake.wait_for(guard, std::chrono::seconds(10), [&] { return done; })) {
            watchdogStopped = true;
            platform::RunLoop::main().stop();
        }
    });
    // Posted before the loop starts, because run() does not return until something stops it. The
    // tag is then handled inside the running loop, as in the program.
    platform::RunLoop::main().post([&] { browser->buttonAction(16384); });
    platform::RunLoop::main().run();
    {
        // Changing done under the lock keeps the change from falling between the watchdog's check
        // and its sleep, where the wake-up would be lost.
        std::lock_guard<std::mutex> guard(lock);
        done = true;
    }
    wake.notify_one();
    // The thread uses locals of this test by reference, so it has to end first. After the join,
    // watchdogStopped can be read without the lock.
    watchdog.join();
    EXPECT_FALSE(watchdogStopped) << "tag 16384 left the program running";
}

TEST_F(BrowserCommandsTest, TheDownloadButtonOpensTheDownloadManagerInItsOwnNavigation) {
    auto browser = platform::ViewController::make<TagBrowser>();
    show(browser);
    // This test installs no factory of its own, so the tag leads to the real download screen and
    // not to a placeholder as in the tag test.
    browser->buttonAction(2048);
    auto navigation = std::dynamic_pointer_cast<platform::NavigationController>(browser->presentedViewController());
    ASSERT_TRUE(navigation);
    auto screen = navigation->topViewController();
    // The screen is the shared instance and not a new one, so it has to be the very same object.
    EXPECT_EQ(screen, VXBroserDownloadViewController::sharedVXBroserDownloadViewController());
    EXPECT_EQ(screen->title(), VXText::localString("DownloadManager"));
    // Takes the shared screen off the browser again, since it lives on after this test.
    browser->dismissViewControllerAnimated(false);
    advance(1);
}

TEST_F(BrowserCommandsTest, PageMenuSetsAndRestoresTheHomeAddress) {
    FakeHTTPServer server;
    server.route("/", HTTPResponse::text(200, "<html><title>t</title></html>", "text/html"));
    auto browser = showBrowser();
    // The sheet is never shown. The delegate method is called with an index directly, where 0 adds
    // a bookmark, 1 sets the home address and 2 restores the default.
    auto sheet = platform::ActionSheet::create("", {}, "Cancel", "", {"a", "b", "c"});

    // On about:blank: no bookmark, no home page.
    browser->webView()->loadHTMLString("<html></html>", "");
    // The menu looks at the current address, so the test waits until the web view reports the
    // blank page.
    ASSERT_TRUE(runUntil([&] { return browser->webView()->request().URL() == "about:blank"; }));
    browser->actionSheetDidDismissWithButtonIndex(*sheet, 0);
    advance(1);
    auto alerts = platform::AlertView::visibleAlerts();
    ASSERT_FALSE(alerts.empty());
    EXPECT_EQ(alerts.back()->message(), VXText::localString("AddFailed"));
    // Answers the alert, so that it is not left standing over the next menu choice.
    answer(alerts.back(), 0);
    browser->actionSheetDidDismissWithButtonIndex(*sheet, 1);
    // The last toast in the history is the one from this choice. A refused home address is
    // reported there, while a refused bookmark gets an alert.
    EXPECT_EQ(VXToastCenter::shared()->history().back().text, VXText::localString("SetHomeUrlFail"));

    // A loaded page becomes the home address; "restore" puts the default back.
    browser->webView()->loadRequest(platform::URLRequest::requestWithURL(server.url("/")));
    // The blank page may already have raised the finish count, so the web view must also have
    // stopped loading.
    ASSERT_TRUE(
        runUntil([&] { return browser->m_nDidFinishLoadCount >= 1 && !browser->webView()->isLoading(); }));
    browser->actionSheetDidDismissWithButtonIndex(*sheet, 1);
    EXPECT_EQ(VXToastCenter::shared()->history().back().text, VXText::localString("SetHomeUrlSuccess"));
    // A new preferences object is asked, so the address has been stored and not just kept by the
    // browser.
    EXPECT_EQ(VXPreferencesSetup().webHomeUrl().stringValue(), server.url("/"));
    browser->actionSheetDidDismissWithButtonIndex(*sheet, 2);
    EXPECT_EQ(VXToastCenter::shared()->history().back().text, VXText::localString("SetDefaultHomeUrl"));
    EXPECT_EQ(VXPreferencesSetup().webHomeUrl().stringValue(), VXBrowserSettings::defaultHomeUrl());

    // The boundary: an address of 7 characters is refused, 8 accepted.
    EXPECT_FALSE(VXBrowserViewController::canBeHomeUrl("http://"));
    EXPECT_TRUE(VXBrowserViewController::canBeHomeUrl("http://a"));
    // At 11 characters this is long enough, so it is refused for what it is and not for its
    // length.
    EXPECT_FALSE(VXBrowserViewController::canBeHomeUrl("about:blank"));
}

TEST_F(BrowserCommandsTest, TheAddBookmarkFormIsFilledAndItsAnswersToastAfterTwoSeconds) {
    FakeHTTPServer server;
    server.route("/page",
                 HTTPResponse::text(200, "<html><head><title>Page title</title></head></html>", "text/html"));
    auto browser = showBrowser();
    browser->webView()->loadRequest(platform::URLRequest::requestWithURL(server.url("/page")));
    ASSERT_TRUE(
        runUntil([&] { return browser->m_nDidFinishLoadCount >= 1 && !browser->webView()->isLoading(); }));
    // Creates the form together with its navigation controller, which is kept here for the rest of
    // the test. The form itself is then read from the browser, already filled from the loaded
    // page.
    auto form = browser->addBookmarkNaviContoller();
    ASSERT_TRUE(browser->addBookmarkViewContoller());
    EXPECT_EQ(browser->addBookmarkViewContoller()->name(), "Page title");
    EXPECT_EQ(browser->addBookmarkViewContoller()->url(), server.url("/page"));
    EXPECT_TRUE(browser->addBookmarkViewContoller()->isMark()) << "a tablet's form is in mark mode";

    // The history may hold toasts from before, so the test compares its size with this value and
    // not with zero.
    const auto before = VXToastCenter::shared()->history().size();
    // Called directly in place of the form. Nothing is saved; what is checked is how the browser
    // reacts to the answer.
    browser->addBookmarkViewControllerSaveSuccess(true);
    // The two steps enclose the delay: no toast at 1.9 seconds, exactly one at 1.9 + 0.2 = 2.1.
    advance(1.9);
    EXPECT_EQ(VXToastCenter::shared()->history().size(), before) << "not before two seconds";
    advance(0.2);
    ASSERT_EQ(VXToastCenter::shared()->history().size(), before + 1);
    EXPECT_EQ(VXToastCenter::shared()->history().back().text, "添加成功");
    // The no answer means that the address was already stored. It waits just as long, but its
    // toast has another text and the failure look.
    browser->addBookmarkViewControllerSaveSuccess(false);
    advance(2.1);
    EXPECT_EQ(VXToastCenter::shared()->history().back().text, VXText::localString("AddFailedDueToExist"));
    EXPECT_EQ(VXToastCenter::shared()->history().back().look, VXToastCenter::Look::Failure);
}

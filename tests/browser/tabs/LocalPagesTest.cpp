// Local pages recognised by file name, the local-page text cache, discarded web views, and saving a
// picture by the photo album's access state.
#include <gtest/gtest.h>

#include <thread>

#include "browser/shell/utilities/UIWindowMessage.h"
#include "browser/tabs/LMImageSaver.h"
#include "browser/tabs/LMPluginBridge.h"
#include "browser/tabs/LMUIWebView.h"
#include "browser/tabs/LMViewHost.h"
#include "browser/tabs/LMWebView.h"
#include "platform/device/PhotoAlbum.h"
#include "platform/base/PercentEscape.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Label.h"
#include "tests/browser/tabs/BrowserFixture.h"
#include "tests/fakes/FakeHTTPServer.h"

using namespace browser;

namespace {

// The expected toast and alert texts are looked up in the main bundle, so the picture tests
// compare against the wording of the language in use, not a fixed one.
std::string localized(const std::string& key) {
    return platform::Bundle::mainBundle()->localizedStringForKey(key);
}

TEST(LocalPageNamesTest, LocalPagesAreFileAddressesWithTheirNamePrefix) {
    struct Case {
        const char* address;
        bool local, starter, incognito, reader, movie, error;
    };
    // Each row holds the answers in the order of the flags above. The kinds exclude one another:
    // "localpage_incognito_index.html" also ends in "index.html" but is not a starter page. A page
    // may be local and of no listed kind, as "localpage_unable_to_show_webpage.html" shows, and a
    // matching name under http counts for nothing.
    const Case cases[] = {
        {"file:///c/localpage_index.html", true, true, false, false, false, false},
        {"file:///c/localpage_incognito_index.html", true, false, true, false, false, false},
        {"file:///c/localpage_reader_news.html", true, false, false, true, false, false},
        {"file:///c/localpage_movie_OruMovieChannel.html", true, false, false, false, true, false},
        {"file:///c/localpage_request_time_out.html", true, false, false, false, false, true},
        {"file:///c/localpage_server_not_found.html", true, false, false, false, false, true},
        {"file:///c/localpage_unable_to_show_webpage.html", true, false, false, false, false, false},
        {"file:///c/page.html", false, false, false, false, false, false},
        {"http://a.test/localpage_index.html", false, false, false, false, false, false},
        {"http://a.test/localpage_request_time_out.html", false, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        auto url = platform::URL::URLWithString(c.address);
        ASSERT_TRUE(url);
        EXPECT_EQ(LMWebHost::isLocalPage(url), c.local);
        EXPECT_EQ(LMWebHost::isStarterLocalPage(url), c.starter);
        EXPECT_EQ(LMWebHost::isIncognitoBlankLocalPage(url), c.incognito);
        EXPECT_EQ(LMWebHost::isReaderLocalPage(url), c.reader);
        EXPECT_EQ(LMWebHost::isMovieLocalPage(url), c.movie);
        EXPECT_EQ(LMWebHost::isLocalErrorPage(url), c.error);
    }
    // An address that could not be parsed arrives as an empty optional, and the answer is then no.
    EXPECT_FALSE(LMWebHost::isLocalPage(std::nullopt));
}

class LocalPagesTest : public BrowserFixture {};

TEST_F(LocalPagesTest, TheTextCacheHoldsEveryLocalPageOfThePackage) {
    LMWebHost::prepareLocalPageCaches();
    // The fixed count keeps an empty list from passing the loop below without a single check.
    // Adding or removing a local page means changing this number too.
    ASSERT_EQ(LMWebHost::localPageNames().size(), 10u);
    for (const std::string& name : LMWebHost::localPageNames()) {
        SCOPED_TRACE(name);
        std::string path = platform::Bundle::mainBundle()->pathForResource(name, "html");
        // This has to hold before the cached text is compared, because the comparison dereferences
        // what was read from that path.
        ASSERT_FALSE(path.empty());
        std::optional<std::string> text = LMWebHost::contentOfPage(name);
        ASSERT_TRUE(text);
        EXPECT_EQ(*text, platform::FileManager::contentsAtPath(path)->toString());
    }
    // A name outside the list, the empty one included, gives no value at all, which callers can
    // tell apart from a page with empty text.
    EXPECT_FALSE(LMWebHost::contentOfPage("localpage_unknown"));
    EXPECT_FALSE(LMWebHost::contentOfPage(""));
}

TEST_F(LocalPagesTest, ADiscardedWebViewIsEmptiedShrunkGivenTheBlankPageAndReleasedAMinuteLater) {
    openWindow();
    auto host = LMWebHost::sharedInstance();
    fakes::FakeHTTPServer server;
    server.route("/page", [](const fakes::HTTPRequest&) {
        return fakes::HTTPResponse::text(200,
                                         "<html><head><title>full</title></head><body>text</body></html>",
                                         "text/html; charset=utf-8");
    });
    auto web = host->openNewWeb(*platform::URL::URLWithString(server.url("/page")), true);
    ASSERT_TRUE(waitForLoad(web));
    // A weak pointer lets the test reach the view after its tab is discarded without keeping it
    // alive itself.
    std::weak_ptr<platform::WebView> view = web->uiWebView();

    host->addToGabageQueue(*web);
    EXPECT_EQ(host->garbageCount(), 1u);
    auto kept = view.lock();
    ASSERT_TRUE(kept);
    // The size is read with no run loop turn in between, so the shrinking has to happen inside the
    // queueing call.
    EXPECT_EQ(kept->frame(), platform::Rect(0, 0, 32, 32));
    // The blank page loads later than the resize, so it is polled for. The script asks the view
    // which document it really holds.
    ASSERT_TRUE(runUntil(
        [&] {
            return LMWebHost::isStarterLocalPage(platform::URL::URLWithString(
                kept->stringByEvaluatingJavaScriptFromString("document.location.href")));
        },
        10));
    // The strong reference is dropped before the clock moves on, so that the test is not what
    // holds the view when the queue lets go of it.
    kept.reset();

    advance(59);  // a minute after it was queued, not before
    EXPECT_EQ(host->garbageCount(), 1u);
    // 59 + 1.5 makes 60.5 seconds, just past the minute.
    advance(1.5);
    EXPECT_EQ(host->garbageCount(), 0u);
}

TEST_F(LocalPagesTest, GoingBackToTheStarterPageTakesItsAddressBackFromThePage) {
    openWindow();
    fakes::FakeHTTPServer server;
    server.route("/page", [](const fakes::HTTPRequest&) {
        return fakes::HTTPResponse::text(200, "<html><head><title>web</title></head><body>web</body></html>",
                                         "text/html; charset=utf-8");
    });
    auto host = LMWebHost::sharedInstance();
    auto web = host->openNewWeb(LMWebHost::starterPageUrl(), true);
    // The test looks at the location the page itself reports, which is a file address, while the
    // tab was opened with the built-in one.
    auto onStarter = [&] {
        return LMWebHost::isStarterLocalPage(platform::URL::URLWithString(web->location().href));
    };
    // The starter page must have arrived before the next load, or there would be no earlier page
    // for back() to return to.
    ASSERT_TRUE(runUntil(onStarter, 10));

    web->loadUrl(*platform::URL::URLWithString(server.url("/page")));
    // Only the served page has the title "web", so seeing it means that the new document is in
    // place, not merely requested.
    ASSERT_TRUE(runUntil([&] { return web->title() == "web"; }, kPageLoadSeconds));
    EXPECT_EQ(web->interestedUrl().targetUrl->absoluteString(), server.url("/page"));

    // The start view must be off the web page here, or finding it again after going back would
    // prove nothing.
    EXPECT_NE(web->webView()->accessoryView(), LMViewHost::sharedInstance()->starterPage());
    web->back();
    ASSERT_TRUE(runUntil(onStarter, 10));
    // The start view is laid over the start page again.
    ASSERT_TRUE(runUntil([&] { return web->webView()->accessoryView() == LMViewHost::sharedInstance()->starterPage(); },
                         10));
    // The tab's own address is waited for separately, as it may follow later than the location. It
    // must end up as the built-in starter address, not the file behind it.
    ASSERT_TRUE(runUntil(
        [&] {
            return web->interestedUrl().targetUrl->absoluteString() ==
                   LMWebHost::starterPageUrl().absoluteString();
        },
        10));
}

TEST_F(LocalPagesTest, ALocalPageIsNamedByItsBuiltInAddressNeverByItsFile) {
    auto host = LMWebHost::sharedInstance();
    // The file addresses are asked of the host, so the cases below do not depend on where the
    // package is installed.
    auto starterFile = host->localUrlOfOru(LMWebHost::starterPageUrl());
    auto incognitoFile = host->localUrlOfOru(LMWebHost::incognitoBlankPageUrl());
    ASSERT_TRUE(starterFile && incognitoFile);
    // This ties a file name to the address it was made for. The case below uses the folder
    // "/elsewhere/", so the lookup must go by the name alone.
    host->setLocalPageFilePath("localpage_reader_n1.html", "reader://index.html?channel=n1");
    // A local page with no known address, such as "localpage_blank.html", is shown as its bare
    // file name. Addresses that are not local pages come back unchanged, even an http one with a
    // local page's name.
    const std::pair<std::string, std::string> cases[] = {
        {starterFile->absoluteString(), "Oru://newtab"},
        {incognitoFile->absoluteString(), "Oru://newincognitotab"},
        {"file:///elsewhere/localpage_reader_n1.html", "reader://index.html?channel=n1"},
        {"file:///elsewhere/localpage_blank.html", "localpage_blank.html"},
        {"http://a.test/localpage_index.html", "http://a.test/localpage_index.html"},
        {"file:///tmp/page.html", "file:///tmp/page.html"},
    };
    for (const auto& [href, shown] : cases) EXPECT_EQ(host->addressShownFor(href), shown) << href;
}

TEST_F(LocalPagesTest, AReaderPageGivesBackItsAddressWhateverItsTitleHolds) {
    // The address travels through a script string in the page and the title through its markup: "&", quotes
    // and a closing script tag come back as they were.
    openWindow();
    const std::string title = "Tom & Jerry's \"</script><b>\" \\ news";
    // The title is escaped before it joins the query. Its own "&" would otherwise end the title
    // after "Tom " and start another parameter.
    auto address = platform::URL::URLWithString(
        "reader://index.html?channel=n1&title=" + platform::addPercentEscapesUnreserved(title) + "&type=1");
    ASSERT_TRUE(address);
    auto web = LMWebHost::sharedInstance()->openNewWeb(*address, true);
    ASSERT_TRUE(runUntil([&] { return LMWebHost::isReaderLocalPage(platform::URL::URLWithString(web->location().href)); },
                         10));
    // Finding the tab by its reader address shows that the address has come back from the page.
    // The check of the target address below relies on this wait.
    ASSERT_TRUE(runUntil(
        [&] { return LMPluginBridge::sharedInstance()->tabWithUrl(*address) == std::optional<std::string>(web->ID()); },
        10));
    EXPECT_EQ(web->interestedUrl().targetUrl->absoluteString(), address->absoluteString());
    EXPECT_EQ(web->uiWebView()->stringByEvaluatingJavaScriptFromString("document.title"), title);
}

// Serves one real picture and one page that is none, and offers helpers to read the album folder
// and the toast on screen.
class PictureSavingTest : public BrowserFixture {
protected:
    void SetUp() override {
        BrowserFixture::SetUp();
        // The picture is an image from the package itself, so the body served is real PNG data.
        std::string picture = platform::FileManager::contentsAtPath(
                                  platform::Bundle::mainBundle()->pathForResource("404error", "png"))
                                  ->toString();
        // The bytes are captured by value because the handler is called after SetUp has returned,
        // when a reference to the local string would dangle.
        server.route("/pic.png", [picture](const fakes::HTTPRequest&) {
            return fakes::HTTPResponse::text(200, picture, "image/png");
        });
        // The answer is a plain 200, so a failed save comes from the content and not from the
        // status.
        server.route("/page.html", [](const fakes::HTTPRequest&) {
            return fakes::HTTPResponse::text(200, "<html>no picture</html>", "text/html");
        });
        openWindow();
    }
    // A folder that cannot be listed counts as an empty album.
    static std::vector<std::string> saved() {
        return platform::FileManager::defaultManager()
            ->contentsOfDirectoryAtPath(platform::PhotoAlbum::folder())
            .value_or(std::vector<std::string>{});
    }
    // Gives the empty string when no toast is up, and also when the toast has no label under tag
    // 100.
    static std::string toastText() {
        auto entry = UIWindowMessage::currentEntry();
        if (!entry) return "";
        auto label = std::dynamic_pointer_cast<platform::Label>(entry->messageView->viewWithTag(100));
        return label ? label->text() : "";
    }
    fakes::FakeHTTPServer server;
};

TEST_F(PictureSavingTest, AccessRefusedFetchesNothingOtherwiseThePictureLandsInTheAlbum) {
    struct Case {
        platform::ALAuthorizationStatus status;
        bool saved;
    };
    // An undecided permission is treated like a granted one: the picture is fetched and saved.
    const Case cases[] = {
        {platform::ALAuthorizationStatusDenied, false},
        {platform::ALAuthorizationStatusRestricted, false},
        {platform::ALAuthorizationStatusNotDetermined, true},
        {platform::ALAuthorizationStatusAuthorized, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        // Alerts left from the round before are closed first, since a refused round expects
        // exactly one.
        for (const auto& alert : platform::AlertView::visibleAlerts())
            alert->dismissWithClickedButtonIndex(0, false);
        platform::PhotoAlbum::setAuthorizationStatus(c.status);
        // Both counts are taken anew in each round, because the album and the request log carry
        // over: the last round starts with the picture saved by the third.
        std::size_t before = saved().size();
        std::size_t requests = server.requests().size();
        LMImageSaver::downloadAndSaveImage(server.url("/pic.png"));
        if (c.saved) {
            ASSERT_TRUE(runUntil([&] { return saved().size() == before + 1; }, 10));
            ASSERT_TRUE(runUntil([&] { return toastText() == localized("Image Save Success"); }, 5));
            EXPECT_TRUE(platform::AlertView::visibleAlerts().empty());
        } else {
            // Nothing is waited for here: the alert must already be up when the call returns, with
            // no request made.
            EXPECT_EQ(server.requests().size(), requests);
            EXPECT_EQ(saved().size(), before);
            auto alerts = platform::AlertView::visibleAlerts();
            ASSERT_EQ(alerts.size(), 1u);
            EXPECT_EQ(alerts[0]->title(), localized("Alert_Title"));
            EXPECT_EQ(alerts[0]->message(), localized("Please Open Off Visit"));
        }
        // A success toast left standing would satisfy the next round's wait too early. The limit
        // of ten keeps the loop from running forever if an entry does not go away.
        for (int i = 0; i < 10 && UIWindowMessage::currentEntry(); ++i)
            UIWindowMessage::cancelShowMessage(UIWindowMessage::currentEntry());
        advance(1);
    }
}

// The fetching thread writes the picture to the album itself: it lands there while the main loop stands
// still, and only the toast waits for the main thread.
TEST_F(PictureSavingTest, ThePictureIsWrittenOnTheFetchingThread) {
    platform::PhotoAlbum::setAuthorizationStatus(platform::ALAuthorizationStatusAuthorized);
    const std::size_t before = saved().size();
    LMImageSaver::downloadAndSaveImage(server.url("/pic.png"));
    bool landed = false;
    // Joining at once blocks the main thread for the whole wait, so whatever lands in the album
    // meanwhile was written without it. The join also makes it safe to read the flag afterwards.
    std::thread([&] {
        landed = platform::RunLoop::current().runUntil([&] { return saved().size() == before + 1; }, 10);
    }).join();
    EXPECT_TRUE(landed);
    // The main loop has had no turn yet, so no toast can be up. The next wait lets it run, and the
    // toast appears.
    EXPECT_EQ(toastText(), "");
    ASSERT_TRUE(runUntil([&] { return toastText() == localized("Image Save Success"); }, 5));
}

TEST_F(PictureSavingTest, ABodyThatIsNoPictureSavesNothingAndSaysSo) {
    platform::PhotoAlbum::setAuthorizationStatus(platform::ALAuthorizationStatusAuthorized);
    LMImageSaver::downloadAndSaveImage(server.url("/page.html"));
    ASSERT_TRUE(runUntil([&] { return toastText() == localized("Image Save Failed"); }, 10));
    // The album is looked at only after the failure toast, which marks the end of the attempt.
    // Before that it would be empty in any case.
    EXPECT_TRUE(saved().empty());
}

}  // namespace

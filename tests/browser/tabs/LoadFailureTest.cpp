// Failed loads: which errors cover the page with the native error page, the "www." retry of a host that
// was not found, the error page's buttons, and a closed port whose page comes back after a refresh.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "browser/shell/LMViewController.h"
#include "browser/tabs/LMAddressBarProtocol.h"
#include "browser/tabs/LMIncognitoManager.h"
#include "browser/tabs/LMTabHost.h"
#include "browser/tabs/LMViewHost.h"
#include "browser/tabs/LMWebView.h"
#include "browser/tabs/WebErrorPageView.h"
#include "browser/webvideo/LMVEXOHelper.h"
#include "platform/device/StoreProductPage.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/URLError.h"
#include "platform/net/HTTPServer.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "tests/browser/tabs/BrowserFixture.h"
#include "tests/browser/tabs/HistoryStoreProbe.h"
#include "tests/fakes/FakeHTTPServer.h"
#include "tests/fakes/HostMap.h"

using namespace browser;

namespace {

class LoadFailureTest : public BrowserFixture {
protected:
    void SetUp() override {
        BrowserFixture::SetUp();
        openWindow();
        server = platform::HTTPServer::create();
        server->addRoute("GET", "/page", [](const platform::HTTPRequest&) {
            return platform::HTTPResponse::text(200, "<html><head><title>back</title></head><body>up</body></html>",
                                                "text/html; charset=utf-8");
        });
        ASSERT_TRUE(server->start());
        port = server->listeningPort();
        server->stop();  // the port is closed until a test starts the server again
    }
    void TearDown() override {
        server->stop();
        BrowserFixture::TearDown();
    }
    std::string address() const { return "http://127.0.0.1:" + std::to_string(port) + "/page"; }
    // A page in a new tab whose load of the closed port failed.
    std::shared_ptr<LMWeb> openFailed() {
        auto web = LMWebHost::sharedInstance()->openNewWeb(*platform::URL::URLWithString(address()), true);
        EXPECT_TRUE(runUntil([&] { return web->state().errorPageData.errorPageType != 0; }, 10));
        return web;
    }
    static bool showsErrorPage(const std::shared_ptr<LMWeb>& web) {
        return LMViewHost::sharedInstance()->isErrorPageView(web->webView()->accessoryView());
    }
    std::shared_ptr<platform::HTTPServer> server;
    std::uint16_t port = 0;
};

TEST_F(LoadFailureTest, AClosedPortShowsTheErrorPageAndItsRefreshLoadsThePageOnceTheServerIsBack) {
    auto web = openFailed();
    EXPECT_EQ(web->state().errorPageData.errorCode, platform::URLErrorCannotConnectToHost);
    EXPECT_EQ(web->state().errorPageData.errorPageType, 4u);
    EXPECT_TRUE(showsErrorPage(web));
    auto errorPage = LMViewHost::sharedInstance()->errorPageView(std::nullopt);
    EXPECT_EQ(errorPage->delegate().get(), static_cast<WebErrorPageViewDelegate*>(web.get()));
    EXPECT_EQ(web->title(), platform::Bundle::mainBundle()->localizedStringForKey("KSNetworkMessage_FailToLoadWebPage"));

    // Shown again after another tab was in front.
    auto other = LMWebHost::sharedInstance()->openNewWeb(*platform::URL::URLWithString("about:blank"), true);
    LMWebHost::sharedInstance()->showWeb(web);
    EXPECT_TRUE(showsErrorPage(web));

    server->setPort(port);
    ASSERT_TRUE(server->start());
    errorPage->btnRefresh()->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
    ASSERT_TRUE(runUntil([&] { return web->title() == "back"; }, kPageLoadSeconds));
    EXPECT_EQ(web->state().errorPageData.errorPageType, 0u);
    EXPECT_FALSE(showsErrorPage(web));
}

// Reloading a page that shows the error page loads the address that failed, not the page shown before it.
TEST_F(LoadFailureTest, ReloadOnTheErrorPageLoadsTheFailedAddressAgain) {
    auto before = platform::HTTPServer::create();
    before->addRoute("GET", "/first", [](const platform::HTTPRequest&) {
        return platform::HTTPResponse::text(200, "<html><head><title>first</title></head><body>1</body></html>",
                                            "text/html; charset=utf-8");
    });
    ASSERT_TRUE(before->start());
    const std::string first = "http://127.0.0.1:" + std::to_string(before->listeningPort()) + "/first";
    auto web = LMWebHost::sharedInstance()->openNewWeb(*platform::URL::URLWithString(first), true);
    ASSERT_TRUE(runUntil([&] { return web->title() == "first"; }, kPageLoadSeconds));
    web->loadUrl(*platform::URL::URLWithString(address()));
    ASSERT_TRUE(runUntil([&] { return web->state().errorPageData.errorPageType != 0; }, 10));
    ASSERT_TRUE(showsErrorPage(web));

    server->setPort(port);
    ASSERT_TRUE(server->start());
    web->reload();
    EXPECT_TRUE(runUntil([&] { return web->title() == "back"; }, kPageLoadSeconds));
    EXPECT_FALSE(showsErrorPage(web));
    before->stop();
}

TEST_F(LoadFailureTest, AFailedTabShownAgainAfterAnotherFailedTabAnswersItsOwnErrorPage) {
    auto host = LMWebHost::sharedInstance();
    auto first = openFailed();
    auto second = host->openNewWeb(*platform::URL::URLWithString("http://127.0.0.1:" + std::to_string(port) + "/other"), true);
    ASSERT_TRUE(runUntil([&] { return second->state().errorPageData.errorPageType != 0; }, 10));
    auto errorPage = LMViewHost::sharedInstance()->errorPageView(std::nullopt);
    const std::string failed = platform::Bundle::mainBundle()->localizedStringForKey("KSNetworkMessage_FailToLoadWebPage");

    // Back to the first tab: its error page is the one that answers, with the page's own failure title.
    host->showWeb(first);
    EXPECT_TRUE(showsErrorPage(first));
    EXPECT_EQ(errorPage->delegate().get(), static_cast<WebErrorPageViewDelegate*>(first.get()));
    EXPECT_EQ(first->title(), failed);

    // With the second tab closed, the first tab's refresh loads the first tab's page.
    auto tabs = LMTabHost::sharedInstance();
    tabs->closeTab(tabs->itemWithID(second->ID()), false);
    second.reset();
    if (host->visibleWeb() != first) host->showWeb(first);
    server->setPort(port);
    ASSERT_TRUE(server->start());
    errorPage->btnRefresh()->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
    EXPECT_TRUE(runUntil([&] { return first->title() == "back"; }, kPageLoadSeconds));
    EXPECT_FALSE(showsErrorPage(first));
}

TEST_F(LoadFailureTest, OnlyFailuresOfTheTargetWithAnErrorPageCodeCoverThePage) {
    struct Case {
        int code;
        bool ofTarget;
        unsigned type;  // 0: the page is not covered
    };
    const Case cases[] = {
        {platform::URLErrorTimedOut, true, 1},
        {platform::URLErrorNetworkConnectionLost, true, 2},
        {platform::URLErrorCannotConnectToHost, true, 4},
        {platform::URLErrorNotConnectedToInternet, true, 5},
        {platform::URLErrorTimedOut, false, 0},
        {platform::URLErrorNotConnectedToInternet, false, 0},
        {platform::URLErrorCancelled, true, 0},
        {platform::WebKitErrorFrameLoadInterruptedByPolicyChange, true, 0},
        {platform::URLErrorBadURL, true, 0},
    };
    auto web = openFailed();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        web->mutableState().errorPageData = {};
        web->webView()->setAccessoryView(nullptr);
        std::string failing = c.ofTarget ? address() : "http://127.0.0.1:" + std::to_string(port) + "/script.js";
        web->handleFailer(*web->uiWebView(), platform::makeURLError(c.code, failing));
        EXPECT_EQ(web->state().errorPageData.errorPageType, c.type);
        EXPECT_EQ(showsErrorPage(web), c.type != 0);
    }
}

TEST_F(LoadFailureTest, AHostNotFoundIsRetriedOnceWithWww) {
    struct Case {
        const char* failing;
        const char* retry;  // "" when the error page is shown instead
    };
    const Case cases[] = {
        {"http://example.test/", "http://www.example.test/"},
        {"http://Example.test:8080/a/example.test?q=example.test#example.test",
         "http://www.Example.test:8080/a/example.test?q=example.test#example.test"},
        {"http://localhost/x", "http://www.localhost/x"},
        {"http://www.example.test/", ""},
        {"http://news.example.test/", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failing);
        std::optional<platform::URL> retry = LMWeb::wwwRetryAddress(*platform::URL::URLWithString(c.failing));
        EXPECT_EQ(retry ? retry->absoluteString() : std::string(), c.retry);
    }
    // A three-part host that is not found shows the error page of type 3.
    auto web = openFailed();
    web->mutableState().errorPageData = {};
    web->handleFailer(*web->uiWebView(), platform::makeURLError(platform::URLErrorCannotFindHost, address()));
    EXPECT_EQ(web->state().errorPageData.errorPageType, 3u);
}

// Whatever the page showed before (the start page's local page, a blank document, a loaded page), a failed
// load covers it with the error page under the failed address: no local file address or blank address
// reaches the address bar, the tab or history.
TEST_F(LoadFailureTest, AFailedLoadKeepsItsAddressWhateverThePageShowedBefore) {
    auto up = platform::HTTPServer::create();
    up->addRoute("GET", "/b", [](const platform::HTTPRequest&) {
        return platform::HTTPResponse::text(200, "<html><head><title>Page B</title></head><body>B</body></html>",
                                            "text/html; charset=utf-8");
    });
    ASSERT_TRUE(up->start());
    std::string pageB = "http://127.0.0.1:" + std::to_string(up->listeningPort()) + "/b";
    struct Case {
        const char* name;
        std::string before;  // the page's first address
        std::string shown;   // a script value true once it shows
    } cases[] = {
        {"start page", LMWebHost::starterPageUrl().absoluteString(), "typeof referer !== 'undefined'"},
        {"blank tab", "about:blank", "true"},
        {"loaded page", pageB, "document.title === 'Page B'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto web = LMWebHost::sharedInstance()->openNewWeb(*platform::URL::URLWithString(c.before), true);
        // (A blank address loads nothing: the page has no web view of its own yet.)
        ASSERT_TRUE(runUntil([&] { return !web->uiWebView() || (!web->uiWebView()->isLoading() &&
                                          web->uiWebView()->stringByEvaluatingJavaScriptFromString(c.shown) == "true"); },
                             kPageLoadSeconds));
        web->loadUrl(*platform::URL::URLWithString(address()));
        ASSERT_TRUE(runUntil([&] { return showsErrorPage(web); }, 10));
        advance(6);  // the delayed work after a load (script injection, first capture)
        ASSERT_TRUE(web->addressBarURL());
        EXPECT_EQ(web->addressBarURL()->absoluteString(), address());
        EXPECT_EQ(web->interestedUrl().targetUrl->absoluteString(), address());
        // The tab keeps the address of a page it showed (a web page, or the start page's own address) or
        // none yet, never a local page's file address or a blank one.
        auto item = LMTabHost::sharedInstance()->itemWithID(web->ID());
        ASSERT_TRUE(item);
        std::string saved = item->url() ? item->url()->absoluteString() : "";
        EXPECT_TRUE(saved.empty() || saved.rfind("http://127.0.0.1:", 0) == 0 ||
                    saved == LMWebHost::starterPageUrl().absoluteString())
            << saved;
        for (const auto& entry : storedHistory()) {
            EXPECT_EQ(entry.href.rfind("file:", 0), std::string::npos) << entry.href;
            EXPECT_NE(entry.href, "about:blank") << entry.title;
        }
    }
}

// A failed load never replaces the page it started from: going back from its error page, by the error
// page's own button or the tool bar's, shows that page again, drawn anew; back and forward from there move
// through the pages before it. A tab whose only page is covered can go back to it.
TEST_F(LoadFailureTest, BackFromTheErrorPageShowsTheCoveredPageAndHistoryGoesOnFromThere) {
    auto up = platform::HTTPServer::create();
    for (const char* path : {"/a", "/b"})
        up->addRoute("GET", path, [path](const platform::HTTPRequest&) {
            return platform::HTTPResponse::text(
                200, std::string("<html><head><title>") + path + "</title></head><body>text of " + path + "</body></html>",
                "text/html; charset=utf-8");
        });
    ASSERT_TRUE(up->start());
    std::string base = "http://127.0.0.1:" + std::to_string(up->listeningPort());
    auto shows = [&](const std::shared_ptr<LMWeb>& web, const std::string& path) {
        return runUntil([&] { return web->title() == path && !web->uiWebView()->isLoading(); }, kPageLoadSeconds) &&
               !showsErrorPage(web) &&
               web->uiWebView()->stringByEvaluatingJavaScriptFromString("document.body.textContent") ==
                   "text of " + path &&
               web->addressBarURL() && web->addressBarURL()->absoluteString() == base + path;
    };
    auto fail = [&](const std::shared_ptr<LMWeb>& web) {
        web->loadUrl(*platform::URL::URLWithString(address()));
        return runUntil([&] { return showsErrorPage(web); }, 10);
    };
    struct Case {
        const char* name;
        std::function<void(LMWeb&)> back;
    } cases[] = {
        {"the error page's back", [](LMWeb&) { LMViewHost::sharedInstance()->errorPageView(std::nullopt)->back(); }},
        {"the tool bar's back", [](LMWeb& web) { web.back(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto web = LMWebHost::sharedInstance()->openNewWeb(*platform::URL::URLWithString(base + "/a"), true);
        ASSERT_TRUE(shows(web, "/a"));
        web->loadUrl(*platform::URL::URLWithString(base + "/b"));
        ASSERT_TRUE(shows(web, "/b"));
        ASSERT_TRUE(fail(web));
        EXPECT_TRUE(web->navigationState().canBackward);

        c.back(*web);
        EXPECT_TRUE(shows(web, "/b"));
        EXPECT_EQ(web->state().errorPageData.errorPageType, 0u);
        EXPECT_FALSE(web->navigationState().canForward);
        web->back();
        EXPECT_TRUE(shows(web, "/a"));
        web->forward();
        EXPECT_TRUE(shows(web, "/b"));
        web->reload();
        EXPECT_TRUE(shows(web, "/b"));
    }

    auto only = LMWebHost::sharedInstance()->openNewWeb(*platform::URL::URLWithString(base + "/b"), true);
    ASSERT_TRUE(shows(only, "/b"));
    ASSERT_TRUE(fail(only));
    EXPECT_TRUE(only->navigationState().canBackward);
    LMViewHost::sharedInstance()->errorPageView(std::nullopt)->back();
    EXPECT_TRUE(shows(only, "/b"));
    EXPECT_FALSE(only->navigationState().canBackward);
}

TEST_F(LoadFailureTest, BackFromTheErrorPageWithoutHistoryLoadsTheStarterOrThePrivateBlankPage) {
    auto web = openFailed();
    auto errorPage = LMViewHost::sharedInstance()->errorPageView(std::nullopt);
    errorPage->back();
    EXPECT_EQ(web->interestedUrl().targetUrl->absoluteString(), LMWebHost::starterPageUrl().absoluteString());

    LMIncognitoManager::sharedInstance()->setIncognito(true);
    auto privatePage = openFailed();
    LMViewHost::sharedInstance()->errorPageView(std::nullopt)->back();
    EXPECT_EQ(privatePage->interestedUrl().targetUrl->absoluteString(),
              LMWebHost::incognitoBlankPageUrl().absoluteString());
}

// Every failed load of the shown page ends on its error page under its own address, however many come in
// a row: the load shows it is under way, the page from before it (emptied under an error page, or changing
// its own title) stays out of the address bar and the tab meanwhile, and its reads do not make the load's
// failure another's.
TEST_F(LoadFailureTest, EveryFailedLoadInARowEndsOnItsOwnErrorPage) {
    fakes::FakeHTTPServer site;
    site.route("/b", fakes::HTTPResponse::text(
                         200, "<html><head><title>Page B</title></head><body>B</body></html>", "text/html; charset=utf-8"));
    site.route("/ticking", fakes::HTTPResponse::text(
                               200,
                               "<html><head><title>tick</title></head><body>T<script>var n = 0;"
                               "setInterval(function() { document.title = 'tick ' + ++n }, 100)</script></body></html>",
                               "text/html; charset=utf-8"));
    fakes::HTTPResponse silent = fakes::HTTPResponse::text(200, "never", "text/html");
    silent.delay = 600;  // woken when the server stops
    site.route("/hang", silent);
    enum class Failure { Refused, Hang };
    int attempt = 0;
    auto barShows = [](const std::string& address) {
        auto bar = LMViewHost::sharedInstance()->addressBar();
        return bar && bar->url() && bar->url()->absoluteString() == address;
    };
    // Loads an address that fails as asked; a hang ends as the web view ends it at its time-out.
    auto failWith = [&](const std::shared_ptr<LMWeb>& web, Failure failure) {
        std::string path = "/failing-" + std::to_string(++attempt);
        std::string failing = failure == Failure::Refused ? "http://127.0.0.1:" + std::to_string(port) + path
                                                          : site.url("/hang" + path);
        SCOPED_TRACE(failing);
        std::size_t asked = site.requestCount();
        auto tab = LMTabHost::sharedInstance()->itemWithID(web->ID());
        const std::string titleBefore = tab->title();
        web->loadUrl(*platform::URL::URLWithString(failing));
        if (failure == Failure::Hang) {
            ASSERT_TRUE(runUntil([&] { return site.requestCount() > asked; }, kPageLoadSeconds));
            advance(1);
            EXPECT_TRUE(barShows(failing));
            EXPECT_EQ(tab->title(), titleBefore);
            EXPECT_TRUE(web->state().showLoadingAnimation);
            web->webViewDidFailLoadWithError(*web->uiWebView(),
                                             platform::makeURLError(platform::URLErrorTimedOut, failing));
        }
        ASSERT_TRUE(runUntil([&] { return showsErrorPage(web); }, 10));
        advance(1);
        EXPECT_TRUE(showsErrorPage(web));
        EXPECT_EQ(web->state().errorPageData.errorCode, failure == Failure::Refused
                                                             ? platform::URLErrorCannotConnectToHost
                                                             : platform::URLErrorTimedOut);
        EXPECT_TRUE(barShows(failing));
        EXPECT_EQ(web->interestedUrl().targetUrl->absoluteString(), failing);
        EXPECT_EQ(tab->title(), platform::Bundle::mainBundle()->localizedStringForKey("KSNetworkMessage_FailToLoadWebPage"));
    };
    struct Case {
        const char* name;
        const char* page;  // the page shown before the failures
        Failure first, second;
    } cases[] = {
        {"refused twice", "/b", Failure::Refused, Failure::Refused},
        {"hang twice", "/b", Failure::Hang, Failure::Hang},
        {"from a page changing its title", "/ticking", Failure::Hang, Failure::Refused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto web = LMWebHost::sharedInstance()->openNewWeb(*platform::URL::URLWithString(site.url(c.page)), true);
        ASSERT_TRUE(waitForLoad(web));
        if (std::string(c.page) == "/ticking") {
            // Its title has moved on from the one the page read.
            ASSERT_TRUE(runUntil([&] { return web->uiWebView()->stringByEvaluatingJavaScriptFromString(
                                                  "document.title") != web->title(); }, 5));
        }
        failWith(web, c.first);
        failWith(web, c.second);
    }
}

// The start page under an error page is the page the person was on: the error page's back shows it again,
// in a fresh tab as in one with pages before it, which back then reaches. It is titled as a new tab is, as
// when history comes back to it: no file address of ours shows as a title.
TEST_F(LoadFailureTest, TheStartPageUnderAnErrorPageComesBackAndNeverShowsItsFileAsTitle) {
    fakes::FakeHTTPServer site;
    site.route("/b", fakes::HTTPResponse::text(
                         200, "<html><head><title>Page B</title></head><body>B</body></html>", "text/html; charset=utf-8"));
    auto viewHost = LMViewHost::sharedInstance();
    auto showsStartPage = [&](const std::shared_ptr<LMWeb>& web) {
        return runUntil([&] { return web->webView()->accessoryView() == viewHost->starterPage() &&
                                     !web->uiWebView()->isLoading(); }, kPageLoadSeconds) &&
               web->interestedUrl().targetUrl &&
               web->interestedUrl().targetUrl->absoluteString() == LMWebHost::starterPageUrl().absoluteString();
    };
    auto tabTitle = [](const std::shared_ptr<LMWeb>& web) {
        return LMTabHost::sharedInstance()->itemWithID(web->ID())->title();
    };
    auto fresh = LMWebHost::sharedInstance()->openNewWeb(LMWebHost::starterPageUrl(), true);
    ASSERT_TRUE(showsStartPage(fresh));
    advance(1);
    const std::string newTabTitle = tabTitle(fresh);
    EXPECT_EQ(newTabTitle.find("file:"), std::string::npos) << newTabTitle;

    struct Case {
        const char* name;
        const char* before;  // a page shown before the start page ("" for none)
    } cases[] = {{"fresh tab", ""}, {"tab with a page before", "/b"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool pageBefore = *c.before != '\0';
        auto web = LMWebHost::sharedInstance()->openNewWeb(
            pageBefore ? *platform::URL::URLWithString(site.url(c.before)) : LMWebHost::starterPageUrl(), true);
        if (pageBefore) {
            ASSERT_TRUE(runUntil([&] { return web->title() == "Page B" && !web->uiWebView()->isLoading(); },
                                 kPageLoadSeconds));
            web->loadUrl(LMWebHost::starterPageUrl());
        }
        ASSERT_TRUE(showsStartPage(web));
        web->loadUrl(*platform::URL::URLWithString(address()));
        ASSERT_TRUE(runUntil([&] { return showsErrorPage(web); }, 10));

        viewHost->errorPageView(std::nullopt)->back();
        EXPECT_TRUE(showsStartPage(web));
        advance(1);
        EXPECT_EQ(web->state().errorPageData.errorPageType, 0u);
        EXPECT_EQ(tabTitle(web), newTabTitle);
        EXPECT_EQ(web->navigationState().canBackward, pageBefore);
        if (!pageBefore) continue;
        web->back();
        ASSERT_TRUE(runUntil([&] { return tabTitle(web) == "Page B" && !web->uiWebView()->isLoading(); },
                             kPageLoadSeconds));
        web->forward();
        EXPECT_TRUE(showsStartPage(web));
        advance(1);
        EXPECT_EQ(tabTitle(web), newTabTitle);
    }
}

}  // namespace

namespace {

class ConsentTest : public LoadFailureTest {
protected:
    platform::Error cannotShow(const std::string& address) {
        platform::Error error = platform::makeURLError(platform::WebKitErrorCannotShowURL, address);
        error.domain = platform::WebKitErrorDomain;
        error.userInfo.set("NSURLErrorFailingURLStringErrorKey", platform::Value(address));
        return error;
    }
    std::shared_ptr<platform::AlertView> consentAlert() {
        for (const auto& alert : platform::AlertView::visibleAlerts())
            if (alert->tag() == LMWeb::kConsentAlertTag) return alert;
        return nullptr;
    }
};

TEST_F(ConsentTest, AnAddressForAnotherApplicationIsOpenedOnlyWithConsent) {
    auto app = platform::Application::sharedApplication();
    app->setOpenableSchemes({"http", "https", "market"});
    auto web = openFailed();
    web->mutableState().errorPageData = {};
    web->webView()->setAccessoryView(nullptr);

    // An address no application takes shows the error page (type 7).
    web->handleFailer(*web->uiWebView(), cannotShow("nothing://x"));
    EXPECT_EQ(web->state().errorPageData.errorPageType, 7u);
    EXPECT_FALSE(consentAlert());

    // One that an application takes asks first; the answer opens it.
    web->handleFailer(*web->uiWebView(), cannotShow("market://app/1"));
    auto alert = consentAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(web->tempVariables().thirdPartyOpenUrlString, "market://app/1");
    web->alertViewClickedButtonAtIndex(*alert, 1);
    ASSERT_FALSE(app->openedURLs().empty());
    EXPECT_EQ(app->openedURLs().back(), "market://app/1");
    EXPECT_TRUE(web->tempVariables().thirdPartyOpenUrlString.empty());
    alert->dismissWithClickedButtonIndex(1, false);

    // Refused, nothing is opened.
    std::size_t opened = app->openedURLs().size();
    web->handleFailer(*web->uiWebView(), cannotShow("market://app/2"));
    ASSERT_TRUE(consentAlert());
    web->alertViewClickedButtonAtIndex(*consentAlert(), 0);
    EXPECT_EQ(app->openedURLs().size(), opened);
}

TEST_F(ConsentTest, StoreLinksNeverReachThePage) {
    auto web = openFailed();
    std::string link = std::string("http://") + kStoreWebHost + "/app/some-app/id12345?mt=8";
    EXPECT_FALSE(web->webViewShouldStartLoadWithRequest(*web->uiWebView(), platform::URLRequest(link),
                                                        platform::WebViewNavigationTypeLinkClicked));
    ASSERT_TRUE(runUntil([] { return !platform::StoreProductPage::loadedProducts().empty(); }, 5));
    EXPECT_EQ(platform::StoreProductPage::loadedProducts().back(), "12345");
    // Loaded, the sheet is presented by the root controller; closing it takes it away.
    auto root = LMViewController::sharedInstance();
    auto sheet = [&root] {
        return std::dynamic_pointer_cast<platform::StoreProductPage>(root->presentedViewController());
    };
    ASSERT_TRUE(runUntil([&] { return sheet() != nullptr; }, 5));
    EXPECT_EQ(sheet()->product(), "12345");
    sheet()->dismiss();
    advance(1);
    EXPECT_FALSE(root->presentedViewController());

    // The store is asked before the video hand-over: a store link carrying a video-component link opens
    // the store sheet.
    auto vexo = browser::LMVEXOHelper::sharedInstance();
    vexo->setEnabled(true);
    std::string both = std::string("http://") + kStoreWebHost +
                       "/app/x/id678?v=vexo://123|0123456789abcdef0123456789abcdef01234567|clip.mp4|";
    EXPECT_FALSE(web->webViewShouldStartLoadWithRequest(*web->uiWebView(), platform::URLRequest(both),
                                                        platform::WebViewNavigationTypeLinkClicked));
    vexo->setEnabled(false);
    ASSERT_TRUE(runUntil([] { return platform::StoreProductPage::loadedProducts().back() == "678"; }, 5));
}

}  // namespace

namespace {

TEST_F(LoadFailureTest, ALocalErrorPageReportsItsErrorSoTheNativeErrorPageCoversIt) {
    std::string path = home() + "/localpage_request_time_out.html";
    std::string templatePath = platform::Bundle::mainBundle()->pathForResource("localpage_request_time_out", "html");
    std::string page = platform::FileManager::contentsAtPath(templatePath)->toString();
    page.replace(page.find("%@"), 2, "http://slow.example.test/");
    ASSERT_TRUE(platform::FileManager::writeToFile(platform::Data::fromString(page), path, true));
    auto web = LMWebHost::sharedInstance()->openNewWeb(platform::URL::fileURLWithPath(path), true);
    ASSERT_TRUE(runUntil([&] { return web->state().errorPageData.errorPageType != 0; }, 10));
    EXPECT_EQ(web->state().errorPageData.errorCode, platform::URLErrorTimedOut);
    EXPECT_EQ(web->interestedUrl().targetUrl->absoluteString(), "http://slow.example.test/");
    EXPECT_TRUE(showsErrorPage(web));
}

// A page that stops answering while it loads, typed right after another stuck page's error page, gets its
// own error page under its own address: the reads of the ended page while it loaded change nothing, and
// nothing the first page drew shows under the second address.
TEST_F(LoadFailureTest, AStuckPageAfterAStuckPagesErrorPageGetsItsOwnErrorPage) {
    // Short, so the case is quick, yet long enough that a healthy page on a loaded machine answers in time:
    // at the start of the whole suite, a fresh web process took more than 3 s to answer its first question.
    const double budget = 5 * kesu_test::timeScale();
    platform::WebView::setScriptEvaluationBudget(budget);
    auto stuck = platform::HTTPServer::create();
    stuck->addRoute("GET", "/late", [](const platform::HTTPRequest&) {
        return platform::HTTPResponse::text(
            200,
            "<html><head><title>Late loop</title></head><body style='background:#0a0'><p>late</p>"
            "<script>onload = function() { setTimeout(function() { while (true) {} }, 500) "
            "}</script></body></html>",
            "text/html; charset=utf-8");
    });
    stuck->addRoute("GET", "/head", [](const platform::HTTPRequest&) {
        return platform::HTTPResponse::text(200,
                                            "<html><head><title>Head loop</title><script>while (true) "
                                            "{}</script></head><body>h</body></html>",
                                            "text/html; charset=utf-8");
    });
    ASSERT_TRUE(stuck->start());
    std::string typed = "127.0.0.1:" + std::to_string(stuck->listeningPort());
    auto web = LMWebHost::sharedInstance()->openNewWeb(
        *platform::URL::URLWithString("http://" + typed + "/late"), true);
    ASSERT_TRUE(
        runUntil([&] { return web->uiWebView() && web->uiWebView()->hasPageDrawing(); }, kPageLoadSeconds));
    ASSERT_TRUE(runUntil([&] { return showsErrorPage(web); }, 2 * budget + kPageLoadSeconds));

    web->loadUrl(*platform::URL::URLWithString(typed + "/head"));
    ASSERT_TRUE(runUntil([&] { return showsErrorPage(web); }, 2 * budget + kPageLoadSeconds));
    advance(1);
    EXPECT_TRUE(showsErrorPage(web));
    EXPECT_EQ(web->state().errorPageData.errorCode, platform::URLErrorTimedOut);
    EXPECT_EQ(web->title(),
              platform::Bundle::mainBundle()->localizedStringForKey("KSNetworkMessage_FailToLoadWebPage"));
    ASSERT_TRUE(web->addressBarURL());
    EXPECT_EQ(web->addressBarURL()->absoluteString(), typed + "/head");
    EXPECT_FALSE(web->uiWebView()->hasPageDrawing());
}

}  // namespace

namespace {

// "www.example.test" reaches a loopback server; "example.test" and every other ".test" name are not found.
class WwwRetryTest : public BrowserFixture {
protected:
    void SetUp() override {
        BrowserFixture::SetUp();
        mapped = fakes::mapHostsForNewProcesses({{"www.example.test", "127.0.0.1"}});
        www.route("/start", [](const fakes::HTTPRequest&) {
            return fakes::HTTPResponse::text(200, "<html><head><title>www page</title></head><body>w</body></html>",
                                             "text/html; charset=utf-8");
        });
        openWindow();
    }
    std::string address(const std::string& host) const {
        return "http://" + host + ":" + std::to_string(www.port()) + "/start";
    }
    bool mapped = false;
    fakes::FakeHTTPServer www;
};

TEST_F(WwwRetryTest, ABareDomainThatIsNotFoundEndsOnItsWwwPage) {
    if (!mapped) GTEST_SKIP() << "the resolver shim is not built";
    auto web = LMWebHost::sharedInstance()->openNewWeb(*platform::URL::URLWithString(address("example.test")), true);
    ASSERT_TRUE(runUntil([&] { return web->title() == "www page"; }, 20));
    EXPECT_EQ(web->location().hostname, "www.example.test");
    EXPECT_EQ(web->state().errorPageData.errorPageType, 0u);
    ASSERT_FALSE(www.requests().empty());
    EXPECT_EQ(www.requests().back().header("Host"), "www.example.test:" + std::to_string(www.port()));

    // A host of three parts is not retried: the error page says the server was not found.
    auto other = LMWebHost::sharedInstance()->openNewWeb(*platform::URL::URLWithString(address("news.example.test")), true);
    ASSERT_TRUE(runUntil([&] { return other->state().errorPageData.errorPageType != 0; }, 20));
    EXPECT_EQ(other->state().errorPageData.errorCode, platform::URLErrorCannotFindHost);
    EXPECT_EQ(other->state().errorPageData.errorPageType, 3u);
    EXPECT_EQ(other->interestedUrl().targetUrl->host(), "news.example.test");
}

}  // namespace

namespace {

class WebErrorPageLayoutTest : public KesuTest {};

TEST_F(WebErrorPageLayoutTest, ThePictureSitsAThirdDownUprightAndAQuarterDownSidewaysWithTheButtonsUnderIt) {
    auto page = WebErrorPageView::create(platform::Rect(0, 0, 768, 1004));
    auto picture = page->imageView()->frame().size;
    ASSERT_GT(picture.width, 0);
    struct Case {
        double width, height;
        bool upright;
    };
    for (const Case& c : {Case{768, 1004, true}, Case{1024, 748, false}}) {
        SCOPED_TRACE(c.width);
        page->setFrame(platform::Rect(0, 0, c.width, c.height));
        page->layoutIfNeeded();
        double x = std::floor((c.width - picture.width) / 2);
        double free = c.height - picture.height - 20 - 42;
        double top = c.upright ? free / 3 : free * 0.25;
        EXPECT_EQ(page->imageView()->frame(), platform::Rect(x, top, picture.width, picture.height));
        double y = top + picture.height + 20;
        EXPECT_EQ(page->btnRefresh()->frame(), platform::Rect(x + 60, y, 84, 42));
        EXPECT_EQ(page->btnBackward()->frame(), platform::Rect(x + 60 + 84 + 30, y, 84, 42));
    }
}

}  // namespace

// A headless host of the component's browser: it presents the tablet or phone form as a host would (root
// of a navigation controller inside a tab bar controller's first tab) against loopback pages, walks the
// main road and prints one line per step; time moves on the virtual clock.
//   vexo_browser_host OUTPUT_DIR [--site-test] [headless options: --idiom pad|phone, --orientation ...,
//                     --touches FILE, --snapshot FILE.png]
// Tablet: the home page, an address typed through touches, a link click filed in the visit history (read
// with sqlite3), a page whose script holds a link reaching the player factory, a zip download confirmed
// and fetched byte for byte, a refused task, searches in both encodings, the offline page, the account menu.
// Phone: the bottom bar, the more panel and its time-out, the login screen. --site-test runs the site test
// over a page, a closed port, an invalid host and a page with a link. Ends with 1 when a step fails.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/HTTPCookie.h"
#include "platform/foundation/HTTPCookieStorage.h"
#include "platform/foundation/Home.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/HeadlessRunner.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PopoverController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "tests/fakes/FakeHTTPServer.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/StepRun.h"
#include "vexo/browser/SQLiteVisitHistoryManager.h"
#include "vexo/browser/SSAddressTextField.h"
#include "vexo/browser/VXBrowserViewController_iPad.h"
#include "vexo/browser/VXBrowserViewController_iPhone.h"
#include "vexo/browser/VXMoreButtonView.h"
#include "vexo/browser/VXValidTestBrowserViewController_iPad.h"
#include "vexo/foundation/VXPreferencesSetup.h"
#include "vexo/foundation/VXText.h"
#include "vexo/member/VXIPUser.h"
#include "vexo/member/VXToastCenter.h"
#include "vexo/netmodule/VXDownloadModel.h"
#include "vexo/netmodule/VXNetDownloadRecord.h"
#include "vexo/recordmanager/VXRecord.h"
#include "vexo/uikit/VXPlatformDeviceEnvironment.h"
#include "vexo/uikit/VXViewController.h"

namespace {

using fakes::FakeHTTPServer;
using fakes::HTTPResponse;
using steprun::advance;
using steprun::failures;
using steprun::runUntil;
using steprun::step;

// The link that the scripts of both /video pages hold and that the tablet road also plays
// directly. The tablet road compares it whole with what the player factory receives, so a lost
// trailing bar would fail the step.
const std::string kLink = "vexo://1000|0123456789abcdef0123456789abcdef01234567|film.mp4|";

// One call of the player factory. Entries that hold no string are left out of links, so such an
// entry would show up as a list shorter than the one the browser passed.
struct FactoryCall {
    std::vector<std::string> links;
    std::uint32_t index;
};
// Filled by the factory that main installs and not cleared in between, so its size counts the
// calls of the whole run. The tablet road relies on this when it expects the size to be still 1,
// and the site test ends its loop once the list is no longer empty.
std::vector<FactoryCall> g_calls;

// Binary mode keeps the bytes as they are. A file that cannot be opened gives an empty string
// instead of an error, so a caller can poll for a file that is not there yet.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Holds the window and its two container controllers for the length of a road. The roads take
// snapshots from the window and read the depth of the navigation stack from here.
struct Host {
    std::shared_ptr<platform::Window> window;
    std::shared_ptr<platform::NavigationController> navigation;
    std::shared_ptr<platform::TabBarController> tabs;
};

// Presents the screen as a host would: root of a navigation controller in a tab bar controller's first tab.
Host present(const std::shared_ptr<vexo::VXBrowserViewController>& browser) {
    Host host;
    // The window takes its size from the main screen, so main has to configure the headless screen
    // before a road presents anything.
    host.window = platform::Window::create(platform::Screen::mainScreen()->bounds());
    host.navigation = platform::NavigationController::create(browser);
    host.tabs = platform::TabBarController::create();
    host.tabs->setViewControllers({host.navigation, vexo::VXViewController::create()});
    host.window->setRootViewController(host.tabs);
    host.window->makeKeyAndVisible();
    // The layout is forced before time moves, so the views have their frames when the first timed
    // work runs.
    host.window->layoutIfNeeded();
    advance(0.5);
    return host;
}

// Taps the middle of a view through the runner's touch commands. The point is found in the view's
// own bounds and then converted: a view of 100 by 30 with its origin at zero is tapped at (50, 15)
// of its own coordinates. A null view is passed over, so the next step reports the failure instead
// of a crash here.
void tapView(const Host& host, const std::shared_ptr<platform::View>& view) {
    if (!view) return;
    const platform::Rect b = view->bounds();
    platform::HeadlessRunner::perform({{platform::TouchCommand::Kind::Tap,
                                        view->convertPointToView({b.midX(), b.midY()}, nullptr),
                                        {},
                                        5,
                                        0,
                                        {}}});
    (void)host;
    // Gives the work that the touch started half a second of clock time before the caller looks at
    // the result.
    advance(0.5);
}

// Presses a button of the alert by a tap on its middle, in the window that the button itself
// belongs to, so the alert's own touch handling runs. When there is no alert or no such button,
// nothing is pressed and the caller's next step shows it. The layout comes first because the
// button's bounds are read right after it.
void answerAlert(const std::shared_ptr<platform::AlertView>& alert, long index) {
    if (!alert) return;
    alert->layoutIfNeeded();
    auto button = alert->buttonAtIndex(index);
    // A button outside a window cannot take a tap, and window() is dereferenced below.
    if (!button || !button->window()) return;
    const platform::Rect b = button->bounds();
    button->window()->tap(button->convertPointToView({b.midX(), b.midY()}, nullptr));
    advance(0.5);
}

// The steps build on one another in this order: the history row needs the home page loaded before
// the click, the toast checks look back at the earlier download, and the second search reuses the
// text and the query of the first. A step moved elsewhere may lose the state it starts from.
void tabletRoad(const std::filesystem::path& out) {
    FakeHTTPServer server;
    // The body is no real archive. The road depends on the content type application/zip and on
    // getting these 200000 bytes back unchanged.
    const std::string zip(200000, 'z');
    server.route("/home",
                 HTTPResponse::text(200,
                                    "<html><head><title>Home</title></head><body style='background:#cde'>"
                                    "<h1>Home</h1><a id='l' href='/second'>second</a></body></html>",
                                    "text/html; charset=utf-8"));
    server.route("/typed",
                 HTTPResponse::text(200, "<html><head><title>Typed</title></head><body>typed</body></html>",
                                    "text/html; charset=utf-8"));
    server.route("/second",
                 HTTPResponse::text(200, "<html><head><title>Second</title></head><body>2</body></html>",
                                    "text/html; charset=utf-8"));
    server.route("/video", HTTPResponse::text(200,
                                              "<html><head><script>var u=\"" + kLink +
                                                  "\";</script></head><body>video</body></html>",
                                              "text/html; charset=utf-8"));
    server.route("/file.zip", HTTPResponse::text(200, zip, "application/zip"));
    // The search site says through two cookies where a search goes and which engine is in use. The
    // engine comes from the query parameter of that name and is vexo without one, which is the
    // case in this road.
    server.route("/site", [&](const fakes::HTTPRequest& request) {
        HTTPResponse r =
            HTTPResponse::text(200, "<html><head><title>Search site</title></head></html>", "text/html");
        // The address is percent-encoded inside the cookie: %3F is the question mark and %3D the
        // equals sign, so /s%3Fq%3D stands for /s?q= and the keyword follows it.
        r.headers.push_back({"Set-Cookie", "slink=" + server.url("/s%3Fq%3D") + "; Path=/"});
        r.headers.push_back(
            {"Set-Cookie", "s_engine=" + request.queryValue("engine").value_or("vexo") + "; Path=/"});
        return r;
    });
    server.route("/s",
                 HTTPResponse::text(200, "<html><head><title>Results</title></head></html>", "text/html"));
    auto defaults = platform::UserDefaults::standardUserDefaults();
    // Points the search site setting at the loopback server.
    defaults->setObject(platform::Value(server.url("/")), vexo::VXBrowserSettings::kSearchSiteKey);
    vexo::VXPreferencesSetup setup;
    // The home address has to be saved before the browser is presented, because its first
    // appearance loads this setting.
    setup.setWebHomeUrl(platform::Value(server.url("/home")));
    setup.save();

    auto browser = vexo::VXBrowserViewController_iPad::create();
    Host host = present(browser);
    // Both conditions are needed: a web view that has not begun to load is not loading either, so
    // the finish count shows that a load really took place.
    step(runUntil([&] { return browser->m_nDidFinishLoadCount >= 1 && !browser->webView()->isLoading(); }),
         "the first appearance loads the home setting");
    advance(0.5);
    step(host.window->writeSnapshotPNG((out / "tablet-home.png").string()), "tablet-home.png");

    // An address typed through touches.
    tapView(host, browser->barItems()->addressTextField());
    browser->barItems()->addressTextField()->setText("");  // the field's text selected and typed over
    const std::string typed = "127.0.0.1:" + std::to_string(server.port()) + "/typed";
    // The commands name no point or view; the text goes to the field that the tap above has made
    // active.
    platform::HeadlessRunner::perform({{platform::TouchCommand::Kind::Type, {}, {}, 5, 0, typed},
                                       {platform::TouchCommand::Kind::Return, {}, {}, 5, 0, {}}});
    step(runUntil([&] {
             return browser->webView()->mainFrameTitle() == "Typed" && !browser->webView()->isLoading();
         }),
         "the typed address loads with http:// in front: " + browser->addressText().value_or(""));

    // A link click files a history entry named with the title of the page being left.
    browser->webView()->loadRequest(platform::URLRequest::requestWithURL(server.url("/home")));
    // The click below needs the link element in the document, and the history entry takes its name
    // from this page's title, so the load has to be complete. A time-out is not reported here but
    // shows up in the history step.
    runUntil(
        [&] { return browser->webView()->mainFrameTitle() == "Home" && !browser->webView()->isLoading(); });
    browser->webView()->stringByEvaluatingJavaScriptFromString("document.getElementById('l').click()");
    runUntil([&] { return browser->webView()->mainFrameTitle() == "Second"; });
    const std::string db =
        vexo::SQLiteVisitHistoryManager::sharedSQLiteVisitHistoryManager()->databaseFilePath();
    // A separate sqlite3 process reads the database file, so the row must have reached the disk
    // and not just the manager's memory.
    const std::string rows =
        kesu_test::commandOutput("sqlite3 '" + db + "' \"select * from browse_history_item\"");
    // The check looks for the address of the page that was opened; the full row, with its title,
    // is printed for the reader.
    step(rows.find(server.url("/second")) != std::string::npos, "sqlite3 shows the history row: " + rows);

    // A page whose script holds a link.
    browser->webView()->loadRequest(platform::URLRequest::requestWithURL(server.url("/video")));
    step(runUntil([&] { return !g_calls.empty(); }),
         "a page with a link in a script reaches the player factory");
    // The test for an empty list comes first because g_calls[0] is read right after it.
    step(!g_calls.empty() && g_calls[0].links == std::vector<std::string>{kLink} && g_calls[0].index == 0 &&
             browser->m_nBrowserStatus == vexo::WEB_BROWSER_STATUS_PLAYING,
         "as index 0, with status 3");
    // The same link is handed over directly, past the page detection, while the controller made by
    // the factory is still on the stack.
    browser->playVexoUrls({vexo::VXPlayEntry(kLink)}, 0);
    // The two controllers are the browser and the one player pushed before. A second push would
    // make three, and a second factory call would make the size 2.
    step(g_calls.size() == 1 && host.navigation->viewControllers().size() == 2,
         "a second link while the player is on top pushes nothing");
    // Takes the player off again, so that the browser is the top screen for the steps that follow.
    host.navigation->popToRootViewControllerAnimated(false);
    advance(0.5);

    // Content the web view cannot show: the confirmation, then the download model's HTTP task.
    auto field = browser->barItems()->addressTextField();
    field->setText(server.url("/file.zip"));
    // The return key's handler is called directly here; the typed road above has already covered
    // the touches.
    browser->textFieldShouldReturn(*field);
    step(runUntil([&] { return browser->downloadAlert() && browser->downloadAlert()->isVisible(); }),
         "an application/zip address fails with 102 and brings DownloadConfirm");
    // The fallback 1 keeps the argument from dereferencing a null alert. Its value does not
    // matter, as answerAlert returns at once in that case.
    answerAlert(browser->downloadAlert(),
                browser->downloadAlert() ? browser->downloadAlert()->firstOtherButtonIndex() : 1);
    auto record = vexo::VXDownloadModel::sharedVXDownloadModel()->getRecordByURL(server.url("/file.zip"));
    step(record != nullptr, "after OK the download model has the task");
    // While the file is missing or incomplete, readFile gives fewer bytes than the server sent and
    // the comparison is false, so polling goes on until the whole body is there or the limit of 20
    // is reached.
    step(record && runUntil([&] { return readFile(record->fullPath().value_or("")) == zip; }, 20),
         "the task fetched the file byte for byte");
    advance(2);
    step(!vexo::VXToastCenter::shared()->history().empty() &&
             vexo::VXToastCenter::shared()->history().back().text ==
                 vexo::VXText::localString("DownloadSuccess"),
         "the success toast");
    // The success toast of the finished download stays in the history, so the scan for the refused
    // task has to begin behind the toasts counted here.
    const auto before = vexo::VXToastCenter::shared()->history().size();
    browser->alterUserDownloadFile(
        "vexo://999999999999999999|0123456789abcdef0123456789abcdef01234567|big.mp4|");
    answerAlert(browser->downloadAlert(), 1);
    advance(2);
    bool successAfter = false;
    const auto toasts = vexo::VXToastCenter::shared()->history();
    // Starts at the first toast added after the count was taken: with one toast before, the scan
    // begins at index 1.
    for (std::size_t i = before; i < toasts.size(); ++i)
        if (toasts[i].text == vexo::VXText::localString("DownloadSuccess")) successAfter = true;
    // The size comparison also guards back(), since it can hold only when the list has at least
    // one toast.
    step(toasts.size() > before && toasts.back().look == vexo::VXToastCenter::Look::Failure && !successAfter,
         "a refused task: a failure toast and no success toast");
    // Lets the download model's background work end before the road goes on to the searches.
    vexo::VXDownloadModel::sharedVXDownloadModel()->waitForBackgroundWork();

    // Searches: the site's page sets the cookies.
    browser->webView()->loadRequest(platform::URLRequest::requestWithURL(server.url("/site")));
    // The search address is built from the cookies in the shared store, so the search must wait
    // until s_engine has arrived there. The first cookie of that name decides the answer; without
    // one the wait goes on.
    runUntil([&] {
        for (const auto& c :
             platform::HTTPCookieStorage::sharedHTTPCookieStorage()->cookiesForURL(server.url("/")))
            if (c.name() == "s_engine") return c.value() == "vexo";
        return false;
    });
    auto bar = browser->barItems()->searchBar();
    // The text mixes Chinese characters with a space and plain letters, because the two forms
    // differ in both the character bytes and the way they write the space. It stays in the bar for
    // the second search.
    bar->setText("中文 test");
    // Counted before the button is pressed, so that a request from an earlier step is not taken
    // for the search.
    const auto requests = server.requests().size();
    browser->searchBarSearchButtonClicked(*bar);
    runUntil([&] { return server.requests().size() > requests && server.requests().back().path == "/s"; });
    const std::string gbQuery = server.requests().back().query;
    // The expected bytes are worked out by iconv, independently of the browser's own conversion.
    // od prints them as hex, and tr drops the blanks and the line end.
    const std::string gbBytes =
        kesu_test::commandOutput("printf '中文' | iconv -f UTF-8 -t GB2312 | od -An -tx1 | tr -d ' \\n'");
    // In GB2312 the two characters are D6 D0 and CE C4, which gives %D6%D0%CE%C4 in the query; the
    // space arrives as %20 in this form.
    step(gbQuery == "q=%D6%D0%CE%C4%20test" && gbBytes == "d6d0cec4",
         "the GB2312 search reaches the site as iconv gives it: " + gbQuery);
    // The store's cookies replaced by ones naming another engine: the UTF-8 form.
    auto store = platform::HTTPCookieStorage::sharedHTTPCookieStorage();
    // The whole store is emptied, not just the two names, so that no earlier s_engine=vexo is left
    // to be found beside the new one.
    for (const auto& c : store->cookies()) store->deleteCookie(c);
    // The search address stays the same and only the engine's name changes, so a different query
    // can come only from the choice of encoding. A cookie that cannot be made is skipped and then
    // shows up as a failed step below.
    for (const auto& [name, value] :
         {std::pair<std::string, std::string>{"slink", server.url("/s%3Fq%3D")}, {"s_engine", "other"}})
        if (auto cookie = platform::HTTPCookie::cookieWithProperties(
                platform::Value::dictionary({{"Name", platform::Value(name)},
                                             {"Value", platform::Value(value)},
                                             {"Domain", platform::Value("127.0.0.1")},
                                             {"Path", platform::Value("/")}})))
            store->setCookie(*cookie);
    // Comes after both new cookies are in the store, since it announces the replaced contents to
    // the web view.
    platform::WebView::cookieStorageReplaced();
    // The page engine hands its cookies to the shared store on its own schedule: wait until they settle.
    runUntil(
        [] { return vexo::VXBrowserViewController::searchURL4Keyword("x").find("q=x") != std::string::npos; },
        10);
    const std::string address = vexo::VXBrowserViewController::searchURL4Keyword("x");
    step(address.find("/s?q=x") != std::string::npos,
         "the site's cookies now name a UTF-8 engine: " + address);
    const auto requests2 = server.requests().size();
    browser->searchBarSearchButtonClicked(*bar);
    // The wait asks for a new request whose query differs from the GB2312 one. If the browser
    // still used the old form, the wait would run out and the step below would print the old
    // query.
    runUntil([&] {
        const auto all = server.requests();
        return all.size() > requests2 && all.back().path == "/s" && all.back().query != gbQuery;
    });
    // In UTF-8 the same characters take three bytes each, E4 B8 AD and E6 96 87, and the space is
    // written as a plus sign.
    step(server.requests().back().query == "q=%E4%B8%AD%E6%96%87+test",
         "the UTF-8 search reaches the site: " + server.requests().back().query);

    // Offline.
    platform::Reachability::setNetworkStatus(platform::NotReachable);
    browser->goHome();
    advance(0.5);
    step(browser->offlinePage()->superview() != nullptr, "offline: the offline page");
    step(host.window->writeSnapshotPNG((out / "tablet-offline.png").string()), "tablet-offline.png");
    platform::Reachability::setNetworkStatus(platform::ReachableViaWWAN);
    browser->goHome();
    // The page is still up from the offline case; the step checks that goHome on a cellular
    // connection leaves it in place.
    step(browser->offlinePage()->superview() != nullptr, "cellular without permission: the offline page");
    // The network is back before the last part, so the account steps do not start from the offline
    // state.
    platform::Reachability::setNetworkStatus(platform::ReachableViaWiFi);
    browser->goHome();

    // Signed in: the account menu, then the cloud storage screen.
    vexo::VXIPUser::sharedVXIPUser()->setChStatus(0);
    browser->buttonAction(vexo::kTagAccount);
    advance(0.5);
    step(browser->vipPopover()->isPopoverVisible(), "signed in, the account menu opens");
    step(host.window->writeSnapshotPNG((out / "tablet-account-menu.png").string()),
         "tablet-account-menu.png");
    browser->vipSelect(0);
    advance(1);
    step(browser->presentedViewController() != nullptr, "then the cloud storage screen");
    // The cloud storage screen is taken down without animation, so the road ends with nothing
    // presented over the browser.
    browser->dismissViewControllerAnimated(false);
    advance(1);
}

// Runs on the same base class as the tablet road but needs just one page. The toolbar's callback
// is called directly with a button's tag instead of through touches.
void phoneRoad(const std::filesystem::path& out) {
    FakeHTTPServer server;
    server.route("/home", HTTPResponse::text(
                              200, "<html><head><title>Home</title></head><body><h1>Phone</h1></body></html>",
                              "text/html; charset=utf-8"));
    vexo::VXPreferencesSetup setup;
    setup.setWebHomeUrl(platform::Value(server.url("/home")));
    setup.save();
    auto browser = vexo::VXBrowserViewController_iPhone::create();
    Host host = present(browser);
    // The result is not turned into a step; the wait is there so that the snapshot shows the
    // loaded page.
    runUntil([&] { return browser->m_nDidFinishLoadCount >= 1 && !browser->webView()->isLoading(); });
    step(host.window->writeSnapshotPNG((out / "phone-bottom-bar.png").string()), "phone-bottom-bar.png");
    browser->toolbarItemButtonAction(*browser->barItems(), vexo::kTagMore);
    step(browser->moreButtonView()->superview() != nullptr, "the more panel opens");
    step(host.window->writeSnapshotPNG((out / "phone-more-panel.png").string()), "phone-more-panel.png");
    // Just past the limit of 5 s, so the closing timer is due by the time the panel is looked at.
    advance(5.1);
    step(browser->moreButtonView()->superview() == nullptr, "the panel closes after 5 s");
    // With this status the account button leads to the login screen instead of the account menu.
    vexo::VXIPUser::sharedVXIPUser()->setChStatus(255);
    browser->toolbarItemButtonAction(*browser->barItems(), vexo::kTagAccount);
    advance(1);
    step(browser->presentedViewController() != nullptr,
         "signed out, the account button brings the login screen");
}

// The screen walks the address list by itself. The road writes the list beforehand, moves the
// clock while the pages load, and afterwards compares the result files with the entries.
void siteTestRoad(const std::filesystem::path& out) {
    FakeHTTPServer server;
    std::string closedUrl;
    {
        // The server lives only inside this block. Its address is kept, and once the server is
        // destroyed at the closing brace nothing of this test answers on that port.
        FakeHTTPServer closed;
        closedUrl = closed.url("/gone");
    }
    server.route("/page", HTTPResponse::text(200, "<html><title>page</title></html>", "text/html"));
    server.route("/video",
                 HTTPResponse::text(
                     200, "<html><head><script>var u=\"" + kLink + "\";</script></head><body>v</body></html>",
                     "text/html"));
    // The order matters: the run stops at the page holding a link, so that page comes last and the
    // other three are tried before it. The top-level name invalid is reserved and does not
    // resolve, which gives a host lookup failure without relying on a real site.
    const std::vector<std::string> entries = {server.url("/page"), closedUrl, "http://nothing.invalid/",
                                              server.url("/video")};
    const std::string docs = platform::FileManager::documentsDirectory();
    {
        // The stream is closed at the end of this block, so the list is completely written before
        // the screen is created. The last entry has no line end, which the reader of the list has
        // to cope with.
        std::ofstream list(docs + "/allurls.txt");
        list << entries[0] << "\n" << entries[1] << "\n" << entries[2] << "\n" << entries[3];
    }
    auto screen = vexo::VXValidTestBrowserViewController_iPad::create();
    Host host = present(screen);
    // One round for each of the four entries at most; a link that reaches the factory ends the
    // loop early.
    for (int page = 0; page < 4 && g_calls.empty(); ++page) {
        advance(10);
        runUntil(
            [&] {
                // A finished and a failed load both end the wait, as the list is made to produce
                // both.
                return screen->m_nDidFinishLoadCount + screen->m_nDidFailLoadCount >= 1 || !g_calls.empty();
            },
            30);
        runUntil([] { return !g_calls.empty(); }, 2);  // the detector answers from its own queue
        // Leaves the screen time to file the result of this page and go on to the next one.
        advance(20);
    }
    step(!g_calls.empty() && !screen->running(), "the run stops at the page holding a link");
    // The entry is written with a line end although it had none in the list.
    step(readFile(docs + "/success-00.txt") == entries[3] + "\n",
         "success-00.txt: " + readFile(docs + "/success-00.txt"));
    // A page that loads well but holds no link counts as a failure, just like the closed port and
    // the unknown host, and the entries keep the order of the list.
    step(readFile(docs + "/failure-00.txt") == entries[0] + "\n" + entries[1] + "\n" + entries[2] + "\n",
         "failure-00.txt: " + readFile(docs + "/failure-00.txt"));
    // The result files lie in the run's home folder and are copied next to the snapshots.
    // copy_file throws when its source is missing, so remain-00.txt must exist too, although no
    // step reads its text.
    for (const char* name : {"success-00.txt", "failure-00.txt", "remain-00.txt"})
        std::filesystem::copy_file(docs + "/" + name, out / name,
                                   std::filesystem::copy_options::overwrite_existing);
}

}  // namespace

// Sets up the surroundings, runs one road and turns the failed steps into the exit status; 2 means
// that the arguments were wrong and no step ran. The setup order matters: the home folder is set
// before a road touches settings or databases, and the screen is configured before a window is
// made.
int main(int argc, char** argv) {
    platform::HeadlessOptions options;
    std::string outDir;
    bool siteTest = false;
    for (int i = 1; i < argc; ++i) {
        std::string error;
        if (platform::HeadlessRunner::takeOption(argc, argv, i, options, error)) {
            // An option can be recognised and still be faulty, for example in its value, so the
            // error text is looked at separately.
            if (!error.empty()) {
                std::fprintf(stderr, "%s\n", error.c_str());
                return 2;
            }
            continue;
        }
        if (std::string(argv[i]) == "--site-test")
            siteTest = true;
        else
            outDir = argv[i];
    }
    if (outDir.empty()) {
        std::fprintf(stderr, "usage: %s OUTPUT_DIR [--site-test]\n%s", argv[0],
                     platform::HeadlessRunner::usage());
        return 2;
    }
    namespace fs = std::filesystem;
    const fs::path out = outDir;
    fs::create_directories(out);
    const fs::path home = out / "home";
    // Each run starts with an empty home folder, so settings, history and downloads left by an
    // earlier run cannot make a step pass or fail. Other files in the output directory stay until
    // they are overwritten.
    fs::remove_all(home);
    fs::create_directories(home);
    platform::setHomeDirectory(home.string());
    platform::RunLoop::main();
    platform::Clock::useVirtualClock();
    // A phone run that comes with the tablet size of 768 by 1024 gets 320 by 480 instead; a size
    // other than that is left as given. This has to happen before the options are applied below.
    if (options.idiom == platform::UserInterfaceIdiom::Phone &&
        options.screenSize == platform::Size{768, 1024})
        options.screenSize = {320, 480};
    platform::HeadlessRunner::configure(options);
    vexo::VXPlatformDeviceEnvironment::install();
    vexo::VXRecord::useComponentDatabase();
    // The factory notes what it was asked to play and returns a plain controller, so the browser
    // has something to push and no media is opened. It is installed before a road starts because a
    // page can call it as soon as it loads.
    vexo::VXBrowserViewController::setPlayerFactory(
        [](const std::vector<vexo::VXPlayEntry>& entries,
           std::uint32_t index) -> std::shared_ptr<platform::ViewController> {
            FactoryCall call{{}, index};
            // An entry can hold something other than a string; get_if gives null for those and
            // they are passed over.
            for (const auto& e : entries)
                if (auto text = std::get_if<std::string>(&e)) call.links.push_back(*text);
            g_calls.push_back(call);
            return vexo::VXViewController::create();
        });
    if (siteTest)
        siteTestRoad(out);
    else if (options.idiom == platform::UserInterfaceIdiom::Phone)
        phoneRoad(out);
    else
        tabletRoad(out);
    // The counter belongs to the step helper, which the roads share, so the sum covers the whole
    // run.
    std::printf("%d failed\n", failures);
    return failures == 0 ? 0 : 1;
}

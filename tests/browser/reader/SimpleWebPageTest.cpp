// The in-reader web page against a loopback server with the built-in page engine: the address it loads,
// the title and history buttons after a load, store links handed to the system, refused schemes, and the
// one error alert before the first load, and the rotation lock with its one turn on activation.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "browser/reader/views/SimpleWebViewButtonView.h"
#include "browser/reader/views/SimpleWebViewController.h"
#include "browser/settings/LMSettingManagerLockScreen.h"
#include "browser/tabs/LMPluginBridge.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/URLError.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Device.h"
#include "platform/ui/NavigationItem.h"
#include "browser/shell/utilities/BusyViewController.h"
#include "platform/ui/Window.h"
#include "tests/fakes/FakeHTTPServer.h"
#include "tests/support/KesuTest.h"

using browser::SimpleWebViewController;

namespace {

// A plain-text listener on loopback that answers every connection at once with an HTTP error and closes
// it: a TLS client meets bytes that are no handshake.
class PlainTextPort {
public:
    // The socket is bound and listening before the thread starts, so port() is valid and
    // connections are accepted as soon as the constructor returns.
    PlainTextPort() {
        _fd = ::socket(AF_INET, SOCK_STREAM, 0);
        // The zeroed struct leaves sin_port at 0, which makes the system pick a free port;
        // getsockname below then reads the chosen one back into the same struct.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(_fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        ::getsockname(_fd, reinterpret_cast<sockaddr*>(&address), &length);
        _port = ntohs(address.sin_port);
        ::listen(_fd, 4);
        // The thread starts last, in the constructor body, so the descriptor and the stop flag it
        // reads through this are already set.
        _thread = std::thread([this] {
            for (int served = 0; served < 8; ++served) {
                pollfd ready{_fd, POLLIN, 0};
                // A timeout or an error ends the thread, and the stop flag is looked at after the
                // wait so that a wake-up from the destructor is not taken for a client. The 10000
                // ms limit also bounds how long the destructor's join can wait.
                if (::poll(&ready, 1, 10000) <= 0 || _stopping) return;
                int client = ::accept(_fd, nullptr, nullptr);
                if (client < 0) return;
                // The array's size counts the terminating NUL, so the write below sends one byte
                // less.
                const char reply[] = "HTTP/1.0 400 Bad Request\r\nContent-Length: 0\r\n\r\n";
                (void)!::write(client, reply, sizeof reply - 1);
                ::close(client);
            }
        });
    }
    // The order matters: the flag is set before the shutdown that is to wake the poll, and the
    // descriptor is closed after the join, so that its number cannot be reused while the thread
    // still polls it. A std::thread destroyed without the join would end the program.
    ~PlainTextPort() {
        _stopping = true;
        ::shutdown(_fd, SHUT_RDWR);
        _thread.join();
        ::close(_fd);
    }
    int port() const { return _port; }

private:
    int _fd = -1;
    int _port = 0;
    // Written by the test's thread and read by the listener's, hence atomic.
    std::atomic<bool> _stopping{false};
    std::thread _thread;
};

// Builds an error by hand, so that a test can pass a chosen domain and code straight to the page's
// failure callback without any network.
platform::Error failure(const std::string& domain, int code) {
    platform::Error error;
    error.domain = domain;
    error.code = code;
    return error;
}
}  // namespace

// Fixture with a server of two titled pages and a portrait window whose root controller presents
// the page under test. googletest builds a new fixture for each test, so no page or route carries
// over from one to the next.
class SimpleWebPageTest : public KesuTest {
protected:
    void SetUp() override {
        KesuTest::SetUp();
        // The two routes differ in their titles because the tests tell by the title which page has
        // been loaded.
        server.route("/next",
                     fakes::HTTPResponse::text(
                         200, "<html><head><title>Next page</title></head><body><p>two</p></body></html>",
                         "text/html"));
        server.route("/page", fakes::HTTPResponse::text(
                                  200, "<html><head><title>Loopback page</title></head><body><p>hi</p></body></html>",
                                  "text/html"));
        window = platform::Window::create({0, 0, 768, 1024});
        root = platform::ViewController::create();
        window->setRootViewController(root);
        window->makeKeyAndVisible();
    }

    // Presents a page for the address and lets it load its view.
    std::shared_ptr<SimpleWebViewController> open(const std::string& url) {
        auto page = SimpleWebViewController::create();
        // The address is set before the page is presented and its view is asked for, so it is
        // there when the view loads.
        page->setUrl(url);
        root->presentViewController(page, false);
        page->view();
        return page;
    }

    platform::URLRequest request(const std::string& url) { return platform::URLRequest(url); }

    fakes::FakeHTTPServer server;
    std::shared_ptr<platform::Window> window;
    std::shared_ptr<platform::ViewController> root;
};

TEST_F(SimpleWebPageTest, AddressesWithoutSchemeGetHttp) {
    struct Case {
        const char* given;
        const char* loaded;
    };
    const Case cases[] = {
        {"www.example.com/a b", "http://www.example.com/a%20b"},
        {"127.0.0.1:8080/x", "http://127.0.0.1:8080/x"},
        {"http://127.0.0.1/x", "http://127.0.0.1/x"},
        {"https://127.0.0.1/x", "https://127.0.0.1/x"},
    };
    for (const Case& c : cases) EXPECT_EQ(SimpleWebViewController::addressToLoad(c.given), c.loaded) << c.given;
}

TEST_F(SimpleWebPageTest, LoadsAPageAndHandsStoreLinksToTheSystem) {
    auto page = open(server.url("/page"));
    // Until the document's own title arrives, the navigation item shows the address.
    EXPECT_EQ(page->navigationItem()->title(), server.url("/page"));
    // Having a superview is the sign that the overlay is up; the same check after the load expects
    // none.
    EXPECT_TRUE(page->busyViewController()->busyView()->superview());
    ASSERT_TRUE(runUntil([&] { return page->loadComplete(); }, kPageLoadSeconds));
    EXPECT_EQ(page->title(), "Loopback page");
    // The first page has nothing before it in the history.
    EXPECT_FALSE(page->buttonView()->backwordButton()->isEnabled());
    EXPECT_FALSE(page->busyViewController()->busyView()->superview());

    // Back on the first page only disables the button.
    page->buttonView()->backwordButton()->setEnabled(true);
    page->OnBackwordButtonClicked();
    EXPECT_FALSE(page->buttonView()->backwordButton()->isEnabled());

    auto& web = *page->vWeb();
    auto app = platform::Application::sharedApplication();
    struct Case {
        const char* url;
        bool loads;
        bool opened;
    };
    // Store schemes are refused to the web view and handed to the system, whatever their letter
    // case. The rest go through to the web view, even mailto, whose load fails later on.
    const Case cases[] = {
        {"itms-apps://itunes.example/app/id1", false, true}, {"ITMS://itunes.example/app/id2", false, true},
        {"https://127.0.0.1/secure", true, false},           {"about:blank", true, false},
        {"mailto:someone@example.com", true, false},         {"ftp://127.0.0.1/file", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        // Opened addresses pile up over the loop, so each case compares with the count just before
        // it.
        const std::size_t before = app->openedURLs().size();
        EXPECT_EQ(page->webViewShouldStartLoadWithRequest(web, request(c.url),
                                                          platform::WebViewNavigationTypeLinkClicked),
                  c.loads);
        EXPECT_EQ(app->openedURLs().size(), before + (c.opened ? 1 : 0));
    }

    // After the first load, errors are ignored.
    const std::size_t alerts = platform::AlertView::visibleAlerts().size();
    page->webViewDidFailLoadWithError(web, failure(platform::URLErrorDomain, -1003));
    EXPECT_EQ(platform::AlertView::visibleAlerts().size(), alerts);
}

TEST_F(SimpleWebPageTest, TheHistoryButtonsWalkBackAndForward) {
    auto page = open(server.url("/page"));
    ASSERT_TRUE(runUntil([&] { return page->loadComplete(); }, kPageLoadSeconds));
    // Loading through the web view itself gives the history a second entry.
    page->vWeb()->loadRequest(request(server.url("/next")));
    // Waiting on loadComplete() would prove nothing here, since the first page has already made it
    // true; the title shows that the second one has arrived.
    ASSERT_TRUE(runUntil([&] { return page->title() == "Next page"; }, kPageLoadSeconds));
    auto back = page->buttonView()->backwordButton();
    auto forward = page->buttonView()->forwordButton();
    EXPECT_TRUE(back->isEnabled());
    EXPECT_FALSE(forward->isEnabled());

    // The press goes through the control event and not the handler, so the button's wiring is
    // checked too.
    back->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
    ASSERT_TRUE(runUntil([&] { return page->title() == "Loopback page"; }, kPageLoadSeconds));
    EXPECT_FALSE(back->isEnabled());
    // An assertion, because the next step presses this button.
    ASSERT_TRUE(forward->isEnabled());

    forward->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
    ASSERT_TRUE(runUntil([&] { return page->title() == "Next page"; }, kPageLoadSeconds));
    EXPECT_TRUE(back->isEnabled());
    EXPECT_FALSE(forward->isEnabled());
    // At the end of the history the button only disables itself.
    forward->setEnabled(true);
    page->OnForwordButtonClicked();
    EXPECT_FALSE(forward->isEnabled());
}

// Addresses that never load a page must not leave "loading..." up for ever.
TEST_F(SimpleWebPageTest, AnAddressThatCannotLoadTakesTheOverlayDown) {
    auto app = platform::Application::sharedApplication();
    struct Case {
        const char* url;
        bool alert;
        bool opened;
    };
    // The two schemes that cannot load raise one alert each and open nothing. The store link goes
    // to the system and raises none, and in every case the overlay must be gone.
    const Case cases[] = {
        {"mailto:someone@example.com", true, false},
        {"gopher://127.0.0.1/1", true, false},
        {"itms-apps://itunes.example/app/id1", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        const std::size_t alerts = platform::AlertView::visibleAlerts().size();
        const std::size_t opened = app->openedURLs().size();
        auto page = open(c.url);
        // The result is not asserted because the store link raises no error: there the wait runs
        // its full time, which gives an unwanted alert the chance to appear.
        runUntil([&] { return page->isShowAlertError(); }, 2);
        EXPECT_FALSE(page->busyViewController()->busyView()->superview());
        EXPECT_EQ(page->isShowAlertError(), c.alert);
        EXPECT_EQ(platform::AlertView::visibleAlerts().size(), alerts + (c.alert ? 1 : 0));
        EXPECT_EQ(app->openedURLs().size(), opened + (c.opened ? 1 : 0));
        // The alert and then the page are dismissed so that the next case finds the root
        // controller with nothing presented.
        if (platform::AlertView::visibleAlerts().size() > alerts)
            platform::AlertView::visibleAlerts().back()->dismissWithClickedButtonIndex(0, false);
        root->dismissViewControllerAnimated(false);
        advance(1);
    }
}

TEST_F(SimpleWebPageTest, ARotationAndAnUnloadLayOutAndDropTheWebView) {
    auto page = open(server.url("/page"));
    // Asked whether it may turn, the page already fills the view, and the overlay follows it.
    page->view()->setFrame({0, 0, 1024, 704});
    // Called for its effect on the layout; the answer itself is not looked at. No real turn takes
    // place, as the frame was set by hand above.
    page->shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation::LandscapeRight);
    EXPECT_EQ(page->vWeb()->frame(), platform::Rect(0, 0, 1024, 704));
    EXPECT_EQ(page->busyViewController()->busyView()->frame(), platform::Rect(0, 0, 1024, 704));

    // The pointer is taken before the unload because vWeb() is empty afterwards, while the web
    // view still has to be examined.
    auto web = page->vWeb();
    page->viewDidUnload();
    EXPECT_FALSE(page->vWeb());
    EXPECT_FALSE(web->superview());
    // With no delegate and no running load, the dropped web view cannot call back into the page.
    EXPECT_FALSE(web->delegate());
    EXPECT_FALSE(web->isLoading());
}

TEST_F(SimpleWebPageTest, OneAlertForFailuresBeforeTheFirstLoad) {
    // Lives to the end of the test, so its port is still being served when the second case
    // connects.
    PlainTextPort plain;
    std::string closed;
    {
        // The server is destroyed at the end of this block, which leaves an address where nothing
        // listens.
        fakes::FakeHTTPServer gone;
        closed = gone.url("/x");
    }
    struct Case {
        const char* name;
        std::string url;
        bool alert;
    };
    const Case cases[] = {
        {"closed port", closed, true},
        {"https on a plain-text port", "https://127.0.0.1:" + std::to_string(plain.port()) + "/page", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t before = platform::AlertView::visibleAlerts().size();
        auto page = open(c.url);
        ASSERT_TRUE(runUntil([&] { return page->isShowAlertError(); }, kPageLoadSeconds));
        // An assertion, since the code below takes the last visible alert to be the one this page
        // raised.
        ASSERT_EQ(platform::AlertView::visibleAlerts().size(), before + 1);
        EXPECT_FALSE(page->loadComplete());
        EXPECT_FALSE(page->busyViewController()->busyView()->superview());

        // A second failure shows no second alert; cancelled and interrupted loads none at all.
        page->webViewDidFailLoadWithError(*page->vWeb(), failure(platform::URLErrorDomain, -1004));
        EXPECT_EQ(platform::AlertView::visibleAlerts().size(), before + 1);

        // The alert's button closes the screen.
        auto alert = platform::AlertView::visibleAlerts().back();
        alert->buttonAtIndex(0)->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
        advance(1);
        // The page must be gone before the next round presents another one on the same root
        // controller.
        runUntil([&] { return !root->presentedViewController(); }, 2);
        EXPECT_FALSE(root->presentedViewController());
    }

    // A page whose load is stopped at once, so that it is still before its first load when the
    // errors below are passed in by hand.
    auto quiet = SimpleWebViewController::create();
    quiet->setUrl(server.url("/page"));
    root->presentViewController(quiet, false);
    quiet->view();
    quiet->vWeb()->stopLoading();
    const std::size_t before = platform::AlertView::visibleAlerts().size();
    // Neither of these two errors sets isShowAlertError(), so a real failure that follows them can
    // still raise the page's one alert, as the last call shows.
    quiet->webViewDidFailLoadWithError(*quiet->vWeb(), failure(platform::URLErrorDomain, -999));
    quiet->webViewDidFailLoadWithError(*quiet->vWeb(), failure(platform::WebKitErrorDomain, 102));
    EXPECT_EQ(platform::AlertView::visibleAlerts().size(), before);
    EXPECT_FALSE(quiet->isShowAlertError());
    // A failed secure connection before the first load is reported, not left as a blank page.
    quiet->webViewDidFailLoadWithError(*quiet->vWeb(), failure(platform::URLErrorDomain, -1200));
    EXPECT_TRUE(quiet->isShowAlertError());
    EXPECT_EQ(platform::AlertView::visibleAlerts().size(), before + 1);
}

TEST_F(SimpleWebPageTest, KeepsTheRotationLockButTurnsOnceToTheDeviceOnActivation) {
    using platform::InterfaceOrientation;
    auto bridge = browser::LMPluginBridge::sharedInstance();
    auto app = platform::Application::sharedApplication();
    auto device = platform::Device::currentDevice();
    // The test starts from a device held upright and a stored orientation of 1, which has no
    // effect while rotation is free.
    device->setOrientation(platform::DeviceOrientation::Portrait);
    bridge->setFixedOrientation(1);
    // The lock-screen setting is off by default: rotation is free until it is switched on.
    EXPECT_TRUE(bridge->allowsRotating());
    auto page = open(server.url("/page"));
    // Each orientation has the bit 1 << value: 30 is 2 + 4 + 8 + 16, the values 1 to 4. A lock
    // leaves a single bit, 2 for the value 1 and 8 for the value 3.
    EXPECT_EQ(page->supportedInterfaceOrientations(), 30u);
    // Locked to portrait.
    browser::LMSettingManagerLockScreen::sharedInstance()->setAllowsRotating(false);
    EXPECT_TRUE(SimpleWebViewController::orientationLocked());
    EXPECT_EQ(page->supportedInterfaceOrientations(), 2u);
    EXPECT_FALSE(page->shouldAutorotateToInterfaceOrientation(InterfaceOrientation::LandscapeRight));
    // A device turned to its left side shows an interface turned to the right, so LandscapeLeft
    // here goes with LandscapeRight for the status bar. Under the lock the turn has no effect.
    device->setOrientation(platform::DeviceOrientation::LandscapeLeft);
    advance(1);
    EXPECT_EQ(app->statusBarOrientation(), InterfaceOrientation::Portrait);

    // Becoming active held in landscape: one turn, and landscape becomes the lock.
    platform::NotificationCenter::defaultCenter()->postNotificationName(
        platform::ApplicationDidBecomeActiveNotification);
    // The lock is lifted for the turn and is back after the advance below, now holding 3 instead
    // of 1.
    EXPECT_FALSE(SimpleWebViewController::orientationLocked());
    EXPECT_EQ(app->statusBarOrientation(), InterfaceOrientation::LandscapeRight);
    advance(1);
    EXPECT_TRUE(SimpleWebViewController::orientationLocked());
    EXPECT_EQ(bridge->fixedOrientation(), 3);
    EXPECT_EQ(page->supportedInterfaceOrientations(), 8u);
    // A web view wider than it is high shows that the layout followed the turn.
    EXPECT_GT(page->vWeb()->frame().size.width, page->vWeb()->frame().size.height);
    // Turning the device upright again changes nothing, because the lock now holds landscape.
    device->setOrientation(platform::DeviceOrientation::Portrait);
    advance(1);
    EXPECT_EQ(app->statusBarOrientation(), InterfaceOrientation::LandscapeRight);

    // The other activations only settle the lock.
    struct Case {
        const char* name;
        platform::DeviceOrientation device;
        int fixedBefore;
        int fixedAfter;
        unsigned mask;
    };
    // The interface is already in landscape from the turn above, so no case has to turn it and all
    // end with 3 and the mask 8. They differ in where the 3 comes from: the interface, the device
    // or the value already stored.
    const Case cases[] = {
        {"no device orientation: the interface's", platform::DeviceOrientation::Unknown, 1, 3, 8},
        {"nothing locked yet: the device's", platform::DeviceOrientation::LandscapeLeft, 0, 3, 8},
        {"the locked one", platform::DeviceOrientation::LandscapeLeft, 3, 3, 8},
        {"lying flat cannot turn", platform::DeviceOrientation::FaceUp, 3, 3, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        device->setOrientation(c.device);
        bridge->setFixedOrientation(c.fixedBefore);
        page->didBecameActive();
        // The lock is checked after some time has passed, since an activation may lift it for a
        // moment, as seen above.
        advance(1);
        EXPECT_TRUE(SimpleWebViewController::orientationLocked());
        EXPECT_EQ(bridge->fixedOrientation(), c.fixedAfter);
        EXPECT_EQ(page->supportedInterfaceOrientations(), c.mask);
        EXPECT_EQ(app->statusBarOrientation(), InterfaceOrientation::LandscapeRight);
    }
}

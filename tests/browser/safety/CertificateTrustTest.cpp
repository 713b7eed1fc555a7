// Pages whose server certificate is not trusted, against openssl s_server on loopback (each test its own
// server and port): the alert over the page, OK accepting the server so the page loads, the HTTPS white
// list passing only a listed failing host, a refused trust ending the probe, and the alert's message text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "browser/safety/LMAttributedStringLabel.h"
#include "browser/safety/LMBaseAuthAlertMaskView.h"
#include "browser/safety/LMHttpsWhiteListManager.h"
#include "browser/safety/LMSecTrustAlert.h"
#include "browser/safety/LMWebCertificateTrust.h"
#include "browser/tabs/LMTabHost.h"
#include "browser/tabs/LMUIWebView.h"
#include "browser/tabs/LMWebView.h"
#include "browser/shell/categories/ColorHex.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/ServerTrustExceptions.h"
#include "platform/foundation/URLError.h"
#include "platform/ui/Button.h"
#include "tests/browser/tabs/BrowserFixture.h"
#include "tests/fakes/FakeHTTPServer.h"
#include "tests/fakes/SelfSignedTLSServer.h"

using browser::LMWeb;
using browser::LMWebCertificateTrust;
using browser::LMWebHost;

namespace {

TEST(CertificateAlertTextTest, HostBetweenLeadInAndFullWidthCommaIsAmber) {
    const platform::Color grey = platform::Color::grayColor();
    const platform::Color amber = *browser::ColorHex::colorForHex("CC8A26");
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::pair<std::size_t, platform::Color>> colours;  // UTF-16 index → colour
    } cases[] = {
        {"lead-in, host, comma", "您正在访问的网站a.test，其证书不受信任", {{0, grey}, {7, grey}, {8, amber}, {13, amber}, {14, grey}, {15, grey}}},
        {"8 characters or fewer", "您正在访问的网站", {{0, grey}, {7, grey}}},
        {"no full-width comma", "您正在访问的网站a.test, 其证书", {{8, grey}, {12, grey}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        platform::AttributedString s = browser::LMAttributedStringLabel::attributedText(c.text);
        for (const auto& [index, colour] : c.colours) {
            const auto& attributes = s.attributesAtIndex(index);
            ASSERT_TRUE(attributes.foregroundColor) << index;
            EXPECT_EQ(*attributes.foregroundColor, colour) << index;
            ASSERT_TRUE(attributes.paragraphStyle);
            EXPECT_EQ(attributes.paragraphStyle->lineSpacing, 10);
            ASSERT_TRUE(attributes.font);
            EXPECT_EQ(attributes.font->pointSize(), 15);
        }
    }
}

class CertificateTrustTest : public BrowserFixture {
protected:
    void SetUp() override {
        BrowserFixture::SetUp();
        auto center = platform::NotificationCenter::defaultCenter();
        for (const char* name :
             {browser::LMWebHostChallengedUrlChangedNotification, browser::LMWebHostCertifiedUrlChangedNotification})
            center->addObserver(
                name, nullptr, [this](const platform::Notification& n) { notifications.push_back(n.name); }, this);
        pages.route("/", fakes::HTTPResponse::text(200, "<html><body><p>plain page</p></body></html>", "text/html"));
        openWindow();
    }
    void TearDown() override {
        platform::NotificationCenter::defaultCenter()->removeObserversOwnedBy(this);
        platform::ServerTrustExceptions::shared()->removeAllExceptions();
        BrowserFixture::TearDown();
    }

    std::shared_ptr<LMWeb> open(const std::string& url) {
        return LMWebHost::sharedInstance()->openNewWeb(*platform::URL::URLWithString(url), true);
    }
    static std::shared_ptr<browser::LMSecTrustAlert> alert(const std::shared_ptr<LMWeb>& web) {
        return LMWebCertificateTrust::forPage(*web)->sectrustAlert();
    }
    static std::string bodyText(const std::shared_ptr<LMWeb>& web) {
        auto view = web->uiWebView();
        return view ? view->stringByEvaluatingJavaScriptFromString("document.body ? document.body.textContent : ''")
                    : std::string();
    }
    // s_server's page describes the session it served.
    bool waitForServedPage(const std::shared_ptr<LMWeb>& web) {
        return runUntil([&] { return bodyText(web).find("Cipher") != std::string::npos; }, 15);
    }
    static bool hasMask(const std::shared_ptr<LMWeb>& web) {
        const auto& subviews = web->webView()->subviews();
        return std::any_of(subviews.begin(), subviews.end(), [](const auto& v) {
            return std::dynamic_pointer_cast<browser::LMBaseAuthAlertMaskView>(v) != nullptr;
        });
    }
    static bool hasSpinner(const std::shared_ptr<LMWeb>& web) {
        return web->webView()->viewWithTag(LMWebCertificateTrust::kProbeSpinnerTag) != nullptr;
    }
    std::string snapshot(const std::string& name) {
        std::filesystem::create_directories(KESU_SAFETY_SNAPSHOT_DIR);
        std::string path = std::string(KESU_SAFETY_SNAPSHOT_DIR) + "/" + name + ".png";
        window->layoutIfNeeded();
        EXPECT_TRUE(window->writeSnapshotPNG(path));
        return path;
    }

    std::vector<std::string> notifications;
    fakes::FakeHTTPServer pages;
    const std::vector<std::string> challengedThenCertified{browser::LMWebHostChallengedUrlChangedNotification,
                                                           browser::LMWebHostCertifiedUrlChangedNotification};
};

TEST_F(CertificateTrustTest, SelfSignedServerIsAskedAboutThenAcceptedAfterOK) {
    fakes::SelfSignedTLSServer server(home());
    if (!server.ready()) GTEST_SKIP() << "openssl s_server could not be started";
    auto web = open(server.url());
    ASSERT_TRUE(runUntil([&] { return alert(web) != nullptr; }, 15));
    auto shown = alert(web);
    EXPECT_TRUE(LMWebHost::isURLMeetChallenge(platform::URL::URLWithString(server.url())));
    EXPECT_FALSE(LMWebHost::isURLCertified(platform::URL::URLWithString(server.url())));
    EXPECT_EQ(notifications, std::vector<std::string>{browser::LMWebHostChallengedUrlChangedNotification});
    ASSERT_TRUE(shown->superview());
    EXPECT_EQ(shown->superview()->superview().get(), web->webView().get());
    const double width = web->webView()->bounds().size.width;
    EXPECT_EQ(shown->frame(), platform::Rect(std::floor((width - 656) / 2), 0, 656, 198));
    EXPECT_EQ(shown->url()->absoluteString(), server.url());
    EXPECT_NE(shown->content().find("127.0.0.1"), std::string::npos);
    EXPECT_FALSE(shown->title().empty());
    snapshot("certificate-alert");

    shown->okButton()->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
    EXPECT_TRUE(hasSpinner(web));
    EXPECT_EQ(alert(web), shown) << "the alert stays until the probe answers";
    EXPECT_TRUE(LMWebHost::isURLCertified(platform::URL::URLWithString(server.url())));
    EXPECT_EQ(notifications, challengedThenCertified);

    ASSERT_TRUE(waitForServedPage(web));
    advance(0.4);
    EXPECT_FALSE(alert(web));
    EXPECT_FALSE(hasSpinner(web));
    EXPECT_FALSE(hasMask(web));
    EXPECT_TRUE(platform::ServerTrustExceptions::shared()->exceptionForURL(server.url()));
}

TEST_F(CertificateTrustTest, WhiteListedFailingHostLoadsWithoutAlert) {
    fakes::SelfSignedTLSServer server(home());
    if (!server.ready()) GTEST_SKIP() << "openssl s_server could not be started";
    browser::LMHttpsWhiteListManager::sharedInstance()->addHttpsWihteList(browser::LMHttpsWhiteUrl("127.0.0.1"));
    auto web = open(server.url());
    ASSERT_TRUE(waitForServedPage(web));
    EXPECT_FALSE(alert(web));
    EXPECT_FALSE(hasMask(web));
    EXPECT_EQ(notifications, challengedThenCertified);
}

TEST_F(CertificateTrustTest, FailingHostUnderAWhiteListedTargetIsStillAsked) {
    fakes::SelfSignedTLSServer server(home());
    if (!server.ready()) GTEST_SKIP() << "openssl s_server could not be started";
    // The page's target (localhost) is listed; it sends the page on to another host with a bad certificate.
    pages.route("/away", fakes::HTTPResponse::redirect(302, server.url()));
    browser::LMHttpsWhiteListManager::sharedInstance()->addHttpsWihteList(browser::LMHttpsWhiteUrl("localhost"));
    auto web = open("http://localhost:" + std::to_string(pages.port()) + "/away");
    ASSERT_TRUE(runUntil([&] { return alert(web) != nullptr; }, 15));
    EXPECT_EQ(alert(web)->url()->absoluteString(), server.url());
    EXPECT_FALSE(LMWebHost::isURLCertified(platform::URL::URLWithString(server.url())));
    EXPECT_EQ(notifications, std::vector<std::string>{browser::LMWebHostChallengedUrlChangedNotification});
}

TEST_F(CertificateTrustTest, RefusedTrustRemovesAlertAndSpinnerAndThePageStaysFailed) {
    fakes::SelfSignedTLSServer server(home(), /*expired=*/true);
    if (!server.ready()) GTEST_SKIP() << "openssl s_server could not be started";
    auto web = open(server.url());
    ASSERT_TRUE(runUntil([&] { return alert(web) != nullptr; }, 15));
    alert(web)->okButton()->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
    auto trust = LMWebCertificateTrust::forPage(*web);
    ASSERT_TRUE(trust->probe());
    ASSERT_TRUE(runUntil([&] { return trust->probe() == nullptr; }, 15));
    advance(0.4);
    EXPECT_FALSE(alert(web));
    EXPECT_FALSE(hasSpinner(web));
    EXPECT_FALSE(hasMask(web));
    EXPECT_FALSE(platform::ServerTrustExceptions::shared()->exceptionForURL(server.url()));
    runUntil([] { return false; }, 0.5);
    EXPECT_EQ(bodyText(web).find("Cipher"), std::string::npos);
}

TEST_F(CertificateTrustTest, ClosingThePageEndsItsProbe) {
    fakes::SelfSignedTLSServer server(home());
    if (!server.ready()) GTEST_SKIP() << "openssl s_server could not be started";
    auto web = open(server.url());
    ASSERT_TRUE(runUntil([&] { return alert(web) != nullptr; }, 15));
    alert(web)->okButton()->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
    std::weak_ptr<platform::URLConnection> probe = LMWebCertificateTrust::forPage(*web)->probe();
    ASSERT_FALSE(probe.expired());
    std::weak_ptr<LMWeb> weak = web;
    auto tabs = browser::LMTabHost::sharedInstance();
    tabs->closeTab(tabs->itemWithID(web->ID()), false);
    web.reset();
    runUntil([] { return false; }, 0.5);
    advance(1);
    EXPECT_TRUE(weak.expired());
    EXPECT_TRUE(probe.expired() || probe.lock()->isCancelled());
}

TEST_F(CertificateTrustTest, AlertAnswersOnlyWhilePendingAndHttpIsNotChallenged) {
    auto web = open(pages.url("/"));
    ASSERT_TRUE(waitForLoad(web));
    auto trust = LMWebCertificateTrust::forPage(*web);
    platform::Error error;
    error.code = platform::URLErrorServerCertificateUntrusted;
    error.failingURL = "http://127.0.0.1:1/plain";
    trust->handleUntrustedCertificate(error);
    ASSERT_TRUE(trust->sectrustAlert());
    EXPECT_FALSE(LMWebHost::isURLMeetChallenge(platform::URL::URLWithString(error.failingURL)));
    EXPECT_TRUE(notifications.empty());

    // An alert that is not the page's pending one is ignored.
    auto stray = browser::LMSecTrustAlert::create();
    stray->setUrl(platform::URL::URLWithString(error.failingURL));
    trust->lmSecTrustAlertDidClickOK(*stray);
    trust->lmSecTrustAlertDidCancel(*stray);
    EXPECT_FALSE(trust->probe());
    EXPECT_TRUE(trust->sectrustAlert());
    EXPECT_FALSE(LMWebHost::isURLCertified(platform::URL::URLWithString(error.failingURL)));

    // Cancel: the pending alert slides away with its mask.
    trust->sectrustAlert()->cancelButton()->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
    EXPECT_FALSE(trust->sectrustAlert());
    advance(0.4);
    EXPECT_FALSE(hasMask(web));
    EXPECT_TRUE(notifications.empty());
}

}  // namespace

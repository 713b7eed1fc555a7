// The login dialog for an HTTP authentication challenge: its question from the challenge header, its
// layout growing with a long question, and against a loopback Basic-auth site: sliding in, OK sending the
// typed credential, cancel showing the site's own 401 page, and a new challenge replacing a pending one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "browser/safety/LMBaseAuthAlert.h"
#include "browser/safety/LMBaseAuthAlertMaskView.h"
#include "platform/foundation/Bundle.h"
#include "browser/safety/LMSecTrustAlert.h"
#include "browser/safety/LMWebCertificateTrust.h"
#include "browser/safety/LMWebHTTPAuthentication.h"
#include "browser/tabs/LMUIWebView.h"
#include "browser/tabs/LMWebView.h"
#include "platform/base/Data.h"
#include "platform/foundation/URLError.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"
#include "platform/web/WebAuthenticationChallenge.h"
#include "tests/browser/tabs/BrowserFixture.h"
#include "tests/fakes/FakeBasicAuthServer.h"
#include "tests/fakes/FakeHTTPServer.h"

using browser::LMBaseAuthAlert;
using browser::LMWeb;
using browser::LMWebHost;
using browser::LMWebHTTPAuthentication;

namespace {

class LoginDialogTest : public BrowserFixture {
protected:
    std::shared_ptr<LMWeb> open(const std::string& url) {
        // The result of URLWithString is dereferenced unchecked, so the address passed in has to
        // be a valid one.
        return LMWebHost::sharedInstance()->openNewWeb(*platform::URL::URLWithString(url), true);
    }
    // A shown window with a plain page of `pages` loaded in a new tab.
    std::shared_ptr<LMWeb> openPlainPage(fakes::FakeHTTPServer& pages) {
        pages.route("/", fakes::HTTPResponse::text(200, "<html><body><p>page</p></body></html>", "text/html"));
        openWindow();
        auto web = open(pages.url("/"));
        // A fatal assertion cannot be used in a function that returns a value, so a failed load is
        // only recorded here. Callers check HasFailure() before they go on.
        EXPECT_TRUE(waitForLoad(web));
        return web;
    }
    // Gives null while the page has no login pending, which lets tests poll it to see the dialog
    // come and go.
    static std::shared_ptr<LMBaseAuthAlert> dialog(const std::shared_ptr<LMWeb>& web) {
        return LMWebHTTPAuthentication::forPage(*web)->baseAuthAlert();
    }
    static std::string bodyText(const std::shared_ptr<LMWeb>& web) {
        // The view or the document body may be missing while a page loads. Both give an empty
        // string, so that polling simply goes on.
        auto view = web->uiWebView();
        return view ? view->stringByEvaluatingJavaScriptFromString("document.body ? document.body.textContent : ''")
                    : std::string();
    }
    static bool hasMask(const std::shared_ptr<LMWeb>& web) {
        const auto& subviews = web->webView()->subviews();
        return std::any_of(subviews.begin(), subviews.end(), [](const auto& v) {
            return std::dynamic_pointer_cast<browser::LMBaseAuthAlertMaskView>(v) != nullptr;
        });
    }
    // A challenge of `url` with the header (none when empty) whose answer is recorded.
    static std::shared_ptr<platform::WebAuthenticationChallenge> challenge(
        const std::string& url, const std::string& header,
        std::optional<std::optional<std::pair<std::string, std::string>>>& answer) {
        platform::HTTPHeaderFields fields;
        if (!header.empty()) fields.set("Www-Authenticate", header);
        auto response = std::make_shared<platform::HTTPURLResponse>(url, 401, fields);
        return std::make_shared<platform::WebAuthenticationChallenge>(
            response, 0, [&answer](std::optional<std::pair<std::string, std::string>> c) { answer = std::move(c); });
    }
};

// A header without a realm and one with an empty realm give the same question. The server's hint
// is added only when there is text to show.
TEST_F(LoginDialogTest, QuestionComesFromTheChallengeHeader) {
    const std::string address = "http://127.0.0.1:8080/private";
    struct Case {
        const char* header;
        const char* realm;
        std::string title;
    } cases[] = {
        {"Basic", "", "服务器 " + address + " 要求输入用户名和密码"},
        {"Basic realm=\"My Site\"", "My Site", "服务器 " + address + " 要求输入用户名和密码，服务器提示：My Site"},
        {"Basic realm=\"\"", "", "服务器 " + address + " 要求输入用户名和密码"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.header);
        EXPECT_EQ(LMWebHTTPAuthentication::realmOfHeader(c.header), c.realm);
        EXPECT_EQ(LMWebHTTPAuthentication::titleForChallenge(address, c.header), c.title);
    }
}

TEST_F(LoginDialogTest, LongQuestionWrapsAndTheDialogGrows) {
    auto measure = [](const std::string& title) {
        auto alert = LMBaseAuthAlert::create();
        alert->setTitle(title);
        alert->sizeToFit();
        return alert;
    };
    // The two titles differ in length alone. The 300 letters have no space among them, so wrapping
    // cannot depend on word breaks.
    auto short_ = measure("服务器 a.test 要求输入用户名和密码");
    auto long_ = measure("服务器 " + std::string(300, 'x') + " 要求输入用户名和密码");
    // Width and button positions are the same for both: 500 wide, with the title held to 480. The
    // rest hangs from the title, the name field 10 below it, and the dialog ends 31 + 10 below the
    // top of the OK button, so a taller title pushes everything down.
    for (const auto& alert : {short_, long_}) {
        EXPECT_EQ(alert->frame().size.width, 500);
        EXPECT_LE(alert->titleLabel()->frame().size.width, 480);
        EXPECT_EQ(alert->userNameField()->frame().origin.y, alert->titleLabel()->frame().origin.y +
                                                                alert->titleLabel()->frame().size.height + 10);
        EXPECT_EQ(alert->frame().size.height, alert->okButton()->frame().origin.y + 31 + 10);
        EXPECT_EQ(alert->okButton()->frame().origin.x, 380);
        EXPECT_EQ(alert->cancelButton()->frame().origin.x, 260);
        EXPECT_TRUE(alert->passwordField()->isSecureTextEntry());
    }
    EXPECT_GT(long_->titleLabel()->frame().size.height, short_->titleLabel()->frame().size.height);
    EXPECT_GT(long_->frame().size.height, short_->frame().size.height);
}

// The dialog's look: a light grey box with a grey border, rounded corners and a black shadow; the bold title
// font for the question and the right-aligned field labels; rounded fields; two buttons with black titles on
// their stretched pictures. Answered, it slides back up out of its view before it and its mask go.
TEST_F(LoginDialogTest, TheDialogsLookAndItsSlideUpWhenAnswered) {
    auto alert = LMBaseAuthAlert::create();
    EXPECT_EQ(alert->backgroundColor(), platform::Color::rgba(237 / 256.0, 237 / 256.0, 237 / 256.0));
    EXPECT_EQ(alert->layer().borderColor(), platform::Color::grayColor());
    EXPECT_EQ(alert->layer().borderWidth(), 1);
    EXPECT_EQ(alert->layer().cornerRadius(), 3);
    EXPECT_EQ(alert->layer().shadowColor(), platform::Color::blackColor());
    EXPECT_EQ(alert->layer().shadowOpacity(), 1);
    EXPECT_EQ(alert->layer().shadowRadius(), 5);
    EXPECT_EQ(alert->layer().shadowOffset(), (platform::Size{0, 0}));
    EXPECT_EQ(alert->titleLabel()->font(), platform::Font::boldSystemFontOfSize(14));
    EXPECT_EQ(alert->titleLabel()->numberOfLines(), 0);
    const struct {
        std::shared_ptr<platform::Label> label;
        const char* key;
    } labels[] = {{alert->userNameLabel(), "User Name:"}, {alert->passwordLabel(), "Password:"}};
    for (const auto& c : labels) {
        SCOPED_TRACE(c.key);
        // The field labels are looked up in the bundle's translations, while the button titles
        // below are expected as fixed text.
        EXPECT_EQ(c.label->text(), platform::Bundle::mainBundle()->localizedStringForKey(c.key));
        EXPECT_EQ(c.label->font(), platform::Font::boldSystemFontOfSize(14));
        EXPECT_EQ(c.label->textAlignment(), platform::TextAlignment::Right);
    }
    for (const auto& f : {alert->userNameField(), alert->passwordField()})
        EXPECT_EQ(f->borderStyle(), platform::TextBorderStyle::RoundedRect);
    const struct {
        std::shared_ptr<platform::Button> button;
        const char* title;
    } buttons[] = {{alert->okButton(), "登录"}, {alert->cancelButton(), "取消"}};
    for (const auto& c : buttons) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(c.button->titleForState(platform::ControlStateNormal), c.title);
        for (unsigned state : {platform::ControlStateNormal, platform::ControlStateHighlighted}) {
            EXPECT_EQ(c.button->titleColorForState(state), platform::Color::blackColor());
            EXPECT_TRUE(c.button->backgroundImageForState(state));
        }
    }

    // A plain view stands in for the page, so the slide can be followed without a tab or a
    // challenge.
    auto host = platform::View::create({0, 0, 768, 900});
    alert->showInView(*host);
    // The slide in has to be over first, so that the dialog is at rest at 0 before it is sent
    // away.
    advance(0.3);
    ASSERT_EQ(alert->frame().origin.y, 0);
    alert->dismiss(true);
    EXPECT_EQ(platform::ViewAnimation::recentAnimations().back().duration, LMBaseAuthAlert::kSlideDuration);
    // The frame takes its final value as soon as the animation starts, a full dialog height above
    // the top edge, while the view itself stays attached until the slide ends.
    EXPECT_EQ(alert->frame().origin.y, -alert->frame().size.height);
    ASSERT_TRUE(alert->superview()) << "it stays while it slides";
    // A layout of the mask meanwhile (a turn of the screen) centres the dialog across and leaves its height.
    alert->superview()->setNeedsLayout();
    alert->superview()->layoutIfNeeded();
    // If the layout put the height back to 0, the dialog would drop into sight again in the middle
    // of leaving. Only the horizontal place is worked out anew: floor((768 - 500) / 2) = 134.
    EXPECT_EQ(alert->frame().origin.y, -alert->frame().size.height);
    EXPECT_EQ(alert->frame().origin.x, std::floor((768 - 500) / 2.0));
    advance(0.3);
    EXPECT_FALSE(alert->superview());
    EXPECT_TRUE(host->subviews().empty()) << "the mask goes with it";
}

TEST_F(LoginDialogTest, DialogSlidesInAndOKSendsTheTypedCredential) {
    fakes::FakeBasicAuthServer site("ann", "s3cret", "Basic realm=\"My Site\"");
    openWindow();
    auto web = open(site.url("/members"));
    // The page really loads from the loopback server, so the dialog appears only after its 401 has
    // arrived, and the wait is in real time.
    ASSERT_TRUE(runUntil([&] { return dialog(web) != nullptr; }, 15));
    auto shown = dialog(web);
    // It slides down for 0.3 s (the model frame is already the end one).
    EXPECT_TRUE(platform::ViewAnimation::isAnimatingWithoutInteraction(shown.get()));
    EXPECT_EQ(platform::ViewAnimation::recentAnimations().back().duration, LMBaseAuthAlert::kSlideDuration);
    EXPECT_NE(shown->title().find("My Site"), std::string::npos);
    EXPECT_NE(shown->title().find(site.url("/members")), std::string::npos);
    advance(0.3);
    EXPECT_FALSE(platform::ViewAnimation::isAnimatingWithoutInteraction(shown.get()));
    EXPECT_EQ(shown->frame().origin.y, 0);
    // The place is rounded down to a whole point, so a page with an odd width does not leave the
    // dialog on a half point.
    EXPECT_EQ(shown->frame().origin.x, std::floor((web->webView()->bounds().size.width - 500) / 2));
    shown->userNameField()->setText("ann");
    shown->passwordField()->setText("s3cret");
    // The folder may not exist yet on a fresh build, and the snapshot is written straight into it.
    std::filesystem::create_directories(KESU_SAFETY_SNAPSHOT_DIR);
    EXPECT_TRUE(window->writeSnapshotPNG(std::string(KESU_SAFETY_SNAPSHOT_DIR) + "/login-dialog.png"));

    shown->okButton()->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
    // The page lets go of the dialog at once when OK is pressed, although the dialog is still
    // sliding away on screen.
    EXPECT_FALSE(dialog(web));
    ASSERT_TRUE(runUntil([&] { return bodyText(web).find(fakes::FakeBasicAuthServer::kWelcome) != std::string::npos; },
                         15));
    // The page's request carried the typed credential (the page's icon may be asked for without one later).
    const auto sent = site.authorizations();
    // Basic authentication sends the base64 form of "name:password". The list is searched and not
    // compared by position, because requests without a credential are recorded too.
    EXPECT_NE(std::find(sent.begin(), sent.end(), "Basic " + platform::Data::fromString("ann:s3cret").base64()),
              sent.end());
    // The slide takes 0.3 s and the mask goes at its end, so 0.4 s is past it.
    advance(0.4);
    EXPECT_FALSE(hasMask(web));
}

TEST_F(LoginDialogTest, CancelShowsTheSitesOwnReply) {
    fakes::FakeBasicAuthServer site("ann", "s3cret", "Basic");
    openWindow();
    auto web = open(site.url("/members"));
    ASSERT_TRUE(runUntil([&] { return dialog(web) != nullptr; }, 15));
    // Cancelling does not end the load: the challenge is answered without a credential, and the
    // body of the 401 reply is then shown as the page.
    dialog(web)->cancelButton()->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
    ASSERT_TRUE(runUntil([&] { return bodyText(web).find(fakes::FakeBasicAuthServer::kDenied) != std::string::npos; },
                         15));
    advance(0.4);
    EXPECT_FALSE(dialog(web));
    EXPECT_FALSE(hasMask(web));
    // A request without the header is recorded as an empty string, so this shows that nothing
    // typed or stored was sent.
    for (const auto& authorization : site.authorizations()) EXPECT_EQ(authorization, "");
}

TEST_F(LoginDialogTest, NewChallengeCancelsThePendingOneAndEachDialogAnswersItsOwn) {
    fakes::FakeHTTPServer pages;
    auto web = openPlainPage(pages);
    ASSERT_FALSE(HasFailure());
    auto auth = LMWebHTTPAuthentication::forPage(*web);

    std::optional<std::optional<std::pair<std::string, std::string>>> none, first, second;
    // Without a challenge header there is nothing to ask, so the challenge is turned down and no
    // dialog is made.
    EXPECT_FALSE(auth->receiveChallenge(challenge(pages.url("/a"), "", none)));
    EXPECT_FALSE(auth->baseAuthAlert());

    ASSERT_TRUE(auth->receiveChallenge(challenge(pages.url("/a"), "Basic realm=\"one\"", first)));
    // Kept so that its button can still be pressed after the page has dropped the dialog.
    auto firstDialog = auth->baseAuthAlert();
    ASSERT_TRUE(auth->receiveChallenge(challenge(pages.url("/b"), "Basic realm=\"two\"", second)));
    // The new challenge has to answer the earlier one before taking its place; otherwise the first
    // request would wait for ever.
    ASSERT_TRUE(first.has_value());
    EXPECT_FALSE(first->has_value()) << "the earlier challenge is cancelled";
    EXPECT_FALSE(firstDialog->superview()) << "and its dialog removed at once";
    EXPECT_NE(auth->baseAuthAlert(), firstDialog);

    // Pressing OK on the removed dialog must not reach the second challenge. If a dialog answered
    // whichever challenge was pending, the wrong site would be sent the credential.
    firstDialog->okButton()->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
    EXPECT_FALSE(second.has_value());
    auth->baseAuthAlert()->userNameField()->setText("bob");
    // An empty password is a valid answer: the pair arrives with an empty second half and is not
    // taken for a cancel.
    auth->baseAuthAlert()->passwordField()->setText("");
    auth->baseAuthAlert()->okButton()->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
    ASSERT_TRUE(second.has_value() && second->has_value());
    EXPECT_EQ(**second, std::make_pair(std::string("bob"), std::string()));
    // Once answered, the challenge is released, so it cannot be answered twice.
    EXPECT_FALSE(auth->authenticationChallenge());
}

// A login and a certificate alert can be up on the same page at once, and one new load has to
// clear both.
TEST_F(LoginDialogTest, ANewLoadDismissesThePendingLoginAndCertificateAlerts) {
    fakes::FakeHTTPServer pages;
    auto web = openPlainPage(pages);
    ASSERT_FALSE(HasFailure());
    auto auth = LMWebHTTPAuthentication::forPage(*web);
    auto trust = browser::LMWebCertificateTrust::forPage(*web);

    std::optional<std::optional<std::pair<std::string, std::string>>> answer;
    ASSERT_TRUE(auth->receiveChallenge(challenge(pages.url("/a"), "Basic realm=\"one\"", answer)));
    // The certificate failure is made by hand and passed straight to the handler, so no TLS server
    // is needed.
    platform::Error error;
    error.code = platform::URLErrorServerCertificateUntrusted;
    error.failingURL = "https://127.0.0.1:1/";
    trust->handleUntrustedCertificate(error);
    // Both alerts are held here, so that their superviews can still be examined after the page has
    // let them go.
    auto login = auth->baseAuthAlert();
    auto certificate = trust->sectrustAlert();
    ASSERT_TRUE(login && certificate);
    // The page's temporary variables refer to the same two alerts, not to copies.
    EXPECT_EQ(web->tempVariables().baseAuthAlert, login);
    EXPECT_EQ(web->tempVariables().sectrustAlert, certificate);
    ASSERT_TRUE(login->superview() && certificate->superview());

    // No time is advanced after this call, so everything below has to be done by the time
    // loadUrl() returns.
    web->loadUrl(*platform::URL::URLWithString(pages.url("/?next")));
    EXPECT_FALSE(auth->baseAuthAlert());
    EXPECT_FALSE(auth->authenticationChallenge());
    EXPECT_FALSE(trust->sectrustAlert());
    EXPECT_FALSE(login->superview()) << "dismissed at once, without sliding away";
    EXPECT_FALSE(certificate->superview());
    EXPECT_FALSE(hasMask(web));
    ASSERT_TRUE(answer.has_value());
    EXPECT_FALSE(answer->has_value()) << "the challenge no dialog can answer any more is cancelled";
}

}  // namespace

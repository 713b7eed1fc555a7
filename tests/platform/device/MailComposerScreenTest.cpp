/*
 * Puts the mail composer's screen over a root controller, taps and types as a user would, and
 * checks the shown text, the written mail and the reported result. The fixture presents the
 * composer with a shared delegate, which records the result and closes the screen. A test then
 * waits for that result and can check that the root controller presents nothing any more.
 */
#include <fstream>

#include "platform/device/MailComposer.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/ViewController.h"
#include "tests/platform/ui/controllers/UiFixture.h"

using namespace platform;

namespace {

// The composer is closed here, from the callback, which is why the tests can expect an empty root
// controller after a result but an open composer when none was reported.
struct Results : MailComposerDelegate {
    std::vector<MFMailComposeResult> results;
    void mailComposeControllerDidFinishWithResult(MailComposer& composer, MFMailComposeResult r,
                                                  const std::string&) override {
        results.push_back(r);
        composer.dismissViewControllerAnimated(false);
    }
};

class MailComposerScreenTest : public UiTest {
protected:
    // The base set-up comes first because the window is used right after it. The mail switch is
    // class-wide, so it is set here and does not depend on what ran before.
    void SetUp() override {
        UiTest::SetUp();
        root = ViewController::create();
        window->setRootViewController(root);
        MailComposer::setCanSendMail(true);
    }

    // Presenting without animation and laying out at once gives the views their final places,
    // which tapView needs for its coordinates.
    std::shared_ptr<MailComposer> presented(const std::string& subject, const std::string& html) {
        auto mail = MailComposer::create();
        mail->setMailComposeDelegate(delegate);
        mail->setSubject(subject);
        mail->setMessageBody(html, true);
        root->presentViewController(mail, false);
        window->layoutIfNeeded();
        return mail;
    }
    void tapView(const std::shared_ptr<View>& view) {
        // A failed assertion leaves only this helper, not the calling test, and the tap is then
        // not sent.
        ASSERT_TRUE(view && view->window());
        window->tap(view->convertPointToView(view->bounds().center(), nullptr));
    }
    // Any result ends the wait, so old ones must be cleared before the same delegate is used
    // again.
    bool finishedWith(MFMailComposeResult result) {
        return runUntil([&] { return !delegate->results.empty(); }) && delegate->results.back() == result;
    }

    std::shared_ptr<ViewController> root;
    std::shared_ptr<Results> delegate = std::make_shared<Results>();
};

TEST_F(MailComposerScreenTest, TheScreenShowsTheMessageAndSendsToTheTypedAddresses) {
    // Covers the change from HTML to plain text: a link keeps only its label, each break becomes a
    // new line whatever its case, and entities are decoded, so "&lt;end&gt;" shows as "<end>".
    auto mail = presented("Tom & Jerry", "Link: <a href=\"http://n.example/a\">http://n.example/a</a><br/><br/>"
                                         "Tom &amp; Jerry<BR>&lt;end&gt;");
    EXPECT_EQ(mail->topViewController()->title(), "Tom & Jerry");
    EXPECT_EQ(mail->subjectField()->text(), "Tom & Jerry");
    EXPECT_EQ(mail->bodyView()->text(), "Link: http://n.example/a\n\nTom & Jerry\n<end>");
    EXPECT_FALSE(mail->sendButton()->isEnabled()) << "nobody to send to yet";

    tapView(mail->toField());
    EXPECT_TRUE(mail->toField()->isFirstResponder());
    // Typing alone must enable the send button and supply the recipients, since the test never
    // sets them in code.
    mail->toField()->insertText("a@example.com, b@example.com");
    EXPECT_TRUE(mail->sendButton()->isEnabled());
    tapView(mail->bccField());
    mail->bccField()->insertText("c@example.com");
    tapView(mail->sendButton()->view());
    ASSERT_TRUE(finishedWith(MFMailComposeResultSent));
    EXPECT_FALSE(root->presentedViewController());
    std::ifstream in(mail->writtenPath(), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(text.find("To: a@example.com, b@example.com\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Bcc: c@example.com\r\n"), std::string::npos) << text;
}

TEST_F(MailComposerScreenTest, CancelAsksToDeleteOrSaveTheDraft) {
    struct Case {
        const char* button;  // "" taps outside the sheet
        // Without a value the sheet is dismissed and the delegate must hear nothing.
        std::optional<MFMailComposeResult> result;
    } cases[] = {{"Save Draft", MFMailComposeResultSaved},
                 {"Delete Draft", MFMailComposeResultCancelled},
                 {"", std::nullopt}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        delegate->results.clear();
        auto mail = presented("", "<p>hello</p>");
        EXPECT_EQ(mail->topViewController()->title(), Bundle::systemText("New Message"));
        // Recipients set after the screen is up still have to appear in its field.
        mail->setToRecipients({"a@example.com"});
        EXPECT_EQ(mail->toField()->text(), "a@example.com");
        tapView(mail->cancelButton()->view());
        auto sheet = mail->draftSheet();
        ASSERT_TRUE(sheet && sheet->isVisible());
        std::shared_ptr<Button> button;
        // Buttons are found by their translated title. For the empty name nothing matches and the
        // pointer stays null, which the branch below never uses.
        for (long i = 0; i < sheet->numberOfButtons(); ++i)
            if (*c.button && sheet->buttonTitleAtIndex(i) == Bundle::systemText(c.button))
                button = sheet->buttonAtIndex(i);
        if (c.result) {
            tapView(button);
            ASSERT_TRUE(finishedWith(*c.result));
            EXPECT_FALSE(root->presentedViewController());
        } else {
            window->tap({2, 1020});
            // Gives the sheet time to go away before the checks.
            advance(1);
            EXPECT_TRUE(delegate->results.empty());
            EXPECT_FALSE(mail->draftSheet());
            EXPECT_EQ(root->presentedViewController(), mail) << "the composer stays open";
            // No result was reported, so the delegate has not closed the composer and the test
            // does it.
            root->dismissViewControllerAnimated(false);
        }
    }
}

}  // namespace

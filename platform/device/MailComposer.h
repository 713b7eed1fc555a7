#pragma once
// The mail composer stand-in: a navigation controller whose screen shows the message with its To, Cc/Bcc
// and Subject fields, Cancel on the left (which asks whether to delete or save the draft) and Send on the
// right (enabled once there is a recipient). "Sending" writes the message (RFC 5322 text with MIME
// attachments) into the outbox folder "Library/Outbox" of the sandbox; the result reaches the delegate on
// the main thread, which dismisses the composer.
#include <memory>
#include <string>
#include <vector>

#include "platform/base/Data.h"
#include "platform/ui/NavigationController.h"

namespace platform {

enum MFMailComposeResult {
    MFMailComposeResultCancelled = 0,
    MFMailComposeResultSaved = 1,
    MFMailComposeResultSent = 2,
    MFMailComposeResultFailed = 3,
};

class ActionSheet;
class BarButtonItem;
class MailComposer;
class TextField;
class TextView;

class MailComposerDelegate {
public:
    virtual ~MailComposerDelegate() = default;
    // `error` is empty unless the result is MFMailComposeResultFailed.
    virtual void mailComposeControllerDidFinishWithResult(MailComposer& composer, MFMailComposeResult result,
                                                          const std::string& error) = 0;
};

class MailComposer : public NavigationController {
public:
    static std::shared_ptr<MailComposer> create();
    MailComposer();
    ~MailComposer() override;
    void loadView() override;
    // False when mail is switched off (setCanSendMail(false)); the callers then show their own message.
    static bool canSendMail();
    static void setCanSendMail(bool can);
    static std::string outboxFolder();
    static std::string draftsFolder();

    void setMailComposeDelegate(std::weak_ptr<MailComposerDelegate> delegate) {
        _delegate = std::move(delegate);
    }
    void setSubject(const std::string& subject);
    void setToRecipients(std::vector<std::string> to);
    void setCcRecipients(std::vector<std::string> cc);
    void setBccRecipients(std::vector<std::string> bcc);
    void setMessageBody(const std::string& body, bool isHTML);
    void addAttachmentData(const Data& data, const std::string& mimeType, const std::string& fileName);

    // What the user does on the sheet. Each reports to the delegate once.
    void send();       // written to the outbox: Sent, or Failed with the reason
    void saveDraft();  // written to the drafts folder: Saved
    void cancel();     // Cancelled

    // The screen's parts, for taps and typing: the To, Cc, Bcc and Subject fields, the body as read, the
    // bar's Cancel and Send, and the draft sheet Cancel opens (null until then).
    std::shared_ptr<TextField> toField() const;
    std::shared_ptr<TextField> ccField() const;
    std::shared_ptr<TextField> bccField() const;
    std::shared_ptr<TextField> subjectField() const;
    std::shared_ptr<TextView> bodyView() const;
    std::shared_ptr<BarButtonItem> cancelButton() const;
    std::shared_ptr<BarButtonItem> sendButton() const;
    std::shared_ptr<ActionSheet> draftSheet() const;
    // The body as the screen shows it: an HTML body's text with its line breaks, tags left out.
    static std::string readableBody(const std::string& body, bool isHTML);

    // The message as it is written.
    std::string messageText() const;
    // The path of the last written message ("" before).
    const std::string& writtenPath() const { return _written; }

private:
    class Screen;
    void finish(MFMailComposeResult result, const std::string& error);
    bool write(const std::string& folder, std::string* error);

    struct Attachment {
        Data data;
        std::string mimeType, fileName;
    };
    std::weak_ptr<MailComposerDelegate> _delegate;
    std::string _subject, _body, _written;
    bool _html = false, _finished = false;
    std::vector<std::string> _to, _cc, _bcc;
    std::vector<Attachment> _attachments;
    std::shared_ptr<Screen> _screen;
};

}  // namespace platform

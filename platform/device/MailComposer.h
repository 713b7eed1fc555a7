#pragma once
// The mail composer stand-in: "sending" writes the message (RFC 5322 text with MIME attachments) into the
// outbox folder "Library/Outbox" of the sandbox and reports the result to the delegate on the main thread.
#include <memory>
#include <string>
#include <vector>

#include "platform/base/Data.h"

namespace platform {

enum MFMailComposeResult {
    MFMailComposeResultCancelled = 0,
    MFMailComposeResultSaved = 1,
    MFMailComposeResultSent = 2,
    MFMailComposeResultFailed = 3,
};

class MailComposer;

class MailComposerDelegate {
public:
    virtual ~MailComposerDelegate() = default;
    // `error` is empty unless the result is MFMailComposeResultFailed.
    virtual void mailComposeControllerDidFinishWithResult(MailComposer& composer, MFMailComposeResult result,
                                                          const std::string& error) = 0;
};

class MailComposer : public std::enable_shared_from_this<MailComposer> {
public:
    static std::shared_ptr<MailComposer> create();
    // False when mail is switched off (setCanSendMail(false)); the callers then show their own message.
    static bool canSendMail();
    static void setCanSendMail(bool can);
    static std::string outboxFolder();
    static std::string draftsFolder();

    void setMailComposeDelegate(std::weak_ptr<MailComposerDelegate> delegate) {
        _delegate = std::move(delegate);
    }
    void setSubject(const std::string& subject) { _subject = subject; }
    void setToRecipients(std::vector<std::string> to) { _to = std::move(to); }
    void setCcRecipients(std::vector<std::string> cc) { _cc = std::move(cc); }
    void setBccRecipients(std::vector<std::string> bcc) { _bcc = std::move(bcc); }
    void setMessageBody(const std::string& body, bool isHTML) {
        _body = body;
        _html = isHTML;
    }
    void addAttachmentData(const Data& data, const std::string& mimeType, const std::string& fileName);

    // What the user does on the sheet. Each reports to the delegate once.
    void send();       // written to the outbox: Sent, or Failed with the reason
    void saveDraft();  // written to the drafts folder: Saved
    void cancel();     // Cancelled

    // The message as it is written.
    std::string messageText() const;
    // The path of the last written message ("" before).
    const std::string& writtenPath() const { return _written; }

private:
    MailComposer() = default;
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
};

}  // namespace platform

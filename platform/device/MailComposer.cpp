#include "platform/device/MailComposer.h"

#include <atomic>
#include <cstdio>
#include <filesystem>

#include "platform/foundation/FileManager.h"
#include "platform/foundation/Home.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Singletons.h"

namespace platform {
namespace {

std::atomic<bool>& mailEnabled() {
    static std::atomic<bool> enabled{true};
    static bool hooked = [] {
        Singletons::addResetHook([] { enabled = true; });
        return true;
    }();
    (void)hooked;
    return enabled;
}

// Header values never carry line breaks, so a subject or an address cannot add header lines.
std::string headerValue(const std::string& text) {
    std::string out;
    for (char c : text) out += (c == '\r' || c == '\n') ? ' ' : c;
    bool ascii = true;
    for (unsigned char c : out)
        if (c >= 0x80) ascii = false;
    if (ascii) return out;
    return "=?UTF-8?B?" + Data::fromString(out).base64() + "?=";
}

std::string joined(const std::vector<std::string>& list) {
    std::string out;
    for (auto& item : list) out += (out.empty() ? "" : ", ") + headerValue(item);
    return out;
}

std::string wrapped(const std::string& base64) {
    std::string out;
    for (std::size_t i = 0; i < base64.size(); i += 76) out += base64.substr(i, 76) + "\r\n";
    return out;
}

}  // namespace

std::shared_ptr<MailComposer> MailComposer::create() {
    return std::shared_ptr<MailComposer>(new MailComposer());
}

bool MailComposer::canSendMail() { return mailEnabled(); }

void MailComposer::setCanSendMail(bool can) { mailEnabled() = can; }

std::string MailComposer::outboxFolder() { return homeDirectory() + "/Library/Outbox"; }

std::string MailComposer::draftsFolder() { return homeDirectory() + "/Library/Drafts"; }

void MailComposer::addAttachmentData(const Data& data, const std::string& mimeType,
                                     const std::string& fileName) {
    _attachments.push_back({data, mimeType, fileName});
}

std::string MailComposer::messageText() const {
    std::string text;
    if (!_to.empty()) text += "To: " + joined(_to) + "\r\n";
    if (!_cc.empty()) text += "Cc: " + joined(_cc) + "\r\n";
    if (!_bcc.empty()) text += "Bcc: " + joined(_bcc) + "\r\n";
    text += "Subject: " + headerValue(_subject) + "\r\nMIME-Version: 1.0\r\n";
    std::string bodyType = std::string(_html ? "text/html" : "text/plain") + "; charset=utf-8";
    std::string body = wrapped(Data::fromString(_body).base64());
    if (_attachments.empty()) {
        text += "Content-Type: " + bodyType + "\r\nContent-Transfer-Encoding: base64\r\n\r\n" + body;
        return text;
    }
    const std::string boundary = "kesu-mail-boundary-7f3a";
    text += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n";
    text += "--" + boundary + "\r\nContent-Type: " + bodyType +
            "\r\nContent-Transfer-Encoding: base64\r\n\r\n" + body;
    for (auto& a : _attachments) {
        std::string name = headerValue(a.fileName);
        for (auto& c : name)
            if (c == '"' || c == '\\') c = '_';
        text += "--" + boundary + "\r\nContent-Type: " + headerValue(a.mimeType) + "; name=\"" + name +
                "\"\r\nContent-Disposition: attachment; filename=\"" + name +
                "\"\r\nContent-Transfer-Encoding: base64\r\n\r\n" + wrapped(a.data.base64());
    }
    text += "--" + boundary + "--\r\n";
    return text;
}

bool MailComposer::write(const std::string& folder, std::string* error) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    for (int n = 1; n < 100000; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "/message-%04d.eml", n);
        std::string path = folder + name;
        if (std::filesystem::exists(path, ec)) continue;
        FileError fileError;
        if (!FileManager::writeToFile(Data::fromString(messageText()), path, true, &fileError)) {
            if (error) *error = fileError.message.empty() ? "cannot write " + path : fileError.message;
            return false;
        }
        _written = path;
        return true;
    }
    if (error) *error = "the folder is full";
    return false;
}

void MailComposer::send() {
    if (_finished) return;
    std::string error;
    if (!canSendMail()) {
        error = "mail is not set up";
    } else if (_to.empty() && _cc.empty() && _bcc.empty()) {
        error = "the message has no recipient";
    } else if (write(outboxFolder(), &error)) {
        finish(MFMailComposeResultSent, "");
        return;
    }
    finish(MFMailComposeResultFailed, error);
}

void MailComposer::saveDraft() {
    if (_finished) return;
    std::string error;
    if (write(draftsFolder(), &error)) {
        finish(MFMailComposeResultSaved, "");
    } else {
        finish(MFMailComposeResultFailed, error);
    }
}

void MailComposer::cancel() {
    if (_finished) return;
    finish(MFMailComposeResultCancelled, "");
}

void MailComposer::finish(MFMailComposeResult result, const std::string& error) {
    _finished = true;
    // The composer stays alive until its result is delivered.
    auto self = shared_from_this();
    RunLoop::main().post([self, result, error] {
        if (auto d = self->_delegate.lock())
            d->mailComposeControllerDidFinishWithResult(*self, result, error);
    });
}

}  // namespace platform

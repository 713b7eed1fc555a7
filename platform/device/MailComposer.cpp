/*
 * Composes a mail message and "sends" it by writing it as a numbered .eml file into a folder under
 * the home directory. The composer owns the message; its Screen writes typed addresses and the
 * subject straight into the composer's members, and the setters refresh the screen once its view
 * is loaded. send, saveDraft and cancel all end in finish, which marks the message finished and
 * posts the result for the delegate to the main run loop. From then on those three return at once,
 * so one message gives one result.
 */
#include "platform/device/MailComposer.h"

#include <atomic>
#include <cstdio>
#include <filesystem>

#include "platform/base/AsciiText.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Home.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Singletons.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"

namespace platform {
namespace {

// The first call also registers a reset hook, once, so that Singletons' reset switches mail on
// again.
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
    // Each break character becomes one blank, so "Hi\r\nBcc: x" stays a single line, "Hi  Bcc: x".
    std::string out;
    for (char c : text) out += (c == '\r' || c == '\n') ? ' ' : c;
    bool ascii = true;
    // The bytes are read as unsigned: where char is signed, a UTF-8 byte would be negative and
    // never reach 0x80.
    for (unsigned char c : out)
        if (c >= 0x80) ascii = false;
    if (ascii) return out;
    // Text beyond ASCII travels as a MIME encoded word: "é" (bytes C3 A9) becomes
    // "=?UTF-8?B?w6k=?=".
    return "=?UTF-8?B?" + Data::fromString(out).base64() + "?=";
}

std::string joined(const std::vector<std::string>& list) {
    std::string out;
    for (auto& item : list) out += (out.empty() ? "" : ", ") + headerValue(item);
    return out;
}

// MIME allows at most 76 characters on a base64 line: 100 characters give lines of 76 and 24.
// Empty input gives no line at all.
std::string wrapped(const std::string& base64) {
    std::string out;
    for (std::size_t i = 0; i < base64.size(); i += 76) out += base64.substr(i, 76) + "\r\n";
    return out;
}

// The addresses typed into a field: separated by commas, semicolons or blanks.
std::vector<std::string> addressesIn(const std::string& text) {
    std::vector<std::string> out;
    std::string current;
    // The added comma ends the last address, so no separate step is needed after the loop. In "a;
    // b" the blank finds `current` empty and adds nothing, which leaves "a" and "b".
    for (char c : text + ",") {
        if (c == ',' || c == ';' || c == ' ' || c == '\t' || c == '\n') {
            if (!current.empty()) out.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    return out;
}

// The plain form for the text fields, without the encoding joined applies. The ", " must stay
// among the separators of addressesIn, which reads the text back once the user types.
std::string addressLine(const std::vector<std::string>& list) {
    std::string out;
    for (auto& item : list) out += (out.empty() ? "" : ", ") + item;
    return out;
}

}  // namespace

// The composing screen: a row each for To, Cc, Bcc and Subject, then the body as it will be read.
class MailComposer::Screen : public ViewController, public ActionSheetDelegate {
public:
    static constexpr double kRowHeight = 44;

    // Not owned. The composer sets it in its constructor and clears it in its destructor; the
    // screen can outlive the composer, so handlers test it before use.
    MailComposer* composer = nullptr;
    std::shared_ptr<TextField> to, cc, bcc, subject;
    std::shared_ptr<TextView> body;
    std::shared_ptr<BarButtonItem> cancelItem, sendItem;
    // Held only while a sheet is open; the delegate methods compare against it to ignore other
    // sheets.
    std::shared_ptr<ActionSheet> draftSheet;

    // The controls are made here and not in loadView, so that the composer's accessors and finish
    // can use them before the view is loaded.
    Screen() {
        to = field();
        cc = field();
        bcc = field();
        subject = field();
        body = TextView::create();
        // Read only, because it shows the output of readableBody, from which the HTML in `_body`
        // could not be restored.
        body->setEditable(false);
        body->setFont(Font::systemFontOfSize(15));
        body->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
        for (auto& f : {to, cc, bcc}) {
            f->setKeyboardType(KeyboardType::EmailAddress);
            f->setAutocapitalizationType(TextAutocapitalizationType::None);
            f->setAutocorrectionType(TextAutocorrectionType::No);
        }
        watchAddresses(to, &MailComposer::_to);
        watchAddresses(cc, &MailComposer::_cc);
        watchAddresses(bcc, &MailComposer::_bcc);
        subject->addTarget(
            this,
            [this](Control&, Event*) {
                if (!composer) return;
                composer->_subject = subject->text();
                edited();
            },
            ControlEventEditingChanged);
        cancelItem = BarButtonItem::create(BarButtonSystemItem::Cancel, [this](BarButtonItem& item) {
            if (!composer || composer->_finished) return;
            // shared_from_this works here because the handler runs on a tap; in the constructor
            // itself no shared pointer owns the screen yet.
            draftSheet = ActionSheet::create("", std::static_pointer_cast<Screen>(shared_from_this()), "",
                                             Bundle::systemText("Delete Draft"), {Bundle::systemText("Save Draft")});
            draftSheet->showFromBarButtonItem(item.shared_from_this(), true);
        });
        sendItem = BarButtonItem::create(Bundle::systemText("Send"), BarButtonItemStyle::Done,
                                         [this](BarButtonItem&) {
                                             if (composer) composer->send();
                                         });
        navigationItem()->setLeftBarButtonItem(cancelItem);
        navigationItem()->setRightBarButtonItem(sendItem);
    }

    // Typing in an address field sets the message's list from it.
    void watchAddresses(const std::shared_ptr<TextField>& f, std::vector<std::string> MailComposer::*list) {
        // The handler captures a raw pointer so that it holds no share in the field it is attached
        // to. `list` selects which of the composer's three lists the field fills.
        TextField* typed = f.get();
        f->addTarget(
            this,
            [this, typed, list](Control&, Event*) {
                if (!composer) return;
                // The whole list is rebuilt at each change, so an address that is erased in the
                // field also leaves the message.
                composer->*list = addressesIn(typed->text());
                edited();
            },
            ControlEventEditingChanged);
    }

    static std::shared_ptr<TextField> field() {
        auto f = TextField::create();
        f->setFont(Font::systemFontOfSize(15));
        f->setBorderStyle(TextBorderStyle::None);
        f->setClearButtonMode(TextFieldViewMode::WhileEditing);
        f->setContentVerticalAlignment(ContentVerticalAlignment::Center);
        f->setAutoresizingMask(FlexibleWidth);
        return f;
    }

    // The fields show the message as the program set it.
    void show() {
        // Copies from the composer to the controls, the opposite way to the typing handlers, then
        // lets edited() bring the title and Send into line.
        if (!composer) return;
        to->setText(addressLine(composer->_to));
        cc->setText(addressLine(composer->_cc));
        bcc->setText(addressLine(composer->_bcc));
        subject->setText(composer->_subject);
        body->setText(readableBody(composer->_body, composer->_html));
        edited();
    }

    // The title follows the subject; Send needs a recipient.
    void edited() {
        if (!composer) return;
        setTitle(composer->_subject.empty() ? Bundle::systemText("New Message") : composer->_subject);
        // The setters still work on a finished message and lead here through show(), so
        // `_finished` is tested to keep Send off.
        sendItem->setEnabled(!composer->_finished &&
                             !(composer->_to.empty() && composer->_cc.empty() && composer->_bcc.empty()));
    }

    void loadView() override {
        auto root = View::create(Rect(0, 0, 540, 600));
        root->setBackgroundColor(Color::whiteColor());
        const double width = root->bounds().size.width;
        const std::pair<const char*, std::shared_ptr<TextField>> rows[] = {
            {"To:", to}, {"Cc:", cc}, {"Bcc:", bcc}, {"Subject:", subject}};
        // Each row takes 44 points plus a 1 point line, so the four rows end at y = 180. The body
        // then starts at 184 and gets 600 - 180 - 4 = 416 points of height.
        double y = 0;
        for (auto& [name, f] : rows) {
            auto label = Label::create(Rect(12, y, 80, kRowHeight));
            label->setText(Bundle::systemText(name));
            label->setFont(Font::systemFontOfSize(15));
            label->setTextColor(Color::grayColor());
            root->addSubview(label);
            f->setFrame(Rect(96, y + 7, width - 108, kRowHeight - 14));
            root->addSubview(f);
            y += kRowHeight;
            auto line = View::create(Rect(0, y, width, 1));
            line->setBackgroundColor(Color::rgb255(200, 199, 204));
            line->setAutoresizingMask(FlexibleWidth);
            root->addSubview(line);
            y += 1;
        }
        body->setFrame(Rect(4, y + 4, width - 8, root->bounds().size.height - y - 4));
        root->addSubview(body);
        setView(root);
        // Setters called before the view existed changed only the message, so the controls are
        // filled from it now.
        show();
    }

    void actionSheetClickedButtonAtIndex(ActionSheet& sheet, long index) override {
        // An index that matches neither button below leaves the message open for further editing.
        if (&sheet != draftSheet.get() || !composer) return;
        // Delete Draft cancels the message; Save Draft keeps it in the drafts folder.
        if (index == sheet.destructiveButtonIndex())
            composer->cancel();
        else if (index == sheet.firstOtherButtonIndex())
            composer->saveDraft();
    }
    void actionSheetDidDismissWithButtonIndex(ActionSheet& sheet, long) override {
        // Comparing first keeps the dismissal of some other sheet from dropping the one now held.
        if (&sheet == draftSheet.get()) draftSheet.reset();
    }
};

std::shared_ptr<MailComposer> MailComposer::create() {
    auto composer = make<MailComposer>();
    // Done after construction, when the composer already belongs to a shared pointer. For a
    // composer made without create(), loadView does this step.
    composer->initWithRootViewController(composer->_screen);
    return composer;
}

MailComposer::MailComposer() : _screen(std::make_shared<Screen>()) {
    _screen->composer = this;
    setModalPresentationStyle(ModalPresentationStyle::PageSheet);
}

MailComposer::~MailComposer() {
    // The screen is shared and may live on; without this its handlers would reach into a destroyed
    // composer. An open sheet loses its delegate for the same reason.
    _screen->composer = nullptr;
    if (_screen->draftSheet) _screen->draftSheet->setDelegate({});
}

void MailComposer::loadView() {
    // Empty only when create() was not used, so the screen is not installed twice.
    if (viewControllers().empty()) initWithRootViewController(_screen);
    NavigationController::loadView();
}

void MailComposer::setSubject(const std::string& subject) {
    _subject = subject;
    // Before loading there is nothing to refresh: loadView calls show() itself. The other setters
    // follow the same pattern.
    if (_screen->isViewLoaded()) _screen->show();
}

void MailComposer::setToRecipients(std::vector<std::string> to) {
    _to = std::move(to);
    if (_screen->isViewLoaded()) _screen->show();
}

void MailComposer::setCcRecipients(std::vector<std::string> cc) {
    _cc = std::move(cc);
    if (_screen->isViewLoaded()) _screen->show();
}

void MailComposer::setBccRecipients(std::vector<std::string> bcc) {
    _bcc = std::move(bcc);
    if (_screen->isViewLoaded()) _screen->show();
}

void MailComposer::setMessageBody(const std::string& body, bool isHTML) {
    _body = body;
    // The flag decides both how the screen shows the body and which content type messageText gives
    // it.
    _html = isHTML;
    if (_screen->isViewLoaded()) _screen->show();
}

std::shared_ptr<TextField> MailComposer::toField() const { return _screen->to; }
std::shared_ptr<TextField> MailComposer::ccField() const { return _screen->cc; }
std::shared_ptr<TextField> MailComposer::bccField() const { return _screen->bcc; }
std::shared_ptr<TextField> MailComposer::subjectField() const { return _screen->subject; }
std::shared_ptr<TextView> MailComposer::bodyView() const { return _screen->body; }
std::shared_ptr<BarButtonItem> MailComposer::cancelButton() const { return _screen->cancelItem; }
std::shared_ptr<BarButtonItem> MailComposer::sendButton() const { return _screen->sendItem; }
std::shared_ptr<ActionSheet> MailComposer::draftSheet() const { return _screen->draftSheet; }

// Scans the body once, with `i` moving past a whole tag, a whole entity or one byte per turn.
// "a&lt;b<br/>c" becomes "a<b", a line break, then "c".
std::string MailComposer::readableBody(const std::string& body, bool isHTML) {
    if (!isHTML) return body;
    std::string out;
    for (std::size_t i = 0; i < body.size();) {
        if (body[i] == '<') {
            const std::size_t end = body.find('>', i);
            // A '<' that is never closed ends the text there; what follows it is not shown.
            if (end == std::string::npos) break;
            // Lower case and the trimmed end let "<BR />" match "br" like "<br>" does.
            std::string tag = asciiLower(body.substr(i + 1, end - i - 1));
            while (!tag.empty() && (tag.back() == '/' || tag.back() == ' ')) tag.pop_back();
            if (tag == "br" || tag == "/p" || tag == "/div") out += '\n';
            i = end + 1;
            continue;
        }
        if (body[i] == '&') {
            static const std::pair<const char*, const char*> entities[] = {
                {"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&nbsp;", " "}};
            bool matched = false;
            for (auto& [name, text] : entities) {
                if (body.compare(i, std::char_traits<char>::length(name), name) == 0) {
                    // Decoded text is not scanned again, so "&amp;lt;" shows as "&lt;" and not as
                    // "<".
                    out += text;
                    i += std::char_traits<char>::length(name);
                    matched = true;
                    break;
                }
            }
            if (matched) continue;
        }
        // An '&' that begins none of the listed entities is copied as it stands.
        out += body[i++];
    }
    return out;
}

bool MailComposer::canSendMail() { return mailEnabled(); }

void MailComposer::setCanSendMail(bool can) { mailEnabled() = can; }

std::string MailComposer::outboxFolder() { return homeDirectory() + "/Library/Outbox"; }

std::string MailComposer::draftsFolder() { return homeDirectory() + "/Library/Drafts"; }

void MailComposer::addAttachmentData(const Data& data, const std::string& mimeType,
                                     const std::string& fileName) {
    _attachments.push_back({data, mimeType, fileName});
}

// Headers of empty recipient lists are left out, while Subject is written even when empty. The
// lines end in CRLF, and a blank line separates headers from content, as mail text requires.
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
    // Every part is base64, whose alphabet has no '-', so this fixed text cannot turn up inside a
    // part and end it early.
    const std::string boundary = "kesu-mail-boundary-7f3a";
    text += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n";
    text += "--" + boundary + "\r\nContent-Type: " + bodyType +
            "\r\nContent-Transfer-Encoding: base64\r\n\r\n" + body;
    for (auto& a : _attachments) {
        std::string name = headerValue(a.fileName);
        // The name goes between double quotes below, where a quote or backslash would end or alter
        // it: a"b.pdf is written as a_b.pdf.
        for (auto& c : name)
            if (c == '"' || c == '\\') c = '_';
        text += "--" + boundary + "\r\nContent-Type: " + headerValue(a.mimeType) + "; name=\"" + name +
                "\"\r\nContent-Disposition: attachment; filename=\"" + name +
                "\"\r\nContent-Transfer-Encoding: base64\r\n\r\n" + wrapped(a.data.base64());
    }
    // The two extra dashes mark the end of the whole multipart message.
    text += "--" + boundary + "--\r\n";
    return text;
}

bool MailComposer::write(const std::string& folder, std::string* error) {
    std::error_code ec;
    // Passing `ec` keeps this call and exists() from throwing. A failure here is not reported on
    // its own; the outcome of the write below decides.
    std::filesystem::create_directories(folder, ec);
    // Takes the lowest free number, so gaps left by removed files are filled again. "%04d" is only
    // a minimum width: 7 gives "message-0007.eml" and 12345 gives "message-12345.eml", which still
    // fits `name`.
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
        // Set only after a successful write, so a failure leaves the previous path in place.
        _written = path;
        return true;
    }
    if (error) *error = "the folder is full";
    return false;
}

void MailComposer::send() {
    if (_finished) return;
    std::string error;
    // Checked here as well as through the button, since the program can call send() directly.
    if (!canSendMail()) {
        error = "mail is not set up";
    } else if (_to.empty() && _cc.empty() && _bcc.empty()) {
        error = "the message has no recipient";
    } else if (write(outboxFolder(), &error)) {
        finish(MFMailComposeResultSent, "");
        return;
    }
    // A failure finishes the message too: a second send() on this composer does nothing.
    finish(MFMailComposeResultFailed, error);
}

void MailComposer::saveDraft() {
    if (_finished) return;
    std::string error;
    // Unlike send(), a draft needs neither a recipient nor mail switched on.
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
    // Set before the result is posted, so a second tap in the meantime cannot produce another
    // result.
    _finished = true;
    _screen->sendItem->setEnabled(false);
    _screen->cancelItem->setEnabled(false);
    // The composer stays alive until its result is delivered.
    auto self = std::static_pointer_cast<MailComposer>(shared_from_this());
    // The delegate is looked up when the task runs, not now; if it is gone by then, the result is
    // dropped quietly.
    RunLoop::main().post([self, result, error] {
        if (auto d = self->_delegate.lock())
            d->mailComposeControllerDidFinishWithResult(*self, result, error);
    });
}

}  // namespace platform

#include "platform/web/WebPageControls.h"

#include <webkit2/webkit2.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>

#include "platform/base/URL.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/ImagePickerController.h"
#include "platform/ui/PopoverController.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "platform/web/WebView.h"

namespace platform {

// The system's own button titles on the tablet's Chinese interface.
constexpr const char* kOK = "好";
constexpr const char* kCancel = "取消";

struct WebPageControls::Answer {
    virtual ~Answer() = default;
    // The request is answered as cancelled and the control taken away without telling anyone.
    virtual void cancel() = 0;
    // Whether the page is blocked until this is answered.
    virtual bool blocksPage() const { return false; }

    WebPageControls* owner = nullptr;
    std::weak_ptr<bool> ownerAlive;
    bool done = false;
    // Called once the request got its answer.
    void finished() {
        if (done) return;
        done = true;
        if (auto alive = ownerAlive.lock(); alive && *alive) owner->answered(*this);
    }
};

namespace {

// ---- script dialogs ----

struct DialogAnswer : WebPageControls::Answer, AlertViewDelegate {
    WebKitScriptDialog* dialog = nullptr;  // referenced
    std::shared_ptr<AlertView> alert;

    ~DialogAnswer() override {
        if (dialog) webkit_script_dialog_unref(dialog);
    }
    bool blocksPage() const override { return !done; }
    void close() {
        if (!dialog) return;
        webkit_script_dialog_close(dialog);
        webkit_script_dialog_unref(dialog);
        dialog = nullptr;
    }
    void cancel() override {
        if (alert) {
            alert->setDelegate({});
            if (alert->isVisible()) alert->dismissWithClickedButtonIndex(alert->cancelButtonIndex(), false);
        }
        if (dialog && webkit_script_dialog_get_dialog_type(dialog) == WEBKIT_SCRIPT_DIALOG_CONFIRM)
            webkit_script_dialog_confirm_set_confirmed(dialog, FALSE);
        close();
        done = true;
    }
    void alertViewClickedButtonAtIndex(AlertView& view, long index) override {
        if (!dialog || done) return;
        bool ok = index != view.cancelButtonIndex() || view.numberOfButtons() == 1;
        switch (webkit_script_dialog_get_dialog_type(dialog)) {
            case WEBKIT_SCRIPT_DIALOG_CONFIRM:
                webkit_script_dialog_confirm_set_confirmed(dialog, ok);
                break;
            case WEBKIT_SCRIPT_DIALOG_PROMPT:
                // A cancelled prompt gives the page null: no text is set.
                if (ok)
                    if (auto field = view.textFieldAtIndex(0))
                        webkit_script_dialog_prompt_set_text(dialog, field->text().c_str());
                break;
            default:
                break;
        }
        close();
        finished();
    }
};

// ---- option menus ----

struct MenuAnswer : WebPageControls::Answer, ActionSheetDelegate {
    WebKitOptionMenu* menu = nullptr;  // referenced
    std::shared_ptr<ActionSheet> sheet;
    std::vector<unsigned> items;  // the menu item behind each button

    ~MenuAnswer() override { release(); }
    void release() {
        if (!menu) return;
        g_signal_handlers_disconnect_by_data(menu, this);
        g_object_unref(menu);
        menu = nullptr;
    }
    void takeAway() {
        if (!sheet) return;
        sheet->setDelegate({});
        if (sheet->isVisible()) sheet->dismissWithClickedButtonIndex(sheet->cancelButtonIndex(), false);
    }
    void cancel() override {
        takeAway();
        if (menu) webkit_option_menu_close(menu);
        release();
        done = true;
    }
    void actionSheetDidDismissWithButtonIndex(ActionSheet&, long index) override {
        if (!menu || done) return;
        WebKitOptionMenu* answering = menu;
        g_object_ref(answering);
        release();  // the menu's own close signal, sent by what follows, is not news
        if (index >= 0 && index < static_cast<long>(items.size()))
            webkit_option_menu_activate_item(answering, items[static_cast<std::size_t>(index)]);
        webkit_option_menu_close(answering);
        g_object_unref(answering);
        finished();
    }
    // The page closed the menu itself (the element went away, the page moved on).
    static void closedByPage(WebKitOptionMenu*, gpointer data) {
        auto* self = static_cast<MenuAnswer*>(data);
        self->release();
        self->takeAway();
        self->finished();
    }
};

// ---- colour choosers ----

// The colours a colour input offers, named by the application's strings table.
struct NamedColour {
    const char* key;
    const char* fallback;  // when the table has no name for it
    unsigned rgb;
};
constexpr NamedColour kColours[] = {
    {"ColorBlack", "Black", 0x000000},   {"ColorWhite", "White", 0xffffff},
    {"ColorGray", "Gray", 0x808080},     {"ColorRed", "Red", 0xff0000},
    {"ColorOrange", "Orange", 0xffa500}, {"ColorYellow", "Yellow", 0xffff00},
    {"ColorGreen", "Green", 0x008000},   {"ColorBlue", "Blue", 0x0000ff},
    {"ColorPurple", "Purple", 0x800080},
};

unsigned rgbOf(const GdkRGBA& c) {
    auto channel = [](double v) { return static_cast<unsigned>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
    return channel(c.red) << 16 | channel(c.green) << 8 | channel(c.blue);
}

std::string hexOf(unsigned rgb) {
    char text[8];
    std::snprintf(text, sizeof text, "#%06x", rgb & 0xffffff);
    return text;
}

// The page's focused colour input, looked for through the frames it can reach, lets go of its focus.
constexpr const char* kBlurColourInput =
    "(function(d){var e=d.activeElement;"
    "while(e&&e.tagName==='IFRAME'){try{e=e.contentDocument&&e.contentDocument.activeElement;}"
    "catch(x){e=null;}}"
    "if(e&&e.tagName==='INPUT'&&e.type==='color')e.blur();})(document)";

struct ColourAnswer : WebPageControls::Answer, ActionSheetDelegate {
    WebKitColorChooserRequest* request = nullptr;  // referenced until answered
    WebKitWebView* web = nullptr;                  // referenced
    std::shared_ptr<ActionSheet> sheet;
    std::vector<unsigned> colours;  // the colour behind each button

    ~ColourAnswer() override {
        answer(std::nullopt);
        if (web) g_object_unref(web);
    }
    // The engine keeps an input's chooser, and asks for no other on the next tap, until the input loses its
    // focus: a finished request alone does not end it. The tap that opened the chooser focused the input.
    void letGoOfInput() {
        if (web)
            webkit_web_view_evaluate_javascript(web, kBlurColourInput, -1, nullptr, nullptr, nullptr, nullptr,
                                                nullptr);
    }
    void takeAway() {
        if (!sheet) return;
        sheet->setDelegate({});
        if (sheet->isVisible()) sheet->dismissWithClickedButtonIndex(sheet->cancelButtonIndex(), false);
    }
    // Every request is finished or cancelled exactly once. Cancelled, the input keeps the colour it had.
    void answer(std::optional<unsigned> colour) {
        if (!request) return;
        WebKitColorChooserRequest* answering = request;
        request = nullptr;
        // Its finished signal, sent by what follows, is not news.
        g_signal_handlers_disconnect_by_data(answering, this);
        if (colour) {
            GdkRGBA rgba{((*colour >> 16) & 0xff) / 255.0, ((*colour >> 8) & 0xff) / 255.0,
                         (*colour & 0xff) / 255.0, 1.0};
            webkit_color_chooser_request_set_rgba(answering, &rgba);
            webkit_color_chooser_request_finish(answering);
        } else {
            webkit_color_chooser_request_cancel(answering);
        }
        g_object_unref(answering);
    }
    void cancel() override {
        takeAway();
        answer(std::nullopt);
        done = true;
    }
    // A tap beside the sheet dismisses it as its cancel button does: no colour.
    void actionSheetDidDismissWithButtonIndex(ActionSheet&, long index) override {
        if (done) return;
        if (index >= 0 && index < static_cast<long>(colours.size()))
            answer(colours[static_cast<std::size_t>(index)]);
        else
            answer(std::nullopt);
        letGoOfInput();
        finished();
    }
    // The page ended the request itself (the input went away).
    static void finishedByPage(WebKitColorChooserRequest* request, gpointer data) {
        auto* self = static_cast<ColourAnswer*>(data);
        g_signal_handlers_disconnect_by_data(request, self);
        g_object_unref(self->request);
        self->request = nullptr;
        self->takeAway();
        self->finished();
    }
};

// ---- file choosers ----

// The picker shows in a popover over the page, as the tablet shows its photo library.
struct FileAnswer : WebPageControls::Answer, ImagePickerControllerDelegate, PopoverControllerDelegate {
    WebKitFileChooserRequest* request = nullptr;  // referenced
    std::shared_ptr<ImagePickerController> picker;
    std::shared_ptr<PopoverController> popover;

    ~FileAnswer() override {
        if (request) g_object_unref(request);
    }
    void answer(const std::string& path) {
        if (!request) return;
        if (path.empty()) {
            webkit_file_chooser_request_cancel(request);
        } else {
            const gchar* files[] = {path.c_str(), nullptr};
            webkit_file_chooser_request_select_files(request, files);
        }
        g_object_unref(request);
        request = nullptr;
    }
    void takeAway(bool animated) {
        if (picker) picker->setDelegate({});
        if (popover) {
            popover->setDelegate({});
            if (popover->isPopoverVisible()) popover->dismissPopoverAnimated(animated);
        }
    }
    void cancel() override {
        takeAway(false);
        answer("");
        done = true;
    }
    void imagePickerControllerDidFinishPickingMediaWithInfo(ImagePickerController&,
                                                            const ImagePickerMediaInfo& info) override {
        auto url = URL::URLWithString(info.referenceURL);
        answer(url && url->isFileURL() ? url->path() : std::string());
        takeAway(true);
        finished();
    }
    void imagePickerControllerDidCancel(ImagePickerController&) override {
        answer("");
        takeAway(true);
        finished();
    }
    // A tap beside the popover closes it without a picture.
    void popoverControllerDidDismissPopover(PopoverController&) override {
        answer("");
        finished();
    }
};

gboolean showOptionMenuCallback(WebKitWebView*, WebKitOptionMenu* menu, GdkEvent*, GdkRectangle* rect,
                                gpointer controls) {
    GdkRectangle r = rect ? *rect : GdkRectangle{0, 0, 0, 0};
    static_cast<WebPageControls*>(controls)->showOptionMenu(menu, r.x, r.y, r.width, r.height);
    return TRUE;
}

gboolean runColorChooserCallback(WebKitWebView* web, WebKitColorChooserRequest* request, gpointer controls) {
    static_cast<WebPageControls*>(controls)->runColorChooser(web, request);
    return TRUE;
}

gboolean runFileChooserCallback(WebKitWebView*, WebKitFileChooserRequest* request, gpointer controls) {
    static_cast<WebPageControls*>(controls)->runFileChooser(request);
    return TRUE;
}

}  // namespace

WebPageControls::~WebPageControls() {
    *_alive = false;
    closeAll();
}

void WebPageControls::attach(WebKitWebView* web) {
    g_signal_connect(web, "show-option-menu", G_CALLBACK(showOptionMenuCallback), this);
    g_signal_connect(web, "run-file-chooser", G_CALLBACK(runFileChooserCallback), this);
    g_signal_connect(web, "run-color-chooser", G_CALLBACK(runColorChooserCallback), this);
}

void WebPageControls::opened(std::shared_ptr<Answer> answer) {
    answer->owner = this;
    answer->ownerAlive = _alive;
    _open.push_back(std::move(answer));
}

void WebPageControls::answered(Answer& answer) {
    // Dropped from the run loop: the control calling its delegate still holds on to it meanwhile.
    for (auto it = _open.begin(); it != _open.end(); ++it) {
        if (it->get() != &answer) continue;
        std::shared_ptr<Answer> kept = *it;
        _open.erase(it);
        RunLoop::main().post([kept] {});
        return;
    }
}

bool WebPageControls::waitsForUser() const {
    for (const auto& answer : _open)
        if (answer->blocksPage()) return true;
    return false;
}

void WebPageControls::closeAll() {
    std::vector<std::shared_ptr<Answer>> open;
    open.swap(_open);
    for (auto& answer : open) answer->cancel();
}

void WebPageControls::runScriptDialog(WebKitScriptDialog* dialog) {
    auto answer = std::make_shared<DialogAnswer>();
    answer->dialog = webkit_script_dialog_ref(dialog);
    const char* raw = webkit_script_dialog_get_message(dialog);
    std::string message = raw ? raw : "";
    // Titled with the host of the page that asks, as the tablet does.
    std::string title;
    if (auto url = URL::URLWithString(_view.mainFrameURL())) title = url->host();
    WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(dialog);
    std::shared_ptr<AlertView> alert =
        type == WEBKIT_SCRIPT_DIALOG_ALERT
            ? AlertView::create(title, message, answer, kOK)
            : AlertView::create(title, message, answer, kCancel, {kOK});
    if (type == WEBKIT_SCRIPT_DIALOG_PROMPT) {
        alert->setAlertViewStyle(AlertViewStyle::PlainTextInput);
        const char* preset = webkit_script_dialog_prompt_get_default_text(dialog);
        if (auto field = alert->textFieldAtIndex(0)) field->setText(preset ? preset : "");
    }
    answer->alert = alert;
    opened(answer);
    alert->show();
}

void WebPageControls::showOptionMenu(WebKitOptionMenu* menu, double x, double y, double width, double height) {
    auto answer = std::make_shared<MenuAnswer>();
    answer->menu = WEBKIT_OPTION_MENU(g_object_ref(menu));
    std::vector<std::string> titles;
    guint count = webkit_option_menu_get_n_items(menu);
    for (guint i = 0; i < count; ++i) {
        WebKitOptionMenuItem* item = webkit_option_menu_get_item(menu, i);
        // Group labels head their options; they and disabled options are not choices.
        if (webkit_option_menu_item_is_group_label(item) || !webkit_option_menu_item_is_enabled(item)) continue;
        const char* label = webkit_option_menu_item_get_label(item);
        titles.push_back(std::string(webkit_option_menu_item_is_selected(item) ? "✓ " : "") + (label ? label : ""));
        answer->items.push_back(i);
    }
    answer->sheet = ActionSheet::create("", answer, "", "", titles);
    g_signal_connect(menu, "close", G_CALLBACK(&MenuAnswer::closedByPage), answer.get());
    auto sheet = answer->sheet;
    opened(answer);
    sheet->showFromRect(Rect(x, y, width, height), _view.sharedView(), true);
}

void WebPageControls::runFileChooser(WebKitFileChooserRequest* request) {
    if (!_view.window()) {
        webkit_file_chooser_request_cancel(request);
        return;
    }
    auto answer = std::make_shared<FileAnswer>();
    answer->request = WEBKIT_FILE_CHOOSER_REQUEST(g_object_ref(request));
    answer->picker = ImagePickerController::create();
    answer->picker->setSourceType(ImagePickerControllerSourceType::PhotoLibrary);
    answer->picker->setDelegate(answer);
    answer->popover = PopoverController::create(answer->picker);
    answer->popover->setDelegate(answer);
    auto popover = answer->popover;
    opened(answer);
    Rect bounds = _view.bounds();
    popover->presentPopoverFromRect(Rect(bounds.midX(), bounds.midY(), 1, 1), _view.sharedView(),
                                    PopoverArrowDirectionAny, true);
}

void WebPageControls::runColorChooser(WebKitWebView* web, WebKitColorChooserRequest* request) {
    if (!_view.window()) {
        webkit_color_chooser_request_cancel(request);
        return;
    }
    GdkRGBA rgba{};
    webkit_color_chooser_request_get_rgba(request, &rgba);
    const unsigned current = rgbOf(rgba);
    auto answer = std::make_shared<ColourAnswer>();
    answer->request = WEBKIT_COLOR_CHOOSER_REQUEST(g_object_ref(request));
    answer->web = WEBKIT_WEB_VIEW(g_object_ref(web));
    std::vector<std::string> titles;
    // A colour that has no name is offered first by its value, marked as the one the input has.
    if (std::none_of(std::begin(kColours), std::end(kColours),
                     [&](const NamedColour& c) { return c.rgb == current; })) {
        titles.push_back("✓ " + hexOf(current));
        answer->colours.push_back(current);
    }
    auto bundle = Bundle::mainBundle();
    for (const NamedColour& c : kColours) {
        titles.push_back((c.rgb == current ? "✓ " : "") + bundle->localizedStringForKey(c.key, c.fallback));
        answer->colours.push_back(c.rgb);
    }
    answer->sheet = ActionSheet::create("", answer, kCancel, "", titles);
    g_signal_connect(request, "finished", G_CALLBACK(&ColourAnswer::finishedByPage), answer.get());
    GdkRectangle r{0, 0, 0, 0};
    webkit_color_chooser_request_get_element_rectangle(request, &r);
    auto sheet = answer->sheet;
    opened(answer);
    sheet->showFromRect(Rect(r.x, r.y, r.width, r.height), _view.sharedView(), true);
}

}  // namespace platform

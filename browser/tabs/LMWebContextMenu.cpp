// The page's long-press menu: the link or picture under the finger (asked from the page's tool script),
// the entries that fit it, and what each entry does.
#include "browser/popover/WWActionSheet.h"
#include "browser/shell/LMHelper.h"
#include "browser/shell/LMMainView.h"
#include "browser/shell/LMViewController.h"
#include "browser/tabs/LMImageSaver.h"
#include "browser/tabs/LMIncognitoManager.h"
#include "browser/tabs/LMPAPIHelper.h"
#include "browser/tabs/LMWeb.h"
#include "browser/tabs/LMWebHost.h"
#include "platform/base/AsciiText.h"
#include "platform/base/Format.h"
#include "platform/base/Json.h"
#include "platform/base/Log.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/Pasteboard.h"

namespace browser {

namespace {

// Menu entries are created and later recognised by this text, so the titles of entries in one menu
// must differ in every language.
std::string localized(const std::string& key) { return platform::Bundle::mainBundle()->localizedStringForKey(key); }

// The answer of the last element query, kept while its menu is open (one for the whole process).
platform::Value::Dictionary& longPressData() {
    static platform::Value::Dictionary data;
    return data;
}

// A missing key reads as an empty string, which the callers take as "no link" or "no picture";
// find() keeps the lookup from adding an entry.
std::string dataText(const char* key) {
    auto it = longPressData().find(key);
    return it == longPressData().end() ? std::string() : it->second.stringValue();
}

}  // namespace

// Only the start is tested, in any letter case: "JavaScript:void(0)" matches, while an address
// with the word further in does not.
bool LMWeb::isJavaScript(const std::string& address) { return platform::asciiLower(address).rfind("javascript:", 0) == 0; }

// Takes a point in web view coordinates. An empty dictionary stands for every failure alike: no
// web view, no answer, text that does not parse, or JSON that is not an object.
platform::Value::Dictionary LMWeb::_getTapData(platform::Point point) {
    auto web = uiWebView();
    if (!web) return {};
    // The offset is taken off y only: with an offset of 60, a touch at y 300 is asked for as 240.
    // The casts then drop any fraction.
    double offset = web->browserWebViewYOffset();
    const char* function = LMHelper::sharedInstance()->systemVersionNumber() < 500 ? "PBGetHTMLElementsAtPoint_IOS4"
                                                                                    : "PBGetHTMLElementsAtPoint";
    std::string script = platform::stringWithFormat("%@(%d, %d, %d)", function, static_cast<int>(point.x),
                                                    static_cast<int>(point.y - offset),
                                                    static_cast<int>(web->frame().width()));
    std::string text = web->stringByEvaluatingJavaScriptFromString(script);
    platform::log::info("data => {}", text);
    std::optional<platform::Value> parsed = text.empty() ? std::nullopt : platform::Json::parse(text);
    if (!parsed || !parsed->isDictionary()) return {};
    platform::log::info("dictionary => {}", text);
    return *parsed->dictionaryValue();
}

// The first non-empty answer wins, so a touch at y 200 is tried at 200, 210 and 190 in that order.
// Each try runs the script in the page again.
platform::Value::Dictionary LMWeb::getTapData(platform::Point point) {
    platform::Value::Dictionary data = _getTapData(point);
    if (data.empty()) data = _getTapData(platform::Point{point.x, point.y + 10});
    if (data.empty()) data = _getTapData(platform::Point{point.x, point.y - 10});
    return data;
}

void LMWeb::showActionSheet(const platform::TouchSet& touches) {
    // Counted before any check, so this is the number of requests, including those that end
    // without a menu.
    ++_contextMenuRequests;
    auto web = uiWebView();
    auto mainView = LMViewController::sharedInstance()->mainView();
    if (!web || !mainView) return;
    // The first touch that lies on the page, at least 78 points below the top of the main view.
    std::shared_ptr<platform::Touch> touch;
    for (const auto& t : touches) {
        if (!t) continue;
        platform::Point inMain = t->locationInView(mainView.get());
        platform::Point inWeb = t->locationInView(web.get());
        bool onPage = inWeb.x >= 0 && inWeb.y >= 0 && inWeb.x < web->bounds().width() && inWeb.y < web->bounds().height();
        if (onPage && inMain.y >= 78) {
            touch = t;
            break;
        }
    }
    if (!touch) return;
    platform::Value::Dictionary data = getTapData(touch->locationInView(web.get()));
    // Stored before the menu is built because the click handler reads the link and picture from
    // here; the sheet carries only titles.
    longPressData() = data;
    std::string link = dataText("url");
    std::string image = dataText("img_src");
    if (link.empty() && image.empty()) return;
    // A script link suppresses the whole menu, even when there is a picture under the finger too.
    if (!link.empty() && isJavaScript(link)) {
        longPressData().clear();
        return;
    }
    auto sheet = WWActionSheet::create();
    sheet->setDelegate(std::static_pointer_cast<WWActionSheetDelegate>(shared_from_this()));
    // The order here is the order of the buttons. A linked picture gives six entries, or five on
    // an incognito page, which has no incognito entry.
    std::vector<const char*> keys;
    if (!link.empty()) {
        keys.push_back("KLWebViewMsg_Open_In_NewTab");
        keys.push_back("KLWebViewMsg_Open_NewTab_in_Background");
        if (!_state.incognito) keys.push_back("KLWebViewMsg_Open_In_IncognitoTab");
        keys.push_back("KLWebViewMsg_Copy");
    }
    if (!image.empty()) {
        keys.push_back("KLWebViewMsg_Save_Image");
        keys.push_back("KLWebViewMsg_Copy_Image_Address");
    }
    for (const char* key : keys) sheet->addButtonWithTitle(localized(key));
    platform::Point at = touch->locationInView(mainView.get());
    _actionSheet = sheet;
    // The anchor is a 40 by 40 square centred on the touch: a touch at (100, 200) gives x 80 to
    // 120 and y 180 to 220.
    sheet->showFromRect(platform::Rect(at.x - 20, at.y - 20, 40, 40), *mainView, true);
}

// Entries are told apart by title because an index has no fixed meaning: index 2 is the incognito
// entry for a link on a normal page, but Copy on an incognito one.
void LMWeb::wwActionSheetClickedButtonAtIndex(WWActionSheet& sheet, int index) {
    std::string title = sheet.buttonTitleAtIndex(index);
    // Dismissal empties this data, so the click has to be handled before wwActionSheetDidDismissed
    // runs.
    std::string link = dataText("url");
    std::string image = dataText("img_src");
    auto host = LMWebHost::sharedInstance();
    auto linkUrl = link.empty() ? std::nullopt : platform::URL::URLWithString(link);
    if (title == localized("KLWebViewMsg_Save_Image")) {
        if (!image.empty()) LMImageSaver::downloadAndSaveImage(image);
    } else if (title == localized("KLWebViewMsg_Open")) {
        // The link opens in this page; a script link runs nothing.
        if (linkUrl && !isJavaScript(link)) loadUrl(*linkUrl);
    } else if (title == localized("KLWebViewMsg_Copy_Text")) {
        // Nothing to do.
    } else if (title == localized("KLWebViewMsg_Open_In_NewTab")) {
        if (linkUrl) host->openNewWeb(*linkUrl, nullptr, shared_from_this(), true);
    } else if (title == localized("KLWebViewMsg_Open_NewTab_in_Background")) {
        if (linkUrl) host->openNewWeb(*linkUrl, nullptr, shared_from_this(), false);
    } else if (title == localized("KLWebViewMsg_Copy")) {
        auto board = platform::Pasteboard::generalPasteboard();
        // A link that does not parse as a URL can still be copied, as plain text.
        if (linkUrl)
            board->setURL(*linkUrl);
        else
            board->setString(link);
    } else if (title == localized("KLWebViewMsg_Copy_Image_Address")) {
        if (auto imageUrl = platform::URL::URLWithString(image)) platform::Pasteboard::generalPasteboard()->setURL(*imageUrl);
    } else if (title == localized("KLWebViewMsg_Open_In_IncognitoTab")) {
        auto incognito = LMIncognitoManager::sharedInstance();
        // The mode is switched on before the page is opened, and left alone when it is already on.
        if (!incognito->incognito()) incognito->setIncognito(true);
        if (linkUrl) host->openNewWeb(*linkUrl, true);
    }
}

void LMWeb::wwActionSheetDidDismissed(WWActionSheet&) {
    longPressData().clear();
    _actionSheet.reset();
}

}  // namespace browser

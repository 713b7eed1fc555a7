/*
 * Builds the address bar's views once and then keeps them in step with two inputs: calls from the
 * host about the visible page, and the user's typing, taps and scans. A static address view and a
 * text field share one spot and take turns. Editing hides the first and fills the second, and
 * ending the edit reverses that. Typed or scanned text is sorted into a video link, an address or
 * search words, and the last two end in loadInVisiblePage. Setters change state and then ask for
 * layout, where the positions and the progress width are worked out. The real safe state is stored
 * apart from the sign on screen, so typing can blank the sign and ending the edit can restore it.
 */
#include "browser/addressbar/LMAddressBar.h"

#include <cmath>

#include "browser/addressbar/LM12306HelperViewController.h"
#include "browser/addressbar/LMSearchEngineButton.h"
#include "browser/addressbar/LMSearchEnginesManager.h"
#include "browser/addressbar/LMStaticAddressBar.h"
#include "browser/safety/LMUrlSecuritySignView.h"
#include "browser/settings/LMSettingGridViewManager.h"
#include "browser/shell/DataVersionsUpdateManager.h"
#include "browser/shell/LMCoverButton.h"
#include "browser/shell/ModuleOperationStatistics.h"
#include "browser/shell/categories/UrlCoding.h"
#include "browser/shell/utilities/CommonUtility.h"
#include "browser/shell/utilities/LMNSURL.h"
#include "browser/tabs/LMWeb.h"
#include "browser/tabs/LMWebHelper.h"
#include "browser/tabs/LMWebHost.h"
#include "browser/webvideo/LMVEXOHelper.h"
#include "platform/base/AsciiText.h"
#include "platform/base/PercentEscape.h"
#include "platform/device/CaptureSession.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Image.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"

namespace browser {

namespace {

void count(int module, int control, int action) {
    ModuleOperationStatistics::getInstance()->operationStatistics(module, control, action);
}

// The size given here lasts: layoutSubviews reads each button's width and height back from its
// frame and moves just the origin.
std::shared_ptr<platform::Button> imageButton(const char* normal, const char* pressed, platform::Size size) {
    auto button = platform::Button::create(platform::Rect(0, 0, size.width, size.height));
    button->setImage(platform::Image::imageNamed(normal), platform::ControlStateNormal);
    button->setImage(platform::Image::imageNamed(pressed), platform::ControlStateHighlighted);
    return button;
}

// Gives null when the named image is missing, so callers need a fallback or must accept a null
// image.
std::shared_ptr<platform::Image> stretchable(const char* name, int left, int top) {
    auto image = platform::Image::imageNamed(name);
    return image ? image->stretchableImage(left, top) : nullptr;
}

// Loads in the visible page, or opens a new page when there is none; either page takes the source.
void loadInVisiblePage(const platform::URL& url, std::optional<long> source) {
    auto host = LMWebHost::sharedInstance();
    auto web = host->visibleWeb();
    // Without a source the URL is passed on untouched; search URLs come this way. With one, the
    // URL is first wrapped in an LMNSURL that carries the number.
    if (!source) {
        if (web)
            web->loadUrl(url);
        else
            host->openNewWeb(url);
        return;
    }
    LMNSURL tagged(url);
    tagged.setSource(*source);
    if (web)
        web->loadUrl(tagged);
    else
        host->openNewWeb(tagged, true);
}

}  // namespace

// The text field is handed out as a shared pointer and can outlive the bar, so the domain view,
// whose delegate is this bar, is taken off it here.
LMAddressBar::~LMAddressBar() {
    platform::NotificationCenter::defaultCenter()->removeObserversOwnedBy(this);
    if (_textField) _textField->setInputAccessoryView(nullptr);
}

void LMAddressBar::initWithFrame(const platform::Rect& frame) {
    platform::View::initWithFrame(frame);
    setBackgroundColor(platform::Color::clearColor());
    layer().setShadowColor(platform::Color::rgba(0.3789, 0.5938, 0.8555, 1));
    layer().setShadowRadius(1);
    layer().setShadowOffset(platform::Size{0, 0});
    // The shadow is configured once but kept invisible; starting and ending an edit switch its
    // opacity between 1 and 0.
    layer().setShadowOpacity(0);
    auto self = std::static_pointer_cast<LMAddressBar>(sharedView());
    // The button handlers hold this weak pointer because the bar owns the buttons. A shared
    // pointer inside them would form a cycle and the bar would never be freed.
    std::weak_ptr<LMAddressBar> weak = self;

    _staticAddressBar = LMStaticAddressBar::create(bounds());
    _staticAddressBar->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);

    _textField = platform::TextField::create(bounds());
    _textField->setAutocapitalizationType(platform::TextAutocapitalizationType::None);
    _textField->setAutocorrectionType(platform::TextAutocorrectionType::No);
    _textField->setKeyboardType(platform::KeyboardType::Default);
    _textField->setReturnKeyType(platform::ReturnKeyType::Go);
    _textField->setEnablesReturnKeyAutomatically(true);
    _textField->setClearButtonMode(platform::TextFieldViewMode::WhileEditing);
    _textField->setBorderStyle(platform::TextBorderStyle::None);
    _textField->setContentVerticalAlignment(platform::ContentVerticalAlignment::Center);
    // No background, because the field lies over the static address view and would otherwise cover
    // it while not editing.
    _textField->setBackgroundColor(std::nullopt);
    _textField->setFont(platform::Font::systemFontOfSize(17));
    _textField->setAutoresizingMask(platform::FlexibleWidth);
    _textField->setDelegate(std::static_pointer_cast<platform::TextFieldDelegate>(self));

    _refreshButton =
        LMMultiStateButton::initWithStateImages({platform::Image::imageNamed("toolbar_refresh.png"),
                                                 platform::Image::imageNamed("toolbar_stop.png")});
    _refreshButton->setFrame(platform::Rect(0, 0, 35, 29));
    // State 0 shows the refresh image and state 1 the stop image, in the order of the list above.
    // The rest of the class reads this state to tell whether a tap reloads or stops.
    _refreshButton->setButtonState(0);
    _refreshButton->addTarget(
        this,
        [weak](platform::Control&, platform::Event*) {
            if (auto s = weak.lock()) s->refresh();
        },
        platform::ControlEventTouchUpInside);

    _bgImageView = platform::ImageView::create();
    _bgImageView->setImage(stretchable("bg_addressbar.png", 16, 16));
    _progressImageView = platform::ImageView::create();
    _progressImageView->setImage(stretchable("addressbar_progress.png", 7, 0));
    _progressImageView->setClipsToBounds(true);
    // Stands in for the progress image when the package has none.
    if (!_progressImageView->image())
        _progressImageView->setBackgroundColor(platform::Color::rgb255(170, 205, 245));

    _searchEngineButton = LMSearchEngineButton::create();
    _searchEngineButton->setEngine("baidu");

    _favButton = platform::Button::create(platform::Rect(0, 0, 33, frame.height()));
    _favButton->setImage(platform::Image::imageNamed("button_nav_share_normal.png"),
                         platform::ControlStateNormal);
    _favButton->setImage(platform::Image::imageNamed("button_nav_share_press.png"),
                         platform::ControlStateHighlighted);
    _favButton->setImage(platform::Image::imageNamed("button_nav_share_disable.png"),
                         platform::ControlStateDisabled);

    // Without a camera _qrButton stays null, so each later use of it has to test the pointer
    // first.
    if (platform::CaptureSession::hasCamera()) {
        _qrButton = imageButton("button_nav_qr_normal.png", "button_nav_qr_press.png", {35, 29});
        _qrButton->addTarget(
            this,
            [weak](platform::Control& sender, platform::Event*) {
                if (auto s = weak.lock()) s->openQR(sender.sharedView());
            },
            platform::ControlEventTouchUpInside);
    }
    _enable12306Button = imageButton("refreshTickets_Normal.png", "refreshTickets_Pressed.png", {115, 27});
    _enable12306Button->setHidden(true);
    _enable12306Button->addTarget(
        this,
        [weak](platform::Control&, platform::Event*) {
            if (auto s = weak.lock()) s->on12306ButtonClick();
        },
        platform::ControlEventTouchUpInside);
    _downloadButton = imageButton("downloadVideo_Normal.png", "downloadVideo_Pressed.png", {95, 25});
    _downloadButton->setHidden(true);
    _downloadButton->addTarget(
        this,
        [weak](platform::Control&, platform::Event*) {
            if (auto s = weak.lock()) s->onDownloadButtonClick();
        },
        platform::ControlEventTouchUpInside);

    _safeSignView = LMUrlSecuritySignView::create();

    // Order matters, since later subviews are drawn over earlier ones: the background comes first,
    // then the progress image, then the address and the buttons on top.
    addSubview(_favButton);
    addSubview(_bgImageView);
    addSubview(_progressImageView);
    addSubview(_staticAddressBar);
    addSubview(_textField);
    addSubview(_safeSignView);
    if (_qrButton) addSubview(_qrButton);
    addSubview(_refreshButton);
    addSubview(_enable12306Button);
    addSubview(_downloadButton);
    // The engine button is laid out with no width; it is kept for its delegate wiring.
    addSubview(_searchEngineButton);

    // The row of domain keys is attached as the field's input accessory, not as a subview, so
    // layoutSubviews does not place it.
    _domainView = CommonDomainView::create(platform::Rect(0, 0, 1024, 47));
    _domainView->setDelegate(std::static_pointer_cast<CommonDomainViewDelegate>(self));
    _textField->setInputAccessoryView(_domainView);
    _progress = 0;
    setNeedsLayout();
}

// ---------------------------------------------------------------- what the view host drives

void LMAddressBar::setUrl(const std::optional<platform::URL>& url) {
    _staticAddressBar->urlLabel()->setUrl(url);
    if (url) {
        _favButton->setEnabled(true);
        _textField->setPlaceholder("");
    } else {
        _textField->setPlaceholder(
            platform::Bundle::mainBundle()->localizedStringForKey("KLConfigMsg_URL_TitleBar"));
        _favButton->setEnabled(false);
    }
    // Refresh is enabled again for any URL, even an empty one, which undoes the disabling done by
    // setSafeState(60). The favourite button comes back only when there is a URL.
    _refreshButton->setEnabled(true);
}

std::optional<platform::URL> LMAddressBar::url() const { return _staticAddressBar->urlLabel()->url(); }

// Values strictly between 0 and 1 mean loading and show the stop image; 0, 1 and anything beyond
// them show refresh. So 0.4 gives button state 1, and a following 1.0 returns it to 0. The
// notification goes out on every call, whether or not the state changed, and the layout pass turns
// the stored value into the bar's width.
void LMAddressBar::setProgress(float progress) {
    _progress = progress;
    if (progress >= 1 || progress <= 0)
        _refreshButton->setButtonState(0);
    else if (_refreshButton->buttonState() != 1)
        _refreshButton->setButtonState(1);
    postProgressNotification();
    setNeedsLayout();
}

// Reports the button's state rather than the progress number, so callers must set the button state
// before calling this.
void LMAddressBar::postProgressNotification() {
    platform::NotificationCenter::defaultCenter()->postNotificationName(
        LMPluginWebViewProgressEstimateChangedNotification, this,
        platform::Value::dictionary({{"isRefresh", platform::Value(_refreshButton->buttonState() == 0)}}));
}

// Stores the page's real state as well as showing it, unlike setSignState. State 60 switches off
// the favourite and refresh buttons, and they stay off when another state follows, until setUrl
// enables them again. The notification is posted after that change so that its "1" or "0" values
// are current.
void LMAddressBar::setSafeState(int state) {
    _safeState = state;
    _safeSignView->setSafeState(state);
    if (state == 60) {
        _favButton->setEnabled(false);
        _refreshButton->setEnabled(false);
    }
    platform::NotificationCenter::defaultCenter()->postNotificationName(
        LMPluginFavoriteAndrefreshChangedEnabledNotification, this,
        platform::Value::dictionary(
            {{"favorite_enable", platform::Value(_favButton->isEnabled() ? "1" : "0")},
             {"refresh_enable", platform::Value(_refreshButton->isEnabled() ? "1" : "0")}}));
    setNeedsLayout();
}

// Changes the sign alone and leaves _safeState as it is. That lets the sign show the unchecked
// state during typing and go back to the stored one afterwards.
void LMAddressBar::setSignState(int state) { _safeSignView->setSafeState(state); }

void LMAddressBar::setAddressBarSafeStateCheckingAnimation(bool animating) {
    _safeSignView->setAnimating(animating);
    setNeedsLayout();
}

void LMAddressBar::show12306Button(bool show) {
    // The wish is remembered apart from the button's hidden flag, because editing hides the button
    // whatever the page wants. showRightButtons and setWebPageState use the remembered value to
    // bring it back.
    _show12306Button = show;
    _enable12306Button->setHidden(!show);
    setNeedsLayout();
}

void LMAddressBar::show12306ButtonTips() {
    // The tip points at the button, so nothing is shown while the button is hidden, as it is
    // during editing.
    if (_enable12306Button->isHidden()) return;
    auto tip = LM12306HelperViewController::create();
    auto anchor = _enable12306Button->superview();
    // The button's frame is expressed in its superview's coordinates, which is why the superview
    // is passed along as the anchor.
    LMSettingGridViewManager::sharedInstance()->popoverViewController(
        tip, _enable12306Button->frame(), anchor ? anchor->sharedView() : nullptr, platform::Size{400, 120});
}

void LMAddressBar::showDownloadButton(bool show) {
    _showDownloadButton = show;
    _downloadButton->setHidden(!show);
    setNeedsLayout();
}

// ---------------------------------------------------------------- confirming

void LMAddressBar::confirmInputAndGo(long source) {
    // The text must be read before the field resigns, because textFieldShouldEndEditing empties
    // it.
    std::string input = platform::trimmed(_textField->text(), " \t\r\n");
    _textField->resignFirstResponder();
    std::optional<platform::URL> target;
    bool tagged = false;
    if (!input.empty()) {
        // A video link is tried before anything else; once the helper has taken it, no page is
        // loaded.
        if (LMVEXOHelper::checkVexoAndPlayForUrlStr(input)) return;
        // Text with a blank inside and no scheme is words to search, even when a host name stands among them.
        bool words =
            input.find_first_of(" \t") != std::string::npos && input.find("://") == std::string::npos;
        // The second test lets in the browser's own addresses, such as "about:blank", which need
        // not pass as ordinary URLs. Example: "news example.com" has a blank and no "://", so it
        // skips this branch and is searched, while "example.com" gets here if isUrl accepts it.
        if (!words && (CommonUtility::isUrl(input) || isBrowserAddress(input))) {
            // Three attempts, each changing the text more: as typed, then escaped with existing
            // percent signs kept, then with the percent signs escaped too. Keeping them first
            // avoids escaping a sequence like "%20" twice. If all three fail, the text falls
            // through to the search below.
            auto url = LMNSURL::URLWithString(input);
            if (!url) url = LMNSURL::URLWithString(platform::addPercentEscapesKeepingPercent(input));
            if (!url) url = LMNSURL::URLWithString(platform::addPercentEscapesEscapingPercent(input));
            if (url) {
                target = *url;
                tagged = true;
            }
        }
        if (!target) target = LMSearchEnginesManager::sharedInstance()->searchUrlForCurrentEngine(input);
        // A different address has not been checked yet, so the sign shows the unchecked state; the
        // page already open keeps its known state. This has to come after the field resigns, since
        // textFieldDidEndEditing puts the stored state back on the sign.
        if (target && !LMWebHelper::isUrlSameAsUrl(target, url()))
            setSignState(_safeStateWhileEditing);
        else
            setSignState(_safeState);
        // Only typed addresses carry the source number; a search URL is loaded without one.
        if (target) loadInVisiblePage(*target, tagged ? std::optional<long>(source) : std::nullopt);
    } else {
        setSignState(_safeStateWhileEditing);
    }
    _textField->setText("");
    _staticAddressBar->setHidden(false);
}

// Bit 4 is tested before bit 8, so a state of 12 shows refresh, not stop. With neither bit the
// button is set to refresh and hidden.
void LMAddressBar::setWebPageState(std::uint32_t state) {
    if (state & 4) {
        _refreshButton->setButtonState(0);
        _refreshButton->setHidden(false);
    } else if (state & 8) {
        _refreshButton->setButtonState(1);
        _refreshButton->setHidden(false);
    } else {
        _refreshButton->setButtonState(0);
        _refreshButton->setHidden(true);
    }
    // While the field is being edited its text runs over the buttons' area, so whatever was shown
    // above is hidden again. Otherwise the ticket and download buttons return only if their
    // remembered flags ask for them.
    if (_textField->isEditing()) {
        hideRightButtons();
    } else {
        // Without a refresh or stop bit the button stays hidden.
        _refreshButton->setHidden(!(state & (4 | 8)));
        if (_qrButton) _qrButton->setHidden(false);
        if (_show12306Button) _enable12306Button->setHidden(false);
        if (_showDownloadButton) _downloadButton->setHidden(false);
    }
    setNeedsLayout();
}

// Starts at the right edge of the favourite button and stops 2 short of the bar's end. With a bar
// 600 wide and that edge at 33, the result is x 33 and width 565.
platform::Rect LMAddressBar::dropDownRect() const {
    double x = _favButton->frame().maxX();
    return platform::Rect(x, 0, bounds().width() - x - 2, bounds().height());
}

// ---------------------------------------------------------------- buttons

void LMAddressBar::refresh() {
    count(2, 13, 0);
    auto web = LMWebHost::sharedInstance()->visibleWeb();
    // The button's state decides the action: 0 reloads and turns to stop, 1 stops and turns back
    // to refresh. The state is flipped before the page is called, and the notification comes last
    // so that it reports the new one.
    if (_refreshButton->buttonState() == 0) {
        _refreshButton->setButtonState(1);
        if (web) web->reload();
    } else {
        _refreshButton->setButtonState(0);
        if (web) web->stop();
    }
    postProgressNotification();
}

void LMAddressBar::openQR(const std::shared_ptr<platform::View>& sender) {
    count(52, 0, 0);
    if (!platform::CaptureSession::hasCamera() || !sender) return;
    auto scanner = LMZXingViewController::create("", false, true, true);
    auto label = _staticAddressBar->urlLabel();
    scanner->setWebAddress(label->url() ? label->url()->absoluteString() : std::string());
    scanner->setLmZxingDelegate(std::static_pointer_cast<LMAddressBar>(sharedView()));
    auto navigation = platform::NavigationController::create(scanner);
    // A missing background image leaves the navigation bar with its default look.
    if (auto background = stretchable("download_titlebg.png", 9, 12))
        navigation->navigationBar()->setBackgroundImage(background, platform::BarMetrics::Default);
    auto anchor = sender->superview();
    LMSettingGridViewManager::sharedInstance()->popoverViewController(
        navigation, sender->frame(), anchor ? anchor->sharedView() : nullptr, platform::Size{330, 410});
}

void LMAddressBar::on12306ButtonClick() {
    auto defaults = platform::UserDefaults::standardUserDefaults();
    // The setting is saved before the address is looked up, so it stays on even when there is no
    // address to load.
    defaults->setBool(true, "keyRefreshTicketsPlugin");
    std::string address = DataVersionsUpdateManager::sharedInstance()->urlForTicketQuery12306();
    if (address.empty()) return;
    if (auto url = platform::URL::URLWithString(address))
        if (auto web = LMWebHost::sharedInstance()->visibleWeb()) web->loadUrl(*url);
}

void LMAddressBar::onDownloadButtonClick() {
    if (auto web = LMWebHost::sharedInstance()->visibleWeb()) web->downloadVideo();
}

// ---------------------------------------------------------------- text field

void LMAddressBar::hideRightButtons() {
    _refreshButton->setHidden(true);
    if (_qrButton) _qrButton->setHidden(true);
    _enable12306Button->setHidden(true);
    _downloadButton->setHidden(true);
}

void LMAddressBar::showRightButtons() {
    _refreshButton->setHidden(false);
    if (_qrButton) _qrButton->setHidden(false);
    if (_show12306Button) _enable12306Button->setHidden(false);
    if (_showDownloadButton) _downloadButton->setHidden(false);
}

// Fills the field with the decoded address, or with the raw one if decoding gives no result,
// before the outer delegate is asked. The delegate therefore already sees the text, and its answer
// decides whether editing starts; without a delegate it does.
bool LMAddressBar::textFieldShouldBeginEditing(platform::TextField& field) {
    layer().setShadowOpacity(1);
    _staticAddressBar->setHidden(true);
    auto current = url();
    std::string text = current ? current->absoluteString() : std::string();
    field.setText(UrlCoding::advanced_decodeUrl(text).value_or(text));
    auto delegate = _textFieldDelegate.lock();
    return delegate ? delegate->textFieldShouldBeginEditing(field) : true;
}

void LMAddressBar::textFieldDidBeginEditing(platform::TextField& field) {
    if (auto delegate = _textFieldDelegate.lock()) delegate->textFieldDidBeginEditing(field);
    // Selecting the whole address lets the first key typed replace it.
    if (!field.text().empty()) field.selectAll();
    hideRightButtons();
    // The new layout widens the field over the space the hidden buttons took.
    setNeedsLayout();
}

// Emptying the field here means that code wanting the typed text must read it before the editing
// ends, as confirmInputAndGo does.
bool LMAddressBar::textFieldShouldEndEditing(platform::TextField& field) {
    field.setText("");
    _staticAddressBar->setHidden(false);
    auto delegate = _textFieldDelegate.lock();
    return delegate ? delegate->textFieldShouldEndEditing(field) : true;
}

void LMAddressBar::textFieldDidEndEditing(platform::TextField& field) {
    layer().setShadowOpacity(0);
    // Typing may have set the sign to the unchecked state; leaving the field without loading
    // anything brings the page's own state back.
    setSignState(_safeState);
    if (auto delegate = _textFieldDelegate.lock()) delegate->textFieldDidEndEditing(field);
    showRightButtons();
    setNeedsLayout();
}

bool LMAddressBar::textFieldShouldReturn(platform::TextField& field) {
    // The text is confirmed before the outer delegate hears of the return key, so the delegate
    // must not count on finding the typed text in the field.
    confirmInputAndGo(1);
    auto delegate = _textFieldDelegate.lock();
    return delegate ? delegate->textFieldShouldReturn(field) : true;
}

bool LMAddressBar::textFieldShouldChangeCharactersInRange(platform::TextField& field,
                                                          platform::Utf16Range range,
                                                          const std::string& replacement) {
    // Edited text no longer stands for the checked page, so the sign drops to the unchecked state
    // from the first change on. _safeState keeps the page's value.
    setSignState(_safeStateWhileEditing);
    auto delegate = _textFieldDelegate.lock();
    return delegate ? delegate->textFieldShouldChangeCharactersInRange(field, range, replacement) : true;
}

bool LMAddressBar::textFieldShouldClear(platform::TextField& field) {
    setSignState(_safeStateWhileEditing);
    auto delegate = _textFieldDelegate.lock();
    return delegate ? delegate->textFieldShouldClear(field) : true;
}

void LMAddressBar::onDomainWithFillString(const std::string& fill) {
    // An empty result means there is nothing to fill in, and the field keeps its text.
    if (auto text = CommonDomainView::textAfterFilling(_textField->text(), fill)) _textField->setText(*text);
}

bool LMAddressBar::isBrowserAddress(const std::string& text) {
    auto colon = text.find(':');
    if (colon == std::string::npos) return false;
    std::string scheme = platform::asciiLower(text.substr(0, colon));
    if (scheme == "about") return colon + 1 < text.size();
    bool own = scheme == "reader" || scheme == "oru" || scheme == "movie";
    return own && text.compare(colon, 3, "://") == 0 && colon + 3 < text.size();
}

// ---------------------------------------------------------------- QR scanner

std::optional<platform::URL> LMAddressBar::webAddressInText(const std::string& scanned) {
    std::string text = platform::trimmed(scanned, " \t\r\n");
    if (text.empty() || !CommonUtility::isUrl(text)) return std::nullopt;
    auto schemeEnd = text.find("://");
    if (schemeEnd == std::string::npos) {
        // Anything with a scheme but no "//" ("javascript:", "data:") is not an address to open.
        auto colon = text.find(':');
        auto slash = text.find('/');
        // A digit right after the colon marks a port, as in "example.com:8080/x". The cast is
        // needed because isdigit is undefined for negative char values, which bytes of non-ASCII
        // text can have.
        bool port = colon != std::string::npos && colon + 1 < text.size() &&
                    std::isdigit(static_cast<unsigned char>(text[colon + 1]));
        if (colon != std::string::npos && (slash == std::string::npos || colon < slash) && !port)
            return std::nullopt;
        text = "http://" + text;
    } else {
        std::string scheme = platform::asciiLower(text.substr(0, schemeEnd));
        if (scheme != "http" && scheme != "https") return std::nullopt;
    }
    auto url = LMNSURL::URLWithString(text);
    // Text can parse as a URL and still name no host; such a result is refused too.
    if (!url || url->host().empty()) return std::nullopt;
    return platform::URL(*url);
}

// Decides whether the scanner may accept a code. It makes the same two tests in the same order as
// zxingControllerDidScanValidResult, and the two must stay alike, or a code accepted here would
// find no handler there.
bool LMAddressBar::validCapturedResult(LMZXingViewController&, const std::string& text) {
    if (LMVEXOHelper::isVexoLink(platform::addPercentEscapes(text))) return true;
    if (webAddressInText(text)) return true;
    count(52, 6, 0);
    return false;
}

void LMAddressBar::zxingControllerDidScanValidResult(LMZXingViewController&, const std::string& text) {
    if (LMVEXOHelper::isVexoLink(platform::addPercentEscapes(text))) {
        count(52, 5, 0);
        // If the helper does not take the link, the method returns early and the scanner popover
        // stays open.
        if (!LMVEXOHelper::checkVexoAndPlayForUrlStr(text)) return;
    } else {
        auto url = webAddressInText(text);
        if (!url) return;
        count(52, 4, 0);
        // A scanned address is loaded with source 1, the same number textFieldShouldReturn passes
        // for a typed one.
        loadInVisiblePage(*url, 1);
    }
    LMSettingGridViewManager::sharedInstance()->dismissPopoverAnimated(true);
}

void LMAddressBar::zxingControllerSearchText(LMZXingViewController&, const std::string& text) {
    count(52, 7, 0);
    // The popover is closed below even when the engine gives no URL for the text.
    if (auto url = LMSearchEnginesManager::sharedInstance()->searchUrlForCurrentEngine(text))
        loadInVisiblePage(*url, std::nullopt);
    LMSettingGridViewManager::sharedInstance()->dismissPopoverAnimated(true);
}

void LMAddressBar::zxingControllerDidCancel(LMZXingViewController&) {
    LMSettingGridViewManager::sharedInstance()->dismissPopoverAnimated(true);
}

// ---------------------------------------------------------------- layout

void LMAddressBar::layoutSubviews() {
    double w = bounds().width(), h = bounds().height();
    _favButton->setFrame(platform::Rect(0, 0, 33, h));
    // The width is 0, so the sign placed from this button's right edge starts directly at 33.
    _searchEngineButton->setFrame(platform::Rect(33, 1, 0, h - 2));
    _safeSignView->setFrame(
        platform::Rect(_searchEngineButton->frame().maxX(), std::floor((h - 20) / 2), 44, 20));
    platform::Size refreshSize = _refreshButton->frame().size;
    _refreshButton->setFrame(platform::Rect(w - refreshSize.width, 1, refreshSize.width, refreshSize.height));
    // The left edge of the leftmost fixed button. The ticket and download buttons are both placed
    // against it, so they occupy the same area.
    double reference = _refreshButton->frame().x();
    if (_qrButton) {
        platform::Size qr = _qrButton->frame().size;
        // The scan button overlaps the refresh button by 5. In a bar 600 wide, refresh at width 35
        // starts at 565 and the scan button at 565 - 35 + 5 = 535.
        _qrButton->setFrame(
            platform::Rect(_refreshButton->frame().x() - qr.width + 5, 2, qr.width, qr.height));
        reference = _qrButton->frame().x();
    }
    platform::Size ticket = _enable12306Button->frame().size;
    _enable12306Button->setFrame(platform::Rect(reference - ticket.width, 2, ticket.width, ticket.height));
    platform::Size download = _downloadButton->frame().size;
    _downloadButton->setFrame(platform::Rect(
        reference - download.width, std::floor((h - download.height) / 2), download.width, download.height));

    double signRight = _safeSignView->frame().maxX();
    double g = _safeSignView->frame().height() > 0 ? 0 : 10;
    double textWidth = w - signRight - g;
    // While editing, the text keeps the full width up to the bar's end, as the buttons are hidden.
    // Otherwise their room is taken off. With width 600, a scan button and the sign ending at 77,
    // the text gets 523 - (30 + 35) = 458 and ends at 535, where the scan button starts. A visible
    // ticket button, 115 wide, takes off 120 more, so the text ends at 415, 5 before that button.
    // The ticket button's width is used first if both extra buttons are visible.
    if (!_textField->isEditing()) {
        double r = !_enable12306Button->isHidden() ? ticket.width + 5
                   : !_downloadButton->isHidden()  ? download.width + 5
                                                   : 0;
        textWidth -= (refreshSize.width - 5) + (_qrButton ? _qrButton->frame().width() : 0) + r;
    }
    _staticAddressBar->setFrame(platform::Rect(signRight + g, 1, textWidth, h - 2));
    _textField->setFrame(platform::Rect(signRight + g, 0, textWidth, h));
    double left = _favButton->frame().maxX();
    _bgImageView->setFrame(platform::Rect(left, 0, w - left, h));
    // The width follows the stored progress across the area right of the favourite button, less 2.
    // At 0.5 in a bar 600 wide that is 0.5 * (600 - 33 - 2) = 282.5, and at 0 the image has no
    // width, so an idle bar shows none.
    _progressImageView->setFrame(platform::Rect(left, 1, _progress * (w - left - 2), h - 2));
}

}  // namespace browser

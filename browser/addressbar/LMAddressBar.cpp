#include "browser/addressbar/LMAddressBar.h"

#include "browser/shell/LMCoverButton.h"
#include "browser/shell/LMViewController.h"
#include "browser/shell/utilities/CommonUtility.h"
#include "browser/shell/utilities/LMNSURL.h"
#include "browser/tabs/LMWeb.h"
#include "browser/tabs/LMWebHost.h"
#include "platform/base/AsciiText.h"
#include "platform/base/Log.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/Font.h"

namespace browser {

void LMAddressBar::initWithFrame(const platform::Rect& frame) {
    platform::View::initWithFrame(frame);
    setBackgroundColor(platform::Color::whiteColor());
    layer().setCornerRadius(5);
    setClipsToBounds(true);
    _textField = platform::TextField::create(platform::Rect(10, 0, frame.width() - 20, frame.height()));
    _textField->setFont(platform::Font::systemFontOfSize(16));
    _textField->setKeyboardType(platform::KeyboardType::URL);
    _textField->setReturnKeyType(platform::ReturnKeyType::Go);
    _textField->setAutocapitalizationType(platform::TextAutocapitalizationType::None);
    _textField->setAutocorrectionType(platform::TextAutocorrectionType::No);
    _textField->setClearButtonMode(platform::TextFieldViewMode::WhileEditing);
    _textField->setPlaceholder(platform::Bundle::mainBundle()->localizedStringForKey("KLAddressBar_Placeholder"));
    _textField->setBackgroundColor(std::nullopt);
    _textField->setDelegate(std::static_pointer_cast<LMAddressBar>(sharedView()));
    addSubview(_textField);
    _progressLine = platform::View::create(platform::Rect(0, frame.height() - 3, 0, 3));
    _progressLine->setBackgroundColor(platform::Color::rgb255(60, 140, 230));
    _progressLine->setUserInteractionEnabled(false);
    addSubview(_progressLine);
}

void LMAddressBar::layoutSubviews() {
    platform::Rect b = bounds();
    _textField->setFrame(platform::Rect(10, 0, b.width() - 20, b.height()));
    _progressLine->setFrame(platform::Rect(0, b.height() - 3, b.width() * _progress, 3));
}

void LMAddressBar::setProgress(float progress) {
    _progress = progress < 0 ? 0 : progress > 1 ? 1 : progress;
    setNeedsLayout();
}

void LMAddressBar::setUrl(const std::optional<platform::URL>& url) {
    _url = url;
    if (!_textField->isEditing()) _textField->setText(url ? url->absoluteString() : std::string());
}

void LMAddressBar::textFieldDidBeginEditing(platform::TextField&) {
    auto controller = LMViewController::sharedInstance();
    auto cover = controller->coverAllWithButton();
    std::weak_ptr<platform::View> weak = sharedView();
    cover->addTarget(
        this,
        [weak](platform::Control&, platform::Event*) {
            if (auto self = std::static_pointer_cast<LMAddressBar>(weak.lock())) self->_textField->resignFirstResponder();
        },
        platform::ControlEventTouchUpInside);
}

void LMAddressBar::textFieldDidEndEditing(platform::TextField&) {
    LMViewController::sharedInstance()->removeCoverButton();
    _textField->setText(_url ? _url->absoluteString() : std::string());
}

bool LMAddressBar::openTypedText(const std::string& typed) {
    std::string text = platform::trimmed(typed);
    if (text.empty() || !CommonUtility::isUrl(text)) return false;
    auto url = LMNSURL::URLWithString(text);
    auto web = LMWebHost::sharedInstance()->visibleWeb();
    if (!url || !web) return false;
    url->setSource(1);
    web->loadUrl(*url);
    return true;
}

bool LMAddressBar::textFieldShouldReturn(platform::TextField& field) {
    std::string text = field.text();
    field.resignFirstResponder();
    if (!openTypedText(text)) platform::log::info("LMAddressBar: '{}' is not an address; search comes later", text);
    return true;
}

}  // namespace browser

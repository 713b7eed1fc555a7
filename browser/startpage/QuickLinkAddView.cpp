/*
 * A form with a title field, an address field and a button that adds a quick link. Pressing the
 * button trims both texts, checks them in turn and completes the address with a scheme if it lacks
 * one. The link then goes to NavDataManager, and its result code picks the message shown. Checks
 * that fail end with an alert before the manager is asked, leaving the entered text in place.
 */
#include "browser/startpage/QuickLinkAddView.h"

#include "browser/shell/utilities/CommonUtility.h"
#include "browser/shell/utilities/UIWindowMessage.h"
#include "browser/startpage/NavDataManager.h"
#include "platform/base/Format.h"
#include "platform/base/URL.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Window.h"

namespace browser {

namespace {

const std::string kImages = "StartViewResources.bundle/Images/";

std::string localized(const std::string& key) {
    return platform::Bundle::mainBundle()->localizedStringForKey(key, key);
}

// The 16-point cap keeps the rounded or bordered ends from stretching with the width. A missing
// image gives null.
std::shared_ptr<platform::Image> stretched(const std::string& name) {
    auto image = platform::Image::imageNamed(kImages + name);
    return image ? image->stretchableImage(16, 0) : nullptr;
}

}  // namespace

// build has to run before the first layout pass, since layoutSubviews uses the subviews it creates
// without testing them.
std::shared_ptr<QuickLinkAddView> QuickLinkAddView::create(const platform::Rect& frame) {
    auto view = platform::View::make<QuickLinkAddView>(frame);
    view->build();
    return view;
}

void QuickLinkAddView::build() {
    _titleImageView = platform::ImageView::create();
    _titleImageView->setImage(stretched("reader_textfield_bg.png"));
    _urlImageView = platform::ImageView::create();
    _urlImageView->setImage(stretched("reader_textfield_bg.png"));
    // The backgrounds are added before the fields so that the fields lie on top of them.
    addSubview(_titleImageView);
    addSubview(_urlImageView);

    // The button and this control store the callbacks below, so they hold the view weakly to avoid
    // keeping it alive through itself.
    std::weak_ptr<QuickLinkAddView> weak = std::static_pointer_cast<QuickLinkAddView>(sharedView());
    auto makeField = [&](const std::string& placeholder) {
        auto field = platform::TextField::create();
        field->setBackgroundColor(platform::Color::clearColor());
        field->setFont(platform::Font::systemFontOfSize(18));
        field->setClearButtonMode(platform::TextFieldViewMode::WhileEditing);
        field->setContentVerticalAlignment(platform::ContentVerticalAlignment::Center);
        field->setAutocorrectionType(platform::TextAutocorrectionType::No);
        field->setAutocapitalizationType(platform::TextAutocapitalizationType::None);
        field->setAutoresizingMask(platform::FlexibleWidth);
        field->setPlaceholder(localized(placeholder));
        // The view is the delegate of both fields, so the return key is handled alike in each.
        field->setDelegate(std::static_pointer_cast<platform::TextFieldDelegate>(weak.lock()));
        addSubview(field);
        return field;
    };
    _titleTF = makeField("KLQuickLink_Edit_Title_Placeholder");
    _urlTF = makeField("KLQuickLink_Edit_Url_Placeholder");
    _urlTF->setKeyboardType(platform::KeyboardType::URL);

    _doneBtn = platform::Button::create();
    _doneBtn->setBackgroundImage(stretched("reader_button_normal.png"), platform::ControlStateNormal);
    _doneBtn->setBackgroundImage(stretched("reader_button_prsss.png"), platform::ControlStateHighlighted);
    _doneBtn->setBackgroundImage(stretched("reader_button_disable.png"), platform::ControlStateDisabled);
    _doneBtn->setTitle(localized("KLQuicklink_Add_Link"), platform::ControlStateNormal);
    _doneBtn->addTarget(
        this,
        [weak](platform::Control&, platform::Event*) {
            if (auto me = weak.lock()) me->onDoneBtnPressed();
        },
        platform::ControlEventTouchUpInside);
    addSubview(_doneBtn);

    // The view is itself a control, so a tap outside the fields and the button lands on it and
    // puts the keyboard away.
    addTarget(
        this,
        [weak](platform::Control&, platform::Event*) {
            if (auto me = weak.lock()) me->onBackgroundTapped();
        },
        platform::ControlEventTouchUpInside);
}

// The order matters, since each row is placed from the frame of the one above. At width 320 the
// title background spans 20 to 80, the address background 100 to 160 and its field 105 to 155,
// which puts the button at y = 175 and x = 60.
void QuickLinkAddView::layoutSubviews() {
    platform::Control::layoutSubviews();
    double w = bounds().width();
    _titleImageView->setFrame({20, 20, w - 40, 60});
    _titleTF->setFrame({30, 25, w - 60, 50});
    _urlImageView->setFrame({20, _titleImageView->frame().maxY() + 20, w - 40, 60});
    _urlTF->setFrame({30, _urlImageView->frame().minY() + 5, w - 60, 50});
    _doneBtn->setFrame({(w - 200) * 0.5, _urlTF->frame().maxY() + 20, 200, 40});
}

// Removes spaces and tabs at both ends but keeps those inside. Two spaces, "a b" and a tab give
// first = 2 and last = 4, so three characters remain. Text made up of blanks alone becomes empty
// and then counts as missing.
std::string QuickLinkAddView::trimmed(const std::string& text) {
    std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    std::size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

std::optional<std::string> QuickLinkAddView::storedAddress(const std::string& address) {
    if (!CommonUtility::isUrl(address)) return std::nullopt;
    auto url = platform::URL::URLWithString(address);
    if (url && url->hasScheme()) return address;
    // Without a scheme the address is taken as a web address; it must still make a URL then.
    std::string withScheme = platform::stringWithFormat("http://%@", address);
    auto full = platform::URL::URLWithString(withScheme);
    if (!full || full->host().empty()) return std::nullopt;
    return withScheme;
}

// The title is checked first, so with both fields empty only the title alert appears.
void QuickLinkAddView::onDoneBtnPressed() {
    std::string title = trimmed(_titleTF->text());
    if (title.empty()) {
        showAlert("KLQuicklink_Input_Title");
        return;
    }
    std::string address = trimmed(_urlTF->text());
    if (address.empty()) {
        showAlert("KLQuicklink_Input_Address");
        return;
    }
    auto stored = storedAddress(address);
    if (!stored) {
        showAlert("KLQuicklink_Input_Right_Address");
        return;
    }
    // Reached only with valid input; after a failed check neither field is told to give up the
    // keyboard.
    _titleTF->resignFirstResponder();
    _urlTF->resignFirstResponder();
    int result = NavDataManager::getInstance()->addNavData(
        platform::Value::dictionary({{"title", title}, {"url", *stored}, {"img", ""}}), kQuickLinkCategory);
    // The numbers are the values of NavData::AddResult: 2 is a full list, 1 a link already present
    // and 0 an added link. Code 3, not taken, falls to the default and shows nothing.
    switch (result) {
        case 2:
            showAlert("KLQuicklink_Over_Max");
            break;
        case 1:
            showAlert("KLQuicklink_Address_Exist");
            break;
        case 0:
            // Without a key window there is nowhere to show the message, though the link has been
            // added all the same.
            if (auto window = platform::Application::sharedApplication()->keyWindow())
                UIWindowMessage::showToastMessage(*window, localized("KLQuicklink_Add_Success"));
            break;
        default:
            break;
    }
}

void QuickLinkAddView::onBackgroundTapped() {
    _titleTF->resignFirstResponder();
    _urlTF->resignFirstResponder();
}

bool QuickLinkAddView::textFieldShouldReturn(platform::TextField& field) {
    field.resignFirstResponder();
    return true;
}

void QuickLinkAddView::textFieldDidEndEditing(platform::TextField& field) { field.resignFirstResponder(); }

// Takes a localization key, not finished text. The alert is kept in _lastAlert until the next one
// replaces it.
void QuickLinkAddView::showAlert(const std::string& key) {
    _lastAlert = platform::AlertView::create("", localized(key), {}, localized("Alert_OK"));
    _lastAlert->show();
}

}  // namespace browser

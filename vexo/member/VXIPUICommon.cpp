/*
 * Builds the account screens' controls in one uniform way and answers whether a network is
 * reachable. Each factory creates a control, sets its look, text and tag, and returns it without
 * adding it to a view, so placing it in a view is left to the caller. The functions share no state
 * and can be called in any order.
 */
#include "vexo/member/VXIPUICommon.h"

#include "platform/foundation/Reachability.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "vexo/uikit/VXScrollLabel.h"

namespace vexo {

std::shared_ptr<platform::Label> VXIPUICommon::newLabelWithFrame(const platform::Rect& frame,
                                                                 const std::string& text,
                                                                 platform::TextAlignment alignment,
                                                                 const platform::Color& textColor,
                                                                 const platform::Font& font, bool, long tag) {
    auto label = platform::Label::create(frame);
    // A clear background lets whatever lies behind the label show through.
    label->setBackgroundColor(platform::Color::clearColor());
    label->setFont(font);
    label->setText(text);
    label->setTextAlignment(alignment);
    label->setTextColor(textColor);
    label->setTag(tag);
    return label;
}

// Takes the same steps as newLabelWithFrame(), but on a VXScrollLabel; a change of the common
// label look has to be made in both.
std::shared_ptr<VXScrollLabel> VXIPUICommon::newScrollLabelWithFrame(const platform::Rect& frame,
                                                                     const std::string& text,
                                                                     platform::TextAlignment alignment,
                                                                     const platform::Color& textColor,
                                                                     const platform::Font& font, long tag) {
    auto label = VXScrollLabel::create(frame);
    label->setBackgroundColor(platform::Color::clearColor());
    label->setFont(font);
    label->setText(text);
    label->setTextAlignment(alignment);
    label->setTextColor(textColor);
    label->setTag(tag);
    return label;
}

std::shared_ptr<platform::TextField> VXIPUICommon::newTextFieldWithFrame(
    const platform::Rect& frame, platform::TextBorderStyle borderStyle, const std::string& placeholder,
    const std::string& text, const platform::Color& textColor, const platform::Font& font, bool secure,
    std::weak_ptr<platform::TextFieldDelegate> delegate, long tag) {
    auto field = platform::TextField::create(frame);
    field->setBorderStyle(borderStyle);
    // Unlike the labels, the field gets an opaque white background.
    field->setBackgroundColor(platform::Color::whiteColor());
    field->setContentVerticalAlignment(platform::ContentVerticalAlignment::Center);
    field->setPlaceholder(placeholder);
    field->setFont(font);
    field->setText(text);
    field->setTextColor(textColor);
    field->setSecureTextEntry(secure);
    // The factory takes no ownership of the delegate: it arrives as a weak_ptr and is moved on as
    // one, so the caller must keep the delegate alive elsewhere.
    field->setDelegate(std::move(delegate));
    field->setTag(tag);
    // Comes after the text, placeholder and font, since those decide the size to fit. The field
    // may therefore end up with another size than the frame passed in.
    field->sizeToFit();
    return field;
}

// Takes no frame: the size comes from the final sizeToFit(), and the caller has to position the
// button.
std::shared_ptr<platform::Button> VXIPUICommon::newButtonWithNormalImage(
    std::shared_ptr<platform::Image> normal, std::shared_ptr<platform::Image> highlighted,
    const std::string& title, const platform::Color& titleColor, const platform::Font& font, long tag) {
    auto button = platform::Button::buttonWithType(platform::ButtonType::Custom);
    button->setBackgroundImage(std::move(normal), platform::ControlStateNormal);
    button->setBackgroundImage(std::move(highlighted), platform::ControlStateHighlighted);
    // Title and colour are set for the normal state only; the background alone has a highlighted
    // variant.
    button->setTitle(title, platform::ControlStateNormal);
    button->setTitleColor(titleColor, platform::ControlStateNormal);
    button->titleLabel()->setFont(font);
    button->setTag(tag);
    button->sizeToFit();
    return button;
}

// Asks afresh on each call and keeps no result. With no internet route but a reachable local WiFi
// the first test fails, the second succeeds and the answer is true, so true does not promise that
// a server can be reached.
bool VXIPUICommon::isNetworkConnect() {
    if (platform::Reachability::reachabilityForInternetConnection()->currentReachabilityStatus() !=
        platform::NotReachable)
        return true;
    return platform::Reachability::reachabilityForLocalWiFi()->currentReachabilityStatus() !=
           platform::NotReachable;
}

}  // namespace vexo

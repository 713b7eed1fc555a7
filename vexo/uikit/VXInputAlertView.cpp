/*
 * Builds an alert with a text field laid over the blank line at the end of its message. The
 * factory wires the alert up as the field's own delegate, so the return key comes back to the
 * alert and is passed on to the alert's delegate as a button press. Instances have to come from
 * create, since text and setText use the field without a null check.
 */
#include "vexo/uikit/VXInputAlertView.h"

namespace vexo {

std::shared_ptr<VXInputAlertView> VXInputAlertView::create(
    const std::string& title, const std::optional<std::string>& message,
    std::weak_ptr<platform::AlertViewDelegate> delegate) {
    auto alert = make<VXInputAlertView>(platform::Rect(0, 0, 284, 120));
    alert->setDelegate(std::move(delegate));
    alert->setTitle(title);
    alert->setMessage(message ? *message + "\n" : std::string("\n"));
    // The index returned for the first button marks it as cancel; the return key handler relies on
    // that index.
    alert->setCancelButtonIndex(alert->addButtonWithTitle("Cancel"));
    alert->addButtonWithTitle("OK");

    alert->_textField = platform::TextField::create();
    alert->_textField->setBorderStyle(platform::TextBorderStyle::Bezel);
    alert->_textField->setClearButtonMode(platform::TextFieldViewMode::WhileEditing);
    alert->_textField->setBackgroundColor(platform::Color::whiteColor());
    alert->addSubview(alert->_textField);
    alert->_textField->becomeFirstResponder();
    alert->_textField->setDelegate(std::static_pointer_cast<VXInputAlertView>(alert->sharedView()));
    alert->_textField->becomeFirstResponder();
    return alert;
}

const std::string& VXInputAlertView::text() const { return _textField->text(); }

void VXInputAlertView::setText(const std::string& text) { _textField->setText(text); }

void VXInputAlertView::layoutSubviews() {
    AlertView::layoutSubviews();
    // With a width of 284 this leaves 12 points on each side: 12 + 260 + 12.
    if (_textField) _textField->setFrame(platform::Rect(12, 45, 260, 30));
}

void VXInputAlertView::didMoveToWindow() {
    AlertView::didMoveToWindow();
    if (_textField && window()) _textField->becomeFirstResponder();
}

bool VXInputAlertView::textFieldShouldReturn(platform::TextField& field) {
    field.resignFirstResponder();
    // Keeps the alert alive while its delegate and the dismissal run.
    auto self = std::static_pointer_cast<VXInputAlertView>(sharedView());
    // The delegate is called before the dismissal, so it can still read the text from an open
    // alert.
    if (auto d = delegate()) d->alertViewClickedButtonAtIndex(*this, firstOtherButtonIndex());
    dismissWithClickedButtonIndex(cancelButtonIndex(), true);
    return true;
}

}  // namespace vexo

#pragma once
// An alert that asks for a short text in one field. Pressing return in the field answers as the "OK"
// button would (the delegate hears that index) and then closes the alert with the cancel index.
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/AlertView.h"
#include "platform/ui/TextField.h"

namespace vexo {

class VXInputAlertView : public platform::AlertView, public platform::TextFieldDelegate {
public:
    // Buttons "Cancel" and "OK"; the message gets a line break that leaves room for the field.
    static std::shared_ptr<VXInputAlertView> create(const std::string& title,
                                                    const std::optional<std::string>& message,
                                                    std::weak_ptr<platform::AlertViewDelegate> delegate);
    static std::shared_ptr<VXInputAlertView> create(const std::string& title,
                                                    std::weak_ptr<platform::AlertViewDelegate> delegate) {
        return create(title, std::nullopt, std::move(delegate));
    }

    const std::shared_ptr<platform::TextField>& textField() const { return _textField; }
    const std::string& text() const;
    void setText(const std::string& text);

    void layoutSubviews() override;
    // The field takes the keyboard once the alert is on screen.
    void didMoveToWindow() override;
    bool textFieldShouldReturn(platform::TextField& field) override;

private:
    std::shared_ptr<platform::TextField> _textField;
};

}  // namespace vexo

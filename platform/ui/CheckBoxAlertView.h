#pragma once
// An alert with a check-box row under its message: a box the user ticks or clears by tapping it (or its
// text) before pressing a button; the delegate reads the box when a button is pressed.
#include <memory>
#include <string>

#include "platform/ui/AlertView.h"

namespace platform {

class Button;
class Label;

class CheckBoxAlertView : public AlertView {
public:
    // The box starts ticked.
    static std::shared_ptr<CheckBoxAlertView> create(const std::string& title, const std::string& message,
                                                     std::weak_ptr<AlertViewDelegate> delegate,
                                                     const std::string& cancelButtonTitle,
                                                     const std::string& checkBoxText);

    bool isChecked() const { return checked_; }
    void setChecked(bool checked);
    const std::string& checkBoxText() const;
    // The tappable box (for inspection and taps) and its text.
    const std::shared_ptr<Button>& checkBox() const { return box_; }
    const std::shared_ptr<Label>& checkBoxLabel() const { return label_; }

protected:
    double extraRowsHeight() const override;
    void placeExtraRows(double x, double y, double width) override;

private:
    void toggle() { setChecked(!checked_); }

    bool checked_ = true;
    std::shared_ptr<Button> box_;
    std::shared_ptr<Label> label_;
};

}  // namespace platform

/*
 * Builds an alert with a small button acting as a check box and a label beside it. A tap on the
 * box runs toggle(), which goes through setChecked() so that the stored flag and the drawn tick
 * change together. The two layout overrides reserve height for the row and then place the box and
 * label in it.
 */
#include "platform/ui/CheckBoxAlertView.h"

#include "platform/ui/Button.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"

namespace platform {

namespace {
constexpr double kRowHeight = 30;
constexpr double kBox = 22;
}  // namespace

std::shared_ptr<CheckBoxAlertView> CheckBoxAlertView::create(const std::string& title,
                                                             const std::string& message,
                                                             std::weak_ptr<AlertViewDelegate> delegate,
                                                             const std::string& cancelButtonTitle,
                                                             const std::string& checkBoxText) {
    auto a = make<CheckBoxAlertView>(Rect(0, 0, 284, 120));
    a->box_ = Button::create();
    a->box_->setBackgroundColor(Color::whiteColor());
    a->box_->layer().setCornerRadius(3);
    a->box_->setTitleColor(Color::rgb255(18, 32, 74), ControlStateNormal);
    a->label_ = Label::create();
    a->label_->setText(checkBoxText);
    a->label_->setFont(Font::systemFontOfSize(14));
    a->label_->setTextColor(Color::whiteColor());
    a->label_->setBackgroundColor(std::nullopt);
    a->label_->setUserInteractionEnabled(true);
    // The alert owns the box and the box owns this action, so a strong capture would form a cycle
    // and neither would be freed.
    std::weak_ptr<View> weak = a;
    a->box_->addTarget(
        a.get(),
        [weak](Control&, Event*) {
            if (auto self = std::static_pointer_cast<CheckBoxAlertView>(weak.lock())) self->toggle();
        },
        ControlEventTouchUpInside);
    a->addSubview(a->box_);
    a->addSubview(a->label_);
    // Must follow the creation of the box: checked_ already starts true, but only this call gives
    // the box its tick.
    a->setChecked(true);
    a->setTitle(title);
    a->setMessage(message);
    a->setDelegate(std::move(delegate));
    if (!cancelButtonTitle.empty()) a->setCancelButtonIndex(a->addButtonWithTitle(cancelButtonTitle));
    return a;
}

void CheckBoxAlertView::setChecked(bool checked) {
    checked_ = checked;
    // Clearing passes nullopt, which removes the tick instead of setting an empty title.
    if (box_) box_->setTitle(checked ? std::optional<std::string>("\u2713") : std::nullopt, ControlStateNormal);
}

// Returns a reference, so the fallback is a static string that outlives the call.
const std::string& CheckBoxAlertView::checkBoxText() const {
    static const std::string empty;
    return label_ ? label_->text() : empty;
}

// 30 for the row plus 6 of spacing, 36 in all; 0 while there is no box.
double CheckBoxAlertView::extraRowsHeight() const { return box_ ? kRowHeight + 6 : 0; }

void CheckBoxAlertView::placeExtraRows(double x, double y, double width) {
    if (!box_) return;
    // Centres the box in the row: (30 - 22) / 2 puts it 4 below y.
    box_->setFrame(Rect(x, y + (kRowHeight - kBox) / 2, kBox, kBox));
    label_->setFrame(Rect(x + kBox + 8, y, width - kBox - 8, kRowHeight));
    bringSubviewToFront(box_.get());
    bringSubviewToFront(label_.get());
}

}  // namespace platform

/*
 * Assembles the alert with its two buttons and check box, and stores the user's choice in the user
 * defaults as soon as the box is tapped, whichever button closes the alert.
 */
#include "vexo/app/VX3GNetworkAlertView.h"

#include "vexo/foundation/UserDefaultsAdditions.h"
#include "vexo/foundation/VXText.h"

namespace vexo {

std::shared_ptr<VX3GNetworkAlertView> VX3GNetworkAlertView::initWithTitle(
    const std::string& title, const std::optional<std::string>& message,
    std::weak_ptr<platform::AlertViewDelegate> delegate) {
    auto alert = make<VX3GNetworkAlertView>();
    alert->setTitle(title);
    alert->setMessage(message ? *message + "\n" : "\n");
    alert->setDelegate(std::move(delegate));
    alert->setCancelButtonIndex(alert->addButtonWithTitle(VXText::localString("Cancel")));
    alert->addButtonWithTitle(VXText::localString("OK"));
    alert->_showMode = 1;
    // Creating the alert resets the stored choice to 1; only a tap on the box changes it
    // afterwards.
    UserDefaultsAdditions::setInteger(1, "CheckBoxShowMode");
    // The alert owns the box and the box refers back weakly, so the two don't keep each other
    // alive.
    alert->_checkbox = SHCheckboxAndLabelView::initWithLabelTitle(
        "下次不再显示", std::static_pointer_cast<VX3GNetworkAlertView>(alert->sharedView()));
    alert->addSubview(alert->_checkbox);
    alert->setUserInteractionEnabled(true);
    return alert;
}

void VX3GNetworkAlertView::checkboxButtonTouched(platform::Button&) {
    // The box has already flipped its state when it calls this, so a first tap stores 2 and a
    // second stores 1.
    UserDefaultsAdditions::setInteger(_checkbox && _checkbox->checkboxSelected() ? 2 : 1, "CheckBoxShowMode");
}

void VX3GNetworkAlertView::layoutSubviews() {
    AlertView::layoutSubviews();
    if (_checkbox) _checkbox->setFrame(platform::Rect(12, 85, 260, 30));
}

}  // namespace vexo

/*
 * Builds an alert with a check box and keeps the box placed as the device turns. create registers
 * an observer and switches orientation notifications on; a notification only asks for a layout,
 * and layoutSubviews then reads the current orientation and moves the box. The destructor undoes
 * the registration.
 */
#include "vexo/uikit/VXChekBoxAlertView.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Device.h"
#include "platform/ui/Label.h"
#include "vexo/uikit/MWXCheckBoxLabel.h"

namespace vexo {

std::shared_ptr<VXChekBoxAlertView> VXChekBoxAlertView::create(
    const std::string& title, std::weak_ptr<platform::AlertViewDelegate> delegate,
    const std::string& cancelButtonTitle, const std::string& otherButtonTitle) {
    auto alert = make<VXChekBoxAlertView>(platform::Rect(0, 0, 284, 120));
    alert->setDelegate(std::move(delegate));
    alert->setTitle(title);
    alert->setMessage("\n\n");
    // An empty title adds no button. The index returned for the cancel title is stored, so the
    // alert knows which button cancels.
    if (!cancelButtonTitle.empty()) alert->setCancelButtonIndex(alert->addButtonWithTitle(cancelButtonTitle));
    if (!otherButtonTitle.empty()) alert->addButtonWithTitle(otherButtonTitle);
    alert->_chkBox = MWXCheckBoxLabel::create();
    alert->_chkBox->textLabel()->setTextColor(platform::Color::whiteColor());
    alert->addSubview(alert->_chkBox);
    // A strong capture would let the notification centre keep the alert alive, and the destructor
    // that removes the observer would never run.
    std::weak_ptr<View> weak = alert->sharedView();
    platform::NotificationCenter::defaultCenter()->addObserver(
        platform::DeviceOrientationDidChangeNotification, nullptr,
        [weak](const platform::Notification&) {
            if (auto self = weak.lock()) static_cast<VXChekBoxAlertView&>(*self).orientationDidChange();
        },
        alert.get());
    platform::Device::currentDevice()->beginGeneratingDeviceOrientationNotifications();
    // Marks that the observer and the notifications are on, so the destructor ends them just for
    // an alert that started them.
    alert->_observing = true;
    return alert;
}

VXChekBoxAlertView::~VXChekBoxAlertView() {
    if (!_observing) return;
    // Finds the observer by the owner pointer that create passed as the last argument of
    // addObserver.
    platform::NotificationCenter::defaultCenter()->removeObserversOwnedBy(this);
    platform::Device::currentDevice()->endGeneratingDeviceOrientationNotifications();
}

void VXChekBoxAlertView::layoutSubviews() {
    // The alert's own parts are placed first so that its title and buttons stay where they belong.
    AlertView::layoutSubviews();
    // The null check covers a layout that runs before create has made the box. The second test
    // asks the shared device, not _observing; while it reports no orientation the box keeps its
    // frame.
    if (!_chkBox || !platform::Device::currentDevice()->isGeneratingDeviceOrientationNotifications()) return;
    // The side is chosen by the status bar's orientation, so a device lying flat does not matter
    // here.
    const auto orientation = platform::Application::sharedApplication()->statusBarOrientation();
    const bool portrait = orientation == platform::InterfaceOrientation::Portrait ||
                          orientation == platform::InterfaceOrientation::PortraitUpsideDown;
    _chkBox->setFrame(platform::Rect(12, portrait ? 51 : 35, 260, 56));
}

void VXChekBoxAlertView::orientationDidChange() { setNeedsLayout(); }

}  // namespace vexo

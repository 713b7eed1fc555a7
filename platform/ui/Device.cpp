/*
 * Ties dependent state to the device's setters: the model string follows the idiom, and an
 * orientation change is announced to observers.
 */
#include "platform/ui/Device.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Singletons.h"

namespace platform {

std::shared_ptr<Device> Device::currentDevice() { return Singletons::get<Device>(); }

void Device::setUserInterfaceIdiom(UserInterfaceIdiom idiom) {
    idiom_ = idiom;
    model_ = idiom == UserInterfaceIdiom::Pad ? "iPad" : "iPhone";
}

void Device::setOrientation(DeviceOrientation orientation) {
    if (orientation == orientation_) return;
    // Stored before posting, so an observer that reads orientation() sees the new value.
    orientation_ = orientation;
    NotificationCenter::defaultCenter()->postNotificationName(DeviceOrientationDidChangeNotification, this);
}

}  // namespace platform

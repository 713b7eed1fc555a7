/*
 * Shows a picture and turns it whenever the application announces a new status bar orientation.
 * Both factories end in initWithFrame, which registers the observer; the destructor removes it.
 * The notification carries the coming orientation, which goes through
 * adjustImageWithInterfaceOrientation to the shared turning helper.
 */
#include "vexo/multiscreen/VXSmartPlayGuidSetupView.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Application.h"
#include "platform/ui/Image.h"
#include "vexo/foundation/VXLog.h"
#include "vexo/multiscreen/VXNScreenRotation.h"

namespace vexo {

std::shared_ptr<VXSmartPlayGuidSetupView> VXSmartPlayGuidSetupView::createWithImage(
    std::shared_ptr<platform::Image> image) {
    // A null image gives the zero rectangle instead of being dereferenced; otherwise the view
    // takes the picture's own size.
    const platform::Rect frame = image ? platform::Rect({0, 0}, image->size()) : platform::Rect();
    auto view = platform::View::make<VXSmartPlayGuidSetupView>(frame);
    view->setImage(std::move(image));
    return view;
}

std::shared_ptr<VXSmartPlayGuidSetupView> VXSmartPlayGuidSetupView::create(const platform::Rect& frame) {
    return platform::View::make<VXSmartPlayGuidSetupView>(frame);
}

void VXSmartPlayGuidSetupView::initWithFrame(const platform::Rect& frame) {
    platform::ImageView::initWithFrame(frame);
    // The observer holds a weak reference, so its registration does not keep the view alive; a
    // notification that comes after the last owner has gone finds nothing to lock and is dropped.
    std::weak_ptr<VXSmartPlayGuidSetupView> weak =
        std::static_pointer_cast<VXSmartPlayGuidSetupView>(sharedView());
    platform::NotificationCenter::defaultCenter()->addObserver(
        platform::ApplicationWillChangeStatusBarOrientationNotification, nullptr,
        [weak](const platform::Notification& n) {
            const int orientation =
                n.userInfo[platform::ApplicationStatusBarOrientationUserInfoKey].intValue();
            VXLOG(0x1, "orientation %d", orientation);
            if (auto self = weak.lock()) self->adjustImageWithInterfaceOrientation(orientation);
        },
        this);
}

VXSmartPlayGuidSetupView::~VXSmartPlayGuidSetupView() {
    // Matches the owner pointer given to addObserver, so no token has to be kept.
    platform::NotificationCenter::defaultCenter()->removeObserversOwnedBy(this);
}

void VXSmartPlayGuidSetupView::adjustImageWithInterfaceOrientation(int orientation) {
    nscreenTurnView(*this, orientation);
}

}  // namespace vexo

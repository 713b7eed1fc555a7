/*
 * Looks up the localised title and button text on the calling thread, then leaves building and
 * showing the alert to the main thread.
 */
#include "vexo/uikit/VXShowAlert.h"

#include "platform/foundation/RunLoop.h"
#include "platform/ui/AlertView.h"
#include "vexo/foundation/VXText.h"

namespace vexo {

void VXShowAlertWithDelegate(const std::string& message,
                             std::weak_ptr<platform::AlertViewDelegate> delegate) {
    const std::string title = VXText::localString("Alert");
    const std::string ok = VXText::localString("OK");
    // Captured by value, as the caller's message may be gone when this runs; the delegate stays
    // weak, so a pending alert does not keep it alive.
    platform::performOnMainThread(
        [title, message, delegate, ok] { platform::AlertView::create(title, message, delegate, ok)->show(); },
        false);
}

void VXShowAlert(const std::string& message) { VXShowAlertWithDelegate(message, {}); }

}  // namespace vexo

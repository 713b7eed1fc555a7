/*
 * Both overloads post through one helper, which sets the falling animation and turns history off
 * on the shared overlay before each message, so different settings made on that overlay elsewhere
 * do not survive a toast.
 */
#include "browser/webvideo/StatusBarToast.h"

#include "kit/StatusBarOverlay.h"

namespace browser {

namespace {
std::shared_ptr<kit::StatusBarOverlay> overlay() {
    auto overlay = kit::StatusBarOverlay::sharedInstance();
    overlay->setAnimation(kit::StatusBarOverlayAnimation::FallDown);
    overlay->setHistoryEnabled(false);
    return overlay;
}
}  // namespace

void StatusBarToast::showMessage(const std::string& message) { overlay()->postMessage(message); }

void StatusBarToast::showMessage(const std::string& message, double dismissAfterDelay) {
    overlay()->postMessage(message, dismissAfterDelay);
}

}  // namespace browser

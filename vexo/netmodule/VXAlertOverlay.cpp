/*
 * Keeps one dimming view for the process and moves panels on and off it. showPanel attaches the
 * overlay to the key window before adding the panel; hidePanel takes the panel off and detaches
 * the overlay once it is empty. The overlay object outlives its time on the window and is reused
 * for the next panel. Turning is applied to the panel, not to the overlay.
 */
#include "vexo/netmodule/VXAlertOverlay.h"

#include <cmath>

#include "platform/foundation/Singletons.h"
#include "platform/ui/Application.h"
#include "platform/ui/Device.h"
#include "platform/ui/ViewAnimation.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "vexo/foundation/VXDevice.h"

namespace vexo::VXAlertOverlay {

using namespace platform;

namespace {

// Returns the slot by reference so that sharedOverlay() can fill it. The static initialiser
// registers the reset hook once, and a singleton reset then empties the slot.
std::shared_ptr<View>& overlaySlot() {
    static std::shared_ptr<View> overlay;
    static const bool registered = [] {
        Singletons::addResetHook([] { overlay.reset(); });
        return true;
    }();
    (void)registered;
    return overlay;
}

std::shared_ptr<Window> keyWindow() {
    auto application = Application::sharedApplication();
    return application ? application->keyWindow() : nullptr;
}

}  // namespace

std::shared_ptr<View> sharedOverlay() {
    auto window = keyWindow();
    if (!window) return nullptr;
    auto& overlay = overlaySlot();
    if (!overlay) {
        overlay = View::create(window->bounds());
        overlay->setBackgroundColor(Color(0, 0, 0, 0.4));
        // The overlay follows the window when its bounds change while a panel is up.
        overlay->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    }
    return overlay;
}

bool showPanel(const std::shared_ptr<View>& panel) {
    auto window = keyWindow();
    auto overlay = sharedOverlay();
    if (!window || !overlay || !panel) return false;
    window->setUserInteractionEnabled(true);
    // The overlay may have been made for another window or other bounds, so its frame is set again
    // on each showing.
    overlay->setFrame(window->bounds());
    if (overlay->superview() != window) window->addSubview(overlay);
    window->bringSubviewToFront(overlay.get());
    overlay->setHidden(false);
    overlay->setAlpha(1);
    overlay->addSubview(panel);
    return true;
}

void hidePanel(const std::shared_ptr<View>& panel) {
    // Reads the slot directly, so hiding does not create an overlay and works without a key
    // window. A panel that lies elsewhere is left where it is.
    auto overlay = overlaySlot();
    if (panel && overlay && panel->superview() == overlay) panel->removeFromSuperview();
    if (overlay && overlay->subviews().empty()) overlay->removeFromSuperview();
}

bool isOnOverlay(const View& panel) {
    auto overlay = overlaySlot();
    // Being a child of the overlay is not enough: the overlay itself must be on a window for the
    // panel to count as shown.
    return overlay && panel.superview() == overlay && overlay->window() != nullptr;
}

AffineTransform rotationForCurrentOrientation() {
    // The panels lie straight on the window: they take the interface's own quarter turn to read upright
    // (none for a value that names no orientation).
    return ViewController::transformForOrientation(static_cast<InterfaceOrientation>(VXCurrentInterfaceOrientation()));
}

AffineTransform turnToCurrentOrientation(View& panel, bool animated) {
    if (panel.superview()) panel.setNeedsDisplay();
    const AffineTransform rotation = rotationForCurrentOrientation();
    if (animated) ViewAnimation::beginAnimations("");
    panel.setTransform(rotation);
    if (animated) ViewAnimation::commitAnimations();
    return rotation;
}

}  // namespace vexo::VXAlertOverlay

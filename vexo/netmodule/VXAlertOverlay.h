#pragma once
// The shared dimming overlay of the component's floating panels: a dark, translucent view over the whole
// key window that holds the panels shown on it, above everything else, and leaves the window when its last
// panel goes. The panels turn with the status bar's orientation through rotationForCurrentOrientation().
#include <memory>

#include "platform/ui/Geometry.h"
#include "platform/ui/View.h"

namespace vexo::VXAlertOverlay {

// The overlay (made on first use); null when there is no key window.
std::shared_ptr<platform::View> sharedOverlay();
// Puts the panel on the overlay and the overlay, fully opaque, on top of the key window. False without
// a key window.
bool showPanel(const std::shared_ptr<platform::View>& panel);
// Takes the panel off the overlay; the overlay leaves the window when it holds no panel.
void hidePanel(const std::shared_ptr<platform::View>& panel);
bool isOnOverlay(const platform::View& panel);

// The rotation for the status bar's orientation: landscape left -90 degrees, landscape right +90,
// upside down 180, portrait none.
platform::AffineTransform rotationForCurrentOrientation();
// Turns the panel to that rotation (marked for redisplay first when it has a superview), inside an
// animation when `animated`; returns the rotation set.
platform::AffineTransform turnToCurrentOrientation(platform::View& panel, bool animated);

}  // namespace vexo::VXAlertOverlay

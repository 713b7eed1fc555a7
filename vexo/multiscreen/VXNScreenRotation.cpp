#include "vexo/multiscreen/VXNScreenRotation.h"

#include "platform/ui/View.h"
#include "platform/ui/ViewAnimation.h"
#include "platform/ui/ViewController.h"

namespace vexo {

platform::AffineTransform nscreenTurn(int orientation) {
    // The views lie straight on the window: they take the interface's own quarter turn to read upright
    // (none for a value that names no orientation).
    return platform::ViewController::transformForOrientation(static_cast<platform::InterfaceOrientation>(orientation));
}

void nscreenTurnView(platform::View& view, int orientation) {
    platform::ViewAnimation::beginAnimations("");
    view.setTransform(nscreenTurn(orientation));
    platform::ViewAnimation::commitAnimations();
}

}  // namespace vexo

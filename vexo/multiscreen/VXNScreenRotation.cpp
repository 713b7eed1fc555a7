#include "vexo/multiscreen/VXNScreenRotation.h"

#include <cmath>

#include "platform/ui/View.h"
#include "platform/ui/ViewAnimation.h"

namespace vexo {

double nscreenRotationDegrees(int orientation) {
    switch (orientation) {
        case 2:
            return 180;
        case 3:
            return 90;
        case 4:
            return -90;
        default:
            return 0;
    }
}

void nscreenTurnView(platform::View& view, int orientation) {
    platform::ViewAnimation::beginAnimations("");
    view.setTransform(
        platform::AffineTransform::rotation(nscreenRotationDegrees(orientation) * M_PI / 180.0));
    platform::ViewAnimation::commitAnimations();
}

}  // namespace vexo

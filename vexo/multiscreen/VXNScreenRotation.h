#pragma once
// The turn of the television remote's views for an interface orientation: 0° for portrait (1) and any
// unknown value, 180° upside down (2), +90° landscape right (3), −90° landscape left (4).
#include "platform/ui/Geometry.h"

namespace platform {
class View;
}

namespace vexo {

double nscreenRotationDegrees(int orientation);
// Sets the view's transform to the turn, inside a view animation of the default duration.
void nscreenTurnView(platform::View& view, int orientation);

}  // namespace vexo

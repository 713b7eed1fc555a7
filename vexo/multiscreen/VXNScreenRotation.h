#pragma once
// The turn of the television remote's views, which lie straight on the window, for an interface
// orientation (1 to 4): the interface's own quarter turn; none for any other value.
#include "platform/ui/Geometry.h"

namespace platform {
class View;
}

namespace vexo {

platform::AffineTransform nscreenTurn(int orientation);
// Sets the view's transform to the turn, inside a view animation of the default duration.
void nscreenTurnView(platform::View& view, int orientation);

}  // namespace vexo

#pragma once
// A mouse pointer over a page engine view: presses, moves and releases of its first button at points of the
// view, handed to the engine as the display's own pointer events would be. Private to platform/web.
#include "platform/ui/Geometry.h"

typedef struct _GtkWidget GtkWidget;

namespace platform {

enum class PagePointerAction { Press, Move, Release };

// Hands one pointer event at a point of the engine view to it; a move while the button is held drags.
void sendPagePointer(GtkWidget* engineView, PagePointerAction action, Point point, bool buttonHeld = false);

}  // namespace platform

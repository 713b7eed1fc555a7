#pragma once
// Input handed to a page engine view as the display's own events would be: presses, moves and releases of
// the mouse's first button at points of the view, and the Escape key. Private to platform/web.
#include "platform/ui/Geometry.h"

typedef struct _GtkWidget GtkWidget;

namespace platform {

enum class PagePointerAction { Press, Move, Release };

// Hands one pointer event at a point of the engine view to it; a move while the button is held drags.
void sendPagePointer(GtkWidget* engineView, PagePointerAction action, Point point, bool buttonHeld = false);
// Hands a press of Escape to the engine view: the engine's own way out of full screen, which no page script
// can hold back.
void sendPageEscape(GtkWidget* engineView);

}  // namespace platform

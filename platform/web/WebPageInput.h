#pragma once
// Input handed to a page engine view as the display's own events would be: presses, moves and releases of
// the mouse's first button at points of the view, and keys. Private to platform/web.
#include "platform/ui/Geometry.h"

namespace platform {
struct KeyPress;
}

typedef struct _GtkWidget GtkWidget;

namespace platform {

enum class PagePointerAction { Press, Move, Release };

// Hands one pointer event at a point of the engine view to it; a move while the button is held drags.
void sendPagePointer(GtkWidget* engineView, PagePointerAction action, Point point, bool buttonHeld = false);
// Hands a press of Escape to the engine view: the engine's own way out of full screen, which no page script
// can hold back.
void sendPageEscape(GtkWidget* engineView);
// Hands a press and release of the key to the engine view, as the keyboard would; false for a key the
// keyboard has no counterpart of.
bool sendPageKey(GtkWidget* engineView, const KeyPress& key);

}  // namespace platform

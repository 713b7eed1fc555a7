#pragma once
// A page's picture taken from the engine view's own drawing: each time the view draws, it draws into an
// image of the view's size instead of the offscreen window nobody sees, so the picture changes exactly as
// often as the page draws and costs nothing while the page is still.
#include <memory>

typedef struct _cairo cairo_t;
typedef struct _GtkWidget GtkWidget;

namespace platform {

class Image;

// Draws `widget` (as its own draw handler would) into `picture`, limited to the parts `drawn` (the cairo
// context GTK gave the draw, in the widget's coordinates) is clipped to. A picture held by nobody else is
// drawn over in place; one still held elsewhere (a saved snapshot) is left as it is and replaced by a copy
// with the new drawing. A missing picture, or one of another size, is replaced by a whole new drawing.
void drawIntoPicture(GtkWidget* widget, cairo_t* drawn, std::shared_ptr<Image>& picture);

}  // namespace platform

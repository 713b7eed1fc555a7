#include "platform/web/DrawnPicture.h"

#include <gtk/gtk.h>

#include <algorithm>

#include "platform/ui/Image.h"

namespace platform {

namespace {
// Marks the surfaces made here. Only those are drawn into again: a picture may also be the engine's
// snapshot, whose pixels can lie in memory the engine shares with us read-only.
cairo_user_data_key_t madeHere;

bool ownedByUs(const std::shared_ptr<Image>& picture) {
    return cairo_surface_get_user_data(picture->surface(), &madeHere) != nullptr;
}

// Whether the picture can go on as the target of this drawing: an image of the widget's size in the
// format the engine draws in.
bool fits(const std::shared_ptr<Image>& picture, int width, int height) {
    cairo_surface_t* surface = picture ? picture->surface() : nullptr;
    return surface && cairo_surface_get_type(surface) == CAIRO_SURFACE_TYPE_IMAGE &&
           cairo_image_surface_get_format(surface) == CAIRO_FORMAT_ARGB32 &&
           cairo_image_surface_get_width(surface) == width &&
           cairo_image_surface_get_height(surface) == height;
}
}  // namespace

void drawIntoPicture(GtkWidget* widget, cairo_t* drawn, std::shared_ptr<Image>& picture) {
    const int width = std::max(1, gtk_widget_get_allocated_width(widget));
    const int height = std::max(1, gtk_widget_get_allocated_height(widget));
    const bool fitting = fits(picture, width, height);
    cairo_surface_t* target = nullptr;
    if (fitting && picture.use_count() == 1 && ownedByUs(picture)) {
        target = cairo_surface_reference(picture->surface());
    } else {
        target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
        if (cairo_surface_status(target) != CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(target);
            return;
        }
        cairo_surface_set_user_data(target, &madeHere, &madeHere, nullptr);
        // What this draw leaves alone stays as the last picture showed it.
        if (fitting) {
            cairo_t* copy = cairo_create(target);
            cairo_set_operator(copy, CAIRO_OPERATOR_SOURCE);
            cairo_set_source_surface(copy, picture->surface(), 0, 0);
            cairo_paint(copy);
            cairo_destroy(copy);
        }
    }
    cairo_t* cr = cairo_create(target);
    // A partial draw repaints only its own parts; a new picture is drawn whole.
    if (fitting) {
        cairo_rectangle_list_t* parts = cairo_copy_clip_rectangle_list(drawn);
        if (parts->status == CAIRO_STATUS_SUCCESS) {
            for (int i = 0; i < parts->num_rectangles; ++i) {
                const cairo_rectangle_t& r = parts->rectangles[i];
                cairo_rectangle(cr, r.x, r.y, r.width, r.height);
            }
            cairo_clip(cr);
        }
        cairo_rectangle_list_destroy(parts);
    }
    GTK_WIDGET_GET_CLASS(widget)->draw(widget, cr);
    cairo_destroy(cr);
    cairo_surface_flush(target);
    if (!picture || picture->surface() != target) picture = Image::fromSurface(target);
    cairo_surface_destroy(target);
}

}  // namespace platform

#pragma once
// The shared pango font map and context used for every text measurement and drawing (main thread).
#include <pango/pangocairo.h>

#include <mutex>
#include <string>

namespace platform {

class Font;

namespace pango_support {

// Pango's font map and context are not thread-safe: every use holds this lock (text may be measured on
// worker threads).
std::recursive_mutex& mutex();
using Lock = std::lock_guard<std::recursive_mutex>;

PangoFontMap* fontMap();
// A context with unhinted metrics and unrounded glyph positions, at 72 dpi so that 1 pt = 1 unit.
PangoContext* context();
// A new description for the font (caller frees with pango_font_description_free).
PangoFontDescription* describe(const Font& font);
// Applies unhinted font options to a cairo context before pango draws into it.
void prepareCairo(cairo_t* cr);

inline double fromPango(int units) { return units / static_cast<double>(PANGO_SCALE); }
inline int toPango(double points) {
    return static_cast<int>(points * PANGO_SCALE + (points >= 0 ? 0.5 : -0.5));
}

}  // namespace pango_support
}  // namespace platform

#include "platform/ui/PangoSupport.h"

#include <mutex>

#include "platform/ui/Font.h"

namespace platform::pango_support {

namespace {
cairo_font_options_t* fontOptions() {
    static cairo_font_options_t* options = [] {
        cairo_font_options_t* o = cairo_font_options_create();
        cairo_font_options_set_hint_metrics(o, CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_hint_style(o, CAIRO_HINT_STYLE_NONE);
        cairo_font_options_set_antialias(o, CAIRO_ANTIALIAS_GRAY);
        return o;
    }();
    return options;
}
}  // namespace

std::recursive_mutex& mutex() {
    static std::recursive_mutex m;
    return m;
}

PangoFontMap* fontMap() {
    static PangoFontMap* map = [] {
        PangoFontMap* m = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
        pango_cairo_font_map_set_resolution(PANGO_CAIRO_FONT_MAP(m), 72.0);
        return m;
    }();
    return map;
}

PangoContext* context() {
    static PangoContext* ctx = [] {
        PangoContext* c = pango_font_map_create_context(fontMap());
        pango_cairo_context_set_font_options(c, fontOptions());
        pango_cairo_context_set_resolution(c, 72.0);
        pango_context_set_round_glyph_positions(c, FALSE);
        return c;
    }();
    return ctx;
}

PangoFontDescription* describe(const Font& font) {
    PangoFontDescription* d = pango_font_description_new();
    std::string families = font.familyName();
    if (families != "WenQuanYi Zen Hei") families += ",WenQuanYi Zen Hei";
    pango_font_description_set_family(d, families.c_str());
    PangoWeight w = PANGO_WEIGHT_NORMAL;
    switch (font.weight()) {
        case Font::Weight::Light:
            w = PANGO_WEIGHT_LIGHT;
            break;
        case Font::Weight::Regular:
            w = PANGO_WEIGHT_NORMAL;
            break;
        case Font::Weight::Medium:
            w = PANGO_WEIGHT_MEDIUM;
            break;
        case Font::Weight::Bold:
            w = PANGO_WEIGHT_BOLD;
            break;
    }
    pango_font_description_set_weight(d, w);
    pango_font_description_set_style(d, font.isItalic() ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    pango_font_description_set_absolute_size(d, font.pointSize() * PANGO_SCALE);
    return d;
}

void prepareCairo(cairo_t* cr) { cairo_set_font_options(cr, fontOptions()); }

}  // namespace platform::pango_support

/*
 * Measures and draws strings by letting Pango break them into lines and Cairo paint them. The
 * public functions each end up filling a Lines through layOut; the measuring ones report its width
 * and its count times the font's line height, the drawing ones pass it to drawLines. Both paths
 * share one layout step, so a string drawn with the same limits takes the size it was measured at.
 * Pango work runs under a shared lock, taken separately in layOut, drawLines and the Lines
 * destructor.
 */
#include "platform/ui/StringDrawing.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/base/Utf16.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/PangoSupport.h"

namespace platform {

namespace {

// A width or height from here up means no limit: layOut sets no Pango width and linesThatFit
// answers 0.
constexpr double kUnlimited = 1e7;

// Owns one reference to layout and drops it in the destructor. Pass it by reference: a copy would
// drop the same reference twice.
struct Lines {
    PangoLayout* layout = nullptr;
    int count = 0;     // lines shown
    double width = 0;  // widest shown line
    double lineHeight = 0;
    ~Lines() {
        pango_support::Lock pangoLock(pango_support::mutex());
        if (layout) g_object_unref(layout);
    }
};

bool isTruncating(LineBreakMode m) {
    return m == LineBreakMode::HeadTruncation || m == LineBreakMode::TailTruncation ||
           m == LineBreakMode::MiddleTruncation;
}

// Lays the text out in at most maxLines lines (0 = unlimited) within width.
void layOut(Lines& out, const std::string& text, const Font& font, double width, int maxLines,
            LineBreakMode mode) {
    // Held until return; drawLines and the destructor take the lock again themselves, so nothing
    // may call them from in here.
    pango_support::Lock pangoLock(pango_support::mutex());
    std::string valid = sanitizeUtf8(text);
    PangoLayout* layout = pango_layout_new(pango_support::context());
    PangoFontDescription* d = pango_support::describe(font);
    pango_layout_set_font_description(layout, d);
    pango_font_description_free(d);
    pango_layout_set_text(layout, valid.c_str(), static_cast<int>(valid.size()));
    // A negative width also counts as no limit.
    bool limited = width < kUnlimited && width >= 0;
    if (limited) pango_layout_set_width(layout, pango_support::toPango(std::max(width, 0.0)));
    // Outside CharacterWrap, lines break between words, and inside a word only when that word
    // alone is too wide.
    pango_layout_set_wrap(layout,
                          mode == LineBreakMode::CharacterWrap ? PANGO_WRAP_CHAR : PANGO_WRAP_WORD_CHAR);
    if (isTruncating(mode) && limited) {
        pango_layout_set_ellipsize(layout, mode == LineBreakMode::HeadTruncation     ? PANGO_ELLIPSIZE_START
                                           : mode == LineBreakMode::MiddleTruncation ? PANGO_ELLIPSIZE_MIDDLE
                                                                                     : PANGO_ELLIPSIZE_END);
        // A negative height tells Pango a number of lines per paragraph, so text with newlines can
        // still yield more than maxLines; the cap on out.count below handles that.
        pango_layout_set_height(layout, maxLines > 0 ? -maxLines : -1000000);
    }
    out.layout = layout;
    out.lineHeight = font.lineHeight();
    int total = pango_layout_get_line_count(layout);
    // With 5 lines laid out and maxLines 3, count is 3; the other two stay in the layout but are
    // neither measured nor drawn.
    out.count = maxLines > 0 ? std::min(total, maxLines) : total;
    // Pango reports one line even for empty text, which would otherwise measure a full line high.
    if (valid.empty()) out.count = 0;
    out.width = 0;
    for (int i = 0; i < out.count; ++i) {
        PangoLayoutLine* line = pango_layout_get_line_readonly(layout, i);
        PangoRectangle logical;
        pango_layout_line_get_extents(line, nullptr, &logical);
        out.width = std::max(out.width, pango_support::fromPango(logical.width));
    }
    if (limited) out.width = std::min(out.width, width);
}

int linesThatFit(double height, double lineHeight) {
    if (height >= kUnlimited || lineHeight <= 0) return 0;
    int n = static_cast<int>(std::floor(height / lineHeight + 1e-9));
    return std::max(1, n);
}

Size drawLines(GraphicsContext* ctx, Lines& lines, const Rect& rect, const Font& font,
               TextAlignment alignment) {
    pango_support::Lock pangoLock(pango_support::mutex());
    if (!ctx) ctx = GraphicsContext::current();
    // Worked out before the early return, so callers get the size even with no context to draw
    // into.
    Size drawn{lines.width, lines.count * lines.lineHeight};
    if (!ctx || lines.count == 0) return drawn;
    cairo_t* cr = ctx->cairo();
    pango_support::prepareCairo(cr);
    cairo_save(cr);
    ctx->useFillColorAsSource();  // the current fill colour is the text colour
    for (int i = 0; i < lines.count; ++i) {
        PangoLayoutLine* line = pango_layout_get_line_readonly(lines.layout, i);
        PangoRectangle logical;
        pango_layout_line_get_extents(line, nullptr, &logical);
        double w = pango_support::fromPango(logical.width);
        double x = rect.x();
        if (alignment == TextAlignment::Center)
            x += (rect.width() - w) / 2;
        else if (alignment == TextAlignment::Right)
            x += rect.width() - w;
        // Lines advance by the font's line height rather than Pango's spacing, to match the
        // measured height. With y 10, line height 20 and ascender 15, the second line's baseline
        // is at 45.
        double baseline = rect.y() + i * lines.lineHeight + font.ascender();
        cairo_move_to(cr, x + pango_support::fromPango(logical.x), baseline);
        pango_cairo_show_layout_line(cr, line);
    }
    cairo_restore(cr);
    return drawn;
}

}  // namespace

// Newlines still break the text here, so two paragraphs measure two lines high.
Size sizeWithFont(const std::string& text, const Font& font) {
    Lines l;
    layOut(l, text, font, kUnlimited, 0, LineBreakMode::WordWrap);
    return {l.width, l.count * l.lineHeight};
}

Size sizeWithFont(const std::string& text, const Font& font, Size constrained, LineBreakMode mode) {
    Lines l;
    layOut(l, text, font, constrained.width, linesThatFit(constrained.height, font.lineHeight()), mode);
    return {l.width, l.count * l.lineHeight};
}

Size sizeWithFont(const std::string& text, const Font& font, double width, LineBreakMode mode) {
    Lines l;
    // One line: wrapping modes clip at the width.
    layOut(l, text, font, isTruncating(mode) ? width : kUnlimited, 1, mode);
    // Text 130 wide in a width of 100 reports 100.
    return {std::min(l.width, width), l.count * l.lineHeight};
}

Size sizeWithFont(const std::string& text, const Font& font, double minFontSize, double* actualFontSize,
                  double width, LineBreakMode mode) {
    double size = font.pointSize();
    Size s = sizeWithFont(text, font.withSize(size));
    // From 14 points with a minimum of 11.5 this tries 14, 13 and 12, then stops because 11 is too
    // small. The text may still be too wide, so the final call truncates or caps it.
    while (s.width > width && size - 1 >= minFontSize) {
        size -= 1;
        s = sizeWithFont(text, font.withSize(size));
    }
    if (actualFontSize) *actualFontSize = size;
    return sizeWithFont(text, font.withSize(size), width, mode);
}

Size drawInRect(GraphicsContext* ctx, const std::string& text, const Rect& rect, const Font& font,
                LineBreakMode mode, TextAlignment alignment) {
    Lines l;
    layOut(l, text, font, rect.width(), linesThatFit(rect.height(), font.lineHeight()), mode);
    return drawLines(ctx, l, rect, font, alignment);
}

Size drawAtPoint(GraphicsContext* ctx, const std::string& text, Point point, const Font& font) {
    Lines l;
    layOut(l, text, font, kUnlimited, 1, LineBreakMode::Clip);
    return drawLines(ctx, l, Rect(point, Size{l.width, l.lineHeight}), font, TextAlignment::Left);
}

Size drawAtPoint(GraphicsContext* ctx, const std::string& text, Point point, double width, const Font& font,
                 LineBreakMode mode) {
    Lines l;
    layOut(l, text, font, isTruncating(mode) ? width : kUnlimited, 1, mode);
    // Resolved once, so the same context is saved, clipped, drawn into and restored.
    GraphicsContext* c = ctx ? ctx : GraphicsContext::current();
    if (c) c->saveGState();
    if (c) c->clipToRect(Rect(point.x, point.y, width, l.lineHeight));
    Size s = drawLines(c, l, Rect(point, Size{width, l.lineHeight}), font, TextAlignment::Left);
    if (c) c->restoreGState();
    return {std::min(s.width, width), s.height};
}

}  // namespace platform

/*
 * Lays out attributed text with one PangoLayout per paragraph and keeps the result as frames,
 * lines and runs that can be drawn and queried. createFrame() splits the text at separators, turns
 * its attributes into Pango's, and stacks lines downwards until the rectangle is full. Callers
 * count in UTF-16 units while Pango counts UTF-8 bytes from the paragraph's start, so positions
 * are converted at that border. Baselines are stored downwards from the rectangle's top;
 * lineOrigins() and drawing into a flipped context turn them over.
 */
#include "platform/ui/Framesetter.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/GraphicsContext.h"
#include "platform/ui/PangoSupport.h"

namespace platform {

// Owns the Pango layouts behind a frame's lines. Each line placed in a frame shares it, so a line
// copied out of its frame still works; the last holder to go releases the layouts, under the pango
// mutex.
struct FrameLayoutData {
    struct Paragraph {
        PangoLayout* layout = nullptr;
        size_t byteStart = 0;
    };
    std::vector<Paragraph> paragraphs;
    ~FrameLayoutData() {
        pango_support::Lock pangoLock(pango_support::mutex());
        for (auto& p : paragraphs)
            if (p.layout) g_object_unref(p.layout);
    }
};

namespace {

const Font& defaultFont() {
    static const Font font = Font::fontWithName("Helvetica", 12);
    return font;
}

double round64(double v) { return std::round(v * 64) / 64; }

// Clamped before the cast so that out-of-range values cannot wrap. 0.5 gives 32767.5 + 0.5 =
// 32768.
guint16 channel(double v) { return static_cast<guint16>(std::clamp(v, 0.0, 1.0) * 65535 + 0.5); }

// The list takes ownership of the attribute. Start and end are byte offsets within the paragraph,
// the end exclusive.
void addAttr(PangoAttrList* list, PangoAttribute* a, size_t start, size_t end) {
    a->start_index = static_cast<guint>(start);
    a->end_index = static_cast<guint>(end);
    pango_attr_list_insert(list, a);
}

// Byte length of the paragraph separator at text[i], or 0.
size_t separatorAt(const std::string& t, size_t i) {
    if (t[i] == '\n') return 1;
    // CR LF is one separator of 2 bytes; counted as two, it would add an empty paragraph.
    if (t[i] == '\r') return (i + 1 < t.size() && t[i + 1] == '\n') ? 2 : 1;
    // U+2029 and U+2028 are E2 80 A9 and E2 80 A8 in UTF-8; both end a paragraph here.
    if (static_cast<unsigned char>(t[i]) == 0xE2 && i + 2 < t.size() &&
        static_cast<unsigned char>(t[i + 1]) == 0x80 &&
        (static_cast<unsigned char>(t[i + 2]) == 0xA9 || static_cast<unsigned char>(t[i + 2]) == 0xA8))
        return 3;
    return 0;
}

// Whether the text before byte `i` (> 0) ends with a paragraph separator.
bool endsParagraph(const std::string& t, size_t i) {
    unsigned char c = static_cast<unsigned char>(t[i - 1]);
    if (c == '\n' || c == '\r') return true;
    return i >= 3 && static_cast<unsigned char>(t[i - 3]) == 0xE2 &&
           static_cast<unsigned char>(t[i - 2]) == 0x80 && (c == 0xA9 || c == 0xA8);
}

}  // namespace

Framesetter::Framesetter(AttributedString text) : text_(std::move(text)) {}

size_t TextLine::glyphCount() const {
    size_t n = 0;
    for (const auto& r : runs_) n += r.glyphCount();
    return n;
}

// The line belongs to its layout, so the pointer is good only while `d` is alive.
static PangoLayoutLine* pangoLine(const FrameLayoutData& d, int paragraph, int line) {
    return pango_layout_get_line_readonly(d.paragraphs[static_cast<size_t>(paragraph)].layout, line);
}

// Finds the byte that matches the UTF-16 index and asks Pango for its x. Indices at or before the
// line's start give 0, those at or past its end the full width.
double TextLine::offsetForStringIndex(size_t index) const {
    pango_support::Lock pangoLock(pango_support::mutex());
    if (!data_) return 0;
    if (index <= range_.location) return 0;
    if (index >= range_.end()) return bounds_.width;
    // Find the byte offset through the runs' recorded indices.
    PangoLayoutLine* line = pangoLine(*data_, paragraph_, lineInParagraph_);
    const auto& para = data_->paragraphs[static_cast<size_t>(paragraph_)];
    const char* text = pango_layout_get_text(para.layout);
    // Walk characters from the line start counting UTF-16 units.
    size_t units = range_.location;
    // start_index counts from the paragraph's start, as `text` does, while `units` counts from the
    // start of the whole string; both name the line's first character.
    size_t byte = static_cast<size_t>(line->start_index);
    size_t limit = static_cast<size_t>(line->start_index + line->length);
    while (units < index && byte < limit) {
        unsigned char c = static_cast<unsigned char>(text[byte]);
        // The lead byte tells the sequence length, and a 4-byte character takes two UTF-16 units.
        // In "a", U+1F600, "b", index 3 is reached after 1 + 4 bytes, so byte is 5; index 2,
        // inside the pair, also ends at byte 5.
        size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : 4;
        units += n == 4 ? 2 : 1;
        byte += n;
    }
    int x = 0;
    pango_layout_line_index_to_x(line, static_cast<int>(byte), FALSE, &x);
    return pango_support::fromPango(x);
}

// The inverse of offsetForStringIndex(): Pango turns x into a byte, and a walk from the line's
// start turns the byte into UTF-16 units.
size_t TextLine::stringIndexForPosition(double x) const {
    pango_support::Lock pangoLock(pango_support::mutex());
    if (!data_) return range_.location;
    PangoLayoutLine* line = pangoLine(*data_, paragraph_, lineInParagraph_);
    const auto& para = data_->paragraphs[static_cast<size_t>(paragraph_)];
    const char* text = pango_layout_get_text(para.layout);
    int index = 0, trailing = 0;
    // `trailing` is 0 when x falls on the leading half of a grapheme, else its number of
    // characters. Stepping over them puts the index behind the grapheme, at the edge nearer to x.
    pango_layout_line_x_to_index(line, pango_support::toPango(x), &index, &trailing);
    size_t byte = static_cast<size_t>(index);
    while (trailing-- > 0 && text[byte]) byte = static_cast<size_t>(g_utf8_next_char(text + byte) - text);
    size_t units = range_.location;
    for (size_t b = static_cast<size_t>(line->start_index); b < byte && text[b];) {
        unsigned char c = static_cast<unsigned char>(text[b]);
        size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : 4;
        units += n == 4 ? 2 : 1;
        b += n;
    }
    return std::min(units, range_.end());
}

// Takes `origin` as the left end of the baseline in coordinates with y downwards; the callers undo
// a flip first.
void TextLine::drawAt(GraphicsContext& ctx, Point origin) const {
    pango_support::Lock pangoLock(pango_support::mutex());
    if (!data_) return;
    cairo_t* cr = ctx.cairo();
    pango_support::prepareCairo(cr);
    cairo_save(cr);
    // Black serves text without a foreground colour; colours set as layout attributes take
    // precedence.
    cairo_set_source_rgba(cr, 0, 0, 0, ctx.alpha());
    cairo_move_to(cr, origin.x, origin.y);
    pango_cairo_show_layout_line(cr, pangoLine(*data_, paragraph_, lineInParagraph_));
    cairo_restore(cr);
}

// A negative determinant means the matrix mirrors, so text drawn directly would come out mirrored
// too.
static bool isFlipped(GraphicsContext& ctx) { return ctx.ctm().determinant() < 0; }

// Draws a single glyph at a position the caller chooses, through a glyph string of length one.
// Placeholders, unknown indices and runs without a font draw nothing.
void TextRun::drawGlyph(GraphicsContext& ctx, size_t index, Point position) const {
    pango_support::Lock pangoLock(pango_support::mutex());
    if (index >= glyphs_.size() || !font_ || isPlaceholder()) return;
    cairo_t* cr = ctx.cairo();
    pango_support::prepareCairo(cr);
    ctx.saveGState();
    ctx.translate(position.x, position.y);
    // Follows the translation, so that the glyph is mirrored about its own baseline and not about
    // the context's origin.
    if (isFlipped(ctx)) ctx.scaleBy(1, -1);
    // No layout attributes apply to a bare glyph string, so the colour comes from the run.
    Color c = attributes_.foregroundColor.value_or(Color::blackColor());
    cairo_set_source_rgba(cr, c.red(), c.green(), c.blue(), c.alpha() * ctx.alpha());
    PangoGlyphString* one = pango_glyph_string_new();
    pango_glyph_string_set_size(one, 1);
    one->glyphs[0].glyph = glyphs_[index];
    // The offsets are zero because `position` already places the glyph.
    one->glyphs[0].geometry = {pango_support::toPango(advances_[index]), 0, 0};
    one->glyphs[0].attr.is_cluster_start = 1;
    one->log_clusters[0] = 0;
    cairo_move_to(cr, 0, 0);
    pango_cairo_show_glyph_string(cr, static_cast<PangoFont*>(font_.get()), one);
    pango_glyph_string_free(one);
    ctx.restoreGState();
}

void TextLine::draw(GraphicsContext& ctx) const {
    Point p = ctx.textPosition();
    if (isFlipped(ctx)) {
        ctx.saveGState();
        ctx.translate(p.x, p.y);
        // The translation comes first, making the text position the origin about which the line is
        // turned upright.
        ctx.scaleBy(1, -1);
        drawAt(ctx, {0, 0});
        ctx.restoreGState();
    } else {
        drawAt(ctx, p);
    }
}

// Origins are relative to the rectangle's lower left corner with y upwards: in a frame 100 high, a
// baseline 12 below the top is reported as 88.
std::vector<Point> TextFrame::lineOrigins() const {
    std::vector<Point> out;
    out.reserve(lines_.size());
    for (const auto& l : lines_) out.push_back({l.baseline_.x, rect_.height() - l.baseline_.y});
    return out;
}

void TextFrame::draw(GraphicsContext& ctx) const {
    bool flipped = isFlipped(ctx);
    for (const auto& l : lines_) {
        if (flipped) {
            ctx.saveGState();
            // With y upwards, the rectangle's top is at y + height. For a rectangle at y 50 with
            // height 100, a baseline 12 below the top is drawn at 138.
            ctx.translate(rect_.x() + l.baseline_.x, rect_.y() + rect_.height() - l.baseline_.y);
            ctx.scaleBy(1, -1);
            l.drawAt(ctx, {0, 0});
            ctx.restoreGState();
        } else {
            l.drawAt(ctx, {rect_.x() + l.baseline_.x, rect_.y() + l.baseline_.y});
        }
    }
}

// Places whole lines from the top until one no longer fits. range_ is what was asked for, visible_
// what the placed lines cover, so a caller can continue in another frame from the end of visible_.
std::shared_ptr<TextFrame> Framesetter::createFrame(Utf16Range range, const Rect& rect) const {
    pango_support::Lock pangoLock(pango_support::mutex());
    auto frame = std::make_shared<TextFrame>();
    const std::string& text = text_.string();
    // Built on first use and kept for later frames; the mutex taken above guards this write in a
    // const method.
    if (!map_) map_ = std::make_shared<const Utf16OffsetMap>(text);
    const Utf16OffsetMap& map = *map_;
    size_t total = text_.length();
    size_t start = std::min(range.location, total);
    // A length of 0 means up to the end of the text. Ranges that reach past the end are cut.
    size_t end = range.length == 0 ? total : std::min(total, start + range.length);
    frame->range_ = {start, end - start};
    frame->rect_ = rect;
    frame->visible_ = {start, 0};
    auto data = std::make_shared<FrameLayoutData>();

    size_t byte = map.utf8Offset(start);
    size_t byteEnd = map.utf8Offset(end);
    double y = 0;  // top of the next line
    bool full = false;
    bool firstLine = true;
    // A frame that starts inside a paragraph continues it: no first-line indent for its first line.
    bool continuing = byte > 0 && byte < text.size() && !endsParagraph(text, byte);
    int paragraphIndex = 0;
    while (byte < byteEnd && !full) {
        size_t pEnd = byte, sep = 0;
        while (pEnd < byteEnd && (sep = separatorAt(text, pEnd)) == 0) ++pEnd;
        // A range can end between CR and LF; the separator is then cut so that the frame stays
        // inside its range.
        if (pEnd + sep > byteEnd) sep = byteEnd - pEnd;
        size_t u0 = map.utf16Index(byte);
        // The paragraph's first character decides the style of the whole paragraph, and the font
        // that gives an empty one its height.
        const TextAttributes& pa = text_.attributesAtIndex(u0);
        ParagraphStyle style = pa.paragraphStyle.value_or(ParagraphStyle());
        const Font& pFont = pa.font ? *pa.font : defaultFont();

        PangoLayout* layout = pango_layout_new(pango_support::context());
        PangoFontDescription* fd = pango_support::describe(pFont);
        pango_layout_set_font_description(layout, fd);
        pango_font_description_free(fd);
        // The separator is left out, so each layout holds exactly one paragraph.
        pango_layout_set_text(layout, text.data() + byte, static_cast<int>(pEnd - byte));
        PangoAttrList* attrs = pango_attr_list_new();
        // Attribute runs over the paragraph.
        Utf16Range eff;
        size_t u = u0, uEnd = map.utf16Index(pEnd);
        while (u < uEnd) {
            const TextAttributes& a = text_.attributesAtIndex(u, &eff);
            size_t runEnd = std::min(eff.end(), uEnd);
            // An empty run would leave `u` where it is and loop forever.
            if (runEnd <= u) break;
            // Attribute offsets count from the start of this layout's text, hence the subtraction.
            size_t b0 = map.utf8Offset(u) - byte, b1 = map.utf8Offset(runEnd) - byte;
            const Font& f = a.font ? *a.font : defaultFont();
            PangoFontDescription* d = pango_support::describe(f);
            addAttr(attrs, pango_attr_font_desc_new(d), b0, b1);
            pango_font_description_free(d);
            // A pattern has no single RGB value to give Pango, so such text takes the source
            // colour set in drawAt().
            if (a.foregroundColor && !a.foregroundColor->pattern()) {
                const Color& c = *a.foregroundColor;
                addAttr(attrs,
                        pango_attr_foreground_new(channel(c.red()), channel(c.green()), channel(c.blue())),
                        b0, b1);
                if (c.alpha() < 1)
                    addAttr(attrs, pango_attr_foreground_alpha_new(channel(c.alpha())), b0, b1);
            }
            if (a.underlineStyle && *a.underlineStyle != UnderlineStyle::None) {
                PangoUnderline ul = *a.underlineStyle == UnderlineStyle::Double ? PANGO_UNDERLINE_DOUBLE
                                                                                : PANGO_UNDERLINE_SINGLE;
                addAttr(attrs, pango_attr_underline_new(ul), b0, b1);
                if (a.underlineColor) {
                    const Color& c = *a.underlineColor;
                    addAttr(attrs,
                            pango_attr_underline_color_new(channel(c.red()), channel(c.green()),
                                                           channel(c.blue())),
                            b0, b1);
                }
            }
            if (a.kern)
                addAttr(attrs, pango_attr_letter_spacing_new(pango_support::toPango(*a.kern)), b0, b1);
            if (a.runDelegate) {
                const RunDelegate& rd = *a.runDelegate;
                // Pango measures y downwards from the baseline, so the top is minus the ascent.
                // Ascent 10 and descent 3 give y -10 and height 13.
                PangoRectangle r{0, -pango_support::toPango(rd.ascent), pango_support::toPango(rd.width),
                                 pango_support::toPango(rd.ascent + rd.descent)};
                // Each placeholder character is its own shape.
                size_t cb = b0;
                while (cb < b1) {
                    size_t nb =
                        static_cast<size_t>(g_utf8_next_char(text.data() + byte + cb) - (text.data() + byte));
                    addAttr(attrs, pango_attr_shape_new(&r, &r), cb, std::min(nb, b1));
                    cb = nb;
                }
            }
            u = runEnd;
        }
        pango_layout_set_attributes(layout, attrs);
        pango_attr_list_unref(attrs);

        // A positive tail indent is measured from the left edge, zero or a negative one from the
        // right. With width 300 and head indent 20, a tail indent of 200 leaves 180 and one of -10
        // leaves 270.
        double avail = style.tailIndent > 0 ? style.tailIndent - style.headIndent
                                            : rect.width() + style.tailIndent - style.headIndent;
        avail = std::max(avail, 0.0);
        bool wraps = style.lineBreakMode == LineBreakMode::WordWrap ||
                     style.lineBreakMode == LineBreakMode::CharacterWrap;
        double firstIndent = continuing ? style.headIndent : style.firstLineHeadIndent;
        double indentDelta = firstIndent - style.headIndent;
        if (wraps) {
            pango_layout_set_width(layout, pango_support::toPango(avail));
            pango_layout_set_wrap(layout, style.lineBreakMode == LineBreakMode::CharacterWrap
                                              ? PANGO_WRAP_CHAR
                                              : PANGO_WRAP_WORD_CHAR);
            pango_layout_set_indent(layout, pango_support::toPango(indentDelta));
            if (style.alignment == TextAlignment::Justified) pango_layout_set_justify(layout, TRUE);
        } else if (style.lineBreakMode != LineBreakMode::Clip) {
            pango_layout_set_width(layout, pango_support::toPango(std::max(0.0, avail - indentDelta)));
            pango_layout_set_ellipsize(
                layout, style.lineBreakMode == LineBreakMode::HeadTruncation     ? PANGO_ELLIPSIZE_START
                        : style.lineBreakMode == LineBreakMode::MiddleTruncation ? PANGO_ELLIPSIZE_MIDDLE
                                                                                 : PANGO_ELLIPSIZE_END);
        }
        // From here `data` owns the layout. Its place in the vector must equal paragraphIndex,
        // through which the lines find it.
        data->paragraphs.push_back({layout, byte});

        if (!firstLine) y += style.paragraphSpacingBefore;
        int count = pango_layout_get_line_count(layout);
        for (int li = 0; li < count; ++li) {
            PangoLayoutLine* pl = pango_layout_get_line_readonly(layout, li);
            TextLine line;
            line.data_ = data;
            line.paragraph_ = paragraphIndex;
            line.lineInParagraph_ = li;
            size_t lb0 = byte + static_cast<size_t>(pl->start_index);
            size_t lb1 = lb0 + static_cast<size_t>(pl->length);
            bool lastInParagraph = li == count - 1;
            // The last line also covers the separator, so line ranges join without gaps: in
            // "ab\ncd" the first line's range is 0 to 3.
            if (lastInParagraph) lb1 = pEnd + sep;
            size_t lu0 = map.utf16Index(lb0), lu1 = map.utf16Index(lb1);
            line.range_ = {lu0, lu1 - lu0};

            double ascent = 0, descent = 0, leading = 0, x = 0;
            // Pango lists the runs in visual order, so adding up widths gives each run's x from
            // the line's left end.
            for (GSList* it = pl->runs; it; it = it->next) {
                auto* gi = static_cast<PangoGlyphItem*>(it->data);
                TextRun run;
                size_t rb0 = byte + static_cast<size_t>(gi->item->offset);
                size_t rb1 = rb0 + static_cast<size_t>(gi->item->length);
                size_t ru0 = map.utf16Index(rb0), ru1 = map.utf16Index(rb1);
                run.range_ = {ru0, ru1 - ru0};
                run.attributes_ = text_.attributesAtIndex(ru0);
                run.x_ = x;
                double rx = x;
                // Takes a reference of its own, so a run copied out can still draw its glyphs
                // after the layout is gone.
                run.font_ = std::shared_ptr<void>(g_object_ref(gi->item->analysis.font), g_object_unref);
                for (int g = 0; g < gi->glyphs->num_glyphs; ++g) {
                    const PangoGlyphInfo& info = gi->glyphs->glyphs[g];
                    run.glyphs_.push_back(info.glyph);
                    run.advances_.push_back(pango_support::fromPango(info.geometry.width));
                    run.positions_.push_back({rx + pango_support::fromPango(info.geometry.x_offset),
                                              pango_support::fromPango(info.geometry.y_offset)});
                    // log_clusters holds byte offsets within the item; adding rb0 makes them
                    // offsets in the whole text.
                    run.indices_.push_back(
                        map.utf16Index(rb0 + static_cast<size_t>(gi->glyphs->log_clusters[g])));
                    rx += pango_support::fromPango(info.geometry.width);
                }
                run.bounds_.width = rx - x;
                if (run.attributes_.runDelegate) {
                    run.bounds_.ascent = run.attributes_.runDelegate->ascent;
                    run.bounds_.descent = run.attributes_.runDelegate->descent;
                } else {
                    const Font& f = run.attributes_.font ? *run.attributes_.font : defaultFont();
                    run.bounds_.ascent = f.ascender();
                    // Font descenders are negative, while run and line bounds hold the depth as a
                    // positive number.
                    run.bounds_.descent = -f.descender();
                    run.bounds_.leading = f.leading();
                }
                ascent = std::max(ascent, run.bounds_.ascent);
                descent = std::max(descent, run.bounds_.descent);
                leading = std::max(leading, run.bounds_.leading);
                x = rx;
                line.runs_.push_back(std::move(run));
            }
            // An empty paragraph has a line without runs; the paragraph font gives it height, so
            // blank lines take up space.
            if (line.runs_.empty()) {
                ascent = pFont.ascender();
                descent = -pFont.descender();
                leading = pFont.leading();
            }
            line.bounds_ = {ascent, descent, leading, x};
            double lineHeight = round64(ascent + descent + leading);
            // A limit of 0 is no limit. The maximum is applied last and wins over a larger
            // minimum. Both change the step to the next line, not this line's baseline.
            if (style.minimumLineHeight > 0) lineHeight = std::max(lineHeight, style.minimumLineHeight);
            if (style.maximumLineHeight > 0) lineHeight = std::min(lineHeight, style.maximumLineHeight);
            // The leading does not count for the fit. At y 88 in a height of 100, ascent 9,
            // descent 2 and leading 3 fit, since 99 is enough. The small tolerance absorbs
            // floating-point error.
            if (y + ascent + descent > rect.height() + 1e-6) {
                full = true;
                break;
            }
            double lineAvail = li == 0 ? avail - indentDelta : avail;
            double lineX = li == 0 ? firstIndent : style.headIndent;
            double slack = lineAvail - x;
            if (style.alignment == TextAlignment::Center)
                lineX += slack / 2;
            else if (style.alignment == TextAlignment::Right)
                lineX += slack;
            line.baseline_ = {lineX, y + ascent};
            frame->visible_.length = line.range_.end() - start;
            frame->lines_.push_back(std::move(line));
            firstLine = false;
            y += lineHeight;
            // Line spacing goes between the lines of a paragraph; after its last line
            // paragraphSpacing applies instead.
            if (!lastInParagraph) y += style.lineSpacing;
        }
        if (!full) {
            y += style.paragraphSpacing;
            // Skips the separator. A separator that ends the range adds no empty line: "ab\n"
            // gives one line.
            byte = pEnd + sep;
            ++paragraphIndex;
            continuing = false;
        }
    }
    return frame;
}

// Does a complete layout inside the constraints and measures the lines placed, so text that does
// not fit is missing from the size; fitRange tells how far it got. Line x positions count towards
// the width, so indents are included.
Size Framesetter::suggestFrameSize(Utf16Range range, Size constraints, Utf16Range* fitRange) const {
    auto frame = createFrame(range, Rect(0, 0, constraints.width, constraints.height));
    double width = 0, height = 0;
    for (const auto& l : frame->lines()) {
        TypographicBounds b = l.typographicBounds();
        width = std::max(width, l.baselineOrigin().x + b.width);
        height =
            std::max(height, l.baselineOrigin().y - b.ascent + round64(b.ascent + b.descent + b.leading));
    }
    if (fitRange) *fitRange = frame->visibleStringRange();
    return {std::min(width, constraints.width), height};
}

// Lays out a copy of the text in a huge frame with Clip, so that nothing wraps or is truncated,
// and returns the first line. With separators in the text that is the first paragraph; empty text
// gives a default TextLine, which draws nothing.
TextLine Framesetter::createLine(const AttributedString& text) {
    AttributedString single = text;
    ParagraphStyle style;
    style.lineBreakMode = LineBreakMode::Clip;
    TextAttributes clip;
    clip.paragraphStyle = style;
    single.addAttributes(clip, {0, single.length()});
    Framesetter fs(single);
    auto frame = fs.createFrame({0, 0}, Rect(0, 0, 1e7, 1e7));
    if (frame->lines().empty()) return TextLine();
    TextLine line = frame->lines().front();
    // The line no longer belongs to a frame, so its offset there is cleared. It keeps the layout
    // alive itself after the frame and framesetter are gone.
    line.baseline_ = {0, 0};
    return line;
}

}  // namespace platform

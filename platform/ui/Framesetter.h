#pragma once
// Lays attributed text out into rectangular frames: lines, glyph runs with their UTF-16 ranges, glyph
// positions, placeholder runs, the visible range, and suggested sizes. Line origins follow the layout
// engine's convention: x from the frame's left edge, y upwards from the frame's bottom edge.
#include <memory>
#include <vector>

#include "platform/base/Utf16.h"
#include "platform/ui/AttributedString.h"
#include "platform/ui/Geometry.h"

namespace platform {

class GraphicsContext;
struct FrameLayoutData;

struct TypographicBounds {
    double ascent = 0, descent = 0, leading = 0, width = 0;
};

class TextRun {
public:
    Utf16Range stringRange() const { return range_; }
    const TextAttributes& attributes() const { return attributes_; }
    size_t glyphCount() const { return positions_.size(); }
    // Glyph positions relative to the line origin.
    const std::vector<Point>& positions() const { return positions_; }
    // The UTF-16 index of each glyph.
    const std::vector<size_t>& stringIndices() const { return indices_; }
    TypographicBounds typographicBounds() const { return bounds_; }
    double x() const { return x_; }  // from the line origin
    bool isPlaceholder() const { return attributes_.runDelegate != nullptr; }
    // The advance (typographic width) of one glyph.
    double glyphWidth(size_t index) const { return index < advances_.size() ? advances_[index] : 0; }
    // Draws one glyph with its baseline origin at `position` in the current user space, in the run's colour;
    // upright also in a flipped context. (Text set along a curve draws glyph by glyph.)
    void drawGlyph(GraphicsContext& ctx, size_t index, Point position) const;

private:
    friend class Framesetter;
    Utf16Range range_;
    TextAttributes attributes_;
    std::vector<unsigned> glyphs_;
    std::vector<double> advances_;
    std::shared_ptr<void> font_;  // the pango font the glyphs belong to
    std::vector<Point> positions_;
    std::vector<size_t> indices_;
    TypographicBounds bounds_;
    double x_ = 0;
};

class TextLine {
public:
    Utf16Range stringRange() const { return range_; }
    TypographicBounds typographicBounds() const { return bounds_; }
    const std::vector<TextRun>& glyphRuns() const { return runs_; }
    size_t glyphCount() const;
    // The x offset (from the line origin) of the caret before a UTF-16 index.
    double offsetForStringIndex(size_t index) const;
    // The UTF-16 index nearest to x (from the line origin).
    size_t stringIndexForPosition(double x) const;
    // Draws the line with its origin at the context's text position (in the current user space). In a
    // flipped context (y upwards) the glyphs still stand upright.
    void draw(GraphicsContext& ctx) const;
    // Where the line lies: origin x (including alignment and indent) and baseline in frame coordinates
    // (y downwards from the frame's top).
    Point baselineOrigin() const { return baseline_; }

private:
    friend class Framesetter;
    friend class TextFrame;
    void drawAt(GraphicsContext& ctx, Point origin) const;

    Utf16Range range_;
    TypographicBounds bounds_;
    std::vector<TextRun> runs_;
    Point baseline_;
    std::shared_ptr<FrameLayoutData> data_;
    int paragraph_ = 0;
    int lineInParagraph_ = 0;
};

class TextFrame {
public:
    Utf16Range stringRange() const { return range_; }
    Utf16Range visibleStringRange() const { return visible_; }
    const Rect& path() const { return rect_; }
    const std::vector<TextLine>& lines() const { return lines_; }
    // Origins in the layout engine's convention (y upwards from the bottom of the frame).
    std::vector<Point> lineOrigins() const;
    // Draws every line; in a flipped context (the layout engine's convention) lines go to their origins,
    // otherwise (y downwards) to their baselines from the top of the frame's rectangle.
    void draw(GraphicsContext& ctx) const;

private:
    friend class Framesetter;
    Utf16Range range_;
    Utf16Range visible_;
    Rect rect_;
    std::vector<TextLine> lines_;
};

class Framesetter {
public:
    explicit Framesetter(AttributedString text);
    static std::shared_ptr<Framesetter> create(AttributedString text) {
        return std::make_shared<Framesetter>(std::move(text));
    }
    const AttributedString& attributedString() const { return text_; }

    // Lays out the range (length 0: to the end of the text) in the rectangle; the frame takes the lines that
    // fit.
    std::shared_ptr<TextFrame> createFrame(Utf16Range range, const Rect& rect) const;
    // The size the range needs within constraints (a huge height for unlimited), and the range that fits.
    Size suggestFrameSize(Utf16Range range, Size constraints, Utf16Range* fitRange = nullptr) const;
    // A single line of the whole text (no wrapping).
    static TextLine createLine(const AttributedString& text);

private:
    AttributedString text_;
    // The text's UTF-16 ↔ UTF-8 offsets, made by the first frame (under the layout lock) and kept: every
    // frame of a long text needs it, and making it costs a pass over the whole text.
    mutable std::shared_ptr<const Utf16OffsetMap> map_;
};

}  // namespace platform

#pragma once
// Measuring and drawing plain strings in one font, with the platform's line-break modes.
// Heights are whole lines: n lines measure n × the font's line height.
#include <string>

#include "platform/ui/Font.h"
#include "platform/ui/Geometry.h"

namespace platform {

class GraphicsContext;

enum class LineBreakMode {
    WordWrap = 0,
    CharacterWrap = 1,
    Clip = 2,
    HeadTruncation = 3,
    TailTruncation = 4,
    MiddleTruncation = 5
};
enum class TextAlignment { Left = 0, Center = 1, Right = 2, Justified = 3, Natural = 4 };
enum class BaselineAdjustment { AlignBaselines = 0, AlignCenters = 1, None = 2 };

// One line, no width limit.
Size sizeWithFont(const std::string& text, const Font& font);
// Wrapped (or truncated) within constrained.width; only the lines that fit in constrained.height count
// (at least one).
Size sizeWithFont(const std::string& text, const Font& font, Size constrained,
                  LineBreakMode mode = LineBreakMode::WordWrap);
// One line within a width, truncated or clipped by the mode.
Size sizeWithFont(const std::string& text, const Font& font, double width, LineBreakMode mode);
// The font size at which the text fits one line of `width`, stepping down by one point from the font's size
// to minFontSize; also the resulting size.
Size sizeWithFont(const std::string& text, const Font& font, double minFontSize, double* actualFontSize,
                  double width, LineBreakMode mode);

// Draws into ctx (the current context when null). Returns the size drawn.
Size drawInRect(GraphicsContext* ctx, const std::string& text, const Rect& rect, const Font& font,
                LineBreakMode mode = LineBreakMode::WordWrap, TextAlignment alignment = TextAlignment::Left);
Size drawAtPoint(GraphicsContext* ctx, const std::string& text, Point point, const Font& font);
Size drawAtPoint(GraphicsContext* ctx, const std::string& text, Point point, double width, const Font& font,
                 LineBreakMode mode);

}  // namespace platform

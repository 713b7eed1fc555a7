/*
 * Edits fonts, colours, underlines and paragraph styles of an attributed string in place, and
 * measures it. Overloads without a range pass the whole string to the ranged ones. A ranged setter
 * removes the old attribute before adding the new one, so the new value replaces what was there.
 * Alignment travels as an integer code that the two conversion functions translate.
 */
#include "browser/shell/utilities/RTAttributedStringStyles.h"

#include <cmath>

#include "platform/ui/Framesetter.h"

namespace browser::RTAttributedString {

using namespace platform;

namespace {
Utf16Range whole(const AttributedString& s) { return {0, s.length()}; }
}  // namespace

// Centre and right swap numbers between the two schemes: label value 1 becomes 2, which
// textAlignmentFromCoreText reads as Center. Values outside 0 to 3 become 4, natural alignment.
int LabelTextAlignmentToCoreText(int labelAlignment) {
    switch (labelAlignment) {
        case 0:
            return 0;
        case 1:
            return 2;
        case 2:
            return 1;
        case 3:
            return 3;
        default:
            return 4;
    }
}

TextAlignment textAlignmentFromCoreText(int coreTextAlignment) {
    switch (coreTextAlignment) {
        case 0:
            return TextAlignment::Left;
        case 1:
            return TextAlignment::Right;
        case 2:
            return TextAlignment::Center;
        case 3:
            return TextAlignment::Justified;
        default:
            return TextAlignment::Natural;
    }
}

std::optional<AttributedString> attributedStringWithString(const std::optional<std::string>& text) {
    // No text gives no string, whereas an empty text gives an empty attributed string.
    if (!text) return std::nullopt;
    return AttributedString(*text);
}

Size sizeConstrainedToSize(const AttributedString& s, Size size, Utf16Range* fitRange) {
    if (s.length() == 0) {
        if (fitRange) *fitRange = {};
        return {};
    }
    Size fit = Framesetter(s).suggestFrameSize({0, 0}, size, fitRange);
    // Rounds up to a whole number strictly above the measurement: 99.2 gives 100 and 100.0 gives
    // 101. The result can therefore exceed the size passed in by up to a point.
    return {std::floor(fit.width + 1), std::floor(fit.height + 1)};
}

void setFont(AttributedString& s, const Font& font) { setFont(s, font, whole(s)); }
void setFont(AttributedString& s, const Font& font, Utf16Range range) {
    s.removeAttribute(TextAttribute::Font, range);
    s.setFont(font, range);
}

void setFontName(AttributedString& s, const std::string& name, double size) {
    setFontName(s, name, size, whole(s));
}
void setFontName(AttributedString& s, const std::string& name, double size, Utf16Range range) {
    // An empty name or a size of zero or less leaves the string unchanged.
    if (name.empty() || size <= 0) return;
    setFont(s, Font::fontWithName(name, size), range);
}

Font fontWithTraits(const Font& font, bool bold, bool italic) {
    std::string base = font.fontName();
    // Everything from the first dash is cut before the new suffix is added: "Helvetica-Light"
    // becomes "Helvetica-Bold" when bold, and plain "Helvetica" with neither trait, so the light
    // weight is lost.
    if (size_t dash = base.find('-'); dash != std::string::npos) base.resize(dash);
    std::string suffix;
    if (bold && italic)
        suffix = "-BoldOblique";
    else if (bold)
        suffix = "-Bold";
    else if (italic)
        suffix = "-Oblique";
    return Font::fontWithName(base + suffix, font.pointSize());
}

void setFontFamily(AttributedString& s, const std::string& family, double size, bool bold, bool italic,
                   Utf16Range range) {
    if (family.empty() || size <= 0) return;
    setFont(s, fontWithTraits(Font::fontWithName(family, size), bold, italic), range);
}

void setTextColor(AttributedString& s, const Color& color) { setTextColor(s, color, whole(s)); }
void setTextColor(AttributedString& s, const Color& color, Utf16Range range) {
    s.removeAttribute(TextAttribute::ForegroundColor, range);
    s.setForegroundColor(color, range);
}

void setTextIsUnderlined(AttributedString& s, bool underlined) {
    setTextIsUnderlined(s, underlined, whole(s));
}
void setTextIsUnderlined(AttributedString& s, bool underlined, Utf16Range range) {
    setTextUnderlineStyle(s, underlined ? 1 : 0, range);
}

void setTextUnderlineStyle(AttributedString& s, int style, Utf16Range range) {
    s.removeAttribute(TextAttribute::UnderlineStyle, range);
    // Style 0 is written as a value too, rather than leaving the attribute absent.
    s.setUnderlineStyle(static_cast<UnderlineStyle>(style), range);
}

void setTextUnderlineColor(AttributedString& s, const Color& color, Utf16Range range) {
    s.removeAttribute(TextAttribute::UnderlineColor, range);
    TextAttributes a;
    a.underlineColor = color;
    s.addAttributes(a, range);
}

void setTextBold(AttributedString& s, bool bold, Utf16Range range) {
    // Both ends are clamped to the string, so a range reaching past it is cut short and one
    // starting beyond it does nothing.
    const size_t end = std::min(range.end(), s.length());
    size_t index = std::min(range.location, s.length());
    while (index < end) {
        Utf16Range run;
        const TextAttributes& a = s.attributesAtIndex(index, &run);
        // Works run by run so that each keeps its own family, size and slant. For range 3 to 10
        // over runs 0 to 5 and 5 to 20, the pieces are 3 to 5 and 5 to 10.
        size_t runEnd = std::min(run.end(), end);
        // Without progress the loop would never end.
        if (runEnd <= index) break;
        // Text with no font attribute is left as it is.
        if (a.font) {
            Font changed = fontWithTraits(*a.font, bold, a.font->isItalic());
            setFont(s, changed, {index, runEnd - index});
        }
        index = runEnd;
    }
}

void setTextAlignment(AttributedString& s, int alignment, double lineSpacing, LineBreakMode mode,
                      double paragraphSpacing) {
    setTextAlignment(s, alignment, lineSpacing, mode, paragraphSpacing, whole(s));
}

void setTextAlignment(AttributedString& s, int alignment, double lineSpacing, LineBreakMode mode,
                      double paragraphSpacing, Utf16Range range) {
    // Starts from a fresh style, so nothing of an earlier paragraph style survives; callers must
    // pass all four settings even to change one.
    ParagraphStyle style;
    style.alignment = textAlignmentFromCoreText(alignment);
    style.lineBreakMode = mode;
    style.lineSpacing = lineSpacing;
    style.paragraphSpacing = paragraphSpacing;
    s.removeAttribute(TextAttribute::ParagraphStyle, range);
    s.setParagraphStyle(style, range);
}

}  // namespace browser::RTAttributedString

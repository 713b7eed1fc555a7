#pragma once
// Constructors and style setters on attributed strings, as the attributed-text label and its users need
// them. A setter without a range works on the whole string; one with a range first removes its attribute
// from the range, then sets the new value there. Ranges count UTF-16 units.
#include <optional>
#include <string>

#include "platform/ui/AttributedString.h"

namespace browser::RTAttributedString {

// The text-layout alignment for a label alignment: left 0 → 0, centre 1 → 2, right 2 → 1, justified 3 → 3,
// anything else → 4 (natural).
int LabelTextAlignmentToCoreText(int labelAlignment);
// The platform alignment for a text-layout alignment value.
platform::TextAlignment textAlignmentFromCoreText(int coreTextAlignment);

std::optional<platform::AttributedString> attributedStringWithString(const std::optional<std::string>& text);
// The size the whole string needs within `size` (the range that fits through fitRange), each side as
// floor(v + 1); zero for an empty string.
platform::Size sizeConstrainedToSize(const platform::AttributedString& s, platform::Size size,
                                     platform::Utf16Range* fitRange = nullptr);

void setFont(platform::AttributedString& s, const platform::Font& font);
void setFont(platform::AttributedString& s, const platform::Font& font, platform::Utf16Range range);
// Nothing for an empty name.
void setFontName(platform::AttributedString& s, const std::string& name, double size);
void setFontName(platform::AttributedString& s, const std::string& name, double size,
                 platform::Utf16Range range);
// A font of the family with the bold and italic traits; nothing for an empty family.
void setFontFamily(platform::AttributedString& s, const std::string& family, double size, bool bold,
                   bool italic, platform::Utf16Range range);
void setTextColor(platform::AttributedString& s, const platform::Color& color);
void setTextColor(platform::AttributedString& s, const platform::Color& color, platform::Utf16Range range);
void setTextIsUnderlined(platform::AttributedString& s, bool underlined);
void setTextIsUnderlined(platform::AttributedString& s, bool underlined, platform::Utf16Range range);
void setTextUnderlineStyle(platform::AttributedString& s, int style, platform::Utf16Range range);
void setTextUnderlineColor(platform::AttributedString& s, const platform::Color& color,
                           platform::Utf16Range range);
// Each font run meeting the range gets its font with the bold trait set or cleared (size kept) on the part
// inside the range.
void setTextBold(platform::AttributedString& s, bool bold, platform::Utf16Range range);
// One paragraph style: the text-layout alignment value, line-break mode, line and paragraph spacing.
void setTextAlignment(platform::AttributedString& s, int coreTextAlignment, double lineSpacing,
                      platform::LineBreakMode lineBreakMode, double paragraphSpacing);
void setTextAlignment(platform::AttributedString& s, int coreTextAlignment, double lineSpacing,
                      platform::LineBreakMode lineBreakMode, double paragraphSpacing,
                      platform::Utf16Range range);

// The font with the traits changed (same family and size).
platform::Font fontWithTraits(const platform::Font& font, bool bold, bool italic);

}  // namespace browser::RTAttributedString

#pragma once
// A string with attributes over ranges of UTF-16 code units: font, colour, underline, kerning, paragraph
// style, placeholder run delegates, links and any named value.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/Utf16.h"
#include "platform/base/Value.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/StringDrawing.h"

namespace platform {

struct ParagraphStyle {
    TextAlignment alignment = TextAlignment::Natural;
    LineBreakMode lineBreakMode = LineBreakMode::WordWrap;
    double lineSpacing = 0;             // extra space between the lines of a paragraph
    double paragraphSpacing = 0;        // after a paragraph
    double paragraphSpacingBefore = 0;  // before a paragraph (not before the first line of a frame)
    double firstLineHeadIndent = 0;
    double headIndent = 0;
    double tailIndent = 0;  // > 0: the line width; <= 0: distance from the trailing edge
    double minimumLineHeight = 0;
    double maximumLineHeight = 0;
    bool operator==(const ParagraphStyle&) const = default;
};

// A placeholder (usually on U+FFFC) that the layout treats as one glyph of its own size. The reference
// is released when the last attributed string or frame holding the delegate goes.
struct RunDelegate {
    double ascent = 0;
    double descent = 0;
    double width = 0;
    std::shared_ptr<void> reference;
};

enum class UnderlineStyle { None = 0, Single = 1, Thick = 2, Double = 9 };

struct TextAttributes {
    std::optional<Font> font;
    std::optional<Color> foregroundColor;
    std::optional<UnderlineStyle> underlineStyle;
    std::optional<Color> underlineColor;
    std::optional<double> kern;
    std::optional<ParagraphStyle> paragraphStyle;
    std::shared_ptr<RunDelegate> runDelegate;
    std::optional<std::string> link;
    std::map<std::string, Value> custom;

    bool operator==(const TextAttributes& o) const;
    // Sets every attribute that `other` has.
    void merge(const TextAttributes& other);
};

enum class TextAttribute {
    Font,
    ForegroundColor,
    UnderlineStyle,
    UnderlineColor,
    Kern,
    ParagraphStyle,
    RunDelegate,
    Link
};

class AttributedString {
public:
    AttributedString() = default;
    explicit AttributedString(const std::string& text, const TextAttributes& attributes = {});

    const std::string& string() const { return text_; }
    size_t length() const { return length_; }

    // The attributes at a UTF-16 index and the range over which they are the same.
    const TextAttributes& attributesAtIndex(size_t index, Utf16Range* effectiveRange = nullptr) const;

    void setAttributes(const TextAttributes& attributes, Utf16Range range);
    void addAttributes(const TextAttributes& attributes, Utf16Range range);
    void removeAttribute(TextAttribute attribute, Utf16Range range);
    void setCustomAttribute(const std::string& name, const Value& value, Utf16Range range);
    void removeCustomAttribute(const std::string& name, Utf16Range range);

    void setFont(const Font& font, Utf16Range range);
    void setForegroundColor(const Color& color, Utf16Range range);
    void setUnderlineStyle(UnderlineStyle style, Utf16Range range);
    void setKern(double kern, Utf16Range range);
    void setParagraphStyle(const ParagraphStyle& style, Utf16Range range);
    void setRunDelegate(std::shared_ptr<RunDelegate> delegate, Utf16Range range);
    void setLink(const std::string& url, Utf16Range range);

    // Replaces a range of characters; inserted text takes the attributes of the first replaced character
    // (or of the character before when the range is empty).
    void replaceCharacters(Utf16Range range, const std::string& text);
    void replaceCharacters(Utf16Range range, const AttributedString& text);
    void appendString(const std::string& text);
    void append(const AttributedString& other);
    void insert(const AttributedString& other, size_t index);
    void deleteCharacters(Utf16Range range);
    AttributedString attributedSubstring(Utf16Range range) const;

    struct Run {
        size_t start;  // UTF-16
        TextAttributes attributes;
    };
    // The attribute runs in order; run i covers [runs[i].start, runs[i + 1].start or length).
    const std::vector<Run>& runs() const { return runs_; }
    Utf16Range rangeOfRun(size_t i) const;

private:
    Utf16Range clamp(Utf16Range r) const;
    // Makes a run start at `index` and returns its position.
    size_t split(size_t index);
    void coalesce();
    template <class F>
    void modify(Utf16Range range, F&& change);

    std::string text_;
    size_t length_ = 0;
    std::vector<Run> runs_;
};

}  // namespace platform

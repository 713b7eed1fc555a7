#pragma once
// A scrolling column of labels, one per line of text, tagged 0…n in order. Its background colour is the
// colour of the line labels; the column itself is not painted with it. The highlighted font and colour
// are kept for subclasses.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Font.h"
#include "vexo/uikit/AbstractLayoutView.h"

namespace vexo {

class UIMultiLabelView : public VLayoutView {
public:
    static std::shared_ptr<UIMultiLabelView> create(const platform::Rect& frame = {}) {
        return make<UIMultiLabelView>(frame);
    }
    // The column's initialisation, then scrolling on.
    void initWithFrame(const platform::Rect& frame) override;

    // Replaces the labels with one label per text.
    void setTexts(const std::vector<std::string>& texts);

    // Stored only: labels made earlier keep their look until the next setTexts.
    const platform::Font& font() const { return _font; }
    void setFont(const platform::Font& font) { _font = font; }
    const platform::Font& highlightedFont() const { return _highlightedFont; }
    void setHighlightedFont(const platform::Font& font) { _highlightedFont = font; }
    const platform::Color& textColor() const { return _textColor; }
    void setTextColor(const platform::Color& color) { _textColor = color; }
    const platform::Color& highlightedTextColor() const { return _highlightedTextColor; }
    void setHighlightedTextColor(const platform::Color& color) { _highlightedTextColor = color; }
    const std::optional<platform::Color>& backgroundColor() const { return _backgroundColor; }
    void setBackgroundColor(std::optional<platform::Color> color) override { _backgroundColor = color; }

private:
    platform::Font _font = platform::Font::systemFontOfSize(17);
    platform::Font _highlightedFont = platform::Font::systemFontOfSize(17);
    platform::Color _textColor = platform::Color::blackColor();
    platform::Color _highlightedTextColor = platform::Color::blackColor();
    std::optional<platform::Color> _backgroundColor;
};

}  // namespace vexo

#pragma once
// The kit's button in six looks (schemas): background pictures per state with stretch caps, title colours,
// and an underlined-link look that draws its title itself.
#include <memory>
#include <string>

#include "platform/ui/Button.h"

namespace browser {

enum LMButtonSchema {
    LMBUTTON_SCHEMA_WHITE = 0,
    LMBUTTON_SCHEMA_BLUE = 1,
    LMBUTTON_SCHEMA_BACK = 2,
    LMBUTTON_SCHEMA_UNDERLINE = 3,
    LMBUTTON_SCHEMA_BAR = 4,
    LMBUTTON_SCHEMA_LIGHTBLUE = 5,
};

class LMButton : public platform::Button {
public:
    // A button of the schema with a zero frame. A schema outside 0…5 is a caller error: a debug build
    // stops, a release build gives a plain button.
    static std::shared_ptr<LMButton> buttonWithSchema(int schema);
    // A bar-schema button of the size at the origin, bold 15-point title, kept off the left, top and bottom
    // edges when its superview resizes; the tag is set when not 0.
    static std::shared_ptr<LMButton> CustomLMbuttonWithTitle(const std::string& title, long tag,
                                                             platform::Size size);

    int schema() const { return _type; }
    // Draws the text underlined and centred in the bounds in the colour (nothing for an empty text).
    void drawTextWithUnderline(const std::string& text, const platform::Color& color);

    void drawRect(const platform::Rect& rect) override;
    void setHighlighted(bool highlighted) override;
    void layoutSubviews() override;
    // The title label fitted; width = label width + 30 (back schema) or + 28; height at least the
    // label's bottom; origin kept.
    void sizeToFit();

private:
    void applySchema(int schema);
    int _type = 0;
};

}  // namespace browser

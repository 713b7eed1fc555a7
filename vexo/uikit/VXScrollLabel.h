#pragma once
// A one-line label inside a scroll view without indicators: a text wider than the view can be scrolled
// sideways.
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/Font.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/StringDrawing.h"

namespace platform {
class Label;
}

namespace vexo {

class VXScrollLabel : public platform::ScrollView {
public:
    static std::shared_ptr<VXScrollLabel> create(const platform::Rect& frame = {}) {
        return make<VXScrollLabel>(frame);
    }
    void initWithFrame(const platform::Rect& frame) override;

    void setBackgroundColor(std::optional<platform::Color> color) override;
    void setFont(const platform::Font& font);
    void setTextColor(const platform::Color& color);
    void setTextAlignment(platform::TextAlignment alignment);
    // Sizes the label to the text, at least as wide as the view, and makes that the content size.
    void setText(const std::string& text);
    std::string text() const;
    const std::shared_ptr<platform::Label>& label() const { return _label; }

private:
    std::shared_ptr<platform::Label> _label;
};

}  // namespace vexo

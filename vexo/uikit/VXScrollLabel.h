#pragma once
// A one-line label in a scroll view: a text shorter than the view fills it (so the alignment applies
// across the view), a longer one makes the content wider and the user scrolls it by hand.
#include <memory>
#include <optional>
#include <string>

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

    const std::shared_ptr<platform::Label>& label() const { return _label; }
    const std::string& text() const;
    void setText(const std::string& text);
    const platform::Font& font() const;
    void setFont(const platform::Font& font);
    const platform::Color& textColor() const;
    void setTextColor(const platform::Color& color);
    platform::TextAlignment textAlignment() const;
    void setTextAlignment(platform::TextAlignment alignment);
    // On the scroll view and on the label.
    void setBackgroundColor(std::optional<platform::Color> color) override;

    void layoutSubviews() override;

private:
    std::shared_ptr<platform::Label> _label;
};

}  // namespace vexo

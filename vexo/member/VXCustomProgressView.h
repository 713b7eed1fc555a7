#pragma once
// A bar filled to a fraction of its width in a colour, with a centred caption over the whole view.
#include <memory>
#include <string>

#include "platform/ui/Color.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

namespace vexo {

class VXCustomProgressView : public platform::View {
public:
    static std::shared_ptr<VXCustomProgressView> create(const platform::Rect& frame, float value,
                                                        const std::string& text, const platform::Color& color,
                                                        const platform::Color& backgroundColor, long tag);
    float value() const { return _value; }
    void setValue(float v);
    const platform::Color& color() const { return _color; }
    void setColor(const platform::Color& c);
    const std::shared_ptr<platform::Label>& label() const { return _label; }
    void setLabel(std::shared_ptr<platform::Label> l) { _label = std::move(l); }

    void layoutSubviews() override;
    void drawRect(const platform::Rect& rect) override;

private:
    float _value = 0;
    platform::Color _color;
    std::shared_ptr<platform::Label> _label;
};

}  // namespace vexo

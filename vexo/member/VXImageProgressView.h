#pragma once
// A bar filled to a share of its width in a colour (drawn even at 0, leaving the stroke's edge), with a
// centred caption over the whole view; the view's background is the empty colour.
#include <memory>
#include <string>

#include "platform/ui/Color.h"
#include "platform/ui/View.h"

namespace platform {
class Label;
}

namespace vexo {

class VXImageProgressView : public platform::View {
public:
    static std::shared_ptr<VXImageProgressView> create(const platform::Rect& frame, float value,
                                                       const std::string& text, const platform::Color& color,
                                                       const platform::Color& backgroundColor, unsigned tag);
    float value() const { return _value; }
    void setValue(float value);
    const platform::Color& color() const { return _color; }
    void setColor(const platform::Color& color);
    const std::shared_ptr<platform::Label>& label() const { return _label; }

    void layoutSubviews() override;
    void drawRect(const platform::Rect& rect) override;

private:
    float _value = 0;
    std::shared_ptr<platform::Label> _label;
    platform::Color _color;
};

// A thin strip holding a coloured progress bar that fills it.
class VXAddCloudStatusView : public platform::View {
public:
    static std::shared_ptr<VXAddCloudStatusView> create(const platform::Rect& frame) {
        return make<VXAddCloudStatusView>(frame);
    }
    void initWithFrame(const platform::Rect& frame) override;
    const std::shared_ptr<platform::View>& progress() const { return _progress; }
    void drawRect(const platform::Rect&) override {}

private:
    std::shared_ptr<platform::View> _progress;
};

}  // namespace vexo

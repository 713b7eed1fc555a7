#pragma once
// A button that stacks its image above its centred title. Padding counts only when the button measures
// itself; the layout places the image at the top and the title `spacing` below it.
#include <memory>

#include "platform/ui/Button.h"

namespace vexo {

class VXHButton : public platform::Button {
public:
    // Padding 5 on every side, centred title, touch highlight, no clipping, spacing 3.
    static std::shared_ptr<VXHButton> create();
    // The same button whatever the type asked for.
    static std::shared_ptr<VXHButton> buttonWithType(platform::ButtonType /*type*/) { return create(); }

    platform::EdgeInsets padding() const { return _padding; }
    void setPadding(const platform::EdgeInsets& padding) { _padding = padding; }
    double spacing() const { return _spacing; }
    void setSpacing(double spacing) { _spacing = spacing; }

    void layoutSubviews() override;
    // The proposed size is ignored: image width + horizontal padding, and the stacked height.
    platform::Size sizeThatFits(platform::Size size) const override;

private:
    platform::EdgeInsets _padding;
    double _spacing = 0;
};

}  // namespace vexo

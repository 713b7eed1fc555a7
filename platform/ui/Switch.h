#pragma once
// An on/off switch: a tap toggles it and sends value-changed.
#include <optional>

#include "platform/ui/Control.h"

namespace platform {

class Switch : public Control {
public:
    static std::shared_ptr<Switch> create(const Rect& frame = {}) { return make<Switch>(frame); }
    void initWithFrame(const Rect& frame) override;
    bool isOn() const { return on_; }
    // Programmatic changes send no event.
    void setOn(bool on, bool animated = false);
    const std::optional<Color>& onTintColor() const { return onTint_; }
    void setOnTintColor(std::optional<Color> c) {
        onTint_ = std::move(c);
        setNeedsDisplay();
    }
    // The platform's switches keep their size.
    void setFrame(const Rect& frame) override;
    Size sizeThatFits(Size) const override { return {79, 27}; }
    void drawRect(const Rect& rect) override;
    void endTrackingWithTouch(Touch* touch, Event* event) override;

private:
    bool on_ = false;
    std::optional<Color> onTint_;
};

}  // namespace platform

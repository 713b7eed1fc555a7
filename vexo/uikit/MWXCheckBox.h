#pragma once
// A check box drawn by code: a white box with an outline and, when checked, a check mark. Each touch that
// begins flips it, sends value-changed and redraws; the setters only store.
#include <memory>

#include "platform/ui/Control.h"

namespace vexo {

class MWXCheckBox : public platform::Control {
public:
    static std::shared_ptr<MWXCheckBox> create(const platform::Rect& frame = {}) {
        return make<MWXCheckBox>(frame);
    }
    void initWithFrame(const platform::Rect& frame) override;

    bool checked() const { return _checked; }
    void setChecked(bool checked) { _checked = checked; }
    double lineWidth() const { return _lineWidth; }
    void setLineWidth(double width) { _lineWidth = width; }
    double checkWidth() const { return _checkWidth; }
    void setCheckWidth(double width) { _checkWidth = width; }
    const platform::Color& checkColor() const { return _checkColor; }
    void setCheckColor(const platform::Color& color) { _checkColor = color; }
    const platform::Color& boxColor() const { return _boxColor; }
    void setBoxColor(const platform::Color& color) { _boxColor = color; }

    void drawRect(const platform::Rect& rect) override;
    bool beginTrackingWithTouch(platform::Touch& touch, platform::Event* event) override;
    bool continueTrackingWithTouch(platform::Touch& touch, platform::Event* event) override;

private:
    bool _checked = false;
    double _lineWidth = 2;
    double _checkWidth = 4;
    platform::Color _checkColor = platform::Color::blackColor();
    platform::Color _boxColor = platform::Color::blackColor();
};

}  // namespace vexo

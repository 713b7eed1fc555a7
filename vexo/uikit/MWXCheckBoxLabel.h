#pragma once
// A check box with a bold text label beside it. Layout puts both at fixed places (box at (3, 30), 25 × 25;
// label at (31, 30), 25 high) whatever the view's own frame, as the alerts that carry it expect.
#include <memory>

#include "platform/ui/Control.h"
#include "platform/ui/View.h"

namespace platform {
class Label;
}

namespace vexo {

class MWXCheckBox;

class MWXCheckBoxLabel : public platform::View {
public:
    static std::shared_ptr<MWXCheckBoxLabel> create(const platform::Rect& frame = {}) {
        return make<MWXCheckBoxLabel>(frame);
    }
    void initWithFrame(const platform::Rect& frame) override;

    const std::shared_ptr<MWXCheckBox>& checkbox() const { return _checkbox; }
    void setCheckbox(std::shared_ptr<MWXCheckBox> checkbox) { _checkbox = std::move(checkbox); }
    const std::shared_ptr<platform::Label>& textLabel() const { return _textLabel; }
    void setTextLabel(std::shared_ptr<platform::Label> label) { _textLabel = std::move(label); }

    // Forwarded to the check box.
    void addTarget(const void* target, platform::Control::Action action, unsigned controlEvents);

    void layoutSubviews() override;

private:
    std::shared_ptr<MWXCheckBox> _checkbox;
    std::shared_ptr<platform::Label> _textLabel;
};

}  // namespace vexo

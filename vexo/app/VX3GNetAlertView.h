#pragma once
// The cellular warning panel: a title bar, the question, a warning, a check box "do not show again" and
// the allow and refuse buttons, turned with the device's orientation. show() puts it on the key window
// above everything else; hide() takes it off and answers whether the box is ticked.
#include <functional>
#include <memory>

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

namespace vexo {

class VX3GNetAlertView : public platform::ImageView {
public:
    static std::shared_ptr<VX3GNetAlertView> create(const platform::Rect& frame) {
        return make<VX3GNetAlertView>(frame);
    }
    ~VX3GNetAlertView() override;
    void initWithFrame(const platform::Rect& frame) override;

    void addUseTarget(std::function<void()> action);
    void addnoUseTarget(std::function<void()> action);
    void show();
    bool hide();
    void btnCheckClicked();
    void deviceOrientationDidChange();
    void setTransformForCurrentOrientation(bool animated);
    void layoutSubviews() override;

    bool isChecked() const { return !unSelected; }
    std::shared_ptr<platform::Button> checkButton() const { return checkBtn; }
    std::shared_ptr<platform::Button> useButton() const { return use3G; }
    std::shared_ptr<platform::Button> notUseButton() const { return notUse; }
    std::shared_ptr<platform::Label> titleLabel() const { return labelTitle; }

private:
    std::shared_ptr<platform::ImageView> topView, alertComma, bgImageView;
    std::shared_ptr<platform::Label> labelTitle, labelQuestion, labelAlert, labelDesc, labelCheckbox;
    std::shared_ptr<platform::Button> checkBtn, use3G, notUse;
    platform::AffineTransform rotationTransform;
    bool unSelected = true;
    platform::NotificationCenter::Token _orientationToken = 0;
};

}  // namespace vexo

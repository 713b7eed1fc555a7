#pragma once
// A button that swaps between two images on each tap (state 1 the normal image, 2 the switched one) and
// then tells its one target. Setting the state in code tells no one.
#include <functional>
#include <memory>

#include "platform/ui/Button.h"

namespace vexo {

class VXSwitchImageButton : public platform::Button {
public:
    using Selector = std::function<void(VXSwitchImageButton& sender)>;

    // Both images stored, the normal one shown, sized to fit; the state stays 0 until the first change.
    static std::shared_ptr<VXSwitchImageButton> switchImageButtonWithNormalImage(
        std::shared_ptr<platform::Image> normalImage, std::shared_ptr<platform::Image> switchImage);

    // Keeps one target (not retained) and its action, replacing any earlier pair, and has the button's
    // own tap handler run for the events. An empty action is a target that does not answer it.
    void addTarget(std::weak_ptr<void> target, Selector sel, unsigned controlEvents);
    // The tap: swaps the image and tells the target when it is alive and has an action.
    void action();

    int switchState() const { return _switchState; }
    // 1 shows the normal image, any other value the switched one; nobody is told.
    void setSwitchState(int state);
    const std::shared_ptr<platform::Image>& normalImage() const { return _normalImage; }
    void setNormalImage(std::shared_ptr<platform::Image> image) { _normalImage = std::move(image); }
    const std::shared_ptr<platform::Image>& switchImage() const { return _switchImage; }
    void setSwitchImage(std::shared_ptr<platform::Image> image) { _switchImage = std::move(image); }

private:
    std::shared_ptr<platform::Image> _normalImage;
    std::shared_ptr<platform::Image> _switchImage;
    int _switchState = 0;
    std::weak_ptr<void> _target;
    Selector _sel;
};

}  // namespace vexo

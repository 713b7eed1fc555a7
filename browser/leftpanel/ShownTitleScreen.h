#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/ui/NavigationController.h"

namespace platform {
class Label;
class ViewController;
}  // namespace platform

namespace browser {

// A left-panel screen that sets its title label only once its navigation controller has shown it:
// on load the screen becomes the navigation controller's delegate; when the controller reports the
// screen shown, the label made by `makeTitle` becomes the title view and the screen stops being the
// delegate. A screen whose `makeTitle` answers null keeps its title view.
class ShownTitleScreen : public platform::NavigationControllerDelegate {
public:
    void navigationControllerDidShowViewController(platform::NavigationController& navigation,
                                                   platform::ViewController& shown, bool animated) override;

    // The panel's title label, `width` x 44: clear background, black centred text; `fontSize` 0 keeps the
    // label's own font.
    static std::shared_ptr<platform::Label> makeTitleLabel(const std::string& text, double fontSize,
                                                           double width = 100);

protected:
    // Called from the screen's viewDidLoad.
    void setTitleWhenShown(platform::ViewController& screen,
                           std::function<std::shared_ptr<platform::Label>()> makeTitle);

private:
    platform::ViewController* _titledScreen = nullptr;
    std::function<std::shared_ptr<platform::Label>()> _makeTitle;
};

}  // namespace browser

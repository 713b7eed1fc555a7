/*
 * Builds a screen, wraps it in a navigation controller with its own back button and presents that
 * controller modally. The button's action leads back to the screen through VXScreenBars.
 */
#include "vexo/uikit/UIViewControllerAdditions.h"

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "vexo/foundation/VXText.h"
#include "vexo/uikit/VXBarButton.h"
#include "vexo/uikit/VXScreenBars.h"

namespace vexo::UIViewControllerAdditions {

std::shared_ptr<platform::ViewController> presentModalViewControllerWithClass(
    platform::ViewController& presenter, const Factory& factory) {
    auto screen = factory ? factory() : nullptr;
    // An empty factory and one that returns null both end here, before anything is presented.
    if (!screen) return nullptr;
    auto navigation = platform::NavigationController::create(screen);
    auto button = VXBackButton::create();
    button->setTitle(VXText::back(), platform::ControlStateNormal);
    // The screen holds this action through its navigation item and button, so a strong capture
    // would make it keep itself alive.
    std::weak_ptr<platform::ViewController> weak = screen;
    button->addTarget(
        screen.get(),
        [weak](platform::Control&, platform::Event*) {
            if (auto target = weak.lock()) VXScreenBars::back(*target);
        },
        platform::ControlEventTouchUpInside);
    screen->navigationItem()->setBackBarButtonItem(platform::BarButtonItem::create(button));
    presenter.presentModalViewController(navigation, true);
    return navigation;
}

}  // namespace vexo::UIViewControllerAdditions

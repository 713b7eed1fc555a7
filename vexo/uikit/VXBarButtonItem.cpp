/*
 * Makes a button, connects the action to it and wraps it in a bar button item. The public
 * functions differ only in how they prepare the button; wrap does the rest for them.
 */
#include "vexo/uikit/VXBarButtonItem.h"

#include "platform/ui/BarButtonItem.h"
#include "vexo/uikit/UIControlFactories.h"
#include "vexo/uikit/VXButton.h"

namespace vexo::VXBarButtonItem {

using platform::ControlEventTouchUpInside;
using platform::ControlStateHighlighted;
using platform::ControlStateNormal;

namespace {

// The action is attached to the button, not to the item, so it receives the button as its sender.
// The target is a bare pointer that keeps nothing alive, so an action must hold or check the
// objects it uses.
ItemPtr wrap(const std::shared_ptr<platform::Button>& button, const void* target, Action action) {
    button->addTarget(target, std::move(action), ControlEventTouchUpInside);
    return platform::BarButtonItem::create(button);
}

}  // namespace

ItemPtr barButtonItemWithTitle(const std::string& title, const void* target, Action action) {
    auto button = VXButton::buttonWithTitle(title);
    // The colour is set for both states so that the title stays black while the button is pressed.
    button->setTitleColor(platform::Color::blackColor(), ControlStateNormal);
    button->setTitleColor(platform::Color::blackColor(), ControlStateHighlighted);
    return wrap(button, target, std::move(action));
}

ItemPtr barButtonItemWithImage(ImagePtr image, const void* target, Action action) {
    return wrap(UIControlFactories::buttonWithImage(std::move(image)), target, std::move(action));
}

ItemPtr barButtonItemWithImage(ImagePtr image, ImagePtr highlightedImage, const std::string& text,
                               const void* target, Action action) {
    auto button = VXButton::buttonWithTitle(text);
    // buttonWithTitle has already set its own backgrounds and sized the button. These images
    // replace the backgrounds for the same two states, and no new sizeToFit follows.
    button->setBackgroundImage(std::move(image), ControlStateNormal);
    button->setBackgroundImage(std::move(highlightedImage), ControlStateHighlighted);
    return wrap(button, target, std::move(action));
}

}  // namespace vexo::VXBarButtonItem

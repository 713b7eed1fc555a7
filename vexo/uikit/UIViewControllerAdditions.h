#pragma once
// Presenting a new screen of a given class: made with its plain initialiser, the root of a new navigation
// controller whose back button (titled with the back text) sends the new screen `back`, presented modally.
#include <functional>
#include <memory>

#include "platform/ui/ViewController.h"

namespace vexo::UIViewControllerAdditions {

using Factory = std::function<std::shared_ptr<platform::ViewController>()>;

// Presents the screen the factory makes from `presenter`; returns the navigation controller (null when the
// factory made nothing).
std::shared_ptr<platform::ViewController> presentModalViewControllerWithClass(
    platform::ViewController& presenter, const Factory& factory);

template <class T>
std::shared_ptr<platform::ViewController> presentModalViewControllerWithClass(
    platform::ViewController& presenter) {
    return presentModalViewControllerWithClass(presenter, [] { return platform::ViewController::make<T>(); });
}

}  // namespace vexo::UIViewControllerAdditions

#pragma once
// Bar button items whose custom view is one of the component's buttons; the action runs on touch-up-inside.
#include <functional>
#include <memory>
#include <string>

namespace platform {
class BarButtonItem;
class Control;
class Event;
class Image;
}  // namespace platform

namespace vexo::VXBarButtonItem {

using Action = std::function<void(platform::Control& sender, platform::Event* event)>;
using ItemPtr = std::shared_ptr<platform::BarButtonItem>;
using ImagePtr = std::shared_ptr<platform::Image>;

// A titled VXButton with a black title in the normal and highlighted states.
ItemPtr barButtonItemWithTitle(const std::string& title, const void* target, Action action);
// A button showing the image.
ItemPtr barButtonItemWithImage(ImagePtr image, const void* target, Action action);
// A titled VXButton over the two background images.
ItemPtr barButtonItemWithImage(ImagePtr image, ImagePtr highlightedImage, const std::string& text,
                               const void* target, Action action);

}  // namespace vexo::VXBarButtonItem

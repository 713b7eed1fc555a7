#pragma once
// What the two base screens do to their navigation bar and item: the tiled bar background, the bold
// white title label, and the bar buttons that go into the item.
#include <memory>
#include <string>

#include "platform/ui/Control.h"
#include "platform/ui/Geometry.h"

namespace platform {
class Image;
class NavigationBar;
class ViewController;
}  // namespace platform

namespace vexo::VXScreenBars {

// The screen's navigation bar; null outside a navigation controller.
std::shared_ptr<platform::NavigationBar> navigationBar(const platform::ViewController& screen);
// The component's bar background tiled to the size.
std::shared_ptr<platform::Image> tiledBarBackground(platform::Size size);
// A 24-point bold white label with the title, sized to fit, as the item's title view: only when the title
// is not empty and the item has no title view yet.
void installTitleLabel(platform::ViewController& screen);
// A bar button titled for the normal state with the action on touch-up-inside, as the left or right item.
void setLeftButton(platform::ViewController& screen, const std::string& title, const void* target,
                   platform::Control::Action action);
void setRightButton(platform::ViewController& screen, const std::string& title, const void* target,
                    platform::Control::Action action);
// A back button titled for the normal state that pops the screen, as the left item.
void setBackBarItem(platform::ViewController& screen, const std::string& title);
// Pops the screen's navigation controller, animated (nothing outside one).
void back(platform::ViewController& screen);

}  // namespace vexo::VXScreenBars

#pragma once
// A synthetic touch event: an event holding one touch, stamped now, that can be delivered to views to
// play the touch.
#include <memory>

namespace platform {
class Event;
class Touch;
}  // namespace platform

namespace vexo::UIEventAdditions {

// The event for the touch: its only touch, keyed to the touch's view and window through the event's own
// lookups, with the time in seconds since the reference date (1 January 2001).
std::unique_ptr<platform::Event> initWithTouch(const std::shared_ptr<platform::Touch>& touch);

}  // namespace vexo::UIEventAdditions

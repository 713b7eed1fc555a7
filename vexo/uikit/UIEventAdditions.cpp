#include "vexo/uikit/UIEventAdditions.h"

#include "platform/foundation/WallClock.h"
#include "platform/ui/Touch.h"

namespace vexo::UIEventAdditions {

namespace {
// Seconds from 1970 to the reference date of event times.
constexpr double kReferenceDateOffset = 978307200;
}  // namespace

std::unique_ptr<platform::Event> initWithTouch(const std::shared_ptr<platform::Touch>& touch) {
    auto event = std::make_unique<platform::Event>();
    if (touch) event->setTouches({touch});
    event->setTimestamp(platform::WallClock::now().timeIntervalSince1970() - kReferenceDateOffset);
    return event;
}

}  // namespace vexo::UIEventAdditions

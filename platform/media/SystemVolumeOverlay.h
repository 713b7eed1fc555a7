#pragma once
// The volume buttons and the system's volume overlay: a press moves the output volume a sixteenth up or
// down, and the key window then shows the overlay (a dark square with the level) for a second, unless a
// volume view is in a window.
#include <memory>

namespace platform {

class View;

class SystemVolumeOverlay {
public:
    static constexpr float kStep = 1.0f / 16;
    static constexpr double kShownSeconds = 1.0;

    static void volumeButtonPressed(bool up);
    // The overlay on screen now, if any.
    static std::shared_ptr<View> shownOverlay();
};

}  // namespace platform

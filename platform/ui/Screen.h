#pragma once
// The virtual screen: bounds in points (portrait, as the platform reports them whatever the orientation),
// scale, and external screens.
#include <memory>
#include <vector>

#include "platform/ui/Geometry.h"

namespace platform {

// Posted on connectExternalScreen / disconnectExternalScreen with the screen as the object.
inline constexpr const char* ScreenDidConnectNotification = "UIScreenDidConnectNotification";
inline constexpr const char* ScreenDidDisconnectNotification = "UIScreenDidDisconnectNotification";

class Screen {
public:
    static std::shared_ptr<Screen> mainScreen();
    // The main screen first, then any external screens.
    static std::vector<std::shared_ptr<Screen>> screens();
    static void connectExternalScreen(std::shared_ptr<Screen> screen);
    static void disconnectExternalScreen(const std::shared_ptr<Screen>& screen);

    explicit Screen(Size size = {768, 1024}, double scale = 1.0) : size_(size), scale_(scale) {}

    Rect bounds() const { return {0, 0, size_.width, size_.height}; }
    // The bounds less the status bar (20 points at the top) when it is shown.
    Rect applicationFrame() const;
    double scale() const { return scale_; }
    // The current mode's size in pixels.
    Size pixelSize() const { return {size_.width * scale_, size_.height * scale_}; }
    void setSize(Size size) { size_ = size; }
    void setScale(double scale) { scale_ = scale > 0 ? scale : 1; }

private:
    Size size_;
    double scale_;
};

}  // namespace platform

#pragma once
// Spinning busy indicators any view can show over itself: a plain indicator, one with a white text under
// it (tag 100500) that turns with the interface, or a dark square panel (tag 10999) holding both.
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Geometry.h"

namespace platform {
class View;
}

namespace browser::BusyBee {

inline constexpr long kLabelTag = 100500;
inline constexpr long kBackgroundPanelTag = 10999;

// A grey indicator with that frame, on a clear background, spinning.
void showBusyBee(platform::View& view, const platform::Rect& rect);
void showBusyBee(platform::View& view, const platform::Rect& rect, platform::ActivityIndicatorViewStyle style,
                 const std::optional<std::string>& label = std::nullopt);
// The square of that side centred in the view's frame size.
void showBusyBeeAtCenter(platform::View& view, double size);
void showBusyBeeAtCenter(platform::View& view, double size, platform::ActivityIndicatorViewStyle style,
                         const std::optional<std::string>& label = std::nullopt);
// The square of that side around the view's centre point (in its superview).
platform::Rect BusyBeeAtCenter(const platform::View& view, double size);
// A dark panel of five times the size, centred, with a large white indicator and the text.
void showBusyBeeWithBGViewAtCenter(platform::View& view, double size,
                                   const std::optional<std::string>& label = std::nullopt);
void centerBusyBee(platform::View& view);
// Removes the view's indicators, and the orientation observation their texts added.
void removeBusyBee(platform::View& view);
void removeBusyBeeWithBGView(platform::View& view);
// Turns every text of a busy indicator with the interface.
void adjustLableSize(platform::View& view);
// The rotation of the status-bar orientation: portrait 0, upside down π, landscape right π/2, left −π/2.
void transformAlert(platform::View& view);

}  // namespace browser::BusyBee

namespace browser {

// A spinning grey indicator for the reader's views.
class ReaderIndicatorView {
public:
    static std::shared_ptr<platform::ActivityIndicatorView> indicatorViewAtRect(const platform::Rect& rect);
};

}  // namespace browser

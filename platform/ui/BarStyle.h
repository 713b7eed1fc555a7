#pragma once
// The looks shared by the bars (navigation bar, toolbar, search bar).
#include <optional>

#include "platform/ui/Color.h"

namespace platform {

enum class BarStyle { Default = 0, Black = 1, BlackTranslucent = 2 };
inline constexpr BarStyle BarStyleBlackOpaque = BarStyle::Black;
enum class BarMetrics { Default = 0, LandscapePhone = 1 };

// The background colour of a navigation bar or toolbar: the tint, else the style's own colour; a
// translucent bar lets at least 30% of what is behind it show through.
Color barBackgroundColor(BarStyle style, const std::optional<Color>& tint, bool translucent);

}  // namespace platform

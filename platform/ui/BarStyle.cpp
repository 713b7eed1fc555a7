/*
 * Picks a bar's fill from its tint or style, capping alpha at 0.7 for translucent bars: 1 becomes
 * 0.7, 0.5 stays.
 */
#include "platform/ui/BarStyle.h"

#include <algorithm>

namespace platform {

Color barBackgroundColor(BarStyle style, const std::optional<Color>& tint, bool translucent) {
    Color base =
        tint ? *tint : (style == BarStyle::Default ? Color::rgb255(109, 132, 162) : Color::blackColor());
    if (translucent || style == BarStyle::BlackTranslucent)
        base = Color(base.red(), base.green(), base.blue(), std::min(base.alpha(), 0.7));
    return base;
}

}  // namespace platform

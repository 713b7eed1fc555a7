#pragma once
// Frames of a bar button item or a view in another view's coordinates, for anchoring popovers.
#include <memory>

#include "platform/ui/Geometry.h"

namespace platform {
class BarButtonItem;
class View;
}  // namespace platform

namespace browser::PVPopover {

// The frame of the view the bar shows for the item (its custom view, or the bar's own button when it has
// none) in `view`'s coordinates; zero when the item is on no bar.
platform::Rect frameInView(const platform::BarButtonItem& item, const platform::View* view);
// The view that holds the item's view on its bar; null when the item is on no bar.
std::shared_ptr<platform::View> superview(const platform::BarButtonItem& item);
// The view's frame converted from its superview to `view`; its own frame without a superview.
platform::Rect frameInView(const platform::View& subview, const platform::View* view);

}  // namespace browser::PVPopover

/*
 * Converts touch positions from window coordinates into those of a view, and picks an event's
 * touches by view or window.
 */
#include "platform/ui/Touch.h"

#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace platform {

Point Touch::locationInView(const View* view) const {
    if (!view) return location_;
    // Holding the window keeps it alive during the conversion. If it is gone, the null passed on
    // makes the point count as root coordinates.
    auto w = window_.lock();
    return view->convertPointFromView(location_, w.get());
}

Point Touch::previousLocationInView(const View* view) const {
    if (!view) return previous_;
    auto w = window_.lock();
    return view->convertPointFromView(previous_, w.get());
}

TouchSet Event::touchesForView(const View* view) const {
    TouchSet out;
    for (const auto& t : touches_)
        if (t->view().get() == view) out.push_back(t);
    return out;
}

TouchSet Event::touchesForWindow(const Window* window) const {
    TouchSet out;
    for (const auto& t : touches_)
        if (t->window().get() == window) out.push_back(t);
    return out;
}

}  // namespace platform

/*
 * Hit testing for the popover's background: a touch landing on it is looked up again from the
 * superview to find a pass-through view.
 */
#include "browser/popover/PVTouchableView.h"

namespace browser {

using namespace platform;

bool PVTouchableView::isPassthroughView(const View* view) const {
    for (const View* v = view; v; v = v->superview().get())
        for (const auto& pass : passthroughViews_)
            if (pass.get() == v) return true;
    return false;
}

std::shared_ptr<View> PVTouchableView::hitTest(Point p, Event* event) {
    if (testHits_) return nullptr;
    if (touchForwardingDisabled_) return sharedView();
    auto hit = View::hitTest(p, event);
    if (hit.get() != this) return hit;
    // The touch lands on the background: find what lies beneath it.
    auto super = superview();
    if (!super) return hit;
    // The superview's search can reach this view again; while the flag is set, hitTest answers
    // null, so the search passes on to other views instead of recursing.
    testHits_ = true;
    auto below = super->hitTest(convertPointToView(p, super.get()), event);
    testHits_ = false;
    if (below && isPassthroughView(below.get())) return below;
    return hit;
}

void PVTouchableView::touchesBegan(const TouchSet&, Event*) {
    if (auto d = delegate()) d->viewWasTouched(*this);
}

}  // namespace browser

/*
 * Widens a view's touch area to its subviews: a point outside its bounds counts when a subview
 * claims it after conversion to that subview's coordinates.
 */
#include "browser/qrcode/OverhangView.h"

namespace browser {

bool OverhangView::pointInside(platform::Point p, platform::Event* event) const {
    if (View::pointInside(p, event)) return true;
    for (const std::shared_ptr<platform::View>& subview : subviews())
        if (subview->hitTest(convertPointToView(p, subview.get()), event)) return true;
    return false;
}

}  // namespace browser

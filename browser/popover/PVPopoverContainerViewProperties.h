#pragma once
// The look of a popover bubble: picture names, the borders of the background picture, its stretch caps,
// the arrow's least distance from the bubble's ends, the content's extra insets and two flags. A new record
// is all zeros, NO and no names.
#include <string>

namespace browser {

struct PVPopoverContainerViewProperties {
    std::string bgImageName;
    std::string upArrowImageName, downArrowImageName, leftArrowImageName, rightArrowImageName;
    double leftBgMargin = 0, rightBgMargin = 0, topBgMargin = 0, bottomBgMargin = 0;
    int topBgCapSize = 0, leftBgCapSize = 0;
    double arrowMargin = 0;
    double leftContentMargin = 0, rightContentMargin = 0, topContentMargin = 0, bottomContentMargin = 0;
    // The controller extends the content (a navigation controller's bar) before showing it.
    bool allowCustomization = false;
    // The bubble does not clip its subviews.
    bool notClipToBounds = false;
};

}  // namespace browser

#pragma once
// One browsing mode's list in the strip: its tabs in strip order, its selected tab, and the strip's scroll
// state kept for the mode while the other mode is shown.
#include <memory>
#include <vector>

#include "platform/ui/Geometry.h"

namespace browser {

class LMTabItem;

struct ContainerDataInternal {
    std::vector<std::shared_ptr<LMTabItem>> tabItems;
    platform::Point contentOffset;
    platform::Size contentSize;
    platform::Rect scrollViewFrame;
    platform::Rect addButtonFrame;
    std::shared_ptr<LMTabItem> selectedItem;
};

}  // namespace browser

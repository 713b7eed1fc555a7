#include "browser/popover/PVPopoverCategories.h"

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/View.h"

namespace browser::PVPopover {

using namespace platform;

namespace {
// What the bar shows for the item: its custom view, else the button the bar made for it. No custom view
// is ever put on the item, so the bar keeps its own button.
std::shared_ptr<View> shownView(const BarButtonItem& item) {
    if (item.customView() && item.customView()->superview()) return item.customView();
    return item.view();
}
}  // namespace

Rect frameInView(const BarButtonItem& item, const View* view) {
    auto shown = shownView(item);
    auto bar = shown ? shown->superview() : nullptr;
    if (!bar) return Rect();
    return bar->convertRectToView(shown->frame(), view);
}

std::shared_ptr<View> superview(const BarButtonItem& item) {
    auto shown = shownView(item);
    return shown ? shown->superview() : nullptr;
}

Rect frameInView(const View& subview, const View* view) {
    auto super = subview.superview();
    if (!super) return subview.frame();
    return super->convertRectToView(subview.frame(), view);
}

}  // namespace browser::PVPopover

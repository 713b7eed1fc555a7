#pragma once
// The phone's bars: the star, a 6-point space, the address field, the search bar and the account button in
// the navigation bar; the search and enter-URL bars show only their control and a cancel item. It also
// makes the bottom tool bar (back, forward, more, home) and the five titled buttons of the more panel.
#include "vexo/browser/VXIEToolBarItem.h"

namespace vexo {

class VXIEToolBarItem_iPhone : public VXIEToolBarItem {
public:
    static std::shared_ptr<VXIEToolBarItem_iPhone> create(
        const std::shared_ptr<platform::ViewController>& controller) {
        return createFor<VXIEToolBarItem_iPhone>(controller);
    }
    void setupSearchTypeNaviBarWithOrientation(int orientation) override;
    void setupEnterURLTypeNaviBarWithOrientation(int orientation) override;
    std::vector<ItemPtr> navibarItemsWithOrientation(int orientation) override;
    std::vector<std::shared_ptr<platform::View>> moreButtonItems() override;
    // The bottom tool bar's items, spaced evenly.
    std::vector<ItemPtr> toolbarItems();
    // A new star item (tag 4) on every call.
    ItemPtr bookmarksBarButtonItem();
    platform::Rect addressTextFieldFrameWithNaviBarType(VXNaviBarType type, int orientation) override;
    platform::Rect searchBarFrameWithNaviBarType(VXNaviBarType type, int orientation) override;

private:
    void showOnly(ItemPtr item);
};

}  // namespace vexo

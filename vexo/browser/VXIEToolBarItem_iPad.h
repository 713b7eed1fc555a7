#pragma once
// The tablet's bar: five 38-point buttons (back, forward, home, bookmarks, action), the address field, the
// search bar and the account button; in the search and enter-URL bars the items stay and the address field
// and the search bar change widths. Its more panel starts with the fold switch.
#include "vexo/browser/VXIEToolBarItem.h"

namespace vexo {

class VXIEToolBarItem_iPad : public VXIEToolBarItem {
public:
    static std::shared_ptr<VXIEToolBarItem_iPad> create(
        const std::shared_ptr<platform::ViewController>& controller) {
        return createFor<VXIEToolBarItem_iPad>(controller);
    }
    void setupSearchTypeNaviBarWithOrientation(int orientation) override;
    void setupEnterURLTypeNaviBarWithOrientation(int orientation) override;
    std::vector<ItemPtr> navibarItemsWithOrientation(int orientation) override;
    std::vector<std::shared_ptr<platform::View>> moreButtonItems() override;
    platform::Rect addressTextFieldFrameWithNaviBarType(VXNaviBarType type, int orientation) override;
    platform::Rect searchBarFrameWithNaviBarType(VXNaviBarType type, int orientation) override;

private:
    void resizeFields(VXNaviBarType type, int orientation);
    std::vector<ItemPtr> _navigationButtonItems;
};

}  // namespace vexo

/*
 * Supplies the tablet's choices to the shared tool bar logic in the base class: which items go in,
 * how wide the two fields are and which buttons the more panel holds. The item list is assembled
 * for the normal bar. Switching to search or URL entry keeps that list and runs through
 * resizeFields, which asks for both field items again under the new type. The two frame overrides
 * hold the width rule, in which search swaps the widths of the address field and the search bar.
 * Taps travel by tag to buttonActions.
 */
#include "vexo/browser/VXIEToolBarItem_iPad.h"

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/Toolbar.h"
#include "vexo/browser/SSAddressTextField.h"
#include "vexo/foundation/VXText.h"
#include "vexo/uikit/VXImage.h"
#include "vexo/uikit/VXLayout.h"
#include "vexo/uikit/VXSwitchImageButton.h"

namespace vexo {

namespace {

std::shared_ptr<platform::Image> packaged(const char* file) {
    return platform::Image::imageNamed(std::string(VXImage::kNamedImageFolder) + "/" + file);
}

// One image serves both states, so a pressed button shows the same picture as an idle one.
VXButtonDescription imageButton(long tag, const char* file) {
    auto image = packaged(file);
    return {{DictKeyTag, tag}, {DictKeyImage, image}, {DictKeyHighlightedImage, image}};
}

VXButtonDescription titledButton(long tag, const char* key, std::shared_ptr<platform::Image> image) {
    return {{DictKeyTag, tag}, {DictKeyImage, image}, {DictKeyTitle, VXText::localString(key)}};
}

}  // namespace

std::vector<VXIEToolBarItem::ItemPtr> VXIEToolBarItem_iPad::navibarItemsWithOrientation(int orientation) {
    // The five buttons are built on the first call and kept, so later layouts reuse the same
    // items, along with any state set on them. Kind 2 without the flag gives five image buttons
    // and no spaces between them.
    if (_navigationButtonItems.empty())
        _navigationButtonItems = barButtonItemsWithArray(
            {imageButton(kTagBack, "webBackTablet.png"), imageButton(kTagForward, "webForwardTablet.png"),
             imageButton(kTagHome, "webHomeTablet.png"), imageButton(kTagBookmarks, "webBookmark.png"),
             imageButton(kTagAction, "webActionTablet.png")},
            2, false);
    std::vector<ItemPtr> items;
    for (const auto& item : _navigationButtonItems) {
        if (const auto& view = item->customView()) {
            platform::Rect frame = view->frame();
            // The width is set again on every call because the items are reused and their views
            // may have been resized since the last layout.
            frame.size.width = 38;
            view->setFrame(frame);
        }
        items.push_back(item);
    }
    items.push_back(addressTextFieldBarItemWithNaviBarType(kNaviBarNormal, orientation));
    items.push_back(searchBarBarItemWithNaviBarType(kNaviBarNormal, orientation));
    auto vip = vipButtonBarItem();
    // vipButton is asked for after its bar item. Repeating the call at each layout is harmless,
    // because addButtonAction attaches the action once.
    addButtonAction(*vipButton());
    items.push_back(vip);
    return items;
}

void VXIEToolBarItem_iPad::resizeFields(VXNaviBarType type, int orientation) {
    // The returned items are dropped: both are already in the bar, and the calls serve to size
    // their views for the new type. Before the first normal layout there is no tool bar, hence the
    // null test before the layout request.
    addressTextFieldBarItemWithNaviBarType(type, orientation);
    searchBarBarItemWithNaviBarType(type, orientation);
    if (toolbar()) toolbar()->setNeedsLayout();
}

void VXIEToolBarItem_iPad::setupSearchTypeNaviBarWithOrientation(int orientation) {
    resizeFields(kNaviBarSearch, orientation);
}

void VXIEToolBarItem_iPad::setupEnterURLTypeNaviBarWithOrientation(int orientation) {
    resizeFields(kNaviBarEnterURL, orientation);
}

std::vector<std::shared_ptr<platform::View>> VXIEToolBarItem_iPad::moreButtonItems() {
    std::vector<std::shared_ptr<platform::View>> buttons;
    auto fold = VXSwitchImageButton::switchImageButtonWithNormalImage(VXImage::webButtonFold(false),
                                                                      VXImage::webButtonFold(true));
    fold->setTag(kTagMore);
    // The handler holds this object weakly, so a fold button still on screen does not keep it
    // alive, and a tap after it is gone does nothing. weak_from_this needs an object owned by a
    // shared_ptr, as createFor makes it; otherwise the pointer is empty and taps are lost.
    std::weak_ptr<VXIEToolBarItem> weak = weak_from_this();
    fold->addTarget(
        weak,
        [weak](VXSwitchImageButton& sender) {
            if (auto self = weak.lock()) self->buttonActions(sender.tag());
        },
        platform::ControlEventTouchUpInside);
    buttons.push_back(fold);
    for (auto& button : VXButtonsWithArray(
             {titledButton(kTagRefresh, "Refresh", VXImage::webButtonRefreshBig()),
              titledButton(kTagDownloadManager, "DownloadManager", VXImage::browserDownloadButtonImage()),
              titledButton(kTagSetup, "Setup", VXImage::browserSetupImage())}))
        buttons.push_back(button);
    return buttons;
}

platform::Rect VXIEToolBarItem_iPad::addressTextFieldFrameWithNaviBarType(VXNaviBarType type,
                                                                          int orientation) {
    platform::Rect frame = addressTextField() ? addressTextField()->frame() : platform::Rect{};
    // Search gives this field the search bar's usual width, while searchBarFrameWithNaviBarType
    // hands the search bar the address width in return. With widths of 400 and 180, search makes
    // the address field 180 and the search bar 400. URL entry uses the same widths as the normal
    // bar.
    frame.size.width = type == kNaviBarSearch ? VXLayout::webViewSearchBarWidth()
                                              : VXLayout::webViewAddressTextFieldSize(orientation).width;
    return frame;
}

platform::Rect VXIEToolBarItem_iPad::searchBarFrameWithNaviBarType(VXNaviBarType type, int orientation) {
    platform::Rect frame = searchBar() ? searchBar()->frame() : platform::Rect{};
    frame.origin.y = 0;
    frame.size.height = VXLayout::naviBarHeightWithOrientation(orientation);
    frame.size.width = type == kNaviBarSearch ? VXLayout::webViewAddressTextFieldSize(orientation).width
                                              : VXLayout::webViewSearchBarWidth();
    return frame;
}

}  // namespace vexo

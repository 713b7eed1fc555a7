/*
 * Supplies the phone's choices for the navigation bar, the bottom tool bar and the more panel. The
 * normal bar lists all its controls, while search and URL entry go through showOnly, which
 * replaces the tool bar's whole item list. The frame overrides match this: the control in use gets
 * the full field width and the other one shrinks to zero. Every button carries a tag that ends up
 * in buttonActions, so the same tag can be offered in more than one place, as bookmarks is in the
 * bar and the panel.
 */
#include "vexo/browser/VXIEToolBarItem_iPhone.h"

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/Toolbar.h"
#include "vexo/browser/SSAddressTextField.h"
#include "vexo/foundation/VXText.h"
#include "vexo/uikit/UIViewAdditions.h"
#include "vexo/uikit/VXImage.h"
#include "vexo/uikit/VXLayout.h"

namespace vexo {

namespace {

std::shared_ptr<platform::Image> packaged(const char* file) {
    return platform::Image::imageNamed(std::string(VXImage::kNamedImageFolder) + "/" + file);
}

// Fills the background keys as well, since toolbarItems asks for kind 3, buttons with backgrounds.
// Both button states share one picture, so a press shows through the background alone.
VXButtonDescription bottomButton(long tag, const char* file) {
    auto image = packaged(file);
    return {{DictKeyTag, tag},
            {DictKeyImage, image},
            {DictKeyHighlightedImage, image},
            {DictKeyBackgroundImage, packaged("webButtonBackground.png")},
            {DictKeyBackgroundHighlightedImage, packaged("webButtonBackgroundHighloghted.png")}};
}

// The key is looked up as localized text here, so the title is fixed when the description is
// built.
VXButtonDescription titledButton(long tag, const char* key, const char* file) {
    return {{DictKeyTag, tag}, {DictKeyImage, packaged(file)}, {DictKeyTitle, VXText::localString(key)}};
}

}  // namespace

VXIEToolBarItem::ItemPtr VXIEToolBarItem_iPhone::bookmarksBarButtonItem() {
    // A weak capture keeps the bar item from holding this object alive; a tap after it is gone is
    // ignored. The handler reads the tag from the sender at tap time, so setting the tag after
    // creation is soon enough.
    std::weak_ptr<VXIEToolBarItem> weak = weak_from_this();
    auto item =
        platform::BarButtonItem::create(VXImage::iphoneWebStarImage(), platform::BarButtonItemStyle::Plain,
                                        [weak](platform::BarButtonItem& sender) {
                                            if (auto self = weak.lock()) self->buttonActions(sender.tag());
                                        });
    item->setTag(kTagBookmarks);
    return item;
}

std::vector<VXIEToolBarItem::ItemPtr> VXIEToolBarItem_iPhone::navibarItemsWithOrientation(int orientation) {
    auto space = platform::BarButtonItem::create(platform::BarButtonSystemItem::FixedSpace);
    space->setWidth(6);
    // The item is fetched before vipButton is dereferenced. The star and the space are new on each
    // call, while the two fields and the account item are the stored ones.
    auto vip = vipButtonBarItem();
    addButtonAction(*vipButton());
    return {bookmarksBarButtonItem(), space,
            addressTextFieldBarItemWithNaviBarType(kNaviBarNormal, orientation),
            searchBarBarItemWithNaviBarType(kNaviBarNormal, orientation), vip};
}

void VXIEToolBarItem_iPhone::showOnly(ItemPtr item) {
    // The tool bar is searched for from the navigation bar view downwards. Without a navigation
    // bar or a tool bar in it, the call leaves everything as it was. Otherwise the previous items
    // are all replaced, so going back to the normal bar means setting its full list again.
    auto bar = navigationBarView();
    auto toolbar = bar ? UIViewAdditions::descendantOrSelfWithClass<platform::Toolbar>(bar) : nullptr;
    if (toolbar) toolbar->setItems({std::move(item), canelEnterBarButtonItem()});
}

void VXIEToolBarItem_iPhone::setupSearchTypeNaviBarWithOrientation(int orientation) {
    // The argument is evaluated first, so the search bar is already sized for search when showOnly
    // puts it in the bar.
    showOnly(searchBarBarItemWithNaviBarType(kNaviBarSearch, orientation));
}

void VXIEToolBarItem_iPhone::setupEnterURLTypeNaviBarWithOrientation(int orientation) {
    showOnly(addressTextFieldBarItemWithNaviBarType(kNaviBarEnterURL, orientation));
}

std::vector<VXIEToolBarItem::ItemPtr> VXIEToolBarItem_iPhone::toolbarItems() {
    // Four descriptions with the space flag give nine items: a flexible space before each button
    // and one after the last.
    return barButtonItemsWithArray(
        {bottomButton(kTagBack, "web_button_back_iphone.png"),
         bottomButton(kTagForward, "web_button_forward_iphone.png"), bottomButton(kTagMore, "iphoneMore.png"),
         bottomButton(kTagHome, "webHomeiphone.png")},
        3, true);
}

std::vector<std::shared_ptr<platform::View>> VXIEToolBarItem_iPhone::moreButtonItems() {
    // The order here is the order in the panel: VXMoreButtonView fills its cells by subview index,
    // so in portrait the first three land in the top row and the last two below.
    std::vector<std::shared_ptr<platform::View>> buttons;
    for (auto& button :
         VXButtonsWithArray({titledButton(kTagBookmarks, "Bookmarks", "more_bookmark.png"),
                             titledButton(kTagAction, "AddBookmark", "more_action.png"),
                             titledButton(kTagRefresh, "Refresh", "more_refresh.png"),
                             titledButton(kTagDownloadManager, "DownloadManager", "more_downloadmanager.png"),
                             titledButton(kTagSetup, "Setup", "more_setup.png")}))
        buttons.push_back(button);
    return buttons;
}

platform::Rect VXIEToolBarItem_iPhone::addressTextFieldFrameWithNaviBarType(VXNaviBarType type,
                                                                            int orientation) {
    // Starts from the current frame so that position and height carry over; before the field
    // exists, an empty rectangle stands in.
    platform::Rect frame = addressTextField() ? addressTextField()->frame() : platform::Rect{};
    // Zero width collapses the address field during search. URL entry gives it the whole width
    // available to a text field in the bar, and any other type, unknown values included, gets the
    // normal width.
    if (type == kNaviBarSearch)
        frame.size.width = 0;
    else if (type == kNaviBarEnterURL)
        frame.size.width = VXLayout::textFieldWidthInNavibar();
    else
        frame.size.width = VXLayout::webViewAddressTextFieldSize(orientation).width;
    return frame;
}

platform::Rect VXIEToolBarItem_iPhone::searchBarFrameWithNaviBarType(VXNaviBarType type, int orientation) {
    platform::Rect frame = searchBar() ? searchBar()->frame() : platform::Rect{};
    const double barHeight = VXLayout::naviBarHeightWithOrientation(orientation);
    // Mirrors the address field: full width in search, zero in URL entry. Only the search case
    // moves the bar to the top edge; the other two keep its current y, and URL entry keeps its
    // height too.
    if (type == kNaviBarSearch) {
        frame.origin.y = 0;
        frame.size = {VXLayout::textFieldWidthInNavibar(), barHeight};
    } else if (type == kNaviBarEnterURL) {
        frame.size.width = 0;
    } else {
        frame.size = {VXLayout::webViewSearchBarWidth(), barHeight};
    }
    return frame;
}

}  // namespace vexo

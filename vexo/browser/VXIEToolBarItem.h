#pragma once
// The controls of the component browser's navigation bar: back, forward and the other buttons, the address
// field, the search bar and the account button, placed in a tool bar inside the controller's navigation
// bar. Every control reports a tap to the delegate as its integer tag; the device subclasses decide which
// items appear and how wide the address field and the search bar are for each bar type and orientation.
// Controls are made once per tool-bar item, on first use; the tool bar by the first normal layout.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/ui/Geometry.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/TextField.h"

namespace platform {
class BarButtonItem;
class Button;
class Image;
class SearchBar;
class Toolbar;
class View;
class ViewController;
}  // namespace platform

namespace vexo {

class SSAddressTextField;
class VXIEToolBarItem;

// Tags of the bar's controls, which the browser controller dispatches on.
enum VXToolBarTag : long {
    kTagBack = 1,
    kTagForward = 2,
    kTagBookmarks = 4,
    kTagRefresh = 8,
    kTagStop = 16,
    kTagAction = 32,
    kTagHome = 128,
    kTagAddressField = 256,
    kTagSearchBar = 512,
    kTagMore = 1024,
    kTagDownloadManager = 2048,
    kTagSetup = 4096,
    kTagCancelEnter = 8192,
    kTagAccount = 65536,
};

// Bar types: 1 normal, 2 search, 3 enter URL; anything else counts as normal.
using VXNaviBarType = int;
inline constexpr VXNaviBarType kNaviBarNormal = 1;
inline constexpr VXNaviBarType kNaviBarSearch = 2;
inline constexpr VXNaviBarType kNaviBarEnterURL = 3;

// Keys of a button description; each equals its own name.
inline constexpr const char* DictKeyTag = "DictKeyTag";
inline constexpr const char* DictKeyImage = "DictKeyImage";
inline constexpr const char* DictKeyHighlightedImage = "DictKeyHighlightedImage";
inline constexpr const char* DictKeyBackgroundImage = "DictKeyBackgroundImage";
inline constexpr const char* DictKeyBackgroundHighlightedImage = "DictKeyBackgroundHighlightedImage";
inline constexpr const char* DictKeyTitle = "DictKeyTitle";
inline constexpr const char* DictKeyText = "DictKeyText";
inline constexpr const char* DictKeyFont = "DictKeyFont";

// A button description: an integer tag, images and an optional title under the keys above.
using VXButtonDescriptionValue = std::variant<long, std::string, std::shared_ptr<platform::Image>>;
using VXButtonDescription = std::map<std::string, VXButtonDescriptionValue>;

struct VXIEToolBarItemDelegate : public platform::SearchBarDelegate, public platform::TextFieldDelegate {
    virtual void toolbarItemButtonAction(VXIEToolBarItem& item, long tag) = 0;
};

class VXIEToolBarItem : public std::enable_shared_from_this<VXIEToolBarItem> {
public:
    using ImagePtr = std::shared_ptr<platform::Image>;
    using ItemPtr = std::shared_ptr<platform::BarButtonItem>;
    using ButtonPtr = std::shared_ptr<platform::Button>;

    template <class T>
    static std::shared_ptr<T> createFor(const std::shared_ptr<platform::ViewController>& viewController) {
        auto item = std::make_shared<T>();
        item->_viewController = viewController;
        return item;
    }
    VXIEToolBarItem() = default;
    virtual ~VXIEToolBarItem();

    std::shared_ptr<VXIEToolBarItemDelegate> delegate() const { return _delegate.lock(); }
    void setDelegate(std::weak_ptr<VXIEToolBarItemDelegate> delegate) { _delegate = std::move(delegate); }
    std::shared_ptr<platform::ViewController> viewController() const { return _viewController.lock(); }
    void setViewController(std::weak_ptr<platform::ViewController> controller) {
        _viewController = std::move(controller);
    }
    ButtonPtr vipButton();
    void setVipButton(ButtonPtr button) { _vipButton = std::move(button); }

    // The one entry point for a new bar type or orientation.
    void setupNavibarItemsWithType(VXNaviBarType type, int orientation,
                                   std::weak_ptr<VXIEToolBarItemDelegate> delegate);
    virtual void setupNormalTypeNaviBarWithOrientation(int orientation);
    virtual void setupSearchTypeNaviBarWithOrientation(int /*orientation*/) {}
    virtual void setupEnterURLTypeNaviBarWithOrientation(int /*orientation*/) {}
    virtual std::vector<ItemPtr> navibarItemsWithOrientation(int /*orientation*/) { return {}; }
    virtual std::vector<std::shared_ptr<platform::View>> moreButtonItems() { return {}; }

    ItemPtr addressTextFieldBarItemWithNaviBarType(VXNaviBarType type, int orientation);
    ItemPtr searchBarBarItemWithNaviBarType(VXNaviBarType type, int orientation);
    ItemPtr vipButtonBarItem();
    // A new cancel item (tag 8192) on every call.
    ItemPtr canelEnterBarButtonItem();
    virtual platform::Rect addressTextFieldFrameWithNaviBarType(VXNaviBarType, int) { return {}; }
    virtual platform::Rect searchBarFrameWithNaviBarType(VXNaviBarType, int) { return {}; }

    // Button factories: every button reports its tag through buttonActions on touch up inside.
    ButtonPtr buttonWithImage(ImagePtr image, ImagePtr highlightedImage, ImagePtr backgroundImage,
                              ImagePtr backgroundHighlightedImage, long tag);
    ButtonPtr buttonWithImage(ImagePtr image, ImagePtr highlightedImage, long tag);
    ButtonPtr buttonWithImage(ImagePtr image, long tag) { return buttonWithImage(image, nullptr, tag); }
    ButtonPtr buttonWithImage(ImagePtr image, ImagePtr highlightedImage) {
        return buttonWithImage(image, highlightedImage, 0);
    }
    ButtonPtr buttonWithImage(ImagePtr image) { return buttonWithImage(image, nullptr, 0); }
    ButtonPtr vxButtonWithImage(ImagePtr image, const std::string& title, long tag);
    std::vector<ButtonPtr> VXButtonsWithArray(const std::vector<VXButtonDescription>& descriptions);
    // Kind 2: image buttons, kind 3: buttons with backgrounds, other kinds: plain image items; with the flag
    // a flexible space before each item and after the last (2n + 1 items).
    std::vector<ItemPtr> barButtonItemsWithArray(const std::vector<VXButtonDescription>& descriptions,
                                                 int type, bool space);

    // The navigation item's left item with the tag, else the tool bar's item with it; nil before the first
    // normal layout.
    ItemPtr itemWithTag(long tag) const;
    std::shared_ptr<platform::View> viewWithTag(long tag) const;
    // The address field's text; nil unless tag 256 holds a text field.
    std::optional<std::string> url() const;
    void setUrl(const std::string& url);
    void setLoading(bool loading);
    void becomeFirstResponderWithTag(long tag);
    void buttonActions(long tag);

    // The tool bar in the navigation bar (null before the first normal layout).
    const std::shared_ptr<platform::Toolbar>& toolbar() const { return _toolbar; }
    const std::shared_ptr<SSAddressTextField>& addressTextField() const { return _addressTextField; }
    const std::shared_ptr<platform::SearchBar>& searchBar() const { return _searchBar; }

protected:
    // Adds buttonActions for touch up inside, once.
    void addButtonAction(platform::Button& button);
    std::shared_ptr<platform::View> navigationBarView() const;

private:
    std::weak_ptr<VXIEToolBarItemDelegate> _delegate;
    std::weak_ptr<platform::ViewController> _viewController;
    std::shared_ptr<SSAddressTextField> _addressTextField;
    std::shared_ptr<platform::SearchBar> _searchBar;
    ButtonPtr _vipButton;
    std::shared_ptr<platform::Toolbar> _toolbar;
    ItemPtr _addressItem, _searchItem, _vipItem;
};

// Reads a description's value of the kind asked.
long VXDescriptionTag(const VXButtonDescription& description);
std::shared_ptr<platform::Image> VXDescriptionImage(const VXButtonDescription& description, const char* key);
std::optional<std::string> VXDescriptionTitle(const VXButtonDescription& description);

}  // namespace vexo

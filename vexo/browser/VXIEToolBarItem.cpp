/*
 * Builds the controls of the browser's bars and sends their taps to one delegate call that carries
 * the control's tag. setupNavibarItemsWithType comes first: it stores the delegate and picks the
 * bar layout, and the normal layout lays a tool bar over the navigation bar. The address field,
 * search bar and account button are made once and reused, while other buttons are made anew from
 * images or from description maps. The tag links it all: taps report it, and the URL and loading
 * setters find their field by it.
 */
#include "vexo/browser/VXIEToolBarItem.h"

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/ViewController.h"
#include "vexo/browser/SSAddressTextField.h"
#include "vexo/foundation/VXDevice.h"
#include "vexo/foundation/VXText.h"
#include "vexo/uikit/UIBarAdditions.h"
#include "vexo/uikit/UIControlFactories.h"
#include "vexo/uikit/UIImageAdditions.h"
#include "vexo/uikit/UIViewAdditions.h"
#include "vexo/uikit/UIViewAnimationAdditions.h"
#include "vexo/uikit/VXBarButton.h"
#include "vexo/uikit/VXHButton.h"
#include "vexo/uikit/VXImage.h"

namespace vexo {

// Accepts the tag as a number or as text, so "12" gives 12. A missing entry, another type or text
// that doesn't start with a number gives 0, which can't be told from a real tag 0.
long VXDescriptionTag(const VXButtonDescription& description) {
    auto it = description.find(DictKeyTag);
    if (it == description.end()) return 0;
    if (const auto* tag = std::get_if<long>(&it->second)) return *tag;
    if (const auto* text = std::get_if<std::string>(&it->second)) return std::atol(text->c_str());
    return 0;
}

// Null stands for both a missing key and a value of another type, and the button makers then skip
// that state.
std::shared_ptr<platform::Image> VXDescriptionImage(const VXButtonDescription& description, const char* key) {
    auto it = description.find(key);
    if (it == description.end()) return nullptr;
    if (const auto* image = std::get_if<std::shared_ptr<platform::Image>>(&it->second)) return *image;
    return nullptr;
}

// An absent title is nullopt, not an empty string; VXButtonsWithArray uses the difference to
// choose the kind of button.
std::optional<std::string> VXDescriptionTitle(const VXButtonDescription& description) {
    auto it = description.find(DictKeyTitle);
    if (it == description.end()) return std::nullopt;
    if (const auto* text = std::get_if<std::string>(&it->second)) return *text;
    return std::nullopt;
}

VXIEToolBarItem::~VXIEToolBarItem() = default;

// Null while there is no controller or the controller is not in a navigation stack, so callers
// must check it.
std::shared_ptr<platform::View> VXIEToolBarItem::navigationBarView() const {
    auto controller = viewController();
    auto navigation = controller ? controller->navigationController() : nullptr;
    return navigation ? std::static_pointer_cast<platform::View>(navigation->navigationBar()) : nullptr;
}

void VXIEToolBarItem::addButtonAction(platform::Button& button) {
    // Dropping the earlier registration first keeps a button that passes through here twice from
    // reporting each tap twice.
    button.removeTarget(this, platform::ControlEventTouchUpInside);
    std::weak_ptr<VXIEToolBarItem> weak = weak_from_this();
    button.addTarget(
        this,
        [weak](platform::Control& sender, platform::Event*) {
            // The tag is read at the time of the tap, so callers may set it after this call, as
            // buttonWithImage does.
            if (auto self = weak.lock()) self->buttonActions(sender.tag());
        },
        platform::ControlEventTouchUpInside);
}

void VXIEToolBarItem::setupNavibarItemsWithType(VXNaviBarType type, int orientation,
                                                std::weak_ptr<VXIEToolBarItemDelegate> delegate) {
    // Stored before any layout runs, because the address field and the search bar take their
    // delegate from here when they are first made.
    _delegate = std::move(delegate);
    if (type == kNaviBarEnterURL) {
        setupEnterURLTypeNaviBarWithOrientation(orientation);
    } else if (type == kNaviBarSearch) {
        setupSearchTypeNaviBarWithOrientation(orientation);
    } else {
        // The normal layout is not for typing, so whichever field has the focus gives it up before
        // the items change.
        if (_addressTextField) _addressTextField->resignFirstResponder();
        if (_searchBar) _searchBar->resignFirstResponder();
        setupNormalTypeNaviBarWithOrientation(orientation);
    }
}

// Does nothing without a navigation bar. The tool bar is made on the first call and reused later,
// with its background and items set again for the new orientation.
void VXIEToolBarItem::setupNormalTypeNaviBarWithOrientation(int orientation) {
    auto bar = navigationBarView();
    if (!bar) return;
    if (!_toolbar) {
        _toolbar = platform::Toolbar::create(bar->bounds());
        _toolbar->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
        bar->addSubview(_toolbar);
    }
    _toolbar->setHidden(false);
    auto background = VXImage::navigationBarBackground();
    // Tiled again on every call, for the size the tool bar has now, since a rotation can change
    // it.
    _toolbar->setBackgroundImage(
        UIImageAdditions::imageWithTiledImage(background.get(), _toolbar->frame().size),
        platform::BarMetrics::Default);
    _toolbar->setItems(navibarItemsWithOrientation(orientation));
    // Covers a reused tool bar that was taken out of the navigation bar since the last call.
    if (!_toolbar->superview()) bar->addSubview(_toolbar);
    // Other subviews of the navigation bar may have been added later and would otherwise lie over
    // the tool bar.
    bar->bringSubviewToFront(_toolbar.get());
}

// Field and item are made on the first call only; later calls move the same field to the frame for
// the given type and orientation, so its text stays.
VXIEToolBarItem::ItemPtr VXIEToolBarItem::addressTextFieldBarItemWithNaviBarType(VXNaviBarType type,
                                                                                 int orientation) {
    if (!_addressTextField) {
        _addressTextField = SSAddressTextField::create();
        // The delegate is handed over only when the field is made, so setupNavibarItemsWithType
        // has to store it before this.
        _addressTextField->setDelegate(std::weak_ptr<platform::TextFieldDelegate>(delegate()));
        _addressTextField->setTag(kTagAddressField);
        _addressTextField->reloadButton()->setTag(kTagRefresh);
        _addressTextField->stopButton()->setTag(kTagStop);
        // The reload and stop buttons sit inside the field but report through buttonActions like
        // any other button, under the tags set just above.
        addButtonAction(*_addressTextField->reloadButton());
        addButtonAction(*_addressTextField->stopButton());
        _addressTextField->sizeToFit();
    }
    UIViewAnimationAdditions::animationToFrame(_addressTextField,
                                               addressTextFieldFrameWithNaviBarType(type, orientation));
    if (!_addressItem) {
        _addressItem = platform::BarButtonItem::create(_addressTextField);
        _addressItem->setTag(kTagAddressField);
    }
    return _addressItem;
}

// Works like the address field: one search bar and one item for the life of this object, with only
// the frame changing between calls.
VXIEToolBarItem::ItemPtr VXIEToolBarItem::searchBarBarItemWithNaviBarType(VXNaviBarType type,
                                                                          int orientation) {
    if (!_searchBar) {
        _searchBar = platform::SearchBar::create();
        _searchBar->setDelegate(std::weak_ptr<platform::SearchBarDelegate>(delegate()));
        _searchBar->setTag(kTagSearchBar);
        _searchBar->setPlaceholder(VXText::localString("Search"));
        _searchBar->sizeToFit();
        if (!VXIsPad()) _searchBar->setBarStyle(platform::BarStyle::Black);
        auto background = VXImage::navigationBarBackground();
        _searchBar->setBackgroundImage(
            UIImageAdditions::imageWithTiledImage(background.get(), _searchBar->bounds().size));
        // The background is tiled for the bar's first size; as the bar narrows it must not spill over its
        // neighbours.
        _searchBar->setClipsToBounds(true);
    }
    UIViewAnimationAdditions::animationToFrame(_searchBar, searchBarFrameWithNaviBarType(type, orientation));
    if (!_searchItem) {
        _searchItem = platform::BarButtonItem::create(_searchBar);
        _searchItem->setTag(kTagSearchBar);
    }
    return _searchItem;
}

VXIEToolBarItem::ButtonPtr VXIEToolBarItem::vipButton() {
    if (!_vipButton) {
        auto image = VXImage::webButtonLogin(false, false);
        _vipButton = UIControlFactories::buttonWithNomalImage(image, image);
        // Both states use the same image, so the glow on touch is what shows the tap.
        _vipButton->setAdjustsImageWhenHighlighted(false);
        _vipButton->setShowsTouchWhenHighlighted(true);
        _vipButton->setTag(kTagAccount);
        _vipButton->setFrame({0, 0, 30, 30});
    }
    return _vipButton;
}

// The item wraps the one cached button, so a change made through vipButton() shows in the bar as
// well.
VXIEToolBarItem::ItemPtr VXIEToolBarItem::vipButtonBarItem() {
    auto button = vipButton();
    if (!_vipItem) {
        _vipItem = platform::BarButtonItem::create(button);
        _vipItem->setTag(kTagAccount);
    }
    return _vipItem;
}

// Makes a new button and item on each call and keeps neither, unlike the account item.
VXIEToolBarItem::ItemPtr VXIEToolBarItem::canelEnterBarButtonItem() {
    auto button = VXBarButton::create();
    button->setTitle(VXText::cancel(), platform::ControlStateNormal);
    button->setTag(kTagCancelEnter);
    addButtonAction(*button);
    auto item = platform::BarButtonItem::create(button);
    item->setTag(kTagCancelEnter);
    return item;
}

// Each image may be null and is then skipped. Sizing follows the images because the fitted size
// depends on them.
VXIEToolBarItem::ButtonPtr VXIEToolBarItem::buttonWithImage(ImagePtr image, ImagePtr highlightedImage,
                                                            ImagePtr backgroundImage,
                                                            ImagePtr backgroundHighlightedImage, long tag) {
    auto button = platform::Button::buttonWithType(platform::ButtonType::Custom);
    if (image) button->setImage(image, platform::ControlStateNormal);
    if (highlightedImage) button->setImage(highlightedImage, platform::ControlStateHighlighted);
    if (backgroundImage) {
        button->setBackgroundImage(backgroundImage, platform::ControlStateNormal);
        // The normal background also serves the disabled state, so the button keeps its backdrop
        // when it is disabled.
        button->setBackgroundImage(backgroundImage, platform::ControlStateDisabled);
    }
    if (backgroundHighlightedImage)
        button->setBackgroundImage(backgroundHighlightedImage, platform::ControlStateHighlighted);
    button->sizeToFit();
    addButtonAction(*button);
    button->setTag(tag);
    return button;
}

// The variant without backgrounds: a touch shows by the glow and not by a darkened image.
VXIEToolBarItem::ButtonPtr VXIEToolBarItem::buttonWithImage(ImagePtr image, ImagePtr highlightedImage,
                                                            long tag) {
    auto button = UIControlFactories::buttonWithNomalImage(image, highlightedImage);
    button->setAdjustsImageWhenHighlighted(false);
    button->setShowsTouchWhenHighlighted(true);
    addButtonAction(*button);
    button->setTag(tag);
    return button;
}

VXIEToolBarItem::ButtonPtr VXIEToolBarItem::vxButtonWithImage(ImagePtr image, const std::string& title,
                                                              long tag) {
    auto button = VXHButton::create();
    if (image) button->setImage(image, platform::ControlStateNormal);
    button->setTitle(title, platform::ControlStateNormal);
    addButtonAction(*button);
    // Must follow the title and image, or the size would not account for them.
    button->sizeToFit();
    button->setTag(tag);
    return button;
}

// Returns one button per description in the same order: a titled button where there is a title,
// otherwise an image-only one.
std::vector<VXIEToolBarItem::ButtonPtr> VXIEToolBarItem::VXButtonsWithArray(
    const std::vector<VXButtonDescription>& descriptions) {
    std::vector<ButtonPtr> buttons;
    for (const auto& description : descriptions) {
        const long tag = VXDescriptionTag(description);
        auto image = VXDescriptionImage(description, DictKeyImage);
        if (auto title = VXDescriptionTitle(description)) {
            auto button = vxButtonWithImage(image, *title, tag);
            button->sizeToFit();
            // vxButtonWithImage returns the base button type, so the cast is needed to reach the
            // spacing.
            if (auto stacked = std::dynamic_pointer_cast<VXHButton>(button)) stacked->setSpacing(0);
            buttons.push_back(button);
        } else {
            buttons.push_back(buttonWithImage(image, tag));
        }
    }
    return buttons;
}

// Type 2 wraps an image button, type 3 adds backgrounds, and any other value gives a plain item
// without a custom view. With space set, flexible spaces go before each item and after the last,
// so three descriptions give seven items.
std::vector<VXIEToolBarItem::ItemPtr> VXIEToolBarItem::barButtonItemsWithArray(
    const std::vector<VXButtonDescription>& descriptions, int type, bool space) {
    std::vector<ItemPtr> items;
    std::weak_ptr<VXIEToolBarItem> weak = weak_from_this();
    for (const auto& description : descriptions) {
        if (space) items.push_back(UIControlFactories::barButtonItemFlexibleSpace());
        const long tag = VXDescriptionTag(description);
        ItemPtr item;
        if (type == 2) {
            item = platform::BarButtonItem::create(
                buttonWithImage(VXDescriptionImage(description, DictKeyImage),
                                VXDescriptionImage(description, DictKeyHighlightedImage), tag));
        } else if (type == 3) {
            item = platform::BarButtonItem::create(
                buttonWithImage(VXDescriptionImage(description, DictKeyImage),
                                VXDescriptionImage(description, DictKeyHighlightedImage),
                                VXDescriptionImage(description, DictKeyBackgroundImage),
                                VXDescriptionImage(description, DictKeyBackgroundHighlightedImage), tag));
        } else {
            // No button is involved here, so the item has its own handler, which holds this object
            // weakly as addButtonAction does.
            item = platform::BarButtonItem::create(VXDescriptionImage(description, DictKeyImage),
                                                   platform::BarButtonItemStyle::Plain,
                                                   [weak](platform::BarButtonItem& sender) {
                                                       if (auto self = weak.lock())
                                                           self->buttonActions(sender.tag());
                                                   });
        }
        // Needed for all types: itemWithTag compares the item's tag, not the button's, and the
        // plain item's handler reports it.
        item->setTag(tag);
        items.push_back(item);
    }
    if (space) items.push_back(UIControlFactories::barButtonItemFlexibleSpace());
    return items;
}

// Looks at the controller's left item first and then in the first tool bar found in the navigation
// bar; null if neither has the tag.
VXIEToolBarItem::ItemPtr VXIEToolBarItem::itemWithTag(long tag) const {
    auto controller = viewController();
    if (controller) {
        auto left = controller->navigationItem()->leftBarButtonItem();
        if (left && left->tag() == tag) return left;
    }
    auto bar = navigationBarView();
    if (!bar) return nullptr;
    auto toolbar = UIViewAdditions::descendantOrSelfWithClass<platform::Toolbar>(bar);
    return toolbar ? UIBarAdditions::itemWithTag(*toolbar, tag) : nullptr;
}

// Null also for an item that has no custom view, such as the plain ones from
// barButtonItemsWithArray.
std::shared_ptr<platform::View> VXIEToolBarItem::viewWithTag(long tag) const {
    auto item = itemWithTag(tag);
    return item ? item->customView() : nullptr;
}

// nullopt means that no address field is in the bar now, which differs from a field whose text is
// empty.
std::optional<std::string> VXIEToolBarItem::url() const {
    auto field = std::dynamic_pointer_cast<platform::TextField>(viewWithTag(kTagAddressField));
    if (!field) return std::nullopt;
    return field->text();
}

// Without an address field in the bar the text is dropped, not kept for later, so the field must
// be in place first.
void VXIEToolBarItem::setUrl(const std::string& url) {
    if (auto field = std::dynamic_pointer_cast<platform::TextField>(viewWithTag(kTagAddressField)))
        field->setText(url);
}

void VXIEToolBarItem::setLoading(bool loading) {
    // Cast to the more specific type, since the loading state belongs to this field and not to a
    // plain text field.
    if (auto field = std::dynamic_pointer_cast<SSAddressTextField>(viewWithTag(kTagAddressField)))
        field->setLoading(loading);
}

// Uses the cached fields directly, not a search by tag, and makes none: a field not yet built, one
// that already has the focus or any other tag leaves things as they are.
void VXIEToolBarItem::becomeFirstResponderWithTag(long tag) {
    if (tag == kTagAddressField && _addressTextField && !_addressTextField->isFirstResponder())
        _addressTextField->becomeFirstResponder();
    else if (tag == kTagSearchBar && _searchBar && !_searchBar->isFirstResponder())
        _searchBar->becomeFirstResponder();
}

// The meeting point of button and plain item taps; a tap is dropped once the delegate is gone.
void VXIEToolBarItem::buttonActions(long tag) {
    if (auto d = delegate()) d->toolbarItemButtonAction(*this, tag);
}

}  // namespace vexo

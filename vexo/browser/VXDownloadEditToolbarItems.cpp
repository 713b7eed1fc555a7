/*
 * Makes the bar items for editing the download list, each a custom button wrapped in a bar item.
 * barItemsWithLoginSuccess picks the images and the order, and buttonWithImage makes each button.
 * Nothing is kept between calls, so every call returns new items, and no tap handler is attached
 * here.
 */
#include "vexo/browser/VXDownloadEditToolbarItems.h"

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "vexo/netmodule/VXDownloadImage.h"

namespace vexo {

// Any image may be null; its state is then left unset on the button.
std::shared_ptr<platform::Button> VXDownloadEditToolbarItems::buttonWithImage(
    std::shared_ptr<platform::Image> image, std::shared_ptr<platform::Image> highlighted,
    std::shared_ptr<platform::Image> background, std::shared_ptr<platform::Image> backgroundHighlighted,
    long tag) {
    auto button = platform::Button::buttonWithType(platform::ButtonType::Custom);
    if (image) button->setImage(image, platform::ControlStateNormal);
    if (highlighted) button->setImage(highlighted, platform::ControlStateHighlighted);
    if (background) button->setBackgroundImage(background, platform::ControlStateNormal);
    if (backgroundHighlighted)
        button->setBackgroundImage(backgroundHighlighted, platform::ControlStateHighlighted);
    if (background) button->setBackgroundImage(background, platform::ControlStateDisabled);
    // Sizing comes after the images are set, since the fitted size follows from the content.
    button->sizeToFit();
    button->setTag(tag);
    return button;
}

std::vector<std::shared_ptr<platform::BarButtonItem>> VXDownloadEditToolbarItems::barItemsWithLoginSuccess(
    bool loggedIn) {
    auto space = [] { return platform::BarButtonItem::create(platform::BarButtonSystemItem::FlexibleSpace); };
    auto item = [](std::shared_ptr<platform::Image> image, std::shared_ptr<platform::Image> normal,
                   std::shared_ptr<platform::Image> pressed, long tag) {
        auto button = buttonWithImage(std::move(image), nullptr, std::move(normal), std::move(pressed), tag);
        button->titleLabel()->setFont(platform::Font::systemFontOfSize(14));
        auto barItem = platform::BarButtonItem::create(button);
        // Button and item carry the same tag, so a handler or a search by tag gets the same number
        // from either one.
        barItem->setTag(tag);
        return barItem;
    };
    // Signed out, the list is space, delete, space; signed in, it is space, store, space, delete,
    // space, so code must find items by tag and not by index.
    std::vector<std::shared_ptr<platform::BarButtonItem>> items{space()};
    if (loggedIn) {
        items.push_back(item(VXDownloadImage::cloud(), VXDownloadImage::addCloud(false),
                             VXDownloadImage::addCloud(true), kStore));
        items.push_back(space());
    }
    items.push_back(item(VXDownloadImage::Trash(), VXDownloadImage::deleteDownload(false),
                         VXDownloadImage::deleteDownload(true), kDelete));
    items.push_back(space());
    return items;
}

}  // namespace vexo

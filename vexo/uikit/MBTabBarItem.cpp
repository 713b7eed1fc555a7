/*
 * Builds tab bar items that keep a selected and an unselected image of their own and pass them to
 * the platform item as a pair. Both factories go through the setters, so the stored images and the
 * pair held by the platform item change together.
 */
#include "vexo/uikit/MBTabBarItem.h"

namespace vexo {

std::shared_ptr<MBTabBarItem> MBTabBarItem::create(const std::string& title,
                                                   std::shared_ptr<platform::Image> unselectedImage,
                                                   std::shared_ptr<platform::Image> selectedImage, long tag) {
    // The selected image is still null when this call hands over the pair; the setter below hands
    // it over again complete.
    auto item = create(title, std::move(unselectedImage), tag);
    item->setCustomSelectedImage(std::move(selectedImage));
    return item;
}

std::shared_ptr<MBTabBarItem> MBTabBarItem::create(const std::string& title,
                                                   std::shared_ptr<platform::Image> image, long tag) {
    auto item = std::make_shared<MBTabBarItem>();
    item->setTitle(title);
    item->setImage(image);
    item->setTag(tag);
    // The pointer is moved only at its last use, since setImage above still needs it.
    item->setCustomUnselectedImage(std::move(image));
    return item;
}

// The tab bar asks the item for its finished images; both are handed over whenever one changes.
void MBTabBarItem::setCustomSelectedImage(std::shared_ptr<platform::Image> image) {
    _customSelectedImage = std::move(image);
    setFinishedSelectedImage(_customSelectedImage, _customUnselectedImage);
}

void MBTabBarItem::setCustomUnselectedImage(std::shared_ptr<platform::Image> image) {
    _customUnselectedImage = std::move(image);
    setFinishedSelectedImage(_customSelectedImage, _customUnselectedImage);
}

}  // namespace vexo

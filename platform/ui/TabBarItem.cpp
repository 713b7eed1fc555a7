/*
 * Holds what one tab shows and reports changes to it through a single callback. Setters store the
 * value before calling changed, so the handler reads the new state; create fills the fields
 * directly and reports nothing.
 */
#include "platform/ui/TabBarItem.h"

#include "platform/ui/Image.h"

namespace platform {

std::shared_ptr<TabBarItem> TabBarItem::create(const std::string& title, std::shared_ptr<Image> image,
                                               long tag) {
    auto item = std::make_shared<TabBarItem>();
    item->title_ = title;
    item->image_ = std::move(image);
    item->tag_ = tag;
    return item;
}

void TabBarItem::changed() {
    if (changed_) changed_();
}
void TabBarItem::setTitle(const std::string& t) {
    title_ = t;
    changed();
}
void TabBarItem::setImage(std::shared_ptr<Image> image) {
    image_ = std::move(image);
    changed();
}
// Both images are stored before the one report, so the bar rebuilds once.
void TabBarItem::setFinishedSelectedImage(std::shared_ptr<Image> selected,
                                          std::shared_ptr<Image> unselected) {
    selectedImage_ = std::move(selected);
    image_ = std::move(unselected);
    changed();
}
void TabBarItem::setBadgeValue(const std::string& b) {
    badge_ = b;
    changed();
}
void TabBarItem::setEnabled(bool e) {
    enabled_ = e;
    changed();
}

}  // namespace platform

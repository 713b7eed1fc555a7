/*
 * Looks up toolbar items by tag to enable or swap them, and holds two navigation-bar flags for the
 * whole process. The flag setters and getters go through flags(), so they work on one shared
 * object.
 */
#include "vexo/uikit/UIBarAdditions.h"

#include "platform/foundation/Singletons.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Toolbar.h"

namespace vexo::UIBarAdditions {
namespace {

struct NavigationBarFlags {
    bool custom = true;
    bool mark = true;
};

std::shared_ptr<NavigationBarFlags> flags() { return platform::Singletons::get<NavigationBarFlags>(); }

}  // namespace

std::shared_ptr<platform::BarButtonItem> itemWithTag(const platform::Toolbar& toolbar, long tag) {
    // Empty slots are skipped, and with duplicate tags the first item wins.
    for (const auto& item : toolbar.items())
        if (item && item->tag() == tag) return item;
    return nullptr;
}

void setItemEnabled(platform::Toolbar& toolbar, bool enabled, long tag) {
    if (auto item = itemWithTag(toolbar, tag)) item->setEnabled(enabled);
}

void replaceItemWithTag(platform::Toolbar& toolbar, long tag, std::shared_ptr<platform::BarButtonItem> item) {
    auto items = toolbar.items();
    for (auto& existing : items) {
        if (existing && existing->tag() == tag) {
            existing = std::move(item);
            // The list is a copy, so the toolbar changes only here; returning at once matters
            // because the list and the new item have both been moved from.
            toolbar.setItems(std::move(items), false);
            return;
        }
    }
}

void showCustomBackgroundImage(bool show) { flags()->custom = show; }
void showMarkBackgroundImage(bool show) { flags()->mark = show; }
bool customBackgroundImageShown() { return flags()->custom; }
bool markBackgroundImageShown() { return flags()->mark; }

}  // namespace vexo::UIBarAdditions

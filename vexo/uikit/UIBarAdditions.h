#pragma once
// Toolbar items by tag, and the two process-wide navigation-bar flags (stored; nothing reads them).
#include <memory>

namespace platform {
class BarButtonItem;
class Toolbar;
}  // namespace platform

namespace vexo::UIBarAdditions {

std::shared_ptr<platform::BarButtonItem> itemWithTag(const platform::Toolbar& toolbar, long tag);
void setItemEnabled(platform::Toolbar& toolbar, bool enabled, long tag);
// Replaces the first item with the tag (without animation); nothing when none has it.
void replaceItemWithTag(platform::Toolbar& toolbar, long tag, std::shared_ptr<platform::BarButtonItem> item);

// Both start true.
void showCustomBackgroundImage(bool show);
void showMarkBackgroundImage(bool show);
bool customBackgroundImageShown();
bool markBackgroundImageShown();

}  // namespace vexo::UIBarAdditions

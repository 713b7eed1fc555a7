#pragma once
// The bar tool sets of the media list screens: sort with list or snapshot, select-all with delete, and
// edit with open; each set is a toolbar fitted to its items and wrapped in one bar button item.
#include <functional>
#include <memory>
#include <vector>

namespace platform {
class BarButtonItem;
class Toolbar;
}  // namespace platform

namespace vexo::VXFileManagerToolbarItems {

using Action = std::function<void()>;
using ItemPtr = std::shared_ptr<platform::BarButtonItem>;

// Width: the items' widths (a custom view's frame width, else the item's own) + 45; height: the fitted
// height, one more on phones.
std::shared_ptr<platform::Toolbar> toolbarWithObjects(const std::vector<ItemPtr>& items);
ItemPtr sortWithTarget(bool withTime, Action action, bool ascending);
ItemPtr listWithTarget(Action action);
ItemPtr snapshotWithTarget(Action action);
// Sort, a flexible space, then snapshot in display mode 1 or list otherwise.
ItemPtr itemsWithTarget(Action sortAction, Action listAction, Action snapshotAction, int displayMode,
                        bool ascending, bool withTime);
// 0 select-all ("全选"), 1 a flexible space, 2 delete ("删除").
ItemPtr itemsWithTargetSelectActionDeleteAction(Action selectAction, Action deleteAction);
// 0 "编辑", 1 "打开".
ItemPtr itemsWithTargetEditActionOpenAction(Action editAction, Action openAction);

// The toolbar inside a composite item, or null.
std::shared_ptr<platform::Toolbar> toolbarOf(const ItemPtr& item);

}  // namespace vexo::VXFileManagerToolbarItems

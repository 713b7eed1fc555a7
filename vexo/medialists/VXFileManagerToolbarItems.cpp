/*
 * Builds bar button items from plain callbacks, singly or as composite sets. Single image buttons
 * come from one helper; the sets line up their items in a toolbar sized to them, and that toolbar
 * becomes the custom view of one outer item. A caller can get back to the inner items by
 * unwrapping the toolbar again. Nothing is kept between calls: direction and display mode are
 * fixed into the images when a set is built, so a change of either needs a new set.
 */
#include "vexo/medialists/VXFileManagerToolbarItems.h"

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Toolbar.h"
#include "vexo/foundation/VXDevice.h"
#include "vexo/uikit/VXBarButtonItem.h"
#include "vexo/uikit/VXButton.h"
#include "vexo/uikit/VXImage.h"

namespace vexo::VXFileManagerToolbarItems {

using namespace platform;

namespace {

// The button takes the size of its images through sizeToFit, which therefore has to follow both
// setImage calls.
ItemPtr imageItem(std::shared_ptr<Image> normal, std::shared_ptr<Image> highlighted, Action action) {
    auto button = Button::buttonWithType(ButtonType::Custom);
    button->setImage(normal, ControlStateNormal);
    button->setImage(highlighted, ControlStateHighlighted);
    button->sizeToFit();
    button->setAutoresizingMask(FlexibleHeight);
    button->addTarget(
        nullptr,
        [action](Control&, Event*) {
            // Calling an empty std::function throws, so a button made without an action ignores
            // its tap.
            if (action) action();
        },
        ControlEventTouchUpInside);
    return BarButtonItem::create(button);
}

ItemPtr wrap(const std::vector<ItemPtr>& items) {
    auto toolbar = toolbarWithObjects(items);
    toolbar->setBarStyle(VXIsPad() ? BarStyle::Default : BarStyle::Black);
    return BarButtonItem::create(toolbar);
}

}  // namespace

std::shared_ptr<Toolbar> toolbarWithObjects(const std::vector<ItemPtr>& items) {
    double width = 0;
    // Items 40 and 30 wide give a toolbar of 70 + 45 = 115.
    for (const auto& item : items)
        width += item->customView() ? item->customView()->frame().width() : item->width();
    auto toolbar = Toolbar::create();
    toolbar->setAutoresizingMask(FlexibleHeight);
    toolbar->setAutoresizesSubviews(true);
    // A fitted height of 44 stays 44 on a pad and becomes 45 elsewhere.
    const double height = toolbar->sizeThatFits(Size()).height + (VXIsPad() ? 0 : 1);
    toolbar->setFrame(Rect(0, 0, width + 45, height));
    toolbar->setItems(items);
    return toolbar;
}

// Just one branch of the conditional runs, so the action is moved from once.
ItemPtr sortWithTarget(bool withTime, Action action, bool ascending) {
    return withTime ? imageItem(VXImage::fileManagerSortWithTime(ascending, false),
                                VXImage::fileManagerSortWithTime(ascending, true), std::move(action))
                    : imageItem(VXImage::fileManagerSort(ascending, false),
                                VXImage::fileManagerSort(ascending, true), std::move(action));
}

ItemPtr listWithTarget(Action action) {
    return imageItem(VXImage::fileManagerList(false), VXImage::fileManagerList(true), std::move(action));
}

ItemPtr snapshotWithTarget(Action action) {
    return imageItem(VXImage::fileManagerSnapshot(false), VXImage::fileManagerSnapshot(true),
                     std::move(action));
}

// The last button offers the layout that is not showing: mode 1 gets the snapshot button, other
// modes the list button. The callback for the layout already showing is dropped.
ItemPtr itemsWithTarget(Action sortAction, Action listAction, Action snapshotAction, int displayMode,
                        bool ascending, bool withTime) {
    return wrap({sortWithTarget(withTime, std::move(sortAction), ascending),
                 BarButtonItem::create(BarButtonSystemItem::FlexibleSpace),
                 displayMode == 1 ? snapshotWithTarget(std::move(snapshotAction))
                                  : listWithTarget(std::move(listAction))});
}

ItemPtr itemsWithTargetSelectActionDeleteAction(Action selectAction, Action deleteAction) {
    // Adapts a callback without arguments to the control handler signature and lets an empty one
    // pass as a no-op.
    auto run = [](Action a) {
        return [a](Control&, Event*) {
            if (a) a();
        };
    };
    return wrap({VXBarButtonItem::barButtonItemWithImage(VXImage::barButtonSelectAll(false),
                                                         VXImage::barButtonSelectAll(true), "全选", nullptr,
                                                         run(std::move(selectAction))),
                 BarButtonItem::create(BarButtonSystemItem::FlexibleSpace),
                 VXBarButtonItem::barButtonItemWithImage(VXImage::barButtonDelete(false),
                                                         VXImage::barButtonDelete(true), "删除", nullptr,
                                                         run(std::move(deleteAction)))});
}

ItemPtr itemsWithTargetEditActionOpenAction(Action editAction, Action openAction) {
    // Both states get the same black title, so pressing does not change its colour.
    auto make = [](const std::string& title, Action action) {
        auto button = VXButton::buttonWithTitle(title);
        button->setTitleColor(Color::blackColor(), ControlStateNormal);
        button->setTitleColor(Color::blackColor(), ControlStateHighlighted);
        button->addTarget(
            nullptr,
            [action](Control&, Event*) {
                if (action) action();
            },
            ControlEventTouchUpInside);
        return BarButtonItem::create(button);
    };
    return wrap({make("编辑", std::move(editAction)), make("打开", std::move(openAction))});
}

// A null item, an item without a custom view and one whose custom view is not a toolbar all give
// null.
std::shared_ptr<Toolbar> toolbarOf(const ItemPtr& item) {
    return item ? std::dynamic_pointer_cast<Toolbar>(item->customView()) : nullptr;
}

}  // namespace vexo::VXFileManagerToolbarItems

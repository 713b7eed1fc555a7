/*
 * The appear, disappear and will-rotate callbacks run the base class's step first, then work on
 * the bar that VXScreenBars::navigationBar finds, skipping that work when there is none. Appearing
 * paints the bar for its current size, rotating repaints it for the coming one, and disappearing
 * takes the back buttons off. Button, title and back operations are handed to VXScreenBars with
 * this screen as their subject.
 */
#include "vexo/uikit/VXTableViewController.h"

#include "platform/ui/Image.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/TableViewCell.h"
#include "vexo/foundation/VXDevice.h"
#include "vexo/foundation/VXLog.h"
#include "vexo/foundation/VXPreferenceProxy.h"
#include "vexo/uikit/UIBarAdditions.h"
#include "vexo/uikit/UITableAdditions.h"
#include "vexo/uikit/UIViewAdditions.h"
#include "vexo/uikit/VXBarButton.h"
#include "vexo/uikit/VXLayout.h"
#include "vexo/uikit/VXScreenBars.h"

namespace vexo {

void VXTableViewController::viewWillAppear(bool animated) {
    TableViewController::viewWillAppear(animated);
    if (auto bar = VXScreenBars::navigationBar(*this)) {
        auto background = VXScreenBars::tiledBarBackground(bar->bounds().size);
        // The flag is read on each appearance, so calling setIsMark on a screen already showing
        // changes nothing here until it next appears.
        if (!_isMark) {
            UIViewAdditions::setBackgroundImage(*bar, background);
            UIBarAdditions::showMarkBackgroundImage(true);
        } else {
            UIBarAdditions::showMarkBackgroundImage(false);
        }
    }
    // Kept outside the bar check, so the title label is installed even when no bar was found.
    VXScreenBars::installTitleLabel(*this);
}

void VXTableViewController::viewWillDisappear(bool animated) {
    TableViewController::viewWillDisappear(animated);
    if (auto bar = VXScreenBars::navigationBar(*this))
        UIViewAdditions::removeSubviewClass<VXBackButton>(*bar);
}

bool VXTableViewController::shouldAutorotateToInterfaceOrientation(
    platform::InterfaceOrientation orientation) {
    auto proxy = VXPreferenceProxy::sharedVXPreferenceProxy();
    // The lock setting is read here just for the log; the answer returned comes from
    // interfaceOrientationSupport.
    VXLOG(0x200000, "!  [[VXPreferenceProxy sharedVXPreferenceProxy] isLockOrientation]:%d\n",
          static_cast<int>(!proxy->isLockOrientation()));
    return proxy->interfaceOrientationSupport(static_cast<int>(orientation));
}

void VXTableViewController::willRotateToInterfaceOrientation(platform::InterfaceOrientation to,
                                                             double duration) {
    TableViewController::willRotateToInterfaceOrientation(to, duration);
    auto bar = VXScreenBars::navigationBar(*this);
    if (!bar) return;
    // This runs before the turn, while the bar still has its old bounds, so the size has to come
    // from the target orientation instead.
    auto background =
        VXScreenBars::tiledBarBackground(VXLayout::naviBarSizeWithOrientation(static_cast<int>(to)));
    // The guard protects the size reads from a null image; a 320 by 44 image is logged as {320,
    // 44}.
    if (background)
        VXLOG(0x200000, "size:%@\n",
              platform::stringWithFormat("{%g, %g}", background->size().width, background->size().height));
    UIViewAdditions::setBackgroundImage(*bar, background);
}

std::vector<platform::IndexPath> VXTableViewController::indexPathsForSelectedRows() {
    auto table = tableView();
    if (VXSystemVersion() >= 5.0f) return table->indexPathsForSelectedRows();
    std::vector<platform::IndexPath> selected;
    selected.reserve(UITableAdditions::totalRows(*table));
    for (long section = 0; section < table->numberOfSections(); ++section) {
        for (long row = 0; row < table->numberOfRowsInSection(section); ++row) {
            const auto path = platform::IndexPath::indexPathForRow(row, section);
            // A row that has no cell at the moment yields null and is passed over. With selected
            // cells at section 0 row 3 and section 1 row 0, the result is those two paths in that
            // order.
            auto cell = table->cellForRowAtIndexPath(path);
            if (cell && cell->isSelected()) selected.push_back(path);
        }
    }
    return selected;
}

void VXTableViewController::setLeftButtonWithTitle(const std::string& title, const void* target,
                                                   platform::Control::Action action) {
    VXScreenBars::setLeftButton(*this, title, target, std::move(action));
}

void VXTableViewController::setRightButtonWithTitle(const std::string& title, const void* target,
                                                    platform::Control::Action action) {
    VXScreenBars::setRightButton(*this, title, target, std::move(action));
}

void VXTableViewController::setBackBarItemWithTitle(const std::string& title) {
    VXScreenBars::setBackBarItem(*this, title);
}

void VXTableViewController::back() { VXScreenBars::back(*this); }

std::shared_ptr<platform::TableViewCell> VXTableViewController::tableViewCellForRowAtIndexPath(
    platform::TableView& tableView, const platform::IndexPath&) {
    // The identifier must match the one given to create below, or no cell would ever be found for
    // reuse. A reused cell can still carry its former row's content, so overrides that start from
    // this cell must set whatever they show.
    auto cell = tableView.dequeueReusableCellWithIdentifier("Cell");
    if (!cell) cell = platform::TableViewCell::create(platform::TableViewCellStyle::Default, "Cell");
    return cell;
}

}  // namespace vexo

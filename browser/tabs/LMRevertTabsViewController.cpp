/*
 * Fills the closed-tabs table from LMTabHost and styles the navigation bar above it. No copy of
 * the list is kept here: the row count, the cells and the selection each ask the host again for
 * the current mode. Picking a row reopens its tab and reloads the table, so that the rows match
 * the host's list again.
 */
#include "browser/tabs/LMRevertTabsViewController.h"

#include "browser/tabs/LMIncognitoManager.h"
#include "browser/tabs/LMRevertTabsListTableViewCell.h"
#include "browser/tabs/LMTabHost.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/Color.h"
#include "platform/ui/Device.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"

namespace browser {

namespace {

// Reads the mode at the moment of the call, so table rows and indexes must come from the same
// mode. The result is signed to suit the subtraction `closedCount() - ip.row - 1`.
long closedCount() {
    return static_cast<long>(
        LMTabHost::sharedInstance()->tabRecoverStackCount(LMIncognitoManager::sharedInstance()->incognito()));
}

}  // namespace

void LMRevertTabsViewController::viewDidLoad() {
    platform::TableViewController::viewDidLoad();
    view()->setBackgroundColor(platform::Color::clearColor());
    tableView()->setSeparatorStyle(platform::TableViewCellSeparatorStyle::None);
}

// Runs at each appearance, so the bar is styled again and a new title label replaces the one
// before.
void LMRevertTabsViewController::viewDidAppear(bool animated) {
    platform::TableViewController::viewDidAppear(animated);
    customNavigationBar();
    setTitleView();
}

void LMRevertTabsViewController::customNavigationBar() {
    auto navigation = navigationController();
    // Without a navigation controller around this screen there is no bar to style.
    if (!navigation) return;
    const auto& bar = navigation->navigationBar();
    bar->setFrame(platform::Rect(0, 0, view()->frame().width(), 44));
    if (auto background = platform::Image::imageNamed("download_titlebg.png"))
        bar->setBackgroundImage(background->stretchableImage(9, 12), platform::BarMetrics::Default);
}

void LMRevertTabsViewController::setTitleView() {
    auto label = platform::Label::create(platform::Rect(0, 0, 100, 44));
    label->setBackgroundColor(platform::Color::clearColor());
    label->setTextAlignment(platform::TextAlignment::Center);
    label->setText(platform::Bundle::mainBundle()->localizedStringForKey("RevertList"));
    label->setTextColor(platform::Color::rgb255(118, 123, 127));
    label->setFont(platform::Font::boldSystemFontOfSize(18));
    navigationItem()->setTitleView(label);
}

long LMRevertTabsViewController::tableViewNumberOfRowsInSection(platform::TableView&, long) { return closedCount(); }

std::optional<double> LMRevertTabsViewController::tableViewHeightForRowAtIndexPath(platform::TableView&,
                                                                                   const platform::IndexPath&) {
    return LMRevertTabsListTableViewCell::suggestCellHeight();
}

std::shared_ptr<platform::TableViewCell> LMRevertTabsViewController::tableViewCellForRowAtIndexPath(
    platform::TableView& table, const platform::IndexPath& ip) {
    // The cast gives null both when the table has no cell to reuse and when the cell is of another
    // type; either way a new one is made.
    auto cell = std::dynamic_pointer_cast<LMRevertTabsListTableViewCell>(table.dequeueReusableCellWithIdentifier("Cell"));
    if (!cell) cell = LMRevertTabsListTableViewCell::create("Cell");
    // The newest closed tab is the first row.
    cell->setTabItem(LMTabHost::sharedInstance()->closedTabItemByIndex(static_cast<int>(closedCount() - ip.row - 1)));
    return cell;
}

void LMRevertTabsViewController::tableViewDidSelectRowAtIndexPath(platform::TableView& table,
                                                                  const platform::IndexPath& ip) {
    table.deselectRowAtIndexPath(ip, true);
    // Uses the same mapping as the cells: with five closed tabs, row 0 is index 4 and row 4 is
    // index 0, so the tab reopened is the one the row shows.
    LMTabHost::sharedInstance()->revertClosedTabByIndex(static_cast<int>(closedCount() - ip.row - 1));
    table.reloadData();
    // After the reload this path may name another tab or no row at all, hence the null check.
    if (auto cell = table.cellForRowAtIndexPath(ip)) cell->setSelected(false);
}

}  // namespace browser

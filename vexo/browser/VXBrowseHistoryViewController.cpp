/*
 * Serves the rows of a table from the shared history model and turns edits and taps on those rows
 * into model calls or a delegate call. The model is reached through one accessor that fetches it
 * on demand, so entries can be added before the view is loaded. Row count and row contents are
 * read live from the model, so the table has to be reloaded after the list changes. The swipe and
 * filter handlers do that themselves, while the plain add and remove forwards leave it to the next
 * appearance.
 */
#include "vexo/browser/VXBrowseHistoryViewController.h"

#include "platform/foundation/Singletons.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "vexo/foundation/VXPreferenceProxy.h"

namespace vexo {

std::shared_ptr<VXBrowseHistoryViewController>
VXBrowseHistoryViewController::sharedVXBrowseHistoryViewController() {
    return platform::Singletons::get<VXBrowseHistoryViewController>(
        [] { return make<VXBrowseHistoryViewController>(); });
}

// The model is fetched at the first call and then held as a shared pointer, so later calls give
// the same object.
std::shared_ptr<BrowseHistoryModel> VXBrowseHistoryViewController::browseHistoryModel() {
    if (!_browseHistoryModel) _browseHistoryModel = BrowseHistoryModel::sharedBrowseHistoryModel();
    return _browseHistoryModel;
}

void VXBrowseHistoryViewController::addItemWithName(const std::optional<std::string>& name,
                                                    const std::optional<std::string>& url) {
    browseHistoryModel()->addItemWithName(name, url);
}

void VXBrowseHistoryViewController::removeItem(const BrowseHistoryModel::ItemPtr& item) {
    browseHistoryModel()->removeItem(item);
}

void VXBrowseHistoryViewController::removeItemAtIndex(long index) {
    browseHistoryModel()->removeItemAtIndex(index);
}

void VXBrowseHistoryViewController::save() { browseHistoryModel()->save(); }

BrowseHistoryModel::List VXBrowseHistoryViewController::filterWithString(
    const std::optional<std::string>& text) {
    auto list = browseHistoryModel()->filterWithString(text);
    tableView()->reloadData();
    return list;
}

void VXBrowseHistoryViewController::loadView() {
    TableViewController::loadView();
    // The result is dropped on purpose: the call fills _browseHistoryModel before the table asks
    // for its rows.
    browseHistoryModel();
}

void VXBrowseHistoryViewController::viewDidLoad() { setContentSizeForViewInPopover({320, 280}); }

void VXBrowseHistoryViewController::viewWillAppear(bool animated) {
    TableViewController::viewWillAppear(animated);
    // Entries may have come in through addItemWithName while the list was off screen, and that
    // call does not touch the table.
    tableView()->reloadData();
}

bool VXBrowseHistoryViewController::shouldAutorotateToInterfaceOrientation(
    platform::InterfaceOrientation orientation) {
    return VXPreferenceProxy::sharedVXPreferenceProxy()->interfaceOrientationSupport(
        static_cast<int>(orientation));
}

long VXBrowseHistoryViewController::tableViewNumberOfRowsInSection(platform::TableView&, long) {
    return browseHistoryModel()->count();
}

std::shared_ptr<platform::TableViewCell> VXBrowseHistoryViewController::tableViewCellForRowAtIndexPath(
    platform::TableView& tableView, const platform::IndexPath& ip) {
    auto cell = tableView.dequeueReusableCellWithIdentifier("Cell");
    if (!cell) cell = platform::TableViewCell::create(platform::TableViewCellStyle::Subtitle, "Cell");
    // Without an item the cell still goes back to the table, which expects one for a row it asks
    // about.
    if (auto item = browseHistoryModel()->itemAtIndex(ip.row)) {
        cell->textLabel()->setText(item->name());
        cell->detailTextLabel()->setText(item->url());
    }
    return cell;
}

void VXBrowseHistoryViewController::tableViewCommitEditingStyleForRowAtIndexPath(
    platform::TableView& tableView, platform::TableViewCellEditingStyle style,
    const platform::IndexPath& ip) {
    if (style != platform::TableViewCellEditingStyle::Delete) return;
    // The row is checked against the present count, since the list can have shrunk after the table
    // drew it. With 3 entries rows 0 to 2 pass and row 3 is ignored.
    if (ip.row < 0 || ip.row >= browseHistoryModel()->count()) return;
    browseHistoryModel()->removeItemAtIndex(ip.row);
    // The reload follows the removal, so the table already reads the lower count.
    tableView.reloadData();
}

void VXBrowseHistoryViewController::tableViewDidSelectRowAtIndexPath(platform::TableView& tableView,
                                                                     const platform::IndexPath& ip) {
    if (tableView.isEditing()) return;
    auto item = browseHistoryModel()->itemAtIndex(ip.row);
    if (!item) return;
    // The delegate is held weakly, so a tap after it is gone does nothing, and the local d keeps
    // it alive during the call.
    if (auto d = delegate()) d->browseHistoryViewControllerDidSelectedURL(*this, item->url());
}

}  // namespace vexo

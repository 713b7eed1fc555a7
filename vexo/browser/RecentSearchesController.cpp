/*
 * Shows the recent search texts, newest first, and keeps them in the user defaults.
 * _recentSearches is the full list and the one that gets stored; _displayedRecentSearches is what
 * the table shows, either the same list or the part that matches a filter, and _displayingAll
 * tells which. Row numbers refer to the displayed list. The left bar button doubles as the mark of
 * editing mode: it is set while editing and null otherwise.
 */
#include "vexo/browser/RecentSearchesController.h"

#include <algorithm>

#include "platform/base/TextFolding.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "vexo/foundation/VXPreferenceProxy.h"
#include "vexo/foundation/VXText.h"

namespace vexo {

// A missing key gives an empty list, and stored values that are not strings are passed over.
std::vector<std::string> RecentSearchesController::storedList() {
    std::vector<std::string> list;
    if (auto stored = platform::UserDefaults::standardUserDefaults()->arrayForKey(kRecentSearchesKey))
        for (const auto& value : *stored)
            if (value.isString()) list.push_back(value.stringValue());
    return list;
}

// Writes the full list, so a filter in force does not cost the hidden entries their place.
void RecentSearchesController::store() {
    platform::Value::Array array;
    for (const auto& text : _recentSearches) array.emplace_back(text);
    platform::UserDefaults::standardUserDefaults()->setObject(platform::Value(std::move(array)),
                                                              kRecentSearchesKey);
}

void RecentSearchesController::viewDidLoad() {
    setTitle(VXText::localString("Recents"));
    setContentSizeForViewInPopover({320, 280});
    _recentSearches = storedList();
    _displayedRecentSearches = _recentSearches;
    _displayingAll = true;
    // The button handlers hold the controller weakly. The controller owns the buttons, so a strong
    // pointer in a handler would form a cycle that keeps both alive.
    std::weak_ptr<platform::Responder> weak = shared_from_this();
    auto self = [weak] { return std::static_pointer_cast<RecentSearchesController>(weak.lock()); };
    _clearAllButtonItem = platform::BarButtonItem::create(VXText::localString("ClearAllRecents"),
                                                          platform::BarButtonItemStyle::Bordered,
                                                          [self](platform::BarButtonItem&) {
                                                              if (auto s = self()) s->showClearRecentsAlert();
                                                          });
    // Edit and Finish share this handler; setEditingAction works out the direction from the left
    // bar button.
    auto toggle = [self](platform::BarButtonItem&) {
        if (auto s = self()) s->setEditingAction();
    };
    _editingButtonItem = platform::BarButtonItem::create(VXText::localString("Edit"),
                                                         platform::BarButtonItemStyle::Bordered, toggle);
    _finishEditButtonItem = platform::BarButtonItem::create(VXText::localString("Finish"),
                                                            platform::BarButtonItemStyle::Bordered, toggle);
    navigationItem()->setLeftBarButtonItem(nullptr);
    navigationItem()->setRightBarButtonItem(_editingButtonItem);
    if (_recentSearches.empty()) {
        _clearAllButtonItem->setEnabled(false);
        _editingButtonItem->setEnabled(false);
    }
}

void RecentSearchesController::viewWillAppear(bool animated) {
    TableViewController::viewWillAppear(animated);
    // The list is read again at each appearance, which picks up entries stored meanwhile and drops
    // a filter left from the last time.
    _recentSearches = storedList();
    _displayedRecentSearches = _recentSearches;
    _displayingAll = true;
    tableView()->reloadData();
    setEditing(false, false);
    navigationItem()->setLeftBarButtonItem(nullptr);
    navigationItem()->setRightBarButtonItem(_editingButtonItem);
    _clearAllButtonItem->setEnabled(!_recentSearches.empty());
    _editingButtonItem->setEnabled(!_recentSearches.empty());
}

// Only the copies in memory go; the user defaults keep the list, and viewDidLoad reads it back.
void RecentSearchesController::viewDidUnload() {
    _recentSearches.clear();
    _displayedRecentSearches.clear();
}

bool RecentSearchesController::shouldAutorotateToInterfaceOrientation(
    platform::InterfaceOrientation orientation) {
    return VXPreferenceProxy::sharedVXPreferenceProxy()->interfaceOrientationSupport(
        static_cast<int>(orientation));
}

void RecentSearchesController::addToRecentSearches(const std::optional<std::string>& text) {
    if (!text || text->empty()) return;
    // Starts from the stored list because _recentSearches is empty until the view has loaded, and
    // storing from it then would lose the older entries. With a, b, c stored, adding b gives b, a,
    // c. The comparison is exact, so B and b are separate entries.
    std::vector<std::string> list = storedList();
    list.erase(std::remove(list.begin(), list.end(), *text), list.end());
    list.insert(list.begin(), *text);
    _recentSearches = list;
    _displayedRecentSearches = list;
    _displayingAll = true;
    store();
    // A search can be added before the view exists; viewDidLoad fills the lists in that case.
    if (isViewLoaded()) tableView()->reloadData();
}

void RecentSearchesController::filterResultsUsingString(const std::optional<std::string>& text) {
    if (text && !text->empty()) {
        _displayedRecentSearches.clear();
        // Filters the full list, not the displayed one, so shortening the text brings entries
        // back. With news, Neon and old stored, ne shows the first two and n after it shows them
        // again.
        for (const auto& entry : _recentSearches)
            if (platform::beginsWithIgnoringCaseAndDiacritics(entry, *text))
                _displayedRecentSearches.push_back(entry);
        _displayingAll = false;
    } else {
        _displayedRecentSearches = _recentSearches;
        _displayingAll = true;
    }
    tableView()->reloadData();
    setEditing(false, true);
    navigationItem()->setLeftBarButtonItem(nullptr);
    navigationItem()->setRightBarButtonItem(_editingButtonItem);
    if (_editingButtonItem) _editingButtonItem->setEnabled(!_displayedRecentSearches.empty());
}

// Both directions set the bar buttons and the table's editing state together, since
// setEditingAction judges the mode by the left button alone. Edit is enabled by the rows shown, so
// a filter without matches disables it.
void RecentSearchesController::showEditingButtons(bool editing, bool animated) {
    if (editing) {
        _clearAllButtonItem->setEnabled(true);
        _finishEditButtonItem->setEnabled(true);
        navigationItem()->setLeftBarButtonItem(_clearAllButtonItem);
        navigationItem()->setRightBarButtonItem(_finishEditButtonItem);
        setEditing(true, animated);
    } else {
        _editingButtonItem->setEnabled(tableView()->numberOfRowsInSection(0) > 0);
        navigationItem()->setLeftBarButtonItem(nullptr);
        navigationItem()->setRightBarButtonItem(_editingButtonItem);
        setEditing(false, animated);
    }
}

// No left button means the table is not being edited, so the call starts editing; with the clear
// button there, it ends it. Code that leaves editing by another way must also set the left button
// to null.
void RecentSearchesController::setEditingAction() {
    showEditingButtons(!navigationItem()->leftBarButtonItem(), true);
}

void RecentSearchesController::showClearRecentsAlert() {
    std::shared_ptr<platform::ActionSheetDelegate> self =
        std::static_pointer_cast<RecentSearchesController>(shared_from_this());
    auto sheet = platform::ActionSheet::create("", self, VXText::localString("Cancel"),
                                               VXText::localString("ClearAllRecents"));
    _clearSheet = sheet;
    sheet->showInView(view());
}

void RecentSearchesController::actionSheetClickedButtonAtIndex(platform::ActionSheet&, long buttonIndex) {
    // Index 0 is the clearing button; other answers change nothing. Clearing removes the whole
    // stored list, including entries that a filter hides.
    if (buttonIndex != 0) return;
    platform::UserDefaults::standardUserDefaults()->removeObjectForKey(kRecentSearchesKey);
    _recentSearches.clear();
    _displayedRecentSearches.clear();
    _displayingAll = true;
    tableView()->reloadData();
    setEditing(false, true);
    _clearAllButtonItem->setEnabled(false);
    _editingButtonItem->setEnabled(false);
    _finishEditButtonItem->setEnabled(false);
    navigationItem()->setLeftBarButtonItem(nullptr);
    navigationItem()->setRightBarButtonItem(_editingButtonItem);
}

long RecentSearchesController::tableViewNumberOfRowsInSection(platform::TableView&, long) {
    return static_cast<long>(_displayedRecentSearches.size());
}

std::shared_ptr<platform::TableViewCell> RecentSearchesController::tableViewCellForRowAtIndexPath(
    platform::TableView& tableView, const platform::IndexPath& ip) {
    auto cell = tableView.dequeueReusableCellWithIdentifier("Cell");
    if (!cell) cell = platform::TableViewCell::create(platform::TableViewCellStyle::Default, "Cell");
    if (ip.row >= 0 && ip.row < static_cast<long>(_displayedRecentSearches.size()))
        cell->textLabel()->setText(_displayedRecentSearches[static_cast<std::size_t>(ip.row)]);
    return cell;
}

void RecentSearchesController::tableViewCommitEditingStyleForRowAtIndexPath(
    platform::TableView& tableView, platform::TableViewCellEditingStyle style,
    const platform::IndexPath& ip) {
    if (style != platform::TableViewCellEditingStyle::Delete) return;
    if (ip.row < 0 || ip.row >= static_cast<long>(_displayedRecentSearches.size())) return;
    // A copy is needed, since the erase on the next line shifts or destroys the element and the
    // text is looked up again afterwards.
    const std::string text = _displayedRecentSearches[static_cast<std::size_t>(ip.row)];
    _displayedRecentSearches.erase(_displayedRecentSearches.begin() + ip.row);
    // The row counts within the displayed list, so the full list is searched by text. With a, ab,
    // b, abc and the filter ab, row 1 is abc, while row 1 of the full list would be ab.
    // addToRecentSearches keeps a text from occurring twice, so the first match is the right one.
    auto it = std::find(_recentSearches.begin(), _recentSearches.end(), text);
    if (it != _recentSearches.end()) _recentSearches.erase(it);
    // Without a filter the two lists must stay equal; with one, the displayed list keeps its own
    // shorter contents.
    if (_displayingAll) _displayedRecentSearches = _recentSearches;
    store();
    tableView.reloadData();
    // While rows remain the table stays in editing mode for further deletions. When the last
    // displayed row goes, editing ends, even if a filter still hides other entries.
    if (!_displayedRecentSearches.empty()) {
        showEditingButtons(true, true);
    } else {
        _editingButtonItem->setEnabled(false);
        navigationItem()->setLeftBarButtonItem(nullptr);
        navigationItem()->setRightBarButtonItem(_editingButtonItem);
        setEditing(false, true);
    }
}

void RecentSearchesController::tableViewDidSelectRowAtIndexPath(platform::TableView& tableView,
                                                                const platform::IndexPath& ip) {
    // A tap while editing is not a choice of search, so the delegate is not told.
    if (tableView.isEditing()) return;
    if (ip.row < 0 || ip.row >= static_cast<long>(_displayedRecentSearches.size())) return;
    if (auto d = delegate())
        d->recentSearchesControllerDidSelectString(
            *this, _displayedRecentSearches[static_cast<std::size_t>(ip.row)]);
}

}  // namespace vexo

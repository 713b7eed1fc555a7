/*
 * Builds the settings table from section objects kept in one shared list. A section must be added
 * before a screen's view loads, because viewDidLoad sorts the list and takes the screen's own
 * copy. After that the table callbacks find a section by index and pass it the row number, so row
 * content and taps are handled by the section and not here.
 */
#include "browser/settings/LMSettingsViewController.h"

#include <algorithm>

#include "browser/uikit/LMPopupableNavigationController.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Singletons.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationItem.h"

namespace browser {

namespace {

// Gives the list a type of its own, since the singleton store is asked for it by type.
struct SectionList {
    std::vector<std::shared_ptr<LMSettingsSectionProtocol>> sections;
};

}  // namespace

// Hands out the shared list itself, not a copy, so a caller's change or sort is seen by every
// later screen.
std::vector<std::shared_ptr<LMSettingsSectionProtocol>>& LMSettingsViewController::sections() {
    return platform::Singletons::get<SectionList>()->sections;
}

// Null is dropped here, which lets the sort and the loops below use each entry without a check.
void LMSettingsViewController::addSection(std::shared_ptr<LMSettingsSectionProtocol> section) {
    if (section) sections().push_back(std::move(section));
}

void LMSettingsViewController::presentSettings() {
    auto navigation = LMPopupableNavigationController::create(create());
    navigation->setModalPresentationStyle(platform::ModalPresentationStyle::FormSheet);
    navigation->present();
}

void LMSettingsViewController::viewDidLoad() {
    LMPopupableViewController::viewDidLoad();
    auto bundle = platform::Bundle::mainBundle();
    setTitle(bundle->localizedStringForKey("KLSettingMsg_Setting"));
    // The button belongs to this controller's navigation item, so a strong capture in its handler
    // would keep the controller alive in a cycle.
    std::weak_ptr<platform::Responder> weak = weak_from_this();
    navigationItem()->setRightBarButtonItem(platform::BarButtonItem::create(
        bundle->localizedStringForKey("KLCommonMsg_Done"), platform::BarButtonItemStyle::Bordered,
        [weak](platform::BarButtonItem&) {
            if (auto self = std::static_pointer_cast<LMSettingsViewController>(weak.lock())) self->exit();
        }));
    // Sorts the shared list in place, lowest priority first: 200, 300, 400 and so on. std::sort
    // gives no fixed order to equal priorities, so sections whose order matters need different
    // numbers.
    auto& list = sections();
    std::sort(list.begin(), list.end(),
              [](const auto& a, const auto& b) { return a->priority() < b->priority(); });
    // The copy is taken after the sort and fixes the section indices for this screen; a section
    // added later can't shift the rows under a visible table.
    _shown = list;
    _tableView = platform::TableView::create(view()->bounds(), platform::TableViewStyle::Grouped);
    _tableView->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
    auto self = std::static_pointer_cast<LMSettingsViewController>(shared_from_this());
    _tableView->setDataSource(std::static_pointer_cast<platform::TableViewDataSource>(self));
    _tableView->setDelegate(std::static_pointer_cast<platform::TableViewDelegate>(self));
    view()->addSubview(_tableView);
    // The section objects are shared between screens, so each newly loaded screen hands them its
    // own table.
    for (const auto& section : _shown) section->setTableView(_tableView);
}

void LMSettingsViewController::exit() {
    platform::UserDefaults::standardUserDefaults()->synchronize();
    dismissModalViewControllerAnimated(true);
}

// Maps a table index to its section, or nullptr when out of range: with 6 sections, both -1 and 6
// give nullptr. The callbacks turn that into 0 rows, an empty title, a blank cell or an ignored
// tap.
std::shared_ptr<LMSettingsSectionProtocol> LMSettingsViewController::sectionAt(long index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= _shown.size()) return nullptr;
    return _shown[static_cast<std::size_t>(index)];
}

long LMSettingsViewController::numberOfSectionsInTableView(platform::TableView&) {
    return static_cast<long>(_shown.size());
}

long LMSettingsViewController::tableViewNumberOfRowsInSection(platform::TableView&, long section) {
    auto s = sectionAt(section);
    return s ? s->countOfRows() : 0;
}

std::string LMSettingsViewController::tableViewTitleForHeaderInSection(platform::TableView&, long section) {
    auto s = sectionAt(section);
    return s ? s->title() : std::string();
}

std::shared_ptr<platform::TableViewCell> LMSettingsViewController::tableViewCellForRowAtIndexPath(
    platform::TableView& table, const platform::IndexPath& ip) {
    auto s = sectionAt(ip.section);
    if (!s) return platform::TableViewCell::create(platform::TableViewCellStyle::Default, "");
    // A reused cell may still show another row's content, so didShowCell runs for reused and new
    // cells alike. The blank fallback covers a section that creates no cell and keeps the
    // dereference valid.
    auto cell = table.dequeueReusableCellWithIdentifier(s->reusableCellIDForRow(ip.row));
    if (!cell) cell = s->createCellForRow(ip.row);
    if (!cell) cell = platform::TableViewCell::create(platform::TableViewCellStyle::Default, "");
    s->didShowCell(*cell, ip.row);
    return cell;
}

void LMSettingsViewController::tableViewDidSelectRowAtIndexPath(platform::TableView& table,
                                                                const platform::IndexPath& ip) {
    table.deselectRowAtIndexPath(ip, true);
    if (auto s = sectionAt(ip.section)) s->didSelectRow(ip.row, navigationController());
}

}  // namespace browser

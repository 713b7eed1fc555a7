/*
 * Shows the carousel styles as a list in which the row number itself is the stored value. Cells
 * draw their check mark by comparing their row with currentType(). A tap moves the mark directly
 * on the cells, without a reload, then stores, saves and announces the choice. With no settings
 * object, row 0 is marked and taps do nothing.
 */
#include "vexo/settings/VXSetAnimationTypeViewController.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "vexo/foundation/VXText.h"

namespace vexo {

// The order is part of the stored format: "CoverFlow" is saved as 5, so reordering the names would
// change the meaning of values already saved.
VXSetAnimationTypeViewController::VXSetAnimationTypeViewController(std::shared_ptr<VXPreferencesSetup> setup)
    : VXPreferencesBaseViewController(std::move(setup)),
      _carouselTypeArray{"Linear", "Rotary", "Inverted Rotary", "Cylinder", "Inverted Cylinder", "CoverFlow",
                         "Custom"} {}

void VXSetAnimationTypeViewController::viewDidLoad() {
    VXPreferencesBaseViewController::viewDidLoad();
    setTitle(VXLocalizedString("SetFilesShowType"));
}

long VXSetAnimationTypeViewController::currentType() const {
    return _preferencesSetup ? static_cast<long>(_preferencesSetup->carouselType().integerValue()) : 0;
}

long VXSetAnimationTypeViewController::tableViewNumberOfRowsInSection(platform::TableView&, long) {
    return static_cast<long>(_carouselTypeArray.size());
}

std::shared_ptr<platform::TableViewCell> VXSetAnimationTypeViewController::tableViewCellForRowAtIndexPath(
    platform::TableView& table, const platform::IndexPath& ip) {
    auto cell = table.dequeueReusableCellWithIdentifier("Cell");
    if (!cell) cell = platform::TableViewCell::create(platform::TableViewCellStyle::Default, "Cell");
    cell->setSelectionStyle(platform::TableViewCellSelectionStyle::None);
    const auto row = static_cast<std::size_t>(ip.row);
    cell->textLabel()->setText(row < _carouselTypeArray.size() ? _carouselTypeArray[row] : std::string());
    // The mark is cleared explicitly too, since a reused cell may still carry one from another
    // row.
    cell->setAccessoryType(ip.row == currentType() ? platform::TableViewCellAccessoryType::Checkmark
                                                   : platform::TableViewCellAccessoryType::None);
    return cell;
}

void VXSetAnimationTypeViewController::tableViewDidSelectRowAtIndexPath(platform::TableView& table,
                                                                        const platform::IndexPath& ip) {
    if (!_preferencesSetup || ip.row < 0 || ip.row >= static_cast<long>(_carouselTypeArray.size())) return;
    // Read before the new value is stored; afterwards the row that held the old mark could no
    // longer be found.
    const long current = currentType();
    if (ip.row != current) {
        // The table returns no cell for a row that is off screen; that row gets its correct mark
        // when it is next built.
        if (auto old = table.cellForRowAtIndexPath(platform::IndexPath::indexPathForRow(current, 0)))
            old->setAccessoryType(platform::TableViewCellAccessoryType::None);
        if (auto tapped = table.cellForRowAtIndexPath(ip))
            tapped->setAccessoryType(platform::TableViewCellAccessoryType::Checkmark);
    }
    _preferencesSetup->setCarouselType(platform::Value(static_cast<long long>(ip.row)));
    // Stored and saved before either notification, so observers that read the settings see the new
    // style. Tapping the row already marked also saves and posts.
    _preferencesSetup->save();
    auto center = platform::NotificationCenter::defaultCenter();
    center->postNotificationName(VXNoti_ChangeCarouselType, nullptr,
                                 platform::Value::dictionary({{"CarouselType", platform::Value(static_cast<long long>(ip.row))}}));
    center->postNotificationName(VXNoti_PreferencesDidChange);
}

}  // namespace vexo

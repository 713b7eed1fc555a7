/*
 * Provides the settings row with the parents-control switch. createCellForRow sets the switch from
 * the stored value and makes this section its delegate; a flip then comes back through
 * switchableCellSwitchChangedToValue, which saves the mode and announces it with a notification.
 */
#include "browser/settings/LMParentControlSettingsSection.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Label.h"

namespace browser {

namespace {
std::string text(const char* key) { return platform::Bundle::mainBundle()->localizedStringForKey(key, ""); }
}  // namespace

std::string LMParentControlSettingsSection::title() { return text("KLCommonMsg_ParentControl"); }

std::shared_ptr<platform::TableViewCell> LMParentControlSettingsSection::createCellForRow(long row) {
    auto cell =
        ReaderSwitchableCell::create(platform::TableViewCellStyle::Default, reusableCellIDForRow(row));
    // This pointer shares ownership with the section but points at its delegate base, so no
    // run-time cast is needed.
    cell->setDelegate(std::shared_ptr<ReaderSwitchableCellDelegate>(shared_from_this(), this));
    cell->setSelectionStyle(platform::TableViewCellSelectionStyle::None);
    cell->setOn(platform::UserDefaults::standardUserDefaults()->boolForKey(kParentsControlModeStateKey),
                false);
    return cell;
}

void LMParentControlSettingsSection::didShowCell(platform::TableViewCell& cell, long) {
    cell.textLabel()->setText(text("KLCommonMsg_ParentControl_Cell_Text"));
}

void LMParentControlSettingsSection::switchableCellSwitchChangedToValue(ReaderSwitchableCell&, bool on) {
    auto defaults = platform::UserDefaults::standardUserDefaults();
    // Stored before the notification goes out, so an observer that reads the default finds the new
    // mode.
    defaults->setBool(on, kParentsControlModeStateKey);
    defaults->synchronize();
    platform::NotificationCenter::defaultCenter()->postNotificationName(changeParentsControlModeNotification);
}

}  // namespace browser

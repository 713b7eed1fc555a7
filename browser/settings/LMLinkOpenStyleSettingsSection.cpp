/*
 * Provides the settings row that chooses how links open and keeps the choice as a number in the
 * user defaults. The row shows the stored number as text, and selecting it pushes a list of texts
 * with this section as its delegate. The list hands back the chosen text, which is turned into a
 * number again, saved, and shown by reloading the table. Both directions go through kValueKeys, so
 * they compare the same localised strings.
 */
#include "browser/settings/LMLinkOpenStyleSettingsSection.h"

#include "browser/uikit/LMPopupableNavigationController.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Label.h"

namespace browser {

namespace {

std::string text(const char* key) { return platform::Bundle::mainBundle()->localizedStringForKey(key); }

// The position in this array is the stored value, so reordering the entries would change the
// meaning of choices already saved.
const char* const kValueKeys[] = {"KLSettingMsg_OpenUrl_FollowWebsite", "KLSettingMsg_OpenUrl_InCurTab",
                                  "KLSettingMsg_OpenUrl_InNewTab", "KLSettingMsg_OpenUrl_InBackground"};

}  // namespace

void LMLinkOpenStyleSettingsSection::upgradeOpenStyleFromOldeVersionApp() {
    auto defaults = platform::UserDefaults::standardUserDefaults();
    // Without a stored current-tab switch the present setting stays untouched, even if the
    // background switch is stored.
    if (defaults->objectForKey("KeyOpenUrlInCurTab").isNull()) return;
    bool currentTab = defaults->boolForKey("KeyOpenUrlInCurTab");
    bool background = defaults->boolForKey("KeyOpenUrlInBackground");
    int behaviour = 0;
    // Two equal switches, both on or both off, match neither branch and leave 0.
    if (currentTab && !background)
        behaviour = 1;
    else if (!currentTab && background)
        behaviour = 3;  // the older "open in background" is a background tab, not a new tab in front
    defaults->setInteger(behaviour, kLinkOpenBehaviourKey);
}

int LMLinkOpenStyleSettingsSection::valueForText(const std::string& chosen) {
    // Starts at 1 because 0 is the fallback, which also covers the text of entry 0. If two
    // translations were equal, the lower value from 1 to 3 would win.
    for (int value = 1; value <= 3; ++value)
        if (chosen == text(kValueKeys[value])) return value;
    return 0;
}

std::optional<std::string> LMLinkOpenStyleSettingsSection::textForValue(long value) {
    // The value comes from the defaults and may be any number, so it is checked before it indexes
    // the array.
    if (value < 0 || value > 3) return std::nullopt;
    return text(kValueKeys[value]);
}

std::string LMLinkOpenStyleSettingsSection::title() { return text("KLSettingMsg_MultiTab_Settings"); }

std::shared_ptr<platform::TableViewCell> LMLinkOpenStyleSettingsSection::createCellForRow(long row) {
    // The Value1 style brings the detail label that didShowCell fills with the current choice.
    auto cell =
        platform::TableViewCell::create(platform::TableViewCellStyle::Value1, reusableCellIDForRow(row));
    cell->setAccessoryType(platform::TableViewCellAccessoryType::DisclosureIndicator);
    return cell;
}

void LMLinkOpenStyleSettingsSection::didShowCell(platform::TableViewCell& cell, long) {
    cell.textLabel()->setText(text("KLSettingMsg_OpenTab_Setting"));
    auto value = platform::UserDefaults::standardUserDefaults()->integerForKey(kLinkOpenBehaviourKey);
    if (auto detail = textForValue(value); detail && cell.detailTextLabel())
        cell.detailTextLabel()->setText(*detail);
}

void LMLinkOpenStyleSettingsSection::didSelectRow(
    long, const std::shared_ptr<platform::NavigationController>& navigation) {
    auto list = LMMultiValueSelectionViewController::create(platform::TableViewStyle::Grouped);
    // Value 0 is listed last. The order may differ from the stored numbers because the choice
    // comes back as text, not as a position.
    list->setValueList({text(kValueKeys[1]), text(kValueKeys[2]), text(kValueKeys[3]), text(kValueKeys[0])});
    auto value = platform::UserDefaults::standardUserDefaults()->integerForKey(kLinkOpenBehaviourKey);
    list->setValueSelected(textForValue(value).value_or(""));
    list->setDelegate(
        std::dynamic_pointer_cast<LMMultiValueSelectionViewControllerDelegate>(shared_from_this()));
    LMPopupableNavigationController::push(navigation, list, true);
}

void LMLinkOpenStyleSettingsSection::LMSelectValueControllerDidSelectString(
    LMMultiValueSelectionViewController& list, const std::string& value) {
    // Saved before the reload below, so that the row reads the new value when it is shown again.
    platform::UserDefaults::standardUserDefaults()->setInteger(valueForText(value), kLinkOpenBehaviourKey);
    LMPopupableNavigationController::pop(list.navigationController(), true);
    if (auto table = tableView()) table->reloadData();
}

}  // namespace browser

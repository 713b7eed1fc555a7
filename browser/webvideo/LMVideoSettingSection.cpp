/*
 * Shows the video switches and writes their changes to the user defaults. The constructor stores
 * on for each missing key, the table then asks for the row count and the cells, and a flipped
 * switch comes back through the cell's delegate call. No value is cached here, so the row count
 * follows the stored tool bar switch.
 */
#include "browser/webvideo/LMVideoSettingSection.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Label.h"

namespace browser {

namespace {

std::string text(const std::string& key) {
    return platform::Bundle::mainBundle()->localizedStringForKey(key);
}

// Pairs with keyForRow by row number, so both have to list the rows in the same order. A null
// result must not reach text(), as a std::string cannot be built from a null pointer.
const char* textKeyForRow(long row) {
    switch (row) {
        case 0:
            return "KLSettingMsg_VideoAutoFullscreenPlay";
        case 1:
            return "KLSettingMsg_ShowOruVideoToolbar";
        case 2:
            return "KLSettingMsg_DownloadOnlyByWifi";
        default:
            return nullptr;
    }
}

// A key without a stored value reads as on.
bool storedOrOn(const char* key) {
    // boolForKey alone cannot tell a missing value from a stored off, hence the objectForKey test
    // first.
    auto defaults = platform::UserDefaults::standardUserDefaults();
    return defaults->objectForKey(key).isNull() ? true : defaults->boolForKey(key);
}

}  // namespace

const char* LMVideoSettingSection::keyForRow(long row) {
    switch (row) {
        case 0:
            return kAutoFullscreenPlayVideoKey;
        case 1:
            return kShowOruVideoToolbarKey;
        case 2:
            return kDownloadOnlyByWifiKey;
        default:
            return nullptr;
    }
}

LMVideoSettingSection::LMVideoSettingSection() {
    auto defaults = platform::UserDefaults::standardUserDefaults();
    for (long row = 0; row < 3; ++row)
        if (defaults->objectForKey(keyForRow(row)).isNull()) defaults->setBool(true, keyForRow(row));
}

std::string LMVideoSettingSection::reusableCellIDForRow(long) { return text("LMSettingVideo_Cell"); }

std::string LMVideoSettingSection::title() { return text("KLSettingMsg_VideoSettings"); }

long LMVideoSettingSection::countOfRows() {
    // The Wi-Fi row can be dropped by count alone because it is the last one: with the tool bar
    // off, rows 0 and 1 remain.
    return platform::UserDefaults::standardUserDefaults()->boolForKey(kShowOruVideoToolbarKey) ? 3 : 2;
}

std::shared_ptr<platform::TableViewCell> LMVideoSettingSection::createCellForRow(long row) {
    auto cell =
        LMVideoSwitchableCell::create(platform::TableViewCellStyle::Value1, reusableCellIDForRow(row));
    cell->setDelegate(std::dynamic_pointer_cast<LMVideoSwitchableCellDelegate>(shared_from_this()));
    cell->setSelectionStyle(platform::TableViewCellSelectionStyle::None);
    return cell;
}

void LMVideoSettingSection::didShowCell(platform::TableViewCell& cell, long row) {
    const char* key = keyForRow(row);
    if (!key) return;
    cell.textLabel()->setText(text(textKeyForRow(row)));
    if (auto* switchable = dynamic_cast<LMVideoSwitchableCell*>(&cell))
        switchable->setOn(storedOrOn(key), false);
}

void LMVideoSettingSection::switchableCellSwitchChangedToValue(LMSwitchableCell& cell, bool on) {
    // The row is known by the text the cell shows.
    const char* key = nullptr;
    std::string shown = cell.textLabel() ? cell.textLabel()->text() : std::string();
    // The first matching text decides which key is written, so the three row texts have to differ
    // in every language.
    for (long row = 0; row < 3 && !key; ++row)
        if (shown == text(textKeyForRow(row))) key = keyForRow(row);
    if (!key) {
        platform::UserDefaults::standardUserDefaults()->synchronize();
        return;
    }
    auto defaults = platform::UserDefaults::standardUserDefaults();
    if (std::string(key) == kShowOruVideoToolbarKey) {
        if (on == storedOrOn(key)) return;
        // Stored before the notification and the reload, so that observers and countOfRows read
        // the new value; turning the tool bar off shrinks the table from 3 rows to 2.
        defaults->setBool(on, key);
        platform::NotificationCenter::defaultCenter()->postNotificationName(
            ShowOruVideoToolBarChangedNotification);
        defaults->synchronize();
        if (auto table = tableView()) table->reloadData();
        return;
    }
    defaults->setBool(on, key);
    defaults->synchronize();
}

}  // namespace browser

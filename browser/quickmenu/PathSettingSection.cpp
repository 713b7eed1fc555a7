#include "browser/quickmenu/PathSettingSection.h"

#include "browser/quickmenu/LMPluginPath.h"
#include "browser/quickmenu/PathMenuView.h"
#include "browser/shell/ModuleOperationStatistics.h"
#include "browser/uikit/LMPopupableNavigationController.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Label.h"

namespace browser {

namespace {
std::string text(const char* key) { return platform::Bundle::mainBundle()->localizedStringForKey(key); }
bool onRight() {
    return platform::UserDefaults::standardUserDefaults()->integerForKey(kPathLocationKey) != 0;
}
}  // namespace

std::string PathSettingSection::leftText() { return text("KLSettingMsg_KeyBoard_Left"); }
std::string PathSettingSection::rightText() { return text("KLSettingMsg_KeyBoard_Right"); }
std::string PathSettingSection::reusableCellIDForRow(long) { return text("LMSettingPath_Cell"); }
std::string PathSettingSection::title() { return text("KLSettingMsg_KeyBoard_Setting"); }

std::shared_ptr<platform::TableViewCell> PathSettingSection::createCellForRow(long row) {
    auto cell =
        platform::TableViewCell::create(platform::TableViewCellStyle::Value1, reusableCellIDForRow(row));
    cell->setAccessoryType(platform::TableViewCellAccessoryType::DisclosureIndicator);
    return cell;
}

void PathSettingSection::didShowCell(platform::TableViewCell& cell, long) {
    cell.textLabel()->setText(text("KLSettingMsg_KeyBoard_Position"));
    if (cell.detailTextLabel()) cell.detailTextLabel()->setText(onRight() ? rightText() : leftText());
}

void PathSettingSection::didSelectRow(long,
                                      const std::shared_ptr<platform::NavigationController>& navigation) {
    ModuleOperationStatistics::getInstance()->operationStatistics(8, 4, 0);
    auto list = LMMultiValueSelectionViewController::create(platform::TableViewStyle::Grouped);
    list->setDelegate(
        std::dynamic_pointer_cast<LMMultiValueSelectionViewControllerDelegate>(shared_from_this()));
    list->setValueList({leftText(), rightText()});
    list->setValueSelected(onRight() ? rightText() : leftText());
    LMPopupableNavigationController::push(navigation, list, true);
}

void PathSettingSection::LMSelectValueControllerDidSelectString(LMMultiValueSelectionViewController& list,
                                                                const std::string& value) {
    const long side = value == leftText() ? 0 : 1;
    platform::UserDefaults::standardUserDefaults()->setInteger(side, kPathLocationKey);
    LMPopupableNavigationController::pop(list.navigationController(), true);
    if (auto table = tableView()) table->reloadData();
    LMPluginPath::sharedInstance()->changleMenuLocation(side);
}

}  // namespace browser

/*
 * Draws the tab-rule rows from one table and turns a picked text back into the integer saved in
 * the user defaults. A row's position in the table gives its title, its defaults key and its
 * choices. Selecting a row pushes a chooser filled with localized texts; the chooser reports back
 * a text and no row, so the save searches the table for that text to recover both key and value.
 * The chooser is then popped and the table reloaded, which brings the new choice into the row.
 */
#include "browser/tabs/LMTabBecomeActiveRuleSettingSection.h"

#include "browser/tabs/LMTabHost.h"
#include "browser/uikit/LMPopupableNavigationController.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Label.h"

namespace browser {

namespace {

std::string localized(const std::string& key) { return platform::Bundle::mainBundle()->localizedStringForKey(key); }

struct Choice {
    const char* text;
    int value;
};

struct Rule {
    const char* title;
    const char* key;
    Choice choices[3];
};

// The position here is the row number. The nine values don't repeat across the rules, and the nine
// texts must stay distinct after localization too, because choiceForText() finds the rule by the
// text alone.
const Rule kRules[3] = {
    {"标签页恢复", kTabRestoreRule, {{"每次询问", 6}, {"默认恢复", 7}, {"默认不恢复", 8}}},
    {"新打开的标签页位置", kTabNewtabRule, {{"当前标签页左侧", 3}, {"当前标签页右侧", 4}, {"所有标签页右侧", 5}}},
    {"关闭标签页时激活", kTabBecomeActiveRule, {{"左侧标签页", 0}, {"右侧标签页", 1}, {"前次浏览标签页", 2}}},
};

const Rule* ruleOfRow(long row) { return row >= 0 && row < 3 ? &kRules[row] : nullptr; }

}  // namespace

std::string LMTabBecomeActiveRuleSettingSection::title() { return localized("标签页规则"); }

std::shared_ptr<platform::TableViewCell> LMTabBecomeActiveRuleSettingSection::createCellForRow(long row) {
    auto cell = platform::TableViewCell::create(platform::TableViewCellStyle::Value1, reusableCellIDForRow(row));
    cell->setAccessoryType(platform::TableViewCellAccessoryType::DisclosureIndicator);
    return cell;
}

void LMTabBecomeActiveRuleSettingSection::didShowCell(platform::TableViewCell& cell, long row) {
    const Rule* rule = ruleOfRow(row);
    if (!rule) return;
    cell.textLabel()->setText(localized(rule->title));
    long long stored = platform::UserDefaults::standardUserDefaults()->integerForKey(rule->key);
    for (const Choice& choice : rule->choices)
        if (choice.value == stored && cell.detailTextLabel()) cell.detailTextLabel()->setText(localized(choice.text));
}

std::vector<std::string> LMTabBecomeActiveRuleSettingSection::choiceTexts(long row) {
    std::vector<std::string> texts;
    if (const Rule* rule = ruleOfRow(row))
        for (const Choice& choice : rule->choices) texts.push_back(localized(choice.text));
    return texts;
}

void LMTabBecomeActiveRuleSettingSection::didSelectRow(long row,
                                                       const std::shared_ptr<platform::NavigationController>& navigation) {
    const Rule* rule = ruleOfRow(row);
    if (!rule || !navigation) return;
    auto chooser = LMMultiValueSelectionViewController::create(platform::TableViewStyle::Grouped);
    // The delegate interface is a second base class of this section, so the shared pointer has to
    // be cast across to it at run time.
    chooser->setDelegate(std::dynamic_pointer_cast<LMMultiValueSelectionViewControllerDelegate>(shared_from_this()));
    chooser->setValueList(choiceTexts(row));
    long long stored = platform::UserDefaults::standardUserDefaults()->integerForKey(rule->key);
    for (const Choice& choice : rule->choices)
        if (choice.value == stored) chooser->setValueSelected(localized(choice.text));
    LMPopupableNavigationController::push(navigation, chooser, true);
}

// Compares localized texts, so it must run in the language the chooser was filled in. For example,
// the text of "右侧标签页" gives kTabBecomeActiveRule with 1; an unknown text gives nullopt.
std::optional<std::pair<std::string, int>> LMTabBecomeActiveRuleSettingSection::choiceForText(const std::string& text) {
    // In the order of the values 0 to 8: the rules from the last row up.
    for (int row = 2; row >= 0; --row)
        for (const Choice& choice : kRules[row].choices)
            if (localized(choice.text) == text) return std::make_pair(std::string(kRules[row].key), choice.value);
    return std::nullopt;
}

void LMTabBecomeActiveRuleSettingSection::LMSelectValueControllerDidSelectString(
    LMMultiValueSelectionViewController& controller, const std::string& value) {
    auto defaults = platform::UserDefaults::standardUserDefaults();
    // A text that matches no choice writes nothing, but the chooser is still popped and the table
    // still reloads.
    if (auto choice = choiceForText(value)) defaults->setInteger(choice->second, choice->first);
    defaults->synchronize();
    LMPopupableNavigationController::pop(controller.navigationController(), true);
    if (auto table = tableView()) table->reloadData();
}

}  // namespace browser

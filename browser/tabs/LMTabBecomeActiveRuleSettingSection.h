#pragma once
// The settings section of the three tab rules (restore at start, where new tabs go, which tab becomes
// active after a close): one row each, showing the current choice, and a chooser of its three choices.
// It answers the settings screen's section questions (priority 600); the screen gives it its table view.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "browser/uikit/LMMultiValueSelectionViewController.h"

namespace platform {
class NavigationController;
class TableView;
class TableViewCell;
}  // namespace platform

namespace browser {

class LMTabBecomeActiveRuleSettingSection : public LMMultiValueSelectionViewControllerDelegate,
                                            public std::enable_shared_from_this<LMTabBecomeActiveRuleSettingSection> {
public:
    static std::shared_ptr<LMTabBecomeActiveRuleSettingSection> create() {
        return std::make_shared<LMTabBecomeActiveRuleSettingSection>();
    }
    int priority() const { return 600; }
    std::string title() const;
    int countOfRows() const { return 3; }
    std::string reuseIdentifierForRow(int row) const;
    std::shared_ptr<platform::TableViewCell> createCellForRow(int row) const;
    void didShowCellForRow(platform::TableViewCell& cell, int row) const;
    void didSelectRow(int row, const std::shared_ptr<platform::NavigationController>& navigation);
    void LMSelectValueControllerDidSelectString(LMMultiValueSelectionViewController& controller,
                                                const std::string& value) override;

    void setTableView(std::weak_ptr<platform::TableView> table) { _tableView = std::move(table); }
    // The key and value a chosen text stands for (the nine choices in the order of their values).
    static std::optional<std::pair<std::string, int>> choiceForText(const std::string& text);
    // The texts of a row's three choices, in list order.
    static std::vector<std::string> choiceTexts(int row);

private:
    std::weak_ptr<platform::TableView> _tableView;
};

}  // namespace browser

#pragma once
// The settings group of the three tab rules (restore at start, where new tabs go, which tab becomes
// active after a close): one row each, showing the current choice, and a chooser of its three choices.
// Registered with the settings screen at start-up (priority 600); the tab host reads the rules when it
// acts, so a choice takes effect at once.
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "browser/settings/LMSettingsSection.h"
#include "browser/uikit/LMMultiValueSelectionViewController.h"

namespace browser {

class LMTabBecomeActiveRuleSettingSection : public LMSettingsSection,
                                            public LMMultiValueSelectionViewControllerDelegate {
public:
    long priority() const override { return 600; }
    std::string title() override;
    long countOfRows() override { return 3; }
    std::shared_ptr<platform::TableViewCell> createCellForRow(long row) override;
    void didShowCell(platform::TableViewCell& cell, long row) override;
    void didSelectRow(long row, const std::shared_ptr<platform::NavigationController>& navigation) override;
    void LMSelectValueControllerDidSelectString(LMMultiValueSelectionViewController& controller,
                                                const std::string& value) override;

    // The key and value a chosen text stands for (the nine choices in the order of their values).
    static std::optional<std::pair<std::string, int>> choiceForText(const std::string& text);
    // The texts of a row's three choices, in list order.
    static std::vector<std::string> choiceTexts(long row);
};

}  // namespace browser

#pragma once
// The settings group of how links open: follow the site (0), current tab (1), new tab (2), background tab
// (3).
#include "browser/settings/LMSettingsSection.h"
#include "browser/uikit/LMMultiValueSelectionViewController.h"

namespace browser {

// The user default of the link-open rule: 0 the link's target decides, 1 always this page, 2 a new page
// shown at once, 3 a new page in the background.
inline constexpr const char* kLinkOpenBehaviourKey = "keyLinkOpenBehaviour";

class LMLinkOpenStyleSettingsSection : public LMSettingsSection,
                                       public LMMultiValueSelectionViewControllerDelegate {
public:
    // Carries the older two switches over once: current tab only 1, background only 3, otherwise 0.
    static void upgradeOpenStyleFromOldeVersionApp();
    // The value a chosen text stands for (0 for an unknown text) and the text of a value (none when unknown).
    static int valueForText(const std::string& text);
    static std::optional<std::string> textForValue(long value);

    long priority() const override { return 100; }
    std::string title() override;
    long countOfRows() override { return 1; }
    std::shared_ptr<platform::TableViewCell> createCellForRow(long row) override;
    void didShowCell(platform::TableViewCell& cell, long row) override;
    void didSelectRow(long row, const std::shared_ptr<platform::NavigationController>& navigation) override;
    void LMSelectValueControllerDidSelectString(LMMultiValueSelectionViewController& list,
                                                const std::string& value) override;
};

}  // namespace browser

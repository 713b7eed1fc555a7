#pragma once
// The quick-action menu's group of the settings screen: one row choosing the edge the menu sits at; the
// choice moves the menu at once.
#include "browser/settings/LMSettingsSection.h"
#include "browser/uikit/LMMultiValueSelectionViewController.h"

namespace browser {

class PathSettingSection : public LMSettingsSection, public LMMultiValueSelectionViewControllerDelegate {
public:
    static std::string leftText();
    static std::string rightText();

    long priority() const override { return 100; }
    std::string reusableCellIDForRow(long row) override;
    std::string title() override;
    long countOfRows() override { return 1; }
    std::shared_ptr<platform::TableViewCell> createCellForRow(long row) override;
    void didShowCell(platform::TableViewCell& cell, long row) override;
    void didSelectRow(long row, const std::shared_ptr<platform::NavigationController>& navigation) override;
    void LMSelectValueControllerDidSelectString(LMMultiValueSelectionViewController& list,
                                                const std::string& value) override;
};

}  // namespace browser

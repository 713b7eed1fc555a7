#pragma once
// The parents-control group: one switch row that turns the reader's parents-control mode on or off. The
// mode is a user default; while it is on the reader's start grid shows only channels for children. The
// group is ready for the settings screen, but the screen only shows it when a plug-in adds it.
#include "browser/settings/LMSettingsSection.h"
#include "browser/settings/LMSwitchableCell.h"

namespace browser {

// The reader's switch row is the settings screen's switch cell.
using ReaderSwitchableCell = LMSwitchableCell;
using ReaderSwitchableCellDelegate = LMSwitchableCellDelegate;

// The user default of the mode (absent means off) and the notification posted when the switch changes it.
inline constexpr const char* kParentsControlModeStateKey = "parentsControlModeState";
inline constexpr const char* changeParentsControlModeNotification = "changeParentsControlModeNotification";

class LMParentControlSettingsSection : public LMSettingsSection, public ReaderSwitchableCellDelegate {
public:
    static constexpr const char* kCellID = "LMParentControlSettingsSectionCellID";

    std::string reusableCellIDForRow(long) override { return kCellID; }
    std::string title() override;
    long countOfRows() override { return 1; }
    // A switch row showing the stored mode, without a selection highlight.
    std::shared_ptr<platform::TableViewCell> createCellForRow(long row) override;
    void didShowCell(platform::TableViewCell& cell, long row) override;
    // Stores the mode, writes the defaults out and tells the open start grids.
    void switchableCellSwitchChangedToValue(ReaderSwitchableCell& cell, bool on) override;
};

}  // namespace browser

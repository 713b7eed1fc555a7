#pragma once
// The video group of the settings screen: up to three switches kept in the user defaults (automatic
// full-screen play, the video tool bar, downloads only over Wi-Fi); the Wi-Fi row is shown only while the
// tool bar is on. Turning the tool bar on or off tells every page at once.
#include <memory>
#include <string>

#include "browser/settings/LMSettingsSection.h"
#include "browser/settings/LMSwitchableCell.h"

namespace browser {

// The video rows use the settings screen's switch cell (switch at the right end, reporting to a delegate).
using LMVideoSwitchableCell = LMSwitchableCell;
using LMVideoSwitchableCellDelegate = LMSwitchableCellDelegate;

inline constexpr const char* kAutoFullscreenPlayVideoKey = "auto_fullscreen_play_video";
inline constexpr const char* kShowOruVideoToolbarKey = "show_Oruvideo_toolbar";
inline constexpr const char* kDownloadOnlyByWifiKey = "download_only_by_wifi";
inline constexpr const char* ShowOruVideoToolBarChangedNotification =
    "ShowOruVideoToolBarChangedNotification";

class LMVideoSettingSection : public LMSettingsSection, public LMVideoSwitchableCellDelegate {
public:
    // Stores YES for each of the three keys that has no stored value.
    LMVideoSettingSection();
    long priority() const override { return 200; }
    std::string reusableCellIDForRow(long row) override;
    std::string title() override;
    long countOfRows() override;
    std::shared_ptr<platform::TableViewCell> createCellForRow(long row) override;
    void didShowCell(platform::TableViewCell& cell, long row) override;
    void switchableCellSwitchChangedToValue(LMSwitchableCell& cell, bool on) override;

    // The user-defaults key of a row (nullptr above row 2).
    static const char* keyForRow(long row);
};

}  // namespace browser

#pragma once
// The browser's own groups of the settings screen: search engine, privacy protection, user agent,
// plug-ins, rating and about (the link-open group has its own file), and the one call that registers them.
#include <atomic>
#include <memory>
#include <string>

#include "browser/settings/LMSettingsSection.h"
#include "browser/settings/LMSwitchableCell.h"
#include "browser/uikit/LMMultiValueSelectionViewController.h"
#include "platform/ui/AlertView.h"

namespace platform {
class Timer;
}

namespace browser {

inline constexpr const char* kUAOnlineModeKey = "keyUAOnlineMode";
inline constexpr const char* kRefreshTicketsPluginKey = "keyRefreshTicketsPlugin";

// Registers every section the browser shows, in the settings order.
void registerSettingsSections();

class LMSearchEngineSettingsSection : public LMSettingsSection,
                                      public LMMultiValueSelectionViewControllerDelegate {
public:
    long priority() const override { return 400; }
    std::string title() override;
    long countOfRows() override { return 1; }
    std::shared_ptr<platform::TableViewCell> createCellForRow(long row) override;
    void didShowCell(platform::TableViewCell& cell, long row) override;
    void didSelectRow(long row, const std::shared_ptr<platform::NavigationController>& navigation) override;
    void LMSelectValueControllerDidSelectString(LMMultiValueSelectionViewController& list,
                                                const std::string& value) override;
};

class LMPrivacyProtectionSettingsSection : public LMSettingsSection, public platform::AlertViewDelegate {
public:
    long priority() const override { return 500; }
    std::string title() override;
    long countOfRows() override { return 3; }
    std::shared_ptr<platform::TableViewCell> createCellForRow(long row) override;
    void didShowCell(platform::TableViewCell& cell, long row) override;
    void didSelectRow(long row, const std::shared_ptr<platform::NavigationController>& navigation) override;
    void alertViewClickedButtonAtIndex(platform::AlertView& alert, long index) override;

    static void clearAllCookies();
    // Clears the caches on a thread of its own while the window ignores touches; dropped while one runs.
    void clearAllCache(const std::string& message);
    const std::shared_ptr<platform::AlertView>& alert() const { return _alert; }
    // Clearings started so far (a test hook for "once at a time").
    int clearingsStarted() const { return _clearingsStarted; }

private:
    void timerFire();
    std::shared_ptr<platform::AlertView> _alert;
    std::shared_ptr<platform::Timer> _timer;
    int _clearingsStarted = 0;
};

class LMUASettingsSection : public LMSettingsSection, public LMMultiValueSelectionViewControllerDelegate {
public:
    long priority() const override { return 300; }
    std::string title() override;
    long countOfRows() override { return 1; }
    std::shared_ptr<platform::TableViewCell> createCellForRow(long row) override;
    void didShowCell(platform::TableViewCell& cell, long row) override;
    void didSelectRow(long row, const std::shared_ptr<platform::NavigationController>& navigation) override;
    void LMSelectValueControllerDidSelectString(LMMultiValueSelectionViewController& list,
                                                const std::string& value) override;
};

// The user agent's value list: a tip above the values, and the desktop value's warning as detail.
class LMUAValueSelectionViewController : public LMMultiValueSelectionViewController {
public:
    static std::shared_ptr<LMUAValueSelectionViewController> create();
    using LMMultiValueSelectionViewController::LMMultiValueSelectionViewController;
    std::optional<double> tableViewHeightForHeaderInSection(platform::TableView&, long) override {
        return 80;
    }
    std::shared_ptr<platform::View> tableViewViewForHeaderInSection(platform::TableView&, long) override;
    std::shared_ptr<platform::TableViewCell> tableViewCellForRowAtIndexPath(
        platform::TableView& table, const platform::IndexPath& ip) override;
};

class LMPluginsSettingsSection : public LMSettingsSection, public LMSwitchableCellDelegate {
public:
    LMPluginsSettingsSection();
    long priority() const override { return 200; }
    std::string title() override;
    long countOfRows() override { return 1; }
    std::shared_ptr<platform::TableViewCell> createCellForRow(long row) override;
    void didShowCell(platform::TableViewCell& cell, long row) override;
    void switchableCellSwitchChangedToValue(LMSwitchableCell& cell, bool on) override;
};

class LMGiveAppCommentSection : public LMSettingsSection {
public:
    long priority() const override { return 699; }
    std::string title() override;
    long countOfRows() override { return 1; }
    std::shared_ptr<platform::TableViewCell> createCellForRow(long row) override;
    void didShowCell(platform::TableViewCell& cell, long row) override;
    void didSelectRow(long row, const std::shared_ptr<platform::NavigationController>& navigation) override;
};

class LMAboutSettingsSection : public LMSettingsSection, public LMMultiValueSelectionViewControllerDelegate {
public:
    long priority() const override { return 700; }
    std::string title() override;
    long countOfRows() override { return 2; }
    std::shared_ptr<platform::TableViewCell> createCellForRow(long row) override;
    void didShowCell(platform::TableViewCell& cell, long row) override;
    void didSelectRow(long row, const std::shared_ptr<platform::NavigationController>& navigation) override;
    void LMSelectValueControllerDidSelectString(LMMultiValueSelectionViewController& list,
                                                const std::string& value) override;
    // The help page for a bundle version: "3.7" → "…?v=ipad370", "3.7.1" → "…?v=ipad371".
    static std::string helpAddress(const std::string& bundleVersion);
    // The browser's own site, home of the help and privacy pages.
    static std::string productSite();
};

}  // namespace browser

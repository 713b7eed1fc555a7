#pragma once
// The video component's settings screen: a grouped table of the rows of VXPreferencesDataSrc. Switch rows
// write their setting at once; the fast-forward row opens the picker (a popover on the tablet); the
// download folder, orientation and maximum-downloads rows open a choice alert; the cache can be cleared;
// the WiFi transfer, about and television search screens open from their rows. The download model reads
// the maximum through getMaxDownloadNum and hears its change through "ChangedMaxDownloadNun".
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/ChoiceAlertView.h"
#include "vexo/foundation/VXPreferencesDataSrc.h"
#include "vexo/foundation/VXPreferencesSetup.h"
#include "vexo/settings/VXFastforwardTimeSetController.h"
#include "vexo/settings/VXSetMaxDownloadNumController.h"
#include "vexo/uikit/VXTableViewController.h"

namespace platform {
class NavigationController;
class PopoverController;
class Switch;
}  // namespace platform

namespace vexo {

class VXWiFiTransferViewController;

class VXSetupViewController : public VXTableViewController,
                              public VXFastforwardTimeSetDelegate,
                              public VXSetMaxDownloadNumDelegate,
                              public platform::ChoiceAlertViewDelegate,
                              public platform::ChoiceAlertViewDataSource {
public:
    static std::shared_ptr<VXSetupViewController> create();
    VXSetupViewController() : VXTableViewController(platform::TableViewStyle::Grouped) {}
    ~VXSetupViewController() override;

    // The maximum number of concurrent downloads: the cached value when 1 or more, else the stored
    // "maxDownloadNum" when above 0, else 2.
    static int getMaxDownloadNum();
    // The cached fast-forward step (0 before any settings screen existed).
    static int getTimeSeonds();

    const std::shared_ptr<VXPreferencesSetup>& preferencesSetup() const { return _preferencesSetup; }
    VXPreferencesDataSrc& dataSrc();
    const std::shared_ptr<platform::Switch>& networkSwitch() const { return _networkSwitch; }
    const std::shared_ptr<VXWiFiTransferViewController>& wifiTranController() const { return _wifiTranController; }
    const std::shared_ptr<VXFastforwardTimeSetController>& fastforwardSetController() const {
        return _fastforwardSetController;
    }
    const std::shared_ptr<platform::PopoverController>& fastforwardPopoverController() const {
        return _fastforwardPopoverController;
    }

    // The choice lists by tag ("1" folder, "2" orientation, "3" maximum downloads).
    static const std::vector<std::string>& choiceList(long tag);
    static std::optional<std::string> choiceStringForTag(long tag, long row);

    void saveMaxDownloadNum(int number) override;
    void shouldSaveTime() override;
    void switchAction(platform::Switch& sender);
    void applyDownloadPath(const std::string& choice);
    void applyInterfaceOrientation(const std::string& choice);
    void clearAllCookies();
    void clearCache();
    void done();
    void dismissWifiViewController();
    void backFromWifiTransfer();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    long numberOfSectionsInTableView(platform::TableView&) override;
    long tableViewNumberOfRowsInSection(platform::TableView&, long section) override;
    std::string tableViewTitleForHeaderInSection(platform::TableView&, long section) override;
    std::string tableViewTitleForFooterInSection(platform::TableView&, long section) override;
    std::shared_ptr<platform::TableViewCell> tableViewCellForRowAtIndexPath(platform::TableView& table,
                                                                          const platform::IndexPath& ip) override;
    std::optional<double> tableViewHeightForRowAtIndexPath(platform::TableView&, const platform::IndexPath& ip) override;
    void tableViewDidSelectRowAtIndexPath(platform::TableView& table, const platform::IndexPath& ip) override;

    // Alerts: the clear-cache confirmation and the choice alerts.
    void alertViewClickedButtonAtIndex(platform::AlertView& alert, long buttonIndex) override;
    void alertViewDidDismissWithButtonIndex(platform::AlertView& alert, long buttonIndex) override;
    long choiceAlertViewNumberOfRows(platform::ChoiceAlertView& alert) override;
    std::shared_ptr<platform::TableViewCell> choiceAlertViewCellForRow(platform::ChoiceAlertView& alert,
                                                                       long row) override;
    void choiceAlertViewDidSelectRow(platform::ChoiceAlertView& alert, long row) override;

private:
    void setUp();
    std::shared_ptr<VXSetupViewController> self();
    std::string itemAt(const platform::IndexPath& ip);
    void initTimePicker();
    void openWiFiTransfer(platform::TableView& table, const platform::IndexPath& ip);
    static void handleSetNetWorkStatu(bool allowed, std::weak_ptr<VXSetupViewController> screen);
    void netPreChanged();
    void reload();

    std::shared_ptr<VXPreferencesSetup> _preferencesSetup;
    std::optional<VXPreferencesDataSrc> _dataSrc;
    std::shared_ptr<platform::PopoverController> _fastforwardPopoverController;
    std::shared_ptr<VXFastforwardTimeSetController> _fastforwardSetController;
    std::shared_ptr<platform::NavigationController> _fastforwardNavigation;
    std::shared_ptr<VXWiFiTransferViewController> _wifiTranController;
    std::shared_ptr<platform::Switch> _networkSwitch;
    std::shared_ptr<platform::AlertView> _shownAlert;
    std::uint64_t _preferencesObserver = 0;
    std::uint64_t _diskObserver = 0;
};

}  // namespace vexo

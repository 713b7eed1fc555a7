#pragma once
// The settings screen: a grouped table whose groups are the registered sections, sorted by priority each
// time a screen is made. Done writes the user defaults at once and closes the screen.
#include <memory>
#include <vector>

#include "browser/settings/LMSettingsSection.h"
#include "browser/uikit/LMPopupableViewController.h"
#include "platform/ui/TableView.h"

namespace browser {

class LMSettingsViewController : public LMPopupableViewController,
                                 public platform::TableViewDataSource,
                                 public platform::TableViewDelegate {
public:
    static std::shared_ptr<LMSettingsViewController> create() { return make<LMSettingsViewController>(); }

    // Registers a section for every screen made from now on.
    static void addSection(std::shared_ptr<LMSettingsSectionProtocol> section);
    static std::vector<std::shared_ptr<LMSettingsSectionProtocol>>& sections();
    // Opens a new screen in a popup navigation controller, as a form sheet.
    static void presentSettings();

    void viewDidLoad() override;
    void exit();
    bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation) override { return true; }
    const std::shared_ptr<platform::TableView>& tableView() const { return _tableView; }

    long numberOfSectionsInTableView(platform::TableView&) override;
    long tableViewNumberOfRowsInSection(platform::TableView&, long section) override;
    std::string tableViewTitleForHeaderInSection(platform::TableView&, long section) override;
    std::shared_ptr<platform::TableViewCell> tableViewCellForRowAtIndexPath(
        platform::TableView& table, const platform::IndexPath& ip) override;
    void tableViewDidSelectRowAtIndexPath(platform::TableView& table, const platform::IndexPath& ip) override;

private:
    std::shared_ptr<LMSettingsSectionProtocol> sectionAt(long index) const;
    std::shared_ptr<platform::TableView> _tableView;
    // The sections this screen shows, in its order.
    std::vector<std::shared_ptr<LMSettingsSectionProtocol>> _shown;
};

}  // namespace browser

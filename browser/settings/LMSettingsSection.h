#pragma once
// A group of the settings screen. Sections register themselves class-wide with the screen; each time the
// screen is made it sorts them by priority and lets each fill its own rows. `LMSettingsSection` is the
// default: priority 0, no rows, an empty heading.
#include <memory>
#include <string>

#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"

namespace browser {

class LMSettingsSectionProtocol {
public:
    virtual ~LMSettingsSectionProtocol() = default;
    virtual long priority() const = 0;
    virtual void setTableView(std::weak_ptr<platform::TableView> tableView) = 0;
    virtual std::string reusableCellIDForRow(long row) = 0;
    virtual std::string title() = 0;
    virtual long countOfRows() = 0;
    virtual std::shared_ptr<platform::TableViewCell> createCellForRow(long row) = 0;
    virtual void didShowCell(platform::TableViewCell& cell, long row) = 0;
    virtual void didSelectRow(long row,
                              const std::shared_ptr<platform::NavigationController>& navigation) = 0;
};

class LMSettingsSection : public LMSettingsSectionProtocol,
                          public std::enable_shared_from_this<LMSettingsSection> {
public:
    long priority() const override { return 0; }
    void setTableView(std::weak_ptr<platform::TableView> tableView) override {
        _tableView = std::move(tableView);
    }
    // The section's class name for every row.
    std::string reusableCellIDForRow(long row) override;
    std::string title() override;
    long countOfRows() override { return 0; }
    std::shared_ptr<platform::TableViewCell> createCellForRow(long) override { return nullptr; }
    void didShowCell(platform::TableViewCell&, long) override {}
    void didSelectRow(long, const std::shared_ptr<platform::NavigationController>&) override {}

    std::shared_ptr<platform::TableView> tableView() const { return _tableView.lock(); }

private:
    std::weak_ptr<platform::TableView> _tableView;
};

}  // namespace browser

#pragma once
// The user experience plan screen: a switch by which the user joins or leaves the plan (the flag
// "userAgreeUserExperienceProgram", yes when missing) over the plan's text.
#include <memory>

#include "browser/uikit/LMPopupableViewController.h"
#include "platform/ui/Switch.h"

namespace browser {

class UserPlanTableViewController : public LMPopupableTableViewController {
public:
    static std::shared_ptr<UserPlanTableViewController> create(platform::TableViewStyle style,
                                                               bool isFirstShow) {
        auto controller = make<UserPlanTableViewController>(style);
        controller->_isFirstShow = isFirstShow;
        return controller;
    }
    using LMPopupableTableViewController::LMPopupableTableViewController;
    // Stores YES under "userAgreeUserExperienceProgram" when nothing is stored there.
    static void upgradeUserPlanSetting();
    // The package's text resource of that name (type "txt") read as UTF-8; empty when missing or unreadable.
    static std::string packageText(const std::string& name);

    void viewDidLoad() override;
    void switchButtonValueChanged();
    const std::shared_ptr<platform::Switch>& switchButton() const { return _switch; }

    long numberOfSectionsInTableView(platform::TableView&) override { return 2; }
    long tableViewNumberOfRowsInSection(platform::TableView&, long) override { return 1; }
    std::optional<double> tableViewHeightForRowAtIndexPath(platform::TableView&,
                                                           const platform::IndexPath& ip) override {
        return ip.section == 0 ? 45 : 440;
    }
    std::shared_ptr<platform::TableViewCell> tableViewCellForRowAtIndexPath(
        platform::TableView& table, const platform::IndexPath& ip) override;

private:
    bool _isFirstShow = false;
    std::shared_ptr<platform::Switch> _switch;
};

// The user agreement screen: the agreement's text in one tall row.
class UserAgreementViewController : public LMPopupableTableViewController {
public:
    static std::shared_ptr<UserAgreementViewController> create(platform::TableViewStyle style) {
        return make<UserAgreementViewController>(style);
    }
    using LMPopupableTableViewController::LMPopupableTableViewController;
    void viewDidLoad() override;
    long numberOfSectionsInTableView(platform::TableView&) override { return 1; }
    long tableViewNumberOfRowsInSection(platform::TableView&, long) override { return 1; }
    std::optional<double> tableViewHeightForRowAtIndexPath(platform::TableView&,
                                                           const platform::IndexPath&) override {
        return 520;
    }
    std::shared_ptr<platform::TableViewCell> tableViewCellForRowAtIndexPath(
        platform::TableView& table, const platform::IndexPath& ip) override;
};

}  // namespace browser

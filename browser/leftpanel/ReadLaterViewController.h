#pragma once
// The panel's read-later list: all pages (unread first, read ones grey) or unread pages only, pull to
// refresh from the service, swipe to delete (the row leaves once the service confirms), and a tap that
// opens the page and marks it read. It shows the account client's store and changes it only through the
// client.
#include <memory>
#include <optional>
#include <string>

#include "browser/account/ReadLaterDataManager.h"
#include "browser/leftpanel/LeftPanelTableHeaderView.h"
#include "browser/uikit/LMSegmentedControl.h"
#include "platform/ui/TableViewController.h"

namespace platform {
struct Notification;
}

namespace browser {

inline constexpr const char* ReadLaterViewControllerNeedLoginNotification =
    "ReadLaterViewControllerNeedLoginNotification";

// Shows a failure message on the key window 1.5 seconds from now; a pending toast of the same message is
// dropped first, so a burst of equal failures shows once.
void toastReadLaterMessageLater(const std::string& message);

class ReadLaterViewController : public platform::TableViewController,
                                public LeftPanelTableHeaderDelegate,
                                public LMSegmentedControlDelegate {
public:
    static constexpr double kRowHeight = 60;
    static constexpr double kHeaderHeight = 50;
    static constexpr double kToastDelay = 1.5;

    // `type`: 2 all pages, 0 unread pages.
    static std::shared_ptr<ReadLaterViewController> initWithStyle(int style, int type);
    ReadLaterViewController() : platform::TableViewController(platform::TableViewStyle::Plain) {}
    ~ReadLaterViewController() override;

    int displayDataType() const { return _displayDataType; }
    bool reloading() const { return _reloading; }
    const std::shared_ptr<LeftPanelTableHeaderView>& refreshHeaderView() const { return _refreshHeaderView; }
    const std::shared_ptr<platform::View>& sectionHeader() const { return _sectionHeader; }
    const std::shared_ptr<LMSegmentedControl>& segmentedControl() const { return _segmentedControl; }
    // The items the rows show, in row order.
    ReadLaterDataManager::List displayList() const;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void onSegmentItemClickAtIndex(int index) override;
    void loginStatusChanged(const platform::Notification& notification);
    void actionResult(const platform::Notification& notification);
    void dataChanged();

    long tableViewNumberOfRowsInSection(platform::TableView&, long) override;
    std::shared_ptr<platform::TableViewCell> tableViewCellForRowAtIndexPath(
        platform::TableView&, const platform::IndexPath&) override;
    std::optional<double> tableViewHeightForRowAtIndexPath(platform::TableView&,
                                                           const platform::IndexPath&) override {
        return kRowHeight;
    }
    std::optional<double> tableViewHeightForHeaderInSection(platform::TableView&, long) override {
        return kHeaderHeight;
    }
    std::shared_ptr<platform::View> tableViewViewForHeaderInSection(platform::TableView&, long) override {
        return _sectionHeader;
    }
    void tableViewDidSelectRowAtIndexPath(platform::TableView&, const platform::IndexPath&) override;
    bool tableViewCanEditRowAtIndexPath(platform::TableView&, const platform::IndexPath&) override {
        return true;
    }
    bool respondsToCommitEditingStyle() const override { return true; }
    void tableViewCommitEditingStyleForRowAtIndexPath(platform::TableView&,
                                                      platform::TableViewCellEditingStyle,
                                                      const platform::IndexPath&) override;

    void tableHeaderDidTriggerRefresh(LeftPanelTableHeaderView&) override;
    bool tableHeaderDataSourceIsLoading(LeftPanelTableHeaderView&) override { return _reloading; }
    std::optional<platform::Date> tableHeaderDataSourceLastUpdated(LeftPanelTableHeaderView&) override;
    void scrollViewWillBeginDragging(platform::ScrollView&) override;
    void scrollViewDidScroll(platform::ScrollView&) override;
    void scrollViewDidEndDragging(platform::ScrollView&, bool) override;
    void scrollViewDidEndDecelerating(platform::ScrollView&) override;

private:
    // Closes the header of a pull nobody syncs, once the list has stopped moving.
    void closeHeaderIfAtRest();

    int _displayDataType = 2;
    std::shared_ptr<LeftPanelTableHeaderView> _refreshHeaderView;
    bool _reloading = false;
    bool _closeHeaderAtRest = false;
    std::shared_ptr<platform::View> _sectionHeader;
    std::shared_ptr<LMSegmentedControl> _segmentedControl;
    bool _observing = false;
};

}  // namespace browser

#pragma once
// The browser's download manager, one per process: the network download tasks under a downloading and a
// finished tab, refreshed every two seconds while shown; start, stop and cloud acceleration from each row;
// play in the player screens or hand to the television that plays; open a finished file in another
// application; delete tasks; and, for a signed-in member, store peer-to-peer tasks in the cloud.
// Model work off the main thread relies on the download model's own lock; table and tool bar work runs on
// the main thread.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Color.h"
#include "platform/ui/DocumentInteractionController.h"
#include "vexo/browser/VXDownloadAccessoryCellView_B.h"
#include "vexo/member/CloudStorageSession.h"
#include "vexo/netmodule/VXDownloadModel.h"
#include "vexo/uikit/VXTableViewController.h"

namespace platform {
class ActivityIndicatorView;
class BarButtonItem;
class Button;
class GestureRecognizer;
class Timer;
}  // namespace platform

namespace kit {
class ProgressOverlay;
}

namespace vexo {

class VXDownloadEditToolbarItems;
class VXTabButton;

class VXBroserDownloadViewController : public VXTableViewController,
                                       public platform::AlertViewDelegate,
                                       public platform::DocumentInteractionControllerDelegate,
                                       public VXDownloadAccessoryCellView_BDelegate,
                                       public VXDownloadModelDelegate,
                                       public CloudStorageCompleteDelegate {
public:
    static constexpr double kRefreshInterval = 2.0;
    static constexpr double kToastDelay = 2.0;
    static constexpr std::uint32_t kSlowSpeed = 80;  // KB/s and below shows as slow
    static constexpr long kStartConfirmationTag = 4000;
    static constexpr long kAccelerateConfirmationTag = 4001;
    static constexpr long kDismissIndex = 32767;
    static constexpr const char* kNotCheckSmartPlayerKey = "Notchecksmartplayer";

    // Makes the player screen for a record (the player factory by default; null when none).
    using PlayerFactory = std::function<std::shared_ptr<platform::ViewController>(
        const std::shared_ptr<VXNetDownloadRecord>& record)>;
    static void setPlayerFactory(PlayerFactory factory);
    // Whether a television plays under remote control (the remote control's playing flag by default).
    using TelevisionPlaying = std::function<bool()>;
    static void setTelevisionPlaying(TelevisionPlaying playing);

    static std::shared_ptr<VXBroserDownloadViewController> sharedVXBroserDownloadViewController();
    static bool viewIsShown();

    VXBroserDownloadViewController();
    ~VXBroserDownloadViewController() override;

    // ---- records ----
    std::int32_t recordCount();
    std::shared_ptr<VXNetDownloadRecord> recordAtIndex(std::int32_t index);
    std::optional<std::string> currentSelectedTitle();
    // The model is set on a background queue while the main thread and the screen's threads read it.
    std::shared_ptr<VXDownloadModel> recordManagerModel() const {
        std::lock_guard<std::mutex> guard(_modelLock);
        return _recordManagerModel.lock();
    }
    void setRecordManagerModel(const std::shared_ptr<VXDownloadModel>& model) {
        std::lock_guard<std::mutex> guard(_modelLock);
        _recordManagerModel = model;
    }

    // ---- refresh ----
    void reloadTableViewData();
    void refresh();
    void refreshList();
    void setModel();
    void showActivity();
    void stopActivity();
    void refreshAllRecordInfo();
    std::uint32_t refreshCloudAccelerationTimes() const { return _refreshCloudAccelerationTimes; }

    // ---- rows ----
    // The bar colour of a row: blue when accelerated and acceleration is possible, orange at 80 KB/s and
    // below, green above, grey for a task that is not downloading.
    static platform::Color progressColorForRecord(const VXNetDownloadRecord& record);
    bool playMovieWithRecord(const std::shared_ptr<VXNetDownloadRecord>& record);
    bool showCloudAccelerationForRecord(const std::shared_ptr<VXNetDownloadRecord>& record);
    bool setCloudAccelerationForRecord(const std::shared_ptr<VXNetDownloadRecord>& record, bool acceleration);

    // ---- bars and edit mode ----
    void setEditingState();
    void setupNavigationBarItemsWithEdit(bool editing);
    void setupToolBarItemsWithEdit(bool hide);
    void setupToolBar();
    std::vector<std::shared_ptr<platform::BarButtonItem>> editBarItems();
    void refreshToolbar();
    std::string deleteString();
    std::string addCloudString();
    void switchDownloadTask();
    void toolbarAction(platform::Button& button);
    // Removes the records (taken from the selection on the main thread) and moves the overlay's progress
    // to n/N after the n-th; runs on the overlay's worker thread.
    void deleteRecords(const std::vector<std::shared_ptr<VXNetDownloadRecord>>& records,
                       const std::shared_ptr<kit::ProgressOverlay>& overlay);

    // ---- cloud ----
    std::vector<std::shared_ptr<VXP2PDownloadRecord>> recordSelectedForAdding2CloudStorage();
    void addToCloudStorage();
    void didAddNodesWithResult(const VXIPNodeList& files);
    void initSession();
    void userLogStateChange(const platform::Notification& notification);
    const std::shared_ptr<CloudStorageSession>& cloudStorageSession() const { return _cloudStorageSession; }

    // ---- other applications ----
    void handleLongPress(platform::GestureRecognizer& gesture);
    void setupDocumentControllerWithURL(const platform::URL& url);
    void checkboxAction(bool checked) { _shouldCheckSmartPlayerWork = checked; }

    // ---- what is shown ----
    const std::shared_ptr<VXTabButton>& tabControl() const { return _tabControl; }
    const std::shared_ptr<platform::ActivityIndicatorView>& activityView() const { return _activityView; }
    const std::shared_ptr<platform::DocumentInteractionController>& docInteractionController() const {
        return _docInteractionController;
    }
    const std::shared_ptr<platform::AlertView>& alertView() const { return _alertView; }
    const std::shared_ptr<kit::ProgressOverlay>& hudProgress() const { return _hudProgress; }
    const std::shared_ptr<platform::Timer>& refreshTimer() const { return _refreshTimer; }
    bool shouldCheckSmartPlayerWork() const { return _shouldCheckSmartPlayerWork; }

    // Waits until the background work the screen started has ended (tests and shutdown).
    void waitForBackgroundWork();

    // ---- screen ----
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void willRotateToInterfaceOrientation(platform::InterfaceOrientation to, double duration) override;

    // ---- table ----
    long tableViewNumberOfRowsInSection(platform::TableView&, long) override;
    std::optional<double> tableViewHeightForRowAtIndexPath(platform::TableView&,
                                                           const platform::IndexPath&) override;
    std::shared_ptr<platform::TableViewCell> tableViewCellForRowAtIndexPath(
        platform::TableView& tableView, const platform::IndexPath&) override;
    void tableViewDidSelectRowAtIndexPath(platform::TableView&, const platform::IndexPath&) override;
    void tableViewDidDeselectRowAtIndexPath(platform::TableView&, const platform::IndexPath&) override;
    bool tableViewCanEditRowAtIndexPath(platform::TableView&, const platform::IndexPath&) override {
        return true;
    }
    platform::TableViewCellEditingStyle tableViewEditingStyleForRowAtIndexPath(
        platform::TableView&, const platform::IndexPath&) override;
    bool respondsToCommitEditingStyle() const override { return true; }
    void tableViewCommitEditingStyleForRowAtIndexPath(platform::TableView&,
                                                      platform::TableViewCellEditingStyle,
                                                      const platform::IndexPath&) override;

    // ---- delegates ----
    void unfinishedTaskDidChange() override;
    void downloadAccessoryCellViewPressButton(VXDownloadAccessoryCellView_B& view,
                                              std::int32_t button) override;
    void sessionDidRefreshWithResult(CloudStorageSession&, std::int32_t result) override;
    void sessionDidAddNodesWithResult(CloudStorageSession&, const VXIPNodeList& files) override;
    void sessionDidRefreshStorageWithResult(CloudStorageSession&, std::int32_t result) override;
    void alertViewClickedButtonAtIndex(platform::AlertView& alert, long buttonIndex) override;
    std::shared_ptr<platform::ViewController> documentInteractionControllerViewControllerForPreview(
        platform::DocumentInteractionController&) override;

private:
    std::shared_ptr<VXBroserDownloadViewController> self();
    void observe();
    void createTabControl();
    bool downloadingTabSelected();
    void showSmartPlayerConfirmation(long kind, std::int32_t row);
    void handToTelevision(const std::shared_ptr<VXNetDownloadRecord>& record);
    void presentOptionsFor(const std::shared_ptr<VXNetDownloadRecord>& record, const platform::IndexPath& ip);
    void setBarsTakeTouches(bool take);
    void startCloudAcceleration(const std::shared_ptr<VXNetDownloadRecord>& record);
    void toggleCloudAcceleration(const std::shared_ptr<VXNetDownloadRecord>& record);
    void storageRefreshed();
    void runInBackground(std::function<void()> work);

    std::shared_ptr<platform::ActivityIndicatorView> _activityView;
    mutable std::mutex _modelLock;
    std::weak_ptr<VXDownloadModel> _recordManagerModel;
    std::shared_ptr<CloudStorageSession> _cloudStorageSession;
    std::shared_ptr<platform::DocumentInteractionController> _docInteractionController;
    std::shared_ptr<platform::Timer> _refreshTimer;
    bool _bShouldRefresh = false;
    std::uint32_t _refreshCloudAccelerationTimes = 0;
    bool _shouldCheckSmartPlayerWork = false;
    std::shared_ptr<kit::ProgressOverlay> _hudProgress;
    std::shared_ptr<platform::AlertView> _alertView;
    // 64-bit: the refused sizes of files of 4 GiB and more must not wrap to zero.
    std::uint64_t _notEnoughSizeForAddingCloudStorage = 0;
    std::int32_t _countOfAddCloudStorage = 0;
    // A store with failures asked for the space refresh whose answer brings the space toast.
    bool _spaceToastOwed = false;

    std::shared_ptr<VXTabButton> _tabControl;
    std::shared_ptr<platform::AlertView> _confirmation;
    std::int32_t _confirmationRow = -1;
    std::vector<platform::NotificationCenter::Token> _tokens;
    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::mutex _workLock;
    std::vector<Worker> _workers;
};

}  // namespace vexo

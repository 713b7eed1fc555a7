#pragma once
// The member's cloud storage as a list: one directory per screen (the root presented modally, each
// opened sub-directory pushed as a new screen), a pull to refresh, taps that open directories or play
// files, and removal by swipe or by selection. The screen keeps a copy of the session's list for its
// directory; only the screen on top is the session's delegate, and results reach the table on the main
// thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/NotificationCenter.h"
#include "vexo/member/CloudStorageSession.h"
#include "vexo/member/VXRefreshTableHeaderView.h"
#include "vexo/uikit/VXTableViewController.h"

namespace platform {
class AlertView;
struct Notification;
class ViewController;
}  // namespace platform

namespace vexo {

class VXIPCloundViewController : public VXTableViewController,
                                 public CloudStorageCompleteDelegate,
                                 public VXRefreshTableHeaderDelegate {
public:
    enum class MessageType : std::uint32_t { None = 0, Succeeded = 2, Failed = 3 };
    // The link a tapped file plays with when its size is 0.
    static constexpr std::uint64_t kUnknownLength = 123456;
    static constexpr double kToastDelay = 1.0;
    static constexpr long kDismissIndex = 32767;

    // Makes the player screen for a list of links (the player factory by default; null when none).
    using PlayerFactory =
        std::function<std::shared_ptr<platform::ViewController>(const std::vector<std::string>& links)>;
    static void setPlayerFactory(PlayerFactory factory);
    // Whether a television takes over playback (the remote control's playing flag by default).
    using TelevisionPlaying = std::function<bool()>;
    static void setTelevisionPlaying(TelevisionPlaying playing);

    static std::shared_ptr<VXIPCloundViewController> create();
    VXIPCloundViewController();
    ~VXIPCloundViewController() override;

    // Texts of a row: "文件夹为空", "<size> N个文件, M个文件夹" and "hh:mm:ss <size>", the size in M
    // below 1024 MiB and in G from there.
    static std::string detailTextForDirectory(std::int32_t files, std::int32_t dirs, std::uint64_t bytes);
    static std::string detailTextForFile(std::int32_t duration, std::uint64_t bytes);
    // "vexo://LENGTH|HASH|NAME|" with the file's whole size (kUnknownLength for 0).
    static std::string playLinkForFile(const VXIPRemoteFile& file);

    std::int32_t nodeID() const { return _nodeID; }
    const VXIPNodeList& nodes() const { return _nodes; }
    bool isReloading() const { return _reloading; }
    bool isPlayingVideo() const { return _bPlayingVideo; }
    MessageType messageType() const { return _messageType; }
    const std::string& strLogState() const { return _strLogState; }
    const std::shared_ptr<VXRefreshTableHeaderView>& refreshHeaderView() const { return _refreshHeaderView; }
    const std::shared_ptr<platform::AlertView>& alertView() const { return _alertView; }

    void showDirectoryWithNodeID(std::int32_t nodeID, const std::string& title);
    void setParentDirView(const std::shared_ptr<VXIPCloundViewController>& parent) {
        _parentDirView = parent;
    }
    std::shared_ptr<VXIPCloundViewController> parentDirView() const { return _parentDirView.lock(); }
    void setLoadingStatus(bool loading);
    void doneLoadingTableViewData();

    void setupNavigationBarItemsWithEdit(bool editing);
    void setEditingState();
    void deleteSelected();
    void backToUpLayer();
    void deleteNodes(const VXIPNodeList& nodes);
    void didRemoveNodesWithResult(const VXIPNodeList& nodes);
    void refreshCloundStorage();
    void reloadTableViewDataSource() { refreshCloundStorage(); }
    void showError();
    void userLogNotification(const platform::Notification& notification);

    std::shared_ptr<VXIPRemoteNode> nodeAdIndexPath(const platform::IndexPath& indexPath) const;
    VXIPNodeList selectedNodes();

    // ---- screen ----
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    // ---- table ----
    long tableViewNumberOfRowsInSection(platform::TableView&, long) override;
    std::shared_ptr<platform::TableViewCell> tableViewCellForRowAtIndexPath(
        platform::TableView& tableView, const platform::IndexPath&) override;
    std::optional<double> tableViewHeightForRowAtIndexPath(platform::TableView&,
                                                           const platform::IndexPath&) override;
    void tableViewDidSelectRowAtIndexPath(platform::TableView&, const platform::IndexPath&) override;
    bool tableViewCanEditRowAtIndexPath(platform::TableView&, const platform::IndexPath&) override {
        return true;
    }
    platform::TableViewCellEditingStyle tableViewEditingStyleForRowAtIndexPath(
        platform::TableView&, const platform::IndexPath&) override;
    bool respondsToCommitEditingStyle() const override { return true; }
    void tableViewCommitEditingStyleForRowAtIndexPath(platform::TableView&,
                                                      platform::TableViewCellEditingStyle,
                                                      const platform::IndexPath&) override;
    void scrollViewDidScroll(platform::ScrollView& scrollView) override;
    void scrollViewDidEndDragging(platform::ScrollView& scrollView, bool decelerate) override;

    // ---- session (worker thread) ----
    void sessionDidRefreshWithResult(CloudStorageSession&, std::int32_t result) override;
    void sessionDidRemoveNodesWithResult(CloudStorageSession&, const VXIPNodeList& nodes) override;

    // ---- refresh header ----
    void refreshTableHeaderDidTriggerRefresh(VXRefreshTableHeaderView&) override;
    bool refreshTableHeaderDataSourceIsLoading(VXRefreshTableHeaderView&) override { return _reloading; }
    platform::Date refreshTableHeaderDataSourceLastUpdated(VXRefreshTableHeaderView&) override;

private:
    std::shared_ptr<VXIPCloundViewController> self();
    void copyNodes();
    void refreshFinished(std::int32_t result);
    void closePresentation();
    void playFile(const VXIPRemoteFile& file, const platform::IndexPath& indexPath);

    VXIPNodeList _nodes;
    std::shared_ptr<VXRefreshTableHeaderView> _refreshHeaderView;
    std::shared_ptr<platform::AlertView> _alertView;
    bool _reloading = false;
    bool _bPlayingVideo = false;
    std::string _strLogState;
    MessageType _messageType = MessageType::None;
    std::weak_ptr<VXIPCloundViewController> _parentDirView;
    std::int32_t _nodeID = 0;
    platform::NotificationCenter::Token _loginObserver{};
    bool _observing = false;
};

}  // namespace vexo

#pragma once
// The download list: every task of the download model as a row or a grid tile with its progress, speed
// and state, refreshed every second while the screen shows and is not editing; tasks are started and
// stopped from their cells, played, deleted and sorted by name; a typed network address becomes a task
// that plays at once. With no task at all an empty-state panel offers to open an address.
#include <memory>
#include <thread>
#include <vector>

#include "platform/foundation/NotificationCenter.h"
#include "vexo/medialists/VXRecordManagerViewController.h"

namespace vexo {

class MBTabBarItem;
class VXOpenURLView;
class VXTableViewCellDownload;
class VXDownloadGridViewCell;

class VXDownloadViewController : public VXRecordManagerViewController {
public:
    static std::shared_ptr<VXDownloadViewController> create();
    ~VXDownloadViewController() override;

    std::shared_ptr<MBTabBarItem> downloadTabBarItem();

    void loadView() override;
    void viewDidLoad() override;
    bool getAscending() override;
    void setAscending(bool ascending) override;
    void setupNavigationBarItems(bool editing) override;
    void viewWillAppear(bool animated) override;
    void refresh() override;
    void reloadData() override;
    std::shared_ptr<platform::TableViewCell> tableViewCellForRowAtIndexPath(
        VXTableView& tableView, const platform::IndexPath& ip) override;
    std::shared_ptr<kit::GridViewCell> gridViewCellForItemAtIndex(VXGridView& gridView, long index) override;
    void setEditButtonStatus(bool enabled) override;
    bool isEditButtonEnabled();
    void resetListView() override;
    void resetSnapshotView() override;
    void playMovieWithRecord(std::shared_ptr<VXMediaRecord> record) override;
    void deleteRecord() override;
    void tableViewCommitEditingStyleForRowAtIndexPath(VXTableView& tableView, int style,
                                                      const platform::IndexPath& ip) override;
    void openAction();
    void openInputURL(const std::string& address);
    // Removes every record every 5 s from now on.
    void deleteTestRecord();
    void doDelete();

    void setModel();
    void reloadItemsData();
    void refreshList();
    void refreshGrid();
    void clearCellArray();
    void showOpenURLView();

    const std::shared_ptr<VXOpenURLView>& openURLView() const { return _openURLView; }
    const std::vector<std::shared_ptr<VXTableViewCellDownload>>& tableviewCellArray() const {
        return _tableviewCellArray;
    }
    const std::vector<std::shared_ptr<VXDownloadGridViewCell>>& gridviewCellArray() const {
        return _gridviewCellArray;
    }

protected:
    bool isDownloadScreen() const override { return true; }

private:
    void observe();
    void updateBadge();
    std::shared_ptr<MBTabBarItem> _tabbarItem;
    std::vector<std::shared_ptr<VXTableViewCellDownload>> _tableviewCellArray;
    std::vector<std::shared_ptr<VXDownloadGridViewCell>> _gridviewCellArray;
    std::shared_ptr<VXOpenURLView> _openURLView;
    std::vector<platform::NotificationCenter::Token> _tokens;
    // Hands a played task to the model off the main thread; joined before the next and on destruction.
    std::thread _playThread;
};

}  // namespace vexo

#pragma once
// The common screen of the media lists: the records of one model as a list or a snapshot grid, with
// sorting, an edit mode with multiple selection and select-all, deletion of the selection under a
// counting overlay, deletion of one item, and playing a tapped record. The download list and the local
// files screen derive from it and supply the cells, the model and the one-second refresh.
#include <memory>
#include <mutex>
#include <set>

#include "platform/ui/AlertView.h"
#include "vexo/medialists/VXRecordViews.h"
#include "vexo/uikit/VXViewController.h"

namespace kit {
class ProgressOverlay;
}
namespace platform {
class ActivityIndicatorView;
class Timer;
}  // namespace platform

namespace vexo {

class VXRecordManagerModel;

class VXRecordManagerViewController : public VXViewController,
                                      public VXGridViewDelegate,
                                      public VXTableViewDelegate,
                                      public platform::AlertViewDelegate {
public:
    ~VXRecordManagerViewController() override;

    // The model may be set from a background queue while the main thread reads it.
    std::shared_ptr<VXRecordManagerModel> recordManagerModel() const {
        std::lock_guard<std::mutex> guard(_modelLock);
        return _recordManagerModel.lock();
    }
    void setRecordManagerModel(std::weak_ptr<VXRecordManagerModel> model) {
        std::lock_guard<std::mutex> guard(_modelLock);
        _recordManagerModel = std::move(model);
    }
    const std::shared_ptr<kit::ProgressOverlay>& hudProgress() const { return _hudProgress; }
    const std::shared_ptr<platform::Timer>& refreshTimer() const { return _refreshTimer; }
    const std::shared_ptr<VXGridView>& gridView() const { return _gridView; }
    const std::shared_ptr<VXTableView>& tableView() const { return _tableView; }
    const std::shared_ptr<platform::View>& contentView() const { return _contentView; }
    const std::shared_ptr<platform::ActivityIndicatorView>& activityView() const { return _activityView; }
    int currentDisplayMode() const { return _displayMode; }
    bool ascending() const { return _ascending; }
    bool isAllSelected() const { return _allSelected; }
    bool shouldRefresh() const { return _bShouldRefresh; }
    const std::set<long>& selectedIndexes() const { return _selectedIndexDic; }
    // The edit state of the shown view.
    bool isEditingList() const;

    // The stored display mode of this screen (1 when 0 or none) and its setter, which stores it.
    int displayMode() const;
    void setDisplayMode(int mode);
    virtual bool getAscending() { return false; }
    virtual void setAscending(bool ascending) { _ascending = ascending; }
    virtual void setupNavigationBarItems(bool editing);
    std::shared_ptr<VXGridView> createGridView();
    std::shared_ptr<VXTableView> createTableView();
    void saveData();
    virtual void reloadData();
    void showActivity();
    void stopActivity();

    // Bar actions.
    void snapshotAction();
    void showListAction();
    void sortAction();
    void setEditingAction();
    void selectAll();
    void clearAll();
    void refreshNavigationItem();
    void setDeleteButtonStatues(bool enabled);
    void setSelectAllButtonStatues(bool enabled);
    bool isDeleteButtonEnabled() const;
    bool isSelectAllButtonEnabled() const;

    // Runs on the overlay's worker thread.
    virtual void deleteRecord();
    void deleteAllRecord();
    virtual void playMovieWithRecord(std::shared_ptr<VXMediaRecord> record);

    // Hooks of the subclasses.
    virtual void refresh() {}
    virtual void setEditButtonStatus(bool) {}
    virtual void resetListView() {}
    virtual void resetSnapshotView() {}
    virtual void handleDiskNotEnoughAlert() {}

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    void alertViewClickedButtonAtIndex(platform::AlertView& alert, long buttonIndex) override;

    void gridViewDidSelectItemAtIndex(VXGridView& gridView, long index) override;
    void gridViewDidDeselectItemAtIndex(VXGridView& gridView, long index) override;
    void gridViewCommitEditingStyleForRowAtIndex(VXGridView& gridView, int style, long index) override;
    void gridViewDidScroll(VXGridView&) override {}
    void gridViewDidEndDraggingWillDecelerate(VXGridView&, bool) override {}
    std::shared_ptr<kit::GridViewCell> gridViewCellForItemAtIndex(VXGridView&, long) override {
        return nullptr;
    }
    void tableViewDidSelectRowAtIndexPath(VXTableView& tableView, const platform::IndexPath& ip) override;
    void tableViewDidDeselectRowAtIndexPath(VXTableView& tableView, const platform::IndexPath& ip) override;
    void tableViewCommitEditingStyleForRowAtIndexPath(VXTableView& tableView, int style,
                                                      const platform::IndexPath& ip) override;
    void tableViewDidScroll(VXTableView&) override {}
    void tableViewDidEndDraggingWillDecelerate(VXTableView&, bool) override {}
    std::shared_ptr<platform::TableViewCell> tableViewCellForRowAtIndexPath(
        VXTableView&, const platform::IndexPath&) override {
        return nullptr;
    }

protected:
    // Whether the screen is the local files screen (its own display-mode key).
    virtual bool isFilesScreen() const { return false; }
    // Whether the screen is the download list (its content view fills the whole view).
    virtual bool isDownloadScreen() const { return false; }
    VXRecordItems currentRecords() const;
    void startRefreshTimer();
    void setWindowTakesTouches(bool takes);
    template <class T>
    std::shared_ptr<T> self() {
        return std::static_pointer_cast<T>(shared_from_this());
    }
    void selectIndex(long index);
    void deselectIndex(long index);

    std::shared_ptr<VXGridView> _gridView;
    std::shared_ptr<VXTableView> _tableView;
    bool _ascending = false;
    int _displayMode = 1;
    std::set<long> _selectedIndexDic;
    mutable std::mutex _modelLock;
    std::weak_ptr<VXRecordManagerModel> _recordManagerModel;
    std::shared_ptr<platform::Timer> _refreshTimer;
    bool _bShouldRefresh = false;
    std::shared_ptr<kit::ProgressOverlay> _hudProgress;
    std::shared_ptr<platform::View> _contentView;
    double viewOffsetY = 0;
    std::shared_ptr<platform::ActivityIndicatorView> _activityView;
    bool _allSelected = false;
    std::weak_ptr<platform::View> _touchWindow;
    // What a running multiple deletion works on, taken on the main thread before it starts.
    VXRecordItems _deletingItems;
    std::set<long> _deletingSelection;
};

}  // namespace vexo

#pragma once
// The local media library: videos, seeds, music and play history as a list or a grid, under a strip that
// names the current list and its neighbours. A horizontal one-finger swipe over the content slides to the
// neighbouring list; each list keeps its own sort direction (history sorts by play time). The folders are
// rescanned every second while the screen shows and at once when a file arrives over Wi-Fi.
#include <memory>
#include <vector>

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/GestureRecognizer.h"
#include "vexo/medialists/VXRecordManagerViewController.h"

namespace platform {
class ImageView;
class Label;
}  // namespace platform

namespace vexo {

class VXFilesManagerViewController : public VXRecordManagerViewController {
public:
    static std::shared_ptr<VXFilesManagerViewController> create();
    ~VXFilesManagerViewController() override;

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void reloadData() override;
    void setModel();
    void resetListView() override;
    void resetSnapshotView() override;
    void fileShowStyleDidChange();
    std::shared_ptr<platform::TableViewCell> tableViewCellForRowAtIndexPath(
        VXTableView& tableView, const platform::IndexPath& ip) override;
    std::shared_ptr<kit::GridViewCell> gridViewCellForItemAtIndex(VXGridView& gridView, long index) override;
    bool getAscending() override;
    void setAscending(bool ascending) override;
    bool getTimeAscending();
    void setTimeAscending(bool ascending);
    void sortWithTimeAction();
    void setupNavigationBarItems(bool editing) override;
    void setEditButtonStatus(bool enabled) override;
    void playMovieWithRecord(std::shared_ptr<VXMediaRecord> record) override;
    void refresh() override;
    void handleDiskNotEnoughAlert() override;
    void resetTypeLabel();
    bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation orientation) override;
    void didRotateFromInterfaceOrientation(platform::InterfaceOrientation from) override;

    // The swipe: the recognizer's state and horizontal translation in the content view.
    void didPan(platform::GestureRecognizerState state, double translationX);
    int currentListType() const;
    int lastListType() const;
    bool timeAscending() const { return _timeAscending; }
    const std::shared_ptr<platform::Label>& labelLeft() const { return _labelLeft; }
    const std::shared_ptr<platform::Label>& labelMiddle() const { return _labelMiddle; }
    const std::shared_ptr<platform::Label>& labelRight() const { return _labelRigth; }
    const std::shared_ptr<platform::ImageView>& currentSnapshot() const { return _currentView; }
    const std::shared_ptr<platform::ImageView>& nextSnapshot() const { return _nextView; }
    const std::shared_ptr<platform::PanGestureRecognizer>& panRecognizer() const { return _pan; }

protected:
    bool isFilesScreen() const override { return true; }

private:
    static const char* sortKeyForType(int type);
    void buildTypeStrip();
    void updateTypeLabels();
    void rebuildLeftItems();
    void didScroll();
    void scrollDidEnd();
    void resetView();
    void resetItems();
    std::shared_ptr<platform::ImageView> snapshotOf(const std::shared_ptr<platform::View>& view);
    void removeSnapshots();
    void centreActivity();

    std::shared_ptr<platform::ImageView> _typeView;
    std::shared_ptr<platform::Label> _labelLeft, _labelMiddle, _labelRigth;
    std::shared_ptr<platform::ImageView> _rightArrow;
    std::shared_ptr<platform::ImageView> _currentView, _nextView;
    double scrollOffset = 0, scrollDistance = 0;
    bool isFirstForward = false, isFirstBackward = false;
    bool _timeAscending = false;
    bool _listsFilled = false;
    std::shared_ptr<platform::PanGestureRecognizer> _pan;
    std::vector<platform::NotificationCenter::Token> _tokens;
};

}  // namespace vexo

/*
 * Shows one model's current records through a table or a grid, and lets the user switch between
 * the two, sort, play and delete. loadView builds both views, viewDidLoad attaches the one that
 * _displayMode asks for, and reloadData feeds both from currentRecords. Edit mode is held by the
 * visible view itself, while the picked indexes gather in _selectedIndexDic. A bulk delete goes
 * from clearAll through the alert callback to deleteRecord, which posts its list updates to the
 * main run loop. A one-second timer, started on appearance outside edit mode, calls refresh until
 * the screen goes away.
 */
#include "vexo/medialists/VXRecordManagerViewController.h"

#include <fstream>
#include <sstream>

#include "kit/ProgressOverlay.h"
#include "platform/base/Utf16.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Timer.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/Window.h"
#include "vexo/foundation/StringFile.h"
#include "vexo/foundation/VXDevice.h"
#include "vexo/foundation/VXText.h"
#include "vexo/medialists/VXFileManagerToolbarItems.h"
#include "vexo/netmodule/VXDiskNotEnoughAlertView.h"
#include "vexo/netmodule/VXDownloadModel.h"
#include "vexo/player/VXPlayerViewController.h"
#include "vexo/recordmanager/VXRecordManagerModel.h"
#include "vexo/uikit/UIViewAnimationAdditions.h"
#include "vexo/uikit/VXBarButtonItem.h"
#include "vexo/uikit/VXShowAlert.h"

namespace vexo {

using namespace platform;

namespace {

// Compared with the error that createTaskWithURL reports: this value brings up the disk-space
// panel, while other failures get the general seed-file alert.
constexpr int kDiskShort = -13;

std::shared_ptr<UserDefaults> defaults() { return UserDefaults::standardUserDefaults(); }

// Buttons are addressed by their position in the toolbar wrapped inside the composite item. A
// missing toolbar or an index past the end is ignored, so callers need not check which layout is
// installed.
void setToolbarItemEnabled(const std::shared_ptr<BarButtonItem>& composite, std::size_t index, bool enabled) {
    auto toolbar = VXFileManagerToolbarItems::toolbarOf(composite);
    if (!toolbar || toolbar->items().size() <= index) return;
    const auto& item = toolbar->items()[index];
    item->setEnabled(enabled);
    // An item built around a custom control has a second enabled flag on that control, so both are
    // set to keep them in step.
    if (auto control = std::dynamic_pointer_cast<Control>(item->customView())) control->setEnabled(enabled);
}

bool toolbarItemEnabled(const std::shared_ptr<BarButtonItem>& composite, std::size_t index) {
    auto toolbar = VXFileManagerToolbarItems::toolbarOf(composite);
    return toolbar && toolbar->items().size() > index && toolbar->items()[index]->isEnabled();
}

// The text of a file that reads as UTF-8, else nothing.
std::optional<std::string> readUtf8(const std::string& path) {
    // Binary mode keeps the bytes as stored, so the UTF-8 check sees the file without newline
    // translation.
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    // For an empty file this insertion sets the fail bit on the stream, yet str() still returns an
    // empty string, so only a file that cannot be opened ends at the test above.
    text << in.rdbuf();
    std::string s = text.str();
    if (!isValidUtf8(s)) return std::nullopt;
    return s;
}

// The size test comes first because size() is unsigned: with a tail longer than s the subtraction
// would wrap. The comparison is by bytes, so "notes.txt" ends with "txt" but "notes.TXT" does not.
bool endsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

// A repeating timer can still be running if the controller goes away without viewDidDisappear, so
// it is stopped here too.
VXRecordManagerViewController::~VXRecordManagerViewController() {
    if (_refreshTimer) _refreshTimer->invalidate();
}

// ---- stored settings ----

int VXRecordManagerViewController::displayMode() const {
    // Mode 1 is the table and 2 the grid. A stored 0 becomes 1, so a caller never gets 0. The
    // files screen has its own key, which keeps its choice apart from that of the other screens.
    const auto mode = defaults()->integerForKey(isFilesScreen() ? "VideoDisplayMode" : "DownloadDisplayMode");
    return mode == 0 ? 1 : static_cast<int>(mode);
}

void VXRecordManagerViewController::setDisplayMode(int mode) {
    _displayMode = mode;
    defaults()->setInteger(mode, isFilesScreen() ? "VideoDisplayMode" : "DownloadDisplayMode");
}

// Called as the screen goes away. A download model writes to its own pair of keys, so its sort
// direction and display mode do not overwrite those of the file lists.
void VXRecordManagerViewController::saveData() {
    auto model = recordManagerModel();
    const bool download = model && model->isDownloadModel();
    defaults()->setBool(_ascending, download ? "DownloadSort" : "FilesSort");
    defaults()->setInteger(_displayMode, download ? "DownloadDisplayMode" : "VideoDisplayMode");
}

// ---- views ----

std::shared_ptr<VXGridView> VXRecordManagerViewController::createGridView() {
    auto grid =
        VXGridView::create(Rect(0, 0, _contentView->bounds().width(), _contentView->bounds().height()));
    grid->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    grid->setBackgroundColor(Color::whiteColor());
    grid->setAutoresizesSubviews(true);
    grid->setActionDelegate(self<VXRecordManagerViewController>());
    return grid;
}

std::shared_ptr<VXTableView> VXRecordManagerViewController::createTableView() {
    auto table =
        VXTableView::create(Rect(0, 0, _contentView->bounds().width(), _contentView->bounds().height()));
    table->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    table->setAutoresizesSubviews(true);
    table->setActionDelegate(self<VXRecordManagerViewController>());
    return table;
}

void VXRecordManagerViewController::loadView() {
    VXViewController::loadView();
    view()->setAutoresizesSubviews(true);
    // Read before viewDidLoad, which uses the value to choose the view to attach and to build the
    // toolbar.
    _displayMode = displayMode();
    const Rect b = view()->bounds();
    if (isDownloadScreen()) {
        _contentView = View::create(Rect(0, 0, b.width(), b.height()));
    } else {
        // Leaves a band free above the content and shortens the content by the same amount. On a
        // phone with a view 480 high, the content starts at 20 and is 460 tall, so its bottom edge
        // stays on that of the view.
        viewOffsetY = VXIsPad() ? 30 : 20;
        _contentView = View::create(Rect(0, viewOffsetY, b.width(), b.height() - viewOffsetY));
    }
    _contentView->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    view()->addSubview(_contentView);
    _tableView = createTableView();
    _gridView = createGridView();
}

void VXRecordManagerViewController::viewDidLoad() {
    VXViewController::viewDidLoad();
    // Must precede setupNavigationBarItems, which builds the sort button from _ascending.
    _ascending = getAscending();
    setupNavigationBarItems(false);
    _contentView->addSubview(_displayMode == 2 ? std::static_pointer_cast<View>(_gridView)
                                               : std::static_pointer_cast<View>(_tableView));
}

// Replaces both bar items with new ones, built from _displayMode and _ascending, so those fields
// must be current before the call. Any enabled state put on the old buttons is lost with them;
// callers set it again afterwards.
void VXRecordManagerViewController::setupNavigationBarItems(bool editing) {
    auto weak = std::weak_ptr<VXRecordManagerViewController>(self<VXRecordManagerViewController>());
    // Wraps a member function in a closure that holds only a weak pointer, so the buttons do not
    // keep the controller alive and a late press after its end does nothing. Calling through the
    // member pointer still dispatches virtually, so a subclass override is the one that runs.
    auto call = [weak](void (VXRecordManagerViewController::*method)()) {
        return [weak, method] {
            if (auto s = weak.lock()) ((*s).*method)();
        };
    };
    auto item = navigationItem();
    if (!editing) {
        item->setLeftBarButtonItem(VXFileManagerToolbarItems::itemsWithTarget(
            call(&VXRecordManagerViewController::sortAction),
            call(&VXRecordManagerViewController::showListAction),
            call(&VXRecordManagerViewController::snapshotAction), _displayMode, _ascending, false));
        // Edit and Finish run the same setEditingAction, which works out the direction from the
        // view's present state.
        item->setRightBarButtonItem(VXBarButtonItem::barButtonItemWithTitle(
            VXText::localString("Edit"), this,
            [c = call(&VXRecordManagerViewController::setEditingAction)](Control&, Event*) { c(); }));
    } else {
        item->setLeftBarButtonItem(VXFileManagerToolbarItems::itemsWithTargetSelectActionDeleteAction(
            call(&VXRecordManagerViewController::selectAll), call(&VXRecordManagerViewController::clearAll)));
        item->setRightBarButtonItem(VXBarButtonItem::barButtonItemWithTitle(
            VXText::localString("Finish"), this,
            [c = call(&VXRecordManagerViewController::setEditingAction)](Control&, Event*) { c(); }));
    }
}

// Position 0 is Select all only in the edit-mode toolbar; Delete is at 2. Call this and
// setDeleteButtonStatues after setupNavigationBarItems(true), since the normal toolbar holds other
// buttons at these positions.
void VXRecordManagerViewController::setSelectAllButtonStatues(bool enabled) {
    setToolbarItemEnabled(navigationItem()->leftBarButtonItem(), 0, enabled);
}

void VXRecordManagerViewController::setDeleteButtonStatues(bool enabled) {
    setToolbarItemEnabled(navigationItem()->leftBarButtonItem(), 2, enabled);
}

bool VXRecordManagerViewController::isSelectAllButtonEnabled() const {
    return toolbarItemEnabled(
        const_cast<VXRecordManagerViewController*>(this)->navigationItem()->leftBarButtonItem(), 0);
}

bool VXRecordManagerViewController::isDeleteButtonEnabled() const {
    return toolbarItemEnabled(
        const_cast<VXRecordManagerViewController*>(this)->navigationItem()->leftBarButtonItem(), 2);
}

// ---- appearance ----

void VXRecordManagerViewController::viewWillAppear(bool animated) {
    VXViewController::viewWillAppear(animated);
    auto app = Application::sharedApplication();
    if (app) app->setStatusBarStyle(StatusBarStyle::Default);
    if (auto nav = navigationController()) {
        nav->navigationBar()->setBarStyle(VXIsPad() ? BarStyle::Default : BarStyle::Black);
        nav->navigationBar()->setTranslucent(false);
    }
}

void VXRecordManagerViewController::viewDidAppear(bool animated) {
    VXViewController::viewDidAppear(animated);
    if (auto nav = navigationController()) {
        nav->navigationBar()->setBarStyle(VXIsPad() ? BarStyle::Default : BarStyle::Black);
        nav->navigationBar()->setTranslucent(false);
        nav->setNavigationBarHidden(false, false);
    }
    // A screen that comes back while still in edit mode gets no timer here; it only has its Delete
    // button matched to the kept selection. setEditingAction starts the timer when editing ends.
    if (!isEditingList()) {
        _bShouldRefresh = true;
        if (!VXIsPad()) refreshNavigationItem();
        startRefreshTimer();
        if (!recordManagerModel() && !_activityView) showActivity();
    } else {
        setDeleteButtonStatues(!_selectedIndexDic.empty());
    }
}

void VXRecordManagerViewController::viewWillDisappear(bool animated) {
    VXViewController::viewWillDisappear(animated);
    saveData();
}

void VXRecordManagerViewController::viewDidDisappear(bool animated) {
    VXViewController::viewDidDisappear(animated);
    _bShouldRefresh = false;
    if (_refreshTimer) _refreshTimer->invalidate();
    // Cleared as well as invalidated, because setEditingAction takes an empty pointer to mean that
    // a timer has to be started.
    _refreshTimer.reset();
}

void VXRecordManagerViewController::startRefreshTimer() {
    // Stopping the old timer first keeps a repeated call from leaving two of them ticking. The
    // callback holds a weak pointer, so the timer does not prolong the controller's life.
    if (_refreshTimer) _refreshTimer->invalidate();
    std::weak_ptr<VXRecordManagerViewController> weak = self<VXRecordManagerViewController>();
    _refreshTimer = Timer::scheduledTimer(1.0, true, [weak](Timer&) {
        if (auto s = weak.lock()) s->refresh();
    });
}

void VXRecordManagerViewController::showActivity() {
    if (_activityView) return;
    _activityView = ActivityIndicatorView::withStyle(ActivityIndicatorViewStyle::Gray);
    _activityView->setFrame(Rect(0, 0, 30, 30));
    _activityView->setCenter(Point(view()->bounds().width() / 2, view()->bounds().height() / 2));
    _contentView->addSubview(_activityView);
    _activityView->startAnimating();
}

// The pointer is kept after the spinner leaves the view, so calling this twice is harmless.
void VXRecordManagerViewController::stopActivity() {
    if (!_activityView) return;
    _activityView->stopAnimating();
    _activityView->removeFromSuperview();
}

// ---- modes ----

void VXRecordManagerViewController::snapshotAction() {
    // Set before the toolbar is rebuilt, since the toolbar takes the mode from this field.
    // setDisplayMode later stores the same value in the defaults.
    _displayMode = 2;
    setupNavigationBarItems(false);
    resetSnapshotView();
    setDisplayMode(2);
    // The grid may have been detached while the table was showing, and a detached view does not
    // follow its former parent's size, so the frame is renewed before the flip. showListAction
    // does the same for the table.
    _gridView->setFrame(_contentView->bounds());
    UIViewAnimationAdditions::addSubviewFlipAnimation(_contentView, _gridView, true);
}

void VXRecordManagerViewController::showListAction() {
    _displayMode = 1;
    setupNavigationBarItems(false);
    resetListView();
    setDisplayMode(1);
    _tableView->setFrame(_contentView->bounds());
    UIViewAnimationAdditions::addSubviewFlipAnimation(_contentView, _tableView, false);
}

void VXRecordManagerViewController::sortAction() {
    _ascending = !_ascending;
    setupNavigationBarItems(false);
    // The new direction is handed on before the reload, so the records are fetched only after it
    // has been set.
    setAscending(_ascending);
    reloadData();
}

// Gives an empty list both when there is no model and when the model has no list for its current
// type, so callers can test empty() without looking at the model.
VXRecordItems VXRecordManagerViewController::currentRecords() const {
    auto model = recordManagerModel();
    if (!model) return {};
    return model->currentTypeRecords().value_or(VXRecordItems{});
}

void VXRecordManagerViewController::reloadData() {
    // The views do not exist until loadView has run, so an earlier call does nothing.
    if (!_tableView) return;
    auto records = currentRecords();
    // Both views get the records though only the visible one is redrawn. This lets selectIndex and
    // the bulk delete take their items from the table even when the grid is showing.
    _tableView->setItems(records);
    _gridView->setItems(records);
    if (_displayMode == 1)
        _tableView->reloadData();
    else
        _gridView->reloadData();
    setEditButtonStatus(!records.empty());
}

// ---- edit mode ----

bool VXRecordManagerViewController::isEditingList() const {
    if (!_tableView) return false;
    return _displayMode == 1 ? _tableView->isEditing() : _gridView->isEditing();
}

void VXRecordManagerViewController::setEditingAction() {
    // Worked out before either view changes, because isEditingList reads the visible view's own
    // flag and would give the opposite answer afterwards.
    const bool entering = !isEditingList();
    if (_displayMode == 1)
        _tableView->setEditing(entering, true);
    else
        _gridView->setEditing(entering, true);
    if (entering) {
        // Entering edit mode lowers this flag but leaves the timer running, so ticks still call
        // refresh while rows are being picked.
        _bShouldRefresh = false;
        if (_displayMode == 2) {
            for (long i = static_cast<long>(_gridView->numberOfItems()) - 1; i >= 0; --i)
                if (_gridView->isItemSelected(static_cast<std::size_t>(i)))
                    _gridView->deselectItemAtIndex(static_cast<std::size_t>(i), false);
        }
        // The edit toolbar has to be in place before the two calls below, which find their buttons
        // by position in it. Delete starts disabled because nothing is picked yet.
        setupNavigationBarItems(true);
        setDeleteButtonStatues(false);
        setSelectAllButtonStatues(!currentRecords().empty());
    } else {
        setupNavigationBarItems(false);
        reloadData();
        _bShouldRefresh = true;
        // Needed when the screen was left and shown again during editing: viewDidDisappear dropped
        // the timer and viewDidAppear did not start another.
        if (!_refreshTimer) startRefreshTimer();
        _selectedIndexDic.clear();
        _allSelected = false;
    }
}

void VXRecordManagerViewController::refreshNavigationItem() {
    const bool empty = currentRecords().empty();
    if (!isEditingList()) {
        setupNavigationBarItems(false);
    } else {
        setupNavigationBarItems(true);
        setDeleteButtonStatues(false);
        if (empty) setSelectAllButtonStatues(false);
    }
    setEditButtonStatus(!empty);
}

void VXRecordManagerViewController::selectIndex(long index) {
    // The container is a set, so a repeated report of the same index is not counted twice. With
    // three items, picking 0, 1 and 2 brings the size to 3 and sets _allSelected, which makes the
    // next Select all press clear the selection.
    _selectedIndexDic.insert(index);
    setDeleteButtonStatues(true);
    const long items = static_cast<long>(_tableView->items().size());
    if (static_cast<long>(_selectedIndexDic.size()) >= items) _allSelected = true;
}

void VXRecordManagerViewController::deselectIndex(long index) {
    _selectedIndexDic.erase(index);
    if (_selectedIndexDic.empty()) {
        setDeleteButtonStatues(false);
        _allSelected = false;
    }
}

// Works as a toggle driven by _allSelected. With three rows and the flag off, a press marks rows 0
// to 2 in the visible view, fills the set with {0, 1, 2} and enables Delete; the next press undoes
// all three.
void VXRecordManagerViewController::selectAll() {
    const long n = static_cast<long>(currentRecords().size());
    const bool grid = _displayMode != 1;
    if (!_allSelected) {
        for (long i = 0; i < n; ++i) {
            if (grid)
                _gridView->selectItemAtIndex(static_cast<std::size_t>(i), false,
                                             kit::GridViewScrollPosition::None);
            else
                _tableView->selectRowAtIndexPath(IndexPath{0, i}, false, TableViewScrollPosition::None);
            _selectedIndexDic.insert(i);
        }
        if (n > 0) setDeleteButtonStatues(true);
    } else {
        _selectedIndexDic.clear();
        for (long i = 0; i < n; ++i) {
            if (grid)
                _gridView->deselectItemAtIndex(static_cast<std::size_t>(i), false);
            else
                _tableView->deselectRowAtIndexPath(IndexPath{0, i}, false);
        }
        setDeleteButtonStatues(false);
    }
    _allSelected = !_allSelected;
}

// Turning touches off remembers the window weakly, so that turning them on reaches that same
// window even if the view has since moved out of it. If the remembered window is gone, the view's
// current one is used. Each call with false needs a later call with true, or the window stays deaf
// to touches.
void VXRecordManagerViewController::setWindowTakesTouches(bool takes) {
    auto window = view()->window();
    if (!takes) {
        if (window) window->setUserInteractionEnabled(false);
        _touchWindow = window;
        return;
    }
    if (auto w = _touchWindow.lock()) {
        w->setUserInteractionEnabled(true);
    } else if (window) {
        window->setUserInteractionEnabled(true);
    }
    _touchWindow.reset();
}

// Only prepares the deletion: it asks for confirmation, turns touches off and puts up the progress
// overlay. No record is removed until the alert callback receives the answer, and both answers
// lead to touches being turned on again.
void VXRecordManagerViewController::clearAll() {
    if (_selectedIndexDic.empty()) {
        VXShowAlert(VXText::localString("NotSelectItem"));
        return;
    }
    auto alert = AlertView::create(
        VXText::localString("Alert"), VXText::localString("Are you sure to clear all ?"),
        self<VXRecordManagerViewController>(), VXText::localString("OK"), {VXText::localString("Cancel")});
    alert->show();
    setWindowTakesTouches(false);
    if (_hudProgress) _hudProgress->removeFromSuperview();
    _hudProgress = kit::ProgressOverlay::overlayForView(_contentView);
    _hudProgress->setMode(kit::ProgressOverlayMode::Determinate);
    _hudProgress->setLabelText(VXText::localString("Deleting"));
    _contentView->addSubview(_hudProgress);
}

void VXRecordManagerViewController::alertViewClickedButtonAtIndex(AlertView&, long buttonIndex) {
    if (buttonIndex == 0 && _hudProgress) {
        // The selected indexes only have meaning against the list they were picked from, so list
        // and selection are captured together before the work starts. A list refilled during the
        // deletion then cannot shift them.
        _deletingItems = _tableView->items();
        _deletingSelection = _selectedIndexDic;
        std::weak_ptr<VXRecordManagerViewController> weak = self<VXRecordManagerViewController>();
        _hudProgress->showWhileExecuting(
            [weak] {
                if (auto s = weak.lock()) s->deleteRecord();
            },
            true);
        // Touches stay off here on purpose; the last block posted by deleteRecord turns them on
        // when the removal is done.
        return;
    }
    if (_hudProgress) _hudProgress->removeFromSuperview();
    _hudProgress.reset();
    setWindowTakesTouches(true);
}

// Runs as the overlay's work, using the pair captured by the alert callback. Grid and toolbar
// changes are posted to the main run loop with weak pointers, so they are dropped if the
// controller has gone.
void VXRecordManagerViewController::deleteRecord() {
    auto model = recordManagerModel();
    const VXRecordItems records = _deletingItems;
    const std::set<long> selected = _deletingSelection;
    const long n = static_cast<long>(records.size());
    std::weak_ptr<VXRecordManagerViewController> weak = self<VXRecordManagerViewController>();
    auto overlay = _hudProgress;
    for (long i = n - 1; i >= 0; --i) {
        if (selected.count(i)) {
            RunLoop::main().post([weak, i] {
                if (auto s = weak.lock())
                    s->_gridView->deselectItemAtIndex(static_cast<std::size_t>(i), false);
            });
            if (model) model->removeRecord(records[static_cast<std::size_t>(i)]);
        }
        // Progress counts the rows walked, not the records removed. With n = 4 the steps give
        // 0.25, 0.5, 0.75 and 1.0, whichever rows are selected. An empty list never enters the
        // loop, so there is no division by zero.
        if (overlay) overlay->setProgress(static_cast<float>(n - i) / static_cast<float>(n));
    }
    // Posted after the per-row blocks, and it does the closing work once: forget the selection and
    // the captured list, reload, then give touches back.
    RunLoop::main().post([weak] {
        auto s = weak.lock();
        if (!s) return;
        s->_selectedIndexDic.clear();
        s->_deletingItems.clear();
        s->_deletingSelection.clear();
        s->reloadData();
        s->setWindowTakesTouches(true);
        // Done before edit mode may end below, while position 2 of the toolbar is still the Delete
        // button.
        s->setDeleteButtonStatues(false);
        if (s->currentRecords().empty()) {
            s->setSelectAllButtonStatues(false);
            // setEditingAction toggles, so without the test a list that had already left edit mode
            // would be put back into it.
            if (s->isEditingList()) s->setEditingAction();
            s->setEditButtonStatus(false);
        }
        s->_allSelected = false;
    });
}

void VXRecordManagerViewController::deleteAllRecord() {
    if (auto model = recordManagerModel()) model->removeAllRecords();
}

// ---- selection from the views ----

void VXRecordManagerViewController::gridViewDidSelectItemAtIndex(VXGridView& gridView, long index) {
    if (gridView.isEditing()) {
        selectIndex(index);
        return;
    }
    auto records = currentRecords();
    // The grid may still show an item that the model has since dropped, so the index is checked
    // against the fresh list.
    if (index < 0 || index >= static_cast<long>(records.size())) return;
    auto record = records[static_cast<std::size_t>(index)];
    playMovieWithRecord(record);
    // Seed files are left out of the history, because opening one starts a download task. A record
    // without a path counts as an ordinary file here.
    if (!StringMovie::isSeedFile(record->fullPath().value_or("")))
        if (auto model = recordManagerModel()) model->addRecordToHistory(record);
}

void VXRecordManagerViewController::gridViewDidDeselectItemAtIndex(VXGridView& gridView, long index) {
    if (gridView.isEditing()) deselectIndex(index);
}

void VXRecordManagerViewController::tableViewDidSelectRowAtIndexPath(VXTableView& tableView,
                                                                     const IndexPath& ip) {
    if (tableView.isEditing()) {
        selectIndex(ip.row);
        return;
    }
    // Removes the highlight at once, so the row is not still marked when the user returns from the
    // player.
    tableView.deselectRowAtIndexPath(ip, false);
    auto records = currentRecords();
    if (ip.row < 0 || ip.row >= static_cast<long>(records.size())) return;
    auto record = records[static_cast<std::size_t>(ip.row)];
    playMovieWithRecord(record);
    if (!StringMovie::isSeedFile(record->fullPath().value_or("")))
        if (auto model = recordManagerModel()) model->addRecordToHistory(record);
}

void VXRecordManagerViewController::tableViewDidDeselectRowAtIndexPath(VXTableView& tableView,
                                                                       const IndexPath& ip) {
    if (tableView.isEditing()) deselectIndex(ip.row);
}

void VXRecordManagerViewController::gridViewCommitEditingStyleForRowAtIndex(VXGridView& gridView, int style,
                                                                            long index) {
    if (style != 1) return;
    auto records = currentRecords();
    if (index < 0 || index >= static_cast<long>(records.size())) return;
    if (auto model = recordManagerModel()) model->removeRecord(records[static_cast<std::size_t>(index)]);
    // The grid gets the shortened list before the cell is taken out, so its data and its cells
    // agree. Deleting index 2 of five records sets four items and then removes cell 2.
    _gridView->setItems(currentRecords());
    gridView.deleteItemsAtIndices({static_cast<std::size_t>(index)}, false);
    reloadData();
}

// Handles style 1 as a removal and ignores the others. The local copy of the list keeps the record
// alive while the model drops it.
void VXRecordManagerViewController::tableViewCommitEditingStyleForRowAtIndexPath(VXTableView& tableView,
                                                                                 int style,
                                                                                 const IndexPath& ip) {
    if (style != 1) return;
    auto records = currentRecords();
    if (ip.row < 0 || ip.row >= static_cast<long>(records.size())) return;
    if (auto model = recordManagerModel()) model->removeRecord(records[static_cast<std::size_t>(ip.row)]);
    // As in the grid, the new list goes in before the row animation, so the table's count already
    // lacks the removed row.
    tableView.setItems(currentRecords());
    tableView.deleteRowsAtIndexPaths({ip}, TableViewRowAnimation::Right);
}

// ---- playing ----

void VXRecordManagerViewController::playMovieWithRecord(std::shared_ptr<VXMediaRecord> record) {
    if (!record) return;
    auto nav = navigationController();
    auto topIsPlayer = [&nav] {
        return nav && std::dynamic_pointer_cast<VXPlayerMediaRecordsViewController>(nav->topViewController());
    };
    // A second tap while a player is on top would otherwise stack another one over it.
    if (topIsPlayer()) return;
    const std::string path = record->fullPath().value_or("");
    if (endsWith(path, "txt")) {
        auto text = readUtf8(path);
        // A file that cannot be opened or is not valid UTF-8 is passed over silently.
        if (!text || !nav) return;
        auto viewer = ViewController::create();
        auto textView = TextView::create(view()->frame());
        textView->setEditable(false);
        textView->setText(*text);
        viewer->setView(textView);
        nav->pushViewController(viewer, true);
        return;
    }
    if (StringMovie::isSeedFile(path)) {
        int error = 0;
        auto task = VXDownloadModel::sharedVXDownloadModel()->createTaskWithURL(record->url().value_or(""),
                                                                                true, &error);
        if (!task) {
            if (error == kDiskShort) {
                if (auto panel = VXDiskNotEnoughAlertView::create()) panel->show();
            } else {
                VXShowAlert(VXText::localString("OpenSeedFileFailed"));
            }
            return;
        }
        // From here on the download task stands in for the seed record, so the player opens the
        // content being downloaded and not the seed file.
        record = task;
    }
    auto player = VXPlayerViewController::createPlayerViewControllerWithRecord(record);
    // The top controller is checked again, because creating the task and the player lies between
    // this and the first check.
    if (player && nav && !topIsPlayer()) nav->pushViewController(player, true);
}

}  // namespace vexo

#include "vexo/medialists/VXDownloadViewController.h"

#include <algorithm>
#include <mutex>

#include "platform/base/Format.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Singletons.h"
#include "platform/foundation/Thread.h"
#include "platform/foundation/Timer.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Toolbar.h"
#include "vexo/files/VXRecordText.h"
#include "vexo/foundation/VXDevice.h"
#include "vexo/foundation/VXText.h"
#include "vexo/medialists/VXDownloadCells.h"
#include "vexo/medialists/VXFileManagerToolbarItems.h"
#include "vexo/netmodule/VXDiskNotEnoughAlertView.h"
#include "vexo/netmodule/VXDownloadModel.h"
#include "vexo/netmodule/VXURLInputView.h"
#include "vexo/uikit/MBTabBarItem.h"
#include "vexo/uikit/VXBarButtonItem.h"
#include "vexo/uikit/VXImage.h"
#include "vexo/uikit/VXLayout.h"
#include "vexo/uikit/VXShowAlert.h"

namespace vexo {

using namespace platform;

namespace {

constexpr int kDiskShort = -13;

// The first refresh of the process that finds the tasks loaded sets the model.
bool& modelSetOnce() {
    static bool once = false;
    static std::once_flag hook;
    std::call_once(hook, [] { Singletons::addResetHook([] { once = false; }); });
    return once;
}

template <class Cell>
void appendOnce(std::vector<std::shared_ptr<Cell>>& cells, const std::shared_ptr<Cell>& cell) {
    if (std::find(cells.begin(), cells.end(), cell) == cells.end()) cells.push_back(cell);
}

}  // namespace

std::shared_ptr<VXDownloadViewController> VXDownloadViewController::create() {
    auto screen = make<VXDownloadViewController>();
    screen->observe();
    screen->setTabBarItem(screen->downloadTabBarItem());
    return screen;
}

VXDownloadViewController::~VXDownloadViewController() {
    if (_playThread.joinable()) _playThread.join();
    for (auto token : _tokens) NotificationCenter::defaultCenter()->removeObserver(token);
}

void VXDownloadViewController::observe() {
    auto center = NotificationCenter::defaultCenter();
    std::weak_ptr<VXDownloadViewController> weak = self<VXDownloadViewController>();
    auto on = [&](const char* name,
                  std::function<void(VXDownloadViewController&, const Notification&)> handler) {
        _tokens.push_back(center->addObserver(name, nullptr, [weak, handler](const Notification& n) {
            if (auto s = weak.lock()) handler(*s, n);
        }));
    };
    on("VXNNGetFileLen", [](VXDownloadViewController& s, const Notification&) { s.reloadData(); });
    on("VXNNNeedRefresh", [](VXDownloadViewController& s, const Notification&) { s.reloadData(); });
    on("DeleteTestFiles", [](VXDownloadViewController& s, const Notification&) { s.deleteTestRecord(); });
    on(OpenInputURL, [](VXDownloadViewController& s, const Notification& n) {
        auto text = n.objectAs<std::string>();
        s.openInputURL(text ? *text : std::string());
    });
}

std::shared_ptr<MBTabBarItem> VXDownloadViewController::downloadTabBarItem() {
    if (!_tabbarItem)
        _tabbarItem = MBTabBarItem::create(VXText::localString("NetMission"), VXImage::tabbarDownload(false),
                                           VXImage::tabbarDownload(true), 0);
    return _tabbarItem;
}

void VXDownloadViewController::loadView() {
    VXRecordManagerViewController::loadView();
    view()->setAutoresizesSubviews(true);
}

void VXDownloadViewController::viewDidLoad() {
    VXRecordManagerViewController::viewDidLoad();
    if (VXIsPad()) setTitle(VXText::localString("NetMission"));
}

bool VXDownloadViewController::getAscending() {
    return UserDefaults::standardUserDefaults()->boolForKey("DownloadSort");
}

void VXDownloadViewController::setAscending(bool ascending) {
    UserDefaults::standardUserDefaults()->setBool(ascending, "DownloadSort");
    _ascending = ascending;
}

void VXDownloadViewController::setupNavigationBarItems(bool editing) {
    std::weak_ptr<VXDownloadViewController> weak = self<VXDownloadViewController>();
    auto call = [weak](void (VXDownloadViewController::*method)()) {
        return [weak, method] {
            if (auto s = weak.lock()) ((*s).*method)();
        };
    };
    auto item = navigationItem();
    if (!editing) {
        item->setRightBarButtonItem(VXFileManagerToolbarItems::itemsWithTargetEditActionOpenAction(
            call(&VXDownloadViewController::setEditingAction), call(&VXDownloadViewController::openAction)));
        item->setLeftBarButtonItem(VXFileManagerToolbarItems::itemsWithTarget(
            call(&VXDownloadViewController::sortAction), call(&VXDownloadViewController::showListAction),
            call(&VXDownloadViewController::snapshotAction), _displayMode, _ascending, false));
    } else {
        item->setRightBarButtonItem(VXBarButtonItem::barButtonItemWithTitle(
            VXText::localString("Finish"), this,
            [c = call(&VXDownloadViewController::setEditingAction)](Control&, Event*) { c(); }));
        item->setLeftBarButtonItem(VXFileManagerToolbarItems::itemsWithTargetSelectActionDeleteAction(
            call(&VXDownloadViewController::selectAll), call(&VXDownloadViewController::clearAll)));
    }
}

void VXDownloadViewController::viewWillAppear(bool animated) {
    VXRecordManagerViewController::viewWillAppear(animated);
    if (!_tableView->isEditing() && !_gridView->isEditing()) reloadData();
}

// ---- the model and the refresh ----

void VXDownloadViewController::setModel() {
    showActivity();
    if (VXSystemVersion() < 4.0) {
        setRecordManagerModel(VXDownloadModel::sharedVXDownloadModel());
        reloadItemsData();
        return;
    }
    std::weak_ptr<VXDownloadViewController> weak = self<VXDownloadViewController>();
    platform::OperationQueue::globalQueue(platform::OperationQueue::Priority::normal)
        ->addOperationWithBlock([weak] {
            auto screen = weak.lock();
            if (!screen) return;
            screen->setRecordManagerModel(VXDownloadModel::sharedVXDownloadModel());
            // The screen is let go on the main thread, where its views live.
            platform::performOnMainThread([screen = std::move(screen)] { screen->reloadItemsData(); }, false);
        });
}

void VXDownloadViewController::reloadItemsData() {
    auto records = currentRecords();
    _tableView->setItems(records);
    _gridView->setItems(records);
    reloadData();
    stopActivity();
}

void VXDownloadViewController::refresh() {
    auto model = VXDownloadModel::sharedVXDownloadModel();
    if (!_bShouldRefresh || !model->downloadModelinstanceInit()) return;
    // Once per process as the tasks are loaded; a later screen without its model takes it too.
    if (!modelSetOnce() || !recordManagerModel()) {
        modelSetOnce() = true;
        setModel();
    }
    if (_activityView) {
        _activityView->stopAnimating();
        _activityView->removeFromSuperview();
        _activityView.reset();
    }
    model->refreshProgress();
    updateBadge();
    if (_displayMode == 2)
        refreshGrid();
    else
        refreshList();
}

void VXDownloadViewController::updateBadge() {
    const auto downloading = VXDownloadModel::sharedVXDownloadModel()->downloadingArray().size();
    downloadTabBarItem()->setBadgeValue(
        downloading >= 1 ? stringWithFormat("%d", static_cast<int>(downloading)) : std::string());
}

void VXDownloadViewController::refreshList() {
    for (const auto& cell : _tableviewCellArray) cell->refreshProgerss();
}

void VXDownloadViewController::refreshGrid() {
    for (const auto& cell : _gridviewCellArray) cell->refreshProgress();
}

void VXDownloadViewController::clearCellArray() {
    _tableviewCellArray.clear();
    _gridviewCellArray.clear();
}

void VXDownloadViewController::reloadData() {
    auto model = std::dynamic_pointer_cast<VXDownloadModel>(recordManagerModel());
    if (model && model->downloadModelinstanceInit()) {
        if (model->count() < 1) {
            showOpenURLView();
        } else if (_openURLView) {
            _openURLView->removeFromSuperview();
            _openURLView.reset();
        }
    }
    clearCellArray();
    if (model) model->allRecordsWithAscend(_ascending);
    VXRecordManagerViewController::reloadData();
}

void VXDownloadViewController::showOpenURLView() {
    if (!_openURLView)
        _openURLView = VXOpenURLView::create(Rect(0, 0, view()->bounds().width(), view()->bounds().height()));
    if (!_openURLView->superview()) view()->addSubview(_openURLView);
}

// ---- cells ----

std::shared_ptr<TableViewCell> VXDownloadViewController::tableViewCellForRowAtIndexPath(
    VXTableView& tableView, const IndexPath& ip) {
    auto cell = std::dynamic_pointer_cast<VXTableViewCellDownload>(
        tableView.dequeueReusableCellWithIdentifier("CellDownload"));
    if (!cell) cell = VXTableViewCellDownload::create("CellDownload");
    const auto& items = tableView.items();
    if (ip.row >= 0 && ip.row < static_cast<long>(items.size()))
        cell->setDownloadRecord(
            std::dynamic_pointer_cast<VXNetDownloadRecord>(items[static_cast<std::size_t>(ip.row)]));
    appendOnce(_tableviewCellArray, cell);
    return cell;
}

std::shared_ptr<kit::GridViewCell> VXDownloadViewController::gridViewCellForItemAtIndex(VXGridView& gridView,
                                                                                        long index) {
    const auto& items = gridView.items();
    if (index < 0 || index >= static_cast<long>(items.size())) return nullptr;
    auto record = items[static_cast<std::size_t>(index)];
    auto cell = std::dynamic_pointer_cast<VXDownloadGridViewCell>(
        gridView.dequeueReusableCellWithIdentifier("CellIdentifier"));
    if (!cell) {
        cell = VXDownloadGridViewCell::create(
            Rect(0, 0, VXLayout::fileGridViewImageWidth(), VXLayout::fileGridViewImageHeight()),
            "CellIdentifier");
        cell->setSelectionGlowColor(Color::whiteColor());
    }
    cell->setRecord(record);
    cell->setName(VXRecordText::displayName(record->name()));
    appendOnce(_gridviewCellArray, cell);
    return cell;
}

void VXDownloadViewController::setEditButtonStatus(bool enabled) {
    auto toolbar = VXFileManagerToolbarItems::toolbarOf(navigationItem()->rightBarButtonItem());
    if (!toolbar || toolbar->items().empty()) return;
    const auto& item = toolbar->items()[0];
    item->setEnabled(enabled);
    if (auto control = std::dynamic_pointer_cast<Control>(item->customView())) control->setEnabled(enabled);
}

bool VXDownloadViewController::isEditButtonEnabled() {
    auto toolbar = VXFileManagerToolbarItems::toolbarOf(navigationItem()->rightBarButtonItem());
    return toolbar && !toolbar->items().empty() && toolbar->items()[0]->isEnabled();
}

void VXDownloadViewController::resetListView() {
    _gridView->removeFromSuperview();
    reloadData();
}

void VXDownloadViewController::resetSnapshotView() {
    _tableView->removeFromSuperview();
    reloadData();
}

// ---- actions ----

void VXDownloadViewController::playMovieWithRecord(std::shared_ptr<VXMediaRecord> record) {
    if (auto task = std::dynamic_pointer_cast<VXNetDownloadRecord>(record)) {
        auto model = VXDownloadModel::sharedVXDownloadModel();
        if (_playThread.joinable()) _playThread.join();
        _playThread = std::thread([model, task] {
            Thread::setCurrentName("play task");
            model->stopDownloadTaskForPlayTask(task);
        });
    }
    VXRecordManagerViewController::playMovieWithRecord(std::move(record));
}

void VXDownloadViewController::deleteRecord() {
    VXRecordManagerViewController::deleteRecord();
    std::weak_ptr<VXDownloadViewController> weak = self<VXDownloadViewController>();
    RunLoop::main().post([weak] {
        if (auto s = weak.lock())
            if (VXDownloadModel::sharedVXDownloadModel()->downloadingArray().empty())
                s->downloadTabBarItem()->setBadgeValue("");
    });
}

void VXDownloadViewController::tableViewCommitEditingStyleForRowAtIndexPath(VXTableView& tableView, int style,
                                                                            const IndexPath& ip) {
    VXRecordManagerViewController::tableViewCommitEditingStyleForRowAtIndexPath(tableView, style, ip);
    if (style == 1 && ip.row >= 0 && ip.row < static_cast<long>(_tableviewCellArray.size()))
        _tableviewCellArray.erase(_tableviewCellArray.begin() + ip.row);
}

void VXDownloadViewController::openAction() {
    if (!VXURLInputView::isShown()) VXURLInputView::sharedVXURLInputView()->show();
}

void VXDownloadViewController::openInputURL(const std::string& address) {
    auto model = std::dynamic_pointer_cast<VXDownloadModel>(recordManagerModel());
    int error = 0;
    auto task = model ? model->createTaskWithURL(address, true, &error) : nullptr;
    if (task) {
        playMovieWithRecord(task);
        return;
    }
    if (model && error == kDiskShort) {
        if (auto panel = VXDiskNotEnoughAlertView::create()) panel->show();
        return;
    }
    VXShowAlert(VXText::localString("Failed2CreateNetTask"));
}

void VXDownloadViewController::deleteTestRecord() {
    if (!recordManagerModel()) setRecordManagerModel(VXDownloadModel::sharedVXDownloadModel());
    // From now on every record is removed every 5 s, for as long as the screen lives.
    std::weak_ptr<VXDownloadViewController> weak = self<VXDownloadViewController>();
    platform::Timer::scheduledTimer(5.0, true, [weak](platform::Timer&) {
        if (auto s = weak.lock()) s->doDelete();
    });
}

void VXDownloadViewController::doDelete() { deleteAllRecord(); }

}  // namespace vexo

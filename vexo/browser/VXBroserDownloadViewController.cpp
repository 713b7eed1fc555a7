/*
 * Runs the download screen: a table that shows the unfinished or the finished records, depending
 * on the selected tab. While the screen is visible a repeating timer drives refresh, which
 * attaches the shared download model once and then updates the rows. Taps play a record, hand it
 * to the television or offer other applications; edit mode adds a toolbar that deletes the
 * selected records or stores them in the cloud. Rows are turned into records through
 * recordAtIndex, whose answer depends on the tab and may be null. Work that ends on other threads
 * returns to the main thread with weak references to the screen.
 */
#include "vexo/browser/VXBroserDownloadViewController.h"

#include <algorithm>

#include "kit/ProgressOverlay.h"
#include "platform/base/Format.h"
#include "platform/foundation/BackgroundThreads.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Singletons.h"
#include "platform/foundation/Timer.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Font.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/Window.h"
#include "vexo/browser/VXDownloadEditToolbarItems.h"
#include "vexo/browser/VXTableViewCellDownload_B.h"
#include "vexo/foundation/StringExtensions.h"
#include "vexo/foundation/StringFile.h"
#include "vexo/foundation/VXDevice.h"
#include "vexo/foundation/VXPreferenceProxy.h"
#include "vexo/foundation/VXText.h"
#include "vexo/member/VXIPText.h"
#include "vexo/member/VXIPUser.h"
#include "vexo/member/VXToastCenter.h"
#include "vexo/multiscreen/NScreenControlView.h"
#include "vexo/multiscreen/NScreenCtrlViewController.h"
#include "vexo/multiscreen/VXAlertView.h"
#include "vexo/netmodule/VXDownloadImage.h"
#include "vexo/netmodule/VXLinkFormat.h"
#include "vexo/netmodule/VXP2PDownloadRecord.h"
#include "vexo/netmodule/VexoNet.h"
#include "vexo/player/VXPlayerViewController.h"
#include "vexo/player/common/VXPlayerDownloadMapView.h"
#include "vexo/uikit/MWXCheckBox.h"
#include "vexo/uikit/MWXCheckBoxLabel.h"
#include "vexo/uikit/RDProgressHUD.h"
#include "vexo/uikit/UIImageAdditions.h"
#include "vexo/uikit/VXChekBoxAlertView.h"
#include "vexo/uikit/VXImage.h"
#include "vexo/uikit/VXLayout.h"
#include "vexo/uikit/VXTabButton.h"

namespace vexo {

using platform::IndexPath;

namespace {

constexpr const char* kTelevisionRefusesAudio = "暂不支持VEXO网络音乐投放到大屏幕";
constexpr int kContentModeCenter = 4;

// State that belongs to the process and not to one screen object. The atomic flag lets viewIsShown
// answer without taking the lock.
struct Process {
    // Covers the two replaceable functions below. They are copied out under it and called after it
    // is released, so a function that calls one of the setters does not deadlock.
    std::mutex lock;
    VXBroserDownloadViewController::PlayerFactory factory;
    VXBroserDownloadViewController::TelevisionPlaying television;
    std::atomic<bool> shown{false};
    bool modelAttached = false;  // main thread only
};
// The reset hook is registered once, on first use. It clears the two flags, so a screen made after
// a reset attaches the model again; the replaceable functions survive the reset.
Process& process() {
    static Process p;
    static std::once_flag hook;
    std::call_once(hook, [] {
        platform::Singletons::addResetHook([] {
            process().shown = false;
            process().modelAttached = false;
        });
    });
    return p;
}

std::shared_ptr<platform::ViewController> defaultPlayer(const std::shared_ptr<VXNetDownloadRecord>& record) {
    return VXPlayerViewController::createPlayerViewControllerWithRecord(record);
}

// A probe that was set replaces the question to the remote control screen entirely; an empty one
// falls back to it.
bool televisionPlaying() {
    VXBroserDownloadViewController::TelevisionPlaying probe;
    {
        std::lock_guard<std::mutex> guard(process().lock);
        probe = process().television;
    }
    if (probe) return probe();
    return NScreenCtrlViewController::sharedNScreenCtrlViewController()->isPlaying();
}

bool loggedIn() { return VXIPUser::sharedVXIPUser()->bLoginSuccess(); }

bool autoCloudAcceleration() { return VXPreferenceProxy::sharedVXPreferenceProxy()->autoCloudAcceleration(); }

// Whole kilobytes, rounded down: 2047 bytes give 1 and 1023 give 0.
std::uint32_t kilobytes(std::uint32_t bytesPerSecond) { return bytesPerSecond / 1024; }

// Empty means that there is nothing to look up in the cloud: an ordinary task, a record of another
// class, or a hash that is absent.
std::string hashOf(const VXNetDownloadRecord& record) {
    if (record.isOrdinaryTask()) return {};
    auto p2p = dynamic_cast<const VXP2PDownloadRecord*>(&record);
    return p2p ? p2p->hash().value_or("") : std::string();
}

// A record's own picture wins over the file type icon. It is scaled to the frame's size less the
// inset, then merged with the frame: a 60 by 60 frame gives a 50 by 50 picture with the inset of
// 10 and 40 by 40 with the inset of 20 on the pad. Without a frame the picture is used as it is.
std::shared_ptr<platform::Image> thumbnailFor(const VXNetDownloadRecord& record) {
    if (auto shot = record.shortcutImage()) {
        auto frame = VXDownloadImage::thumbnailFrame();
        if (!frame) return shot;
        const double inset = VXIsPad() ? 20 : 10;
        const auto size = frame->size();
        auto scaled = UIImageAdditions::scaleWithSize(
            shot.get(), platform::Size{size.width - inset, size.height - inset});
        return UIImageAdditions::mergeAnotherImage(frame.get(), scaled.get(), kContentModeCenter);
    }
    switch (record.fileType()) {
        case 1:
            return VXDownloadImage::fileTypeVideo();
        case 2:
            return VXDownloadImage::fileTypeAudio();
        case 3:
            return VXDownloadImage::fileTypeImage();
        default:
            return VXDownloadImage::fileTypeUnknown();
    }
}

}  // namespace

// An empty function brings back the default player. The change counts from the next record that is
// played, because playMovieWithRecord reads the factory each time.
void VXBroserDownloadViewController::setPlayerFactory(PlayerFactory factory) {
    std::lock_guard<std::mutex> guard(process().lock);
    process().factory = std::move(factory);
}

void VXBroserDownloadViewController::setTelevisionPlaying(TelevisionPlaying playing) {
    std::lock_guard<std::mutex> guard(process().lock);
    process().television = std::move(playing);
}

std::shared_ptr<VXBroserDownloadViewController>
VXBroserDownloadViewController::sharedVXBroserDownloadViewController() {
    // Called for its side effect: the reset hook exists before the screen does.
    process();
    bool made = false;
    auto screen = platform::Singletons::get<VXBroserDownloadViewController>([&] {
        made = true;
        return std::make_shared<VXBroserDownloadViewController>();
    });
    // Observing has to wait until the shared pointer owns the screen, since self() does not work
    // inside the constructor. The flag is set only in the call that built the screen, so the
    // observers are added once.
    if (made) screen->observe();
    return screen;
}

bool VXBroserDownloadViewController::viewIsShown() { return process().shown.load(); }

VXBroserDownloadViewController::VXBroserDownloadViewController()
    : VXTableViewController(platform::TableViewStyle::Plain) {}

// Background threads are waited for first, while the members are still there. The notification
// blocks hold weak pointers, so one that fires during destruction finds no screen and does
// nothing.
VXBroserDownloadViewController::~VXBroserDownloadViewController() {
    waitForBackgroundWork();
    if (_refreshTimer) _refreshTimer->invalidate();
    auto center = platform::NotificationCenter::defaultCenter();
    for (auto token : _tokens) center->removeObserver(token);
}

// Needs an object already owned by a shared pointer. In the constructor or destructor
// shared_from_this would throw.
std::shared_ptr<VXBroserDownloadViewController> VXBroserDownloadViewController::self() {
    return std::static_pointer_cast<VXBroserDownloadViewController>(shared_from_this());
}

void VXBroserDownloadViewController::observe() {
    auto center = platform::NotificationCenter::defaultCenter();
    // Held weakly so that the notification centre does not keep the screen alive. The blocks may
    // run on whatever thread posts, because reloadTableViewData moves to the main thread by
    // itself.
    std::weak_ptr<VXBroserDownloadViewController> weak = self();
    for (const char* name : {"VXNNGetFileLen", "VXNNNeedRefresh"})
        _tokens.push_back(center->addObserver(name, nullptr, [weak](const platform::Notification&) {
            if (auto s = weak.lock()) s->reloadTableViewData();
        }));
}

void VXBroserDownloadViewController::runInBackground(std::function<void()> work) {
    // Shared between the thread and its entry in the list, so it stays valid when the vector moves
    // its entries. The thread sets it as its last step, which keeps the join below short even
    // though the lock is held. The work must not throw, as an exception leaving a thread ends the
    // process.
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::lock_guard<std::mutex> guard(_workLock);
    // Threads that have ended are joined here, so appearances do not pile them up.
    for (auto it = _workers.begin(); it != _workers.end();) {
        if (*it->done) {
            it->thread.join();
            it = _workers.erase(it);
        } else {
            ++it;
        }
    }
    _workers.push_back({std::thread([work = std::move(work), done] {
                            work();
                            *done = true;
                        }),
                        done});
}

void VXBroserDownloadViewController::waitForBackgroundWork() {
    std::vector<Worker> workers;
    {
        // The list is emptied under the lock and the threads are joined outside it, so a worker
        // that itself needs the lock can still finish.
        std::lock_guard<std::mutex> guard(_workLock);
        workers.swap(_workers);
    }
    for (auto& w : workers) {
        if (!w.thread.joinable()) continue;
        // The last reference may go on a worker itself: that thread cannot wait for its own end.
        if (w.thread.get_id() == std::this_thread::get_id())
            platform::BackgroundThreads::joinLater(std::move(w.thread));
        else
            w.thread.join();
    }
}

// ---- records ----

bool VXBroserDownloadViewController::downloadingTabSelected() {
    // Without a tab control the title is absent and the comparison is false, so the finished
    // records are used.
    return currentSelectedTitle() == VXDownloadText::titleDownloading();
}

std::optional<std::string> VXBroserDownloadViewController::currentSelectedTitle() {
    auto tabs = std::dynamic_pointer_cast<VXTabButton>(navigationItem()->titleView());
    if (!tabs) return std::nullopt;
    return tabs->selectedTitle();
}

// Zero until setModel has attached the model, so the table is simply empty before that.
std::int32_t VXBroserDownloadViewController::recordCount() {
    auto model = recordManagerModel();
    if (!model) return 0;
    return static_cast<std::int32_t>(downloadingTabSelected() ? model->unfinishedTask().size()
                                                              : model->downloadFinishRecords().size());
}

// The row is checked against the list as it is now, not as it was when the table counted its rows,
// so a task that ended in between gives null instead of a read past the end. Negative values are
// refused before the cast, since −1 would turn into a huge unsigned index. The same row stands for
// different records on the two tabs.
std::shared_ptr<VXNetDownloadRecord> VXBroserDownloadViewController::recordAtIndex(std::int32_t index) {
    auto model = recordManagerModel();
    if (!model || index < 0) return nullptr;
    const auto list = downloadingTabSelected() ? model->unfinishedTask() : model->downloadFinishRecords();
    if (static_cast<std::size_t>(index) >= list.size()) return nullptr;
    return list[static_cast<std::size_t>(index)];
}

// ---- screen ----

void VXBroserDownloadViewController::viewDidLoad() {
    VXTableViewController::viewDidLoad();
    // The toolbar's delete and store buttons act on several rows at once, so edit mode must accept
    // more than one selection.
    tableView()->setAllowsMultipleSelectionDuringEditing(true);
    createTabControl();
    std::weak_ptr<VXBroserDownloadViewController> weak = self();
    // The token joins those from observe(), and the destructor removes them all together.
    _tokens.push_back(platform::NotificationCenter::defaultCenter()->addObserver(
        NotificationName_LoginState, nullptr, [weak](const platform::Notification& n) {
            if (auto s = weak.lock()) s->userLogStateChange(n);
        }));
}

void VXBroserDownloadViewController::createTabControl() {
    _tabControl =
        VXTabButton::create({VXDownloadText::titleDownloading(), VXDownloadText::titleDownloadFinish()});
    // The background picture sets the size of the whole control. Off the pad it is made 12
    // narrower before that size is read: a picture 200 wide gives a control 188 wide.
    auto background = platform::ImageView::withImage(VXDownloadImage::tabButtonBg());
    background->sizeToFit();
    if (!VXIsPad()) {
        auto frame = background->frame();
        frame.size.width -= 12;
        background->setFrame(frame);
    }
    _tabControl->setFrame(
        platform::Rect(0, 0, background->frame().size.width, background->frame().size.height));
    _tabControl->setBackgroundView(background);
    _tabControl->setTextColor(platform::Color::lightGrayColor());
    _tabControl->setHighlightedItemBackgroundView(
        platform::ImageView::withImage(VXDownloadImage::tabButtonHighlightedItemBg()));
    _tabControl->setHighlightedTextColor(platform::Color::whiteColor());
    std::weak_ptr<VXBroserDownloadViewController> weak = self();
    // A change of tab arrives here as a value change. The weak pointer avoids a cycle, since the
    // screen owns the control and the control owns this block.
    _tabControl->addTarget(
        this,
        [weak](platform::Control&, platform::Event*) {
            if (auto s = weak.lock()) s->switchDownloadTask();
        },
        platform::ControlEventValueChanged);
    navigationItem()->setTitleView(_tabControl);
}

namespace {
// Used both before and after the appearing transition. Without a navigation controller only the
// status bar is touched.
void styleBars(platform::ViewController& screen) {
    auto app = platform::Application::sharedApplication();
    app->setStatusBarStyle(platform::StatusBarStyle::Default);
    app->setStatusBarHidden(false);
    if (auto nav = screen.navigationController()) {
        nav->navigationBar()->setBarStyle(VXIsPad() ? platform::BarStyle::Default
                                                    : platform::BarStyle::Black);
        nav->navigationBar()->setTranslucent(false);
        nav->setNavigationBarHidden(false, false);
    }
}
}  // namespace

void VXBroserDownloadViewController::viewWillAppear(bool animated) {
    VXTableViewController::viewWillAppear(animated);
    // The session comes first because setupToolBar counts the records that can be stored, and that
    // count needs the session.
    initSession();
    setupToolBar();
    // Each appearance starts outside edit mode, whatever state the screen was left in.
    setupNavigationBarItemsWithEdit(false);
    styleBars(*this);
    if (!tableView()->isEditing()) reloadTableViewData();
    std::weak_ptr<VXBroserDownloadViewController> weak = self();
    // The record refresh runs on a worker so that the transition does not wait for it. The screen
    // is held strongly only while the refresh runs.
    runInBackground([weak] {
        if (auto s = weak.lock()) s->refreshAllRecordInfo();
    });
    VXDownloadModel::sharedVXDownloadModel()->setDelegate(
        std::static_pointer_cast<VXDownloadModelDelegate>(self()));
    // Starts the count again, so the next three passes of refreshList reload everything.
    _refreshCloudAccelerationTimes = 0;
    // True means that the question about the playing television is not asked:
    // downloadAccessoryCellViewPressButton negates it.
    _shouldCheckSmartPlayerWork =
        platform::UserDefaults::standardUserDefaults()->boolForKey(kNotCheckSmartPlayerKey);
    view()->setUserInteractionEnabled(true);
}

void VXBroserDownloadViewController::viewDidAppear(bool animated) {
    VXTableViewController::viewDidAppear(animated);
    process().shown = true;
    styleBars(*this);
    // Must be set before the refresh() call below, which returns at once without it.
    _bShouldRefresh = true;
    // If the screen appears twice without disappearing, the earlier repeating timer would
    // otherwise go on beside the new one.
    if (_refreshTimer) _refreshTimer->invalidate();
    std::weak_ptr<VXBroserDownloadViewController> weak = self();
    _refreshTimer = platform::Timer::scheduledTimer(kRefreshInterval, true, [weak](platform::Timer&) {
        if (auto s = weak.lock()) s->refresh();
    });
    // The first pass runs now instead of one timer interval later.
    refresh();
    auto app = platform::Application::sharedApplication();
    if (app->statusBarOrientation() != interfaceOrientation())
        app->setStatusBarOrientation(interfaceOrientation());
}

void VXBroserDownloadViewController::viewWillDisappear(bool animated) {
    VXTableViewController::viewWillDisappear(animated);
    RDProgressHUD::sharedRDProgressHUD()->hide();
    auto session = CloudStorageSession::shareInstance();
    // Only the role this screen holds is given up: a screen opened over it may have taken it already.
    if (session->delegate().get() == static_cast<CloudStorageCompleteDelegate*>(this))
        session->setDelegate({});
}

void VXBroserDownloadViewController::viewDidDisappear(bool animated) {
    VXTableViewController::viewDidDisappear(animated);
    process().shown = false;
    // Any refresh call that still arrives after this returns without touching the table, and the
    // next appearance builds a new timer.
    _bShouldRefresh = false;
    if (_refreshTimer) _refreshTimer->invalidate();
    _refreshTimer.reset();
}

void VXBroserDownloadViewController::willRotateToInterfaceOrientation(platform::InterfaceOrientation to,
                                                                      double duration) {
    VXTableViewController::willRotateToInterfaceOrientation(to, duration);
    auto nav = navigationController();
    if (!nav) return;
    auto toolbar = nav->toolbar();
    // Sized for the orientation being turned to, not the present one. The background is tiled for
    // exactly that size, so it has to be made again with each rotation.
    const auto size = VXLayout::toolbarSizeForOrientation(static_cast<int>(to));
    auto frame = toolbar->frame();
    frame.size = size;
    toolbar->setFrame(frame);
    auto tile = VXImage::navigationBarBackground2();
    toolbar->setBackgroundImage(UIImageAdditions::imageWithTiledImage(tile.get(), size),
                                platform::BarMetrics::Default);
}

// ---- refresh ----

void VXBroserDownloadViewController::reloadTableViewData() {
    // May be called from any thread: off the main thread it posts itself there, and the second
    // call takes this branch. The check for a loaded view lets notifications arrive before the
    // screen was ever opened.
    if (platform::RunLoop::isMainThread()) {
        if (isViewLoaded()) tableView()->reloadData();
        return;
    }
    std::weak_ptr<VXBroserDownloadViewController> weak = self();
    platform::performOnMainThread(
        [weak] {
            if (auto s = weak.lock()) s->reloadTableViewData();
        },
        false);
}

// Runs on each timer tick. Edit mode stops it, so the rows stay still under the user's selection,
// and so does a model that is not initialised yet; a later tick then tries again.
void VXBroserDownloadViewController::refresh() {
    if (!isViewLoaded() || tableView()->isEditing() || !_bShouldRefresh) return;
    auto model = VXDownloadModel::sharedVXDownloadModel();
    if (!model->downloadModelinstanceInit()) return;
    if (!process().modelAttached) {
        // Set before setModel, whose work may finish much later on a queue. Setting it afterwards
        // would let the next tick start a second attachment.
        process().modelAttached = true;
        setModel();
    }
    model->refreshProgress();
    // The finished tab has no running progress to redraw, so only the other one is updated on each
    // tick.
    if (downloadingTabSelected()) refreshList();
}

// Puts up the spinner, hands the shared model to the table and takes the spinner down. Until the
// model is set, recordCount gives 0 and recordAtIndex gives null.
void VXBroserDownloadViewController::setModel() {
    showActivity();
    // Below system version 4.0 the steps run in sequence on the calling thread; from 4.0 on they
    // go through the queue.
    if (VXSystemVersion() < 4.0f) {
        setRecordManagerModel(VXDownloadModel::sharedVXDownloadModel());
        reloadTableViewData();
        stopActivity();
        return;
    }
    std::weak_ptr<VXBroserDownloadViewController> weak = self();
    platform::OperationQueue::globalQueue(platform::OperationQueue::Priority::normal)
        ->addOperationWithBlock([weak] {
            auto s = weak.lock();
            if (!s) return;
            s->setRecordManagerModel(VXDownloadModel::sharedVXDownloadModel());
            // The screen is let go on the main thread, where its views live.
            platform::performOnMainThread(
                [s = std::move(s)] {
                    s->reloadTableViewData();
                    s->stopActivity();
                },
                false);
        });
}

void VXBroserDownloadViewController::showActivity() {
    // One spinner is made and kept for later use. It is centred by the view's bounds at the time
    // it is made and shown in the key window, above the screen's own views.
    if (!_activityView) {
        _activityView =
            platform::ActivityIndicatorView::withStyle(platform::ActivityIndicatorViewStyle::Gray);
        const auto bounds = view()->bounds();
        _activityView->setFrame({0, 0, 30, 30});
        _activityView->setCenter({bounds.size.width / 2, bounds.size.height / 2});
    }
    if (auto window = platform::Application::sharedApplication()->keyWindow())
        window->addSubview(_activityView);
    _activityView->startAnimating();
}

// Counterpart of showActivity; before the first showActivity it does nothing.
void VXBroserDownloadViewController::stopActivity() {
    if (!_activityView) return;
    _activityView->stopAnimating();
    _activityView->removeFromSuperview();
}

void VXBroserDownloadViewController::refreshList() {
    // The old value is kept while the counter goes up, so the passes numbered 0, 1 and 2 refresh
    // every record and reload the table. From the fourth pass on only rows that are downloading
    // are redrawn.
    const auto before = _refreshCloudAccelerationTimes++;
    auto model = VXDownloadModel::sharedVXDownloadModel();
    auto table = tableView();
    if (before < 3) {
        model->refreshAllRecordInfo();
        table->reloadData();
        return;
    }
    std::vector<IndexPath> downloading;
    for (long section = 0; section < table->numberOfSections(); ++section)
        for (long row = 0; row < table->numberOfRowsInSection(section); ++row) {
            // The lookup uses the row alone, in line with tableViewNumberOfRowsInSection, which
            // ignores the section as well.
            auto record = recordAtIndex(static_cast<std::int32_t>(row));
            if (record && record->status() == kDownloadStatusDownloading)
                downloading.push_back({section, row});
        }
    if (downloading.empty()) return;
    // Single rows may be reloaded only while the table and the model agree on their number. If the
    // table shows 5 rows and a task has just finished, leaving 4, the collected paths no longer
    // fit and the whole table is loaded again.
    if (static_cast<long>(model->unfinishedTask().size()) == table->numberOfRowsInSection(0))
        table->reloadRowsAtIndexPaths(downloading, platform::TableViewRowAnimation::None);
    else
        table->reloadData();
}

// Called on a worker by viewWillAppear. On a first appearance the model may not be attached yet,
// and then nothing happens.
void VXBroserDownloadViewController::refreshAllRecordInfo() {
    if (auto model = recordManagerModel()) model->refreshAllRecordInfo();
}

// Differs from reloadTableViewData in leaving the table alone during editing. That test is made on
// the main thread, after the hop, so it sees the state at the time of the reload.
void VXBroserDownloadViewController::unfinishedTaskDidChange() {
    if (platform::RunLoop::isMainThread()) {
        if (isViewLoaded() && !tableView()->isEditing()) reloadTableViewData();
        return;
    }
    std::weak_ptr<VXBroserDownloadViewController> weak = self();
    platform::performOnMainThread(
        [weak] {
            if (auto s = weak.lock()) s->unfinishedTaskDidChange();
        },
        false);
}

// ---- rows ----

long VXBroserDownloadViewController::tableViewNumberOfRowsInSection(platform::TableView&, long) {
    return recordCount();
}

std::optional<double> VXBroserDownloadViewController::tableViewHeightForRowAtIndexPath(platform::TableView&,
                                                                                       const IndexPath&) {
    return VXDownloadLayout::tableViewCellHeight();
}

// The order of the tests decides the colour: a record that is not downloading is grey, an
// accelerated one is blue even when slow, and only then does speed count. The limit is compared in
// whole kilobytes, so 1023 bytes per second count as 0.
platform::Color VXBroserDownloadViewController::progressColorForRecord(const VXNetDownloadRecord& record) {
    if (record.status() != kDownloadStatusDownloading) return platform::Color::colorWithWhite(0.85);
    if (record.isAccelerated() && record.canAccelerate()) return platform::Color::blueColor();
    if (kilobytes(record.downloadSpeed()) <= kSlowSpeed) return platform::Color::orangeColor();
    return platform::Color::rgb255(141, 221, 64);
}

std::shared_ptr<platform::TableViewCell> VXBroserDownloadViewController::tableViewCellForRowAtIndexPath(
    platform::TableView& tableView, const IndexPath& ip) {
    auto record = recordAtIndex(static_cast<std::int32_t>(ip.row));
    const bool member = loggedIn() && _cloudStorageSession;
    const std::string hash = record ? hashOf(*record) : std::string();
    // The order matters: logged out there may be no session to ask, and a record without a hash
    // cannot be looked up.
    const bool stored = member && !hash.empty() && _cloudStorageSession->getFileInfoWithHash(hash);

    if (!downloadingTabSelected()) {
        auto cell = std::dynamic_pointer_cast<VXTableViewCellDownloadFinished_B>(
            tableView.dequeueReusableCellWithIdentifier("CellDownloadFinish"));
        if (!cell) {
            cell = VXTableViewCellDownloadFinished_B::create("CellDownloadFinish");
            cell->detailTextLabel()->setTextColor(platform::Color::lightGrayColor());
            // The recogniser is added only when a cell is made. Adding it to reused cells would
            // stack up several, and one long press would then be handled more than once.
            std::weak_ptr<VXBroserDownloadViewController> weak = self();
            cell->addGestureRecognizer(
                platform::LongPressGestureRecognizer::create([weak](platform::GestureRecognizer& g) {
                    if (auto s = weak.lock()) s->handleLongPress(g);
                }));
        }
        // The record may have gone since the table counted its rows. The cell is still returned,
        // because the table needs one for each row.
        if (!record) return cell;
        cell->textLabel()->setText(record->name().value_or(""));
        cell->detailTextLabel()->setText(StringVexo::stringWithFileLen(record->fileLen()));
        cell->setCloudStorage(stored);
        cell->imageView()->setImage(thumbnailFor(*record));
        return cell;
    }

    auto cell = std::dynamic_pointer_cast<VXTableViewCellDownload_B>(
        tableView.dequeueReusableCellWithIdentifier("CellDownload"));
    if (!cell) {
        cell = VXTableViewCellDownload_B::create("CellDownload");
        cell->textLabel()->setFont(platform::Font::boldSystemFontOfSize(VXIsPad() ? 16 : 12));
    }
    if (!record) return cell;
    const int status = record->status();
    const auto speed = static_cast<std::int32_t>(kilobytes(record->downloadSpeed()));
    cell->setName(record->name().value_or(""));
    // A length of 0 stands for a size that is not known yet.
    cell->setSize(record->fileLen() == 0
                      ? VXDownloadText::unknownSize()
                      : StringVexo::stringWithFileLen(record->fileLen(), record->downloadProgress()));
    cell->setProgress(record->downloadProgress(), progressColorForRecord(*record));
    // An absent speed is passed on purpose: a reused cell may still show the speed of the record
    // it held before.
    cell->setSpeed(status == kDownloadStatusDownloading
                       ? std::optional<std::string>(
                             platform::stringWithFormat(VXDownloadText::downloadSpeedFormat(), speed))
                       : std::nullopt);
    cell->setCloudStorage(stored);

    auto accessory = VXDownloadAccessoryCellView_B::create();
    accessory->delegate = std::static_pointer_cast<VXDownloadAccessoryCellView_BDelegate>(self());
    // The tag carries the row to downloadAccessoryCellViewPressButton, which has no other way to
    // tell the rows apart. It is right only as long as the table is reloaded after the list
    // changes.
    accessory->setTag(ip.row);
    accessory->setDownloadStatus(status, speed);
    // Stays absent unless the user is logged in, the record can be and is accelerated, it is
    // downloading, and it is of the P2P class. It is handed to the cell in every case, so an old
    // figure is cleared.
    std::optional<std::string> accelerated;
    if (loggedIn() && !record->isOrdinaryTask()) {
        const bool show = showCloudAccelerationForRecord(record);
        accessory->setAccelerateEnabled(show);
        if (show) accessory->setAccelerate(record->isAccelerated());
        auto p2p = std::dynamic_pointer_cast<VXP2PDownloadRecord>(record);
        if (show && record->isAccelerated() && status == kDownloadStatusDownloading && p2p)
            accelerated = platform::stringWithFormat(VXDownloadText::acceleratedSpeedFormat(VXIsPad()),
                                                     static_cast<int>(kilobytes(p2p->acceleratedSpeed())));
    }
    cell->setAcceleratedSpeed(accelerated);
    cell->setAccessoryView(accessory);
    cell->imageView()->setImage(thumbnailFor(*record));
    return cell;
}

bool VXBroserDownloadViewController::showCloudAccelerationForRecord(
    const std::shared_ptr<VXNetDownloadRecord>& record) {
    return record && loggedIn() && record->canAccelerate();
}

bool VXBroserDownloadViewController::setCloudAccelerationForRecord(
    const std::shared_ptr<VXNetDownloadRecord>& record, bool acceleration) {
    if (!record || !loggedIn()) return false;
    // A record that cannot be accelerated is set to false whatever was asked. The task is then
    // given the value read back from the record, so the two do not differ.
    record->setIsAccelerated(record->canAccelerate() ? acceleration : false);
    if (!record->isOrdinaryTask())
        if (auto p2p = std::dynamic_pointer_cast<VXP2PDownloadRecord>(record))
            p2p->vipSetTaskAccelerate(record->isAccelerated());
    return false;
}

// ---- taps and playing ----

void VXBroserDownloadViewController::tableViewDidSelectRowAtIndexPath(platform::TableView& tableView,
                                                                      const IndexPath& ip) {
    // In edit mode a tap only changes the selection; the counts in the toolbar titles have to
    // follow it.
    if (tableView.isEditing()) {
        refreshToolbar();
        return;
    }
    auto record = recordAtIndex(static_cast<std::int32_t>(ip.row));
    if (!record) return;
    // A playing television takes precedence over the local player, and the row is deselected
    // because no other screen covers it.
    if (televisionPlaying()) {
        handToTelevision(record);
        tableView.deselectRowAtIndexPath(ip, true);
        return;
    }
    // Options for other applications are the fallback when no player could be made, and only for a
    // finished record, whose file is complete. For an unfinished one the tap has no further
    // effect.
    if (!playMovieWithRecord(record) && record->status() == kDownloadStatusFinished)
        presentOptionsFor(record, ip);
}

void VXBroserDownloadViewController::tableViewDidDeselectRowAtIndexPath(platform::TableView& tableView,
                                                                        const IndexPath&) {
    if (tableView.isEditing()) refreshToolbar();
}

void VXBroserDownloadViewController::handToTelevision(const std::shared_ptr<VXNetDownloadRecord>& record) {
    VexoNet::sharedVexoNet()->SetNplusFile(record->fullPath().value_or(""));
    const std::string url = record->smartPlayerUrl();
    const std::string name = record->name().value_or("");
    // Both conditions are needed for a refusal: the address must be one of the two Vexo kinds and
    // the name must be that of an audio file. Audio under another address is handed on.
    if ((StringNet::isVexoURL(url) || StringNet::isVexoHttpURL(url)) && StringMovie::isAudioFile(name)) {
        VXAlertView::create({0, 0, 200, 50}, kTelevisionRefusesAudio)->show();
        return;
    }
    auto remote = NScreenCtrlViewController::sharedNScreenCtrlViewController();
    remote->setMediaName(name, url, 0);
    remote->startPlay();
    if (auto panel = remote->nscreenControlView()) panel->maximize();
}

bool VXBroserDownloadViewController::playMovieWithRecord(const std::shared_ptr<VXNetDownloadRecord>& record) {
    auto nav = navigationController();
    auto playerOnTop = [&nav] {
        return nav && std::dynamic_pointer_cast<VXPlayerViewController>(nav->topViewController()) != nullptr;
    };
    // A second quick tap finds the player already on top. Answering true keeps the caller from
    // opening the options menu over it.
    if (playerOnTop()) return true;
    PlayerFactory factory;
    {
        std::lock_guard<std::mutex> guard(process().lock);
        // Copied under the lock and called after it, since making a player may take long or come
        // back to setPlayerFactory.
        factory = process().factory ? process().factory : PlayerFactory(defaultPlayer);
    }
    auto player = record ? factory(record) : nullptr;
    if (player) {
        auto model = VXDownloadModel::sharedVXDownloadModel();
        // Stopping the download may take time, so it is left to a worker. The block holds the
        // model and the record itself and does not need the screen.
        runInBackground([model, record] { model->stopDownloadTaskForPlayTask(record); });
        // The stack is looked at again because the factory may have put a player there itself.
        // Without a navigation controller nothing is pushed, yet the method still answers true.
        if (nav && !playerOnTop()) nav->pushViewController(player, true);
    }
    // Posted for a finished record whether or not a player was made.
    if (record && record->status() == kDownloadStatusFinished)
        platform::NotificationCenter::defaultCenter()->postNotificationName(VXNN_CurrentFileDownLoadFinish,
                                                                            std::make_shared<bool>(true));
    return player != nullptr;
}

// ---- row buttons and the television confirmation ----

void VXBroserDownloadViewController::startCloudAcceleration(
    const std::shared_ptr<VXNetDownloadRecord>& record) {
    // The task is started first, then acceleration is switched on if the preference asks for it.
    // With the preference off the record's acceleration is left as it was.
    VXDownloadModel::sharedVXDownloadModel()->startDownload(record, false);
    if (autoCloudAcceleration()) setCloudAccelerationForRecord(record, true);
}

void VXBroserDownloadViewController::toggleCloudAcceleration(
    const std::shared_ptr<VXNetDownloadRecord>& record) {
    // The new state is read back from the record, not assumed: a record that cannot be accelerated
    // stays false and is not started. Switching acceleration off does not stop the download.
    setCloudAccelerationForRecord(record, !record->isAccelerated());
    if (record->isAccelerated()) VXDownloadModel::sharedVXDownloadModel()->startDownload(record, false);
}

void VXBroserDownloadViewController::downloadAccessoryCellViewPressButton(VXDownloadAccessoryCellView_B& view,
                                                                          std::int32_t button) {
    const auto row = static_cast<std::int32_t>(view.tag());
    auto record = recordAtIndex(row);
    if (!record) return;
    const int status = record->status();
    const bool busy = status == kDownloadStatusDownloading || status == kDownloadStatusWaiting;
    // The question is raised only while the television plays and the user has not chosen to
    // suppress it.
    const bool ask = televisionPlaying() && !_shouldCheckSmartPlayerWork;
    if (button == VXDownloadAccessoryCellView_B::kDownload) {
        if (busy) {
            VXDownloadModel::sharedVXDownloadModel()->stopDownload(record);
            // The status is read again after the stop and not taken from the variable above, so
            // acceleration stays on only if the record still reports that it is downloading.
            setCloudAccelerationForRecord(record, record->status() == kDownloadStatusDownloading &&
                                                      (autoCloudAcceleration() || record->isAccelerated()));
        } else {
            if (ask) {
                // Nothing is started yet: alertViewClickedButtonAtIndex continues from here and
                // reloads the table itself.
                showSmartPlayerConfirmation(kStartConfirmationTag, row);
                return;
            }
            startCloudAcceleration(record);
        }
    } else {
        // Accelerating an idle task also starts it, so it needs the same confirmation as a start.
        // A busy task is already running and is toggled without asking.
        if (ask && !busy) {
            showSmartPlayerConfirmation(kAccelerateConfirmationTag, row);
            return;
        }
        toggleCloudAcceleration(record);
    }
    reloadTableViewData();
}

void VXBroserDownloadViewController::showSmartPlayerConfirmation(long kind, std::int32_t row) {
    auto alert = VXChekBoxAlertView::create(VXDownloadText::smartPlayerisPlaying(),
                                            std::static_pointer_cast<platform::AlertViewDelegate>(self()),
                                            VXDownloadText::cancel(), VXDownloadText::continueText());
    // The tag tells the shared alert handler which of the two actions was waiting.
    alert->setTag(kind);
    // The row is kept, not the record, so the answer applies to whatever record stands in that row
    // by then; if there is none, nothing is started.
    _confirmationRow = row;
    if (auto box = alert->chkBox()) {
        if (box->textLabel()) box->textLabel()->setText(VXDownloadText::notShowAgain());
        std::weak_ptr<VXBroserDownloadViewController> weak = self();
        box->addTarget(
            this,
            [weak](platform::Control& sender, platform::Event*) {
                auto s = weak.lock();
                auto check = dynamic_cast<MWXCheckBox*>(&sender);
                if (s && check) s->checkboxAction(check->checked());
            },
            platform::ControlEventValueChanged);
    }
    // Keeps the alert until it is answered; the handler lets it go.
    _confirmation = alert;
    alert->show();
}

void VXBroserDownloadViewController::alertViewClickedButtonAtIndex(platform::AlertView& alert,
                                                                   long buttonIndex) {
    // This object is the delegate for both kinds of confirmation, and alerts with any other tag
    // are ignored.
    if (alert.tag() != kStartConfirmationTag && alert.tag() != kAccelerateConfirmationTag) return;
    auto defaults = platform::UserDefaults::standardUserDefaults();
    // Index 1 is the button that continues. The tick is written to the defaults only on this path
    // and only if the row still has a record.
    if (buttonIndex == 1) {
        if (auto record = recordAtIndex(_confirmationRow)) {
            if (alert.tag() == kStartConfirmationTag)
                startCloudAcceleration(record);
            else
                toggleCloudAcceleration(record);
            defaults->setBool(_shouldCheckSmartPlayerWork, kNotCheckSmartPlayerKey);
        }
    } else {
        // A tick made in the alert is forgotten.
        _shouldCheckSmartPlayerWork = defaults->boolForKey(kNotCheckSmartPlayerKey);
    }
    _confirmation.reset();
    reloadTableViewData();
}

// ---- bars and edit mode ----

void VXBroserDownloadViewController::setupNavigationBarItemsWithEdit(bool editing) {
    navigationItem()->setHidesBackButton(true);
    // Callers rely on this having changed the table's state when the method returns:
    // setEditingState reads it straight afterwards.
    tableView()->setEditing(editing, true);
    std::weak_ptr<VXBroserDownloadViewController> weak = self();
    auto toggle = [weak](platform::Control&, platform::Event*) {
        if (auto s = weak.lock()) s->setEditingState();
    };
    if (editing) {
        setRightButtonWithTitle(VXText::cancel(), this, toggle);
        navigationItem()->setLeftBarButtonItem(nullptr);
        return;
    }
    setRightButtonWithTitle(VXText::edit(), this, toggle);
    setLeftButtonWithTitle(VXText::back(), this, [weak](platform::Control&, platform::Event*) {
        auto s = weak.lock();
        if (!s) return;
        // The screen may be shown inside a navigation controller or by itself; the outermost
        // controller is the one to dismiss.
        if (auto nav = s->navigationController())
            nav->dismissViewControllerAnimated(true);
        else
            s->dismissViewControllerAnimated(true);
    });
}

// The two calls look alike but read different states. Starting outside edit mode, the first passes
// true and turns editing on; the second then sees editing and passes false, so the toolbar is not
// hidden. In the reverse order the toolbar would be hidden in edit mode and shown outside it.
void VXBroserDownloadViewController::setEditingState() {
    setupNavigationBarItemsWithEdit(!tableView()->isEditing());
    setupToolBarItemsWithEdit(!tableView()->isEditing());
}

// The argument is the opposite of the editing state. The items are built again each time because
// they depend on whether the user is logged in.
void VXBroserDownloadViewController::setupToolBarItemsWithEdit(bool hide) {
    setToolbarItems(editBarItems());
    refreshToolbar();
    if (auto nav = navigationController()) nav->setToolbarHidden(hide, true);
}

void VXBroserDownloadViewController::setupToolBar() {
    setToolbarItems(editBarItems());
    refreshToolbar();
    auto nav = navigationController();
    if (!nav) return;
    auto toolbar = nav->toolbar();
    // Same sizing as in willRotateToInterfaceOrientation, but for the present orientation, since
    // the screen may have been turned while it was not visible.
    const auto size = VXLayout::toolbarSizeForOrientation(
        static_cast<int>(platform::Application::sharedApplication()->statusBarOrientation()));
    auto frame = toolbar->frame();
    frame.size = size;
    toolbar->setFrame(frame);
    auto tile = VXImage::navigationBarBackground2();
    toolbar->setBackgroundImage(UIImageAdditions::imageWithTiledImage(tile.get(), size),
                                platform::BarMetrics::Default);
}

std::vector<std::shared_ptr<platform::BarButtonItem>> VXBroserDownloadViewController::editBarItems() {
    auto items = VXDownloadEditToolbarItems::barItemsWithLoginSuccess(loggedIn());
    std::weak_ptr<VXBroserDownloadViewController> weak = self();
    // Both buttons share one handler, which tells them apart by tag. Items whose custom view is
    // not a button are returned unchanged.
    for (const auto& item : items)
        if (auto button = std::dynamic_pointer_cast<platform::Button>(item->customView()))
            button->addTarget(
                this,
                [weak](platform::Control& sender, platform::Event*) {
                    auto s = weak.lock();
                    auto pressed = dynamic_cast<platform::Button*>(&sender);
                    if (s && pressed) s->toolbarAction(*pressed);
                },
                platform::ControlEventTouchUpInside);
    return items;
}

// Has to run after each change of the selection, the tab or the session, as the titles are
// computed here and do not update themselves. The store button is enabled only when at least one
// selected record can be stored.
void VXBroserDownloadViewController::refreshToolbar() {
    for (const auto& item : toolbarItems()) {
        auto button = std::dynamic_pointer_cast<platform::Button>(item->customView());
        if (!button) continue;
        if (button->tag() == VXDownloadEditToolbarItems::kDelete) {
            button->setTitle(deleteString(), platform::ControlStateNormal);
        } else if (button->tag() == VXDownloadEditToolbarItems::kStore) {
            button->setTitle(addCloudString(), platform::ControlStateNormal);
            button->setEnabled(!recordSelectedForAdding2CloudStorage().empty());
        }
    }
}

std::string VXBroserDownloadViewController::deleteString() {
    return platform::stringWithFormat("     %@(%d)", VXText::deleteText(),
                                      static_cast<int>(indexPathsForSelectedRows().size()));
}

std::string VXBroserDownloadViewController::addCloudString() {
    // Counts fewer records than deleteString when some cannot be stored: with 5 rows selected and
    // 2 of them already in the cloud, delete shows 5 and this shows 3.
    return platform::stringWithFormat("%@(%d)", VXText::addCloudStore(),
                                      static_cast<int>(recordSelectedForAdding2CloudStorage().size()));
}

// The same rows now stand for other records, so the table is loaded first and the counts are
// computed after it.
void VXBroserDownloadViewController::switchDownloadTask() {
    reloadTableViewData();
    refreshToolbar();
}

// Calls come in pairs: toolbarAction turns touches off before a removal and deleteRecords turns
// them on again. A path that left out the second call would leave both bars dead.
void VXBroserDownloadViewController::setBarsTakeTouches(bool take) {
    auto nav = navigationController();
    if (!nav) return;
    nav->navigationBar()->setUserInteractionEnabled(take);
    nav->toolbar()->setUserInteractionEnabled(take);
}

// ---- deleting ----

void VXBroserDownloadViewController::tableViewCommitEditingStyleForRowAtIndexPath(
    platform::TableView&, platform::TableViewCellEditingStyle style, const IndexPath& ip) {
    if (style != platform::TableViewCellEditingStyle::Delete) return;
    auto record = recordAtIndex(static_cast<std::int32_t>(ip.row));
    auto model = recordManagerModel();
    if (record && model) model->removeRecord(record);
    // The table is reloaded even when the record was already gone, so that a stale row disappears.
    reloadTableViewData();
}

platform::TableViewCellEditingStyle VXBroserDownloadViewController::tableViewEditingStyleForRowAtIndexPath(
    platform::TableView& tableView, const IndexPath&) {
    // Outside edit mode a single row can still be deleted, which ends in
    // tableViewCommitEditingStyleForRowAtIndexPath.
    if (!tableView.isEditing()) return platform::TableViewCellEditingStyle::Delete;
    // Delete and insert together: the multi-selection marks.
    return static_cast<platform::TableViewCellEditingStyle>(3);
}

void VXBroserDownloadViewController::toolbarAction(platform::Button& button) {
    if (button.tag() == VXDownloadEditToolbarItems::kStore) {
        addToCloudStorage();
        return;
    }
    if (button.tag() != VXDownloadEditToolbarItems::kDelete) return;
    const auto selected = indexPathsForSelectedRows();
    // With nothing selected no overlay is put up and the bars stay active; only the titles are
    // brought up to date.
    if (selected.empty()) {
        refreshToolbar();
        return;
    }
    // The records are taken here, on the main thread, so the removal never reads the table.
    std::vector<std::shared_ptr<VXNetDownloadRecord>> records;
    // Rows whose record has gone meanwhile are left out, so the list may be shorter than the
    // selection.
    for (const auto& ip : selected)
        if (auto record = recordAtIndex(static_cast<std::int32_t>(ip.row))) records.push_back(record);
    std::shared_ptr<platform::View> container = tableView()->superview();
    if (!container) container = view();
    // An overlay left from an earlier removal is taken away first, so two are never shown on top
    // of each other.
    if (_hudProgress) _hudProgress->removeFromSuperview();
    _hudProgress = kit::ProgressOverlay::overlayForView(container);
    _hudProgress->setMode(kit::ProgressOverlayMode::Determinate);
    _hudProgress->setLabelText(VXText::localString("Deleting"));
    _hudProgress->setRemoveFromSuperViewOnHide(true);
    container->addSubview(_hudProgress);
    setBarsTakeTouches(false);
    std::weak_ptr<VXBroserDownloadViewController> weak = self();
    // The worker gets its own reference, because the member belongs to the main thread and may be
    // replaced there.
    auto overlay = _hudProgress;
    _hudProgress->showWhileExecuting(
        [weak, records, overlay] {
            if (auto s = weak.lock()) s->deleteRecords(records, overlay);
        },
        true);
}

void VXBroserDownloadViewController::deleteRecords(
    const std::vector<std::shared_ptr<VXNetDownloadRecord>>& records,
    const std::shared_ptr<kit::ProgressOverlay>& overlay) {
    // Runs on the overlay's worker: the model's lock orders the removals against the main thread.
    auto model = recordManagerModel();
    // The screen may have no model attached yet, and the shared one serves the removal just as
    // well.
    if (!model) model = VXDownloadModel::sharedVXDownloadModel();
    const auto n = records.size();
    for (std::size_t i = 0; i < n; ++i) {
        model->removeRecord(records[i]);
        // Counts the record just removed, so 4 records give 0.25, 0.5, 0.75 and 1. With no records
        // the loop is not entered and nothing is divided by zero.
        if (overlay) overlay->setProgress(static_cast<float>(i + 1) / static_cast<float>(n));
    }
    reloadTableViewData();
    std::weak_ptr<VXBroserDownloadViewController> weak = self();
    // Titles and bars are views and have to be changed on the main thread. The bars take touches
    // again only after the last removal.
    platform::performOnMainThread(
        [weak] {
            auto s = weak.lock();
            if (!s) return;
            s->refreshToolbar();
            s->setBarsTakeTouches(true);
        },
        false);
}

// ---- storing in the cloud ----

std::vector<std::shared_ptr<VXP2PDownloadRecord>>
VXBroserDownloadViewController::recordSelectedForAdding2CloudStorage() {
    // Keeps the selected records that can still be stored: those of the P2P class whose hash the
    // session does not know yet. Logged out there is no session and the result is empty, which
    // also disables the store button.
    std::vector<std::shared_ptr<VXP2PDownloadRecord>> out;
    if (!_cloudStorageSession || !isViewLoaded()) return out;
    for (const auto& ip : indexPathsForSelectedRows()) {
        auto p2p =
            std::dynamic_pointer_cast<VXP2PDownloadRecord>(recordAtIndex(static_cast<std::int32_t>(ip.row)));
        if (!p2p) continue;
        if (_cloudStorageSession->getFileInfoWithHash(p2p->hash().value_or(""))) continue;
        out.push_back(p2p);
    }
    return out;
}

void VXBroserDownloadViewController::addToCloudStorage() {
    auto records = recordSelectedForAdding2CloudStorage();
    if (records.empty() || !_cloudStorageSession) return;
    // The wait has no button that the user could press. It is closed by didAddNodesWithResult, or
    // below when the session takes nothing.
    _alertView =
        platform::AlertView::create(platform::stringWithFormat("\n%@", VXText::adding()), "", {}, "");
    auto spinner =
        platform::ActivityIndicatorView::withStyle(platform::ActivityIndicatorViewStyle::WhiteLarge);
    spinner->setFrame({40, 43, 20, 20});
    spinner->startAnimating();
    _alertView->addSubview(spinner);
    _alertView->show();
    // Set before the request goes out; didAddNodesWithResult subtracts the stored files from it to
    // find the failures.
    _countOfAddCloudStorage = static_cast<std::int32_t>(records.size());
    if (!_cloudStorageSession->addRecords(records)) {
        // Nothing was queued, so no answer will close the wait.
        _alertView->dismissWithClickedButtonIndex(kDismissIndex, false);
        _alertView.reset();
    }
}

void VXBroserDownloadViewController::sessionDidAddNodesWithResult(CloudStorageSession&,
                                                                  const VXIPNodeList& files) {
    std::weak_ptr<VXBroserDownloadViewController> weak = self();
    // The list is copied into the block because the caller's reference may be gone by the time the
    // main thread gets to it.
    platform::performOnMainThread(
        [weak, files] {
            if (auto s = weak.lock()) s->didAddNodesWithResult(files);
        },
        false);
}

void VXBroserDownloadViewController::didAddNodesWithResult(const VXIPNodeList& files) {
    if (_alertView) {
        _alertView->dismissWithClickedButtonIndex(kDismissIndex, false);
        _alertView.reset();
    }
    // Read before setEditingState below, since leaving edit mode may clear the selection. These
    // rows are redrawn to show their new cloud mark.
    const auto selected = indexPathsForSelectedRows();
    if (!selected.empty())
        tableView()->reloadRowsAtIndexPaths(selected, platform::TableViewRowAnimation::Fade);
    std::int32_t success = 0;
    for (const auto& node : files) {
        auto file = std::dynamic_pointer_cast<VXIPRemoteFile>(node);
        if (!file) continue;
        // A result of 0 is a stored file. The sizes of the others are added up, and
        // storageRefreshed uses the sum to choose how to tell the user.
        if (file->commitResult() == 0)
            ++success;
        else
            _notEnoughSizeForAddingCloudStorage += file->filesize();
    }
    // With 3 sent and 2 stored this is 1. With 2 sent and 3 stored, −1 becomes 4294967295 as an
    // unsigned number, and the next check catches it.
    auto failed = static_cast<std::uint32_t>(_countOfAddCloudStorage - success);
    // More stored files than were sent: nothing failed.
    if (failed > selected.size()) failed = 0;
    if (failed != 0) {
        // Set before the storage refresh is asked for, because its answer leads to
        // storageRefreshed, which stays silent without the flag.
        _spaceToastOwed = true;
        CloudStorageSession::shareInstance()->refreshStorage();
    }
    const std::string unit = VXIPText::addStorageUnit();
    std::string message;
    // A mixed result names both numbers: with 5 sent and 3 stored the text has 3 added and, on its
    // second line, 2 failed.
    if (failed != 0 && success != 0)
        message = platform::stringWithFormat("%@%d%@\n%@%d%@!", VXIPText::addCloudStorageSuccess(), success,
                                             unit, VXText::failed(), static_cast<int>(failed), unit);
    else if (success == 0)
        message = platform::stringWithFormat("%@%d%@!", VXText::failed(), static_cast<int>(failed), unit);
    else
        message = platform::stringWithFormat("%@%d%@!", VXText::addSuccess(), success, unit);
    VXToastCenter::shared()->showToast(message, kToastDelay);
    // This toggles and does not set a state: the store is started from edit mode, so the toggle
    // leaves it.
    setEditingState();
    refreshToolbar();
}

void VXBroserDownloadViewController::sessionDidRefreshStorageWithResult(CloudStorageSession&, std::int32_t) {
    std::weak_ptr<VXBroserDownloadViewController> weak = self();
    // The result code is not used. The hop is needed because storageRefreshed shows toasts and
    // shares its flag and sum with didAddNodesWithResult on the main thread.
    platform::performOnMainThread(
        [weak] {
            if (auto s = weak.lock()) s->storageRefreshed();
        },
        false);
}

void VXBroserDownloadViewController::storageRefreshed() {
    // Only a store with failures explains itself with the space toast; a refresh of the space figures that
    // no store asked for says nothing. Refused sizes wait for the result toast; failures without a refused
    // size are told at once.
    if (!_spaceToastOwed) return;
    // Cleared before any toast, so one failed store is explained once even if several refreshes
    // follow.
    _spaceToastOwed = false;
    if (_notEnoughSizeForAddingCloudStorage == 0) {
        VXToastCenter::shared()->showToast(VXIPText::notEnoughSpace());
        return;
    }
    // Back to zero so that the next store adds up its own refused sizes.
    _notEnoughSizeForAddingCloudStorage = 0;
    VXToastCenter::shared()->showToast(VXIPText::notEnoughSpace(), kToastDelay);
}

void VXBroserDownloadViewController::sessionDidRefreshWithResult(CloudStorageSession&, std::int32_t result) {
    // Other results leave the table as it is. No hop is made here, because reloadTableViewData
    // does that itself.
    if (result == 0 || result == 1) reloadTableViewData();
}

// ---- member log-in ----

void VXBroserDownloadViewController::initSession() {
    auto user = VXIPUser::sharedVXIPUser();
    if (!user->bLoginSuccess()) {
        // Without a session the cells lose their cloud mark and the store button counts nothing.
        _cloudStorageSession.reset();
        return;
    }
    _cloudStorageSession = CloudStorageSession::shareInstance();
    // The session is given the user's current id and key before this screen becomes its delegate.
    // An absent id is passed as an empty string.
    _cloudStorageSession->updateSession(user->szCloudSessionID.value_or(""),
                                        static_cast<std::int32_t>(user->iKey));
    _cloudStorageSession->setDelegate(std::static_pointer_cast<CloudStorageCompleteDelegate>(self()));
}

void VXBroserDownloadViewController::userLogStateChange(const platform::Notification& notification) {
    auto object = notification.objectAs<platform::Value>();
    if (!object) return;
    const auto& state = (*object)[LoginState];
    if (!state.isString()) return;
    const std::string value = state.stringValue();
    // Dropped for every state and taken again only after a successful log-in, so any other state
    // leaves the screen without a session.
    _cloudStorageSession.reset();
    // A search limited to position 0 tests for a prefix, so text after the success word does not
    // matter.
    if (value.rfind(LoginSucceed, 0) == 0) {
        auto user = VXIPUser::sharedVXIPUser();
        _cloudStorageSession = CloudStorageSession::shareInstance();
        _cloudStorageSession->updateSession(user->szCloudSessionID.value_or(""),
                                            static_cast<std::int32_t>(user->iKey));
        _cloudStorageSession->setDelegate(std::static_pointer_cast<CloudStorageCompleteDelegate>(self()));
        std::weak_ptr<VXBroserDownloadViewController> weak = self();
        platform::performOnMainThread(
            [weak] {
                if (auto s = weak.lock()) s->reloadTableViewData();
            },
            false);
    }
    if (!isViewLoaded()) return;
    // The present mode is kept: only the buttons are rebuilt, as they depend on the log-in state.
    // The toolbar call takes the opposite value because its argument means hide.
    const bool editing = tableView()->isEditing();
    setupNavigationBarItemsWithEdit(editing);
    setupToolBarItemsWithEdit(!editing);
}

// ---- other applications ----

void VXBroserDownloadViewController::handleLongPress(platform::GestureRecognizer& gesture) {
    // A long press reports several states while the finger is down. Acting on the first alone
    // opens the menu once.
    if (gesture.state() != platform::GestureRecognizerState::Began) return;
    auto table = tableView();
    auto ip = table->indexPathForRowAtPoint(gesture.locationInView(table.get()));
    // The press may fall outside any row, and then there is nothing to offer.
    if (!ip) return;
    auto record = recordAtIndex(static_cast<std::int32_t>(ip->row));
    if (record && record->status() == kDownloadStatusFinished) presentOptionsFor(record, *ip);
}

void VXBroserDownloadViewController::presentOptionsFor(const std::shared_ptr<VXNetDownloadRecord>& record,
                                                       const IndexPath& ip) {
    setupDocumentControllerWithURL(platform::URL::fileURLWithPath(record->fullPath().value_or("")));
    // The menu points at the row's rectangle in the table, so the path must belong to the table as
    // it is shown now.
    _docInteractionController->presentOptionsMenuFromRect(tableView()->rectForRowAtIndexPath(ip), tableView(),
                                                          true);
}

void VXBroserDownloadViewController::setupDocumentControllerWithURL(const platform::URL& url) {
    // One controller is made and kept as a member, because it must live as long as its menu is on
    // the screen. Later files only change its address.
    if (_docInteractionController) {
        _docInteractionController->setURL(url);
        return;
    }
    _docInteractionController = platform::DocumentInteractionController::interactionControllerWithURL(url);
    _docInteractionController->delegate =
        std::static_pointer_cast<platform::DocumentInteractionControllerDelegate>(self());
}

std::shared_ptr<platform::ViewController>
VXBroserDownloadViewController::documentInteractionControllerViewControllerForPreview(
    platform::DocumentInteractionController&) {
    // A preview is presented from this screen.
    return self();
}

}  // namespace vexo

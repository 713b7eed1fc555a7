/*
 * Shows one cloud directory as a table and turns taps, swipes and pulls into opening, playing,
 * removing and refreshing. Rows are drawn from a private copy of the session's node list, which is
 * taken on each appearance and after a successful refresh or removal. Requests go to the shared
 * session, whose answers come back through the delegate methods and are passed on to the main
 * thread before they touch the table. Sub-directories are further screens of this same class,
 * linked weakly to their parent so that the loading state can travel up the chain. Login changes
 * arrive as notifications and can close the whole presentation, though not while a video plays.
 */
#include "vexo/member/VXIPCloundViewController.h"

#include <mutex>

#include "platform/base/Format.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/WallClock.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "vexo/foundation/VXDevice.h"
#include "vexo/foundation/VXLog.h"
#include "vexo/foundation/VXText.h"
#include "vexo/member/VXIPImage.h"
#include "vexo/member/VXIPText.h"
#include "vexo/member/VXIPUICommon.h"
#include "vexo/member/VXIPUser.h"
#include "vexo/member/VXToastCenter.h"
#include "vexo/multiscreen/NScreenCtrlViewController.h"
#include "vexo/player/VXPlayerViewController.h"
#include "vexo/uikit/RDProgressHUD.h"

namespace vexo {

namespace {
constexpr std::uint32_t kLog = 0x100;
constexpr double kMiB = 1048576.0;

// The replaceable functions shared by all screens, guarded by one lock. An empty function means
// that the default is used.
struct Hooks {
    std::mutex lock;
    VXIPCloundViewController::PlayerFactory factory;
    VXIPCloundViewController::TelevisionPlaying television;
};
Hooks& hooks() {
    // Built on first use, which the language makes thread-safe, so the setters may be called
    // before any screen exists.
    static Hooks h;
    return h;
}

std::shared_ptr<platform::ViewController> defaultPlayer(const std::vector<std::string>& links) {
    std::vector<VXPlayEntry> entries(links.begin(), links.end());
    return VXPlayerViewController::createPlayerViewControllerWithRecords(entries, 0);
}

bool defaultTelevision() { return NScreenCtrlViewController::sharedNScreenCtrlViewController()->isPlaying(); }

// "%.2fM" below 1024 MiB, "%.2fG" from there; the size is taken as a 32-bit float of mebibytes.
std::string sizeText(std::uint64_t bytes) {
    // 1536 MiB is not below 1024, so it is divided once more and printed as "1.50G"; 1 KiB gives
    // "0.00M". The unit is chosen before rounding to two decimals.
    const float m = static_cast<float>(static_cast<double>(bytes) / kMiB);
    if (m < 1024) return platform::stringWithFormat("%.2fM", static_cast<double>(m));
    return platform::stringWithFormat("%.2fG", static_cast<double>(m / 1024));
}
}  // namespace

// Passing an empty function brings the default back, since playFile tests for emptiness at each
// use.
void VXIPCloundViewController::setPlayerFactory(PlayerFactory factory) {
    std::lock_guard<std::mutex> guard(hooks().lock);
    hooks().factory = std::move(factory);
}

void VXIPCloundViewController::setTelevisionPlaying(TelevisionPlaying playing) {
    std::lock_guard<std::mutex> guard(hooks().lock);
    hooks().television = std::move(playing);
}

std::shared_ptr<VXIPCloundViewController> VXIPCloundViewController::create() {
    return make<VXIPCloundViewController>();
}

VXIPCloundViewController::VXIPCloundViewController()
    : VXTableViewController(platform::TableViewStyle::Plain) {
    setTitle(VXIPText::cloudStorage());
}

VXIPCloundViewController::~VXIPCloundViewController() {
    // The token is meaningful only after viewWillAppear has registered the observer, which a
    // screen that was never shown has not done.
    if (_observing) platform::NotificationCenter::defaultCenter()->removeObserver(_loginObserver);
}

std::shared_ptr<VXIPCloundViewController> VXIPCloundViewController::self() {
    // Works only while a shared pointer owns the screen, so it must not be called from the
    // constructor or destructor.
    return std::static_pointer_cast<VXIPCloundViewController>(shared_from_this());
}

std::string VXIPCloundViewController::detailTextForDirectory(std::int32_t files, std::int32_t dirs,
                                                             std::uint64_t bytes) {
    if (files == 0 && dirs == 0) return "文件夹为空";
    return platform::stringWithFormat("%@ %d个文件, %d个文件夹", sizeText(bytes), files, dirs);
}

std::string VXIPCloundViewController::detailTextForFile(std::int32_t duration, std::uint64_t bytes) {
    // 3725 seconds become 01:02:05. Hours are not wrapped, so 100 hours or more simply take a
    // third digit.
    return platform::stringWithFormat("%02d:%02d:%02d %@", duration / 3600, (duration / 60) % 60,
                                      duration % 60, sizeText(bytes));
}

std::string VXIPCloundViewController::playLinkForFile(const VXIPRemoteFile& file) {
    // The whole 64-bit size: the engine and the link parser read lengths of 2 GiB and more.
    const std::uint64_t length = file.filesize() == 0 ? kUnknownLength : file.filesize();
    return platform::stringWithFormat("vexo://%llu|%@|%@|", static_cast<unsigned long long>(length),
                                      file.hash(), file.name());
}

void VXIPCloundViewController::showDirectoryWithNodeID(std::int32_t nodeID, const std::string& title) {
    // Only stores the directory; the rows are fetched in viewWillAppear. It therefore has to be
    // called before the screen is shown.
    _nodeID = nodeID;
    setTitle(title);
}

// ---- screen ----

void VXIPCloundViewController::loadView() {
    VXTableViewController::loadView();
    auto table = tableView();
    const double h = table->bounds().size.height;
    const double w = view()->bounds().size.width;
    // The header is as tall as the table and sits directly above the content's origin, so it stays
    // out of sight until the list is pulled down.
    _refreshHeaderView = VXRefreshTableHeaderView::create({0, -h, w, h});
    _refreshHeaderView->delegate = std::static_pointer_cast<VXRefreshTableHeaderDelegate>(self());
    table->addSubview(_refreshHeaderView);
}

void VXIPCloundViewController::viewDidLoad() {
    VXTableViewController::viewDidLoad();
    // Lets several rows be marked in edit mode, which deleteSelected depends on.
    tableView()->setAllowsMultipleSelectionDuringEditing(true);
    _refreshHeaderView->refreshLastUpdatedDate();
}

void VXIPCloundViewController::viewWillAppear(bool animated) {
    VXTableViewController::viewWillAppear(animated);
    auto session = CloudStorageSession::shareInstance();
    auto user = VXIPUser::sharedVXIPUser();
    // Repeated on each appearance, so that a session id or key changed since the last one reaches
    // the cloud session.
    session->updateSession(user->szCloudSessionID.value_or(""), static_cast<std::int32_t>(user->iKey));
    // The role was given up when the screen disappeared and has to be claimed again, or refresh
    // and removal results would not arrive here.
    session->setDelegate(std::static_pointer_cast<CloudStorageCompleteDelegate>(self()));
    // The session's list may have changed while another screen was on top and received the
    // results, so the old copy is not reused.
    copyNodes();
    tableView()->reloadData();
    auto app = platform::Application::sharedApplication();
    app->setStatusBarHidden(false);
    app->setStatusBarStyle(platform::StatusBarStyle::Default);
    if (auto nav = navigationController()) {
        nav->navigationBar()->setBarStyle(VXIsPad() ? platform::BarStyle::Default
                                                    : platform::BarStyle::Black);
        nav->navigationBar()->setTranslucent(false);
        nav->setNavigationBarHidden(false, false);
        nav->setToolbarHidden(true, false);
    }
    // Appearing happens many times in a screen's life; the flag keeps it to one registration. The
    // handler holds the screen weakly, otherwise the notification center would keep it alive and
    // the destructor that unregisters it would not run.
    if (!_observing) {
        std::weak_ptr<VXIPCloundViewController> weak = self();
        _loginObserver = platform::NotificationCenter::defaultCenter()->addObserver(
            NotificationName_LoginState, nullptr, [weak](const platform::Notification& n) {
                if (auto s = weak.lock()) s->userLogNotification(n);
            });
        _observing = true;
    }
    setupNavigationBarItemsWithEdit(false);
    // This is the return from the player. A logout during playback left the screen open, so the
    // login is checked now and the presentation closed if it is gone.
    if (_bPlayingVideo) {
        VXLOG(kLog, "login state:%s\n", _strLogState.c_str());
        _bPlayingVideo = false;
        if (!VXIPUser::sharedVXIPUser()->bLoginSuccess()) closePresentation();
    }
}

void VXIPCloundViewController::viewWillDisappear(bool animated) {
    VXTableViewController::viewWillDisappear(animated);
    auto session = CloudStorageSession::shareInstance();
    // The screen coming on top takes the role in its own appearance, which follows this one.
    session->setDelegate({});
    RDProgressHUD::sharedRDProgressHUD()->hide();
    // With the delegate role given up, a later removal result is no longer sent to this screen, so
    // the waiting alert is taken down here.
    if (_alertView) _alertView->dismissWithClickedButtonIndex(kDismissIndex, false);
}

void VXIPCloundViewController::closePresentation() {
    // The navigation controller is what was presented, so dismissing it takes away all the pushed
    // directory screens at once.
    if (auto nav = navigationController())
        nav->dismissViewControllerAnimated(true);
    else
        dismissViewControllerAnimated(true);
}

void VXIPCloundViewController::copyNodes() {
    // Row numbers index this copy, so the table must be reloaded after each call. A directory the
    // session does not know becomes an empty list.
    _nodes = CloudStorageSession::shareInstance()->nodesWithParentNodeID(_nodeID).value_or(VXIPNodeList{});
}

void VXIPCloundViewController::setupNavigationBarItemsWithEdit(bool editing) {
    navigationItem()->setHidesBackButton(true);
    tableView()->setEditing(editing, true);
    const void* target = this;
    std::weak_ptr<VXIPCloundViewController> weak = self();
    // Turns a member function into a button handler. The weak capture avoids a cycle between the
    // screen and the buttons it owns, and a press after the screen has gone does nothing.
    auto call = [weak](void (VXIPCloundViewController::*m)()) {
        return [weak, m](platform::Control&, platform::Event*) {
            if (auto s = weak.lock()) ((*s).*m)();
        };
    };
    if (editing) {
        setLeftButtonWithTitle(VXText::deleteText(), target, call(&VXIPCloundViewController::deleteSelected));
        setRightButtonWithTitle(VXText::cancel(), target, call(&VXIPCloundViewController::setEditingState));
        return;
    }
    // Node 0 is the root directory, where going back leaves the cloud storage; in deeper
    // directories it pops a single screen.
    if (_nodeID == 0)
        setLeftButtonWithTitle(VXText::back(), target, call(&VXIPCloundViewController::closePresentation));
    else
        setLeftButtonWithTitle(VXIPText::upLayer(), target, call(&VXIPCloundViewController::backToUpLayer));
    setRightButtonWithTitle(VXText::edit(), target, call(&VXIPCloundViewController::setEditingState));
    if (auto nav = navigationController()) nav->setNavigationBarHidden(false, false);
}

void VXIPCloundViewController::setEditingState() {
    // Serves both Edit and Cancel, as it flips whatever state the table is in.
    setupNavigationBarItemsWithEdit(!tableView()->isEditing());
}

void VXIPCloundViewController::deleteSelected() { deleteNodes(selectedNodes()); }

void VXIPCloundViewController::backToUpLayer() {
    if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}

// ---- table ----

long VXIPCloundViewController::tableViewNumberOfRowsInSection(platform::TableView&, long) {
    return static_cast<long>(_nodes.size());
}

std::optional<double> VXIPCloundViewController::tableViewHeightForRowAtIndexPath(platform::TableView&,
                                                                                 const platform::IndexPath&) {
    return VXIsPad() ? 80.0 : 60.0;
}

std::shared_ptr<platform::TableViewCell> VXIPCloundViewController::tableViewCellForRowAtIndexPath(
    platform::TableView& tableView, const platform::IndexPath& indexPath) {
    auto cell = tableView.dequeueReusableCellWithIdentifier("Cell");
    if (!cell) cell = platform::TableViewCell::create(platform::TableViewCellStyle::Subtitle, "Cell");
    auto node = nodeAdIndexPath(indexPath);
    if (!node) return cell;
    cell->textLabel()->setText(node->name());
    if (node->isDirectory()) {
        auto session = CloudStorageSession::shareInstance();
        const auto id = node->nodeid();
        const auto files = session->fileCountForParendID(id);
        // The counts come from the session, not from the copied nodes, because the copy holds only
        // this directory's direct children.
        const auto dirs = session->dirCountForParendID(id);
        // The size is requested only for a directory with content; the text for an empty one does
        // not use it.
        const auto bytes =
            files == 0 && dirs == 0 ? 0 : session->sizeForDir(static_cast<const VXIPRemoteDirectory&>(*node));
        cell->imageView()->setImage(VXIPImage::directoryIcon());
        cell->detailTextLabel()->setText(detailTextForDirectory(files, dirs, bytes));
    } else {
        auto file = std::static_pointer_cast<VXIPRemoteFile>(node);
        cell->imageView()->setImage(VXIPImage::fileIcon());
        cell->detailTextLabel()->setText(detailTextForFile(file->duration(), file->filesize()));
    }
    return cell;
}

std::shared_ptr<VXIPRemoteNode> VXIPCloundViewController::nodeAdIndexPath(
    const platform::IndexPath& indexPath) const {
    // Gives null for a row outside the current copy, so callers have to test the result. The
    // section plays no part except in the log.
    if (indexPath.row < 0 || static_cast<std::size_t>(indexPath.row) >= _nodes.size()) {
        VXLOG_ERROR(kLog, "node is nil, indexPath:%ld-%ld", static_cast<long>(indexPath.section),
                    static_cast<long>(indexPath.row));
        return nullptr;
    }
    return _nodes[static_cast<std::size_t>(indexPath.row)];
}

VXIPNodeList VXIPCloundViewController::selectedNodes() {
    VXIPNodeList out;
    // Rows are turned into nodes at once, because the index paths lose their meaning with the next
    // copy of the list. Rows without a node are left out.
    for (const auto& ip : indexPathsForSelectedRows())
        if (auto node = nodeAdIndexPath(ip)) out.push_back(node);
    return out;
}

platform::TableViewCellEditingStyle VXIPCloundViewController::tableViewEditingStyleForRowAtIndexPath(
    platform::TableView& tableView, const platform::IndexPath&) {
    // Outside edit mode this is what offers removal by swipe.
    if (!tableView.isEditing()) return platform::TableViewCellEditingStyle::Delete;
    // Delete and insert together: the multi-selection marks.
    return static_cast<platform::TableViewCellEditingStyle>(3);
}

void VXIPCloundViewController::tableViewCommitEditingStyleForRowAtIndexPath(
    platform::TableView&, platform::TableViewCellEditingStyle, const platform::IndexPath& indexPath) {
    if (!VXIPUICommon::isNetworkConnect()) {
        VXToastCenter::shared()->showToast(VXIPText::alertNetworkFailed());
        return;
    }
    // A swiped row goes through the same removal as a selection, as a list of one node.
    if (auto node = nodeAdIndexPath(indexPath)) deleteNodes({node});
}

void VXIPCloundViewController::tableViewDidSelectRowAtIndexPath(platform::TableView& tableView,
                                                                const platform::IndexPath& indexPath) {
    // In edit mode a tap marks the row for deletion and must not open or play it.
    if (tableView.isEditing()) return;
    auto node = nodeAdIndexPath(indexPath);
    if (!node) return;
    if (node->isDirectory()) {
        auto screen = create();
        // Set before the push, because the new screen reads its directory when it appears.
        screen->showDirectoryWithNodeID(node->nodeid(), node->name());
        auto nav = navigationController();
        if (!nav) return;
        // Hidden only for the transition; the new screen shows the bar again in its
        // viewWillAppear.
        nav->setNavigationBarHidden(true, false);
        nav->pushViewController(screen, true);
        // Comes before the parent is set on purpose of order: setLoadingStatus also informs the
        // parent, and at this point the call stays within the new screen. It makes a running
        // refresh visible there as well.
        screen->setLoadingStatus(_reloading);
        screen->setParentDirView(self());
        return;
    }
    playFile(static_cast<const VXIPRemoteFile&>(*node), indexPath);
}

void VXIPCloundViewController::playFile(const VXIPRemoteFile& file, const platform::IndexPath& indexPath) {
    PlayerFactory factory;
    TelevisionPlaying television;
    {
        // The functions are copied under the lock and called after it is released. The mutex is
        // not recursive, so a function that called one of the setters would otherwise block
        // itself.
        std::lock_guard<std::mutex> guard(hooks().lock);
        factory = hooks().factory ? hooks().factory : PlayerFactory(defaultPlayer);
        television = hooks().television ? hooks().television : TelevisionPlaying(defaultTelevision);
    }
    // The factory runs before the television is asked, so it is called in both cases; when the
    // television plays, the player it returned is dropped.
    auto player = factory({playLinkForFile(file)});
    if (television()) {
        tableView()->deselectRowAtIndexPath(indexPath, true);
        return;
    }
    if (player) {
        // Set before the push, so that a logout arriving from now on does not close the
        // presentation under the player. viewWillAppear clears it on return.
        _bPlayingVideo = true;
        if (auto nav = navigationController()) nav->pushViewController(player, false);
    } else {
        VXToastCenter::shared()->showToast(VXIPText::playFailed(), false);
    }
}

void VXIPCloundViewController::scrollViewDidScroll(platform::ScrollView& scrollView) {
    VXTableViewController::scrollViewDidScroll(scrollView);
    // The header exists only once loadView has run, hence the test.
    if (_refreshHeaderView) _refreshHeaderView->refreshScrollViewDidScroll(scrollView);
}

void VXIPCloundViewController::scrollViewDidEndDragging(platform::ScrollView& scrollView, bool decelerate) {
    VXTableViewController::scrollViewDidEndDragging(scrollView, decelerate);
    if (_refreshHeaderView) _refreshHeaderView->refreshScrollViewDidEndDragging(scrollView);
}

// ---- removal ----

void VXIPCloundViewController::deleteNodes(const VXIPNodeList& nodes) {
    // An empty selection sends no request, so there would be no result to take the alert down
    // again.
    if (nodes.empty()) return;
    _alertView = platform::AlertView::create("\n" + VXText::deleting(), "", {}, "");
    auto spinner =
        platform::ActivityIndicatorView::withStyle(platform::ActivityIndicatorViewStyle::WhiteLarge);
    spinner->setFrame({40, 43, 20, 20});
    spinner->startAnimating();
    _alertView->addSubview(spinner);
    // Shown before the request goes out, so that the result handler finds an alert to dismiss
    // however soon the answer comes.
    _alertView->show();
    CloudStorageSession::shareInstance()->removeNodes(nodes);
}

void VXIPCloundViewController::sessionDidRemoveNodesWithResult(CloudStorageSession&,
                                                               const VXIPNodeList& nodes) {
    // This runs on the session's worker thread, so the table may not be touched here. The nodes
    // are copied into the closure because the reference need not outlive the call, and a screen
    // that has gone by then is skipped.
    std::weak_ptr<VXIPCloundViewController> weak = self();
    platform::performOnMainThread(
        [weak, nodes] {
            if (auto s = weak.lock()) s->didRemoveNodesWithResult(nodes);
        },
        false);
}

void VXIPCloundViewController::didRemoveNodesWithResult(const VXIPNodeList& nodes) {
    if (_alertView) {
        _alertView->dismissWithClickedButtonIndex(kDismissIndex, false);
        _alertView.reset();
    }
    // Must precede the call to front(), which is undefined on an empty list. The alert has already
    // been dismissed by then.
    if (nodes.empty()) return;
    // The first node's commitResult speaks for the whole batch, with 0 as success.
    const bool done = nodes.front()->commitResult() == 0;
    if (done) {
        // The list is copied before the table reloads, so that the rows match it. After a failure
        // neither happens and edit mode is left as it was.
        copyNodes();
        setupNavigationBarItemsWithEdit(false);
        tableView()->reloadData();
    }
    const auto text = platform::stringWithFormat("%@%@%d%@", VXText::deleteText(),
                                                 done ? VXText::success() : VXText::failed(),
                                                 static_cast<int>(nodes.size()), VXIPText::addStorageUnit());
    VXToastCenter::shared()->showToast(text, kToastDelay);
}

// ---- refresh ----

void VXIPCloundViewController::refreshTableHeaderDidTriggerRefresh(VXRefreshTableHeaderView&) {
    reloadTableViewDataSource();
}

platform::Date VXIPCloundViewController::refreshTableHeaderDataSourceLastUpdated(VXRefreshTableHeaderView&) {
    return platform::WallClock::now();
}

void VXIPCloundViewController::refreshCloundStorage() {
    auto toasts = VXToastCenter::shared();
    if (!VXIPUICommon::isNetworkConnect()) {
        toasts->showToast(VXIPText::alertNetworkFailed());
        return;
    }
    // Each obstacle has its own message and ends the attempt before the session is asked, with
    // _reloading untouched.
    if (VXIPUser::sharedVXIPUser()->chStatus() != 0) {
        toasts->showToast(VXIPText::alreadyLogout());
        return;
    }
    // Only a request the session accepts marks the screen as loading. The outcome arrives later
    // through sessionDidRefreshWithResult and ends in refreshFinished, which clears the mark.
    if (CloudStorageSession::shareInstance()->refresh())
        _reloading = true;
    else
        toasts->showToast(VXIPText::messageRefreshFailed());
}

void VXIPCloundViewController::sessionDidRefreshWithResult(CloudStorageSession&, std::int32_t result) {
    std::weak_ptr<VXIPCloundViewController> weak = self();
    platform::performOnMainThread(
        [weak, result] {
            if (auto s = weak.lock()) s->refreshFinished(result);
        },
        false);
}

void VXIPCloundViewController::refreshFinished(std::int32_t result) {
    // New rows are taken over even when this screen was not marked as loading; the messages and
    // the header below concern only a screen that was.
    if (result == 0) {
        copyNodes();
        tableView()->reloadData();
    }
    if (!_reloading) return;
    if (result == -1) {
        _messageType = MessageType::Failed;
    } else {
        _messageType = MessageType::Succeeded;
        VXToastCenter::shared()->showToast(VXText::refreshSuccess(), true);
    }
    // The loading state is ended before a failure is reported. showError stays silent unless the
    // last outcome was a failure, as success has already had its toast.
    doneLoadingTableViewData();
    showError();
}

void VXIPCloundViewController::showError() {
    if (_messageType == MessageType::Failed)
        VXToastCenter::shared()->showToast(VXText::refreshFailed(), false);
}

void VXIPCloundViewController::setLoadingStatus(bool loading) {
    _reloading = loading;
    // Asking for the view forces it to load, which creates the refresh header used below. This
    // matters for a sub-directory screen that was only just made.
    if (!isViewLoaded()) view();
    auto table = tableView();
    if (!loading) {
        _refreshHeaderView->refreshScrollViewDataSourceDidFinishedLoading(*table);
    } else {
        _refreshHeaderView->refreshScrollViewDidScroll(*table);
        // The inset keeps the lowest 60 points of the header in view above the first row while
        // loading lasts.
        table->setContentInset({60, 0, 0, 0});
        _refreshHeaderView->setState(VXRefreshTableHeaderView::State::Loading);
    }
    auto parent = parentDirView();
    // Each screen passes the state to its parent, so it climbs to the root, where there is no
    // parent. The comparison with this prevents endless recursion if a screen were its own parent.
    if (parent && parent.get() != this) parent->setLoadingStatus(loading);
}

void VXIPCloundViewController::doneLoadingTableViewData() {
    // Cleared before the header is told, because the header can ask for this flag through
    // refreshTableHeaderDataSourceIsLoading.
    _reloading = false;
    auto parent = parentDirView();
    // The parent passes the end of loading further up by itself, so informing the direct one is
    // enough.
    if (parent && parent.get() != this) parent->setLoadingStatus(false);
    _refreshHeaderView->refreshScrollViewDataSourceDidFinishedLoading(*tableView());
}

// ---- login state ----

void VXIPCloundViewController::userLogNotification(const platform::Notification& notification) {
    auto state = notification.objectAs<platform::Value>();
    _strLogState = state ? (*state)[LoginState].stringValue() : "";
    // Only the beginning of the state is compared, so text following the state's name does not
    // prevent a match. Starting rfind at 0 limits the search to that position.
    auto startsWith = [this](const char* prefix) { return _strLogState.rfind(prefix, 0) == 0; };
    if (startsWith(LoginSucceed)) return;
    if (startsWith(ForceLogout) || startsWith(Logout)) {
        // While a video plays the screen stays; viewWillAppear checks the login when the player is
        // left and closes then.
        if (!_bPlayingVideo) closePresentation();
        return;
    }
    if (startsWith("LoginFailed")) {
        VXLOG(kLog, "login failed??? %s\n", _strLogState.c_str());
        return;
    }
    VXLOG(kLog, "WHAT is it 6??? %s\n", _strLogState.c_str());
}

}  // namespace vexo

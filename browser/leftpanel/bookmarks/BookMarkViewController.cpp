/*
 * Shows the content of one bookmark folder as an editable table, for the local tree (type 0) or
 * the cloud tree (type 1). The folder's sorted children are kept in a list that row counts, cells,
 * taps, deletes and moves all index, so it is refreshed before the table reloads. The cloud root
 * adds rows of its own after or in place of the bookmarks, and each row callback has to rule those
 * out before it uses the list. Opening a folder pushes another list of the same type one level
 * deeper. The cloud variant adds a pull-down header whose sync ends through one common finishing
 * path.
 */
#include "browser/leftpanel/bookmarks/BookMarkViewController.h"

#include <algorithm>

#include "browser/bookmarks/BookmarkManager.h"
#include "browser/leftpanel/LMPluginLeftPanel.h"
#include "browser/leftpanel/LMPluginLeftPanelView.h"
#include "browser/leftpanel/WebItemCell.h"
#include "browser/leftpanel/account/AccountScreens.h"
#include "browser/leftpanel/bookmarks/BookMarkEditViewControllers.h"
#include "browser/leftpanel/bookmarks/BookmarkHistoryViewController.h"
#include "browser/shell/ModuleOperationStatistics.h"
#include "browser/shell/utilities/CommonUtility.h"
#include "browser/shell/utilities/LMNSURL.h"
#include "browser/tabs/LMPluginBridge.h"
#include "browser/uikit/LMButton.h"
#include "kit/ImageDownloader.h"
#include "platform/base/Log.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/WallClock.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"

namespace browser {

namespace {

std::string localized(const std::string& key) {
    return platform::Bundle::mainBundle()->localizedStringForKey(key);
}

// The maker's help page; a setting so that it can point elsewhere.
constexpr const char* kHelpPageKey = "KesuBookmarkSyncHelpURL";
constexpr const char* kDefaultHelpPage = "http://www.kestobrowser.com/help/ipad.html";
constexpr const char* kArrow = "LeftPanelResources.bundle/Images/bg_left_folder_arrow.png";
constexpr const char* kFolderIcon = "LeftPanelResources.bundle/Images/bg_bookmark_folder.png";
constexpr const char* kWebsiteIcon = "LeftPanelResources.bundle/Images/bg_bookmark_website_default.png";

// Makes a new view on each call, since a view can have only one superview and cells cannot share
// an arrow.
std::shared_ptr<platform::ImageView> arrowView() {
    auto arrow = platform::ImageView::create();
    arrow->setImage(platform::Image::imageNamed(kArrow));
    arrow->sizeToFit();
    return arrow;
}

}  // namespace

std::shared_ptr<LocalBookmarkViewController> LocalBookmarkViewController::initWithBookMark(
    std::shared_ptr<BookmarkComposite> folder, long level) {
    auto list = make<LocalBookmarkViewController>();
    list->setUp(std::move(folder), level, 0);
    return list;
}

std::shared_ptr<NetBookmarkViewController> NetBookmarkViewController::initWithBookMark(
    std::shared_ptr<BookmarkComposite> folder, long level) {
    auto list = make<NetBookmarkViewController>();
    list->setUp(std::move(folder), level, 1);
    return list;
}

// Must run before the view loads: the level decides whether a back button exists, and the type and
// folder decide whether the list is the cloud root. The two factories differ in the type they
// pass, 0 for local and 1 for cloud.
void BookMarkViewController::setUp(std::shared_ptr<BookmarkComposite> folder, long level, int type) {
    _parentBookMark = std::move(folder);
    _currentLevel = level;
    _bookMarkType = type;
}

// Every observer here is registered with this object as its owner, including the cloud variant's
// own, so this one call removes them all.
BookMarkViewController::~BookMarkViewController() {
    platform::NotificationCenter::defaultCenter()->removeObserversOwnedBy(this);
}

// Builds the query from the bundle version with its dots removed. A result up to 99 is multiplied
// by ten: "1.2" gives 12 and then ipad120, while "1.2.3" gives 123 and stays ipad123. Parsing
// stops at the first character that is not a digit, and a version with no leading digits gives 0.
std::string BookMarkViewController::helpUrl(const std::string& helpPage, const std::string& bundleVersion) {
    std::string digits;
    for (char c : bundleVersion)
        if (c != '.') digits += c;
    long version = std::strtol(digits.c_str(), nullptr, 10);
    if (version <= 99) version *= 10;
    return helpPage + "?vt=2&v=ipad" + std::to_string(version);
}

// Compares the folder object itself and not the level, so a cloud subfolder gives false. The extra
// rows and the sync both depend on this test.
bool BookMarkViewController::isCloudRoot() const {
    return _bookMarkType == 1 && _parentBookMark == BookmarkManager::serverBookmarks();
}

std::shared_ptr<BookMarkViewController> BookMarkViewController::listFor(
    std::shared_ptr<BookmarkComposite> folder, long level) const {
    if (_bookMarkType == 1) return NetBookmarkViewController::initWithBookMark(std::move(folder), level);
    return LocalBookmarkViewController::initWithBookMark(std::move(folder), level);
}

// Rebuilds the list from the folder; with no folder the previous content stays. It does not reload
// the table, so a caller whose view is already showing has to do that itself.
bool BookMarkViewController::refreshDataSource() {
    if (_parentBookMark) _contentList = _parentBookMark->sortedChildren();
    LMPluginLeftPanelView::customNavigationBarForViewController(*this);
    return true;
}

void BookMarkViewController::viewDidLoad() {
    LMPluginLeftPanelView::customNavigationBarForViewController(*this);
    auto table = tableView();
    table->setSeparatorStyle(platform::TableViewCellSeparatorStyle::None);
    view()->setBackgroundColor(platform::Color::clearColor());
    table->setAllowsSelectionDuringEditing(true);
    std::weak_ptr<BookMarkViewController> weak =
        std::static_pointer_cast<BookMarkViewController>(shared_from_this());
    // One maker serves all three bar buttons and takes the method to call as a member pointer. The
    // action captures the screen weakly because the screen owns the buttons, and a strong capture
    // would keep both alive.
    auto makeButton = [this, weak](const char* key, platform::Size size,
                                   void (BookMarkViewController::*action)()) {
        auto b = LMButton::CustomLMbuttonWithTitle(localized(key), 0, size);
        b->addTarget(
            this,
            [weak, action](platform::Control&, platform::Event*) {
                if (auto me = weak.lock()) ((*me).*action)();
            },
            platform::ControlEventTouchUpInside);
        return b;
    };
    // Built at load but not placed in the bar yet; edit mode swaps it in on the left.
    _addGroupButton = platform::BarButtonItem::create(
        makeButton("KLCommonMsg_Add_Finder", {105, 37}, &BookMarkViewController::addGroupBookMark));
    _buttonEdit = makeButton("KLCommonMsg_Edit", {55, 37}, &BookMarkViewController::doEdit);
    _editButton = platform::BarButtonItem::create(_buttonEdit);
    navigationItem()->setRightBarButtonItem(_editButton);
    // At level 0 the back button is never created and its field stays null, so the code that
    // restores the left button checks the level first.
    if (_currentLevel > 0) {
        _backButton = platform::BarButtonItem::create(
            makeButton("KLCommonMsg_Back", {55, 37}, &BookMarkViewController::backAction));
        navigationItem()->setLeftBarButtonItem(_backButton);
    }
    navigationItem()->setHidesBackButton(true);
    refreshDataSource();
    LMPluginLeftPanelView::setBgView(*table);
    // Only a list above the root gets a title label (its folder's title).
    setTitleWhenShown(*this, [this]() -> std::shared_ptr<platform::Label> {
        if (_currentLevel <= 0) return nullptr;
        return makeTitleLabel(_parentBookMark ? _parentBookMark->title() : "", 0);
    });
    platform::NotificationCenter::defaultCenter()->addObserver(
        KSBookmarkDataChangedNotifification, nullptr,
        [weak](const platform::Notification&) {
            // The cloud merge posts from its work: the list reloads on the main thread.
            platform::performOnMainThread(
                [weak] {
                    if (auto me = weak.lock()) me->bookMarkDataChanged();
                },
                false);
        },
        this);
    platform::NotificationCenter::defaultCenter()->addObserver(
        KSLogonStatusChangedNotification, nullptr,
        [weak](const platform::Notification&) {
            if (auto me = weak.lock()) me->logonStatusChanged();
        },
        this);
}

// Sends the cloud stack back to its first screen when the sign-in state changes, so no list of a
// deeper folder stays open across accounts. Local lists ignore the notification, and a stack of
// one screen has nothing to pop.
void BookMarkViewController::logonStatusChanged() {
    if (_bookMarkType != 1) return;
    auto nav = navigationController();
    if (nav && nav->viewControllers().size() > 1) nav->popToRootViewControllerAnimated(false);
}

// Reloads after a change of the bookmark data. The list is refreshed first, so the row count and
// the cells agree during the reload. Above level 0 the left button is set again afterwards,
// because the refresh runs the common bar set-up; it follows the current mode, add-folder while
// editing and back otherwise.
void BookMarkViewController::bookMarkDataChanged() {
    refreshDataSource();
    if (isViewLoaded()) tableView()->reloadData();
    if (_currentLevel > 0) {
        navigationItem()->setHidesBackButton(true);
        navigationItem()->setLeftBarButtonItem(isEditing() ? _addGroupButton : _backButton);
    }
}

void BookMarkViewController::doEdit() {
    ModuleOperationStatistics::getInstance()->operationStatistics(0, _bookMarkType, 0);
    setEditableInView();
}

// Toggles edit mode from the table's current state, so the same button serves as Edit and Done.
// Both the normal and the highlighted title are changed, otherwise the old word would show while
// the button is pressed. The cloud variant also calls this to leave edit mode on sign-out, and it
// must therefore check that the table is editing first.
void BookMarkViewController::setEditableInView() {
    bool editing = !tableView()->isEditing();
    setEditing(editing, false);
    if (editing) {
        navigationItem()->setLeftBarButtonItem(_addGroupButton);
        navigationItem()->setRightBarButtonItem(_editButton);
        _buttonEdit->setTitle(localized("KLCommonMsg_Done"), platform::ControlStateNormal);
        _buttonEdit->setTitle(localized("KLCommonMsg_Done"), platform::ControlStateHighlighted);
        return;
    }
    _buttonEdit->setTitle(localized("KLCommonMsg_Edit"), platform::ControlStateNormal);
    _buttonEdit->setTitle(localized("KLCommonMsg_Edit"), platform::ControlStateHighlighted);
    navigationItem()->setRightBarButtonItem(_editButton);
    navigationItem()->setHidesBackButton(true);
    // Leaving edit mode removes the add-folder button, and a root list gets nothing in its place
    // because it has no screen to return to.
    navigationItem()->setLeftBarButtonItem(isCloudRoot() || _currentLevel == 0 ? nullptr : _backButton);
}

// Opens the folder screen with the edit state off and no current folder, which means a new folder
// inside the one on show.
void BookMarkViewController::addGroupBookMark() {
    ModuleOperationStatistics::getInstance()->operationStatistics(0, 4, 0);
    auto screen = BookMarkEditDicViewController::create();
    screen->setParentBookMark(_parentBookMark);
    screen->setBookMarkType(_bookMarkType);
    screen->setIsEditState(false);
    if (auto nav = navigationController()) nav->pushViewController(screen, true);
}

void BookMarkViewController::backAction() {
    if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}

// The cloud root always ends with the backup history row. With no bookmarks it has 2 rows, the
// learn-more row at 0 and the history at 1; with 5 bookmarks it has 6, the history at 5. Other
// lists have exactly one row for each child.
long BookMarkViewController::tableViewNumberOfRowsInSection(platform::TableView&, long) {
    long children = static_cast<long>(_contentList.size());
    if (isCloudRoot()) return children == 0 ? 2 : children + 1;
    return children;
}

// Cells are reused between row kinds, so each branch sets the icon, the title and both accessories
// itself; a value left out would show what the cell's previous row had. The two extra rows return
// early, before the list is indexed.
std::shared_ptr<platform::TableViewCell> BookMarkViewController::tableViewCellForRowAtIndexPath(
    platform::TableView& table, const platform::IndexPath& ip) {
    auto cell = std::dynamic_pointer_cast<WebItemCell>(table.dequeueReusableCellWithIdentifier("Cell"));
    if (!cell) cell = WebItemCell::create("Cell");
    cell->titleLabel()->setFont(platform::Font::systemFontOfSize(16));
    cell->titleLabel()->setTextColor(platform::Color::blackColor());
    cell->titleLabel()->setShadowOffset({0, 1});
    long rows = tableViewNumberOfRowsInSection(table, 0);
    auto icon = platform::ImageView::create();
    if (isCloudRoot() && ip.row == rows - 1) {
        icon->setImage(platform::Image::imageNamed(kFolderIcon));
        cell->setIconImage(icon);
        cell->setTitleLabelTitle(localized("查看备份历史"));
        cell->setAccessoryView(arrowView());
        // With no editing accessory the arrow disappears in edit mode, where this row cannot be
        // edited.
        cell->setEditingAccessoryView(nullptr);
        return cell;
    }
    if (isCloudRoot() && _contentList.empty()) {
        // Clears the picture in the icon view the cell already has, since a reused cell may still
        // show a folder or site icon.
        cell->iconImage()->setImage(nullptr);
        cell->setTitleLabelTitle(localized("KLCommonMsg_LearnMore_Sync"));
        cell->setAccessoryView(arrowView());
        cell->setEditingAccessoryView(nullptr);
        return cell;
    }
    const auto& item = _contentList.at(static_cast<std::size_t>(ip.row));
    if (item->isFolder()) {
        icon->setImage(platform::Image::imageNamed(kFolderIcon));
        // A folder shows the arrow in edit mode too: a tap there opens the folder's edit screen.
        auto arrow = arrowView();
        cell->setAccessoryView(arrow);
        cell->setEditingAccessoryView(arrow);
    } else {
        cell->setAccessoryView(nullptr);
        cell->setEditingAccessoryView(nullptr);
        cell->setAccessoryType(platform::TableViewCellAccessoryType::None);
        auto url = std::static_pointer_cast<AbstractBookmark>(item)->url();
        // The site icon is looked up at the main part of the bookmark's address, so all pages of
        // one site ask for the same picture. An address without a main part gets the default icon
        // and starts no download.
        auto main = CommonUtility::fetchMainUrlStr(url);
        auto placeholder = platform::Image::imageNamed(kWebsiteIcon);
        if (main)
            kit::setImageWithURL(icon, *main + "/favicon.ico", placeholder);
        else
            icon->setImage(placeholder);
    }
    cell->setIconImage(icon);
    cell->setTitleLabelTitle(item->title());
    return cell;
}

// Tests the row kinds in a fixed order: history, learn-more, folder, bookmark. The first two have
// no entry in the list, and reaching the lookup with them would throw. For a folder or a bookmark,
// edit mode opens its edit screen and normal mode opens the item itself.
void BookMarkViewController::tableViewDidSelectRowAtIndexPath(platform::TableView& table,
                                                              const platform::IndexPath& ip) {
    table.deselectRowAtIndexPath(ip, true);
    long rows = tableViewNumberOfRowsInSection(table, 0);
    auto panel = LMPluginLeftPanel::sharedInstance();
    if (isCloudRoot() && ip.row == rows - 1) {
        if (auto nav = navigationController())
            nav->pushViewController(BookmarkHistoryViewController::create(), true);
        return;
    }
    if (isCloudRoot() && _contentList.empty()) {
        // The stored setting wins over the built-in page. If the resulting text is no valid
        // address nothing is opened, but the panel closes all the same.
        auto page = platform::UserDefaults::standardUserDefaults()
                        ->stringForKey(kHelpPageKey)
                        .value_or(kDefaultHelpPage);
        auto version =
            platform::Bundle::mainBundle()->objectForInfoDictionaryKey("CFBundleVersion").stringValue();
        if (auto url = platform::URL::URLWithString(helpUrl(page, version))) panel->openUrl(*url);
        panel->closeLeftPanel();
        return;
    }
    const auto& item = _contentList.at(static_cast<std::size_t>(ip.row));
    if (item->isFolder()) {
        if (table.isEditing()) {
            auto screen = BookMarkEditDicViewController::create();
            screen->setParentBookMark(_parentBookMark);
            screen->setCurrentBookMark(std::static_pointer_cast<BookmarkComposite>(item));
            screen->setBookMarkType(_bookMarkType);
            screen->setIsEditState(true);
            if (auto nav = navigationController()) nav->pushViewController(screen, true);
            return;
        }
        // The new list is one level deeper, which gives it a back button and a title label.
        if (auto nav = navigationController())
            nav->pushViewController(
                listFor(std::static_pointer_cast<BookmarkComposite>(item), _currentLevel + 1), true);
        return;
    }
    if (table.isEditing()) {
        auto screen = BookMarkAddItemViewController::create();
        screen->setParentBookMark(_parentBookMark);
        screen->setCurrentBookMark(std::static_pointer_cast<AbstractBookmark>(item));
        screen->setBookMarkType(_bookMarkType);
        screen->setIsEditState(true);
        if (auto nav = navigationController()) nav->pushViewController(screen, true);
        return;
    }
    auto bookmark = std::static_pointer_cast<AbstractBookmark>(item);
    auto bridge = LMPluginBridge::sharedInstance();
    // When the bridge's check returns true the tap ends here: no tab is opened and this method
    // leaves the panel open.
    if (bridge->checkVexoLinkStr(bookmark->url())) return;
    auto url = LMNSURL::URLWithString(bookmark->url());
    if (!url) return;
    url->setSource(3);
    // The id returned for the opened page is needed to give that tab the bookmark's title.
    auto id = panel->openUrl(*url);
    bridge->setTabTitle(id, bookmark->title());
    panel->closeLeftPanel();
}

// Keeps delete and move controls off the rows that are not bookmarks. In an empty cloud root that
// is both rows; otherwise it is the last one, so with 5 bookmarks rows 0 to 4 can be edited and
// row 5 cannot.
bool BookMarkViewController::tableViewCanEditRowAtIndexPath(platform::TableView& table,
                                                            const platform::IndexPath& ip) {
    if (!isCloudRoot()) return true;
    if (_contentList.empty()) return false;
    return ip.row < tableViewNumberOfRowsInSection(table, 0) - 1;
}

void BookMarkViewController::tableViewCommitEditingStyleForRowAtIndexPath(
    platform::TableView&, platform::TableViewCellEditingStyle style, const platform::IndexPath& ip) {
    if (style != platform::TableViewCellEditingStyle::Delete) return;
    auto index = static_cast<std::size_t>(ip.row);
    // An extra row of the cloud root has an index at or past the end of the list, so it is ignored
    // here too.
    if (index >= _contentList.size()) return;
    // Closes the gap in the positions before the item is deleted. Deleting index 1 of 4 gives the
    // items at 2 and 3 the positions 1 and 2.
    for (std::size_t i = index + 1; i < _contentList.size(); ++i)
        _contentList[i]->setPosition(static_cast<std::int64_t>(i) - 1);
    BookmarkManager::deleteBookmark(_contentList[index]);
}

// Moves the item in the list, then gives every item between the two rows its new index as position
// and stores each one. Moving B in A B C D from 1 to 3 gives A C D B: B is stored at 3, then the
// loop stores C at 1 and D at 2. Items outside that range keep their positions and are not
// written.
void BookMarkViewController::tableViewMoveRowAtIndexPath(platform::TableView& table,
                                                         const platform::IndexPath& fromPath,
                                                         const platform::IndexPath& toPath) {
    long from = fromPath.row, to = toPath.row;
    long count = static_cast<long>(_contentList.size());
    // Dropping onto the history row, or past the end, is refused. The table has already shown the
    // row in its new place, so it is reloaded from the unchanged list.
    if (to >= count || from >= count) {
        table.reloadData();
        return;
    }
    if (from == to) return;
    auto moved = _contentList[static_cast<std::size_t>(from)];
    moved->setPosition(to);
    _contentList.erase(_contentList.begin() + from);
    // After the erase the list is one shorter, so a target of count - 1 is the end and still a
    // valid place to insert.
    _contentList.insert(_contentList.begin() + to, moved);
    BookmarkManager::modifyBookmarkPositionForBookmark(moved);
    // The loop runs from the old place towards the new one and stops before it, since the moved
    // item's position is already stored. For a move from 3 to 1 it visits 3 and then 2.
    long step = to > from ? 1 : -1;
    for (long i = from; i != to; i += step) {
        _contentList[static_cast<std::size_t>(i)]->setPosition(i);
        BookmarkManager::modifyBookmarkPositionForBookmark(_contentList[static_cast<std::size_t>(i)]);
    }
}

// Runs the common set-up first, then adds a second observer of the sign-in change beside the base
// one: the base returns to the first screen, this one ends editing. The header is made only at
// level 0, and a header that already exists is kept, so a repeated load does not stack a second
// one.
void NetBookmarkViewController::viewDidLoad() {
    BookMarkViewController::viewDidLoad();
    std::weak_ptr<NetBookmarkViewController> weak =
        std::static_pointer_cast<NetBookmarkViewController>(shared_from_this());
    platform::NotificationCenter::defaultCenter()->addObserver(
        KSLogonStatusChangedNotification, nullptr,
        [weak](const platform::Notification& n) {
            if (auto me = weak.lock()) me->loginStatusChanged(n);
        },
        this);
    if (currentLevel() != 0 || _refreshHeaderView) return;
    auto table = tableView();
    double h = table->bounds().size.height, w = view()->bounds().size.width;
    // The header is as tall as the table and sits directly above its content. At a height of 600
    // it spans -600 to 0, out of sight until the list is pulled down.
    _refreshHeaderView = LeftPanelTableHeaderView::create({0, -h, w, h});
    _refreshHeaderView->setDelegate(std::static_pointer_cast<NetBookmarkViewController>(shared_from_this()));
    table->addSubview(_refreshHeaderView);
    _refreshHeaderView->refreshLastUpdatedDate();
    _reloading = false;
}

void NetBookmarkViewController::scrollViewWillBeginDragging(platform::ScrollView&) {
    if (_refreshHeaderView) _refreshHeaderView->refreshLastUpdatedDate();
}

void NetBookmarkViewController::scrollViewDidScroll(platform::ScrollView& scrollView) {
    if (_refreshHeaderView) _refreshHeaderView->refreshScrollViewDidScroll(scrollView);
}

void NetBookmarkViewController::scrollViewDidEndDragging(platform::ScrollView& scrollView, bool) {
    if (_refreshHeaderView) _refreshHeaderView->refreshScrollViewDidEndDragging(scrollView);
}

// Acts only when the notification carries a bool and that bool is false. A sign-in, or a
// notification without a value, leaves edit mode as it is.
void NetBookmarkViewController::loginStatusChanged(const platform::Notification& notification) {
    auto signedIn = notification.objectAs<bool>();
    if (signedIn && !*signedIn && isViewLoaded() && tableView()->isEditing()) setEditableInView();
}

void NetBookmarkViewController::tableHeaderDidTriggerRefresh(LeftPanelTableHeaderView&) {
    if (!_reloading) reloadTableViewDataSource();
}

// Gives the header the account's last sync time, or the current time when there is none. With an
// account signed in, each query also posts the sync-time notification, so asking for the date has
// a visible effect on its observers.
std::optional<platform::Date> NetBookmarkViewController::tableHeaderDataSourceLastUpdated(
    LeftPanelTableHeaderView&) {
    auto client = KestoServicesManager::getInstance();
    const auto synced = client->getSyncDateForCurrentAccount();
    if (client->isLogin())
        platform::NotificationCenter::defaultCenter()->postNotificationName(
            "KSBookmarkSyncTimeChangedNotification");
    return synced ? *synced : platform::WallClock::now();
}

// The flag is raised before the download is requested, so another pull cannot start a second one.
// Every way out has to lower it again: the return for other folders does so directly, the rest
// through finishSync. A flag left up would block all later pulls.
void NetBookmarkViewController::reloadTableViewDataSource() {
    if (_reloading) return;
    _reloading = true;
    if (!isCloudRoot()) {
        _reloading = false;
        return;
    }
    auto client = KestoServicesManager::getInstance();
    // Passes this screen as the receiver of the answer, which comes back through
    // actionFinishedForAction.
    BookmarkManager::downloadNetBookmarkForController(
        std::static_pointer_cast<NetBookmarkViewController>(shared_from_this()));
    // No download started (no account signed in): no answer will come, so the header ends at once.
    if (!client->checkActionType(KestoServicesManager::kActionDownloadBookmark)) {
        client->deSubscribe(this);
        finishSync("KLCommonMsg_Sync_Failed");
    }
}

// Unsubscribes before it looks at the action, so one answer of whatever kind ends the
// subscription. The action is tested as a bit mask and may carry other bits as well. Results 0 and
// 1 merge the server bookmarks and report success, 2 reports that no sync was needed, and anything
// else keeps the failure text set at the start.
void NetBookmarkViewController::actionFinishedForAction(int action, const ResultData& result) {
    KestoServicesManager::getInstance()->deSubscribe(this);
    if (!(static_cast<unsigned>(action) & KestoServicesManager::kActionDownloadBookmark)) return;
    platform::log::debug("BookMarkView update tilte");
    const char* key = "KLCommonMsg_Sync_Failed";
    // A connection failure or time-out of the client itself is a failed sync, not the service's 1 or 2.
    bool answered = !result.isTransportFailure;
    if (answered && (result.resultNo == 0 || result.resultNo == 1)) {
        // The merge runs before the header reports success.
        BookmarkManager::syncServerBookmarks();
        key = "KLCommonMsg_Sync_Success";
    } else if (answered && result.resultNo == 2) {
        key = "KLCommonMsg_Sync_NoNeed";
    }
    finishSync(key);
}

// The one end of a sync, for success and failure alike. The text is set and the spinner stopped
// before the header is told that loading has finished. Lists below the root have no header and
// just lower the flag.
void NetBookmarkViewController::finishSync(const std::string& key) {
    if (_refreshHeaderView) {
        _refreshHeaderView->setStatusText(localized(key));
        _refreshHeaderView->activityViewAnimatingState(false);
    }
    doneLoadingTableViewData();
}

void NetBookmarkViewController::doneLoadingTableViewData() {
    _reloading = false;
    if (_refreshHeaderView)
        _refreshHeaderView->refreshScrollViewDataSourceDidFinishedLoading(*tableView(), 3.0);
}

}  // namespace browser

/*
 * Shows the account client's saved pages in a table and follows the store through notifications.
 * The row callbacks read the list afresh through displayList, where _displayDataType picks all or
 * unread pages. Pulls, taps and deletions become calls to the client; actionResult receives the
 * outcomes, removes the busy mark, shows toasts and ends the pull, while dataChanged reloads the
 * rows. Two flags steer the pull: _reloading holds back a second request until the list result
 * arrives, and _closeHeaderAtRest marks a signed-out pull whose header still has to close.
 */
#include "browser/leftpanel/ReadLaterViewController.h"

#include <map>

#include "browser/account/KestoServicesManager.h"
#include "browser/leftpanel/LMPluginLeftPanel.h"
#include "browser/leftpanel/WebItemCell.h"
#include "browser/leftpanel/account/AccountScreens.h"
#include "browser/shell/categories/ColorHex.h"
#include "browser/shell/utilities/BusyBee.h"
#include "browser/shell/utilities/CommonUtility.h"
#include "browser/shell/utilities/UIWindowMessage.h"
#include "kit/ImageDownloader.h"
#include "platform/base/Log.h"
#include "platform/base/PercentEscape.h"
#include "platform/base/URL.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Singletons.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/WallClock.h"
#include "platform/ui/Application.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"

namespace browser {

namespace {

std::string localized(const std::string& key) {
    return platform::Bundle::mainBundle()->localizedStringForKey(key);
}

// The delayed failure toasts by message, so that a newer one replaces a pending one.
struct PendingReadLaterToasts {
    // Cancels what is still scheduled, so no delayed toast outlives this store.
    ~PendingReadLaterToasts() {
        for (const auto& [message, token] : tokens) platform::cancelDelayedPerform(token);
    }
    // An entry exists only while its toast is pending; the token is what cancels it.
    std::map<std::string, std::uint64_t> tokens;
};

// Takes a localization key, unlike toastReadLaterMessageLater, which expects the finished text.
// Without a key window nothing is shown.
void toastNow(const std::string& key) {
    if (auto window = platform::Application::sharedApplication()->keyWindow())
        UIWindowMessage::showToastMessage(*window, localized(key));
}

}  // namespace

void toastReadLaterMessageLater(const std::string& message) {
    auto pending = platform::Singletons::get<PendingReadLaterToasts>();
    // Cancelling restarts the delay: the same message at 0 and at 1.0 seconds shows once, at 2.5
    // seconds. Different messages do not affect each other.
    if (auto it = pending->tokens.find(message); it != pending->tokens.end()) {
        platform::cancelDelayedPerform(it->second);
        pending->tokens.erase(it);
    }
    std::weak_ptr<PendingReadLaterToasts> weak = pending;
    pending->tokens[message] =
        platform::performOnMainThreadAfter(ReadLaterViewController::kToastDelay, [weak, message] {
            // The entry goes before the toast is shown, so a later equal message does not try to
            // cancel a token that has already fired.
            if (auto p = weak.lock()) p->tokens.erase(message);
            if (auto window = platform::Application::sharedApplication()->keyWindow())
                UIWindowMessage::showToastMessage(*window, message);
        });
}

// The style argument is ignored, as the constructor fixes the plain style. The type must be set
// before the view loads, because viewDidLoad selects the segment from it.
std::shared_ptr<ReadLaterViewController> ReadLaterViewController::initWithStyle(int, int type) {
    auto screen = make<ReadLaterViewController>();
    screen->_displayDataType = type;
    return screen;
}

ReadLaterViewController::~ReadLaterViewController() {
    // The observers were registered with this object as owner, which is how they are found again.
    // The flag is set only once viewDidLoad has run.
    if (_observing) platform::NotificationCenter::defaultCenter()->removeObserversOwnedBy(this);
    platform::UserDefaults::standardUserDefaults()->synchronize();
    // The check keeps the destructor from loading a view just to clear a busy mark from it.
    if (isViewLoaded()) BusyBee::removeBusyBeeWithBGView(*view());
}

void ReadLaterViewController::viewDidLoad() {
    auto me = std::static_pointer_cast<ReadLaterViewController>(shared_from_this());
    std::weak_ptr<ReadLaterViewController> weak = me;
    auto center = platform::NotificationCenter::defaultCenter();
    // The blocks hold the screen weakly; a strong reference in the notification center would keep
    // it alive, and the destructor that removes the observers would never run.
    center->addObserver(
        KSLogonStatusChangedNotification, nullptr,
        [weak](const platform::Notification& n) {
            if (auto s = weak.lock()) s->loginStatusChanged(n);
        },
        this);
    _observing = true;
    auto client = KestoServicesManager::getInstance();
    // The notification reports only later changes, so an account that is already signed in but has
    // no auth value gets here the same request that loginStatusChanged would make.
    if (client->isLogin() && client->auth().empty()) client->getReadLaterTimeStamp();

    auto table = tableView();
    double h = table->bounds().size.height, w = view()->bounds().size.width;
    // The header is as tall as the table and ends where the content begins: for a height of 400 it
    // spans -400 to 0, out of sight until the list is pulled down.
    _refreshHeaderView = LeftPanelTableHeaderView::create({0, -h, w, h});
    _refreshHeaderView->setDelegate(me);
    table->addSubview(_refreshHeaderView);
    // Has to follow setDelegate, since the date comes from the delegate; the header's own setup
    // ran without one and left the line blank.
    _refreshHeaderView->refreshLastUpdatedDate();
    _reloading = false;

    _sectionHeader = platform::View::create({0, 0, 320, kHeaderHeight});
    _sectionHeader->setBackgroundColor(platform::Color::whiteColor());
    // Fills the last point of the 50-point section header, from 49 to 50.
    auto line = platform::View::create({0, 49, 320, 1});
    line->setBackgroundColor(ColorHex::colorForHex("E1E1E1"));
    line->setAutoresizingMask(platform::FlexibleWidth);
    _sectionHeader->addSubview(line);
    _segmentedControl = LMSegmentedControl::create({18, 10, 257, 34});
    _segmentedControl->setDelegate(me);
    _segmentedControl->addSegmentWithTitle(localized("KLReadLaterCommon_All"));
    _segmentedControl->addSegmentWithTitle(localized("KLReadLaterCommon_Not_Read"));
    auto segmentImage = [](const char* name) {
        auto image = platform::Image::imageNamed(name);
        return image ? image->stretchableImage(13, 19) : nullptr;
    };
    _segmentedControl->setSegmentImage(
        segmentImage("LeftPanelResources.bundle/Images/read_it_later_normal.png"), 0);
    _segmentedControl->setSegmentImage(
        segmentImage("LeftPanelResources.bundle/Images/read_it_later_selected.png"), 1);
    // Segment 0 stands for type 2 and segment 1 for type 0, the same pairing
    // onSegmentItemClickAtIndex uses; keep the two in step.
    _segmentedControl->setSelectedSegmentIndex(_displayDataType == 2 ? 0 : 1);
    _sectionHeader->addSubview(_segmentedControl);

    if (auto nav = navigationController()) nav->setNavigationBarHidden(true);
    center->addObserver(
        KSBrowserReadLaterActionResultNotification, nullptr,
        [weak](const platform::Notification& n) {
            if (auto s = weak.lock()) s->actionResult(n);
        },
        this);
    center->addObserver(
        KSBrowserReadLaterDataChangeNotification, nullptr,
        [weak](const platform::Notification&) {
            if (auto s = weak.lock()) s->dataChanged();
        },
        this);
}

void ReadLaterViewController::viewWillAppear(bool animated) {
    platform::TableViewController::viewWillAppear(animated);
    // Repeated on each appearance, so a bar that another screen of the stack has shown is hidden
    // again.
    if (auto nav = navigationController()) nav->setNavigationBarHidden(true);
}

// Asks the store on each call, so the result can differ between the row count and a later row
// callback; callers check their index against the list they got. A type other than 2 or 0 gives an
// empty list.
ReadLaterDataManager::List ReadLaterViewController::displayList() const {
    auto& store = KestoServicesManager::getInstance()->readLaterDataManager();
    if (_displayDataType == 2) return store.getDataListSeparatedByStatus();
    if (_displayDataType == 0) return store.getDataListNotRead();
    return {};
}

long ReadLaterViewController::tableViewNumberOfRowsInSection(platform::TableView&, long) {
    // Signed out, the table is empty whatever the store still holds.
    if (!KestoServicesManager::getInstance()->isLogin()) return 0;
    if (_displayDataType != 2 && _displayDataType != 0) return 0;
    return static_cast<long>(displayList().size());
}

std::shared_ptr<platform::TableViewCell> ReadLaterViewController::tableViewCellForRowAtIndexPath(
    platform::TableView& table, const platform::IndexPath& ip) {
    auto list = displayList();
    auto cell =
        std::dynamic_pointer_cast<WebItemCell>(table.dequeueReusableCellWithIdentifier("CellReadLater"));
    if (!cell) cell = WebItemCell::create("CellReadLater");
    // The store may have shrunk since the rows were counted; such a row gets an unfilled cell. The
    // cast also turns a negative row into a huge number, which fails the same test.
    if (static_cast<std::size_t>(ip.row) >= list.size()) return cell;
    const auto& item = list[static_cast<std::size_t>(ip.row)];
    // A new image view for each fill means that a late icon download lands in the view it was
    // started for, not in one now used for another page. The fields below are all set again
    // because a reused cell keeps its earlier values.
    auto icon = platform::ImageView::create();
    auto placeholder =
        platform::Image::imageNamed("LeftPanelResources.bundle/Images/bg_bookmark_website_default.png");
    if (auto main = CommonUtility::fetchMainUrlStr(item->url))
        kit::setImageWithURL(icon, *main + "/favicon.ico", placeholder);
    else
        icon->setImage(placeholder);
    cell->setIconImage(icon);
    cell->setTitleLabelTitle(item->title, platform::Font::systemFontOfSize(16));
    cell->titleLabel()->setBackgroundColor(platform::Color::clearColor());
    cell->urlLabel()->setHidden(false);
    cell->setUrlLabelTitle(item->url, platform::Font::systemFontOfSize(13));
    cell->urlLabel()->setBackgroundColor(platform::Color::clearColor());
    // Status 1 is the value a tap sets. Grey is used only in the list of all pages.
    auto color = _displayDataType == 2 && item->status == 1 ? platform::Color::lightGrayColor()
                                                            : platform::Color::blackColor();
    cell->titleLabel()->setTextColor(color);
    cell->urlLabel()->setTextColor(color);
    cell->setBottomImage(nullptr);
    cell->setAccessoryType(platform::TableViewCellAccessoryType::None);
    cell->setAccessoryView(nullptr);
    return cell;
}

// An index other than 0 or 1 keeps the current type, but the store is still told and the table
// reloaded.
void ReadLaterViewController::onSegmentItemClickAtIndex(int index) {
    if (index == 0)
        _displayDataType = 2;
    else if (index == 1)
        _displayDataType = 0;
    KestoServicesManager::getInstance()->readLaterDataManager().setCollectionType(_displayDataType);
    tableView()->reloadData();
}

void ReadLaterViewController::tableViewDidSelectRowAtIndexPath(platform::TableView& table,
                                                               const platform::IndexPath& ip) {
    table.deselectRowAtIndexPath(ip, true);
    auto list = displayList();
    if (static_cast<std::size_t>(ip.row) >= list.size()) return;
    auto item = list[static_cast<std::size_t>(ip.row)];
    // The page is marked before its address is parsed, so it counts as read even when no URL can
    // be made from it.
    KestoServicesManager::getInstance()->setStatusOfOneItem(item->url, 1);
    // Only characters an address may not hold are escaped; existing escapes stay as they are.
    if (auto url = platform::URL::URLWithString(platform::addPercentEscapes(item->url)))
        LMPluginLeftPanel::sharedInstance()->openUrl(*url);
}

// The editing style is not looked at: each commit is a deletion. The row stays for now and the
// busy mark remains until actionResult removes it, so the index is checked before the mark is
// shown.
void ReadLaterViewController::tableViewCommitEditingStyleForRowAtIndexPath(
    platform::TableView&, platform::TableViewCellEditingStyle, const platform::IndexPath& ip) {
    auto list = displayList();
    if (static_cast<std::size_t>(ip.row) >= list.size()) return;
    BusyBee::showBusyBeeWithBGViewAtCenter(*view(), 20);
    KestoServicesManager::getInstance()->deleteReadLaterItemByUrl(
        list[static_cast<std::size_t>(ip.row)]->url);
}

void ReadLaterViewController::tableHeaderDidTriggerRefresh(LeftPanelTableHeaderView&) {
    if (_reloading) return;
    auto client = KestoServicesManager::getInstance();
    if (client->isLogin()) {
        // Set before the request, so that a result arriving during the call can clear it and is
        // not overwritten. Only the list result in actionResult resets it.
        _reloading = true;
        client->getReadLaterDataList();
        return;
    }
    platform::NotificationCenter::defaultCenter()->postNotificationName(
        ReadLaterViewControllerNeedLoginNotification, this);
    // Nobody answers the notification: the header returns to its normal state once the list is back at
    // rest. It takes its syncing state after this call returns and its inset follows the list until then.
    _closeHeaderAtRest = true;
    std::weak_ptr<ReadLaterViewController> weak = std::static_pointer_cast<ReadLaterViewController>(shared_from_this());
    // Posting lets the header enter kSyncing first. It also serves a list that is already at rest,
    // for which no end of deceleration will be reported; otherwise scrollViewDidEndDecelerating
    // does the closing.
    platform::RunLoop::main().post([weak] {
        if (auto me = weak.lock()) me->closeHeaderIfAtRest();
    });
}

void ReadLaterViewController::closeHeaderIfAtRest() {
    auto table = tableView();
    // While the list still moves, the syncing header keeps setting the inset from the offset,
    // which would undo the closing.
    if (!_closeHeaderAtRest || !_refreshHeaderView || !table || table->isDragging() || table->isDecelerating())
        return;
    // Cleared first, so that of the two callers only one closes the header for a given pull.
    _closeHeaderAtRest = false;
    _refreshHeaderView->refreshScrollViewDataSourceDidFinishedLoading(*table);
}

std::optional<platform::Date> ReadLaterViewController::tableHeaderDataSourceLastUpdated(
    LeftPanelTableHeaderView&) {
    return platform::WallClock::now();
}

void ReadLaterViewController::scrollViewWillBeginDragging(platform::ScrollView&) {
    if (_refreshHeaderView) _refreshHeaderView->refreshLastUpdatedDate();
}

void ReadLaterViewController::scrollViewDidScroll(platform::ScrollView& scrollView) {
    if (_refreshHeaderView) _refreshHeaderView->refreshScrollViewDidScroll(scrollView);
}

void ReadLaterViewController::scrollViewDidEndDragging(platform::ScrollView& scrollView, bool) {
    if (_refreshHeaderView) _refreshHeaderView->refreshScrollViewDidEndDragging(scrollView);
}

void ReadLaterViewController::scrollViewDidEndDecelerating(platform::ScrollView&) { closeHeaderIfAtRest(); }

void ReadLaterViewController::loginStatusChanged(const platform::Notification& notification) {
    auto state = notification.objectAs<bool>();
    // A sign-out, or a notification without a bool, asks for nothing.
    if (state && *state) KestoServicesManager::getInstance()->getReadLaterTimeStamp();
}

void ReadLaterViewController::dataChanged() {
    // A screen whose view has not loaded needs no reload, as its table will read the store when it
    // first appears.
    if (isViewLoaded()) tableView()->reloadData();
}

void ReadLaterViewController::actionResult(const platform::Notification& notification) {
    platform::log::debug("name {}", notification.name);
    int kind = notification.userInfo[KEY_USERINFO_ACTIONTYPE].intValue();
    bool success = notification.userInfo[KEY_USERINFO_RESULT].boolValue();
    std::string message = notification.userInfo[KEY_USERINFO_ERRMSG].stringValue();
    // Done before the kind is examined, so any outcome, success or failure, frees the screen.
    if (isViewLoaded()) BusyBee::removeBusyBeeWithBGView(*view());
    // These two outcomes stay silent, even when they failed.
    if (kind == KestoServicesManager::kActionReadLaterStamp ||
        kind == KestoServicesManager::kActionReadLaterAuthorize)
        return;
    // Success shows a localized text at once, failure the message from the notification after the
    // toast delay. Neither touches the rows; that is left to dataChanged.
    if (kind == KestoServicesManager::kActionReadLaterDelete) {
        if (success)
            toastNow("KLReadLaterResult_Delete_OK");
        else
            toastReadLaterMessageLater(message);
        return;
    }
    if (kind == KestoServicesManager::kActionReadLaterList) {
        if (_refreshHeaderView) {
            // Replaces the syncing text while the header is still in kSyncing. The delay of 3.0
            // below keeps this result readable for three seconds before the header closes and
            // kNormal brings back its usual text.
            _refreshHeaderView->setStatusText(
                localized(success ? "KLCommonMsg_Sync_Success" : "KLCommonMsg_Sync_Failed"));
            _refreshHeaderView->activityViewAnimatingState(false);
        }
        // Cleared on failure too, and even without a header, or no later pull could send a
        // request.
        _reloading = false;
        if (_refreshHeaderView && isViewLoaded())
            _refreshHeaderView->refreshScrollViewDataSourceDidFinishedLoading(*tableView(), 3.0);
        if (!success) toastReadLaterMessageLater(message);
        return;
    }
    // Any other kind of action is reported only when it failed.
    if (!success) toastReadLaterMessageLater(message);
}

}  // namespace browser

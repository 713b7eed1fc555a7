/*
 * Shows the account's cloud bookmark backups as a table and restores the one the user picks. Each
 * appearance asks the service manager for the history, and the rows are read straight from the
 * list on the current account. A restore runs in steps: the confirm alert, the recover request,
 * the bookmark download and then the sync, whose notification brings the success alert. The busy
 * view stays up across those steps, and _restoring marks them as started by this screen. The
 * screen subscribes to the manager before a request and unsubscribes when an answer arrives.
 */
#include "browser/leftpanel/bookmarks/BookmarkHistoryViewController.h"

#include <cstdlib>

#include "browser/bookmarks/BookmarkManager.h"
#include "browser/leftpanel/LMPluginLeftPanelView.h"
#include "browser/shell/utilities/BusyBee.h"
#include "browser/uikit/LMButton.h"
#include "platform/base/DateFormatter.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/WallClock.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Device.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Window.h"

namespace browser {

namespace {
std::string localized(const std::string& key) {
    return platform::Bundle::mainBundle()->localizedStringForKey(key);
}

std::shared_ptr<platform::Label> columnLabel(const platform::Rect& frame, double fontSize) {
    auto label = platform::Label::create(frame);
    label->setTextAlignment(platform::TextAlignment::Center);
    label->setBackgroundColor(platform::Color::clearColor());
    label->setFont(platform::Font::systemFontOfSize(fontSize));
    return label;
}

// Points into the current account's own list rather than copying it, and is null when there is no
// account. Fetch it again for each use instead of keeping it, because the list belongs to the
// account and the destructor below empties it.
const std::vector<NetBookmarkHistoryItem>* versions() {
    auto account = KestoServicesManager::getInstance()->currentAccount();
    return account ? &account->arrayOfFavHis : nullptr;
}
}  // namespace

// Row cell.

void NetFavItemCell::initWithStyle(platform::TableViewCellStyle style, const std::string& reuseIdentifier) {
    TableViewCell::initWithStyle(style, reuseIdentifier);
    auto content = contentView();
    // The loop runs over the addresses of the members, so the assignment fills the members
    // themselves. The frames stay empty here and are set in layoutSubviews.
    for (auto* label : {&_numberLabel, &_backUpTimeLabel, &_favCountLabel, &_operationLabel}) {
        *label = columnLabel({}, 16);
        (*label)->setTextColor(platform::Color::blackColor());
        content->addSubview(*label);
    }
    _srcImage = platform::ImageView::create();
    _srcImage->setContentMode(platform::ContentMode::Center);
    content->addSubview(_srcImage);
    _bottomImage = platform::ImageView::withImage(platform::Image::imageNamed("bg_left_panel_separator.png"));
    // Added to the cell and not to its content view, because layoutSubviews places it in the
    // coordinates of the cell's bounds.
    addSubview(_bottomImage);
}

// Codes 0 and 1 share one icon. A code without a case, such as 3, 4 or 6, gets the iPad icon, so
// an unknown source still shows an image.
std::string NetFavItemCell::imageNameForSource(std::uint32_t src) {
    switch (src) {
        case 0:
        case 1:
            return "LeftPanelResources.bundle/Images/bg_from_pc_lm.png";
        case 2:
            return "LeftPanelResources.bundle/Images/bg_from_pc_chrome.png";
        case 5:
            return "LeftPanelResources.bundle/Images/bg_from_phone.png";
        default:
            return "LeftPanelResources.bundle/Images/bg_from_ipad.png";
    }
}

// Places the columns as tenths of the width and also writes the operation text and the source icon
// from the stored fields. A change to those fields shows only after another layout pass.
void NetFavItemCell::layoutSubviews() {
    TableViewCell::layoutSubviews();
    double W = bounds().size.width, H = bounds().size.height;
    _numberLabel->setFrame({0, 0, W / 10, H});
    _backUpTimeLabel->setFrame({W / 10, 0, W / 2, H});
    _srcImage->setFrame({6 * W / 10, 0, W / 10, H});
    // Widened by 20 on both sides so that long counts fit, with the centre kept at three quarters
    // of the width. At a width of 300 it runs from 190 to 260, centred on 225.
    _favCountLabel->setFrame({7 * W / 10 - 20, 0, W / 10 + 40, H});
    _operationLabel->setFrame({8 * W / 10, 0, W / 5, H});
    _bottomImage->setFrame({0, H - 2, W, 2});
    _operationLabel->setText(_isCurrentVersion ? "当前" : "恢复");
    _operationLabel->setTextColor(_isCurrentVersion ? platform::Color(0, 0, 1)
                                                    : platform::Color::blackColor());
    _srcImage->setImage(platform::Image::imageNamed(imageNameForSource(_srcID)));
}

// Screen.

BookmarkHistoryViewController::~BookmarkHistoryViewController() {
    KestoServicesManager::getInstance()->deSubscribe(this);
    if (auto account = KestoServicesManager::getInstance()->currentAccount()) account->arrayOfFavHis.clear();
    if (_observing) platform::NotificationCenter::defaultCenter()->removeObserversOwnedBy(this);
}

void BookmarkHistoryViewController::viewDidLoad() {
    TableViewController::viewDidLoad();
    auto table = tableView();
    table->setSeparatorStyle(platform::TableViewCellSeparatorStyle::None);
    // The callbacks hold the screen weakly. The screen owns its navigation item and through it the
    // button, so a strong capture would form a cycle and keep the screen alive.
    std::weak_ptr<BookmarkHistoryViewController> weak =
        std::static_pointer_cast<BookmarkHistoryViewController>(shared_from_this());
    auto back = LMButton::CustomLMbuttonWithTitle(localized("KLCommonMsg_Back"), 0, {55, 37});
    back->addTarget(
        this,
        [weak](platform::Control&, platform::Event*) {
            if (auto s = weak.lock()) s->backAction();
        },
        platform::ControlEventTouchUpInside);
    navigationItem()->setLeftBarButtonItem(platform::BarButtonItem::create(back));
    navigationItem()->setHidesBackButton(true);
    view()->setBackgroundColor(platform::Color::clearColor());
    LMPluginLeftPanelView::setBgView(*table);
    // atoi stops at the first character that is not a digit, so "4.3" gives 4 and starts the load
    // from here, while "5.1" gives 5 and does not.
    if (std::atoi(platform::Device::currentDevice()->systemVersion().c_str()) <= 4) viewWillAppear(false);
    createHeaderView();
    setTitleWhenShown(*this, [] { return makeTitleLabel(localized("KLBookmark_Check_History"), 0, 200); });
    platform::NotificationCenter::defaultCenter()->addObserver(
        KSBookmarkDataChangedNotifification, nullptr,
        [weak](const platform::Notification& n) {
            if (auto s = weak.lock()) s->syncBookmarkOK(n);
        },
        this);
    _observing = true;
}

// Requests the history anew on each appearance, so coming back to the screen also refreshes it.
// Subscribing comes before the request so that the answer has a receiver.
void BookmarkHistoryViewController::viewWillAppear(bool animated) {
    TableViewController::viewWillAppear(animated);
    showBusyView();
    auto client = KestoServicesManager::getInstance();
    client->subscribe(std::static_pointer_cast<BookmarkHistoryViewController>(shared_from_this()));
    // No request started (signed out, one running, the service stopped): no answer would end the busy state.
    if (!client->getNetFavHis()) {
        client->deSubscribe(this);
        failed("KLBookmark_Recover_Load_Failed");
    }
}

void BookmarkHistoryViewController::viewWillDisappear(bool animated) {
    TableViewController::viewWillDisappear(animated);
    KestoServicesManager::getInstance()->deSubscribe(this);
}

bool BookmarkHistoryViewController::shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation o) {
    return o == platform::InterfaceOrientation::Portrait;
}

void BookmarkHistoryViewController::backAction() {
    if (auto navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

// The fixed positions follow the row layout at a width of 300: the time column, for example, runs
// from 30 to 180 in both. Changing a column here means changing its tenths in
// NetFavItemCell::layoutSubviews too.
void BookmarkHistoryViewController::createHeaderView() {
    _headerView = platform::View::create({0, 0, 300, 40});
    _headerView->setBackgroundColor(platform::Color::lightGrayColor());
    struct Column {
        const char* text;
        double x, width;
    } columns[] = {
        {"编号", 0, 30}, {"备份时间", 30, 150}, {"来源", 180, 30}, {"条数", 214, 30}, {"操作", 240, 60}};
    for (const auto& c : columns) {
        auto label = columnLabel({c.x, 12, c.width, 20}, 12);
        label->setText(c.text);
        _headerView->addSubview(label);
    }
}

std::shared_ptr<platform::View> BookmarkHistoryViewController::tableViewViewForHeaderInSection(
    platform::TableView&, long) {
    return _headerView;
}

// Turns off touches for the whole key window, not just this view, so each path that ends the work
// has to reach clearBusyView or the app stays unresponsive to touch.
void BookmarkHistoryViewController::showBusyView() {
    _busy = true;
    if (auto window = platform::Application::sharedApplication()->keyWindow())
        window->setUserInteractionEnabled(false);
    BusyBee::showBusyBeeWithBGViewAtCenter(*view(), 20.0);
}

void BookmarkHistoryViewController::clearBusyView() {
    _busy = false;
    if (auto window = platform::Application::sharedApplication()->keyWindow())
        window->setUserInteractionEnabled(true);
    BusyBee::removeBusyBeeWithBGView(*view());
}

// The list of buttons must hold at least one title, since the first is read without a check. For
// {Cancel, Confirm} the first goes in separately and Confirm follows as the only other button,
// which is index 1 in the click handler. _alert is replaced on each call, so callers that need to
// recognise their alert copy it straight afterwards.
void BookmarkHistoryViewController::showAlert(const std::string& title, const std::string& message,
                                              bool withDelegate, const std::vector<std::string>& buttons) {
    std::weak_ptr<platform::AlertViewDelegate> delegate;
    if (withDelegate) delegate = std::static_pointer_cast<BookmarkHistoryViewController>(shared_from_this());
    std::vector<std::string> others(buttons.begin() + 1, buttons.end());
    _alert = platform::AlertView::create(title, message, delegate, buttons.front(), others);
    _alert->show();
}

// Common end of a failed request: touches come back before the alert appears. It leaves _restoring
// alone, so a caller inside a running restore resets that flag first.
void BookmarkHistoryViewController::failed(const char* key) {
    clearBusyView();
    showAlert("", localized(key), false, {localized("KLCommonMsg_Confirm")});
}

long BookmarkHistoryViewController::tableViewNumberOfRowsInSection(platform::TableView&, long) {
    const auto* list = versions();
    return list ? static_cast<long>(list->size()) : 0;
}

std::shared_ptr<platform::TableViewCell> BookmarkHistoryViewController::tableViewCellForRowAtIndexPath(
    platform::TableView& table, const platform::IndexPath& ip) {
    auto cell = std::dynamic_pointer_cast<NetFavItemCell>(table.dequeueReusableCellWithIdentifier("Cell"));
    if (!cell) cell = NetFavItemCell::create("Cell");
    const auto& list = *versions();
    const auto& item = list.at(static_cast<std::size_t>(ip.row));
    // Numbers run downwards so that the oldest backup is 1: with five entries, row 0 shows 5 and
    // row 4 shows 1.
    cell->numberLabel()->setText(std::to_string(static_cast<long>(list.size()) - ip.row));
    cell->backUpTimeLabel()->setText(
        platform::WallClock::formatter("yy-MM-dd HH:mm").stringFromDate(platform::Date(item.uploadTime)));
    cell->setSrcID(item.src);
    cell->setIsCurrentVersion(ip.row == 0);
    // A count of -1 stands for unknown and is shown as dashes.
    cell->favCountLabel()->setText(item.cnt == -1 ? std::string("--") : std::to_string(item.cnt));
    // The source icon and operation text are written only in layoutSubviews, so without this a
    // reused cell could keep those of its former row.
    cell->setNeedsLayout();
    return cell;
}

void BookmarkHistoryViewController::tableViewDidSelectRowAtIndexPath(platform::TableView&,
                                                                     const platform::IndexPath& ip) {
    // Row 0 is the version in use, so it gets a notice and can't become the target of a restore.
    if (ip.row == 0) {
        showAlert(localized("KLConfigMsg_Alert"), localized("KLBookmark_Current_Version"), false,
                  {localized("KLCommonMsg_Confirm")});
        return;
    }
    // Keeps the row index, not the number shown: with five entries, the backup numbered 2 is row
    // 3, and 3 is what the recover request receives.
    _indexRecover = ip.row;
    showAlert("", localized("KLBookmark_Recover_Confirm"), true,
              {localized("KLCommonMsg_Cancel"), localized("KLCommonMsg_Confirm")});
    _recoverQuestion = _alert;
}

// Alerts are told apart by address. An expired weak pointer yields null, which can't equal the
// address of a live alert, so a notice that is neither of the two is ignored.
void BookmarkHistoryViewController::alertViewClickedButtonAtIndex(platform::AlertView& alert,
                                                                  long buttonIndex) {
    auto question = _recoverQuestion.lock();
    auto done = _recoverDone.lock();
    if (question.get() == &alert) {
        if (buttonIndex != 1) return;
        showBusyView();
        auto client = KestoServicesManager::getInstance();
        client->subscribe(std::static_pointer_cast<BookmarkHistoryViewController>(shared_from_this()));
        if (!client->recoverFavHisVersionIndex(static_cast<std::size_t>(_indexRecover))) {
            client->deSubscribe(this);
            failed("KLBookmark_Recover_Failed");
            return;
        }
        // Set only once the request has started, so a refused restore leaves nothing for a later
        // sync notification to complete.
        _restoring = true;
    } else if (done.get() == &alert) {
        backAction();
    }
}

void BookmarkHistoryViewController::actionFinishedForAction(int action, const ResultData& result) {
    // Keeps the screen alive to the end of the call, even if unsubscribing or a later step drops
    // the last other reference.
    auto keep = shared_from_this();
    KestoServicesManager::getInstance()->deSubscribe(this);
    // The action is a set of bits, so it is tested with a mask, and the first branch that matches
    // handles it.
    if (action & KestoServicesManager::kActionGetFavHistory) {
        clearBusyView();
        if (result.resultNo == 0)
            tableView()->reloadData();
        else if (result.resultNo == -1)
            failed("KLBookmark_Recover_Data_Not_Existed");
        else
            failed("KLBookmark_Recover_Load_Failed");
    } else if (action & KestoServicesManager::kActionRecoverVersion) {
        if (result.resultNo == 0) {
            BookmarkManager::downloadNetBookmarkForController(
                std::static_pointer_cast<BookmarkHistoryViewController>(shared_from_this()));
            // Without a download action no further answer would arrive to end the busy state, so
            // the restore is closed here as failed.
            if (!KestoServicesManager::getInstance()->checkActionType(
                    KestoServicesManager::kActionDownloadBookmark)) {
                KestoServicesManager::getInstance()->deSubscribe(this);
                _restoring = false;
                failed("KLBookmark_Recover_Failed");
            }
        } else {
            _restoring = false;
            failed("KLBookmark_Recover_Failed");
        }
    } else if (action & KestoServicesManager::kActionDownloadBookmark) {
        if (result.resultNo == 0) {
            // The restore isn't finished yet: the busy view and _restoring stay set until
            // syncBookmarkOK hears that the sync succeeded.
            BookmarkManager::syncServerBookmarks();
        } else {
            _restoring = false;
            failed("KLBookmark_Recover_Failed");
        }
    }
}

// Other syncs post the same notification, so it counts only while a restore from this screen is
// running. The alert work is passed to the main thread, where UI calls belong.
void BookmarkHistoryViewController::syncBookmarkOK(const platform::Notification& notification) {
    if (!notification.userInfo[kSyncOk].boolValue() || !_restoring) return;
    std::weak_ptr<BookmarkHistoryViewController> weak =
        std::static_pointer_cast<BookmarkHistoryViewController>(shared_from_this());
    platform::performOnMainThread(
        [weak] {
            if (auto s = weak.lock()) s->netBookmarkRecoverOK();
        },
        true);
}

void BookmarkHistoryViewController::netBookmarkRecoverOK() {
    _restoring = false;
    clearBusyView();
    showAlert("", localized("KLBookmark_Recover_OK"), true, {localized("KLCommonMsg_Confirm")});
    // Remembered so that dismissing this alert, and no other, leads back to the previous screen.
    _recoverDone = _alert;
}

}  // namespace browser

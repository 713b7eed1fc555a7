/*
 * Turns the browser's stored visits into table rows and lets the user open or erase them. Visits
 * are requested from the plug-in bridge in onShow and arrive by notification; an arrival replaces
 * the whole list and rebuilds the rows for this screen's type. A group row pushes another
 * controller of the same class, which gets the whole list and filters it itself. Erasing runs
 * through bar buttons that switch between a normal and a confirming state while a cover lies over
 * the table. The cover and the busy sign go when the clear-data notification comes.
 */
#include "browser/leftpanel/HistoryViewController.h"

#include "browser/leftpanel/LMPluginLeftPanel.h"
#include "browser/leftpanel/LMPluginLeftPanelView.h"
#include "browser/leftpanel/WebItemCell.h"
#include "browser/shell/ModuleOperationStatistics.h"
#include "browser/shell/categories/DateHelper.h"
#include "browser/shell/utilities/BusyBee.h"
#include "browser/tabs/LMPluginBridge.h"
#include "browser/tabs/LMWebHost.h"
#include "browser/uikit/LMButton.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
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

// In seconds, counted forward from the start of today; the two spans below are counted backward
// from it.
constexpr double kDay = 86400;
// Two days before today began, so the group and today together span three calendar days.
constexpr double kLastDaysSpan = 172800;
constexpr double kWeek = 604800;

const char* groupKey(HistoryViewController::Type type) {
    switch (type) {
        case HistoryViewController::kLastDays:
            return "KLCommonMsg_Lastest_3days";
        case HistoryViewController::kLastWeek:
            return "KLCommonMsg_Lastest_aWeek";
        default:
            return "KLCommonMsg_More_Days";
    }
}

}  // namespace

// The style argument is ignored, as the constructor fixes the plain style. A type outside 0 to 3
// becomes the root list: 7 and -1 give kRoot, 2 gives kLastWeek.
std::shared_ptr<HistoryViewController> HistoryViewController::initWithStyle(int, int type) {
    auto list = make<HistoryViewController>();
    list->_typeOfHistoryView = type > 3 || type < 0 ? kRoot : static_cast<Type>(type);
    list->_histories.reserve(1024);
    list->_tableViewHistoryDataList.reserve(1024);
    // The handlers hold the list weakly: the centre keeps them, and a strong pointer there would
    // stop the destructor, which removes them, from ever running. The raw pointer passed last is
    // the owner key for that removal.
    std::weak_ptr<HistoryViewController> weak = list;
    auto center = platform::NotificationCenter::defaultCenter();
    center->addObserver(
        LMPluginBridgeHistoryItemsNotification, nullptr,
        [weak](const platform::Notification& n) {
            auto me = weak.lock();
            auto items = n.objectAs<std::vector<LMPluginLefPanelHistory>>();
            if (me && items) me->setHistoryItems(*items);
        },
        list.get());
    center->addObserver(
        LMViewControllerDidClearBrowserDataNotification, nullptr,
        [weak](const platform::Notification&) {
            if (auto me = weak.lock()) me->onClearBrowserDataNotification();
        },
        list.get());
    return list;
}

HistoryViewController::~HistoryViewController() {
    platform::NotificationCenter::defaultCenter()->removeObserversOwnedBy(this);
}

// With today at 1000000, a visit at 1003600 is 3600 into today and gets its own row in the root
// list. One at 900000 has age 100000 and adds the last-days group, one at 700000 has age 300000
// and adds the last-week group, and one at 300000 has age 700000 and adds the older group. The
// flags keep a second visit of the same group from adding another row.
std::vector<HistoryViewController::Row> HistoryViewController::reOrgnizeData(
    const std::vector<LMPluginLefPanelHistory>& histories, Type type, platform::Date today) {
    std::vector<Row> rows;
    double t = today.timeIntervalSince1970();
    bool lastDays = false, lastWeek = false;
    for (const auto& entry : histories) {
        // A visit without a date counts as 1970, which puts it among the older entries.
        double d = entry.CreateDatetime ? entry.CreateDatetime->timeIntervalSince1970() : 0;
        bool ofToday = d > t && d - t < kDay;
        double a = t - d;
        if (type == kRoot) {
            if (ofToday) {
                rows.emplace_back(entry);
            } else if (a < kLastDaysSpan) {
                if (!lastDays) rows.emplace_back(Group{kLastDays, localized(groupKey(kLastDays))});
                lastDays = true;
            } else if (a < kWeek) {
                if (!lastWeek) rows.emplace_back(Group{kLastWeek, localized(groupKey(kLastWeek))});
                lastWeek = true;
            } else {
                // Entries come newest first, so whatever follows is at least this old and one
                // group row stands for all of it. With another order the break would drop rows.
                rows.emplace_back(Group{kOlder, localized(groupKey(kOlder))});
                break;
            }
            continue;
        }
        // Today's visits stand singly in the root list. Without this test their negative age would
        // pass as last days and they would show up there again.
        if (ofToday) continue;
        // The ranges are half-open: an age of exactly 172800 belongs to the last week and 604800
        // to the older entries, so no visit lands in two sub-lists.
        bool in = (type == kLastDays && a < kLastDaysSpan) ||
                  (type == kLastWeek && a >= kLastDaysSpan && a < kWeek) || (type == kOlder && a >= kWeek);
        if (in) rows.emplace_back(entry);
    }
    return rows;
}

// The unfiltered list is kept beside the rows because a group row hands it on to its sub-list. The
// start of today is taken anew on each call, so the grouping moves on after midnight with the next
// delivery.
void HistoryViewController::setHistoryItems(const std::vector<LMPluginLefPanelHistory>& items) {
    _histories = items;
    _tableViewHistoryDataList =
        reOrgnizeData(_histories, _typeOfHistoryView, DateHelper::beginningOfDay(platform::WallClock::now()));
    if (isViewLoaded()) tableView()->reloadData();
}

void HistoryViewController::onShow() {
    // Nothing is returned here; the answer comes through the observer set in initWithStyle, and
    // the old rows stay until then.
    LMPluginBridge::sharedInstance()->getHistoryItemsFrom(std::nullopt, std::nullopt);
    LMPluginLeftPanelView::customNavigationBarForViewController(*this);
}

void HistoryViewController::viewDidLoad() {
    std::weak_ptr<HistoryViewController> weak =
        std::static_pointer_cast<HistoryViewController>(shared_from_this());
    // One maker serves the three clear buttons, with the tag telling removeHistoryButtonClick
    // which was tapped. The handler is weak because the controller owns the item that leads to it.
    auto button = [this, weak](const char* key, long tag) {
        auto b = LMButton::CustomLMbuttonWithTitle(localized(key), tag, {55, 37});
        b->addTarget(
            this,
            [weak, tag](platform::Control&, platform::Event*) {
                if (auto me = weak.lock()) me->removeHistoryButtonClick(tag);
            },
            platform::ControlEventTouchUpInside);
        return platform::BarButtonItem::create(b);
    };
    // Sub-lists replace the system's back button with their own, kept in a field so that
    // changeBarItemToTwo can restore it after the confirm button has used the left place.
    if (_typeOfHistoryView != kRoot) {
        navigationItem()->setHidesBackButton(true);
        auto back = LMButton::CustomLMbuttonWithTitle(localized("KLCommonMsg_Back"), 0, {55, 37});
        back->addTarget(
            this,
            [weak](platform::Control&, platform::Event*) {
                auto me = weak.lock();
                if (me && me->navigationController())
                    me->navigationController()->popViewControllerAnimated(true);
            },
            platform::ControlEventTouchUpInside);
        _backButtonItem = platform::BarButtonItem::create(back);
        navigationItem()->setLeftBarButtonItem(_backButtonItem);
    }
    _clearHistoryButtonItem = button("KLCommonMsg_Clean", kClearTag);
    _cancleClearButtonItem = button("KLCommonMsg_Cancel", kCancelTag);
    _doneClearButtonItem = button("KLCommonMsg_OK", kConfirmTag);
    navigationItem()->setRightBarButtonItem(_clearHistoryButtonItem);
    _coverView = platform::View::create({0, -44, 300, 1000});
    _coverView->setBackgroundColor(platform::Color::grayColor());
    _coverView->setAlpha(0.5);
    auto table = tableView();
    table->setSeparatorStyle(platform::TableViewCellSeparatorStyle::None);
    table->setBackgroundColor(platform::Color::clearColor());
    LMPluginLeftPanelView::setBgView(*table);
    LMPluginLeftPanelView::customNavigationBarForViewController(*this);
    setTitleWhenShown(*this, [this] { return makeTitleLabel(_title, 18); });
}

std::shared_ptr<platform::TableViewCell> HistoryViewController::tableViewCellForRowAtIndexPath(
    platform::TableView& table, const platform::IndexPath& ip) {
    const auto& row = _tableViewHistoryDataList.at(static_cast<std::size_t>(ip.row));
    const auto* entry = std::get_if<LMPluginLefPanelHistory>(&row);
    // Entries and groups have separate reuse identifiers, so a recycled cell comes from a row of
    // the same kind. It still carries the earlier row's text and icon, hence both are set again.
    std::string identifier = entry ? "Cell_History" : "Cell";
    auto cell = std::dynamic_pointer_cast<WebItemCell>(table.dequeueReusableCellWithIdentifier(identifier));
    if (!cell) cell = WebItemCell::create(identifier);
    cell->titleLabel()->setFont(platform::Font::systemFontOfSize(16));
    cell->titleLabel()->setTextColor(platform::Color::blackColor());
    auto icon = platform::ImageView::create();
    if (entry) {
        cell->setAccessoryType(platform::TableViewCellAccessoryType::None);
        cell->setAccessoryView(nullptr);
        cell->setEditingAccessoryView(nullptr);
        cell->setTitleLabelTitle(entry->Title);
        // An empty path, or a file that yields no image, falls back to the bundled picture.
        auto image = entry->Logo.empty() ? nullptr : platform::Image::imageWithContentsOfFile(entry->Logo);
        icon->setImage(image ? image
                             : platform::Image::imageNamed(
                                   "LeftPanelResources.bundle/Images/bg_bookmark_website_default.png"));
    } else {
        const auto& group = std::get<Group>(row);
        cell->setAccessoryType(platform::TableViewCellAccessoryType::DisclosureIndicator);
        auto arrow = platform::ImageView::create();
        arrow->setImage(
            platform::Image::imageNamed("LeftPanelResources.bundle/Images/bg_left_folder_arrow.png"));
        arrow->sizeToFit();
        cell->setAccessoryView(arrow);
        cell->setEditingAccessoryView(arrow);
        cell->setTitleLabelTitle(group.text);
        icon->setImage(
            platform::Image::imageNamed("LeftPanelResources.bundle/Images/bg_bookmark_folder.png"));
    }
    cell->setIconImage(icon);
    return cell;
}

void HistoryViewController::tableViewDidSelectRowAtIndexPath(platform::TableView& table,
                                                             const platform::IndexPath& ip) {
    table.deselectRowAtIndexPath(ip, true);
    const auto& row = _tableViewHistoryDataList.at(static_cast<std::size_t>(ip.row));
    if (const auto* entry = std::get_if<LMPluginLefPanelHistory>(&row)) {
        ModuleOperationStatistics::getInstance()->operationStatistics(11, 2, 0);
        auto url = platform::URL::URLWithString(entry->URL);
        // An address that does not parse opens nothing and leaves the panel open.
        if (!url) return;
        auto panel = LMPluginLeftPanel::sharedInstance();
        auto id = panel->openUrl(*url);
        LMPluginBridge::sharedInstance()->setTabTitle(id, entry->Title);
        panel->closeLeftPanel();
        return;
    }
    // The group row is known by the group it was built from.
    const auto& group = std::get<Group>(row);
    // The sub-list gets the whole history and picks its part by type. Title and entries are set
    // before the push, so they are there when its view loads.
    auto sub = initWithStyle(0, group.type);
    sub->setTitle(group.text);
    sub->setHistoryItems(_histories);
    if (auto nav = navigationController()) nav->pushViewController(sub, true);
}

// Clear asks for confirmation and blocks the table; cancel undoes both. Confirm unblocks the table
// and starts the deletion, but leaves the cover up until onClearBrowserDataNotification.
void HistoryViewController::removeHistoryButtonClick(long tag) {
    ModuleOperationStatistics::getInstance()->operationStatistics(11, 1, 0);
    if (tag < kClearTag) return;
    auto table = tableView();
    if (tag == kClearTag) {
        if (_tableViewHistoryDataList.empty()) return;
        changeBarItemToTwo(true);
        if (auto parent = table->superview()) parent->addSubview(_coverView);
        table->setUserInteractionEnabled(false);
    } else if (tag == kCancelTag) {
        _coverView->removeFromSuperview();
        table->setUserInteractionEnabled(true);
        changeBarItemToTwo(false);
    } else if (tag == kConfirmTag) {
        table->setUserInteractionEnabled(true);
        removeAllHistories();
        changeBarItemToTwo(false);
    }
}

void HistoryViewController::changeBarItemToTwo(bool two) {
    auto item = navigationItem();
    if (two) {
        item->setLeftBarButtonItem(_doneClearButtonItem);
        item->setRightBarButtonItem(_cancleClearButtonItem);
        return;
    }
    auto nav = navigationController();
    // At the bottom of the stack, or without one, there is nothing to go back to, so the left
    // place is emptied.
    bool first = !nav || nav->viewControllers().empty() || nav->viewControllers().front().get() == this;
    item->setLeftBarButtonItem(first ? nullptr : _backButtonItem);
    item->setRightBarButtonItem(_clearHistoryButtonItem);
}

void HistoryViewController::removeAllHistories() {
    BusyBee::showBusyBeeWithBGViewAtCenter(*view(), 20.0);
    auto bridge = LMPluginBridge::sharedInstance();
    // The purge goes before the new request, so that the list asked for is the one after the
    // deletion.
    bridge->purgeBrowserHistory();
    bridge->getHistoryItemsFrom(std::nullopt, std::nullopt);
}

// Each live history controller receives this, including those that never loaded a view or started
// a deletion, hence the tests before touching the view and the cover.
void HistoryViewController::onClearBrowserDataNotification() {
    if (isViewLoaded()) BusyBee::removeBusyBeeWithBGView(*view());
    if (_coverView) _coverView->removeFromSuperview();
}

}  // namespace browser

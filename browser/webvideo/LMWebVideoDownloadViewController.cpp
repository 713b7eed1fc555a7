/*
 * Shows the shared data manager's download items as a table and turns taps, edits and the clean
 * button into calls on the manager or the item. The screen keeps no list of its own: row counts,
 * cells and taps read the manager's list at that moment. Changes come back through three callbacks
 * in a fixed order, will change, change object, did change, which open the table's update batch,
 * edit single rows and close the batch. The last of them also brings edit mode and the right bar
 * button in line with the new list.
 */
#include "browser/webvideo/LMWebVideoDownloadViewController.h"

#include "browser/settings/LMSettingGridViewManager.h"
#include "browser/shell/LMViewController.h"
#include "browser/shell/ModuleOperationStatistics.h"
#include "browser/uikit/LMButton.h"
#include "browser/webvideo/LMPlayVideoEngine.h"
#include "browser/webvideo/LMVideoDownloadVideoListTableViewCell.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Device.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"

namespace browser {

namespace {

std::string localized(const char* key) { return platform::Bundle::mainBundle()->localizedStringForKey(key); }

// All counts from this screen share the first value 18, and the control tells them apart: 0 edit
// or done, 1 pause, 2 resume, 3 delete one row, 4 clean, 7 and 8 the two answers to the clean
// question, 9 play.
void count(int control) { ModuleOperationStatistics::getInstance()->operationStatistics(18, control, 0); }

}  // namespace

LMWebVideoDownloadViewController::~LMWebVideoDownloadViewController() {
    auto manager = LMVideoDownloadDataManager::sharedInstance();
    // The delegate is cleared only while it is still this screen, so another screen that has
    // registered since keeps its place.
    if (manager->delegate().get() == this) manager->setDelegate({});
}

// This is a reference to the manager's own list, so its size and order can change with each
// removal. Check the row against it right before indexing, and copy the item's pointer when it is
// needed for longer.
const std::vector<std::shared_ptr<VDData>>& LMWebVideoDownloadViewController::items() const {
    return LMVideoDownloadDataManager::sharedInstance()->videoDatas();
}

void LMWebVideoDownloadViewController::viewDidLoad() {
    platform::TableViewController::viewDidLoad();
    tableView()->setBackgroundColor(platform::Color::clearColor());
    tableView()->setSeparatorStyle(platform::TableViewCellSeparatorStyle::None);
    // From here on the manager's changes reach this screen. shared_from_this() yields a base type,
    // hence the cast to the class that implements the delegate.
    LMVideoDownloadDataManager::sharedInstance()->setDelegate(
        std::dynamic_pointer_cast<LMWebVideoDownloadViewController>(shared_from_this()));
}

// This runs at each appearance, so the buttons and the title are made anew each time. The bar's
// frame and picture need a navigation controller; the buttons and the title are set with or
// without one.
void LMWebVideoDownloadViewController::viewDidAppear(bool animated) {
    platform::TableViewController::viewDidAppear(animated);
    if (auto navigation = navigationController()) {
        auto bar = navigation->navigationBar();
        bar->setFrame(platform::Rect(0, 0, view()->bounds().width(), 44));
        auto image = platform::Image::imageNamed("download_titlebg.png");
        if (image) image = image->stretchableImage(9, 12);
        // The bar picture API exists from major version 5 on: the major version is the version's first
        // character.
        const std::string& version = platform::Device::currentDevice()->systemVersion();
        if (!version.empty() && version.front() > '4')
            bar->setBackgroundImage(image, platform::BarMetrics::Default);
        else if (image)
            bar->layer().setContents(image);
    }
    // The screen owns the bar items, which hold the buttons and their actions. A strong reference
    // in an action would close a circle and the screen would never be destroyed.
    std::weak_ptr<LMWebVideoDownloadViewController> weak =
        std::dynamic_pointer_cast<LMWebVideoDownloadViewController>(shared_from_this());
    // Makes a bar button whose tap calls the given member function, or does nothing once the
    // screen is gone.
    auto button = [&](const char* key, void (LMWebVideoDownloadViewController::*action)()) {
        auto made = LMButton::CustomLMbuttonWithTitle(localized(key), 0, platform::Size{50, 37});
        made->addTarget(
            this,
            [weak, action](platform::Control&, platform::Event*) {
                if (auto self = weak.lock()) ((*self).*action)();
            },
            platform::ControlEventTouchUpInside);
        return platform::BarButtonItem::create(made);
    };
    _doneBtn = button("KLCommonMsg_Done", &LMWebVideoDownloadViewController::onEditBtn);
    _editBtn = button("KLCommonMsg_Edit", &LMWebVideoDownloadViewController::onEditBtn);
    _clearAllBtn = button("KLCommonMsg_Clean", &LMWebVideoDownloadViewController::onClearBtn);
    navigationItem()->setRightBarButtonItem(_editBtn);
    auto title = platform::Label::create(platform::Rect(0, 0, 100, 44));
    title->setText(localized("KLVideo_Download_List"));
    title->setTextAlignment(platform::TextAlignment::Center);
    title->setTextColor(platform::Color::rgb255(118, 123, 127));
    title->setFont(platform::Font::boldSystemFontOfSize(18));
    title->setBackgroundColor(platform::Color::clearColor());
    navigationItem()->setTitleView(title);
    // Must follow the setting of the right button, because it enables or disables whichever button
    // is in that place.
    updateRightItem();
}

bool LMWebVideoDownloadViewController::shouldAutorotateToInterfaceOrientation(
    platform::InterfaceOrientation orientation) {
    return orientation == platform::InterfaceOrientation::Portrait;
}

void LMWebVideoDownloadViewController::updateRightItem() {
    // With an empty list the button is disabled, be it edit or done, as there is nothing to edit.
    if (auto right = navigationItem()->rightBarButtonItem()) right->setEnabled(!items().empty());
}

// Serves both the edit and the done button: the new mode is the opposite of the table's present
// one, and the bar buttons follow from it. The clean button is on the bar only while editing.
void LMWebVideoDownloadViewController::onEditBtn() {
    count(0);
    bool editing = !tableView()->isEditing();
    tableView()->setEditing(editing, false);
    if (editing) {
        navigationItem()->setLeftBarButtonItem(_clearAllBtn);
        navigationItem()->setRightBarButtonItem(_doneBtn);
    } else {
        navigationItem()->setLeftBarButtonItem(nullptr);
        navigationItem()->setRightBarButtonItem(_editBtn);
    }
}

// Only asks; the deletion waits for the answer in alertViewClickedButtonAtIndex. An empty list
// brings up no question.
void LMWebVideoDownloadViewController::onClearBtn() {
    count(4);
    if (!items().empty()) {
        _deleteAllAlert = platform::AlertView::create(
            localized("KLVideo_Download_Tips"), localized("KLVideo_Download_DeleteAllDownloads"),
            std::dynamic_pointer_cast<LMWebVideoDownloadViewController>(shared_from_this()),
            localized("KLCommonMsg_Cancel"), {localized("KLWebViewMsg_Remove_Item")});
        _deleteAllAlert->show();
    }
    updateRightItem();
}

void LMWebVideoDownloadViewController::alertViewClickedButtonAtIndex(platform::AlertView&, long buttonIndex) {
    // Cancel has index 0 and the remove button index 1, the first after it. Whatever is not 1
    // counts as a refusal and deletes nothing.
    if (buttonIndex == 1) {
        count(7);
        LMVideoDownloadDataManager::sharedInstance()->removeAllVDdatas();
    } else {
        count(8);
    }
}

long LMWebVideoDownloadViewController::tableViewNumberOfRowsInSection(platform::TableView&, long) {
    return static_cast<long>(items().size());
}

std::shared_ptr<platform::TableViewCell> LMWebVideoDownloadViewController::tableViewCellForRowAtIndexPath(
    platform::TableView& table, const platform::IndexPath& path) {
    auto cell = std::dynamic_pointer_cast<LMVideoDownloadVideoListTableViewCell>(
        table.dequeueReusableCellWithIdentifier("Cell"));
    if (!cell) cell = LMVideoDownloadVideoListTableViewCell::create("Cell");
    // A row beyond the live list still gets a cell, as the table needs one, but no item is set on
    // it.
    if (path.row >= 0 && static_cast<std::size_t>(path.row) < items().size())
        cell->setVddata(items()[static_cast<std::size_t>(path.row)]);
    return cell;
}

std::optional<double> LMWebVideoDownloadViewController::tableViewHeightForRowAtIndexPath(
    platform::TableView&, const platform::IndexPath&) {
    return LMVideoDownloadVideoListTableViewCell::suggestCellHeight();
}

platform::TableViewCellEditingStyle LMWebVideoDownloadViewController::tableViewEditingStyleForRowAtIndexPath(
    platform::TableView&, const platform::IndexPath&) {
    return platform::TableViewCellEditingStyle::Delete;
}

void LMWebVideoDownloadViewController::tableViewCommitEditingStyleForRowAtIndexPath(
    platform::TableView&, platform::TableViewCellEditingStyle style, const platform::IndexPath& path) {
    if (style != platform::TableViewCellEditingStyle::Delete) return;
    // The table's row is not removed here: that is done in the delete callback, and removing it in
    // both places would take out two rows for one item.
    count(3);
    if (path.row >= 0 && static_cast<std::size_t>(path.row) < items().size())
        LMVideoDownloadDataManager::sharedInstance()->removeVDData(
            items()[static_cast<std::size_t>(path.row)]);
    updateRightItem();
}

void LMWebVideoDownloadViewController::tableViewDidSelectRowAtIndexPath(platform::TableView& table,
                                                                        const platform::IndexPath& path) {
    table.deselectRowAtIndexPath(path, true);
    if (path.row < 0 || static_cast<std::size_t>(path.row) >= items().size()) return;
    // The copied pointer keeps the item alive through the calls below, even if it leaves the
    // manager's list meanwhile.
    auto item = items()[static_cast<std::size_t>(path.row)];
    int status = item->downloadStatus();
    // Status 1 or 2 pauses, 4 to 8 starts the download again, 3 plays; with other values, such as
    // 0, the tap only deselects the row.
    if (status == 1 || status == 2) {
        count(1);
        item->pauseDownload();
    } else if (status >= 4 && status <= 8) {
        count(2);
        item->downLoad();
    } else if (status == 3) {
        count(9);
        std::shared_ptr<platform::ViewController> parent;
        // The player gets the window's root controller as its parent rather than this list, which
        // is about to be dismissed. Without a usable root the main view controller stands in.
        if (auto window = platform::Application::sharedApplication()->keyWindow())
            parent = std::dynamic_pointer_cast<platform::ViewController>(window->rootViewController());
        if (!parent) parent = LMViewController::sharedInstance();
        // The player covers the list, which closes with it: afterwards the page is shown and the tool
        // bar's button opens the list again, rather than closing a list left open behind the player.
        LMSettingGridViewManager::sharedInstance()->dismissPopoverAnimated(false);
        LMPlayVideoEngine::sharedInstance()->playVideo(item, parent);
    }
}

void LMWebVideoDownloadViewController::LMVideoDownloadDataManagerWillChange(LMVideoDownloadDataManager&,
                                                                            int changeType) {
    // Updates only refill a cell and need no batch. This condition and the one in
    // LMVideoDownloadDataManagerDidChange must stay the same, or beginUpdates and endUpdates no
    // longer pair up.
    if (changeType != LMVideoDownloadChangeUpdate && isViewLoaded()) tableView()->beginUpdates();
}

void LMWebVideoDownloadViewController::LMVideoDownloadDataManagerDidChangeObject(
    LMVideoDownloadDataManager&, const std::shared_ptr<VDData>& item, int row, int changeType) {
    // Without a loaded view there is nothing to adjust: the table reads the whole list from the
    // manager when it loads.
    if (!isViewLoaded()) return;
    platform::IndexPath path{0, row};
    auto table = tableView();
    switch (changeType) {
        case LMVideoDownloadChangeInsert:
            table->insertRowsAtIndexPaths({path}, platform::TableViewRowAnimation::Fade);
            break;
        case LMVideoDownloadChangeUpdate:
            // A row that is scrolled out of sight has no cell here and is skipped; it takes its
            // item when the table next asks for its cell.
            if (auto cell = std::dynamic_pointer_cast<LMVideoDownloadVideoListTableViewCell>(
                    table->cellForRowAtIndexPath(path)))
                cell->setVddata(item);
            break;
        case LMVideoDownloadChangeDelete:
        // Change type 4 removes the row just as a delete does.
        case 4:
            table->deleteRowsAtIndexPaths({path}, platform::TableViewRowAnimation::Fade);
            break;
        default:
            break;
    }
}

void LMWebVideoDownloadViewController::LMVideoDownloadDataManagerDidChange(LMVideoDownloadDataManager&,
                                                                           int changeType) {
    if (!isViewLoaded()) return;
    // On closing the batch the table compares its row count with the edits, so the manager's list
    // must already be changed: from 3 rows with one deleted, items() has to give 2.
    if (changeType != LMVideoDownloadChangeUpdate) tableView()->endUpdates();
    // Leaving edit mode when the last item goes puts the edit button back on the right.
    // updateRightItem has to come afterwards so that it disables this button and not the done
    // button.
    if (items().empty() && tableView()->isEditing()) onEditBtn();
    updateRightItem();
}

}  // namespace browser

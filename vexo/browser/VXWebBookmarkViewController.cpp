/*
 * Shows the bookmarks in a table, reports a chosen address to the delegate and lets the user
 * delete one or all. The table reads its rows from a model made on first use, and each row count
 * reloads that model from the database. The bar buttons depend on isEditing and on the number of
 * stored bookmarks, so every change of editing mode has to be followed by setupNaviBarItems.
 * Clearing the list goes from the bar button through an action sheet to removeAllItems.
 */
#include "vexo/browser/VXWebBookmarkViewController.h"

#include "platform/ui/Application.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Control.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "vexo/foundation/VXDevice.h"
#include "vexo/foundation/VXText.h"
#include "vexo/uikit/VXImage.h"

namespace vexo {

// A bar item may wrap a control of its own, which has to be switched along with the item. A null
// item is ignored, so callers can pass a button that is not there.
void VXSetBarItemEnabled(const std::shared_ptr<platform::BarButtonItem>& item, bool enabled) {
    if (!item) return;
    item->setEnabled(enabled);
    if (auto control = std::dynamic_pointer_cast<platform::Control>(item->customView()))
        control->setEnabled(enabled);
}

long VXWebBookmarkViewController::bookmarkCount() { return VXWebBookmarkModel::bookmarkCount(); }

// Called before each use that needs the model, so those methods work whether or not the screen has
// appeared yet.
void VXWebBookmarkViewController::ensureModel() {
    if (!_bookmarkModel) _bookmarkModel = VXWebBookmarkModel::create();
}

void VXWebBookmarkViewController::viewDidLoad() { setTitle(VXText::localString("Bookmark")); }

void VXWebBookmarkViewController::viewWillAppear(bool animated) {
    VXTableViewController::viewWillAppear(animated);
    ensureModel();
    tableView()->reloadData();
    // Editing is switched off before the buttons are built, because setupNaviBarItems picks them
    // by isEditing.
    setEditing(false, false);
    setupNaviBarItems();
    platform::Application::sharedApplication()->setStatusBarHidden(false);
    if (auto navigation = navigationController()) navigation->setNavigationBarHidden(false, false);
}

void VXWebBookmarkViewController::viewDidAppear(bool animated) {
    VXTableViewController::viewDidAppear(animated);
    setEditing(false, false);
    VXSetBarItemEnabled(navigationItem()->rightBarButtonItem(), bookmarkCount() > 0);
}

void VXWebBookmarkViewController::viewDidDisappear(bool animated) {
    VXTableViewController::viewDidDisappear(animated);
    // Without a model nothing was shown or changed, so there is nothing to save.
    if (_bookmarkModel) _bookmarkModel->save();
}

void VXWebBookmarkViewController::setupNaviBarItems() {
    // The actions hold the screen weakly: the screen owns its buttons and the buttons own the
    // actions, so a strong pointer would keep all of them alive for good. An action that outlives
    // the screen does nothing.
    std::weak_ptr<platform::Responder> weak = shared_from_this();
    auto self = [weak] { return std::static_pointer_cast<VXWebBookmarkViewController>(weak.lock()); };
    // Two wrappers for the same kind of step are needed because bar items and controls call their
    // actions with different arguments.
    auto itemAction = [self](void (VXWebBookmarkViewController::*step)()) {
        return [self, step](platform::BarButtonItem&) {
            if (auto s = self()) ((*s).*step)();
        };
    };
    auto controlAction = [self](void (VXWebBookmarkViewController::*step)()) {
        return [self, step](platform::Control&, platform::Event*) {
            if (auto s = self()) ((*s).*step)();
        };
    };
    auto item = navigationItem();
    const bool editing = isEditing();
    if (VXIsPad()) {
        if (!editing) {
            // The left button is removed explicitly, since the clear button from editing mode may
            // still be there.
            item->setLeftBarButtonItem(nullptr);
            item->setRightBarButtonItem(
                platform::BarButtonItem::create(VXText::edit(), platform::BarButtonItemStyle::Bordered,
                                                itemAction(&VXWebBookmarkViewController::setEditAction)));
        } else {
            item->setLeftBarButtonItem(platform::BarButtonItem::create(
                VXText::localString("ClearAllRecents"), platform::BarButtonItemStyle::Bordered,
                itemAction(&VXWebBookmarkViewController::showClearItemsAlert)));
            item->setRightBarButtonItem(
                platform::BarButtonItem::create(VXText::cancel(), platform::BarButtonItemStyle::Done,
                                                itemAction(&VXWebBookmarkViewController::setEditAction)));
        }
    } else if (!editing) {
        setLeftButtonWithTitle(VXText::back(), this, controlAction(&VXWebBookmarkViewController::cancel));
        setRightButtonWithTitle(VXText::edit(), this,
                                controlAction(&VXWebBookmarkViewController::setEditAction));
    } else {
        setLeftButtonWithTitle(VXText::localString("ClearAllRecents"), this,
                               controlAction(&VXWebBookmarkViewController::showClearItemsAlert));
        setRightButtonWithTitle(VXText::cancel(), this,
                                controlAction(&VXWebBookmarkViewController::setEditAction));
    }
    // The edit button has nothing to edit in an empty list.
    if (!editing) VXSetBarItemEnabled(item->rightBarButtonItem(), bookmarkCount() > 0);
}

void VXWebBookmarkViewController::setEditAction() {
    // The mode is flipped first, then the bar is rebuilt for the new mode, and only then are the
    // new buttons enabled or disabled. Edit and Cancel both lead here.
    setEditing(!isEditing(), true);
    setupNaviBarItems();
    const bool any = bookmarkCount() > 0;
    if (isEditing()) VXSetBarItemEnabled(navigationItem()->leftBarButtonItem(), any);
    VXSetBarItemEnabled(navigationItem()->rightBarButtonItem(), any);
}

void VXWebBookmarkViewController::showClearItemsAlert() {
    // shared_from_this yields a base type, so it is cast down to this class first and then
    // converts to the delegate interface.
    std::shared_ptr<platform::ActionSheetDelegate> self =
        std::static_pointer_cast<VXWebBookmarkViewController>(shared_from_this());
    auto sheet = platform::ActionSheet::create("", self, VXText::localString("Cancel"),
                                               VXText::localString("ClearAllRecents"));
    _clearSheet = sheet;
    sheet->showInView(view());
}

void VXWebBookmarkViewController::actionSheetClickedButtonAtIndex(platform::ActionSheet&, long buttonIndex) {
    // Only button 0 clears the list; any other index leaves everything as it is.
    if (buttonIndex != 0) return;
    removeAllItems();
    tableView()->reloadData();
    VXSetBarItemEnabled(navigationItem()->leftBarButtonItem(), false);
    // setEditAction toggles, so it is called only while editing. It then leaves editing mode and,
    // with no bookmarks left, shows a disabled edit button.
    if (isEditing()) setEditAction();
}

void VXWebBookmarkViewController::removeAllItems() {
    ensureModel();
    _bookmarkModel->removeAllItems();
}

void VXWebBookmarkViewController::cancel() {
    // Inside a navigation controller it is that controller which was presented, so it is the one
    // to dismiss. If nothing presented it, the call has no effect.
    auto presented = navigationController()
                         ? std::static_pointer_cast<platform::ViewController>(navigationController())
                         : std::static_pointer_cast<platform::ViewController>(shared_from_this());
    if (presented->presentingViewController()) presented->dismissViewControllerAnimated(true);
}

long VXWebBookmarkViewController::tableViewNumberOfRowsInSection(platform::TableView&, long) {
    ensureModel();
    // Reloading here brings in changes other models have stored, and refreshes the list before the
    // cells look up their bookmarks by row.
    _bookmarkModel->reloadData();
    return _bookmarkModel->count();
}

std::shared_ptr<platform::TableViewCell> VXWebBookmarkViewController::tableViewCellForRowAtIndexPath(
    platform::TableView& tableView, const platform::IndexPath& ip) {
    auto cell = tableView.dequeueReusableCellWithIdentifier("Cell");
    if (!cell) cell = platform::TableViewCell::create(platform::TableViewCellStyle::Subtitle, "Cell");
    ensureModel();
    auto image = _bookmarkModel->itemImageWithIndex(ip.row);
    // The model returns no image, so rows get the default icon. Image and both texts are set every
    // time, which overwrites what a reused cell showed before; a row outside the list gets empty
    // texts.
    cell->imageView()->setImage(image ? image : VXImage::webBookmarkDefaultIcon(true));
    cell->textLabel()->setText(_bookmarkModel->itemNameWithIndex(ip.row).value_or(std::string()));
    cell->detailTextLabel()->setText(_bookmarkModel->itemUrlStringWithIndex(ip.row).value_or(std::string()));
    return cell;
}

void VXWebBookmarkViewController::tableViewCommitEditingStyleForRowAtIndexPath(
    platform::TableView& tableView, platform::TableViewCellEditingStyle style,
    const platform::IndexPath& ip) {
    if (style != platform::TableViewCellEditingStyle::Delete) return;
    ensureModel();
    // Checked against the model's list, so the table is never told to drop a row for which no
    // bookmark was removed.
    if (ip.row < 0 || ip.row >= static_cast<long>(_bookmarkModel->bookmarks().size())) return;
    // The bookmark leaves the model before the row leaves the table, so a row count taken during
    // the update already lacks it.
    _bookmarkModel->removeItemAtIndex(ip.row);
    tableView.deleteRowsAtIndexPaths({ip}, platform::TableViewRowAnimation::Fade);
    // Deleting the last bookmark ends editing, and the rebuilt bar then has its edit button
    // disabled.
    if (bookmarkCount() == 0) {
        setEditing(false, true);
        setupNaviBarItems();
    }
}

void VXWebBookmarkViewController::tableViewDidSelectRowAtIndexPath(platform::TableView&,
                                                                   const platform::IndexPath& ip) {
    auto d = delegate();
    if (!d) return;
    ensureModel();
    // The address is fetched before the click is counted, because counting sorts the list and the
    // row may then name another bookmark. With counts 5 and 5, opening row 1 makes it 6 and moves
    // it to row 0.
    auto url = _bookmarkModel->itemUrlStringWithIndex(ip.row);
    if (!url) return;
    d->didSelectUrl(*url);
    // Without a delegate or an address the method has returned by now, so only openings that were
    // passed on are counted.
    _bookmarkModel->countClickItem(ip.row);
}

}  // namespace vexo

/*
 * Lets the user choose a folder by flattening the folder tree into one row list when the view
 * loads. The factory stores the selection, the ignored folder, the type and the form first,
 * because loading reads them to pick the root, walk its subfolders and build the navigation bar.
 * Cell drawing and selection then index that same list, whose row 0 stands for the root and
 * carries no folder. A tap hands the chosen folder to the delegate and pops the screen.
 */
#include "browser/leftpanel/bookmarks/BookMarkTreeViewController.h"

#include "browser/bookmarks/BookmarkManager.h"
#include "browser/leftpanel/LMPluginLeftPanelView.h"
#include "browser/leftpanel/WebItemCell.h"
#include "browser/popover/PVPopoverController.h"
#include "browser/uikit/LMButton.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/BarButtonItem.h"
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
}  // namespace

std::shared_ptr<BookMarkTreeViewController> BookMarkTreeViewController::initWithSelected(
    std::shared_ptr<BookmarkComposite> selected, std::shared_ptr<BookmarkComposite> ignore, int type,
    bool inPopover) {
    auto picker = make<BookMarkTreeViewController>();
    picker->_selectedBookMark = std::move(selected);
    picker->_ignoreBookMark = std::move(ignore);
    picker->_bookMarkType = type;
    picker->_inPopover = inPopover;
    return picker;
}

// Walks depth first and appends each folder before its own children, so a parent row stands
// directly above its subtree. With folders A (holding A1) and B under the root, the call at level
// 1 adds A at 1, A1 at 2 and B at 1. Plain bookmarks fail the cast and are skipped. Skipping the
// ignored folder also skips the recursion into it, so ignoring A leaves only B.
void BookMarkTreeViewController::getChildrenFrom(const std::shared_ptr<BookmarkComposite>& folder,
                                                 long level) {
    for (const auto& child : folder->children()) {
        auto sub = std::dynamic_pointer_cast<BookmarkComposite>(child);
        if (!sub || sub == _ignoreBookMark) continue;
        _groupBookMarks.push_back({level, sub});
        getChildrenFrom(sub, level + 1);
    }
}

void BookMarkTreeViewController::viewDidLoad() {
    auto root = _bookMarkType == 1 ? BookmarkManager::serverBookmarks() : BookmarkManager::localBookmarks();
    _rootText = localized(_bookMarkType == 1 ? "KLCommonMsg_Web_Fav" : "KLCommonMsg_Fav");
    // Cleared first so that a repeated load rebuilds the rows instead of appending a second copy.
    _groupBookMarks.clear();
    // The root row holds a null folder; code that reads a row must test for row 0 before it
    // touches the folder.
    _groupBookMarks.push_back({0, nullptr});
    getChildrenFrom(root, 1);

    auto table = tableView();
    table->setSeparatorStyle(platform::TableViewCellSeparatorStyle::None);
    table->setBackgroundColor(platform::Color::clearColor());
    LMPluginLeftPanelView::setBgView(*table);
    if (_inPopover) {
        // The popover picker keeps its white title on load.
        auto titleView = platform::Label::create({0, 0, 100, 44});
        titleView->setBackgroundColor(platform::Color::clearColor());
        titleView->setTextAlignment(platform::TextAlignment::Center);
        titleView->setText(_rootText);
        table->setShowsVerticalScrollIndicator(false);
        titleView->setTextColor(platform::Color::whiteColor());
        titleView->setShadowColor(platform::Color::blackColor());
        navigationItem()->setTitle(_rootText);
        if (auto p = _popover.lock()) p->setPopoverContentSize({320, 200});
        navigationItem()->setTitleView(titleView);
    } else {
        // The button's action holds the screen weakly, since the screen's navigation item keeps
        // the button and a strong capture would form a cycle.
        std::weak_ptr<BookMarkTreeViewController> weak =
            std::static_pointer_cast<BookMarkTreeViewController>(shared_from_this());
        auto back = LMButton::CustomLMbuttonWithTitle(localized("KLCommonMsg_Back"), 0, {55, 37});
        back->addTarget(
            this,
            [weak](platform::Control&, platform::Event*) {
                auto me = weak.lock();
                if (me && me->navigationController())
                    me->navigationController()->popViewControllerAnimated(true);
            },
            platform::ControlEventTouchUpInside);
        navigationItem()->setLeftBarButtonItem(platform::BarButtonItem::create(back));
        navigationItem()->setHidesBackButton(true);
        setTitleWhenShown(*this, [this] { return makeTitleLabel(_rootText, 0); });
    }
}

// Sets the popover size at every appearance as well as on load, since the load runs once while the
// screen can appear again.
void BookMarkTreeViewController::viewWillAppear(bool animated) {
    TableViewController::viewWillAppear(animated);
    if (_inPopover)
        if (auto p = _popover.lock()) p->setPopoverContentSize({320, 200});
}

std::shared_ptr<platform::TableViewCell> BookMarkTreeViewController::tableViewCellForRowAtIndexPath(
    platform::TableView& table, const platform::IndexPath& ip) {
    auto reused = std::dynamic_pointer_cast<WebItemCell>(table.dequeueReusableCellWithIdentifier("Cell"));
    auto cell = reused ? reused : WebItemCell::create("Cell");
    const auto& row = _groupBookMarks.at(static_cast<std::size_t>(ip.row));
    auto icon = platform::ImageView::create();
    icon->setImage(platform::Image::imageNamed("LeftPanelResources.bundle/Images/bg_bookmark_folder.png"));
    cell->setIconImage(icon);
    cell->titleLabel()->setTextColor(platform::Color::blackColor());
    cell->titleLabel()->setFont(platform::Font::systemFontOfSize(18));
    cell->setTitleLabelTitle(ip.row == 0 ? _rootText : row.folder->title());
    cell->setIndentationLevel(ip.row == 0 ? 0 : row.level);
    // A null selection means the root, so row 0 is checked exactly when no folder was passed in.
    // Other rows compare by object identity, not by title, so two folders with equal names are
    // told apart.
    bool checked = ip.row == 0 ? !_selectedBookMark : row.folder == _selectedBookMark;
    cell->setAccessoryType(checked ? platform::TableViewCellAccessoryType::Checkmark
                                   : platform::TableViewCellAccessoryType::None);
    return cell;
}

void BookMarkTreeViewController::tableViewDidSelectRowAtIndexPath(platform::TableView&,
                                                                  const platform::IndexPath& ip) {
    // Row 0 is turned into the real root folder here, so the delegate does not get the null kept
    // in the row list.
    std::shared_ptr<BookmarkComposite> folder =
        ip.row == 0
            ? (_bookMarkType != 0 ? BookmarkManager::serverBookmarks() : BookmarkManager::localBookmarks())
            : _groupBookMarks.at(static_cast<std::size_t>(ip.row)).folder;
    // Keeps the screen alive to the end of the method, because the delegate or the pop may release
    // its last other owner.
    auto self = std::static_pointer_cast<BookMarkTreeViewController>(shared_from_this());
    if (_delegate) _delegate(*this, folder);
    if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}

}  // namespace browser

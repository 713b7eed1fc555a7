/*
 * Runs a small form, shown in a popover, that turns a page title and address into a stored
 * bookmark. initWithTitle only stores the values; viewDidLoad builds two text boxes from them, and
 * the table later places those same boxes in its cells, so the typed text lives in the boxes and
 * not in the cells. Edits arrive by notification and switch Save on or off. Tapping the folder row
 * pushes a tree picker, whose answer comes back through didSelectParentGroup. saveButtonPressed
 * reads the boxes and the folder, then either stores and closes or shows a message.
 */
#include "browser/leftpanel/bookmarks/BookMarkAddUrlViewControllerForPopover.h"

#include "browser/bookmarks/BookmarkManager.h"
#include "browser/leftpanel/bookmarks/BookMarkTreeViewController.h"
#include "browser/popover/PVPopoverController.h"
#include "browser/shell/utilities/UIWindowMessage.h"
#include "browser/uikit/LMTextBox.h"
#include "platform/base/Log.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/base/AsciiText.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

namespace browser {

namespace {

std::string localized(const std::string& key) {
    return platform::Bundle::mainBundle()->localizedStringForKey(key);
}

// Text made of blanks alone comes out empty, so the checks below count it as missing.
std::string trimmed(const std::string& text) { return platform::trimmed(text, " \t\n\r\f\v"); }

constexpr platform::Size kPopoverSize{320, 200};

std::shared_ptr<LMTextBox> makeBox(const std::string& text) {
    auto box = LMTextBox::create({16, 8, 290, 48}, false);
    box->setFont(platform::Font::systemFontOfSize(16));
    box->setTextAlignment(platform::TextAlignment::Left);
    box->setContentVerticalAlignment(platform::ContentVerticalAlignment::Center);
    box->setBorderStyle(platform::TextBorderStyle::None);
    box->setUserInteractionEnabled(true);
    box->setClearButtonMode(platform::TextFieldViewMode::WhileEditing);
    box->setText(text);
    return box;
}

}  // namespace

// The address is kept in _webUrl even after its box is edited, because saveButtonPressed falls
// back to it.
std::shared_ptr<BookMarkAddUrlViewControllerForPopover> BookMarkAddUrlViewControllerForPopover::initWithTitle(
    const std::string& title, const std::string& url, bool, int type) {
    auto screen = make<BookMarkAddUrlViewControllerForPopover>();
    screen->_webTitle = title;
    screen->_webUrl = url;
    screen->_bookMarkType = type;
    screen->_isEditState = false;
    screen->_isCancelBtnNeed = true;
    return screen;
}

// The observers were registered with this as their owner, so one call drops the registrations of
// both boxes.
BookMarkAddUrlViewControllerForPopover::~BookMarkAddUrlViewControllerForPopover() {
    platform::NotificationCenter::defaultCenter()->removeObserversOwnedBy(this);
}

std::shared_ptr<platform::BarButtonItem> BookMarkAddUrlViewControllerForPopover::saveButton() const {
    // navigationItem() is not const, so the cast lets this const accessor reach it; nothing is
    // changed here.
    return const_cast<BookMarkAddUrlViewControllerForPopover*>(this)->navigationItem()->rightBarButtonItem();
}

void BookMarkAddUrlViewControllerForPopover::viewDidLoad() {
    // The bar buttons and the notification center store handlers that hold this weak pointer. A
    // shared one would form a cycle through the navigation item and keep the screen alive. Once
    // the screen is gone, lock() gives null and the handler does nothing.
    std::weak_ptr<BookMarkAddUrlViewControllerForPopover> weak =
        std::static_pointer_cast<BookMarkAddUrlViewControllerForPopover>(shared_from_this());
    auto item = navigationItem();
    item->setLeftBarButtonItem(platform::BarButtonItem::create(localized("KLCommonMsg_Cancel"),
                                                               platform::BarButtonItemStyle::Plain,
                                                               [weak](platform::BarButtonItem&) {
                                                                   if (auto me = weak.lock())
                                                                       me->backAction();
                                                               }));
    item->setRightBarButtonItem(platform::BarButtonItem::create(
        localized("KLCommonMsg_Save"), platform::BarButtonItemStyle::Plain, [weak](platform::BarButtonItem&) {
            if (auto me = weak.lock()) me->saveButtonPressed();
        }));
    auto titleView = platform::Label::create({0, 0, 100, 44});
    titleView->setBackgroundColor(platform::Color::clearColor());
    titleView->setTextColor(platform::Color::whiteColor());
    titleView->setTextAlignment(platform::TextAlignment::Center);
    titleView->setText(localized("KLCommonMsg_Add_Current"));
    item->setTitleView(titleView);
    item->setTitle(localized("KLCommonMsg_Add_Current"));

    // The boxes must exist before the table asks for cells, because tableViewCellForRowAtIndexPath
    // uses them without a null check.
    _titleField = makeBox(_webTitle);
    _titleField->setPlaceholder(localized("KLCommonMsg_Title"));
    _urlLable = makeBox(_webUrl);
    auto center = platform::NotificationCenter::defaultCenter();
    // Each observer is tied to the inner field of one box, so typing in other text fields does not
    // reach this screen.
    for (const auto& box : {_titleField, _urlLable}) {
        center->addObserver(
            platform::TextFieldTextDidChangeNotification, box->field().get(),
            [weak](const platform::Notification&) {
                if (auto me = weak.lock()) me->textFieldDidValueChanged();
            },
            this);
    }
    auto table = tableView();
    table->setBackgroundColor(platform::Color::clearColor());
    table->setBackgroundView(nullptr);
    table->setShowsVerticalScrollIndicator(false);
    table->setScrollEnabled(false);
    table->setSeparatorStyle(platform::TableViewCellSeparatorStyle::None);
}

void BookMarkAddUrlViewControllerForPopover::viewWillAppear(bool animated) {
    TableViewController::viewWillAppear(animated);
    // Set on each appearance, since coming back from the folder picker also passes through here.
    if (auto p = popover()) p->setPopoverContentSize(kPopoverSize);
    // The cells are made while the table lays itself out, before they are in the window: the title box
    // takes the keys from the moment the form shows.
    tableView()->layoutIfNeeded();
    // This is a first attempt; if the box cannot take the keys yet, the request stays pending and
    // viewDidAppear tries again.
    focusTitleWhenShown();
}

void BookMarkAddUrlViewControllerForPopover::viewDidAppear(bool animated) {
    TableViewController::viewDidAppear(animated);
    focusTitleWhenShown();
}

void BookMarkAddUrlViewControllerForPopover::focusTitleWhenShown() {
    // The order of the tests matters: becomeFirstResponder runs only while a request is pending,
    // and the flag is cleared only when it succeeds. A failed try can therefore be repeated, while
    // a successful one does not pull the keys back from the address box on a later appearance,
    // unless the title cell has been supplied again.
    if (_titleFocusPending && _titleField && _titleField->becomeFirstResponder()) _titleFocusPending = false;
}

void BookMarkAddUrlViewControllerForPopover::willRotateToInterfaceOrientation(platform::InterfaceOrientation,
                                                                              double) {
    backAction();
}

std::shared_ptr<platform::View> BookMarkAddUrlViewControllerForPopover::tableViewViewForHeaderInSection(
    platform::TableView& table, long section) {
    // Only the folder section gets a header, a 10-point strip with a 1-point line image at its top
    // that sets it apart from the boxes.
    if (section != 1) return nullptr;
    auto header = platform::View::create({0, 0, table.bounds().size.width, 10});
    auto line = platform::ImageView::create({0, 0, 10, 1});
    line->setImage(platform::Image::imageNamed("more_dashline.png"));
    line->setAutoresizingMask(platform::FlexibleWidth);
    line->setFrame({0, 0, table.bounds().size.width, 1});
    header->addSubview(line);
    return header;
}

std::shared_ptr<platform::TableViewCell>
BookMarkAddUrlViewControllerForPopover::tableViewCellForRowAtIndexPath(platform::TableView& table,
                                                                       const platform::IndexPath& ip) {
    // Each of the three rows has its own identifier, so a reused cell comes back to the row it was
    // made for and a box cannot turn up in the folder row.
    const char* identifier = ip.section == 1 ? "SelectField" : ip.row == 0 ? "TitleField" : "URLLable";
    auto cell = table.dequeueReusableCellWithIdentifier(identifier);
    if (!cell) cell = platform::TableViewCell::create(platform::TableViewCellStyle::Default, identifier);
    if (ip.section == 0) {
        cell->setSelectionStyle(platform::TableViewCellSelectionStyle::None);
        auto box = ip.row == 0 ? _titleField : _urlLable;
        // A reused cell may already hold the box. If the table made a new cell instead, addSubview
        // moves the box there, since a view has one parent at a time.
        if (box->superview() != cell->contentView()) cell->contentView()->addSubview(box);
        if (ip.row == 0) {
            // Focus is requested once the box has a cell to live in. The immediate try serves a
            // table already on screen; otherwise the flag waits for the appearance methods.
            _titleFocusPending = true;
            focusTitleWhenShown();
        }
    } else {
        cell->textLabel()->setFont(platform::Font::systemFontOfSize(16));
        // A null _parentBookMark is a valid state and shows the general favourites text in place
        // of a folder title.
        cell->textLabel()->setText(_parentBookMark ? _parentBookMark->title() : localized("KLCommonMsg_Fav"));
        cell->setAccessoryType(platform::TableViewCellAccessoryType::DisclosureIndicator);
        cell->setIndentationLevel(1);
        cell->setIndentationWidth(16);
    }
    return cell;
}

void BookMarkAddUrlViewControllerForPopover::tableViewDidSelectRowAtIndexPath(platform::TableView&,
                                                                              const platform::IndexPath& ip) {
    if (ip.section != 1) return;
    auto picker = BookMarkTreeViewController::initWithSelected(_parentBookMark, nullptr, _bookMarkType, true);
    std::weak_ptr<BookMarkAddUrlViewControllerForPopover> weak =
        std::static_pointer_cast<BookMarkAddUrlViewControllerForPopover>(shared_from_this());
    picker->setDelegate(
        [weak](BookMarkTreeViewController&, const std::shared_ptr<BookmarkComposite>& folder) {
            if (auto me = weak.lock()) me->didSelectParentGroup(folder);
        });
    picker->setPopover(_popover.lock());
    if (auto p = popover()) p->setPopoverContentSize(kPopoverSize);
    if (auto nav = navigationController()) nav->pushViewController(picker, true);
}

void BookMarkAddUrlViewControllerForPopover::didSelectParentGroup(
    const std::shared_ptr<BookmarkComposite>& folder) {
    _parentBookMark = folder;
    auto ip = platform::IndexPath::indexPathForRow(0, 1);
    // The visible cell is updated in place. If the table has no such cell now, nothing is lost,
    // because the next one is filled from _parentBookMark, set above.
    if (auto cell = tableView()->cellForRowAtIndexPath(ip))
        cell->textLabel()->setText(folder ? folder->title() : localized("KLCommonMsg_Fav"));
    tableView()->deselectRowAtIndexPath(ip, true);
    if (auto p = popover()) p->setPopoverContentSize(kPopoverSize);
}

void BookMarkAddUrlViewControllerForPopover::textFieldDidValueChanged() {
    bool enable = !trimmed(_titleField->text()).empty() && !trimmed(_urlLable->text()).empty();
    // _saveEnabled mirrors the last state given to the button and starts as true, so the button is
    // touched only when the answer flips. Erasing the title "News" turns true to false once;
    // typing blanks after that returns here.
    if (enable == _saveEnabled) return;
    _saveEnabled = enable;
    if (auto save = saveButton()) save->setEnabled(enable);
}

void BookMarkAddUrlViewControllerForPopover::closeDialog() {
    if (auto p = popover()) p->dismissPopoverAnimated(false);
    // With the reference dropped, popover() gives null, so a later close does not dismiss it a
    // second time.
    _popover.reset();
    if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}

// Cancel and rotation both end here. The boxes are not read, so edits are dropped, and unlike
// closeDialog the navigation stack is left as it is.
void BookMarkAddUrlViewControllerForPopover::backAction() {
    if (auto p = popover()) p->dismissPopoverAnimated(false);
    _popover.reset();
}

void BookMarkAddUrlViewControllerForPopover::saveButtonPressed() {
    // Before viewDidLoad there are no boxes, and the values given to initWithTitle are used
    // instead.
    std::string title = trimmed(_titleField ? _titleField->text() : _webTitle);
    std::string url = trimmed(_urlLable ? _urlLable->text() : _webUrl);
    // A blank address box falls back to the address the form was opened with: " News " with a
    // blank box is stored as "News" with _webUrl. The title has no such fallback and is refused
    // below.
    if (url.empty()) url = _webUrl;
    if (title.empty()) {
        if (auto window = platform::Application::sharedApplication()->keyWindow())
            UIWindowMessage::showMessage(*window, localized("KLCommonMsg_Title_NotEmpty"), 2, 0.3);
        return;
    }
    // The lookup takes the chosen folder, so it has to run at save time, after the user's last
    // folder choice, and before anything is created.
    if (BookmarkManager::findBookmarkWithTitle(title, _parentBookMark,
                                               BookmarkManager::ClassType::AbstractBookmark)) {
        std::weak_ptr<platform::AlertViewDelegate> me =
            std::static_pointer_cast<BookMarkAddUrlViewControllerForPopover>(shared_from_this());
        // _alert holds the alert while it is shown, and alertViewClickedButtonAtIndex releases it.
        // The delegate is weak, so the two do not keep each other alive.
        _alert = platform::AlertView::create(localized("KLCommonMsg_Add_Current"),
                                             localized("KLCommonMsg_Cover_SameName_WEB"), me,
                                             localized("KLCommonMsg_OK"));
        _alert->show();
        return;
    }
    BookmarkManager::createBookmarkForTitle(title, url, _parentBookMark);
    closeDialog();
}

void BookMarkAddUrlViewControllerForPopover::alertViewClickedButtonAtIndex(platform::AlertView&,
                                                                           long buttonIndex) {
    platform::log::debug("buttonIndex = {}", buttonIndex);
    _alert.reset();
    // Index 0 is the one button the alert was given, so answering it ends the dialog without a
    // bookmark being created.
    if (buttonIndex == 0) closeDialog();
}

}  // namespace browser

/*
 * Shows a two-row form for a bookmark and passes the outcome to a delegate. The name and address
 * given through setName fill the rows; on saving, the title is read back from the first row's text
 * field, while the address comes from the stored value. The pad and phone branches build different
 * buttons but lead to the same saveBookmark and cancel.
 */
#include "vexo/browser/VXAddBookmarkViewController.h"

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "vexo/browser/VXWebBookmarkModel.h"
#include "vexo/foundation/VXDevice.h"
#include "vexo/foundation/VXText.h"

namespace vexo {

std::shared_ptr<VXLabelTextFieldCell> VXLabelTextFieldCell::create(const std::string& reuseIdentifier) {
    return makeWithStyle<VXLabelTextFieldCell>(platform::TableViewCellStyle::Default, reuseIdentifier);
}

void VXLabelTextFieldCell::initWithStyle(platform::TableViewCellStyle style,
                                         const std::string& reuseIdentifier) {
    VXTableViewCell::initWithStyle(style, reuseIdentifier);
    _label = platform::Label::create();
    _textField = platform::TextField::create();
    _textField->setClearButtonMode(platform::TextFieldViewMode::WhileEditing);
    _textField->setContentVerticalAlignment(platform::ContentVerticalAlignment::Center);
    contentView()->addSubview(_label);
    contentView()->addSubview(_textField);
}

void VXLabelTextFieldCell::layoutSubviews() {
    VXTableViewCell::layoutSubviews();
    const platform::Rect bounds = contentView()->bounds();
    // Label and field share one frame, so a row may show only one of them at a time; the
    // controller empties the label or hides the field to ensure this.
    _label->setFrame({10, 0, bounds.width() - 20, bounds.height()});
    _textField->setFrame({10, 0, bounds.width() - 20, bounds.height()});
}

// The values are set before the screen is handed out, so they are in place when its table first
// asks for cells.
std::shared_ptr<VXAddBookmarkViewController> VXAddBookmarkViewController::createWithName(
    const std::optional<std::string>& name, const std::optional<std::string>& url) {
    auto screen = create();
    screen->setName(name, url);
    return screen;
}

void VXAddBookmarkViewController::setName(const std::optional<std::string>& name,
                                          const std::optional<std::string>& url) {
    _name = name;
    _url = url;
}

void VXAddBookmarkViewController::loadView() {
    VXTableViewController::loadView();
    // Rows are not selectable, since the form is used only through its text field and buttons.
    tableView()->setAllowsSelection(false);
}

void VXAddBookmarkViewController::viewDidLoad() {
    setTitle(VXText::localString("AddBookmark"));
    setContentSizeForViewInPopover({360, 120});
    // The buttons belong to the screen and keep these callbacks, so a strong reference to it would
    // form a cycle. The helper yields null once the screen is gone, and a late tap then does
    // nothing.
    std::weak_ptr<platform::Responder> weak = shared_from_this();
    auto self = [weak] { return std::static_pointer_cast<VXAddBookmarkViewController>(weak.lock()); };
    if (VXIsPad()) {
        navigationItem()->setRightBarButtonItem(platform::BarButtonItem::create(
            VXText::save(), platform::BarButtonItemStyle::Bordered, [self](platform::BarButtonItem&) {
                if (auto s = self()) s->saveBookmark();
            }));
        navigationItem()->setLeftBarButtonItem(platform::BarButtonItem::create(
            VXText::cancel(), platform::BarButtonItemStyle::Bordered, [self](platform::BarButtonItem&) {
                if (auto s = self()) s->cancel();
            }));
    } else {
        setRightButtonWithTitle(VXText::save(), this, [self](platform::Control&, platform::Event*) {
            if (auto s = self()) s->saveBookmark();
        });
        setLeftButtonWithTitle(VXText::cancel(), this, [self](platform::Control&, platform::Event*) {
            if (auto s = self()) s->cancel();
        });
    }
}

void VXAddBookmarkViewController::viewDidAppear(bool animated) {
    VXTableViewController::viewDidAppear(animated);
    // Refills the rows from _name and _url, so values set after the table was first loaded appear.
    // Typed text is not copied back into _name; it lives in the cell until saving.
    tableView()->reloadData();
}

std::shared_ptr<platform::TableViewCell> VXAddBookmarkViewController::tableViewCellForRowAtIndexPath(
    platform::TableView& tableView, const platform::IndexPath& ip) {
    auto cell =
        std::dynamic_pointer_cast<VXLabelTextFieldCell>(tableView.dequeueReusableCellWithIdentifier("Cell"));
    if (!cell) cell = VXLabelTextFieldCell::create("Cell");
    // Both rows share one reuse identifier, so a cell may come back from the other row. Each
    // branch therefore sets the label's text and the field's hidden state again.
    if (ip.row == 0) {
        cell->label()->setText({});
        cell->textField()->setHidden(false);
        cell->textField()->setText(_name.value_or(std::string()));
    } else {
        cell->label()->setText(_url.value_or(std::string()));
        cell->textField()->setHidden(true);
    }
    return cell;
}

void VXAddBookmarkViewController::saveBookmark() {
    auto cell = std::dynamic_pointer_cast<VXLabelTextFieldCell>(
        tableView()->cellForRowAtIndexPath(platform::IndexPath::indexPathForRow(0, 0)));
    // The typed title exists only in the first row's cell, so without that cell nothing is stored
    // and the delegate is not told.
    if (!cell) return;
    VXWebBookmarkModel model;
    const int result = model.addItemWithUrl(_url, cell->textField()->text());
    // Only a result of 1 counts as success; any other value reaches the delegate as false. The
    // delegate is held weakly, so the bookmark is added even when there is nobody left to tell.
    if (auto d = addDelegate()) d->addBookmarkViewControllerSaveSuccess(result == 1);
}

void VXAddBookmarkViewController::cancel() {
    // Nothing needs undoing here, because edits stay in the text field until saveBookmark runs.
    if (auto d = addDelegate()) d->addBookmarkViewControllerDidCancel();
}

}  // namespace vexo

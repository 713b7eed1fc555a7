/*
 * Drives two edit screens, one for a single bookmark and one for a folder, on a shared base that
 * builds the navigation buttons, the title field and the folder button. Each viewDidLoad calls
 * buildScreen first, since it creates the controls that the rest of the method fills. Typing flows
 * from a text notification into textFieldDidValueChanged, which sets the state of Done. The folder
 * button pushes a tree picker, and its choice waits in _parentBookMark until saving. Only
 * saveButtonPressed writes to BookmarkManager; the back button leaves the store as it was.
 */
#include "browser/leftpanel/bookmarks/BookMarkEditViewControllers.h"

#include "browser/bookmarks/BookmarkManager.h"
#include "browser/leftpanel/LMPluginLeftPanel.h"
#include "browser/leftpanel/LMPluginLeftPanelView.h"
#include "browser/leftpanel/bookmarks/BookMarkTreeViewController.h"
#include "browser/uikit/LMButton.h"
#include "platform/base/Log.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/base/AsciiText.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TextField.h"

namespace browser {

namespace {

std::string localized(const std::string& key) {
    return platform::Bundle::mainBundle()->localizedStringForKey(key);
}

std::string trimmed(const std::string& text) { return platform::trimmed(text, " \t\n\r\f\v"); }

// The left edge of 8 and the width of 281 match the folder button's frame, so the box drawn behind
// it lines up. If the image is not found, the view stays blank but keeps its place.
std::shared_ptr<platform::ImageView> inputBackground(double y) {
    auto view = platform::ImageView::create({8, y, 281, 38});
    if (auto image = platform::Image::imageNamed("LeftPanelResources.bundle/Images/bg_left_input_box.png"))
        view->setImage(image->stretchableImage(10, 0));
    return view;
}

}  // namespace

BookMarkEditScreen::~BookMarkEditScreen() {
    platform::NotificationCenter::defaultCenter()->removeObserversOwnedBy(this);
}

// Builds a field and its clear button as a pair, returning the field and handing the button back
// through the reference. Both go into _inputs, which clearButtonOf and willCloseLeftPanel depend
// on. shared_from_this needs a screen already owned by a shared_ptr, so this cannot be called from
// a constructor.
std::shared_ptr<platform::TextField> BookMarkEditScreen::makeField(double y,
                                                                   std::shared_ptr<platform::Button>& clear) {
    // The field leaves room at its right end for its clear button.
    auto field = platform::TextField::create({16, y, 241, 38});
    field->setFont(platform::Font::systemFontOfSize(16));
    field->setTextColor(platform::Color::blackColor());
    field->setTextAlignment(platform::TextAlignment::Left);
    field->setContentVerticalAlignment(platform::ContentVerticalAlignment::Center);
    field->setBorderStyle(platform::TextBorderStyle::None);
    std::weak_ptr<BookMarkEditScreen> weak = std::static_pointer_cast<BookMarkEditScreen>(shared_from_this());
    field->setDelegate(weak);
    // The observer listens to this field alone, and naming this as its owner lets the destructor
    // remove it.
    platform::NotificationCenter::defaultCenter()->addObserver(
        platform::TextFieldTextDidChangeNotification, field.get(),
        [weak](const platform::Notification&) {
            if (auto me = weak.lock()) me->textFieldDidValueChanged();
        },
        this);
    // Half the difference in height, (38 - 19) / 2 = 9.5, centres the button on the field. The
    // field ends at 16 + 241 = 257, so a button starting at 260 does not overlap it.
    clear = platform::Button::create({260, y + 9.5, 19, 19});
    clear->setImage(platform::Image::imageNamed("LeftPanelResources.bundle/Images/button_clear_input.png"),
                    platform::ControlStateNormal);
    // The button stays hidden until the editing callbacks below show it.
    clear->setHidden(true);
    clear->addTarget(
        this,
        [weak](platform::Control& sender, platform::Event*) {
            if (auto me = weak.lock()) me->clearText(static_cast<platform::Button&>(sender));
        },
        platform::ControlEventTouchUpInside);
    view()->addSubview(field);
    view()->addSubview(clear);
    _inputs.emplace_back(field, clear);
    return field;
}

// Fields are matched by address. One that makeField did not create gives null, and the callers
// then do nothing.
std::shared_ptr<platform::Button> BookMarkEditScreen::clearButtonOf(const platform::TextField& field) const {
    for (const auto& [input, clear] : _inputs)
        if (input.get() == &field) return clear;
    return nullptr;
}

// Showing the button here and hiding it when editing ends means that only the field being edited
// offers to be cleared.
void BookMarkEditScreen::textFieldDidBeginEditing(platform::TextField& field) {
    if (auto clear = clearButtonOf(field)) clear->setHidden(false);
}

void BookMarkEditScreen::textFieldDidEndEditing(platform::TextField& field) {
    if (auto clear = clearButtonOf(field)) clear->setHidden(true);
}

void BookMarkEditScreen::buildScreen(const std::string& titleKey, double folderButtonY) {
    LMPluginLeftPanelView::customNavigationBarForViewController(*this);
    navigationItem()->setHidesBackButton(true);
    std::weak_ptr<BookMarkEditScreen> weak = std::static_pointer_cast<BookMarkEditScreen>(shared_from_this());
    auto back = LMButton::CustomLMbuttonWithTitle(localized("KLCommonMsg_Back"), 0, {55, 37});
    back->addTarget(
        this,
        [weak](platform::Control&, platform::Event*) {
            if (auto me = weak.lock()) me->backAction();
        },
        platform::ControlEventTouchUpInside);
    navigationItem()->setLeftBarButtonItem(platform::BarButtonItem::create(back));
    _doneButton = LMButton::CustomLMbuttonWithTitle(localized("KLCommonMsg_Done"), 0, {55, 37});
    _doneButton->addTarget(
        this,
        [weak](platform::Control&, platform::Event*) {
            if (auto me = weak.lock()) me->saveButtonPressed();
        },
        platform::ControlEventTouchUpInside);
    navigationItem()->setRightBarButtonItem(platform::BarButtonItem::create(_doneButton));

    auto root = view();
    auto background = platform::ImageView::create(root->bounds());
    if (auto image = platform::Image::imageNamed("LeftPanelResources.bundle/Images/bg_left_tableview_bg.png"))
        background->setImage(image->stretchableImage(9, 12));
    background->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
    // Added first so that it lies beneath everything that follows. For the same reason the folder
    // box's background goes in before the button it frames.
    root->addSubview(background);
    _titleField = makeField(27, _clearTitle);
    _titleField->setPlaceholder(localized("KLCommonMsg_Title"));
    _favSelectionButton = platform::Button::create({8, folderButtonY, 281, 38});
    _favSelectionButton->setTitleColor(platform::Color::blackColor(), platform::ControlStateNormal);
    _favSelectionButton->setTitleColor(platform::Color::blackColor(), platform::ControlStateHighlighted);
    _favSelectionButton->addTarget(
        this,
        [weak](platform::Control&, platform::Event*) {
            if (auto me = weak.lock()) me->favSelectionButttonPressed();
        },
        platform::ControlEventTouchUpInside);
    root->addSubview(inputBackground(folderButtonY));
    root->addSubview(_favSelectionButton);
    showFolderTitle();

    // The text is looked up now and moved into the closure, so the closure does not depend on
    // titleKey, a reference that may be gone when it runs.
    setTitleWhenShown(*this, [text = localized(titleKey)] { return makeTitleLabel(text, 18); });
    // The null sender means the notice is accepted from any object, not from one particular panel.
    platform::NotificationCenter::defaultCenter()->addObserver(
        LeftPanelWillCloseNotification, nullptr,
        [weak](const platform::Notification&) {
            if (auto me = weak.lock()) me->willCloseLeftPanel();
        },
        this);
}

// Call this only after buildScreen has made the button. Both states get the title so that it does
// not change while the button is pressed.
void BookMarkEditScreen::showFolderTitle() {
    std::string title = _parentBookMark ? _parentBookMark->title() : localized("KLCommonMsg_Fav");
    _favSelectionButton->setTitle(title, platform::ControlStateNormal);
    _favSelectionButton->setTitle(title, platform::ControlStateHighlighted);
}

void BookMarkEditScreen::setDoneEnabled(bool enabled) {
    // The button is written to only on a real change, so ordinary keystrokes leave it alone.
    if (_doneButton->isEnabled() != enabled) _doneButton->setEnabled(enabled);
}

void BookMarkEditScreen::showAlert(const std::string& titleKey, const std::string& messageKey) {
    // The alert is owned by _alert and refers back weakly, so the alert and the screen do not keep
    // each other alive.
    std::weak_ptr<platform::AlertViewDelegate> me =
        std::static_pointer_cast<BookMarkEditScreen>(shared_from_this());
    _alert = platform::AlertView::create(localized(titleKey), localized(messageKey), me,
                                         localized("KLCommonMsg_OK"));
    _alert->show();
}

void BookMarkEditScreen::favSelectionButttonPressed() {
    auto picker =
        BookMarkTreeViewController::initWithSelected(_parentBookMark, ignoredFolder(), _bookMarkType);
    // A choice that arrives after this screen is gone is dropped by the failed lock().
    std::weak_ptr<BookMarkEditScreen> weak = std::static_pointer_cast<BookMarkEditScreen>(shared_from_this());
    picker->setDelegate(
        [weak](BookMarkTreeViewController&, const std::shared_ptr<BookmarkComposite>& folder) {
            if (auto me = weak.lock()) me->didSelectParentGroup(folder);
        });
    if (auto nav = navigationController()) nav->pushViewController(picker, true);
}

void BookMarkEditScreen::backAction() {
    if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}

// Takes the keyboard away from whichever field has it before the panel closes; the typed text is
// not saved here.
void BookMarkEditScreen::willCloseLeftPanel() {
    for (const auto& input : _inputs) input.first->resignFirstResponder();
}

// ---------------------------------------------------------------- one bookmark

void BookMarkAddItemViewController::viewDidLoad() {
    // Rows are 38 points high and 48 apart: title at 27, address at 75, folder button at 123.
    // buildScreen places the first and last, and the address field fills the gap.
    buildScreen("KLCommonMsg_Edit_Fav", 123);
    _doneButton->setTag(1);
    _urlField = makeField(75, _clearUrl);
    if (_currentBookMark) {
        _titleField->setText(_currentBookMark->title());
        _urlField->setText(_currentBookMark->url());
    }
    // The starting state comes from the stored bookmark, and textFieldDidValueChanged takes over
    // from the first edit. Without a bookmark Done starts disabled.
    _doneButton->setEnabled(_currentBookMark && !_currentBookMark->title().empty() &&
                            !_currentBookMark->url().empty());
}

void BookMarkAddItemViewController::textFieldDidValueChanged() {
    setDoneEnabled(!trimmed(_titleField->text()).empty() && !trimmed(_urlField->text()).empty());
}

void BookMarkAddItemViewController::clearText(platform::Button& sender) {
    // Any sender other than the address button is taken to be the title's, which holds because
    // this screen makes just those two.
    auto field = &sender == _clearUrl.get() ? _urlField : _titleField;
    field->setText("");
    // Posted by hand so that observers hear of the clearing as they would of typing; this screen's
    // own observer runs textFieldDidValueChanged in response.
    platform::NotificationCenter::defaultCenter()->postNotificationName(
        platform::TextFieldTextDidChangeNotification, field.get());
    // One empty field is enough to rule out saving, whatever the other one holds.
    setDoneEnabled(false);
}

// Return moves from the title to the address, and from the address it puts the keyboard away.
bool BookMarkAddItemViewController::textFieldShouldReturn(platform::TextField& field) {
    if (&field == _titleField.get())
        _urlField->becomeFirstResponder();
    else
        field.resignFirstResponder();
    return true;
}

void BookMarkAddItemViewController::didSelectParentGroup(const std::shared_ptr<BookmarkComposite>& folder) {
    _parentBookMark = folder;
    showFolderTitle();
}

void BookMarkAddItemViewController::saveButtonPressed() {
    std::string title = trimmed(_titleField->text());
    std::string url = trimmed(_urlField->text());
    // Title, address and folder must all match for the edit to count as unchanged, so picking
    // another folder alone is an edit. Folders are compared by identity, not by name.
    bool unchanged = _currentBookMark && title == _currentBookMark->title() &&
                     url == _currentBookMark->url() && _currentBookMark->parent() == _parentBookMark;
    if (!unchanged && !title.empty() && !url.empty() && _currentBookMark) {
        // The search may return the very bookmark being edited. Changing only the address of
        // "News" finds "News" itself, which is not a clash, so the edit goes through; a different
        // "News" in the chosen folder brings up the alert.
        auto same = BookmarkManager::findBookmarkWithTitle(title, _parentBookMark,
                                                           BookmarkManager::ClassType::AbstractBookmark);
        // Another bookmark of that title in the folder: the manager would refuse, so the edit stays open.
        if (same && same != _currentBookMark) {
            showAlert("KLCommonMsg_Edit_Fav", "KLCommonMsg_Cover_SameName_WEB");
            return;
        }
        BookmarkManager::modifyBookmark(_currentBookMark, title, url, _parentBookMark);
    }
    // Also reached when nothing changed or a field is blank; the screen then closes with the store
    // untouched.
    backAction();
}

// ---------------------------------------------------------------- one folder

void BookMarkEditDicViewController::viewDidLoad() {
    // There is no address row here: the title field ends at 27 + 38 = 65 and the folder button
    // follows at 89.
    buildScreen(_isEditState ? "KLCommonMsg_Edit_Finder" : "KLCommonMsg_Add_Finder", 89);
    // Index 1 puts the box above the full-size background and below the title field, both already
    // added by buildScreen. Appended at the end, it would cover the field.
    view()->insertSubview(inputBackground(27), 1);
    if (_isEditState && _currentBookMark) _titleField->setText(_currentBookMark->title());
    // Without a _currentBookMark, Done starts disabled and is enabled by the first title that is
    // more than blanks.
    _doneButton->setEnabled(_currentBookMark && !_currentBookMark->title().empty());
}

void BookMarkEditDicViewController::textFieldDidValueChanged() {
    platform::log::debug("TextField = {}", _titleField->text());
    setDoneEnabled(!trimmed(_titleField->text()).empty());
}

void BookMarkEditDicViewController::clearText(platform::Button&) { _titleField->setText(""); }

bool BookMarkEditDicViewController::textFieldShouldReturn(platform::TextField& field) {
    field.resignFirstResponder();
    return true;
}

void BookMarkEditDicViewController::didSelectParentGroup(const std::shared_ptr<BookmarkComposite>& folder) {
    // The chosen folder is compared by identity: another folder of the same name is a real choice.
    if (folder == _parentBookMark) return;
    _parentBookMark = folder;
    showFolderTitle();
}

void BookMarkEditDicViewController::saveButtonPressed() {
    std::string title = trimmed(_titleField->text());
    // A blank title acts like the back button: no folder is created or renamed.
    if (title.empty()) {
        backAction();
        return;
    }
    // This search asks for BookmarkComposite entries, where the bookmark screen asks for
    // AbstractBookmark.
    auto found = BookmarkManager::findBookmarkWithTitle(title, _parentBookMark,
                                                        BookmarkManager::ClassType::BookmarkComposite);
    if (_isEditState) {
        // The folder being edited may itself be the match when its title and parent are unchanged,
        // and then there is nothing to write. Any match skips the change, and the screen closes
        // without an alert.
        if (!found && _currentBookMark)
            BookmarkManager::modifyBookmarkComposite(_currentBookMark, title, _parentBookMark);
        backAction();
        return;
    }
    // Creating is stricter than editing: a match keeps the screen open with the typed title in
    // place, so another can be entered.
    if (found) {
        showAlert("KLCommonMsg_Add_Finder", "KLCommonMsg_Cover_SameName");
        return;
    }
    BookmarkManager::createBookmarkCompositeForTitle(title, _parentBookMark);
    backAction();
}

}  // namespace browser

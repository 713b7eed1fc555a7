// The edit screens and the folder picker: Done after trimming, the duplicate-folder alert, the same-name
// alert that keeps an edit open, a move to another folder, the folder compared by identity, the return key,
// the clear buttons, the panel's closing ending the editing, and the picker leaving out the edited folder's
// sub-tree.
#include <gtest/gtest.h>

#include "browser/bookmarks/BookmarkManager.h"
#include "browser/leftpanel/LMPluginLeftPanel.h"
#include "browser/leftpanel/bookmarks/BookMarkEditViewControllers.h"
#include "browser/leftpanel/bookmarks/BookMarkTreeViewController.h"
#include "browser/uikit/LMButton.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "tests/browser/bookmarks/BookmarkTestSupport.h"

using namespace browser;

namespace {

// Builds a small tree for each test: local holds Work and Other, and Work holds Inner, Page and
// Taken. Counts and row orders in the tests depend on this shape and on the order of creation.
class BookmarkEditScreensTest : public bookmarktest::BookmarkTest {
protected:
    void SetUp() override {
        BookmarkTest::SetUp();
        local = BookmarkManager::localBookmarks();
        work = BookmarkManager::createBookmarkCompositeForTitle("Work", local);
        inner = BookmarkManager::createBookmarkCompositeForTitle("Inner", work);
        other = BookmarkManager::createBookmarkCompositeForTitle("Other", local);
        page = BookmarkManager::createBookmarkForTitle("Page", "http://127.0.0.1:9/page", work);
        // No pointer is kept, since the tests need this bookmark just for its title, which clashes
        // with an edit of Page.
        BookmarkManager::createBookmarkForTitle("Taken", "http://127.0.0.1:9/taken", work);
        root = platform::ViewController::make<platform::ViewController>();
        // With a plain root screen at the bottom of the stack, a test can tell that an edit screen
        // has closed by finding root on top again.
        nav = platform::NavigationController::create(root);
        window = platform::Window::create({0, 0, 768, 1024});
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
    }
    // Parent, current item and edit state are set before this call, because building the view
    // fills the fields from them. The push is not animated, so the stack can be checked at once.
    template <class T>
    void show(const std::shared_ptr<T>& screen) {
        nav->pushViewController(screen, false);
        screen->view();
    }
    // Setting the text is followed by a change notification posted by hand, as typing would cause.
    // The field is passed as its object, so a listener can tell which field changed; the checks on
    // Done rely on this.
    void type(platform::TextField& field, const std::string& text) {
        field.setText(text);
        platform::NotificationCenter::defaultCenter()->postNotificationName(
            platform::TextFieldTextDidChangeNotification, &field);
    }
    std::shared_ptr<BookmarkComposite> local, work, inner, other;
    std::shared_ptr<AbstractBookmark> page;
    std::shared_ptr<platform::ViewController> root;
    std::shared_ptr<platform::NavigationController> nav;
    std::shared_ptr<platform::Window> window;
};

// Titles are compared after trimming, so "  Taken " clashes with Taken in the same folder. The
// alert leaves both the screen and the stored title as they were, and the same screen can then be
// saved with other values.
TEST_F(BookmarkEditScreensTest, AnEditToATakenTitleShowsTheAlertAndKeepsTheScreen) {
    auto screen = BookMarkAddItemViewController::create();
    screen->setParentBookMark(work);
    screen->setCurrentBookMark(page);
    screen->setIsEditState(true);
    show(screen);
    EXPECT_EQ(screen->titleField()->text(), "Page");
    type(*screen->titleField(), "  Taken ");
    screen->saveButtonPressed();
    ASSERT_TRUE(screen->alert());
    EXPECT_EQ(nav->viewControllers().back(), screen);
    EXPECT_EQ(page->title(), "Page");
    // Its own title with a new address is stored, trimmed, and the screen closes.
    type(*screen->titleField(), " Page ");
    // The title typed just before trims to Page, the bookmark's present title. The clash check
    // must not count the edited bookmark against itself, or a change of address alone could never
    // be saved.
    type(*screen->urlField(), " http://127.0.0.1:9/new ");
    screen->saveButtonPressed();
    EXPECT_EQ(page->url(), "http://127.0.0.1:9/new");
    EXPECT_EQ(nav->viewControllers().back(), root);
    // Emptying a box disables Done.
    auto again = BookMarkAddItemViewController::create();
    again->setParentBookMark(work);
    again->setCurrentBookMark(page);
    show(again);
    EXPECT_TRUE(again->doneButton()->isEnabled());
    // Three spaces count as empty, so the text is judged after trimming here too.
    type(*again->urlField(), "   ");
    EXPECT_FALSE(again->doneButton()->isEnabled());
}

// Title and address stay as they are, so a save that looked for changes in the fields alone would
// skip the move. The folder has to count as a change as well.
TEST_F(BookmarkEditScreensTest, MovingABookmarkUnchangedToAnotherFolderStoresIt) {
    auto screen = BookMarkAddItemViewController::create();
    screen->setParentBookMark(work);
    screen->setCurrentBookMark(page);
    screen->setIsEditState(true);
    show(screen);
    // Calls the method that takes the picker's choice directly, without opening the picker. The
    // button's caption follows at once, while the bookmark is moved on saving.
    screen->didSelectParentGroup(other);
    EXPECT_EQ(screen->favSelectionButton()->titleForState(platform::ControlStateNormal), "Other");
    screen->saveButtonPressed();
    drain();
    EXPECT_EQ(page->parent(), other);
    ASSERT_EQ(other->children().size(), 1u);
    // The pointers are compared, so the bookmark itself must have moved; a copy with equal title
    // and address would fail.
    EXPECT_EQ(other->children()[0], page);
    EXPECT_EQ(nav->viewControllers().back(), root);
}

// Walks the editing focus through the two fields and checks after each step which field is edited,
// which clear button shows and whether Done is enabled.
TEST_F(BookmarkEditScreensTest, ReturnClearAndThePanelClosingWorkTheFields) {
    auto bookmark = BookMarkAddItemViewController::create();
    bookmark->setParentBookMark(work);
    bookmark->setCurrentBookMark(page);
    show(bookmark);
    auto title = bookmark->titleField();
    auto url = bookmark->urlField();
    EXPECT_EQ(bookmark->doneButton()->tag(), 1);
    // Clear buttons show only while their field is edited; return in the title moves on to the address.
    EXPECT_TRUE(bookmark->clearTitle()->isHidden());
    EXPECT_TRUE(bookmark->clearUrl()->isHidden());
    ASSERT_TRUE(title->becomeFirstResponder());
    EXPECT_FALSE(bookmark->clearTitle()->isHidden());
    // One press has two effects: the title stops editing and the address starts, and the clear
    // buttons swap with them.
    EXPECT_TRUE(title->returnKey());
    EXPECT_FALSE(title->isEditing());
    EXPECT_TRUE(url->isEditing());
    EXPECT_TRUE(bookmark->clearTitle()->isHidden());
    EXPECT_FALSE(bookmark->clearUrl()->isHidden());
    // Clearing the address empties it and disables Done; return there ends the editing.
    EXPECT_TRUE(bookmark->doneButton()->isEnabled());
    // Clearing must update Done without the notification that type() posts, and it must leave the
    // title alone.
    bookmark->clearUrl()->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
    EXPECT_EQ(url->text(), "");
    EXPECT_EQ(title->text(), "Page");
    EXPECT_FALSE(bookmark->doneButton()->isEnabled());
    EXPECT_TRUE(url->returnKey());
    EXPECT_FALSE(url->isEditing());
    EXPECT_TRUE(bookmark->clearUrl()->isHidden());
    // The panel's closing ends the editing of whichever field has it.
    ASSERT_TRUE(url->becomeFirstResponder());
    // The notification carries no object and no field is named, so the screen itself has to end
    // the editing.
    platform::NotificationCenter::defaultCenter()->postNotificationName(LeftPanelWillCloseNotification);
    EXPECT_FALSE(url->isEditing());

    // The folder screen: return ends the editing, and clearing keeps Done as it was.
    auto folder = BookMarkEditDicViewController::create();
    folder->setParentBookMark(work);
    folder->setCurrentBookMark(inner);
    folder->setIsEditState(true);
    // This screen is pushed on top of the bookmark screen, which stays in the stack below it.
    show(folder);
    EXPECT_EQ(folder->doneButton()->tag(), 0);
    ASSERT_TRUE(folder->titleField()->becomeFirstResponder());
    EXPECT_TRUE(folder->doneButton()->isEnabled());
    folder->clearTitle()->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
    EXPECT_EQ(folder->titleField()->text(), "");
    // Unlike the bookmark screen, where an emptied address disables Done, this one leaves it
    // enabled. An empty title can therefore reach the save, which has to refuse it.
    EXPECT_TRUE(folder->doneButton()->isEnabled());
    EXPECT_TRUE(folder->titleField()->returnKey());
    EXPECT_FALSE(folder->titleField()->isEditing());
    EXPECT_TRUE(folder->clearTitle()->isHidden());
    // Done with the emptied title stores nothing.
    folder->saveButtonPressed();
    EXPECT_EQ(inner->title(), "Inner");
}

// Covers both ways to a name clash in one folder. Adding shows an alert and leaves the screen open
// for another try, while renaming closes the screen without a change.
TEST_F(BookmarkEditScreensTest, AddingAFolderOfAnExistingNameShowsTheAlert) {
    auto screen = BookMarkEditDicViewController::create();
    screen->setParentBookMark(local);
    // No current folder is set, so this adds a new one: the title starts empty and Done is
    // disabled until something is typed.
    show(screen);
    EXPECT_FALSE(screen->doneButton()->isEnabled());
    type(*screen->titleField(), " Work ");
    EXPECT_TRUE(screen->doneButton()->isEnabled());
    screen->saveButtonPressed();
    ASSERT_TRUE(screen->alert());
    EXPECT_EQ(nav->viewControllers().back(), screen);
    // Still just Work and Other, so the refused save added nothing. The retry under the name New
    // brings the count to three, with the new folder last.
    EXPECT_EQ(local->children().size(), 2u);
    type(*screen->titleField(), "New");
    screen->saveButtonPressed();
    EXPECT_EQ(local->children().size(), 3u);
    EXPECT_EQ(local->children().back()->title(), "New");
    EXPECT_EQ(nav->viewControllers().back(), root);

    // Renaming a folder to a name its parent already holds stores nothing and closes the screen.
    auto edit = BookMarkEditDicViewController::create();
    edit->setParentBookMark(local);
    // Other is a sibling of Work, so the new title typed below clashes within the same parent.
    edit->setCurrentBookMark(other);
    edit->setIsEditState(true);
    show(edit);
    type(*edit->titleField(), "Work");
    edit->saveButtonPressed();
    EXPECT_EQ(other->title(), "Other");
    EXPECT_EQ(nav->viewControllers().back(), root);
}

// Inner moves from one folder named Work to another of the same name. If the choice were compared
// by title, the two would look alike and the move would be dropped as no change.
TEST_F(BookmarkEditScreensTest, TheChosenFolderIsKnownByIdentity) {
    auto twin = BookmarkManager::createBookmarkCompositeForTitle("Work", other);  // same name, other folder
    auto screen = BookMarkEditDicViewController::create();
    screen->setParentBookMark(work);
    screen->setCurrentBookMark(inner);
    screen->setIsEditState(true);
    show(screen);
    screen->didSelectParentGroup(twin);
    EXPECT_EQ(screen->parentBookMark(), twin);
    screen->saveButtonPressed();
    EXPECT_EQ(inner->parent(), twin);
}

TEST_F(BookmarkEditScreensTest, ThePickerLeavesOutTheEditedFolderAndBelow) {
    // Turns each row into its level followed by the folder's title, so one comparison checks
    // order, depth and content. Inner, two levels below the root row, becomes "2Inner"; a row
    // without a folder becomes "root".
    auto titles = [](const BookMarkTreeViewController& p) {
        std::vector<std::string> out;
        for (const auto& row : p.groupBookMarks())
            out.push_back(row.folder ? std::to_string(row.level) + row.folder->title() : "root");
        return out;
    };
    auto all = BookMarkTreeViewController::initWithSelected(work, nullptr, 0);
    all->view();
    // A folder is followed by its own sub-folders before its next sibling, so Inner comes between
    // Work and Other. The bookmarks Page and Taken get no row.
    EXPECT_EQ(titles(*all), (std::vector<std::string>{"root", "1Work", "2Inner", "1Other"}));
    // The second argument is the folder being edited; null above leaves nothing out. Here Work
    // goes and takes Inner with it, since a folder moved into itself or below would cut its branch
    // off from the tree.
    auto pruned = BookMarkTreeViewController::initWithSelected(work, work, 0);
    pruned->view();
    EXPECT_EQ(titles(*pruned), (std::vector<std::string>{"root", "1Other"}));
    // The check mark sits on the selected folder's row only.
    auto& table = *all->tableView();
    // Asks the controller for the cell directly, so no drawing or scrolling is needed. Rows count
    // as in the first list: 0 is root, 1 is Work, the selected folder, and 2 is Inner.
    auto checked = [&](long row) {
        return all->tableViewCellForRowAtIndexPath(table, platform::IndexPath::indexPathForRow(row, 0))
                   ->accessoryType() == platform::TableViewCellAccessoryType::Checkmark;
    };
    EXPECT_FALSE(checked(0));
    EXPECT_TRUE(checked(1));
    EXPECT_FALSE(checked(2));
}

}  // namespace

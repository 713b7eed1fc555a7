// The edit screens and the folder picker: Done after trimming, the duplicate-folder alert, the same-name
// alert that keeps an edit open, the folder compared by identity and the picker leaving out the edited
// folder's sub-tree.
#include <gtest/gtest.h>

#include "browser/bookmarks/BookmarkManager.h"
#include "browser/leftpanel/bookmarks/BookMarkEditViewControllers.h"
#include "browser/leftpanel/bookmarks/BookMarkTreeViewController.h"
#include "browser/uikit/LMButton.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TextField.h"
#include "tests/browser/bookmarks/BookmarkTestSupport.h"

using namespace browser;

namespace {

class BookmarkEditScreensTest : public bookmarktest::BookmarkTest {
protected:
    void SetUp() override {
        BookmarkTest::SetUp();
        local = BookmarkManager::localBookmarks();
        work = BookmarkManager::createBookmarkCompositeForTitle("Work", local);
        inner = BookmarkManager::createBookmarkCompositeForTitle("Inner", work);
        other = BookmarkManager::createBookmarkCompositeForTitle("Other", local);
        page = BookmarkManager::createBookmarkForTitle("Page", "http://127.0.0.1:9/page", work);
        BookmarkManager::createBookmarkForTitle("Taken", "http://127.0.0.1:9/taken", work);
        root = platform::ViewController::make<platform::ViewController>();
        nav = platform::NavigationController::create(root);
    }
    template <class T>
    void show(const std::shared_ptr<T>& screen) {
        nav->pushViewController(screen, false);
        screen->view();
    }
    void type(platform::TextField& field, const std::string& text) {
        field.setText(text);
        platform::NotificationCenter::defaultCenter()->postNotificationName(
            platform::TextFieldTextDidChangeNotification, &field);
    }
    std::shared_ptr<BookmarkComposite> local, work, inner, other;
    std::shared_ptr<AbstractBookmark> page;
    std::shared_ptr<platform::ViewController> root;
    std::shared_ptr<platform::NavigationController> nav;
};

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
    type(*again->urlField(), "   ");
    EXPECT_FALSE(again->doneButton()->isEnabled());
}

TEST_F(BookmarkEditScreensTest, AddingAFolderOfAnExistingNameShowsTheAlert) {
    auto screen = BookMarkEditDicViewController::create();
    screen->setParentBookMark(local);
    show(screen);
    EXPECT_FALSE(screen->doneButton()->isEnabled());
    type(*screen->titleField(), " Work ");
    EXPECT_TRUE(screen->doneButton()->isEnabled());
    screen->saveButtonPressed();
    ASSERT_TRUE(screen->alert());
    EXPECT_EQ(nav->viewControllers().back(), screen);
    EXPECT_EQ(local->children().size(), 2u);
    type(*screen->titleField(), "New");
    screen->saveButtonPressed();
    EXPECT_EQ(local->children().size(), 3u);
    EXPECT_EQ(local->children().back()->title(), "New");
    EXPECT_EQ(nav->viewControllers().back(), root);
}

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
    auto titles = [](const BookMarkTreeViewController& p) {
        std::vector<std::string> out;
        for (const auto& row : p.groupBookMarks())
            out.push_back(row.folder ? std::to_string(row.level) + row.folder->title() : "root");
        return out;
    };
    auto all = BookMarkTreeViewController::initWithSelected(work, nullptr, 0);
    all->view();
    EXPECT_EQ(titles(*all), (std::vector<std::string>{"root", "1Work", "2Inner", "1Other"}));
    auto pruned = BookMarkTreeViewController::initWithSelected(work, work, 0);
    pruned->view();
    EXPECT_EQ(titles(*pruned), (std::vector<std::string>{"root", "1Other"}));
    // The check mark sits on the selected folder's row only.
    auto& table = *all->tableView();
    auto checked = [&](long row) {
        return all->tableViewCellForRowAtIndexPath(table, platform::IndexPath::indexPathForRow(row, 0))
                   ->accessoryType() == platform::TableViewCellAccessoryType::Checkmark;
    };
    EXPECT_FALSE(checked(0));
    EXPECT_TRUE(checked(1));
    EXPECT_FALSE(checked(2));
}

}  // namespace

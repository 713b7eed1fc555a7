// The add-bookmark form and the bookmark list driven by touches: saving twice, the list order after an
// add, opening before counting, swipe delete, editing and clearing, with the buttons of both devices.
#include <gtest/gtest.h>

#include "platform/ui/ActionSheet.h"
#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"
#include "tests/vexo/browser/ScreenFixture.h"
#include "vexo/browser/VXAddBookmarkViewController.h"
#include "vexo/browser/VXWebBookmarkViewController.h"
#include "vexo/foundation/VXText.h"

using namespace vexo;

namespace {

// Keeps the form's answers in the order they arrive. A single flag would hold just the last one,
// while the test has to see a yes followed by a no.
struct AddDelegate : VXAddBookmarkViewControllerDelegate {
    std::vector<bool> results;
    int cancels = 0;
    void addBookmarkViewControllerSaveSuccess(bool success) override { results.push_back(success); }
    void addBookmarkViewControllerDidCancel() override { ++cancels; }
};

// Stands in for the screen that opens the chosen address. Besides the address it notes what the
// store holds at the moment of the call, which shows whether counting happens before or after the
// delegate is told.
struct ListDelegate : VXWebBookmarkViewControllerDelegate {
    std::vector<std::string> urls;
    std::vector<long> countsSeen;  // the stored count of the chosen bookmark when the delegate heard of it
    void didSelectUrl(const std::string& url) override {
        urls.push_back(url);
        // A model reads the stored bookmarks when it is created, so building one inside the
        // callback shows the database as it is right now. For a bookmark stored with 2 it yields 2
        // if the callback comes before the counting and 3 if it comes after.
        VXWebBookmarkModel model;
        for (const auto& item : model.bookmarks())
            if (item->url() == url) countsSeen.push_back(item->clickTimes());
    }
};

class BookmarkScreensTest : public BrowserScreenTest {
protected:
    // Saves the item directly, so it keeps the given count; addItemWithUrl would give it one more
    // than the largest. The function returns void because ASSERT_TRUE needs that, and a failed
    // save leaves this helper but not the test that called it.
    static void store(const char* name, const char* url, int count) {
        ASSERT_TRUE(VXBookmarkItem::bookmarkItemWithName(std::string(name), std::string(url), count)->save());
    }
};

}  // namespace

TEST_F(BookmarkScreensTest, SavingTheSamePageTwiceAnswersYesThenNo) {
    // Both devices share one test body and one database, so each round has to put the store into a
    // known state itself.
    for (bool pad : {true, false}) {
        SCOPED_TRACE(pad ? "tablet" : "phone");
        pad ? usePad() : usePhone();
        // The page saved in the tablet round is still stored when the phone round begins. Without
        // this the first save there would find the same address and answer no.
        VXWebBookmarkModel().removeAllItems();
        auto form = VXAddBookmarkViewController::createWithName("Page title", "http://page.example/");
        auto delegate = std::make_shared<AddDelegate>();
        form->setAddDelegate(delegate);
        show(form);
        // The extra parentheses keep the comma inside the braces from being read as a separator
        // between macro arguments.
        EXPECT_EQ(form->contentSizeForViewInPopover(), (platform::Size{360, 120}));
        auto cell = std::dynamic_pointer_cast<VXLabelTextFieldCell>(
            form->tableView()->cellForRowAtIndexPath(platform::IndexPath::indexPathForRow(0, 0)));
        // Stops before the cell is used if the row holds another kind of cell, since the cast then
        // gives null.
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->textField()->text(), "Page title");
        auto addressCell = std::dynamic_pointer_cast<VXLabelTextFieldCell>(
            form->tableView()->cellForRowAtIndexPath(platform::IndexPath::indexPathForRow(1, 0)));
        // The name sits in a text field and can be edited, while the address is read from the
        // cell's label.
        EXPECT_EQ(addressCell->label()->text(), "http://page.example/");
        // The name is changed before the first save, so the stored name shows that the save takes
        // the field's text and not the name the form was created with.
        cell->textField()->setText("Edited");
        tapItem(form->navigationItem()->rightBarButtonItem());
        // The form is still open after the first save. The address is now stored, so this second
        // save is the one answered with no.
        tapItem(form->navigationItem()->rightBarButtonItem());
        tapItem(form->navigationItem()->leftBarButtonItem());
        EXPECT_EQ(delegate->results, (std::vector<bool>{true, false}));
        EXPECT_EQ(delegate->cancels, 1);
        EXPECT_EQ(form->navigationController(), navigation) << "the form does not close itself";
        // A new model reads the store rather than anything the form holds. One entry named Edited
        // means that the refused save added nothing.
        VXWebBookmarkModel model;
        ASSERT_EQ(model.bookmarks().size(), 1u);
        EXPECT_EQ(model.itemNameWithIndex(0), "Edited");
    }
}

TEST_F(BookmarkScreensTest, ListShowsNewBookmarksFirstAndCountsAfterTellingTheDelegate) {
    usePad();
    // The counts 5 and 2 fix the starting order: Often in row 0, Rare in row 1.
    store("Often", "http://often.example/", 5);
    store("Rare", "http://rare.example/", 2);
    auto list = VXWebBookmarkViewController::create();
    auto delegate = std::make_shared<ListDelegate>();
    list->setDelegate(delegate);
    show(list);
    auto table = list->tableView();
    EXPECT_EQ(rowText(*table, 0), "Often");
    ASSERT_EQ(table->numberOfRowsInSection(0), 2);

    // Added while the list exists: first at the next appearance.
    ASSERT_EQ(VXWebBookmarkModel().addItemWithUrl("http://new.example/", "New"), 1);
    // Called by hand to stand for the next appearance, which is when the list reads the store
    // again. The new bookmark got 5 + 1 = 6, so the rows are now New 6, Often 5 and Rare 2.
    list->viewWillAppear(false);
    EXPECT_EQ(rowText(*table, 0), "New");
    EXPECT_EQ(table->numberOfRowsInSection(0), 3);

    tapRow(*table, 2);  // Rare, counted 2
    EXPECT_EQ(delegate->urls, (std::vector<std::string>{"http://rare.example/"}));
    // The delegate still read 2, so it is told of the choice before the opening is counted.
    EXPECT_EQ(delegate->countsSeen, (std::vector<long>{2}));
    VXWebBookmarkModel after;
    // Rare went from 2 to 3, which is still below 5 and 6, so it remains the last bookmark and
    // back() finds it.
    EXPECT_EQ(after.bookmarks().back()->clickTimes(), 3);
}

// On both devices: an edit button left enabled in the empty list would lead into an editing mode whose
// cancel and clear-all buttons are disabled, with no way out on the screen.
TEST_F(BookmarkScreensTest, DeletingTheLastLeavesEditingWithEditDisabled) {
    for (bool pad : {false, true}) {
        SCOPED_TRACE(pad ? "tablet" : "phone");
        pad ? usePad() : usePhone();
        // No clearing is needed at the start of a round, because a round that succeeds ends with
        // an empty store.
        store("Only", "http://only.example/", 1);
        auto list = VXWebBookmarkViewController::create();
        show(list);
        auto table = list->tableView();
        EXPECT_TRUE(list->navigationItem()->rightBarButtonItem()->isEnabled());
        tapItem(list->navigationItem()->rightBarButtonItem());  // edit
        ASSERT_TRUE(list->isEditing());
        EXPECT_TRUE(list->navigationItem()->leftBarButtonItem()->isEnabled()) << "clear all";
        // Lays the table out in its editing state before the row is deleted.
        table->layoutIfNeeded();
        // Calls the table's commit method directly, in place of a touch on the delete control that
        // a row shows while editing.
        list->tableViewCommitEditingStyleForRowAtIndexPath(*table, platform::TableViewCellEditingStyle::Delete,
                                                           platform::IndexPath::indexPathForRow(0, 0));
        advance(1);
        EXPECT_FALSE(list->isEditing());
        // The table, the buttons and the database are checked separately, since each could be left
        // behind by a deletion that updates the others.
        EXPECT_EQ(table->numberOfRowsInSection(0), 0);
        EXPECT_FALSE(list->navigationItem()->rightBarButtonItem()->isEnabled());
        EXPECT_EQ(VXWebBookmarkModel::bookmarkCount(), 0);
        tapItem(list->navigationItem()->rightBarButtonItem());
        EXPECT_FALSE(list->isEditing()) << "the disabled edit button does nothing";
    }
}

TEST_F(BookmarkScreensTest, ThePhonesBackButtonClosesTheModalList) {
    usePhone();
    // A plain screen goes underneath, because the modal list needs something that presents it.
    show(platform::ViewController::create());
    auto list = VXWebBookmarkViewController::create();
    // The list gets a navigation controller of its own, as its buttons belong to a navigation bar.
    auto modal = platform::NavigationController::create(list);
    navigation->presentViewController(modal, false);
    advance(1);
    ASSERT_EQ(navigation->presentedViewController(), modal);
    tapItem(list->navigationItem()->leftBarButtonItem());  // back
    // The dismissal may still be under way when the tap returns, so the test waits for it instead
    // of looking at once.
    EXPECT_TRUE(runUntil([&] { return navigation->presentedViewController() == nullptr; }));
}

TEST_F(BookmarkScreensTest, SwipeDeletesOneRow) {
    usePad();
    store("A", "http://a.example/", 3);
    store("B", "http://b.example/", 2);
    auto list = VXWebBookmarkViewController::create();
    show(list);
    // Row 0 is A, because its count of 3 is above B's 2. B must then move up to row 0, and one
    // bookmark must be left in the database as well as in the table.
    swipeDelete(*list->tableView(), 0);
    EXPECT_EQ(list->tableView()->numberOfRowsInSection(0), 1);
    EXPECT_EQ(rowText(*list->tableView(), 0), "B");
    EXPECT_EQ(VXWebBookmarkModel::bookmarkCount(), 1);
}

TEST_F(BookmarkScreensTest, ClearAllFromTheSheetAndCancelChangesNothing) {
    usePad();
    store("A", "http://a.example/", 3);
    store("B", "http://b.example/", 2);
    auto list = VXWebBookmarkViewController::create();
    show(list);
    EXPECT_FALSE(list->navigationItem()->leftBarButtonItem()) << "no left button outside editing on a tablet";
    tapItem(list->navigationItem()->rightBarButtonItem());
    ASSERT_TRUE(list->isEditing());
    EXPECT_EQ(list->navigationItem()->rightBarButtonItem()->style(), platform::BarButtonItemStyle::Done);

    // While editing, the left button is clear-all. It does not clear at once but brings up a sheet
    // that asks first.
    tapItem(list->navigationItem()->leftBarButtonItem());
    auto sheet = list->clearSheet();
    ASSERT_TRUE(sheet);
    // Cancelling keeps both bookmarks and also leaves editing on, so the next tap on the same
    // button starts from the same state.
    chooseInSheet(sheet, sheet->cancelButtonIndex());
    EXPECT_EQ(VXWebBookmarkModel::bookmarkCount(), 2);
    EXPECT_TRUE(list->isEditing());

    tapItem(list->navigationItem()->leftBarButtonItem());
    // The sheet is fetched again after the second tap, so the choice goes to the one that is open
    // now.
    sheet = list->clearSheet();
    ASSERT_TRUE(sheet);
    // Confirms that button 0 is the clearing one before it is chosen below.
    EXPECT_EQ(sheet->buttonTitleAtIndex(0), VXText::localString("ClearAllRecents"));
    chooseInSheet(sheet, 0);
    EXPECT_EQ(VXWebBookmarkModel::bookmarkCount(), 0);
    EXPECT_EQ(list->tableView()->numberOfRowsInSection(0), 0);
    // An emptied list leaves editing by itself, just as it does when the last row is deleted.
    EXPECT_FALSE(list->isEditing());
}

TEST_F(BookmarkScreensTest, NavigationButtonsFollowDeviceAndEditing) {
    usePhone();
    auto list = VXWebBookmarkViewController::create();
    show(list);
    auto title = [](const std::shared_ptr<platform::BarButtonItem>& item) {
        auto button = item ? std::dynamic_pointer_cast<platform::Button>(item->customView()) : nullptr;
        return button ? button->titleForState(platform::ControlStateNormal).value_or("")
                      : std::string("<none>");
    };
    EXPECT_EQ(title(list->navigationItem()->leftBarButtonItem()), VXText::back());
    EXPECT_EQ(title(list->navigationItem()->rightBarButtonItem()), VXText::edit());
    EXPECT_FALSE(list->navigationItem()->rightBarButtonItem()->isEnabled()) << "nothing to edit";
    // Called directly because the edit button is disabled while nothing is stored, so a tap would
    // do nothing. This reaches the editing state with an empty list.
    list->setEditAction();
    EXPECT_EQ(title(list->navigationItem()->leftBarButtonItem()), VXText::localString("ClearAllRecents"));
    EXPECT_EQ(title(list->navigationItem()->rightBarButtonItem()), VXText::cancel());
    // Clear-all has nothing to clear here, so it stays disabled even in editing mode.
    EXPECT_FALSE(list->navigationItem()->leftBarButtonItem()->isEnabled());
}

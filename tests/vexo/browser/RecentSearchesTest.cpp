// The recent searches over the user defaults: order and uniqueness, the filter that ignores case and
// diacritics, deleting under a filter, leaving editing, clearing, and the three buttons.
#include <gtest/gtest.h>

#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Button.h"
#include "tests/vexo/browser/ScreenFixture.h"
#include "vexo/browser/RecentSearchesController.h"

using namespace vexo;

namespace {

// Records the picked words in call order, so the tests can check both which word arrived and that
// no further call followed.
struct PickDelegate : RecentSearchesDelegate {
    std::vector<std::string> picked;
    void recentSearchesControllerDidSelectString(RecentSearchesController&,
                                                 const std::string& text) override {
        picked.push_back(text);
    }
};

class RecentSearchesTest : public BrowserScreenTest {
protected:
    // Reads the list straight from the user defaults, bypassing the screen. A missing key gives an
    // empty vector, just as an empty array would, so a test that must tell the two apart has to
    // ask for the key itself.
    static std::vector<std::string> stored() {
        std::vector<std::string> out;
        if (auto list = platform::UserDefaults::standardUserDefaults()->arrayForKey("RecentSearchesKey"))
            for (const auto& v : *list) out.push_back(v.stringValue());
        return out;
    }
    // Words are added one by one and each goes to the front, so the last argument ends up in row
    // 0: {"first", "second"} is shown as second, first. The appearance call is repeated once the
    // words are in, so a test starts from a screen that has appeared with that list.
    std::shared_ptr<RecentSearchesController> showWith(const std::vector<std::string>& newestLast) {
        auto screen = RecentSearchesController::create();
        show(screen);
        for (const auto& text : newestLast) screen->addToRecentSearches(text);
        screen->viewWillAppear(false);
        return screen;
    }
    using Strings = std::vector<std::string>;
};

}  // namespace

TEST_F(RecentSearchesTest, NewWordsGoToTheFrontOnceComparedCaseSensitively) {
    auto screen = showWith({"abc", "Abc", "x"});
    // The list is x, Abc, abc at this point. Adding "abc" again moves it from the end to the front
    // without a second copy, while "Abc" stays as a different word. The empty string and the null
    // value that follow are ignored.
    screen->addToRecentSearches("abc");
    screen->addToRecentSearches("");
    screen->addToRecentSearches(std::nullopt);
    EXPECT_EQ(stored(), (Strings{"abc", "x", "Abc"}));
    EXPECT_EQ(screen->displayedRecentSearches(), stored());
    EXPECT_EQ(rowText(*screen->tableView(), 0), "abc");
}

// The tablet makes its list when it first appears, but the list's view loads only when the popover opens:
// a search made before that must keep what earlier runs stored.
TEST_F(RecentSearchesTest, ASearchBeforeTheListLoadedKeepsTheStoredWords) {
    // Stored newest first, the same order the screen writes, so "new" must land before both words.
    platform::UserDefaults::standardUserDefaults()->setObject(
        platform::Value(platform::Value::Array{platform::Value("older"), platform::Value("oldest")}),
        "RecentSearchesKey");
    auto screen = RecentSearchesController::create();
    // Guards the premise of the test: the view must not be loaded yet, so the screen is created
    // here without the fixture's show step.
    ASSERT_FALSE(screen->isViewLoaded());
    screen->addToRecentSearches("new");
    EXPECT_EQ(stored(), (Strings{"new", "older", "oldest"}));
}

TEST_F(RecentSearchesTest, FilterIgnoresCaseAndDiacritics) {
    // Unfiltered, the newest-first order is Apricot, Éclair, banana, avocado, Apple; each expected
    // list below is a subsequence of it.
    auto screen = showWith({"Apple", "avocado", "banana", "Éclair", "Apricot"});
    // A filter matches at the start of a word: "a" leaves out banana although it contains that
    // letter. Matches keep their newest-first order, and editing is enabled only while something
    // is shown.
    const struct {
        const char* filter;
        Strings shown;
        bool editEnabled;
    } cases[] = {
        {"a", {"Apricot", "avocado", "Apple"}, true},
        {"A", {"Apricot", "avocado", "Apple"}, true},
        {"ap", {"Apricot", "Apple"}, true},
        {"ec", {"Éclair"}, true},
        {"ÉC", {"Éclair"}, true},
        {"zz", {}, false},
        {"", {"Apricot", "Éclair", "banana", "avocado", "Apple"}, true},
    };
    // One screen serves all cases, so each filter must start again from the full list: after "zz"
    // has left nothing, the empty filter brings back all five words and enables editing again.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filter);
        screen->filterResultsUsingString(std::string(c.filter));
        EXPECT_EQ(screen->displayedRecentSearches(), c.shown);
        EXPECT_EQ(screen->tableView()->numberOfRowsInSection(0), static_cast<long>(c.shown.size()));
        EXPECT_EQ(screen->editingButtonItem()->isEnabled(), c.editEnabled);
        // Outside editing the edit button is on the right and the left side stays empty, even when
        // there are no matches.
        EXPECT_EQ(screen->navigationItem()->rightBarButtonItem(), screen->editingButtonItem());
        EXPECT_FALSE(screen->navigationItem()->leftBarButtonItem());
    }
}

TEST_F(RecentSearchesTest, DeletingUnderAFilterRemovesTheStoredEntry) {
    auto screen = showWith({"keep", "avocado", "apple"});
    screen->filterResultsUsingString("a");
    ASSERT_EQ(screen->displayedRecentSearches(), (Strings{"apple", "avocado"}));
    // The stored list is apple, avocado, keep and the filter hides keep. Row 1 is avocado, which
    // must go from the shown and the stored list alike, while the hidden word survives.
    swipeDelete(*screen->tableView(), 1);
    EXPECT_EQ(stored(), (Strings{"apple", "keep"}));
    EXPECT_EQ(screen->displayedRecentSearches(), (Strings{"apple"}));
    // The swipe leaves the screen in editing mode as long as a row remains, so the clear and
    // finish buttons are in place.
    EXPECT_TRUE(screen->isEditing()) << "entries are still shown";
    EXPECT_EQ(screen->navigationItem()->leftBarButtonItem(), screen->clearAllButtonItem());
    EXPECT_EQ(screen->navigationItem()->rightBarButtonItem(), screen->finishEditButtonItem());

    // Deleting the last shown entry leaves editing with edit disabled.
    screen->tableViewCommitEditingStyleForRowAtIndexPath(*screen->tableView(),
                                                         platform::TableViewCellEditingStyle::Delete,
                                                         platform::IndexPath::indexPathForRow(0, 0));
    // Nothing is shown under the filter any more, so row 3 does not exist and the call must not
    // touch the stored "keep".
    screen->tableViewCommitEditingStyleForRowAtIndexPath(
        *screen->tableView(), platform::TableViewCellEditingStyle::Delete,
        platform::IndexPath::indexPathForRow(3, 0));  // ignored
    EXPECT_EQ(stored(), (Strings{"keep"}));
    EXPECT_FALSE(screen->isEditing());
    // Edit stays disabled although "keep" is still stored, because the button follows the filtered
    // rows and not the whole list.
    EXPECT_FALSE(screen->editingButtonItem()->isEnabled());
    EXPECT_EQ(screen->navigationItem()->rightBarButtonItem(), screen->editingButtonItem());
}

TEST_F(RecentSearchesTest, PickingOutsideEditingTellsTheDelegate) {
    auto screen = showWith({"first", "second"});
    auto delegate = std::make_shared<PickDelegate>();
    screen->setDelegate(delegate);
    // Row 1 holds "first", the older of the two words.
    tapRow(*screen->tableView(), 1);
    tapItem(screen->editingButtonItem());
    ASSERT_TRUE(screen->isEditing());
    // Row 0 would give "second". The callback is called directly while editing, and the delegate
    // must still hold just the earlier pick.
    screen->tableViewDidSelectRowAtIndexPath(*screen->tableView(),
                                             platform::IndexPath::indexPathForRow(0, 0));
    EXPECT_EQ(delegate->picked, (Strings{"first"}));
    tapItem(screen->finishEditButtonItem());
    EXPECT_FALSE(screen->isEditing());
}

TEST_F(RecentSearchesTest, ClearingRemovesTheKeyAndCancelKeepsIt) {
    auto screen = showWith({"one", "two"});
    tapItem(screen->editingButtonItem());
    tapItem(screen->clearAllButtonItem());
    auto sheet = screen->clearSheet();
    ASSERT_TRUE(sheet);
    // The tablet's sheet is cancelled by a tap outside it, which reaches the screen as the cancel button.
    const platform::Rect bounds = window->bounds();
    window->tap({bounds.minX() + 2, bounds.maxY() - 2});
    // Time has to move on before the sheet is checked, and the stored words are compared only once
    // it has gone.
    advance(1);
    ASSERT_FALSE(sheet->isVisible());
    EXPECT_EQ(stored(), (Strings{"two", "one"}));
    EXPECT_EQ(screen->tableView()->numberOfRowsInSection(0), 2);

    tapItem(screen->clearAllButtonItem());
    // The sheet is fetched again after the second tap, since the first one was dismissed.
    sheet = screen->clearSheet();
    ASSERT_TRUE(sheet);
    chooseInSheet(sheet, 0);
    // Clearing must remove the key itself; an empty array left behind would fail here, though the
    // helper above would report no words either way.
    EXPECT_TRUE(platform::UserDefaults::standardUserDefaults()->objectForKey("RecentSearchesKey").isNull());
    EXPECT_EQ(screen->tableView()->numberOfRowsInSection(0), 0);
    EXPECT_FALSE(screen->clearAllButtonItem()->isEnabled());
    EXPECT_FALSE(screen->editingButtonItem()->isEnabled());
    EXPECT_FALSE(screen->finishEditButtonItem()->isEnabled());
    // Appearing again sets up the screen from the now missing key, and the buttons must stay
    // disabled with nothing to edit or clear.
    screen->viewWillAppear(false);
    EXPECT_FALSE(screen->clearAllButtonItem()->isEnabled());
    EXPECT_FALSE(screen->editingButtonItem()->isEnabled());
}

// The screens that set their 100 x 44 title label once the navigation controller has shown them: while a
// push is animating the screen is the navigation controller's delegate and has no title view; when the
// push ends the label is set and the screen stops being the delegate.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "browser/bookmarks/BookmarkManager.h"
#include "browser/leftpanel/HistoryViewController.h"
#include "browser/leftpanel/bookmarks/BookMarkEditViewControllers.h"
#include "browser/leftpanel/bookmarks/BookmarkHistoryViewController.h"
#include "browser/leftpanel/bookmarks/BookMarkTreeViewController.h"
#include "browser/leftpanel/bookmarks/BookMarkViewController.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Window.h"
#include "tests/browser/bookmarks/BookmarkTestSupport.h"

using namespace browser;

namespace {

// Pushes several screens in turn through one navigation controller in a visible window and
// inspects each twice, right after the push and once the animation has had time to end. A table
// gives each screen a factory, its expected title and its label width. The factories receive the
// fixture, because some screens need the folder that SetUp creates. Each round first returns to
// the root, so the rounds share the controller but not the stack above it.
std::string localized(const std::string& key) { return platform::Bundle::mainBundle()->localizedStringForKey(key); }

class ShownTitleTest : public bookmarktest::BookmarkTest {
protected:
    void SetUp() override {
        BookmarkTest::SetUp();
        // The local folder behind three of the rows; its name is also the title expected from the
        // folder list.
        work = BookmarkManager::createBookmarkCompositeForTitle("Work", BookmarkManager::localBookmarks());
        root = platform::ViewController::make<platform::ViewController>();
        nav = platform::NavigationController::create(root);
        window = platform::Window::create({0, 0, 768, 1024});
        window->makeKeyAndVisible();
        window->setRootViewController(nav);
        // On screen, so a push animates and its end comes later.
        ASSERT_TRUE(nav->isVisible());
    }
    void TearDown() override {
        // Drops the fixture's own reference first; the window still has the controller as its root
        // until it goes too.
        nav.reset();
        window->setHidden(true);
        window.reset();
        BookmarkTest::TearDown();
    }

public:
    // Public because the table's lambdas reach these through a ShownTitleTest reference. Test
    // bodies belong to a derived class, and C++ doesn't let those use protected members through a
    // base reference.
    std::shared_ptr<BookmarkComposite> work;
    std::shared_ptr<platform::ViewController> root;
    std::shared_ptr<platform::NavigationController> nav;
    std::shared_ptr<platform::Window> window;
};

TEST_F(ShownTitleTest, TheTitleLabelComesWhenThePushEndsAndTheScreenThenLetsGoOfTheDelegate) {
    struct Case {
        const char* name;
        std::function<std::shared_ptr<platform::ViewController>(ShownTitleTest&)> make;
        std::string title;
        // Rows that leave the width out get 100; the cloud versions row asks for 200.
        double width = 100;
    };
    const Case cases[] = {
        {"folder list",
         [](ShownTitleTest& t) { return LocalBookmarkViewController::initWithBookMark(t.work, 1); }, "Work"},
        {"add folder screen",
         [](ShownTitleTest& t) {
             auto s = BookMarkEditDicViewController::create();
             // The parent folder is set before the screen is pushed and its view loads.
             s->setParentBookMark(t.work);
             return s;
         },
         localized("KLCommonMsg_Add_Finder")},
        {"folder picker",
         [](ShownTitleTest& t) { return BookMarkTreeViewController::initWithSelected(t.work, nullptr, 0); },
         localized("KLCommonMsg_Fav")},
        {"history sub-list",
         [](ShownTitleTest&) {
             auto s = HistoryViewController::initWithStyle(0, HistoryViewController::kLastDays);
             s->setTitle("Last days");
             return s;
         },
         "Last days"},
        {"cloud bookmark versions",
         [](ShownTitleTest&) { return BookmarkHistoryViewController::create(); },
         localized("KLBookmark_Check_History"), 200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without animation, so the stack is back at the root at once and the next push is the
        // only transition running. In the first round there is nothing to pop.
        nav->popToRootViewControllerAnimated(false);
        auto screen = c.make(*this);
        nav->pushViewController(screen, true);
        // The view is already loaded here, so the missing title view below isn't just a screen
        // that hasn't been set up yet.
        ASSERT_TRUE(screen->isViewLoaded());
        EXPECT_EQ(screen->navigationItem()->titleView(), nullptr);
        // The delegate has its own interface type, so it is cast across to ViewController to
        // compare object identity. A null delegate casts to null and fails the check.
        EXPECT_EQ(dynamic_cast<platform::ViewController*>(nav->delegate().get()), screen.get());

        advance(1);  // the push animation ends
        // The cast gives null both for a missing title view and for one that isn't a label; the
        // ASSERT then stops the test before the label is used.
        auto label = std::dynamic_pointer_cast<platform::Label>(screen->navigationItem()->titleView());
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text(), c.title);
        EXPECT_EQ(label->frame().size.width, c.width);
        EXPECT_EQ(label->frame().size.height, 44);
        // Letting go also means that the next round's screen finds the delegate slot empty.
        EXPECT_EQ(nav->delegate(), nullptr);
    }
}

}  // namespace

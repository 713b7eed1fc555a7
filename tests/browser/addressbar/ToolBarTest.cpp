// The tool bar: items by tag, the navigation state passed on, the editing frames and the add-to menu.
#include <gtest/gtest.h>

#include <cmath>

#include "browser/shell/LMCoverButton.h"
#include "browser/tabs/LMViewHost.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "tests/browser/addressbar/AddressBarFixture.h"

using browser::LMToolBar;
using browser::LMToolBarItem;

namespace {

// These tests drive the tool bar that the fixture builds and read back frames, alphas, enabled
// states and callbacks. Layout is only read after layoutIfNeeded(), and editing checks come after
// advance() has run the clock past the animation. Expected positions are worked out from the bar's
// current size and the neighbouring items' frames, so they hold for whatever width the fixture
// gives. Navigation state is checked twice, on the bar's own buttons and in the notification that
// carries it to plug-ins.
class ToolBarTest : public AddressBarFixture {};

TEST_F(ToolBarTest, ItemsLayOutByTagAroundTheAddressBar) {
    auto left = LMToolBarItem::initWithStyle(2, platform::View::create(platform::Rect(0, 0, 30, 30)));
    left->setTag(150);
    auto right = LMToolBarItem::initWithStyle(2, platform::View::create(platform::Rect(0, 0, 40, 20)));
    right->setTag(300);
    // The two items go in at the wrong ends on purpose: tag 300 first and tag 150 last. The frames
    // below can then only come out right if the tags, not the array order, decide the places.
    auto items = toolBar->items();
    items.insert(items.begin(), right);
    items.push_back(left);
    toolBar->setItems(items);
    toolBar->layoutIfNeeded();
    double w = toolBar->bounds().width(), h = toolBar->bounds().height();
    auto forward = toolBar->forwardItem()->button()->frame();
    auto more = toolBar->moreItem()->button()->frame();
    EXPECT_DOUBLE_EQ(left->customView()->frame().x(), forward.maxX() + 5);
    EXPECT_DOUBLE_EQ(more.maxX(), w - 5);
    // The video list item (350) stands between the plug-in item and "more", two points higher.
    auto video = toolBar->downloadItem()->customView()->frame();
    EXPECT_DOUBLE_EQ(video.maxX(), more.x() - 5);
    EXPECT_DOUBLE_EQ(video.y(), std::floor((h - video.height()) / 2) - 2);
    EXPECT_DOUBLE_EQ(right->customView()->frame().maxX(), video.x() - 5);
    EXPECT_DOUBLE_EQ(right->customView()->frame().y(), std::floor((h - 20) / 2));
    auto address = bar->frame();
    // The address bar takes what is left between the neighbours, with a gap of 5 on each side; it
    // is 32 high and sits one point below the centre.
    EXPECT_DOUBLE_EQ(address.x(), left->customView()->frame().maxX() + 5);
    EXPECT_DOUBLE_EQ(address.maxX(), right->customView()->frame().x() - 5);
    EXPECT_DOUBLE_EQ(address.y(), std::floor((h - 32) / 2) + 1);
    // Outside editing the go button is parked just past the right edge.
    EXPECT_DOUBLE_EQ(toolBar->goButton()->frame().x(), w);
}

TEST_F(ToolBarTest, NavigationStateReachesTheButtonsAndPlugIns) {
    platform::Value info;
    // The handler writes into a local, so the observer is removed straight after the one state
    // change it has to catch.
    auto token = platform::NotificationCenter::defaultCenter()->addObserver(
        browser::LMluginBackAndForwardChangedEnabledNotification, nullptr,
        [&](const platform::Notification& n) { info = n.userInfo; });
    toolBar->setToolBarState(browser::LMWebPageCanBackward | browser::LMWebPageCanRefresh);
    platform::NotificationCenter::defaultCenter()->removeObserver(token);
    EXPECT_TRUE(toolBar->backItem()->button()->isEnabled());
    EXPECT_FALSE(toolBar->forwardItem()->button()->isEnabled());
    EXPECT_FALSE(bar->refreshButton()->isHidden());
    EXPECT_EQ(bar->refreshButton()->buttonState(), 0);
    // The two navigation flags travel as the strings "1" and "0", while isBlank is a real boolean.
    EXPECT_EQ(info["canBackward"].stringValue(), "1");
    EXPECT_EQ(info["canForward"].stringValue(), "0");
    auto web = browser::LMWebHost::sharedInstance()->visibleWeb();
    ASSERT_TRUE(web);
    ASSERT_TRUE(info["isBlank"].isBool());
    EXPECT_EQ(info["isBlank"].boolValue(), web->isBlank());
    // The fixture's page is the starter page, which counts as blank.
    EXPECT_TRUE(info["isBlank"].boolValue());
}

TEST_F(ToolBarTest, EditingWidensTheFieldShowsGoAndACoverThatEndsIt) {
    advance(0.3);  // plug-ins add their tool-bar buttons once loaded
    toolBar->layoutIfNeeded();
    double w = toolBar->bounds().width();
    // Taken only after the plug-ins' buttons are in, since a later arrival would move the field
    // and spoil the comparison at the end.
    auto shown = bar->frame();
    auto web = browser::LMWebHost::sharedInstance()->visibleWeb();
    auto before = web->addressBarURL();
    bar->textField()->becomeFirstResponder();
    advance(0.3);
    toolBar->layoutIfNeeded();
    // With a bar 1024 wide and the left edge unmoved, the field ends at 924 and the go button, 80
    // wide, runs from 934 to 1014: a gap of 10 on either side of it.
    EXPECT_DOUBLE_EQ(bar->frame().width(), w - 80 - shown.x() - 20);
    EXPECT_DOUBLE_EQ(toolBar->goButton()->frame().x(), w - 90);
    EXPECT_EQ(toolBar->goButton()->alpha(), 1);
    EXPECT_EQ(toolBar->moreItem()->button()->alpha(), 0);
    auto cover = controller->currentLMCoverButton();
    ASSERT_TRUE(cover);
    ASSERT_EQ(cover->holeRects().size(), 2u);
    platform::Rect goHole = platform::rectFromString(cover->holeRects()[1]);
    EXPECT_DOUBLE_EQ(goHole.width(), 80);

    // A tap on the cover outside the holes ends the editing and loads nothing.
    bar->textField()->setText("example.com");
    window->tap(platform::Point{400, 600});
    advance(0.3);
    EXPECT_FALSE(bar->textField()->isEditing());
    EXPECT_FALSE(controller->currentLMCoverButton());
    EXPECT_EQ(web->addressBarURL(), before);
    toolBar->layoutIfNeeded();
    EXPECT_EQ(bar->frame(), shown);
    EXPECT_EQ(toolBar->goButton()->alpha(), 0);
    EXPECT_EQ(toolBar->moreItem()->button()->alpha(), 1);
}

TEST_F(ToolBarTest, AnAddToEntryGetsTheToolBar) {
    LMToolBar* given = nullptr;
    std::vector<std::string> ran;
    // The title is captured by value because the parameter is gone once this helper returns; the
    // results are captured by reference so the test can read them.
    auto entry = [&](const char* title, long tag) {
        return std::make_shared<browser::LMFavMenuItem>(browser::LMFavMenuItem{
            title, [&, title](LMToolBar& bar) { given = &bar, ran.push_back(title); }, nullptr, tag});
    };
    // Given as 20 then 10, the entries are kept in tag order, so index 0 is "bookmark" and index 1
    // is "later".
    toolBar->setFavMenuItems({entry("later", 20), entry("bookmark", 10)});
    EXPECT_EQ(toolBar->favMenuItems()[0]->title, "bookmark");
    toolBar->wwActionSheetClickedButtonAtIndex(*toolBar->actionSheet(), 1);
    // With two entries, index 2 is one past the end and -1 is below the start; neither may run
    // anything, which leaves "later" as the single title recorded.
    toolBar->wwActionSheetClickedButtonAtIndex(*toolBar->actionSheet(), 2);
    toolBar->wwActionSheetClickedButtonAtIndex(*toolBar->actionSheet(), -1);
    EXPECT_EQ(ran, std::vector<std::string>{"later"});
    EXPECT_EQ(given, toolBar.get());
}

}  // namespace

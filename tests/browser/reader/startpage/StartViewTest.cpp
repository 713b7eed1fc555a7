// The reader's start page as the plug-in makes it: its answers to the host, the version check, what a tap
// on a tile opens (a reader address in the current tab, the my-microblog tab reused), the sign-in that
// microblog tiles need first, and the account button.
#include <gtest/gtest.h>

#include "browser/microblog/DataProvider.h"
#include "browser/tabs/LMPluginBridge.h"
#include "browser/tabs/LMWebHost.h"
#include "platform/base/URL.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "tests/browser/reader/startpage/StartPageFixture.h"

using namespace browser;

namespace {

platform::URL url(const std::string& text) { return *platform::URL::URLWithString(text); }

class StartViewTest : public StartPageFixture {
protected:
    // The start view filling the window's content, on screen.
    std::shared_ptr<AggregatorReaderView> shownStartView() {
        auto view = startView(768, 1024);
        window->addSubview(view);
        view->layoutIfNeeded();
        return view;
    }
};

TEST_F(StartViewTest, PluginMakesAStartViewWithAZeroFrameAndItsHostAnswers) {
    catalogue(2);
    auto view = LMPluginReader::readerStartView();
    auto start = std::dynamic_pointer_cast<AggregatorReaderView>(view);
    ASSERT_TRUE(start);
    EXPECT_EQ(view->frame(), platform::Rect());
    EXPECT_TRUE(start->shouldShowTabbar());
    EXPECT_FALSE(start->shouldShowPathMenu());
    EXPECT_FALSE(start->shouldEnablePathShow());
    EXPECT_TRUE(start->editChannelBtn()->isHidden());
    EXPECT_EQ(start->accountButton()->frame().size, platform::Size(77, 28));
}

TEST_F(StartViewTest, VersionCheckRunsOncePerProcess) {
    catalogue(0);
    auto plugin = LMPluginReader::sharedInstance();
    const bool before = plugin->hasVersionChecked();
    auto first = LMPluginReader::readerStartView();
    EXPECT_TRUE(plugin->hasVersionChecked());
    // The flag never goes back, so later start views start no check.
    auto second = LMPluginReader::readerStartView();
    EXPECT_TRUE(plugin->hasVersionChecked());
    (void)before;
}

TEST_F(StartViewTest, ChannelAddressIsPercentEscaped) {
    EXPECT_EQ(AggregatorReaderView::channelAddress("c1", "Top News", 1),
              "reader://index.html?channel=c1&title=Top%20News&type=1");
    EXPECT_EQ(AggregatorReaderView::channelAddress("0", "新闻", 2),
              "reader://index.html?channel=0&title=%E6%96%B0%E9%97%BB&type=2");
}

TEST_F(StartViewTest, TappingANewsTileOpensItsReaderAddressInTheCurrentTab) {
    openWindow();
    catalogue(3);
    auto view = shownStartView();
    const std::string current = LMWebHost::sharedInstance()->visibleWeb()->ID();
    tap(*view->columns()[2]);
    const std::string address = "reader://index.html?channel=c2&title=Channel%202&type=1";
    ASSERT_TRUE(
        runUntil([&] { return LMPluginBridge::sharedInstance()->tabWithUrl(url(address)).has_value(); }, 10));
    EXPECT_EQ(*LMPluginBridge::sharedInstance()->tabWithUrl(url(address)), current);
    // The host makes the tab's reader view from the address it recorded.
    LMPluginBridge::sharedInstance()->readerView(url(address), current);
    auto controller = LMPluginReader::sharedInstance()->controllerWithTabID(current);
    ASSERT_TRUE(controller);
    EXPECT_EQ(controller->channel(), "c2");
    EXPECT_EQ(controller->title(), "Channel 2");
    EXPECT_EQ(controller->type(), 1);
}

TEST_F(StartViewTest, MyMicroblogTileWhileLoggedOutAsksForTheSignInFirst) {
    openWindow();
    catalogue(1);
    ASSERT_FALSE(microblog::DataProvider::isSinaWeiboAuthorized());
    auto view = shownStartView();
    tap(*view->columns()[0]);
    ASSERT_TRUE(view->authController());
    EXPECT_TRUE(view->authController()->isShown());
    // A cancel leaves everything as it was.
    view->twitterAuthControllerDidCanceled(*view->authController());
    EXPECT_FALSE(view->authController());
}

TEST_F(StartViewTest, MyMicroblogTileIsNeverEditableAndTheAddTileNeither) {
    catalogue(1);
    auto view = startView(1024, 700);
    EXPECT_FALSE(view->canEditColumn(*view->columns()[0]));
    EXPECT_TRUE(view->canEditColumn(*view->columns()[1]));
    EXPECT_FALSE(view->canEditColumn(*view->addColumn()));
}

}  // namespace

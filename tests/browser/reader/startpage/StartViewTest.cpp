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
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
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

namespace {

TEST_F(StartViewTest, MicroblogChannelFromThePickerWhileLoggedOutKeepsTheSignInUp) {
    openWindow();
    auto collection = catalogue(1);
    auto famous = collection->addChannel("12345", 2, "Famous", "", "", "News", false, "f", 3);
    auto view = shownStartView();
    view->showChannelList();
    advance(1);
    auto root = std::dynamic_pointer_cast<platform::ViewController>(window->rootViewController());
    ASSERT_TRUE(root->presentedViewController());
    EXPECT_EQ(root->presentedViewController(), view->picker());

    platform::NotificationCenter::defaultCenter()->postNotificationName("ChannelTableCellTappedNotification",
                                                                        famous);
    advance(1);
    ASSERT_TRUE(view->authController());
    EXPECT_TRUE(view->authController()->isShown());
    EXPECT_NE(root->presentedViewController(), view->picker());
}

TEST_F(StartViewTest, PicturesAreScaledToCoverFromTheTopLeft) {
    // A wide picture: left half red, right half blue; the tile keeps the left part (red at its right edge).
    std::shared_ptr<platform::Image> wide;
    {
        platform::GraphicsContext::beginImageContext({400, 100}, true, 1);
        auto* c = platform::GraphicsContext::current();
        c->setFillColor(platform::Color(1, 0, 0));
        c->fillRect({0, 0, 200, 100});
        c->setFillColor(platform::Color(0, 0, 1));
        c->fillRect({200, 0, 200, 100});
        wide = platform::GraphicsContext::imageFromCurrentImageContext();
        platform::GraphicsContext::endImageContext();
    }
    auto scaled = ColumnView::scaleToSize({100, 100}, wide);
    ASSERT_TRUE(scaled);
    EXPECT_EQ(scaled->size(), platform::Size(100, 100));
    // Height fills (factor 1): the 100 points shown are the red left part.
    const auto pixel = scaled->pixelAt(99, 50);
    EXPECT_GT(pixel.red(), 0.9);
    EXPECT_LT(pixel.blue(), 0.1);
    EXPECT_FALSE(ColumnView::scaleToSize({100, 100}, nullptr));
}

}  // namespace

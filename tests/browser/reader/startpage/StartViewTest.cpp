// The reader's start page as the plug-in makes it: its answers to the host, the version check, what a tap
// on a tile opens (a reader address in the current tab, the my-microblog tab reused), the sign-in that
// microblog tiles need first, and the account button.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "browser/microblog/DataProvider.h"
#include "browser/shell/categories/QueryParams.h"
#include "browser/shell/utilities/UIWindowMessage.h"
#include "browser/tabs/LMPluginBridge.h"
#include "browser/tabs/LMWebHost.h"
#include "platform/base/URL.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/WallClock.h"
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
    ASSERT_FALSE(plugin->hasVersionChecked());
    auto first = std::dynamic_pointer_cast<AggregatorReaderView>(LMPluginReader::readerStartView());
    ASSERT_TRUE(first);
    EXPECT_TRUE(plugin->hasVersionChecked());
    EXPECT_TRUE(first->versionCheckRequest());
    ASSERT_TRUE(runUntil([&] { return server->requestCount("/reader/checkupdate") == 1; }, 30));
    // Later start views start no check of their own.
    for (int i = 0; i < 2; ++i) {
        auto later = std::dynamic_pointer_cast<AggregatorReaderView>(LMPluginReader::readerStartView());
        ASSERT_TRUE(later);
        EXPECT_FALSE(later->versionCheckRequest());
    }
    EXPECT_TRUE(plugin->hasVersionChecked());
}

TEST_F(StartViewTest, ChannelAddressIsPercentEscaped) {
    EXPECT_EQ(AggregatorReaderView::channelAddress("c1", "Top News", 1),
              "reader://index.html?channel=c1&title=Top%20News&type=1");
    EXPECT_EQ(AggregatorReaderView::channelAddress("0", "新闻", 2),
              "reader://index.html?channel=0&title=%E6%96%B0%E9%97%BB&type=2");
    // Titles come from the channel list: whatever they hold, the plug-in reads back the same channel,
    // title and type.
    for (const std::string title : {"Arts & Culture", "C# Weekly", "100% Sport", "a=b+c?&type=2", "新闻 1"}) {
        const auto address =
            platform::URL::URLWithString(AggregatorReaderView::channelAddress("c1", title, 1));
        ASSERT_TRUE(address) << title;
        auto params = QueryParams::paramsDictionary(*address);
        EXPECT_EQ(params["channel"], "c1") << title;
        EXPECT_EQ(params["title"], title);
        EXPECT_EQ(params["type"], "1") << title;
    }
}

TEST_F(StartViewTest, TappingANewsTileOpensItsReaderAddressInTheCurrentTab) {
    openWindow();
    catalogue(3);
    auto view = shownStartView();
    const std::string current = LMWebHost::sharedInstance()->visibleWeb()->ID();
    tap(*view->columns()[2]);
    const std::string address = "reader://index.html?channel=c2&title=Channel%202&type=1";
    ASSERT_TRUE(
        runUntil([&] { return LMPluginBridge::sharedInstance()->tabWithUrl(url(address)).has_value(); }, 30));
    EXPECT_EQ(*LMPluginBridge::sharedInstance()->tabWithUrl(url(address)), current);
    // The host makes the tab's reader view from the address it recorded.
    LMPluginBridge::sharedInstance()->readerView(url(address), current);
    auto controller = LMPluginReader::sharedInstance()->controllerWithTabID(current);
    ASSERT_TRUE(controller);
    EXPECT_EQ(controller->channel(), "c2");
    EXPECT_EQ(controller->title(), "Channel 2");
    EXPECT_EQ(controller->type(), 1);
}

TEST_F(StartViewTest, TheFeedbackPageOpensInANewPage) {
    openWindow();
    catalogue(0);
    auto view = shownStartView();
    auto host = LMWebHost::sharedInstance();
    const auto current = host->visibleWeb();
    const size_t before = host->webs().size();
    view->doRespondDone();
    ASSERT_EQ(host->webs().size(), before + 1);
    const auto shown = host->visibleWeb();
    ASSERT_TRUE(shown);
    EXPECT_NE(shown, current);
    const auto& asked = shown->interestedUrl().manuallyLoadUrl;
    ASSERT_TRUE(asked.has_value());
    EXPECT_EQ(asked->absoluteString(), LMPluginBridge::feedbackUrl());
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

// The add tile opens the channel picker in the mode stored under "keyIsBatchAddChannel", which is stored
// as true the first time.
TEST_F(StartViewTest, TheAddTileOpensThePickerInTheStoredMode) {
    openWindow();
    catalogue(1);
    auto defaults = platform::UserDefaults::standardUserDefaults();
    defaults->removeObjectForKey("keyIsBatchAddChannel");
    auto view = shownStartView();
    auto root = std::dynamic_pointer_cast<platform::ViewController>(window->rootViewController());
    struct Case {
        std::optional<bool> stored;
        bool forLook;
    };
    for (const Case c : {Case{std::nullopt, true}, Case{false, false}, Case{true, true}}) {
        SCOPED_TRACE(c.stored ? (*c.stored ? "true" : "false") : "never set");
        if (c.stored) defaults->setBool(*c.stored, "keyIsBatchAddChannel");
        // The tile's own tap dispatch: a real touch could land while the refresh the previous picker
        // started rebuilds the tiles.
        view->columnViewDidSelected(*view->addColumn());
        ASSERT_TRUE(view->picker());
        EXPECT_EQ(root->presentedViewController(), view->picker());
        EXPECT_EQ(view->isOpenForLook(), c.forLook);
        EXPECT_EQ(defaults->boolForKey("keyIsBatchAddChannel"), c.forLook);
        root->dismissModalViewControllerAnimated(false);
        advance(1);
    }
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

    // A tall picture: top half green, bottom half blue; the tile keeps the top part.
    std::shared_ptr<platform::Image> tall;
    {
        platform::GraphicsContext::beginImageContext({100, 400}, true, 1);
        auto* c = platform::GraphicsContext::current();
        c->setFillColor(platform::Color(0, 1, 0));
        c->fillRect({0, 0, 100, 200});
        c->setFillColor(platform::Color(0, 0, 1));
        c->fillRect({0, 200, 100, 200});
        tall = platform::GraphicsContext::imageFromCurrentImageContext();
        platform::GraphicsContext::endImageContext();
    }
    auto cut = ColumnView::scaleToSize({100, 100}, tall);
    ASSERT_TRUE(cut);
    EXPECT_GT(cut->pixelAt(50, 99).green(), 0.9);
    EXPECT_LT(cut->pixelAt(50, 99).blue(), 0.1);
}

TEST_F(StartViewTest, ALongTitleWrapsAndStopsAtTheLastLineInsideThePicture) {
    auto collection = catalogue(0);
    std::string longTitle;
    for (int i = 0; i < 30; ++i) longTitle += "Headline ";
    collection->addChannel("long", 1, longTitle, "", "", "News", true, "l", 3);
    collection->addChannel("short", 1, "Short", "", "", "News", true, "s", 3);
    auto view = startView(1024, 700);
    const auto& wrapped = *view->columns()[1]->titleLabel();
    EXPECT_EQ(wrapped.lineBreakMode(), platform::LineBreakMode::TailTruncation);
    EXPECT_EQ(wrapped.numberOfLines(), 0);
    EXPECT_EQ(wrapped.frame().origin, platform::Point(14, 8));
    EXPECT_LE(wrapped.frame().size.width, 206);
    const double line = wrapped.font().lineHeight();
    EXPECT_GT(wrapped.frame().size.height, 2 * line) << "it wraps";
    EXPECT_LE(wrapped.frame().origin.y + wrapped.frame().size.height, 153) << "it stays inside the picture";
    EXPECT_NEAR(std::fmod(wrapped.frame().size.height, line), 0, 1e-6) << "whole lines only";
    // A short title keeps its one fitted line.
    const auto& single = *view->columns()[2]->titleLabel();
    EXPECT_LE(single.frame().size.height, std::ceil(line));
    EXPECT_LT(single.frame().size.width, 206);
}

// Sign-in results as the sign-in screen reports them, after it stored the account.
class StartViewSignInTest : public StartViewTest {
protected:
    void storeAccount() {
        auto defaults = platform::UserDefaults::standardUserDefaults();
        defaults->setString("token", microblog::SinaWeiBoAccessToken);
        defaults->setObject(platform::WallClock::now().dateByAddingTimeInterval(3600),
                            microblog::SinaExpireDate);
        defaults->setString("alice", microblog::SinaWeiboUserName);
    }
    static std::string shownMessage() {
        auto entry = UIWindowMessage::currentEntry();
        if (!entry || !entry->messageView) return {};
        auto label = std::dynamic_pointer_cast<platform::Label>(entry->messageView->viewWithTag(100));
        return label ? label->text() : std::string();
    }
    static bool opened(const std::string& address) {
        return LMPluginBridge::sharedInstance()->tabWithUrl(url(address)).has_value();
    }
};

TEST_F(StartViewSignInTest, MyMicroblogTileOpensItsTabAfterTheSignInAndReusesItLater) {
    openWindow();
    catalogue(1);
    auto view = shownStartView();
    auto mine = view->columns()[0];
    const std::string address = AggregatorReaderView::channelAddress("0", mine->channel()->title, 2);
    EXPECT_EQ(address.rfind("reader://index.html?channel=0&title=%E6%88%91%E7%9A%84%E5%BE%AE%E5%8D%9A", 0),
              0u);
    tap(*mine);
    ASSERT_TRUE(view->authController());
    storeAccount();
    view->twitterAuthControllerAuthSucceeded(*view->authController());
    EXPECT_FALSE(view->authController());
    ASSERT_TRUE(runUntil([&] { return opened(address); }, 30));
    const std::string mineTab = *LMPluginBridge::sharedInstance()->tabWithUrl(url(address));
    // A sign-in for a tile shows no sign-in toast (the opened reader page may report an unreachable service).
    advance(0.6);
    EXPECT_NE(shownMessage(), "微博登录成功");

    // From another tab the tile shows the open my-microblog tab again; a news tile loads in the current tab.
    auto other = LMWebHost::sharedInstance()->openNewWeb(url("about:blank"));
    ASSERT_NE(other->ID(), mineTab);
    tap(*mine);
    EXPECT_EQ(LMWebHost::sharedInstance()->visibleWeb()->ID(), mineTab);
    LMWebHost::sharedInstance()->openNewWeb(url("about:blank"));
    const std::string current = LMWebHost::sharedInstance()->visibleWeb()->ID();
    tap(*view->columns()[1]);
    const std::string news = AggregatorReaderView::channelAddress("c1", "Channel 1", 1);
    ASSERT_TRUE(runUntil([&] { return opened(news); }, 30));
    EXPECT_EQ(*LMPluginBridge::sharedInstance()->tabWithUrl(url(news)), current);
}

TEST_F(StartViewSignInTest, AccountButtonSignInToastsHalfASecondLaterAndAFailureSaysWhy) {
    openWindow();
    catalogue(0);
    auto view = shownStartView();
    tap(*view->accountButton());
    ASSERT_TRUE(view->authController());
    EXPECT_TRUE(view->authController()->isShown());
    storeAccount();
    view->twitterAuthControllerAuthSucceeded(*view->authController());
    EXPECT_EQ(view->accountButton()->titleForState(platform::ControlStateNormal), "微博账号");
    advance(0.4);
    EXPECT_EQ(shownMessage(), "");
    advance(0.2);
    EXPECT_EQ(shownMessage(), "微博登录成功");
    for (int i = 0; i < 20 && UIWindowMessage::queuedCount() > 0; ++i) advance(0.5);
    ASSERT_EQ(UIWindowMessage::queuedCount(), 0u);

    microblog::DataProvider::unauthorizeSinaWeibo();
    view->changerWeiBoLoginStatus();
    tap(*view->accountButton());
    ASSERT_TRUE(view->authController());
    view->twitterAuthControllerAuthFailed(*view->authController(), "wrong password");
    EXPECT_FALSE(view->authController());
    advance(0.1);
    EXPECT_EQ(shownMessage(), "微博登录失败: wrong password");
    EXPECT_EQ(UIWindowMessage::currentEntry()->delay, 1.0);
}

TEST_F(StartViewSignInTest, PickedMicroblogChannelOpensAfterTheSignIn) {
    openWindow();
    auto collection = catalogue(1);
    auto famous = collection->addChannel("12345", 2, "Famous", "", "", "News", false, "f", 3);
    auto view = shownStartView();
    view->showChannelList();
    advance(1);
    platform::NotificationCenter::defaultCenter()->postNotificationName("ChannelTableCellTappedNotification",
                                                                        famous);
    advance(1);
    ASSERT_TRUE(view->authController());
    storeAccount();
    view->twitterAuthControllerAuthSucceeded(*view->authController());
    EXPECT_TRUE(
        runUntil([&] { return opened(AggregatorReaderView::channelAddress("12345", "Famous", 2)); }, 30));
}

TEST_F(StartViewSignInTest, TheVideoTileOpensTheVideoChannelPage) {
    openWindow();
    auto collection = catalogue(0);
    collection->addChannel("movies", 5, "Movies", "", "", "News", true, "m", 3);
    auto view = shownStartView();
    ASSERT_EQ(view->columns()[1]->type(), 5);
    tap(*view->columns()[1]);
    EXPECT_TRUE(runUntil([&] { return opened("movie://index.html"); }, 30));
}

}  // namespace

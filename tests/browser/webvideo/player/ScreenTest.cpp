// The movie player screen: appearing, the curtain, the status bar, the end-of-video decision, replay and
// closing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "browser/webvideo/player/LMRelativeVideoView.h"
#include "browser/webvideo/player/LMVideoItem.h"
#include "browser/webvideo/player/TFMoviePlayerControlView.h"
#include "browser/webvideo/player/TFMoviePlayerView.h"
#include "browser/webvideo/player/TFMoviePlayerViewController.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ViewController.h"
#include "tests/browser/webvideo/player/PlayerFixture.h"

namespace player_test {
namespace {

using browser::LMVideoItem;
using browser::TFMoviePlayerViewController;

// Stands in for both partners of the screen. Questions are answered from the public fields, which
// a test fills beforehand, and delegate calls are logged in order. An optional left unset means
// that no answer is given.
class FakeScreenOwner : public browser::TFMoviePlayerViewControllerDataSource,
                        public browser::TFMoviePlayerViewControllerDelegate {
public:
    // Kept apart from the list so that a source without support for related videos can be told
    // from one that supports them but has none.
    bool respondsToRelated = true;
    std::vector<std::shared_ptr<LMVideoItem>> related;
    std::optional<bool> series;
    std::optional<bool> nextAnswer;
    std::vector<std::string> log;

    bool respondsToRelativeItemsForCurrentItem() const override { return respondsToRelated; }
    std::vector<std::shared_ptr<LMVideoItem>> relativeItemsForCurrentItem() override { return related; }
    std::optional<bool> beTVPlayForPlayingItem() override { return series; }
    void finishedPlayingForPlayerViewController(TFMoviePlayerViewController&) override { log.push_back("finished"); }
    void wannerPlayVideoItem(const std::shared_ptr<LMVideoItem>& item) override {
        // A null item is logged as "play nil" instead of being dereferenced.
        log.push_back("play " + (item ? item->title() : std::string("nil")));
    }
    // The answer steers the end of an episode: with true the screen waits for the next one, with
    // false it goes on to the related videos.
    std::optional<bool> wannerPlayNextTVPlayItem() override {
        log.push_back("next");
        return nextAnswer;
    }
    void downloadPlayingItem() override { log.push_back("download"); }
};

class ScreenTest : public PlayerFixture {
protected:
    void SetUp() override {
        // The base goes first because it creates the window that takes the root controller.
        PlayerFixture::SetUp();
        root = platform::ViewController::create();
        window->setRootViewController(root);
    }
    void TearDown() override {
        root.reset();
        PlayerFixture::TearDown();
    }
    // Makes the screen, presents it and lets its video start.
    std::shared_ptr<TFMoviePlayerViewController> present(bool withOwner = true) {
        auto screen = TFMoviePlayerViewController::initWithContentURL("file:///clip.mp4", "Clip");
        // Without an owner both data source and delegate stay unset. With one, both are in place
        // before presenting, ready for questions asked while the screen appears.
        if (withOwner) {
            screen->setDataSource(owner);
            screen->setDelegate(owner);
        }
        root->presentViewController(screen, false);
        advance(0);
        // Comes after presenting, when the newest scripted player is the one behind this screen.
        // The second that follows lets the video start and the opening animations run.
        players->last().finishLoad(true);
        advance(1);
        return screen;
    }
    std::shared_ptr<platform::ViewController> root;
    std::shared_ptr<FakeScreenOwner> owner = std::make_shared<FakeScreenOwner>();
};

TEST_F(ScreenTest, AppearingPlaysWithTheFullScreenControlsAndTheStatusBarHidden) {
    auto app = platform::Application::sharedApplication();
    // Set before the screen is made, because the screen remembers the status bar as it finds it at
    // that moment and returns to it on leaving.
    app->setStatusBarHidden(false);
    app->setStatusBarStyle(platform::StatusBarStyle::Default);
    auto screen = TFMoviePlayerViewController::initWithContentURL("file:///clip.mp4", "Clip");
    root->presentViewController(screen, false);
    advance(0);
    EXPECT_TRUE(app->isStatusBarHidden());
    players->last().finishLoad(true);
    advance(0);
    EXPECT_TRUE(screen->moviePlayer()->isPlaying());
    EXPECT_FALSE(app->isStatusBarHidden()) << "the full-screen controls show it while they are shown";
    EXPECT_EQ(screen->moviePlayer()->view()->controlStyle(), browser::TFMoviePlayerControlStyleFullscreen);
    EXPECT_EQ(screen->moviePlayer()->view()->frame(), screen->view()->bounds());

    // Changes the style midway, so the last check passes only if the screen really writes the
    // remembered style back.
    app->setStatusBarStyle(platform::StatusBarStyle::BlackTranslucent);
    // Called directly, without a dismissal, so only this callback can have done the restoring.
    screen->viewWillDisappear(false);
    EXPECT_FALSE(app->isStatusBarHidden()) << "the status bar as it was when the screen was made";
    EXPECT_EQ(app->statusBarStyle(), platform::StatusBarStyle::Default);
}

TEST_F(ScreenTest, AScreenSubclassPlaysOnTheKindOfPlayerItAnswers) {
    // Adds nothing to the player; its type alone lets the casts below tell which kind was made.
    struct OwnPlayer : browser::TFMoviePlayer {};
    struct OwnScreen : TFMoviePlayerViewController {
        // Answers with a function that builds the player, not with the player itself. The function
        // receives the address and has to pass it on, which the URL check reads back.
        MoviePlayerMaker moviePlayerClass() const override {
            return [](const std::string& url) {
                auto player = std::make_shared<OwnPlayer>();
                player->setURL(url);
                return std::static_pointer_cast<browser::TFMoviePlayer>(player);
            };
        }
    };
    // The answer comes from a virtual method, and a virtual call inside a base constructor would
    // not reach OwnScreen's override. The player must therefore be made after the screen is fully
    // constructed.
    auto screen = TFMoviePlayerViewController::initWithContentURL<OwnScreen>("file:///clip.mp4");
    ASSERT_TRUE(std::dynamic_pointer_cast<OwnPlayer>(screen->moviePlayer()));
    EXPECT_EQ(screen->moviePlayer()->URL(), "file:///clip.mp4");
    // A custom player gets the same setup as the standard one: the screen is its delegate and it
    // starts when ready.
    EXPECT_EQ(screen->moviePlayer()->delegate(), screen);
    EXPECT_TRUE(screen->moviePlayer()->autostartWhenReady());
    auto plain = TFMoviePlayerViewController::initWithContentURL("file:///clip.mp4");
    EXPECT_FALSE(std::dynamic_pointer_cast<OwnPlayer>(plain->moviePlayer())) << "the screen's own kind is the movie player";
}

TEST_F(ScreenTest, TheCurtainOpensAndIsGoneAfterOneAndAHalfSeconds) {
    auto screen = TFMoviePlayerViewController::initWithContentURL("file:///clip.mp4", "Clip");
    screen->setCoverImage(platform::Image::blank(64, 48, 1, platform::Color::blueColor()));
    root->presentViewController(screen, false);
    advance(0);
    auto curtain = screen->curtainView();
    ASSERT_NE(curtain, nullptr);
    EXPECT_EQ(curtain->superview(), screen->view());
    EXPECT_EQ(curtain->subviews().size(), 2u);
    // The two steps bracket the limit: the curtain still hangs at 1.4 seconds and is gone at 1.6.
    advance(1.4);
    EXPECT_NE(curtain->superview(), nullptr);
    advance(0.2);
    EXPECT_EQ(curtain->superview(), nullptr);

    auto plain = TFMoviePlayerViewController::initWithContentURL("file:///clip.mp4");
    // Loads the view first, because viewDidAppear is called by hand here and nothing presents the
    // screen.
    plain->view();
    plain->viewDidAppear(false);
    EXPECT_EQ(plain->curtainView(), nullptr) << "no cover, no curtain";
}

// The rows follow the decision in order. No data source, or one that does not support related
// videos, closes the screen. A series whose next episode is accepted keeps it open without the
// panel. Otherwise the number of related videos decides: with two the panel shows, with none the
// screen closes.
TEST_F(ScreenTest, TheEndOfAVideoDecidesBetweenNextEpisodeRelatedVideosAndClosing) {
    enum Outcome { Closed, StaysWithoutPanel, ShowsPanel };
    // The second row supplies two related videos although its source does not respond to the
    // question, so a screen that read the list anyway would fail. The fourth row has a series with
    // next set to false, so it falls through to its two related videos and shows the panel.
    const struct {
        const char* name;
        bool withOwner;
        bool respondsToRelated;
        std::optional<bool> series;
        std::optional<bool> next;
        size_t related;
        Outcome outcome;
    } cases[] = {
        {"no data source", false, false, std::nullopt, std::nullopt, 0, Closed},
        {"data source without related videos", true, false, std::nullopt, std::nullopt, 2, Closed},
        {"series with a next episode", true, true, true, true, 2, StaysWithoutPanel},
        {"series at its last episode", true, true, true, false, 2, ShowsPanel},
        {"related videos", true, true, false, std::nullopt, 2, ShowsPanel},
        {"no related videos", true, true, false, std::nullopt, 0, Closed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new owner for each row starts with an empty log, so "finished" cannot come from an
        // earlier row.
        owner = std::make_shared<FakeScreenOwner>();
        owner->respondsToRelated = c.respondsToRelated;
        owner->series = c.series;
        owner->nextAnswer = c.next;
        for (size_t i = 0; i < c.related; ++i)
            owner->related.push_back(LMVideoItem::itemWithTitleSiteUrl("Related " + std::to_string(i),
                                                                       "http://site/r" + std::to_string(i), "k"));
        auto screen = present(c.withOwner);
        // Held here because the screen gives up its own player when it closes.
        auto player = screen->moviePlayer();
        auto controls = player->view()->controlsView();
        players->last().playToEnd();
        advance(1);
        if (c.outcome == Closed) {
            EXPECT_EQ(screen->moviePlayer(), nullptr);
            EXPECT_EQ(root->presentedViewController(), nullptr);
            if (c.withOwner) {
                // Checks the last entry, so no other delegate call may follow the closing message.
                EXPECT_EQ(owner->log.back(), "finished");
            }
        } else {
            EXPECT_NE(screen->moviePlayer(), nullptr);
            // One comparison covers both open outcomes: the panel must be hidden when waiting for
            // the next episode and visible otherwise.
            EXPECT_EQ(controls->relativeVideoView()->isHidden(), c.outcome == StaysWithoutPanel);
            // Ten more seconds would expose controls that hide themselves after a delay.
            advance(10);
            EXPECT_TRUE(player->view()->controlsVisible()) << "the controls stay on screen";
            if (c.outcome == ShowsPanel) {
                EXPECT_EQ(controls->relativeVideoView()->itemViews().size(), c.related);
                screen->dismiss();
            }
        }
        advance(1);
        // The row that waits for the next episode still has its screen presented; removing it lets
        // the next row present on the same root. After the other rows there is nothing left to
        // dismiss.
        root->dismissViewControllerAnimated(false);
        advance(1);
    }
}

TEST_F(ScreenTest, ReplayHidesThePanelAndRestartsFromZero) {
    owner->related = {LMVideoItem::itemWithTitleSiteUrl("A", "http://site/a", "k")};
    auto screen = present();
    // A reference, so seeks recorded later show up here; the replay is expected to use this same
    // media player.
    auto& media = players->last();
    // A start time other than zero is what makes the check meaningful: a replay that went back to
    // the old start would record 30.
    screen->moviePlayer()->setInitialPlaybackTime(30);
    media.playToEnd();
    auto controls = screen->moviePlayer()->view()->controlsView();
    ASSERT_FALSE(controls->relativeVideoView()->isHidden());
    // Drops the seeks of the first start, leaving only those of the replay. The comparison below
    // is exact, so an extra or missing seek fails as well.
    media.seeks.clear();
    controls->relativeVideoView()->rePlayBtn()->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
    advance(1);
    EXPECT_TRUE(controls->relativeVideoView()->isHidden());
    EXPECT_EQ(media.seeks, (std::vector<double>{0, 0})) << "the start after the end seeks to 0, not to the old start";
    EXPECT_TRUE(screen->moviePlayer()->isPlaying());
}

TEST_F(ScreenTest, TheBackButtonPopsFromANavigationStackAndDismissesAModalScreen) {
    auto screen = present();
    screen->moviePlayer()->view()->controlsView()->backControl()->sendActionsForControlEvents(
        platform::ControlEventTouchUpInside);
    advance(1);
    EXPECT_EQ(root->presentedViewController(), nullptr);
    // The back button also has to tell the delegate, as the end of a video does.
    EXPECT_EQ(owner->log.back(), "finished");

    auto navigation = platform::NavigationController::create(platform::ViewController::create());
    window->setRootViewController(navigation);
    // This screen has no owner and its video never finishes loading, so the back button must work
    // in that state too.
    auto pushed = TFMoviePlayerViewController::initWithContentURL("file:///clip.mp4");
    navigation->pushViewController(pushed, false);
    advance(1);
    pushed->moviePlayer()->view()->controlsView()->backControl()->sendActionsForControlEvents(
        platform::ControlEventTouchUpInside);
    advance(1);
    // The stack held two controllers after the push, so one left means that just the player screen
    // was popped.
    EXPECT_EQ(navigation->viewControllers().size(), 1u);
}

TEST_F(ScreenTest, ThePickButtonHidesForAVideoThatIsNoEpisode) {
    // An explicit false, not an unset answer, and given before the screen is presented.
    owner->series = false;
    auto screen = present();
    EXPECT_TRUE(screen->moviePlayer()->view()->controlsView()->pickControl()->isHidden());
}

// A tap is resolved by site address, not by position. A and B share an address, so tapping B
// reports A, the first match.
TEST_F(ScreenTest, RelatedItemTapsSelectTheFirstItemWithThatSiteAddress) {
    auto panel = browser::LMRelativeVideoView::create({0, 0, 1024, 600});
    auto a = LMVideoItem::itemWithTitleSiteUrl("A", "http://site/same", "k");
    auto b = LMVideoItem::itemWithTitleSiteUrl("B", "http://site/same", "k");
    auto blank = LMVideoItem::itemWithTitle("C", "file:///c.mp4");
    struct Recorder : browser::LMRelativeVideoViewDelegate {
        std::vector<std::string> picked;
        void didSelectedForItem(const std::shared_ptr<LMVideoItem>& item) override {
            picked.push_back(item ? item->title() : "nil");
        }
        void rePlay() override {}
    };
    auto recorder = std::make_shared<Recorder>();
    panel->setDataArray({a, b, blank}, recorder);
    window->addSubview(panel);
    window->layoutIfNeeded();
    ASSERT_EQ(panel->itemViews().size(), 3u);
    // The row starts 30 points under the title, cut to a whole point, but never above 200: a title
    // ending at 180.6 gives 210, one ending at 50 gives 200.
    const double y = std::max(200.0, std::trunc(panel->titleLabel()->frame().maxY() + 30));
    // Items are 120 wide with gaps of 40, so the second starts at 132 + 160 = 292. The left edge
    // of 132 is the margin of a centred row of five: (1024 - 5 * 120 - 4 * 40) / 2. With only
    // three items the row still starts there.
    EXPECT_EQ(panel->itemViews()[0]->frame(), platform::Rect(132, y, 120, 200));
    EXPECT_EQ(panel->itemViews()[1]->frame().minX(), 292);
    for (const auto& view : panel->itemViews()) {
        // The point lies inside the item, halfway across its 120 points, and is converted to
        // window coordinates because the tap is delivered through the window.
        window->tap(view->convertPointToView({60, 80}, window.get()));
        advance(1);
    }
    EXPECT_EQ(recorder->picked, (std::vector<std::string>{"A", "A"})) << "an empty site address sends nothing";
    EXPECT_NE(panel->itemViews()[0]->reflectionLayer(), nullptr);
    // Counted before a second layout pass. Adding a new reflection without removing the old one
    // would raise the number on each pass.
    const size_t sublayers = panel->itemViews()[0]->imgView()->layer().sublayers().size();
    panel->itemViews()[0]->setNeedsLayout();
    panel->itemViews()[0]->layoutIfNeeded();
    EXPECT_EQ(panel->itemViews()[0]->imgView()->layer().sublayers().size(), sublayers)
        << "a layout pass replaces the reflection";
}

TEST_F(ScreenTest, ARelatedVideosTitleSitsCentredUnderItsPictureAndALongOneIsCutToTheItem) {
    auto panel = browser::LMRelativeVideoView::create({0, 0, 1024, 600});
    auto shortTitle = LMVideoItem::itemWithTitleSiteUrl("A", "http://site/a", "k");
    auto longTitle = LMVideoItem::itemWithTitleSiteUrl("一个很长很长很长很长很长的视频标题", "http://site/b", "k");
    // No delegate is passed, as this test only measures the layout.
    panel->setDataArray({shortTitle, longTitle});
    window->addSubview(panel);
    window->layoutIfNeeded();
    ASSERT_EQ(panel->itemViews().size(), 2u);
    // Both titles go through the same checks, so the short one proves the centring and the long
    // one proves that it stays within the item.
    for (const auto& view : panel->itemViews()) {
        const platform::Rect title = view->titleLabel()->frame();
        SCOPED_TRACE(view->titleLabel()->text());
        EXPECT_EQ(title.y(), 198) << "28 points under the 170-point picture";
        EXPECT_GE(title.x(), 0) << "starts inside the item";
        EXPECT_LE(title.maxX(), view->bounds().width()) << "ends inside the item";
        EXPECT_NEAR(title.midX(), view->bounds().width() / 2, 1) << "centred under the picture";
    }
    // Together with the limits in the loop this pins the long title to the full item, from 0 to
    // 120.
    EXPECT_EQ(panel->itemViews()[1]->titleLabel()->frame().width(), 120) << "cut to the item's width";
}

}  // namespace
}  // namespace player_test

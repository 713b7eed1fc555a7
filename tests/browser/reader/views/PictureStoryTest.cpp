/*
 * Checks the full picture story from the outside: its layout and strip toggle, the text column,
 * the one-time hint, taps and zooming, saving a picture, and the screen that hosts it. Most tests
 * build an Article, hand it over through a StorySource and let storyOf put the story into the
 * fixture's window. They then call the story's callbacks, inject touches or post notifications,
 * and read back frames, UIWindowMessage entries or the delegate's records. User defaults, the
 * device, the rotation lock and the message queue are shared between objects, so the order of
 * steps within a test matters.
 */
#include <gtest/gtest.h>

#include "browser/reader/Article.h"
#include "browser/reader/LMPluginReader.h"
#include "browser/reader/views/ReaderDetailToolBarView.h"
#include "browser/reader/views/UIImagesWallViewController.h"
#include "browser/settings/LMSettingManagerLockScreen.h"
#include "browser/shell/LMViewController.h"
#include "browser/shell/utilities/RTAttributedLabel.h"
#include "browser/shell/utilities/UIWindowMessage.h"
#include "platform/device/PhotoAlbum.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/WallClock.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Device.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "tests/browser/reader/ReaderFixture.h"

using namespace browser;
using platform::Rect;

namespace {

// Feeds the story and counts its requests to go back. The article may be swapped or set to null
// between reloads, since it is handed out anew on each call. The two empty callbacks are there
// because the interface asks for them; a test that needs one overrides it.
struct StorySource : RSSImageStoryNavigationViewDataSource, RSSImageStoryNavigationViewDelegate {
    std::shared_ptr<Article> article;
    int backs = 0;
    std::shared_ptr<Article> rssArticleForImageStoryNavigationView(RSSImageStoryNavigationView&) override {
        return article;
    }
    void imageStoryNavigationViewEnterToDetailViewUrl(RSSImageStoryNavigationView&,
                                                      const std::string&) override {}
    void imageStoryNavigationViewEnterToOriginalSiteUrl(RSSImageStoryNavigationView&,
                                                        const std::string&) override {}
    void backToDetailViewForImageStoryNavigationView(RSSImageStoryNavigationView&) override { ++backs; }
};

// The texts of the labels inside a view.
void collectTexts(const platform::View& view, std::vector<std::string>& out) {
    for (const auto& sub : view.subviews()) {
        // A label's text is taken before its own subviews are searched, so the texts come out in
        // subview order, parents first.
        if (auto label = std::dynamic_pointer_cast<platform::Label>(sub)) out.push_back(label->text());
        collectTexts(*sub, out);
    }
}

// Joins the texts of all labels in the current message without separators, so callers look for a
// part of the result with find and do not compare the whole. With no current message the result is
// empty.
std::string shownMessage() {
    auto entry = UIWindowMessage::currentEntry();
    if (!entry || !entry->messageView) return "";
    std::vector<std::string> texts;
    collectTexts(*entry->messageView, texts);
    std::string out;
    for (auto& t : texts) out += t;
    return out;
}

// The mark shown beside the message, if any.
std::shared_ptr<platform::Image> shownMark() {
    auto entry = UIWindowMessage::currentEntry();
    if (!entry || !entry->messageView) return nullptr;
    // Looks at direct subviews alone and stops at the first image view, unlike collectTexts, which
    // goes down the whole tree.
    for (const auto& sub : entry->messageView->subviews())
        if (auto image = std::dynamic_pointer_cast<platform::ImageView>(sub)) return image->image();
    return nullptr;
}

}  // namespace

class PictureStoryTest : public ReaderFixture {
protected:
    // The base SetUp runs first, because this override replaces it and the fixture must be ready
    // before the window is made.
    void SetUp() override {
        ReaderFixture::SetUp();
        window = platform::Window::create({0, 0, 1024, 768});
        window->makeKeyAndVisible();
    }
    // The pictures are 400 x 300 and point at the fixture's server, so a story built from them can
    // load for real.
    std::shared_ptr<Article> articleWith(int pictures) {
        auto article = std::make_shared<Article>();
        article->images = std::make_shared<ArticleImageList>();
        for (int i = 0; i < pictures; ++i)
            article->images->push_back(ArticleImage::create(
                server->baseURL() + "/pic/c/" + std::to_string(i) + "-c.jpg", {400, 300}));
        return article;
    }
    // The story enters the window before reloadData, so touches injected into the window can reach
    // it. Each call adds another story on top and leaves earlier ones in place, even for the same
    // source.
    std::shared_ptr<RSSImageStoryNavigationView> storyOf(const std::shared_ptr<StorySource>& source) {
        auto story = RSSImageStoryNavigationView::create({0, 0, 1024, 768});
        story->setDataSource(source);
        story->setDelegate(source);
        window->addSubview(story);
        story->reloadData();
        return story;
    }
    std::shared_ptr<platform::Window> window;
};

TEST_F(PictureStoryTest, LayoutAndTheRememberedStripToggle) {
    auto source = std::make_shared<StorySource>();
    source->article = articleWith(3);
    source->article->images->push_back(ArticleImage::create("http://127.0.0.1:9/zero.jpg", {0, 300}));
    auto story = storyOf(source);
    EXPECT_EQ(story->arrayOfImages().size(), 3u);  // the zero-width picture is left out
    // The pane takes 85 % of the 768 height, 652.8, while the strip is shown.
    EXPECT_EQ(story->navigationImageView()->frame(), (Rect{10, 7, 1004, 768 * 0.85}));
    // The strip is centred, (1024 - 664) / 2 = 180, and the tool bar ends at the bottom edge, 721
    // + 47 = 768.
    EXPECT_EQ(story->navigationControl()->frame(), (Rect{180, 666, 664, 88}));
    EXPECT_EQ(story->bottomToolBar()->frame(), (Rect{0, 721, 1024, 47}));
    EXPECT_EQ(story->navigationControl()->arrayOfCell().size(), 3u);

    // Hiding the strip gives the pane the full height less 7 points above and below, 768 - 14 =
    // 754, and the choice is written to the user defaults.
    story->toFullViewInNavigationImageView(*story->navigationImageView());
    EXPECT_TRUE(story->navigationControl()->isHidden());
    EXPECT_EQ(story->navigationImageView()->frame(), (Rect{10, 7, 1004, 754}));
    EXPECT_TRUE(platform::UserDefaults::standardUserDefaults()->boolForKey("kNeedHiddenBottomBar"));

    // A second story on the same defaults must start with the strip hidden. Its pane is then 740
    // high, not the 754 reached by toggling in place; toggling back gives the usual 85 %.
    auto next = storyOf(source);
    EXPECT_TRUE(next->navigationControl()->isHidden());
    EXPECT_EQ(next->navigationImageView()->frame(), (Rect{10, 7, 1004, 768 - 28}));
    next->toFullViewInNavigationImageView(*next->navigationImageView());
    EXPECT_FALSE(next->navigationControl()->isHidden());
    EXPECT_EQ(next->navigationImageView()->frame(), (Rect{10, 7, 1004, 768 * 0.85}));

    // A data source that now answers no article leaves the story without pictures.
    source->article = nullptr;
    // The reload has to drop the three pictures loaded before, so both the list and the strip's
    // cell count come down to zero.
    next->reloadData();
    EXPECT_TRUE(next->arrayOfImages().empty());
    EXPECT_EQ(next->numberOfCellsInNavigationControl(*next->navigationControl()), 0);
}

TEST_F(PictureStoryTest, TheTextColumnSitsBesideThePicturesAndShowsTheArticle) {
    // Set before the column is laid out, since the release time is written in local time and the
    // expected text would differ in another zone.
    platform::WallClock::setTimeZone("Asia/Shanghai");
    auto source = std::make_shared<StorySource>();
    source->article = articleWith(1);
    source->article->title = "A story";
    source->article->link = "http://127.0.0.1:9/story";
    source->article->thumbnailText = "What it shows";
    source->article->pubDate = platform::Date(1796781600 + 5 * 3600);  // 2026-12-09 15:00 in Shanghai
    auto story = storyOf(source);
    // The column does not exist until loadTextView is called, which also narrows the pane that
    // filled the width before.
    EXPECT_FALSE(story->navigationTextView());
    story->loadTextView();
    auto column = story->navigationTextView();
    ASSERT_TRUE(column);
    // B = 768 - 14; the pane takes 65 % of the width, the column the rest after a margin.
    EXPECT_EQ(story->navigationImageView()->frame(), (Rect{10, 7, 1024 * 0.65, 754 * 0.85}));
    // The column starts at 20 + 665.6 = 685.6, which leaves 338.4 points to the right edge; it
    // takes 338 of them. Its height matches the pane's, 754 * 0.85 = 640.9.
    EXPECT_EQ(column->frame(), (Rect{20 + 1024 * 0.65, 7, 338, 754 * 0.85}));
    column->layoutSubviews();
    EXPECT_EQ(column->titleLabel()->text(), "A story");
    EXPECT_EQ(column->releaseTimeLabel()->text(), "2026/12/09 03:00");  // a twelve-hour clock
    EXPECT_EQ(column->descriptionLabel()->text(), "What it shows");
    // Extends StorySource just to record the opened links. It takes over as delegate only; the
    // article still comes from the first source.
    struct Links : StorySource {
        std::vector<std::string> opened;
        void imageStoryNavigationViewEnterToOriginalSiteUrl(RSSImageStoryNavigationView&,
                                                            const std::string& url) override {
            opened.push_back(url);
        }
    };
    auto links = std::make_shared<Links>();
    story->setDelegate(links);
    // The press has to travel from the column through the story to the current delegate, carrying
    // the article's link.
    column->handleButtonPressed();
    EXPECT_EQ(links->opened, std::vector<std::string>{"http://127.0.0.1:9/story"});
}

TEST_F(PictureStoryTest, TheHintShowsOnceAndOnlyWithTwoPictures) {
    auto defaults = platform::UserDefaults::standardUserDefaults();
    auto one = std::make_shared<StorySource>();
    one->article = articleWith(1);
    storyOf(one);
    // A story with one picture must leave the key unset, or it would use up the hint before a
    // story with two pictures could show it.
    EXPECT_TRUE(defaults->objectForKey("keyNeedPromptingMessage").isNull());
    EXPECT_FALSE(UIWindowMessage::currentEntry());

    auto two = std::make_shared<StorySource>();
    two->article = articleWith(2);
    storyOf(two);
    EXPECT_FALSE(defaults->objectForKey("keyNeedPromptingMessage").isNull());
    EXPECT_EQ(UIWindowMessage::queuedCount(), 1u);
    // Another story, reloaded and laid out again, must not queue the hint a second time, so the
    // count stays at 1.
    storyOf(two)->layoutSubviews();
    EXPECT_EQ(UIWindowMessage::queuedCount(), 1u);
}

TEST_F(PictureStoryTest, DoubleTapReturnsAndZoomOverlayClosesBeforeTheStory) {
    auto source = std::make_shared<StorySource>();
    source->article = articleWith(2);
    auto story = storyOf(source);
    int returns = 0;
    // Observes posts from this story alone, as its pointer is given as the sender. The callback
    // refers to the local counter, so the observer is removed before the test ends.
    auto token = platform::NotificationCenter::defaultCenter()->addObserver(
        KSReturnThumbnailViewNotification, story.get(), [&](const platform::Notification&) { ++returns; });
    // A double tap on the pane, as a person makes it: the return is posted and the strip stays.
    const platform::Point onPane{500, 300};
    // The strip is checked after each tap, because a single tap that acted at once would hide it
    // before the second tap could arrive.
    for (int i = 0; i < 2; ++i) {
        window->injectTouch(1, platform::TouchPhase::Began, onPane);
        window->injectTouch(1, platform::TouchPhase::Ended, onPane);
        EXPECT_FALSE(story->navigationControl()->isHidden()) << "after tap " << i + 1;
    }
    // Gives a single tap still pending time to act; the strip staying visible proves that the
    // double tap cancelled it.
    advance(1);
    EXPECT_EQ(returns, 1);
    EXPECT_FALSE(story->navigationControl()->isHidden());
    // A single tap toggles the strip once the double tap can no longer come.
    window->injectTouch(1, platform::TouchPhase::Began, onPane);
    window->injectTouch(1, platform::TouchPhase::Ended, onPane);
    EXPECT_FALSE(story->navigationControl()->isHidden());
    advance(1);
    EXPECT_TRUE(story->navigationControl()->isHidden());
    EXPECT_EQ(returns, 1);
    // The pane's single tap (the strip toggle) waits until the story's double tap has failed.
    bool waits = false;
    // Looks through what each recognizer on the pane waits for. The requirements are weak
    // references, so they are locked before being compared with the story's double tap.
    for (const auto& recognizer : story->navigationImageView()->gestureRecognizers())
        for (const auto& required : recognizer->failureRequirements())
            waits = waits || required.lock() == story->tap2Gesture();
    EXPECT_TRUE(waits);
    platform::NotificationCenter::defaultCenter()->removeObserver(token);

    story->toZoomingViewInNavigationImageView(*story->navigationImageView(), 1.8);
    auto overlay = story->viewWithTag(kZoomingViewTag);
    ASSERT_TRUE(overlay);
    const auto& subs = story->subviews();
    EXPECT_EQ(subs[subs.size() - 2], overlay);  // just below the tool bar
    EXPECT_EQ(overlay->frame(), (Rect{0, 0, 1024, 768}));
    // With the overlay open, the first call closes that and does not reach the delegate. After the
    // overlay has gone, 0.31 seconds later, the same call counts as a real return.
    story->backToDetailView();
    EXPECT_EQ(source->backs, 0);
    advance(0.31);
    EXPECT_FALSE(story->viewWithTag(kZoomingViewTag));
    story->backToDetailView();
    EXPECT_EQ(source->backs, 1);
}

TEST_F(PictureStoryTest, SavingTheShownPictureReportsSuccessOrFailure) {
    auto source = std::make_shared<StorySource>();
    source->article = articleWith(2);
    auto story = storyOf(source);
    story->downloadButtonPressed();  // nothing loaded yet: nothing happens
    advance(0.1);
    // A story of two pictures queues the hint, so a count of 1 means the early press added no
    // message of its own.
    EXPECT_EQ(UIWindowMessage::queuedCount(), 1u);  // only the hint
    ASSERT_TRUE(runUntil([&] { return story->navigationImageView()->getCurrentImage() != nullptr; }));
    // Cancels the current message and lets time pass so that a following one can come up. Ten
    // rounds are the limit, so a message that never goes cannot hang the test.
    auto clearMessages = [&] {
        for (int i = 0; i < 10 && UIWindowMessage::currentEntry(); ++i) {
            UIWindowMessage::cancelShowMessage(UIWindowMessage::currentEntry());
            advance(1);
        }
    };
    // The hint has to go first, because the loop below takes any current message as the sign that
    // saving has ended.
    clearMessages();

    struct Case {
        platform::ALAuthorizationStatus access;
        std::string message;
        const char* mark;
    };
    for (const Case& c :
         {Case{platform::ALAuthorizationStatusAuthorized, "截图已保存到相册", "right.png"},
          Case{platform::ALAuthorizationStatusDenied, "图片保存失败", "wrong.png"}}) {
        platform::PhotoAlbum::setAuthorizationStatus(c.access);
        // Starts the save by notification, the other way in besides calling downloadButtonPressed.
        platform::NotificationCenter::defaultCenter()->postNotificationName(
            KSRSSImageStoryDownloadImageNotification);
        // While the album writes, the "downloading" panel covers the story below its top 65 points.
        EXPECT_EQ(story->subviews().back()->frame(), (Rect{0, 65, 1024, 768 - 65}));
        // Touches are off while the picture is written and must be on again in both cases, also
        // when the album refuses access.
        EXPECT_FALSE(story->isUserInteractionEnabled());
        ASSERT_TRUE(runUntil([&] { return UIWindowMessage::currentEntry() != nullptr; }));
        EXPECT_TRUE(story->isUserInteractionEnabled());
        advance(0.5);
        EXPECT_NE(shownMessage().find(c.message), std::string::npos) << shownMessage();
        auto mark = platform::Image::imageNamed(std::string("ReaderLibraryResources.bundle/Images/") + c.mark);
        ASSERT_TRUE(mark);
        // Compares pointers, so it relies on imageNamed giving back the same object for the same
        // name.
        EXPECT_EQ(shownMark(), mark);
        // Without this the second case would find the first one's message and stop waiting at
        // once.
        clearMessages();
    }
}

TEST_F(PictureStoryTest, TheScreenFollowsTheRotationLockAndBackClosesIt) {
    auto lock = LMSettingManagerLockScreen::sharedInstance();
    lock->setAllowsRotating(false);
    struct Case {
        int fixed;
        unsigned mask;
    };
    // The mask has one bit for each orientation number: 1 gives 1 << 1 = 2, 3 gives 8 and 4 gives
    // 16. The values 0 and 7 name none of the four orientations, so all are allowed: 2 + 4 + 8 +
    // 16 = 30.
    for (Case c : {Case{1, 2}, Case{3, 8}, Case{4, 16}, Case{7, 30}, Case{0, 30}}) {
        lock->setFixedOrientation(c.fixed);
        EXPECT_EQ(UIImagesWallViewController::create()->supportedInterfaceOrientations(), c.mask) << c.fixed;
    }
    // With rotation allowed, the stored orientation 3 has no effect and the mask is 30, not 8.
    lock->setAllowsRotating(true);
    lock->setFixedOrientation(3);
    EXPECT_EQ(UIImagesWallViewController::create()->supportedInterfaceOrientations(), 30u);

    // Found in another orientation than the locked one on becoming active (the device's, else the status
    // bar's) or on entering the foreground (the device's only), the screen may turn once, and the
    // orientation it turned to becomes the lock.
    lock->setAllowsRotating(false);
    auto device = platform::Device::currentDevice();
    auto app = platform::Application::sharedApplication();
    struct Turn {
        const char* name;
        const char* notification;
        platform::DeviceOrientation device;
        platform::InterfaceOrientation statusBar;
        bool turns;
    };
    using D = platform::DeviceOrientation;
    using I = platform::InterfaceOrientation;
    // Every row starts with the lock on 1, portrait. The last row turns although the status bar is
    // portrait, since on entering the foreground an unknown device orientation already counts as
    // different.
    const Turn turns[] = {
        {"active, device away", platform::ApplicationDidBecomeActiveNotification, D::LandscapeLeft, I::Portrait,
         true},
        {"active, device as locked", platform::ApplicationDidBecomeActiveNotification, D::Portrait,
         I::LandscapeRight, false},
        {"active, no device orientation: the status bar's", platform::ApplicationDidBecomeActiveNotification,
         D::Unknown, I::Portrait, false},
        {"active, no device orientation, status bar away", platform::ApplicationDidBecomeActiveNotification,
         D::Unknown, I::LandscapeRight, true},
        {"foreground, no device orientation", platform::ApplicationWillEnterForegroundNotification, D::Unknown,
         I::Portrait, true},
    };
    for (const Turn& c : turns) {
        SCOPED_TRACE(c.name);
        // Set again for each row, because a row that turns leaves the lock on 3.
        lock->setFixedOrientation(1);
        device->setOrientation(c.device);
        app->setStatusBarOrientation(c.statusBar);
        // The screen must exist before the notification is posted, as it is the one that reacts to
        // it.
        auto screen = UIImagesWallViewController::create();
        platform::NotificationCenter::defaultCenter()->postNotificationName(c.notification);
        EXPECT_EQ(screen->supportedInterfaceOrientations(), c.turns ? 30u : 2u);
        EXPECT_EQ(screen->shouldAutorotateToInterfaceOrientation(I::LandscapeLeft), c.turns);
        EXPECT_TRUE(screen->shouldAutorotateToInterfaceOrientation(I::Portrait));
        // The rotation ends here in landscape left. A screen that was free to turn stores 3 as the
        // new lock, so its mask shrinks from 30 to 1 << 3 = 8; one that was not keeps 1 and mask
        // 2.
        device->setOrientation(D::LandscapeLeft);
        screen->didRotateFromInterfaceOrientation(I::Portrait);
        EXPECT_EQ(lock->fixedOrientation(), c.turns ? 3 : 1);
        EXPECT_EQ(screen->supportedInterfaceOrientations(), c.turns ? 8u : 2u) << "turns only once";
    }
    // Device and application are shared objects, so both go back to portrait before the next part.
    device->setOrientation(D::Portrait);
    app->setStatusBarOrientation(I::Portrait);

    // Opened from a page not in full screen: the story turns full screen on, back turns it off again.
    platform::UserDefaults::standardUserDefaults()->setBool(true, kAgreementAlertShown);
    std::shared_ptr<platform::ViewController> root = LMViewController::sharedInstance();
    window->setRootViewController(root);
    window->layoutIfNeeded();
    // Starts from a known state, so full screen being on later can be put down to the story.
    LMPluginReader::setFullScreen(false);
    ASSERT_FALSE(LMPluginReader::isFullScreen());
    auto controller = UIImagesWallViewController::create();
    // Article and index are given before the screen appears; index 2 is the last of the three
    // pictures, and the pane must open there and not on page 0.
    controller->setArticle(articleWith(3));
    controller->setIndex(2);
    auto navigation = platform::NavigationController::create(controller);
    root->presentViewController(navigation, false);
    // The appearance calls are made by hand, and the checks on the page index and full screen
    // follow them.
    controller->viewWillAppear(false);
    controller->viewDidAppear(false);
    EXPECT_EQ(controller->navigationView()->navigationImageView()->currentIndex(), 2);
    EXPECT_TRUE(LMPluginReader::isFullScreen());
    // Going back from the inner view must reach the controller, which both dismisses the presented
    // navigation and restores the earlier full-screen state.
    controller->navigationView()->backToDetailView();
    EXPECT_FALSE(root->presentedViewController());
    EXPECT_FALSE(LMPluginReader::isFullScreen());
}

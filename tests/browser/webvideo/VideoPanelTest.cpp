// The panel on native video views: player views (plain views answering to the system class names, as
// our web view draws no native players) joining the window get the download/screenshot panel once a page
// video was offered for download; it slides in, hides after five seconds, follows a full-screen player
// over an inline one and back, takes the visible page's video, saves full-screen screenshots into the
// photo album, and the one-time tips. Pages come from a loopback server into the real web view.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "browser/settings/LMSettingGridViewManager.h"
#include "browser/shell/LMMainView.h"
#include "browser/shell/categories/ViewExtended.h"
#include "browser/shell/utilities/UIWindowMessage.h"
#include "browser/tabs/LMUIWebView.h"
#include "browser/webvideo/LMVideoDownloadPanel.h"
#include "browser/webvideo/LMVideoPlayerViewHolder.h"
#include "browser/webvideo/LMVideoSettingSection.h"
#include "browser/webvideo/LMWebVideoDownloadViewController.h"
#include "platform/device/PhotoAlbum.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/LayerAnimation.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Touch.h"
#include "platform/ui/ViewClassName.h"
#include "tests/browser/tabs/BrowserFixture.h"
#include "tests/fakes/FakeHTTPServer.h"

using namespace browser;

namespace {

// The name is set before the view is handed out, so it is already there when the view joins the
// window and the holder looks for a player.
std::shared_ptr<platform::View> viewNamed(const char* className, const platform::Rect& frame) {
    auto view = platform::View::create(frame);
    platform::setViewClassName(view, className);
    return view;
}

// Expected texts are looked up by key in the main bundle, so the tests follow the string tables
// instead of repeating their wording.
std::string localized(const char* key) { return platform::Bundle::mainBundle()->localizedStringForKey(key); }

// Reads the message on screen through the label tagged 100 in its view. Without a message, a view
// or such a label the result is empty, so a test can poll until it is not.
std::string shownMessage() {
    auto entry = UIWindowMessage::currentEntry();
    if (!entry || !entry->messageView) return {};
    auto label = std::dynamic_pointer_cast<platform::Label>(entry->messageView->viewWithTag(100));
    return label ? label->text() : std::string();
}

// Counts the regular files in the album folder. A folder that does not exist yet counts as 0; it
// is checked first because directory_iterator throws on a missing path.
size_t albumPictures() {
    std::error_code ec;
    if (!std::filesystem::exists(platform::PhotoAlbum::folder(), ec)) return 0;
    size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(platform::PhotoAlbum::folder()))
        count += entry.is_regular_file();
    return count;
}

// The panel's own views, without the browser window.
class VideoPanelViewsTest : public KesuTest {};

// Opens the browser window and keeps a reference to the shared holder. Tests only add views to the
// window and move the virtual clock; the holder is expected to notice the players by itself.
class VideoPanelTest : public BrowserFixture {
protected:
    void SetUp() override {
        BrowserFixture::SetUp();
        openWindow();
        holder = LMVideoPlayerViewHolder::sharedInstance();
    }
    // The album's authorization and the interface orientation belong to shared objects, and tests
    // here change both. Without this reset a denied album or a landscape screen would carry over
    // into the next test.
    void TearDown() override {
        platform::PhotoAlbum::setAuthorizationStatus(platform::ALAuthorizationStatusAuthorized);
        platform::Application::sharedApplication()->setStatusBarOrientation(
            platform::InterfaceOrientation::Portrait);
        holder.reset();
        BrowserFixture::TearDown();
    }

    // An inline player as a page shows it: a container holding the plug-in view.
    std::shared_ptr<platform::View> addInlinePlayer(const platform::Rect& frame) {
        // The container, not the plug-in view, is what the holder reports as its video view and
        // what gets the panel. The plug-in view goes in before the container joins the window, so
        // the first attempt already finds it.
        auto container = platform::View::create(frame);
        container->addSubview(
            viewNamed("FigPluginView", platform::Rect(0, 0, frame.width(), frame.height())));
        window->addSubview(container);
        return container;
    }
    // A full-screen player with its navigation bar and, inside a bar, its transport controls.
    struct FullScreen {
        // The holder takes swipable as the video view, while closing the player means removing
        // root, one level higher.
        std::shared_ptr<platform::View> root, swipable, navigationBar, controlsBar;
    };
    FullScreen addFullScreenPlayer() {
        FullScreen player;
        player.root = platform::View::create(platform::Rect(0, 0, 768, 1024));
        player.swipable = viewNamed("MPSwipableView", platform::Rect(0, 0, 768, 1024));
        player.navigationBar = viewNamed("MPPadFullScreenNavigationBar", platform::Rect(0, 0, 768, 44));
        // The bar itself is a plain view and only its child has a known class name. The screenshot
        // test expects the whole bar to hide, so the holder has to get from the controls to their
        // parent.
        player.controlsBar = platform::View::create(platform::Rect(0, 944, 768, 80));
        player.controlsBar->addSubview(
            viewNamed("MPPadFullScreenTransportControls", platform::Rect(100, 0, 568, 80)));
        player.swipable->addSubview(player.navigationBar);
        player.swipable->addSubview(player.controlsBar);
        player.root->addSubview(player.swipable);
        // The root joins last, with the tree complete, so the player and its bars can be found on
        // the first look.
        window->addSubview(player.root);
        return player;
    }
    // Null when the view has no panel, or when the view found there is of another class.
    std::shared_ptr<LMVideoDownloadPanel> panelIn(const std::shared_ptr<platform::View>& view) const {
        return std::dynamic_pointer_cast<LMVideoDownloadPanel>(holder->findPanelViewInView(view));
    }
    // Hands the window a touch that has already ended, with no began phase and no event, so what
    // is exercised is the window's own handling of the end of a touch.
    void tap(platform::Point p) {
        platform::TouchSet touches{std::make_shared<platform::Touch>()};
        touches[0]->resetLocation(p);
        window->touchesEnded(touches, nullptr);
    }
    // Advances the virtual clock in small steps, as a running loop would.
    void advanceBy(double seconds) {
        // The last step is cut to what is left. The tolerance of 1e-9 matters because repeated
        // sums of 0.05 can end just under the target: eight steps towards 0.4 would otherwise be
        // followed by a ninth, tiny one.
        for (double done = 0; done < seconds - 1e-9; done += 0.05) advance(std::min(0.05, seconds - done));
    }

    std::shared_ptr<LMVideoPlayerViewHolder> holder;
};

TEST_F(VideoPanelViewsTest, PanelLaysOutItsItemsAndSeparators) {
    auto panel = LMVideoDownloadPanel::createVideoPanelControl();
    ASSERT_EQ(panel->controls().size(), 2u);
    EXPECT_EQ(panel->frame(), platform::Rect(0, 0, 68, 168));
    panel->layoutIfNeeded();
    // Slots of ceil((168 - 4 + 2) / 2) = 83 points, items inset by 10.
    EXPECT_EQ(panel->controls()[0]->frame(), platform::Rect(10, 10, 48, 63));
    // The second slot starts at 83, so its item starts at 83 + 10 = 93. Both items are 68 - 20 =
    // 48 wide and 83 - 20 = 63 high.
    EXPECT_EQ(panel->controls()[1]->frame(), platform::Rect(10, 93, 48, 63));
    auto separator = panel->viewWithTag(LMVideoDownloadPanel::kSeparatorTag);
    ASSERT_TRUE(separator);
    EXPECT_EQ(separator->frame().y(), 83);
    // Twice the left margin plus the width makes the full 68, so the separator is centred whatever
    // its width is.
    EXPECT_DOUBLE_EQ(separator->frame().x() * 2 + separator->frame().width(), 68);
    // Separators lie between items and their tags count up from kSeparatorTag; two items have one
    // gap, so the next tag is free.
    EXPECT_FALSE(panel->viewWithTag(LMVideoDownloadPanel::kSeparatorTag + 1));

    auto shot = panel->controls()[1];
    // The item is laid out before its parts are read, so the checks do not depend on whether a
    // change of state applies at once or at the next layout pass.
    shot->layoutIfNeeded();
    EXPECT_EQ(shot->textlabel()->text(), "视频截图");
    // This compares pointers, so it relies on imageNamed returning the same object for the same
    // name.
    EXPECT_EQ(shot->imageView()->image(), platform::Image::imageNamed("video_btn_shot.png"));
    EXPECT_TRUE(shot->backgroundView()->isHidden());
    shot->setHighlighted(true);
    shot->layoutIfNeeded();
    EXPECT_EQ(shot->imageView()->image(), platform::Image::imageNamed("video_btn_shot_pressed.png"));
    EXPECT_FALSE(shot->backgroundView()->isHidden()) << "the mask shows while pressed";
    EXPECT_EQ(shot->textlabel()->text(), "视频截图") << "no highlighted title: the label keeps its text";
    // The highlight comes off before the item is disabled, so the picture checked next is due to
    // the disabled state alone.
    shot->setHighlighted(false);
    panel->setPanelItemEnable(false, 1);
    panel->setPanelItemEnable(false, 7);  // outside the list: ignored
    shot->layoutIfNeeded();
    EXPECT_EQ(shot->imageView()->image(), platform::Image::imageNamed("video_btn_shot_disable.png"));
    // The icon sits above the title inside the item, both centred.
    platform::Rect icon = shot->imageView()->frame(), title = shot->textlabel()->frame();
    // One point of overlap is allowed for rounding.
    EXPECT_LT(icon.y() + icon.height(), title.y() + 1);
    // 24 is half of the item's width of 48; the icon's frame is in the item's coordinates.
    EXPECT_NEAR(icon.x() + icon.width() / 2, 24, 0.5);

    // Seven pictures make two items (the seventh is ignored) and one separator.
    std::vector<std::shared_ptr<platform::Image>> seven(7, platform::Image::imageNamed("video_btn_shot.png"));
    // An item takes three pictures, so seven make 7 / 3 = 2 items with one picture left over.
    auto fromSeven = LMVideoDownloadPanel::initWithImageArray(seven);
    EXPECT_EQ(fromSeven->controls().size(), 2u);
    // 1099 is the tag of the first separator. A second one, tagged 1100, would mean that the
    // left-over picture had started a third item.
    EXPECT_TRUE(fromSeven->viewWithTag(1099));
    EXPECT_FALSE(fromSeven->viewWithTag(1100));

    // An item without room for both shows only its icon, centred.
    auto flat = LMVideoDownloadPanelItem::create(platform::Rect(0, 0, 60, 20));
    flat->setIconImage(platform::Image::imageNamed("video_btn_shot.png"), platform::ControlStateNormal);
    // A null picture must leave the one set just above in place, or the item would have nothing to
    // centre.
    flat->setIconImage(nullptr, platform::ControlStateNormal);  // ignored
    flat->setTitle("title", platform::ControlStateNormal);
    flat->layoutIfNeeded();
    // A height of 20 does not hold icon and title, so the title gets an empty frame rather than
    // one that overlaps the icon.
    EXPECT_EQ(flat->textlabel()->frame(), platform::Rect());
    // The centre of a 60 by 20 item: 60 / 2 = 30 and 20 / 2 = 10.
    EXPECT_EQ(flat->imageView()->center(), platform::Point(30, 10));
}

TEST_F(VideoPanelViewsTest, HandRoutedTouchesSendDownAndUpInsideOrOutside) {
    struct Case {
        const char* name;
        // Points in the panel's coordinates. The first item covers x 10 to 58 and y 10 to 73, the
        // second y 93 to 156, so y 84 falls into the gap between them and y 160 below both.
        platform::Point began, ended;
        bool enabled, hidden;
        // Event word and item index in the order they fired; empty when nothing may fire.
        std::vector<std::string> expected;
        platform::TouchPhase end = platform::TouchPhase::Ended;
    };
    // The item under the first point keeps the touch to its end: leaving it gives "outside 0", not
    // an event for another item. A touch that begins in the gap belongs to no item, even if it
    // ends on one. A cancelled touch gets its "down" but neither of the "up" events.
    const std::vector<Case> cases = {
        {"down and up on the item", {34, 40}, {34, 45}, true, false, {"down 0", "inside 0"}},
        {"ends outside the item", {34, 40}, {34, 160}, true, false, {"down 0", "outside 0"}},
        {"begins on the second item", {34, 120}, {34, 121}, true, false, {"down 1", "inside 1"}},
        {"begins on a disabled item", {34, 40}, {34, 45}, false, false, {}},
        {"begins between the items", {34, 84}, {34, 40}, true, false, {}},
        {"hidden panel", {34, 40}, {34, 45}, true, true, {}},
        {"cancelled on the item", {34, 40}, {34, 45}, true, false, {"down 0"}, platform::TouchPhase::Cancelled},
    };
    for (const auto& c : cases) {
        // A new panel for each case, so that handlers and the disabled or hidden state of one case
        // do not reach the next.
        auto panel = LMVideoDownloadPanel::createVideoPanelControl();
        panel->layoutIfNeeded();
        std::vector<std::string> got;
        // The index goes into the handler by value. The word is copied into a capture of its own,
        // because a structured binding cannot be captured by its plain name before C++20.
        for (size_t i = 0; i < 2; ++i)
            for (auto [events, word] : {std::pair{platform::ControlEventTouchDown, "down"},
                                        std::pair{platform::ControlEventTouchUpInside, "inside"},
                                        std::pair{platform::ControlEventTouchUpOutside, "outside"}})
                panel->addTarget(
                    nullptr,
                    [&got, name = word, i](platform::Control&, platform::Event*) {
                        got.push_back(std::string(name) + " " + std::to_string(i));
                    },
                    events, i);
        panel->setPanelItemEnable(c.enabled, 0);
        panel->setHidden(c.hidden);
        // One touch object goes through began, moved and ended, so the panel can follow it as the
        // same finger.
        auto touch = std::make_shared<platform::Touch>();
        platform::Event event;
        event.setTouches({touch});
        touch->resetLocation(c.began);
        touch->setPhase(platform::TouchPhase::Began);
        panel->sendEvent(event);
        // The move is sent at the end point before the end itself. It must add no event of its
        // own: the expected lists hold one "down" and at most one "up".
        touch->setLocation(c.ended);
        touch->setPhase(platform::TouchPhase::Moved);
        panel->sendEvent(event);
        touch->setPhase(c.end);
        panel->sendEvent(event);
        EXPECT_EQ(got, c.expected) << c.name;
        // Whatever way the touch ends, also when cancelled or outside, no item may stay drawn as
        // pressed.
        for (const auto& item : panel->controls()) EXPECT_FALSE(item->isHighlighted()) << c.name;
    }
}

TEST_F(VideoPanelTest, NoPanelBeforeADownloadAddressThenTwentySixAttemptsOverFiveSeconds) {
    auto early = addInlinePlayer(platform::Rect(0, 100, 400, 300));
    // Six seconds is longer than the 25 delays of 0.2 s between 26 attempts, so this player's
    // chances have run out before there is an address.
    advanceBy(6);
    EXPECT_FALSE(holder->findPanelViewInView(early)) << "no page video was offered for download yet";
    // Taken out before the address is set, so the views added below are the ones that the attempts
    // concern.
    early->removeFromSuperview();

    holder->setDownloadUrl("http://127.0.0.1:9/clip.mp4");
    // A player that appears inside an added view within the attempts gets the panel…
    // Attempt n runs 0.2 s × (n − 1) after the view joined.
    auto late = platform::View::create(platform::Rect(0, 100, 400, 300));
    window->addSubview(late);
    // The first attempt runs as the view joins and each delay adds one, so 24 delays give 1 + 24 =
    // 25 attempts, leaving exactly one for the player added next.
    for (int step = 0; step < 24; ++step) advance(LMVideoPlayerViewHolder::kRetryDelay);
    EXPECT_EQ(holder->tryCount(), 25);
    // Adding a view below a container that is already in the window starts no new round: the count
    // goes on to 26.
    late->addSubview(viewNamed("FigPluginView", platform::Rect(0, 0, 400, 300)));
    advance(LMVideoPlayerViewHolder::kRetryDelay);
    EXPECT_EQ(holder->tryCount(), 26);
    EXPECT_TRUE(holder->findPanelViewInView(late));
    // The video view is the container that joined the window, not the plug-in view found inside
    // it.
    EXPECT_EQ(holder->videoView(), late);

    // …one that appears after the 26th attempt does not.
    auto tooLate = platform::View::create(platform::Rect(0, 500, 400, 300));
    window->addSubview(tooLate);
    // One delay more than the 25 that are needed, so the last attempt is certainly over before the
    // player appears.
    for (int step = 0; step < 26; ++step) advance(LMVideoPlayerViewHolder::kRetryDelay);
    EXPECT_EQ(holder->tryCount(), 26);
    tooLate->addSubview(viewNamed("FigPluginView", platform::Rect(0, 0, 400, 300)));
    // Two more seconds would hold ten further attempts, if the holder were still trying.
    advanceBy(2);
    EXPECT_EQ(holder->tryCount(), 26);
    EXPECT_FALSE(holder->findPanelViewInView(tooLate));
}

TEST_F(VideoPanelTest, InlinePanelSlidesInFromTheRightAndHidesFiveSecondsLater) {
    holder->setDownloadUrl("http://127.0.0.1:9/clip.mp4");
    auto player = addInlinePlayer(platform::Rect(0, 100, 400, 300));
    // The clock has not moved since the player joined, so the panel has to come from the first
    // attempt, made while the view is being added.
    auto panel = panelIn(player);
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->tag(), LMVideoPlayerViewHolder::kPanelTag);
    EXPECT_FALSE(holder->isFullScreen());
    // The panel slides across the player's right edge; without clipping it would be drawn over the
    // page beside the player.
    EXPECT_TRUE(player->clipsToBounds());
    EXPECT_FALSE(panel->isHidden());
    EXPECT_TRUE(platform::Application::sharedApplication()->isIgnoringInteractionEvents()) << "while sliding";
    // Centred vertically: ceil((300 - 168) / 2) = 66, at the right edge.
    EXPECT_EQ(panel->frame(), platform::Rect(332, 66, 68, 168));
    advanceBy(0.4);
    EXPECT_FALSE(platform::Application::sharedApplication()->isIgnoringInteractionEvents());
    // This makes 0.4 + 4.4 = 4.8 s since the player joined, just short of the five seconds. The
    // next 0.6 s lead to 5.4 s, which leaves room for the slide out.
    advanceBy(4.4);
    EXPECT_FALSE(panel->isHidden());
    advanceBy(0.6);
    EXPECT_TRUE(panel->isHidden());
    EXPECT_EQ(panel->frame().x(), 400) << "slid out past the right edge";
    // The same player joining again keeps its one panel and shows it again.
    player->removeFromSuperview();
    // The player still holds its hidden panel. The holder has to find and reuse it, or the view
    // would collect one more panel each time it joins.
    window->addSubview(player);
    advanceBy(0.4);
    EXPECT_FALSE(panel->isHidden());
    EXPECT_EQ(panelIn(player), panel);
    EXPECT_EQ(panel->frame().x(), 332);
}

TEST_F(VideoPanelTest, FullScreenPlayerStacksOverTheInlineOneAndTapsToggleOutsideItsBars) {
    holder->setDownloadUrl("http://127.0.0.1:9/clip.mp4");
    auto inlinePlayer = addInlinePlayer(platform::Rect(0, 100, 400, 300));
    // Lets the slide end first, since interaction is ignored while a panel is sliding.
    advanceBy(0.4);
    auto inlinePanel = panelIn(inlinePlayer);
    ASSERT_TRUE(inlinePanel);

    auto full = addFullScreenPlayer();
    EXPECT_TRUE(holder->isFullScreen());
    // Checked without moving the clock: the inline panel goes at once and does not wait for its
    // own five seconds.
    EXPECT_TRUE(inlinePanel->isHidden()) << "the inline panel hides under the full-screen player";
    EXPECT_EQ(holder->videoView(), full.swipable);
    // The stack holds the players waiting below the current one, so the inline player counts and
    // the full-screen one does not.
    EXPECT_EQ(holder->videoStackDepth(), 1u);
    auto panel = panelIn(full.swipable);
    ASSERT_TRUE(panel);
    advanceBy(0.4);
    // At the right edge, 768 - 68 = 700, and centred vertically, (1024 - 168) / 2 = 428.
    EXPECT_EQ(panel->frame(), platform::Rect(700, 428, 68, 168));

    // Taps on the player's bars do not toggle; a tap elsewhere hides, the next shows and restarts the 5 s.
    advanceBy(2);
    // y 20 lies in the navigation bar, which is 44 high, and y 980 in the controls bar, which
    // starts at 944. Such taps belong to the player's own buttons.
    tap({300, 20});
    tap({300, 980});
    advanceBy(0.4);
    EXPECT_FALSE(panel->isHidden());
    // Only 2.8 s have passed since the player joined, so it is this tap that hides the panel and
    // not the timer.
    tap({300, 500});
    advanceBy(0.4);
    EXPECT_TRUE(panel->isHidden());
    // This tap comes 3.2 s after the player joined. The first timer would run out 1.8 s into the
    // next wait, so a panel still visible after 4.8 s proves that the time was started anew.
    tap({300, 500});
    advanceBy(4.8);
    EXPECT_FALSE(panel->isHidden());
    advanceBy(0.6);
    EXPECT_TRUE(panel->isHidden());

    // Another view leaving the window (a message, an alert) leaves the player as it is.
    auto message = platform::View::create(platform::Rect(300, 400, 100, 40));
    window->addSubview(message);
    message->removeFromSuperview();
    // The holder must tell whether the view that left contains its player; taking any removal as
    // the player's end would drop the full-screen player here.
    EXPECT_TRUE(holder->isFullScreen());
    EXPECT_EQ(holder->videoView(), full.swipable);
    EXPECT_TRUE(panel->superview());

    // Closing the full-screen player returns to the inline one.
    full.root->removeFromSuperview();
    // The view removed was the root, so the holder has to notice that its video view went along
    // with an ancestor.
    EXPECT_FALSE(holder->isFullScreen());
    EXPECT_EQ(holder->videoView(), inlinePlayer);
    // The inline player has been taken off the stack and is the current one again, with nothing
    // waiting below it.
    EXPECT_EQ(holder->videoStackDepth(), 0u);
    EXPECT_FALSE(panel->superview());
}

TEST_F(VideoPanelTest, LandscapeFullScreenPanelTakesTheLongSideAsWidth) {
    // Set before the player joins, because the panel's place is worked out from the orientation at
    // that time. TearDown turns it back to portrait.
    platform::Application::sharedApplication()->setStatusBarOrientation(
        platform::InterfaceOrientation::LandscapeLeft);
    holder->setDownloadUrl("http://127.0.0.1:9/clip.mp4");
    auto full = addFullScreenPlayer();
    advanceBy(0.4);
    auto panel = panelIn(full.swipable);
    ASSERT_TRUE(panel);
    // The player's views keep their 768 by 1024 frames, yet the panel is placed as if in 1024 by
    // 768: x is 1024 - 68 = 956 and y is (768 - 168) / 2 = 300.
    EXPECT_EQ(panel->frame(), platform::Rect(1024 - 68, 300, 68, 168));
}

TEST_F(VideoPanelTest, ScreenshotOnlyInFullScreenIntoTheAlbumWithTheRightMessage) {
    holder->setDownloadUrl("http://127.0.0.1:9/clip.mp4");
    auto inlinePlayer = addInlinePlayer(platform::Rect(0, 100, 400, 300));
    advanceBy(0.4);
    // Fires the item's handlers directly, without a touch; item 1 takes the screenshot and item 0
    // downloads.
    panelIn(inlinePlayer)->controls()[1]->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
    auto alerts = platform::AlertView::visibleAlerts();
    ASSERT_FALSE(alerts.empty()) << "outside full screen the capture is refused with a hint";
    EXPECT_EQ(alerts.back()->title(), localized("KLVideo_Download_captureScreenTips"));
    EXPECT_EQ(alerts.back()->message(), localized("KLVideo_Download_FullScreen_Enable"));
    EXPECT_TRUE(panelIn(inlinePlayer)->isHidden());
    alerts.back()->dismissWithClickedButtonIndex(0, false);
    // Gives a save started by mistake the time to reach the album before the pictures are counted.
    advanceBy(1);
    EXPECT_EQ(albumPictures(), 0u);

    auto full = addFullScreenPlayer();
    advanceBy(0.4);
    auto panel = panelIn(full.swipable);
    auto application = platform::Application::sharedApplication();
    panel->controls()[1]->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
    // The panel, both bars and the status bar are hidden within the same call, before the screen
    // is drawn; otherwise they would be part of the saved picture.
    EXPECT_TRUE(panel->isHidden());
    EXPECT_TRUE(full.navigationBar->isHidden());
    EXPECT_TRUE(full.controlsBar->isHidden());
    EXPECT_TRUE(application->isStatusBarHidden());
    // The capture and the return of the bars both fall within this short wait, so the controls are
    // missing only for a moment.
    advanceBy(0.15);
    EXPECT_FALSE(full.navigationBar->isHidden());
    EXPECT_FALSE(full.controlsBar->isHidden());
    EXPECT_FALSE(application->isStatusBarHidden());
    EXPECT_FALSE(panel->isHidden());
    // The capture is followed by an animation in a view of its own on the player. The holder lets
    // go of that view when it is over, before the message is checked.
    ASSERT_TRUE(holder->animationView());
    EXPECT_EQ(holder->animationView()->superview(), full.swipable);
    advanceBy(0.4);
    // The result of the save arrives later and not at a fixed time, so the test waits for the
    // message itself, for at most 5.
    ASSERT_TRUE(runUntil([&] { return !shownMessage().empty(); }, 5));
    EXPECT_FALSE(holder->animationView());
    EXPECT_EQ(shownMessage(), localized("Photo Save To Library Successed"));
    EXPECT_EQ(albumPictures(), 1u);
    auto saved = platform::Image::imageWithContentsOfFile(
        std::filesystem::directory_iterator(platform::PhotoAlbum::folder())->path().string());
    ASSERT_TRUE(saved);
    EXPECT_LT(saved->size().width, saved->size().height) << "portrait screen, portrait picture";

    // An album that refuses: the failure is told, never the success.
    advanceBy(5);
    // The success message has to be gone by now. If it were still shown, the wait below would end
    // at once and read the old text.
    ASSERT_EQ(UIWindowMessage::queuedCount(), 0u);
    platform::PhotoAlbum::setAuthorizationStatus(platform::ALAuthorizationStatusDenied);
    panel->controls()[1]->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
    advanceBy(0.6);
    ASSERT_TRUE(runUntil([&] { return !shownMessage().empty(); }, 5));
    // rfind with position 0 finds the text only at the very start, so this asks whether the
    // message begins with the failure text; more may follow it.
    EXPECT_EQ(shownMessage().rfind(localized("Photo Save To Library Failed"), 0), 0u) << shownMessage();
    // Still the one picture from the first capture: the refused one left no file behind.
    EXPECT_EQ(albumPictures(), 1u);
}

TEST_F(VideoPanelViewsTest, ScreenImagesTurnUprightForTheInterfaceOrientation) {
    // Interface value first, image value second. 1 to 4 map to 0 to 3, while 0 and 5 lie outside
    // that range and fall back to 0, which is upright.
    const std::vector<std::pair<int, int>> orientations = {{0, 0}, {1, 0}, {2, 1}, {3, 2}, {4, 3}, {5, 0}};
    for (auto [interface, image] : orientations)
        EXPECT_EQ(LMVideoPlayerViewHolder::UIInterfaceOrientation2UIImageOrientation(interface), image)
            << interface;

    // Red left half, blue right half: where red lands tells the turn.
    auto context = platform::GraphicsContext::bitmap({4, 2}, 1.0, true);
    // The bitmap is 4 by 2 at scale 1, so points are pixels. As it is not square, a quarter turn
    // shows in the size, and the two colours tell its direction.
    context->setFillColor(platform::Color::redColor());
    context->fillRect(platform::Rect(0, 0, 2, 2));
    context->setFillColor(platform::Color::blueColor());
    context->fillRect(platform::Rect(2, 0, 2, 2));
    auto source = context->takeImage();
    struct Turn {
        int orientation;
        int width, height;
        int redX, redY;  // a pixel that must be red
    };
    // Orientation 0 leaves red on the left. Orientation 1 is a half turn that brings red to the
    // right, so (3, 0) is red. Orientations 2 and 3 are quarter turns to 2 by 4: red ends at the
    // bottom, (0, 3), for 2 and at the top, (0, 0), for 3.
    for (const Turn& t :
         std::vector<Turn>{{0, 4, 2, 0, 0}, {1, 4, 2, 3, 0}, {2, 2, 4, 0, 3}, {3, 2, 4, 0, 0}}) {
        auto turned = LMVideoPlayerViewHolder::imageWithOrientation(source, t.orientation);
        ASSERT_TRUE(turned);
        EXPECT_EQ(turned->pixelWidth(), t.width) << t.orientation;
        EXPECT_EQ(turned->pixelHeight(), t.height) << t.orientation;
        // The limits of 0.9 and 0.1 leave room for small colour losses in drawing and still tell
        // red from blue.
        EXPECT_GT(turned->pixelAt(t.redX, t.redY).red(), 0.9) << t.orientation;
        EXPECT_LT(turned->pixelAt(t.redX, t.redY).blue(), 0.1) << t.orientation;
    }
}

TEST_F(VideoPanelTest, WizardTipsShowOnceAndGoWithATapARotationOrThePanel) {
    auto defaults = platform::UserDefaults::standardUserDefaults();
    auto main = LMViewController::sharedInstance()->mainView();
    holder->showDownloadWizardTips({700, 120});
    auto button = holder->wizardTipsButton();
    ASSERT_TRUE(button);
    EXPECT_EQ(button->superview(), main);
    // The button covers the whole main view, so a tap anywhere on it dismisses the tips and does
    // not reach what lies beneath.
    EXPECT_EQ(button->frame(), main->bounds());
    ASSERT_EQ(button->subviews().size() >= 1, true);
    auto picture = std::dynamic_pointer_cast<platform::ImageView>(button->subviews().back());
    ASSERT_TRUE(picture && picture->image());
    EXPECT_EQ(picture->frame().x() + picture->frame().width(), 700) << "top-right corner at the point";
    EXPECT_EQ(picture->frame().y(), 120);
    // The mark is stored as the tips are shown, not when they are dismissed, so tips that are
    // never tapped away do not come back either.
    EXPECT_FALSE(defaults->objectForKey(LMVideoPlayerViewHolder::kWizardTipsKey).isNull());
    button->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
    EXPECT_FALSE(button->superview());
    // The holder has to drop its reference as well as take the button off the screen, since it is
    // what tells whether tips are showing.
    EXPECT_FALSE(holder->wizardTipsButton());
    holder->showDownloadWizardTips({700, 120});
    EXPECT_FALSE(holder->wizardTipsButton()) << "shown once";

    // Without the stored mark the tips count as not yet shown, so the next way of dismissing them
    // can be tried.
    defaults->removeObjectForKey(LMVideoPlayerViewHolder::kWizardTipsKey);
    holder->showDownloadWizardTips({700, 120});
    ASSERT_TRUE(holder->wizardTipsButton());
    // The clock is not moved afterwards: the tips have to go while the orientation is being set.
    platform::Application::sharedApplication()->setStatusBarOrientation(
        platform::InterfaceOrientation::LandscapeLeft);
    EXPECT_FALSE(holder->wizardTipsButton()) << "a rotation dismisses the tips";

    defaults->removeObjectForKey(LMVideoPlayerViewHolder::kWizardTipsKey);
    holder->setDownloadUrl("http://127.0.0.1:9/clip.mp4");
    auto player = addInlinePlayer(platform::Rect(0, 100, 400, 300));
    holder->showDownloadWizardTips({700, 120});
    ASSERT_TRUE(holder->wizardTipsButton());
    // The panel's five seconds began when the player joined, before the tips were shown. 5.4 s
    // covers that time and the slide out.
    advanceBy(5.4);
    EXPECT_TRUE(panelIn(player)->isHidden());
    EXPECT_FALSE(holder->wizardTipsButton()) << "the panel's hiding takes the tips with it";
}

TEST_F(VideoPanelTest, DownloadPictureFliesToTheListAndTheFirstFlightOpensTheList) {
    auto defaults = platform::UserDefaults::standardUserDefaults();
    auto grid = LMSettingGridViewManager::sharedInstance()->manager();
    // Found by its name in the window's view tree. The same button later serves as the anchor
    // against which the popover's place is checked.
    auto button = ViewExtended::findViewByName(window, "LMVideoDownloadAnimationButton");
    ASSERT_TRUE(button) << "the tool bar's list button";
    auto page = platform::View::create(platform::Rect(0, 100, 768, 800));
    window->addSubview(page);
    // A second view in the page, so that being the last subview really means lying on top of
    // something.
    page->addSubview(platform::View::create(platform::Rect(0, 0, 100, 100)));

    holder->downloadAnimation(page, {200, 400}, {700, 20});
    auto picture =
        std::dynamic_pointer_cast<platform::ImageView>(page->viewWithTag(LMVideoPlayerViewHolder::kFlyTag));
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->image(), platform::Image::imageNamed("download_fly.png"));
    ASSERT_TRUE(picture->image());
    EXPECT_EQ(page->subviews().back(), picture) << "on top";
    // The view itself stays transparent and the opacity animation makes it visible. When the
    // animation ends, the picture therefore cannot flash up at its old place.
    EXPECT_EQ(picture->alpha(), 0) << "only the animation shows it";
    auto flight = std::dynamic_pointer_cast<platform::AnimationGroup>(
        picture->layer().animationForKey(LMVideoPlayerViewHolder::kFlyAnimationKey));
    ASSERT_TRUE(flight);
    EXPECT_DOUBLE_EQ(flight->duration(), 1.8);
    // As the delegate, the holder learns when the flight ends and can then remove the picture.
    EXPECT_EQ(flight->delegate(), holder);
    ASSERT_EQ(flight->animations.size(), 3u);
    auto position = std::dynamic_pointer_cast<platform::KeyframeAnimation>(flight->animations[0]);
    ASSERT_TRUE(position && position->path);
    EXPECT_EQ(position->keyPath(), "position");
    EXPECT_EQ(position->timingFunction(), platform::MediaTimingFunction::EaseOut);
    EXPECT_EQ(position->path->currentPoint(), (platform::Point{700, 20})) << "ends at the end point";
    // The curve's control point (20 left of the end, at y -35) as the path keeps it: a cubic whose second
    // control point lies two thirds of the way from the end towards it.
    platform::Rect curve = position->path->bounds();
    // The bounds take in the control points and not just the drawn curve. The control point's y of
    // -35 gives 20 - 55 * 2 / 3, about -16.7, which is the top edge; start and end, x 200 and 700,
    // give the sides.
    EXPECT_DOUBLE_EQ(curve.y(), 20 + (-35 - 20) * 2.0 / 3);
    EXPECT_DOUBLE_EQ(curve.x(), 200);
    EXPECT_DOUBLE_EQ(curve.x() + curve.width(), 700);
    auto opacity = std::dynamic_pointer_cast<platform::BasicAnimation>(flight->animations[1]);
    ASSERT_TRUE(opacity);
    EXPECT_EQ(opacity->keyPath(), "opacity");
    // std::get throws when the value holds another type, so these lines also require the animation
    // values to be doubles.
    EXPECT_EQ(std::get<double>(*opacity->fromValue), 1.0);
    EXPECT_EQ(std::get<double>(*opacity->toValue), 0.0);
    EXPECT_EQ(opacity->timingFunction(), platform::MediaTimingFunction::EaseIn);
    auto scale = std::dynamic_pointer_cast<platform::BasicAnimation>(flight->animations[2]);
    ASSERT_TRUE(scale);
    EXPECT_EQ(scale->keyPath(), "transform.scale");
    EXPECT_EQ(std::get<double>(*scale->fromValue), 1.0);
    EXPECT_EQ(std::get<double>(*scale->toValue), 0.5);

    // The first flight ever opens the download list from the list button half a second later, even when
    // the panel's hiding is scheduled again meanwhile (that cancels only the panel's own delayed calls).
    EXPECT_FALSE(defaults->objectForKey(LMVideoPlayerViewHolder::kFirstDownloadKey).isNull());
    // If scheduling the hiding cancelled the holder's other delayed calls too, the pending opening
    // of the list would be lost here.
    holder->hiddenPanelWithAnimation(platform::View::create(), LMVideoPlayerViewHolder::kHideDelay);
    // The clock has not moved since the flight began, so this stops just before the half second;
    // the next 0.1 s passes it.
    advance(0.45);
    EXPECT_FALSE(grid->popoverController());
    advance(0.1);
    auto popover = grid->popoverController();
    ASSERT_TRUE(popover);
    // Lets the popover finish opening before its visibility and place are read.
    advance(0.5);
    EXPECT_TRUE(popover->isPopoverVisible());
    auto navigation =
        std::dynamic_pointer_cast<platform::NavigationController>(popover->contentViewController());
    ASSERT_TRUE(navigation);
    EXPECT_TRUE(std::dynamic_pointer_cast<LMWebVideoDownloadViewController>(navigation->topViewController()));
    // Button and bubble lie in different views, so both rectangles are converted to window
    // coordinates before they are compared.
    platform::Rect anchor = button->convertRectToView(button->bounds(), window.get());
    platform::Rect bubble = popover->view()->convertRectToView(popover->view()->bounds(), window.get());
    // Together with the next check this says that the bubble spans the middle of the button
    // horizontally.
    EXPECT_LE(bubble.x(), anchor.x() + anchor.width() / 2);
    EXPECT_GE(bubble.x() + bubble.width(), anchor.x() + anchor.width() / 2);
    EXPECT_GE(bubble.y(), anchor.y() + anchor.height() / 2) << "hangs below the button";
    // The list is closed before the second flight, so that opening it again by mistake would show.
    grid->dismissPopoverAnimated(false);
    advance(0.5);
    ASSERT_FALSE(popover->isPopoverVisible());

    // A second flight while the picture is still flying reuses it; the replaced flight's end keeps it,
    // and it goes when the new one lands. No list opens again.
    EXPECT_TRUE(picture->superview());
    // 0.45 + 0.1 + 0.5 + 0.5 = 1.55 s of the first flight's 1.8 s have passed, so its picture is
    // still in the page.
    holder->downloadAnimation(page, {300, 500}, {700, 20});
    EXPECT_EQ(page->viewWithTag(LMVideoPlayerViewHolder::kFlyTag), picture);
    // viewWithTag returns a single match, so the subviews are counted to rule out a second picture
    // with the same tag.
    size_t pictures = 0;
    for (const auto& view : page->subviews()) pictures += view->tag() == LMVideoPlayerViewHolder::kFlyTag;
    EXPECT_EQ(pictures, 1u);
    EXPECT_EQ(picture->superview(), page);
    // The first flight would have ended at 2.55 - 1.8 = 0.75 s before this point. Its end must not
    // remove the picture, which the second flight, now 1.0 s old, still needs.
    advance(1.0);  // past the end of the first flight
    EXPECT_EQ(picture->superview(), page);
    EXPECT_EQ(grid->popoverController(), popover) << "the list opens on the first flight only";
    EXPECT_FALSE(popover->isPopoverVisible());
    // The second flight is now 1.9 s old and so past its 1.8 s.
    advance(0.9);
    EXPECT_FALSE(picture->superview()) << "removed when the flight ends";
    EXPECT_FALSE(page->viewWithTag(LMVideoPlayerViewHolder::kFlyTag));
}

// Pages in the real web view from a loopback server.
class VideoPanelPageTest : public VideoPanelTest {
protected:
    void SetUp() override {
        VideoPanelTest::SetUp();
        // Each page has its own title and video name, so an address or a text shows which page it
        // came from. The video fills 320 by 240 at the page's origin, which gives points that
        // surely hit or miss it.
        for (const char* name : {"one", "two"}) {
            std::string body = std::string("<html><head><title>Page ") + name +
                               "</title></head><body style=\"margin:0\"><video src=\"" + name +
                               ".mp4\" style=\"position:absolute;left:0;top:0;width:320px;height:240px\">"
                               "</video></body></html>";
            server.route(std::string("/") + name + ".html",
                         fakes::HTTPResponse::text(200, body, "text/html; charset=utf-8"));
            server.route(std::string("/") + name + ".mp4",
                         fakes::HTTPResponse::text(200, "movie", "video/mp4"));
        }
        platform::UserDefaults::standardUserDefaults()->setBool(true, kShowOruVideoToolbarKey);
    }
    // Opens the page in a new web view and returns once loading is over. A failed load is recorded
    // as a test failure, but the web is still returned.
    std::shared_ptr<LMWeb> open(const std::string& path) {
        auto web =
            LMWebHost::sharedInstance()->openNewWeb(*platform::URL::URLWithString(server.url(path)), true);
        EXPECT_TRUE(waitForLoad(web)) << path;
        runUntil([&] { return !web->isLoading(); });
        // Moves no time; it lets work that is already due run before the test goes on.
        advance(0);
        return web;
    }
    fakes::FakeHTTPServer server;
};

TEST_F(VideoPanelPageTest, PanelDownloadOffersTheVisiblePagesVideoNotTheLastOffered) {
    auto first = open("/one.html");
    first->downloadVideo();
    ASSERT_TRUE(holder->downloadAlert());
    EXPECT_EQ(holder->downloadUrl(), server.url("/one.mp4"));
    // Answers the first page's alert, while the holder keeps that page's address. This leaves the
    // old address that the panel must not use.
    holder->downloadAlert()->lmAlertViewClickedButtonAtIndex(*holder->downloadAlert()->alertView(), 0);

    auto second = open("/two.html");
    // The panel is to ask the visible page, so the test is meaningful only if the second page is
    // in front.
    ASSERT_EQ(LMWebHost::sharedInstance()->visibleWeb(), second);
    auto player = addInlinePlayer(platform::Rect(0, 100, 400, 300));
    auto panel = panelIn(player);
    ASSERT_TRUE(panel);
    // Holding on to the earlier alert also keeps a new one from being created at the same address,
    // which would make the pointers look equal.
    auto stale = holder->downloadAlert();
    panel->controls()[0]->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
    ASSERT_NE(holder->downloadAlert(), stale);
    // The tap has replaced the stored /one.mp4: the address is taken from the page at the time of
    // the tap.
    EXPECT_EQ(holder->downloadUrl(), server.url("/two.mp4"));
    EXPECT_EQ(holder->downloadAlert()->text(), "Page two");
}

TEST_F(VideoPanelPageTest, PageScriptAnswersTheVideoElementsAtAPoint) {
    ASSERT_FALSE(holder->jsInjection().empty());
    EXPECT_NE(holder->jsInjection().find("function PBGetVIDEOElementsAtPoint("), std::string::npos);
    auto web = open("/one.html");
    // Loading a page does not bring the function into it. The holder has to put the script in when
    // a point is asked for, as the calls below do with no other preparation.
    EXPECT_EQ(web->uiWebView()->stringByEvaluatingJavaScriptFromString("typeof PBGetVIDEOElementsAtPoint"),
              "undefined");
    // (100, 100) lies within the 320 by 240 video. The answer is JSON text, searched for single
    // fields so that further fields or another order do not matter.
    std::string inside = holder->videoDownloadUrlWithTouchPoint(100, 100);
    EXPECT_NE(inside.find("\"src\":\"" + server.url("/one.mp4") + "\""), std::string::npos) << inside;
    EXPECT_NE(inside.find("\"title\":\"Page one\""), std::string::npos) << inside;
    // A point outside the video gives an empty JSON array and not an empty string, so a miss can
    // still be parsed.
    EXPECT_EQ(holder->videoDownloadUrlWithTouchPoint(600, 600), "[]");
}

}  // namespace

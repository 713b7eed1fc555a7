// The my-microblog tile on the start page: its unread badge, the new-post poller against the loopback
// microblog service (counting from the newest cached post, only ever forward), the account's name and
// avatar, the avatar file in the caches folder, and what a log-out resets.
#include <gtest/gtest.h>

#include <algorithm>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "browser/microblog/DataCache.h"
#include "browser/microblog/DataProvider.h"
#include "browser/microblog/MicroblogSettings.h"
#include "platform/base/Data.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/WallClock.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "tests/browser/reader/startpage/StartPageFixture.h"
#include "tests/fakes/FakeMicroblogService.h"

using namespace browser;

namespace {

// Checks the my-microblog tile against a loopback service that answers both the timeline polls and
// the avatar downloads. Account data goes into the user defaults and cached posts into the data
// cache; a start view made afterwards reads both, while one that already exists learns of a change
// through a notification. The tests then wait for requests to arrive and compare the tile, its
// poller, the stored count and the avatar file. Defaults and cache therefore have to be complete
// before the view is made or the notification is posted.
constexpr const char* kTimeline = "statuses/friends_timeline.json";

// A 60 x 40 picture of one colour, so a single pixel tells which avatar is shown. The image has to
// be taken before the context ends.
std::string pngOf(double red, double green, double blue) {
    platform::GraphicsContext::beginImageContext({60, 40}, true, 1);
    auto* c = platform::GraphicsContext::current();
    c->setFillColor(platform::Color(red, green, blue));
    c->fillRect({0, 0, 60, 40});
    auto image = platform::GraphicsContext::imageFromCurrentImageContext();
    platform::GraphicsContext::endImageContext();
    const auto data = image->pngData();
    return data.toString();
}

class MyMicroblogTileTest : public StartPageFixture {
protected:
    // The base set-up comes first, then the service address, so that a poller made by a test talks
    // to the loopback service. setString takes the value first and the key second.
    void SetUp() override {
        StartPageFixture::SetUp();
        platform::UserDefaults::standardUserDefaults()->setString(fake.apiBase(),
                                                                  microblog::MicroblogSettings::kAPIBaseKey);
        // The flags are read on each request, so a test can change the avatar between two
        // downloads without a new route. A missing avatar takes precedence over a blue one.
        fake.server().route("/avatar.png", [this](const fakes::HTTPRequest&) {
            if (avatarMissing) return fakes::HTTPResponse::text(404, "gone");
            auto reply =
                fakes::HTTPResponse::text(200, blueAvatar ? pngOf(0, 0, 1) : pngOf(1, 0, 0), "image/png");
            return reply;
        });
        catalogue(1);
    }

    // Only writes the defaults and notifies nobody: a tile that already exists keeps the old
    // account until WeiboUpdateCurrentUserNotification is posted. It also sets the avatar link to
    // /avatar.png, so a test that wants another link has to set it afterwards.
    void signIn(const std::string& name) {
        auto defaults = platform::UserDefaults::standardUserDefaults();
        defaults->setString("token", microblog::SinaWeiBoAccessToken);
        // An expiry one hour ahead, so the sign-in is still valid through the minutes that the
        // tests advance.
        defaults->setObject(platform::WallClock::now().dateByAddingTimeInterval(3600),
                            microblog::SinaExpireDate);
        defaults->setString(name, microblog::SinaWeiboUserName);
        defaults->setString(fake.server().url("/avatar.png"), microblog::SinaWeiboUserLargeIconLink);
    }
    // The home timeline cached on the device, newest first.
    void cacheHomePosts(std::initializer_list<const char*> ids) {
        // Posts are stored in the order given, so the first id has to be the newest: {"100", "99"}
        // makes the poller count from 100.
        microblog::WeiboMessageList posts;
        for (const char* id : ids) {
            auto post = std::make_shared<microblog::WeiboMessage>();
            post->weibo_id = id;
            posts.push_back(post);
        }
        auto cache = microblog::DataCache::sharedCacheManager();
        ASSERT_TRUE(cache->appendWeibo(0, posts, microblog::WeiboMessage::kHomeTimeline, "0", std::nullopt));
        // Without this wait a view made right afterwards could find the cache still empty.
        cache->waitUntilJobsFinished();
    }

    // The tile stands at position 0. The result is null when the tile there is of another type.
    std::shared_ptr<MyWeiboColumnView> tileOf(const ReaderView& grid) {
        return std::dynamic_pointer_cast<MyWeiboColumnView>(grid.columns()[0]);
    }
    // One entry per timeline request the server received, in order of arrival; a request without a
    // since_id gives an empty string.
    std::vector<std::string> polledSinceIds() const {
        std::vector<std::string> out;
        for (const auto& request : fake.requestsFor(kTimeline))
            out.push_back(request.queryValue("since_id").value_or(""));
        return out;
    }
    // A missing file reads as an empty string, so comparing it with a picture's bytes fails
    // instead of crashing.
    static std::string fileText(const std::string& path) {
        auto data = platform::FileManager::contentsAtPath(path);
        return data ? data->toString() : std::string();
    }

    fakes::FakeMicroblogService fake;
    // Atomic because the server answers on a thread of its own while the test changes them.
    std::atomic<bool> blueAvatar{false}, avatarMissing{false};
};

TEST_F(MyMicroblogTileTest, BadgeShowsCountsUpTo49AndFiftyWithAPlusBeyond) {
    auto grid = startView(1024, 700);
    auto tile = tileOf(*grid);
    ASSERT_TRUE(tile);
    const auto& badge = tile->badge();
    EXPECT_TRUE(badge->isHidden());
    // The badge lies on the tile itself, so the frames checked below are in the tile's
    // coordinates.
    EXPECT_EQ(badge->superview().get(), static_cast<platform::View*>(tile.get()));

    struct Case {
        long count;
        bool hidden;
        const char* text;
        double width, labelX;
        bool plus;
    };
    // The order matters: 7 after 51 shows that the badge shrinks and drops its plus again, and 0
    // at the end that a visible badge is hidden.
    const Case cases[] = {
        {1, false, "1", 29, 2, false},  {49, false, "49", 29, 2, false}, {50, false, "50", 44, 4, true},
        {51, false, "50", 44, 4, true}, {7, false, "7", 29, 2, false},   {0, true, nullptr, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        UpdateMessageCount::postCount(c.count);
        // The stored count stays exact: 51 is kept as 51 although the label stops at "50".
        EXPECT_EQ(UpdateMessageCount::getCurrentMessageCount(), c.count);
        EXPECT_EQ(badge->isHidden(), c.hidden);
        // A hidden badge has no text to compare; the row for 0 holds a null pointer there.
        if (c.hidden) continue;
        EXPECT_EQ(badge->updateMessageLabel()->text(), c.text);
        // The right edge stays 4 points inside a width of 236: for 49 the x is 236 - 29 - 4 = 203,
        // for 50 it is 236 - 44 - 4 = 188, and both end at 232.
        EXPECT_EQ(badge->frame(), platform::Rect(236 - c.width - 4, 4, c.width, 24));
        EXPECT_EQ(badge->updateMessageLabel()->frame().origin.x, c.labelX);
        EXPECT_EQ(badge->plusLabel()->isHidden(), !c.plus);
        EXPECT_EQ(badge->plusLabel()->text(), "+");
    }
}

TEST_F(MyMicroblogTileTest, PollerCountsFromTheNewestCachedPostOnlyForwardAndStopsAbove49) {
    signIn("alice");
    cacheHomePosts({"100", "99"});
    // Of these five posts 101, 102 and 103 are newer than the cached 100, which gives the badge
    // its 3.
    fake.setTimeline(kTimeline, {103, 102, 101, 100, 99});
    auto grid = startView(1024, 700);
    auto tile = tileOf(*grid);
    EXPECT_EQ(tile->titleLabel()->text(), "@alice");
    // The poller counts from the newest cached post; the made tile's own since_id reads "0".
    EXPECT_EQ(tile->getter()->since_id, "100");
    EXPECT_EQ(tile->sinceId(), "0");
    ASSERT_TRUE(runUntil([&] { return !tile->badge()->isHidden(); }, 15));
    EXPECT_EQ(tile->badge()->updateMessageLabel()->text(), "3");
    // Exactly one poll so far, and it asked from the cached post rather than from the start of the
    // timeline.
    EXPECT_EQ(polledSinceIds(), std::vector<std::string>{"100"});
    EXPECT_EQ(tile->getter()->type, MyWeiboColumnView::kPollerType);
    EXPECT_EQ(tile->getter()->uid, "0");
    // Showing the start page moves it on to the newest cached post.
    platform::NotificationCenter::defaultCenter()->postNotificationName("ShowStartViewNotification");
    EXPECT_EQ(tile->sinceId(), "100");
    EXPECT_EQ(tile->getter()->since_id, "100");

    // The reader tab reports the newest post it showed: older ids change nothing, a newer one hides the
    // badge and restarts the poller from it.
    platform::NotificationCenter::defaultCenter()->postNotificationName(
        UpdateMessageCountNotification, std::make_shared<platform::Value>(std::string("90")));
    EXPECT_EQ(tile->sinceId(), "100");
    EXPECT_TRUE(tile->badge()->isHidden());
    platform::NotificationCenter::defaultCenter()->postNotificationName(
        UpdateMessageCountNotification, std::make_shared<platform::Value>(std::string("103")));
    EXPECT_EQ(tile->sinceId(), "103");
    // The start page's move to "100" restarted the poller too; its poll and this one travel on connections
    // of their own, so they may reach the server in either order.
    auto polled103 = [&] {
        const auto ids = polledSinceIds();
        return std::find(ids.begin(), ids.end(), "103") != ids.end();
    };
    ASSERT_TRUE(runUntil(polled103, 15));
    // Showing the start page again never moves the poller back to the older cached post.
    platform::NotificationCenter::defaultCenter()->postNotificationName("ShowStartViewNotification");
    EXPECT_EQ(tile->sinceId(), "103");

    // 60 new posts: "50+" and no more polls.
    std::vector<long long> ids;
    // Ids 163 down to 99: 104 to 163 are newer than 103, which makes 60 new posts and takes the
    // count over the limit.
    for (long long id = 163; id >= 99; --id) ids.push_back(id);
    fake.setTimeline(kTimeline, ids);
    // Moves time on so that the restarted poller's next poll falls due.
    advance(60);
    ASSERT_TRUE(
        runUntil([&] { return tile->badge()->plusLabel() && !tile->badge()->plusLabel()->isHidden(); }, 15));
    EXPECT_EQ(tile->badge()->updateMessageLabel()->text(), "50");
    EXPECT_FALSE(tile->getter()->isStarted());
    const auto polls = polledSinceIds().size();
    // Two more minutes would bring further polls if the poller were running. The condition below
    // is never true, so the loop runs for its full 0.3 s and a request still on its way can arrive
    // before the count.
    advance(120);
    runUntil([] { return false; }, 0.3);
    EXPECT_EQ(polledSinceIds().size(), polls);
    // At 50 and above a shown start page leaves the poller stopped, newer cached posts or not.
    microblog::DataCache::sharedCacheManager()->weibMessageClearCache(0);
    cacheHomePosts({"170"});
    // Makes sure the cache really offers a newer post; otherwise an unmoved since_id would prove
    // nothing.
    ASSERT_EQ(microblog::DataCache::sharedCacheManager()->firstMyWeiboId(), std::optional<std::string>("170"));
    platform::NotificationCenter::defaultCenter()->postNotificationName("ShowStartViewNotification");
    EXPECT_FALSE(tile->getter()->isStarted());
    EXPECT_EQ(tile->sinceId(), "103");
}

TEST_F(MyMicroblogTileTest, AnotherAccountCountsFromItsOwnNewestCachedPostEvenAnOlderOne) {
    signIn("alice");
    cacheHomePosts({"100"});
    auto grid = startView(1024, 700);
    auto tile = tileOf(*grid);
    platform::NotificationCenter::defaultCenter()->postNotificationName("ShowStartViewNotification");
    // Establishes 100 as the first account's mark, so that the later 40 is a step backwards.
    ASSERT_EQ(tile->sinceId(), "100");
    UpdateMessageCount::postCount(3);
    ASSERT_FALSE(tile->badge()->isHidden());

    // The order counts: account first, then the cache emptied and filled with the new account's
    // posts, then the notification, which makes the tile read both.
    signIn("bob");
    microblog::DataCache::sharedCacheManager()->weibMessageClearCache(0);
    cacheHomePosts({"40"});
    platform::NotificationCenter::defaultCenter()->postNotificationName("WeiboUpdateCurrentUserNotification");
    // The forward-only rule holds within one account. A new account takes its own newest post, 40,
    // although 100 is higher; keeping 100 would leave out its posts 41 to 99.
    EXPECT_EQ(tile->sinceId(), "40");
    EXPECT_EQ(tile->getter()->since_id, "40");
    EXPECT_TRUE(tile->getter()->isStarted());
    EXPECT_TRUE(tile->badge()->isHidden());
    EXPECT_EQ(UpdateMessageCount::getCurrentMessageCount(), 0);
    EXPECT_EQ(tile->titleLabel()->text(), "@bob");
}

TEST_F(MyMicroblogTileTest, LogOutHidesTheBadgeAndShowsTheDefaultPictureAndTitle) {
    signIn("alice");
    cacheHomePosts({"100"});
    fake.setTimeline(kTimeline, {101, 100});
    // The account button is tapped on screen, so unlike most cases here this one needs the view
    // laid out in a window.
    openWindow();
    auto grid = startView(768, 1024);
    window->addSubview(grid);
    grid->layoutIfNeeded();
    auto tile = tileOf(*grid);
    ASSERT_TRUE(runUntil([&] { return !tile->badge()->isHidden(); }, 15));
    ASSERT_TRUE(tile->getter()->isStarted());
    // The start page moved the poller on; the log-out below sets it back.
    platform::NotificationCenter::defaultCenter()->postNotificationName("ShowStartViewNotification");
    ASSERT_EQ(tile->sinceId(), "100");
    EXPECT_EQ(grid->accountButton()->titleForState(platform::ControlStateNormal), "微博账号");

    // Signed in, the account button opens the account popover, whose log-out signs out.
    tap(*grid->accountButton());
    advance(0.5);
    auto account = grid->accountController();
    ASSERT_TRUE(account);
    ASSERT_TRUE(account->popController());
    // While signed in, the button must open the account popover and not create the sign-in
    // controller.
    EXPECT_FALSE(grid->authController());
    account->barButtonLogout();
    EXPECT_FALSE(microblog::DataProvider::isSinaWeiboAuthorized());
    EXPECT_EQ(grid->accountButton()->titleForState(platform::ControlStateNormal), "微博登录");
    EXPECT_TRUE(tile->badge()->isHidden());
    EXPECT_EQ(UpdateMessageCount::getCurrentMessageCount(), 0);
    EXPECT_EQ(tile->titleLabel()->text(), tile->channel()->title);
    // Back at the starting value, so the next account doesn't inherit a mark from this one.
    EXPECT_EQ(tile->sinceId(), "0");
    EXPECT_FALSE(tile->getter()->isStarted());
    EXPECT_TRUE(tile->channel()->imageURL.empty());
    // The default picture is scaled to the thumbnail's size just as the tile does it; only then
    // can the two be compared byte for byte as PNG.
    auto expected = ColumnView::scaleToSize(
        tile->thumbImageView()->frame().size,
        platform::Image::imageNamed("StartViewResources.bundle/Images/ChannelImages/WEIBO_0_Large.jpg"));
    ASSERT_TRUE(tile->thumbImageView()->image());
    EXPECT_EQ(tile->thumbImageView()->image()->pngData(), expected->pngData());
    // A stored count shown on the next start page stays hidden while logged out.
    UpdateMessageCount::saveCurrentMessageCount(12);
    platform::NotificationCenter::defaultCenter()->postNotificationName("ShowStartViewNotification");
    EXPECT_TRUE(tile->badge()->isHidden());
    EXPECT_EQ(UpdateMessageCount::getCurrentMessageCount(), 0);
}

TEST_F(MyMicroblogTileTest, AvatarIsShownAndCachedAsPngOnlyWhenItChanges) {
    // Signed out, the default picture is already the shown one: nothing is written.
    auto signedOut = startView(1024, 700);
    // Kept as a copy, because the path is needed after this first view is released.
    const std::string path = tileOf(*signedOut)->avatarCachePath();
    EXPECT_EQ(path, platform::FileManager::cachesDirectory() + "/ChannelImages/WEIBO_0_Large.jpg");
    EXPECT_FALSE(platform::FileManager::defaultManager()->fileExistsAtPath(path));
    signedOut.reset();

    signIn("alice");
    auto grid = startView(1024, 700);
    auto tile = tileOf(*grid);
    ASSERT_TRUE(
        runUntil([&] { return platform::FileManager::defaultManager()->fileExistsAtPath(path); }, 15));
    // The tile stores the decoded picture encoded again, not the server's bytes, so the expected
    // value goes through the same decoding and encoding.
    const std::string red =
        platform::Image::imageWithData(platform::Data::fromString(pngOf(1, 0, 0)))->pngData().toString();
    EXPECT_EQ(fileText(path), red);
    auto shown = tile->thumbImageView()->image();
    ASSERT_TRUE(shown);
    EXPECT_GT(shown->pixelAt(10, 10).red(), 0.9);

    // The same avatar again is not written again.
    ::unlink(path.c_str());
    // The file was removed just before, so a repeated write would show as a new file. The count is
    // taken before the notification, or the new request could be missed.
    const auto before = fake.server().requestCount("/avatar.png");
    platform::NotificationCenter::defaultCenter()->postNotificationName("WeiboUpdateCurrentUserNotification");
    ASSERT_TRUE(runUntil(
        [&] {
            // Both parts are needed: the count rises while the download is still running, and an
            // idle request alone could mean that it hasn't started.
            return fake.server().requestCount("/avatar.png") > before && !tile->imageRequest()->isRunning();
        },
        15));
    // Leaves time for a write that might follow the end of the download.
    runUntil([] { return false; }, 0.2);
    EXPECT_FALSE(platform::FileManager::defaultManager()->fileExistsAtPath(path));

    // A new avatar replaces the file.
    blueAvatar = true;
    platform::NotificationCenter::defaultCenter()->postNotificationName("WeiboUpdateCurrentUserNotification");
    // The file is still gone from the step before, so its return marks the write of the new
    // avatar.
    ASSERT_TRUE(
        runUntil([&] { return platform::FileManager::defaultManager()->fileExistsAtPath(path); }, 15));
    EXPECT_EQ(
        fileText(path),
        platform::Image::imageWithData(platform::Data::fromString(pngOf(0, 0, 1)))->pngData().toString());
    EXPECT_GT(tile->thumbImageView()->image()->pixelAt(10, 10).blue(), 0.9);

    // A failed download shows the default picture.
    avatarMissing = true;
    platform::NotificationCenter::defaultCenter()->postNotificationName("WeiboUpdateCurrentUserNotification");
    auto fallback = ColumnView::scaleToSize(
        tile->thumbImageView()->frame().size,
        platform::Image::imageNamed("StartViewResources.bundle/Images/ChannelImages/WEIBO_0_Large.jpg"));
    ASSERT_TRUE(
        runUntil([&] { return tile->thumbImageView()->image()->pngData() == fallback->pngData(); }, 15));
}

TEST_F(MyMicroblogTileTest, AnotherAccountsAvatarReplacesOneStillDownloading) {
    // The first account's avatar is held by the server until the account has changed.
    std::atomic<bool> hold{true};
    fake.server().route("/slow-avatar.png", [&hold](const fakes::HTTPRequest&) {
        while (hold) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return fakes::HTTPResponse::text(200, pngOf(1, 0, 0), "image/png");
    });
    struct Release {
        std::atomic<bool>& hold;
        ~Release() { hold = false; }
    } release{hold};  // a failed assertion must not leave the server waiting
    signIn("alice");
    auto defaults = platform::UserDefaults::standardUserDefaults();
    // Has to follow signIn, which sets the link to the ordinary avatar.
    defaults->setString(fake.server().url("/slow-avatar.png"), microblog::SinaWeiboUserLargeIconLink);
    auto grid = startView(1024, 700);
    auto tile = tileOf(*grid);
    // Waits until the server has the first request in hand, so that the account really changes in
    // the middle of a download.
    ASSERT_TRUE(runUntil([&] { return fake.server().requestCount("/slow-avatar.png") > 0; }, 15));
    // Nothing is shown until the avatar arrives.
    EXPECT_FALSE(tile->thumbImageView()->image());

    blueAvatar = true;
    // Also sets the link back to /avatar.png, which answers in blue from now on.
    signIn("bob");
    platform::NotificationCenter::defaultCenter()->postNotificationName("WeiboUpdateCurrentUserNotification");
    // Let go only after the change is announced, so the first account's red avatar is answered
    // late and competes with the blue one.
    hold = false;
    ASSERT_TRUE(runUntil([&] { return fake.server().requestCount("/avatar.png") > 0; }, 15))
        << "the new account's avatar was never asked for";
    ASSERT_TRUE(runUntil(
        [&] {
            auto shown = tile->thumbImageView()->image();
            return shown && shown->pixelAt(10, 10).blue() > 0.9;
        },
        15));
    // Gives the late red avatar time to arrive; the check after it shows that it didn't replace
    // the new account's picture.
    runUntil([] { return false; }, 0.2);
    EXPECT_GT(tile->thumbImageView()->image()->pixelAt(10, 10).blue(), 0.9);
    EXPECT_EQ(tile->titleLabel()->text(), "@bob");
}

}  // namespace

// The microblog main road against the loopback service: sign in on the sheet, the profile job, a home
// timeline refresh (fifty from the service, twenty to the reader, fifty in reader.sqlite), a second run that
// pages from the cache alone, and the posts drawn as thumbnail cells.
#include <gtest/gtest.h>

#include "browser/microblog/DataProvider.h"
#include "browser/microblog/TwitterAuthController.h"
#include "browser/reader/Article.h"
#include "browser/reader/views/WeiboThumbnailPageCell.h"
#include "browser/reader/views/WeiboThumbnailTitleView.h"
#include "browser/shell/LMHelper.h"
#include "browser/uikit/LMButton.h"
#include "browser/uikit/LMTextBox.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Singletons.h"
#include "platform/foundation/WallClock.h"
#include "platform/ui/Color.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"
#include "tests/browser/microblog/MicroblogScreenFixture.h"
#include "tests/support/CommandOutput.h"

using namespace microblog;

namespace {

// Keeps post lists and failure texts. Other kinds of result are passed over, since the test reads
// only pages.
struct Timeline : DataProviderDelegate {
    void dataProviderDidReceiveData(DataProvider&, const DataProviderResult& data) override {
        if (auto posts = std::get_if<WeiboMessageList>(&data)) pages.push_back(*posts);
    }
    void dataProviderDidFailWithError(DataProvider&, const std::string& text) override {
        failures.push_back(text);
    }
    std::vector<WeiboMessageList> pages;
    std::vector<std::string> failures;
};

// Only success sets the flag and closes the sheet. After a cancel or a failure the flag stays
// false, the wait in the test runs out and its assertion stops the test.
struct SheetOutcome : browser::TwitterAuthControllerDelegate {
    void twitterAuthControllerDidCanceled(browser::TwitterAuthController&) override {}
    void twitterAuthControllerAuthSucceeded(browser::TwitterAuthController& sheet) override {
        succeeded = true;
        sheet.dismiss();
    }
    void twitterAuthControllerAuthFailed(browser::TwitterAuthController&, const std::string&) override {}
    bool succeeded = false;
};

// Adds nothing to the screen fixture; it gives this test a suite name of its own.
class MicroblogRoadTest : public MicroblogScreenTest {};

// Each stage feeds the next, so the order is fixed: the refresh uses the account from the sign-in,
// the second run reads the rows the refresh stored, and the cells draw the posts of that run's
// first page.
TEST_F(MicroblogRoadTest, SignInRefreshPageFromTheCacheAndDrawTheCells) {
    // The time checked on the cells depends on the zone, so it is set here and not left to the
    // machine running the test.
    platform::WallClock::setTimeZone("Asia/Shanghai");
    auto defaults = platform::UserDefaults::standardUserDefaults();
    // An installed reader keeps the package's channel list, so a relaunch keeps reader.sqlite.
    auto helper = browser::LMHelper::sharedInstance();
    const std::string channelList = helper->hiddenCachePath() + "/startview_reader_channels.plist";
    // copy_file does not create folders and, without an overwrite option, fails when the target
    // exists. The folder is therefore made first, and the copy is done once.
    std::filesystem::create_directories(helper->hiddenCachePath());
    std::filesystem::copy_file(
        platform::Bundle::mainBundle()->pathForResource("startview_reader_channels.plist", ""), channelList);

    // Sign in on the sheet.
    fake.setJSON("account/get_uid.json", R"({"uid":1404376560})");
    fake.setJSON("users/show.json", R"({"id":1404376560,"name":"zaku","profile_url":"zaku"})");
    auto outcome = std::make_shared<SheetOutcome>();
    auto sheet = browser::TwitterAuthController::create();
    sheet->setDelegate(outcome);
    sheet->show();
    advance(1);
    snapshot("microblog-road-1-sign-in.png");
    // Holds the characters that have a meaning in a form body, a space and a letter outside ASCII.
    // Sent without escaping, it would be split at the & and come back changed.
    const std::string password = "p&a=s+s#w%rd é";
    // Both pairs must have the same type for the braced list to compile, hence the explicit
    // std::string around the first value.
    for (auto [box, value] : {std::pair{sheet->accountTF(), std::string("reader@example.com")},
                              std::pair{sheet->passwordTF(), password}}) {
        press(*box);
        box->field()->insertText(value);
    }
    press(*sheet->loginButton());
    ASSERT_TRUE(runUntil([&] { return outcome->succeeded; }));
    std::string sentPassword;
    // Finds the token request among all requests and decodes its form, so the comparison is with
    // the password as the service would read it. It stays empty if no such request was sent.
    for (auto& r : fake.requests()) {
        if (r.path != "/oauth2/access_token") continue;
        for (auto& [k, v] : fakes::parseForm(r.body)) {
            if (k == "password") sentPassword = v;
        }
    }
    EXPECT_EQ(sentPassword, password);
    EXPECT_EQ(defaults->stringForKey(SinaWeiBoAccessToken), "2YuxoXSHNjb2fgUeiiYLcTL");
    // The user name is stored by the profile job, which goes on after the sheet has reported
    // success, so it is waited for separately.
    ASSERT_TRUE(runUntil([&] { return defaults->stringForKey(SinaWeiboUserName).has_value(); }));
    EXPECT_EQ(defaults->stringForKey(SinaWeiboUserId), "1404376560");
    sheet.reset();
    // Gives the dismissed sheet time to leave the screen before the next stage.
    advance(1);

    // A home timeline refresh: fifty from the service, twenty to the reader, fifty in reader.sqlite.
    std::vector<long long> ids;
    // Sixty posts, more than one request takes, so the fifty rows counted below show the size of
    // the request and not the size of the timeline.
    for (long long id = 3001; id <= 3060; ++id) ids.push_back(id);
    fake.setTimeline("statuses/friends_timeline.json", ids);
    auto timeline = std::make_shared<Timeline>();
    auto provider = DataProvider::create();
    provider->setDelegate(timeline);
    provider->runWithUID("0");
    provider->userWeiboTimelineRefresh(0, std::nullopt, 100);
    ASSERT_TRUE(runUntil([&] { return !timeline->pages.empty(); }));
    EXPECT_EQ(timeline->pages[0].size(), 20u);
    auto cache = DataCache::sharedCacheManager();
    // Queued writes must be done before another process opens the database.
    cache->waitUntilJobsFinished();
    // Read with the sqlite3 command line tool, which must be installed, so the count comes from
    // the file and not from the cache object. The tool ends its output with a newline.
    EXPECT_EQ(
        kesu_test::commandOutput("sqlite3 '" + cache->databasePath() + "' 'select count(*) from timeline'"),
        "50\n");
    // The test lets go of its own provider and cache before a new cache takes over the database.
    provider.reset();
    cache.reset();

    // A second run: a new cache over the same database pages without asking the service.
    const std::size_t timelineRequests = fake.requestsFor("statuses/friends_timeline.json").size();
    // Puts a fresh cache in place of the shared one, with the same document folder and channel
    // list, so what it knows must come from disk.
    platform::Singletons::set<DataCache>(std::make_shared<DataCache>(helper->documentPath(), channelList));
    auto again = std::make_shared<Timeline>();
    provider = DataProvider::create();
    provider->setDelegate(again);
    provider->runWithUID("0");
    EXPECT_EQ(provider->numberOfCachedWeiboMessages(0), 50);
    provider->userWeiboTimeline(0, std::nullopt, 0, 20, 1, 100);
    provider->userWeiboTimeline(0, std::nullopt, 0, 20, 2, 100);
    // Stored are 3060 down to 3011, so page one starts at 3060 and page two, twenty posts later,
    // at 3040.
    ASSERT_TRUE(runUntil([&] { return again->pages.size() == 2; }));
    EXPECT_EQ(again->pages[0].front()->weibo_id, "3060");
    EXPECT_EQ(again->pages[1].front()->weibo_id, "3040");
    // Gives an unwanted request time to arrive before the count is compared with the baseline.
    runUntil([] { return false; }, 0.2);
    EXPECT_EQ(fake.requestsFor("statuses/friends_timeline.json").size(), timelineRequests);

    // Six posts as thumbnail cells, their times in the device's zone.
    auto board = platform::View::create({0, 0, 1024, 748});
    board->setBackgroundColor(platform::Color::whiteColor());
    window->addSubview(board);
    for (int i = 0; i < 6; ++i) {
        auto item = browser::Article::initWithWeiboMessage(*again->pages[0][i]);
        item->thumbnailText = item->text;
        // Both orientations get the same frames, so the drawing does not depend on which one the
        // cell picks.
        for (auto* layout : {&item->layout.portraitLayout, &item->layout.landscapeLayout}) {
            layout->frame = {{0, 0, 320, 340}, {0, 0, 1024, 748}};
            layout->titleFrame = {10, 5, 300, 50};
            layout->imageFrame = {10, 60, 300, 150};
            layout->textFrame = {10, 220, 300, 110};
            layout->style = 2;
        }
        // Three cells to a row, 335 points apart, with rows 360 apart: the fifth, i = 4, sits at x
        // 355, y 380. The last column ends at 1010 and the second row at 720, both inside the
        // board.
        auto cell = browser::WeiboThumbnailPageCell::create(
            {20.0 + (i % 3) * 335, 20.0 + (i / 3) * 360, 320, 340}, item);
        board->addSubview(cell);
        // Layout is run by hand, the cell before its title view, so that the labels can be checked
        // without waiting for a drawing pass.
        cell->layoutSubviews();
        cell->titleView()->layoutSubviews();
        EXPECT_EQ(cell->titleView()->timeLabel()->text(), "05/31 17:46");
        EXPECT_EQ(cell->titleView()->nameLabel()->text(), "poster " + *item->weibo_id);
    }
    snapshot("microblog-road-2-thumbnail-cells.png");
    board->removeFromSuperview();
}

}  // namespace

// The reader controller: set-up by channel type, the appearance values, the give-up timer, page groups
// (sizes by the draw, the layout file reused or rewritten, a key that cannot leave the layouts folder), and
// loading, refreshing and the new-post watch against its article source's answers.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <future>
#include <numeric>
#include <random>

#include "browser/microblog/DataProvider.h"
#include "browser/reader/LMPluginReader.h"
#include "browser/reader/views/RSSPageControl.h"
#include "browser/reader/views/RSSPageToolBarView.h"
#include "browser/shell/utilities/GlobalDictionary.h"
#include "browser/shell/utilities/LoadingIndicator.h"
#include "browser/shell/utilities/UpdateMessageCount.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Color.h"
#include "platform/ui/GestureRecognizer.h"
#include "tests/browser/reader/ReaderTestSupport.h"

using namespace browser;

namespace {

std::string localized(const std::string& key) {
    return platform::Bundle::mainBundle()->localizedStringForKey(key, "");
}

std::vector<std::size_t> groupSizes(const ReaderController& controller) {
    std::vector<std::size_t> sizes;
    for (const auto& group : controller.ArticleGroups()) sizes.push_back(group->articles().size());
    return sizes;
}

// An error whose failure reason is `reason`, with a description of its own that is never shown.
platform::Error failure(const std::string& reason) {
    platform::Error error{"d", 1, "", "described " + reason, platform::Value::dictionary()};
    error.userInfo.set("NSLocalizedFailureReasonErrorKey", reason);
    return error;
}

class ReaderControllerTest : public ReaderControllerFixture {};

TEST_F(ReaderControllerTest, SetUpChoosesTheTimelineKindAndShowsTheLargeIndicator) {
    server->setDelay(60);
    struct Case {
        std::string channel;
        int type;
        int kind;
    };
    // A second microblog type reads the same timelines as the first, so it loads instead of timing out.
    for (const Case& c : {Case{"0", 2, 100}, Case{"123", 2, 104}, Case{"c1", 1, 0}, Case{"p", 3, 0},
                          Case{"0", 4, 100}, Case{"77", 4, 104}}) {
        auto controller = open(c.channel, c.type);
        EXPECT_EQ(controller->weiboRequestType(), c.kind) << c.channel << " " << c.type;
        EXPECT_EQ(controller->lastWeiboRequestType(), c.kind);
        EXPECT_TRUE(controller->isPreload()) << "the first load is out";
        ASSERT_TRUE(controller->view()->loadingIndicator());
        EXPECT_EQ(controller->view()->loadingIndicator()->type(), 1);
        EXPECT_FALSE(controller->view()->loadingIndicator()->isHidden());
        EXPECT_EQ(controller->panGestureRecognizer()->maximumNumberOfTouches(), 1u);
        EXPECT_TRUE(controller->initiativeCancelLoadingTimer());
    }
    // Microblog channels start the source on their user and ask for the first page of their timeline.
    EXPECT_NE(std::find(weibo->calls.begin(), weibo->calls.end(), "run 123"), weibo->calls.end());
    EXPECT_NE(std::find(weibo->calls.begin(), weibo->calls.end(), "timeline 104 page 1"), weibo->calls.end());
    EXPECT_NE(std::find(weibo->calls.begin(), weibo->calls.end(), "timeline 100 page 1"), weibo->calls.end());

    auto colour = [](const char* key) { return GlobalDictionary::objectForKey<platform::Color>(key); };
    ASSERT_TRUE(colour("GlobalDictionaryKeyRSSReaderTabBackGroundColor"));
    EXPECT_EQ(*colour("GlobalDictionaryKeyRSSReaderTabBackGroundColor"),
              platform::Color(0.921875, 0.921875, 0.9375));
    EXPECT_EQ(*colour("GlobalDictionaryKeyRSSReaderCellDateFontColor"),
              platform::Color(0.46484375, 0.46484375, 0.46484375));
    EXPECT_EQ(*colour("GlobalDictionaryKeyRSSReaderCellTitleFontColorRead"),
              platform::Color(0.3515625, 0.3515625, 0.3515625));
    EXPECT_TRUE(GlobalDictionary::objectForKey<platform::Image>("GlobalDictionaryKeyRSSReaderImageLine5H"));
}

TEST_F(ReaderControllerTest, WithNoAnswerTheReaderGivesUpAtSixtySecondsAndLeavesTwoSecondsLater) {
    // A microblog channel whose source stays silent, and an address without a type (type 0), which asks
    // for nothing at all: both end the same way.
    struct Case {
        std::string channel;
        int type;
    };
    for (const Case& c : {Case{"42", 2}, Case{"0", 0}}) {
        SCOPED_TRACE(c.channel + " type " + std::to_string(c.type));
        delegate->exits = 0;
        auto controller = open(c.channel, c.type);
        advance(59.9);
        EXPECT_EQ(shownMessage(), "");
        EXPECT_FALSE(controller->view()->loadingIndicator()->isHidden());
        advance(0.2);
        EXPECT_EQ(shownMessage(), localized("Can not reach network"));
        EXPECT_EQ(browser::UIWindowMessage::currentEntry()->delay, 2.0);
        advance(1.7);
        EXPECT_EQ(delegate->exits, 0);
        advance(0.3);
        EXPECT_EQ(delegate->exits, 1);
        closeAll();
        advance(5.0);
    }
}

TEST_F(ReaderControllerTest, GroupSizesFollowTheDraws) {
    struct Case {
        int items;
        std::vector<double> draws;
        std::vector<std::size_t> sizes;
    };
    const Case cases[] = {
        {6, {}, {3, 3}},
        {7, {0.6}, {4, 3}},
        {7, {0.5}, {3, 4}},  // only a draw above one half makes the first group four
        {5, {}, {5}},
        {8, {0.2727}, {3, 5}},  // x * 2.1999998 + 2.9 just below 3.5
        {8, {0.2728}, {4, 4}},
        {9, {0.7272}, {4, 5}},  // just below 4.5
        {9, {0.7273}, {5, 4}},
        // One or two news items form a group of their own instead of being dropped and fetched again.
        {2, {}, {2}},
        {1, {}, {1}},
    };
    int n = 0;
    for (const Case& c : cases) {
        auto controller =
            open("sizes-" + std::to_string(n++), 0, c.draws.empty() ? std::vector<double>{0.1} : c.draws);
        controller->appendGroups(newsItems(c.items));
        EXPECT_EQ(groupSizes(*controller), c.sizes) << c.items;
        ASSERT_EQ(controller->rssArticles().size(), static_cast<std::size_t>(c.items));
        for (int i = 0; i < c.items; ++i) EXPECT_EQ(controller->rssArticles()[i]->row(), i);
        for (std::size_t g = 0; g < controller->ArticleGroups().size(); ++g)
            EXPECT_EQ(ReaderController::indexOfGroup(*controller->ArticleGroups()[g]), static_cast<int>(g));
    }

    // Twenty items with any draws: groups of three to five that hold every item in order.
    std::mt19937 generator(7);
    std::uniform_real_distribution<double> uniform(0, 1);
    std::vector<double> draws(40);
    for (double& x : draws) x = uniform(generator);
    auto controller = open("twenty", 0, draws);
    controller->appendGroups(newsItems(20));
    const auto sizes = groupSizes(*controller);
    EXPECT_EQ(std::accumulate(sizes.begin(), sizes.end(), std::size_t{0}), 20u);
    for (auto size : sizes) EXPECT_TRUE(size >= 3 && size <= 5) << size;
    EXPECT_EQ(controller->ArticleGroups().back()->lastArticle()->contentid, 1000 - 19);
}

TEST_F(ReaderControllerTest, TwoPostsFirstFormOneGroup) {
    auto controller = open("5", 2);
    answer(*controller, 1, std::any(posts(3)));
    EXPECT_EQ(groupSizes(*controller), (std::vector<std::size_t>{3}));
    auto fresh = open("6", 2);
    std::vector<std::shared_ptr<Article>> two;
    for (const auto& p : posts(2)) two.push_back(Article::initWithWeiboMessage(*p));
    fresh->appendGroups(two);
    EXPECT_EQ(groupSizes(*fresh), (std::vector<std::size_t>{2}));
}

TEST_F(ReaderControllerTest, TheLayoutFileIsReusedWhenItMatchesAndRewrittenOtherwise) {
    namespace fs = std::filesystem;
    auto first = open("stable", 0, {0.9, 0.1, 0.9, 0.1, 0.5});
    first->appendGroups(newsItems(20));
    const auto sizes = groupSizes(*first);
    const fs::path file = first->layoutFilePath();
    ASSERT_TRUE(fs::exists(file));
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(24);
    fs::last_write_time(file, old);

    // Reopened with other draws: the same grouping, and the file is left as it is.
    auto again = open("stable", 0, {0.0});
    again->appendGroups(newsItems(20));
    EXPECT_EQ(groupSizes(*again), sizes);
    EXPECT_EQ(fs::last_write_time(file), old);

    // Other articles: new groups from the draws, and the whole list written.
    auto other = open("stable", 0, {0.0});
    other->appendGroups(newsItems(20, 5000));
    EXPECT_EQ(groupSizes(*other), (std::vector<std::size_t>{3, 3, 3, 3, 3, 5}));
    EXPECT_NE(fs::last_write_time(file), old);
    auto reopened = open("stable", 0, {0.9});
    reopened->appendGroups(newsItems(20, 5000));
    EXPECT_EQ(groupSizes(*reopened), groupSizes(*other));
}

TEST_F(ReaderControllerTest, AChannelKeyCannotNameAFileOutsideTheLayoutsFolder) {
    namespace fs = std::filesystem;
    for (const char* key : {"../x", "a/b", "..", "/etc/passwd"}) {
        auto controller = open(key, 0, {0.5});
        controller->appendGroups(newsItems(5));
        const fs::path file = controller->layoutFilePath();
        EXPECT_EQ(fs::path(file).parent_path(), fs::path(home()) / "layouts") << key;
        EXPECT_TRUE(fs::exists(file)) << key;
        controller->cleanupLayout();
        EXPECT_FALSE(fs::exists(file));
    }
    EXPECT_FALSE(fs::exists(fs::path(home()) / "x"));
    EXPECT_FALSE(fs::exists(fs::path(home()) / "layouts" / "a"));
}

TEST_F(ReaderControllerTest, LookupsAndLoadingMoreNearTheEnd) {
    server->addChannel("c1", 200);
    auto controller = open("c1", 1, {0.1});  // every group of three
    ASSERT_TRUE(runUntil([&] { return controller->rssThumbnailContainerView() != nullptr; }, 15));
    ASSERT_EQ(controller->ArticleGroups().size(), 6u);
    const auto& groups = controller->ArticleGroups();
    EXPECT_FALSE(controller->prevGroup(*groups.front()));
    EXPECT_FALSE(controller->nextGroup(*groups.back()));
    EXPECT_EQ(controller->nextGroup(*groups[2]), groups[3]);
    EXPECT_EQ(ReaderController::compare(*groups[1], *groups[1]), 0);
    EXPECT_EQ(ReaderController::compare(*groups[1], *groups[3]), -1);
    EXPECT_FALSE(controller->prevArticle(*controller->firstArticle()));
    EXPECT_FALSE(controller->nextArticle(*controller->lastArticle()));
    // An item that is not one of the list's own is found by equality.
    auto copy = Article::initWithArticle(*controller->rssArticles()[4]);
    EXPECT_EQ(controller->nextArticle(*copy), controller->rssArticles()[5]);
    EXPECT_EQ(controller->findGroupForArticle(*copy), groups[1]);
    EXPECT_FALSE(controller->initiativeCancelLoadingTimer()) << "the first page stops the give-up timer";
    EXPECT_EQ(controller->view()->subviews().back(), controller->rssThumbnailContainerView())
        << "the page lies above the indicator";

    // Six groups: the first is already within the last six, so it loads the next twenty.
    const std::size_t before = server->requestCount("/reader/contentlist");
    controller->loadMore(groups[0]);
    ASSERT_TRUE(
        runUntil([&] { return controller->ArticleGroups().size() > 6 && !controller->isPreload(); }, 15));
    EXPECT_EQ(server->requestCount("/reader/contentlist"), before + 1);
    std::optional<std::string> from;
    for (const auto& request : server->requests())
        if (request.path == "/reader/contentlist") from = request.queryValue("from");
    EXPECT_EQ(from, std::to_string(4503599627370496 - 19 - 1));
    EXPECT_EQ(controller->rssArticles().size(), 40u);
    ASSERT_EQ(controller->ArticleGroups().size(), 12u);
    // With twelve groups, section 6 is within the last six and section 5 is not.
    const std::size_t now = server->requestCount("/reader/contentlist");
    controller->loadMore(controller->ArticleGroups()[5]);
    EXPECT_FALSE(controller->isPreload());
    controller->loadMore(controller->ArticleGroups()[6]);
    EXPECT_TRUE(controller->isPreload());
    ASSERT_TRUE(runUntil([&] { return !controller->isPreload(); }, 15));
    EXPECT_EQ(server->requestCount("/reader/contentlist"), now + 1);
}

// Each case drives a controller through answers of its source and checks what follows.
TEST_F(ReaderControllerTest, LoadingRefreshAndAnswers) {
    server->setDelay(60);  // the real first request stays out; the cases answer in its place
    struct Case {
        std::string name;
        std::function<void(ReaderControllerTest&)> run;
    };
    auto& self = *this;
    const Case cases[] = {
        {"a second request while one is out sends nothing",
         [](ReaderControllerTest& t) {
             auto c = t.open("c1", 1);
             EXPECT_FALSE(c->checkAndUpdate(nullptr));
             EXPECT_TRUE(c->isPreload());
         }},
        {"a last id of 1 asks for nothing older",
         [](ReaderControllerTest& t) {
             auto c = t.open("c1", 1);
             t.answer(*c, 0, std::any(newsRecords("c1", 3, 3)));
             ASSERT_TRUE(c->hasArticles());
             EXPECT_EQ(c->lastArticle()->contentid, 1);
             EXPECT_FALSE(c->checkAndUpdate(c->lastArticle()));
             EXPECT_FALSE(c->isPreload());
         }},
        {"a first answer of two leaves the reader",
         [](ReaderControllerTest& t) {
             auto c = t.open("c1", 1);
             c->ArticleDataCacheDidRecieveData(*c->dataCache(), 0, std::any(newsRecords("c1", 2)));
             t.advance(0.1);
             EXPECT_EQ(shownMessage(), localized("Can not get data"));
             EXPECT_FALSE(c->hasArticles());
             EXPECT_TRUE(c->initiativeCancelLoadingTimer()) << "the give-up timer runs on until the reader goes";
             t.advance(2.0);
             EXPECT_EQ(t.delegate->exits, 1);
         }},
        {"a first answer of three is shown",
         [](ReaderControllerTest& t) {
             auto c = t.open("c1", 1);
             t.answer(*c, 0, std::any(newsRecords("c1", 3)));
             EXPECT_TRUE(c->rssThumbnailContainerView());
             EXPECT_TRUE(c->view()->loadingIndicator()->isHidden());
             t.advance(3);
             EXPECT_EQ(t.delegate->exits, 0);
         }},
        {"an empty older page stops loading until a refresh",
         [](ReaderControllerTest& t) {
             auto c = t.open("c1", 1);
             t.answer(*c, 0, std::any(newsRecords("c1", 20)));
             EXPECT_TRUE(c->checkAndUpdate(c->lastArticle()));
             c->ArticleDataCacheDidRecieveData(*c->dataCache(), 0, std::any(RSSArticleList{}));
             EXPECT_FALSE(c->checkAndUpdate(c->lastArticle())) << "loading has ended";
             c->updateMessage();
             t.answer(*c, 0, std::any(newsRecords("c1", 20, 2000)));
             EXPECT_EQ(c->firstArticle()->contentid, 2000);
             EXPECT_TRUE(c->checkAndUpdate(c->lastArticle())) << "a refresh lets it load again";
         }},
        {"a failed refresh keeps the pages",
         [](ReaderControllerTest& t) {
             auto c = t.open("c1", 1);
             t.answer(*c, 0, std::any(newsRecords("c1", 20)));
             const auto groups = c->ArticleGroups();
             c->updateMessage();
             EXPECT_TRUE(c->isRefreshPending());
             c->ArticleDataCacheDidFailWithError(*c->dataCache(), 0,
                                                 failure("The server went away"));
             t.advance(0.1);
             EXPECT_EQ(shownMessage(), "The server went away");
             EXPECT_EQ(c->ArticleGroups(), groups);
             EXPECT_FALSE(c->isRefreshPending());
             t.advance(5);
             EXPECT_EQ(t.delegate->exits, 0);
         }},
        {"a failed first load shows its reason and leaves 1.5 s later",
         [](ReaderControllerTest& t) {
             auto c = t.open("c1", 1);
             c->ArticleDataCacheDidFailWithError(*c->dataCache(), 0, failure("No route"));
             t.advance(0.1);
             EXPECT_EQ(shownMessage(), "No route");
             EXPECT_FALSE(c->initiativeCancelLoadingTimer());
             t.advance(1.3);
             EXPECT_EQ(t.delegate->exits, 0);
             t.advance(0.2);
             EXPECT_EQ(t.delegate->exits, 1);
         }},
        {"a failure without a reason shows an empty message, never its description",
         [](ReaderControllerTest& t) {
             auto c = t.open("c1", 1);
             c->ArticleDataCacheDidFailWithError(*c->dataCache(), 0,
                                                 platform::Error{"d", 1, "", "Could not connect", {}});
             t.advance(0.1);
             ASSERT_TRUE(UIWindowMessage::currentEntry());
             EXPECT_EQ(shownMessage(), "");
             t.advance(1.5);
             EXPECT_EQ(t.delegate->exits, 1);
         }},
        {"posts are trimmed to keep the count a multiple of twenty",
         [](ReaderControllerTest& t) {
             auto c = t.open("9", 2);
             t.answer(*c, 1, std::any(posts(35)));
             ASSERT_EQ(c->articleCount(), 35);
             c->checkAndUpdate(c->lastArticle());
             t.answer(*c, 1, std::any(posts(20, 4000)));
             EXPECT_EQ(c->articleCount(), 40) << "only 5 of the 20 passed";
             EXPECT_EQ(c->rssArticles().size(), 40u);
             c->checkAndUpdate(c->lastArticle());
             t.answer(*c, 1, std::any(posts(20, 3000)));
             EXPECT_EQ(c->articleCount(), 60) << "with 40 received all 20 pass";
         }},
        {"a user change for another channel than 0 does nothing",
         [](ReaderControllerTest& t) {
             auto c = t.open("9", 2);
             t.answer(*c, 1, std::any(posts(5)));
             platform::NotificationCenter::defaultCenter()->postNotificationName(
                 microblog::WeiboLoginUserChangedNotification);
             EXPECT_FALSE(c->isRefreshPending());
             auto mine = t.open("0", 2);
             t.answer(*mine, 1, std::any(posts(5)));
             platform::NotificationCenter::defaultCenter()->postNotificationName(
                 microblog::WeiboLoginUserChangedNotification);
             EXPECT_TRUE(mine->isRefreshPending());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.run(self);
        closeAll();
        delegate->exits = 0;
        // Every message of the case goes.
        for (int i = 0; i < 10 && browser::UIWindowMessage::currentEntry(); ++i) {
            browser::UIWindowMessage::cancelShowMessage(browser::UIWindowMessage::currentEntry());
            advance(1);
        }
    }
}

TEST_F(ReaderControllerTest, EveryRefreshAnswerTurnsTouchesBackOnAndStopsTheSpinner) {
    server->setDelay(60);
    enum class Answer { Items, Empty, Failure };
    for (Answer kind : {Answer::Items, Answer::Empty, Answer::Failure}) {
        auto c = open("c1", 1);
        answer(*c, 0, std::any(newsRecords("c1", 10)));
        auto toolbar = c->rssThumbnailContainerView()->toolbar();
        c->onRefresh();
        EXPECT_FALSE(c->view()->isUserInteractionEnabled());
        EXPECT_TRUE(toolbar->isRefreshing());
        EXPECT_FALSE(c->view()->loadingIndicator()->isHidden());
        switch (kind) {
            case Answer::Items:
                answer(*c, 0, std::any(newsRecords("c1", 10, 3000)));
                EXPECT_EQ(c->firstArticle()->contentid, 3000);
                toolbar = c->rssThumbnailContainerView()->toolbar();
                break;
            case Answer::Empty:
                c->ArticleDataCacheDidRecieveData(*c->dataCache(), 0, std::any(RSSArticleList{}));
                EXPECT_EQ(c->firstArticle()->contentid, 1000) << "an empty answer keeps the pages";
                break;
            case Answer::Failure:
                c->ArticleDataCacheDidFailWithError(*c->dataCache(), 0, platform::Error{"d", 1, "", "x", {}});
                break;
        }
        EXPECT_TRUE(c->view()->isUserInteractionEnabled()) << static_cast<int>(kind);
        EXPECT_FALSE(toolbar->isRefreshing()) << static_cast<int>(kind);
        EXPECT_TRUE(c->view()->loadingIndicator()->isHidden()) << static_cast<int>(kind);
        EXPECT_FALSE(c->isRefreshPending());
        closeAll();
    }
}

TEST_F(ReaderControllerTest, ARefreshAnswerWithItemsAfterAnEmptyListBecomesTheFirstPage) {
    server->setDelay(60);
    auto c = open("c1", 1);
    c->updateMessage();
    answer(*c, 0, std::any(newsRecords("c1", 6)));
    ASSERT_TRUE(c->rssThumbnailContainerView());
    EXPECT_EQ(c->rssArticles().size(), 6u);
}

TEST_F(ReaderControllerTest, ARefreshDuringPreparationDropsTheOlderBatch) {
    server->setDelay(60);
    // Pictures of the older batch wait on a latch, so that batch is still being prepared.
    auto gate = std::make_shared<std::promise<void>>();
    std::shared_future<void> open_ = gate->get_future().share();
    auto fetch = [open_](const std::string& url) -> std::optional<platform::Data> {
        if (url.find("/older/") != std::string::npos) open_.wait();
        return std::nullopt;
    };
    auto c = open("c1", 1, {0.1}, fetch);
    answer(*c, 0, std::any(newsRecords("c1", 6, 100)));
    ASSERT_EQ(c->rssArticles().size(), 6u);

    RSSArticleList older;
    for (int i = 0; i < 20; ++i) {
        auto images = std::make_shared<ArticleImageList>();
        images->push_back(
            ArticleImage::create("http://127.0.0.1:1/older/" + std::to_string(i) + ".jpg", {800, 600}));
        older.push_back(newsRecord("c1", 94 - i, images));
    }
    ASSERT_TRUE(c->checkAndUpdate(c->lastArticle()));
    c->ArticleDataCacheDidRecieveData(*c->dataCache(), 0, std::any(older));
    c->updateMessage();
    answer(*c, 0, std::any(newsRecords("c1", 5, 500)));
    gate->set_value();
    advance(0.5);
    runUntil([] { return false; }, 0.3);
    ASSERT_EQ(c->rssArticles().size(), 5u);
    for (const auto& item : c->rssArticles()) EXPECT_GE(item->contentid, 496);
}

TEST_F(ReaderControllerTest, TheMyMicroblogMenuSwitchesToFavouritesAndBackWhenTheyAreEmpty) {
    auto c = open("0", 2, {}, {}, "我的微博");
    answer(*c, 1, std::any(posts(10)));
    ASSERT_TRUE(c->rssThumbnailContainerView());
    EXPECT_EQ(c->currentFuctionMenu(), (std::vector<std::string>{"102"}));
    c->selectFuctionMenuRow(0);
    EXPECT_EQ(c->weiboRequestType(), 102);
    EXPECT_TRUE(c->isRefreshPending());
    EXPECT_EQ(weibo->calls.back(), "refresh 102");
    c->ArticleDataCacheDidRecieveData(*c->dataCache(), 1, std::any(microblog::WeiboMessageList{}));
    ASSERT_EQ(platform::AlertView::visibleAlerts().size(), 1u);
    EXPECT_EQ(platform::AlertView::visibleAlerts().front()->message(), localized("Empty Content"));
    EXPECT_EQ(c->weiboRequestType(), 100);
    EXPECT_EQ(c->title(), "我的微博");
    EXPECT_EQ(c->currentFuctionMenu(), (std::vector<std::string>{"102"}));

    // With favourites the title and the menu follow the switch.
    c->selectFuctionMenuRow(0);
    answer(*c, 1, std::any(posts(4, 9000)));
    EXPECT_EQ(c->title(), "我的收藏");
    EXPECT_EQ(c->currentFuctionMenu(), (std::vector<std::string>{"100"}));
    c->selectFuctionMenuRow(0);
    answer(*c, 1, std::any(posts(4, 9500)));
    EXPECT_EQ(c->title(), "我的微博");
    EXPECT_EQ(c->currentFuctionMenu(), (std::vector<std::string>{"102"}));
}

TEST_F(ReaderControllerTest, AMenuPopoverClosedByATapOutsideIsForgotten) {
    struct Case {
        const char* name;
        std::string channel;
        int type;
        std::function<void(ReaderController&)> show;
    };
    const Case cases[] = {
        {"function menu", "0", 2, [](ReaderController& c) { c.showPopOverViewController(nullptr); }},
        {"catalogue", "c1", 1, [](ReaderController& c) { c.onShowCatalog(nullptr); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto controller = open(c.channel, c.type, {}, {}, c.channel == "0" ? "我的微博" : "News");
        c.show(*controller);
        auto popover = controller->popoverController();
        ASSERT_TRUE(popover);
        ASSERT_TRUE(popover->isPopoverVisible());
        popover->tappedOutside();
        advance(1);
        EXPECT_FALSE(popover->isPopoverVisible());
        EXPECT_FALSE(controller->popoverController());
        closeAll();
    }
}

TEST_F(ReaderControllerTest, TheNewPostWatchFollowsTheFirstPostAndPostsTheCount) {
    auto getter = WeiboNewMessageGetter::create();
    ReaderController::Options options;
    options.weiboSource = weibo;
    options.getter = getter;
    auto user = ReaderController::initWithChannel("88", "A user", 2, "tab-2", options);
    controllers.push_back(user);
    answer(*user, 1, std::any(posts(5, 700)));
    EXPECT_TRUE(getter->isStarted());
    EXPECT_EQ(getter->type, 106);
    EXPECT_EQ(getter->since_id, "700");
    EXPECT_EQ(getter->uid, "88");
    user->getterStop();
    EXPECT_FALSE(getter->isStarted());

    // The own timeline: the first post's id tells the badges what has been seen.
    std::vector<std::string> seen;
    platform::NotificationCenter::defaultCenter()->addObserver(
        UpdateMessageCountNotification, nullptr,
        [&](const platform::Notification& n) {
            if (auto v = n.objectAs<platform::Value>()) seen.push_back(v->stringValue());
        },
        this);
    auto mine = open("0", 2);
    answer(*mine, 1, std::any(posts(5, 800)));
    mine->updateMessage();
    answer(*mine, 1, std::any(posts(5, 900)));
    platform::NotificationCenter::defaultCenter()->removeObserversOwnedBy(this);
    EXPECT_EQ(seen, (std::vector<std::string>{"900"}));
}

TEST_F(ReaderControllerTest, ADragTurnsToTheNextPage) {
    server->addChannel("c1", 40);
    auto c = open("c1", 1, {0.1});
    ASSERT_TRUE(runUntil([&] { return c->rssThumbnailContainerView() != nullptr; }, 15));
    auto container = c->rssThumbnailContainerView();
    window->layoutIfNeeded();
    const auto first = container->articleGroup();
    // A finger dragged from right to left across most of the page.
    window->injectTouch(1, platform::TouchPhase::Began, {700, 500});
    for (double x = 650; x >= 100; x -= 50) window->injectTouch(1, platform::TouchPhase::Moved, {x, 500});
    window->injectTouch(1, platform::TouchPhase::Ended, {100, 500});
    advance(0.3);
    EXPECT_EQ(container->articleGroup(), c->nextGroup(*first));
    EXPECT_EQ(container->pageControl()->currentPage(), 1);
}

TEST_F(ReaderControllerTest, TheThumbnailBarsCatalogueButtonByChannel) {
    server->setDelay(60);
    struct Case {
        std::string channel;
        int type;
        bool shown, menu;
    };
    // Microblog channels of no user id of their own carry the function menu; news channels the catalogue.
    for (const Case& k : {Case{"0", 2, true, true}, Case{"me", 4, true, true}, Case{"77", 2, false, false},
                          Case{"c1", 1, true, false}, Case{"p", 3, false, false}}) {
        SCOPED_TRACE(k.channel);
        auto c = open(k.channel, k.type);
        c->appendGroups(newsItems(3));
        auto container = c->thumbnailContainerViewWithArticleGroup(c->firstGroup());
        EXPECT_EQ(!container->toolbar()->rssCatalogButton()->isHidden(), k.shown);
        EXPECT_EQ(c->currentFuctionMenu() == std::vector<std::string>{"102"}, k.menu);
        EXPECT_EQ(!container->toolbar()->sendButton()->isHidden(), k.type == 2 || k.type == 4);
    }
}

TEST_F(ReaderControllerTest, ThePageControlsEndsFollowTheLoadedPages) {
    server->setDelay(60);
    // A microblog channel shows page numbers, a news channel the dates of its first and last article.
    auto posts_ = open("9", 2, {0.1});
    answer(*posts_, 1, std::any(posts(10)));
    auto control = posts_->rssThumbnailContainerView()->pageControl();
    EXPECT_EQ(control->finishLabel()->text(), "3");
    posts_->checkAndUpdate(posts_->lastArticle());
    answer(*posts_, 1, std::any(posts(10, 4000)));
    EXPECT_EQ(control->totalPage(), 6);
    EXPECT_EQ(control->firstLabel()->text(), "1");
    EXPECT_EQ(control->finishLabel()->text(), "6");

    auto dated = [](std::int64_t newest, int days) {
        auto records = newsRecords("c1", 10, newest);
        for (auto& record : records) record->pubDate = platform::Date(1.7e9 - days * 86400.0);
        return std::any(records);
    };
    auto news = open("c1", 1, {0.1});
    answer(*news, 0, dated(1000, 30));
    auto dates = news->rssThumbnailContainerView()->pageControl();
    const std::string firstEnd = dates->finishLabel()->text();
    news->checkAndUpdate(news->lastArticle());
    answer(*news, 0, dated(990, 60));
    EXPECT_NE(dates->finishLabel()->text(), firstEnd) << "the last article is now two months old";
}

}  // namespace

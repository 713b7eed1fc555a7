/*
 * Checks the values that the reader shows: articles built from RSS records and microblog posts,
 * their copies, equality and sort order, the groups that hold them, and the words for today and
 * yesterday. Small builders make bare articles for the comparison tables, while the conversion
 * tests start from a full record or a parsed post and follow its fields into the article and then
 * into a copy. The date tests work through the process-wide WallClock: the time zone and the
 * virtual date have to be set before the text is asked for, because both decide where the local
 * day begins.
 */
#include <algorithm>
#include <tuple>
#include <vector>

#include "browser/reader/Article.h"
#include "browser/reader/ArticleGroup.h"
#include "browser/reader/ReaderDateText.h"
#include "platform/base/Json.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/WallClock.h"
#include "tests/support/KesuTest.h"

using browser::Article;

namespace {

// Leaves articleType at its default and sets no pubDate. The equality table needs the first to
// keep these apart from type-1 posts, and the sorting check needs the second as its undated
// article.
std::shared_ptr<Article> news(const std::string& channel, std::int64_t id) {
    auto item = std::make_shared<Article>();
    item->channel = channel;
    item->contentid = id;
    return item;
}

// Either argument may be nullopt, which builds a post that lacks that part of its identity.
std::shared_ptr<Article> post(std::optional<std::string> weiboId, std::optional<std::string> uid) {
    auto item = std::make_shared<Article>();
    item->articleType = 1;
    item->weibo_id = std::move(weiboId);
    item->uid = std::move(uid);
    return item;
}

}  // namespace

TEST(ArticleItems, EqualityOrderingAndPictureCount) {
    auto a = news("c1", 7);
    // News items match on channel and contentid together, posts on weibo_id and uid together. A
    // uid missing on both sides still matches, but a missing weibo_id matches nothing: two posts
    // with uid "u1" and no id stay unequal. A news item with id 7 also differs from a post with id
    // "7".
    struct Case {
        std::shared_ptr<Article> left, right;
        bool equal;
    } cases[] = {
        {a, a, true},
        {news("c1", 7), news("c1", 7), true},
        {news("c1", 7), news("c2", 7), false},
        {news("c1", 7), news("c1", 8), false},
        {news("c1", 7), post("7", std::nullopt), false},
        {post("5", std::nullopt), post("5", std::nullopt), true},
        {post("5", "u1"), post("5", "u1"), true},
        {post("5", "u1"), post("5", "u2"), false},
        {post("5", "u1"), post("5", std::nullopt), false},
        {post("5", "u1"), post("6", "u1"), false},
        {post(std::nullopt, "u1"), post(std::nullopt, "u1"), false},
        {post(std::nullopt, std::nullopt), post(std::nullopt, std::nullopt), false},
    };
    for (const Case& c : cases) EXPECT_EQ(c.left->isEqualToArticle(*c.right), c.equal);
    // Two items of type 4 differ even though channel and contentid are the same, so equality holds
    // only for types it knows. The change is made on a copy because a is used again for the groups
    // below.
    auto other = std::make_shared<Article>(*a);
    other->articleType = 4;
    EXPECT_FALSE(other->isEqualToArticle(*std::make_shared<Article>(*other)));

    // Monday, Wednesday, Tuesday sort Wednesday first.
    auto monday = news("c", 1), wednesday = news("c", 2), tuesday = news("c", 3);
    monday->pubDate = platform::Date(1700438400);
    tuesday->pubDate = platform::Date(1700524800);
    wednesday->pubDate = platform::Date(1700611200);
    std::vector<std::shared_ptr<Article>> items{monday, wednesday, tuesday};
    // A negative result puts the left article first, and the later pubDate gives it. The input has
    // Wednesday in the middle, so neither keeping nor reversing the order would pass.
    std::stable_sort(items.begin(), items.end(),
                     [](const auto& x, const auto& y) { return x->sortRssAritcles(*y) < 0; });
    EXPECT_EQ(items, (std::vector<std::shared_ptr<Article>>{wednesday, tuesday, monday}));
    // An article with a date goes before one whose pubDate was never set.
    EXPECT_EQ(monday->sortRssAritcles(*news("c", 9)), -1);

    browser::ModelRSSArticle record;
    record.channel = "c";
    record.title = "headline";
    record.body = "<p>text</p>";
    record.link = "http://a/1";
    record.author = "source";
    record.logo = "http://a/logo.png";
    record.pubDate = platform::Date(1700438400);
    record.contentid = 41;
    record.read = true;
    // The list holds one usable picture, which is the count expected from the article below.
    record.images = std::make_shared<browser::ArticleImageList>(browser::getRSSImage("*;u||size:5*6;*"));
    auto item = Article::initWithRSSArticle(record);
    EXPECT_EQ(item->articleType, 0);
    EXPECT_EQ(std::tie(item->channel, item->title, item->body, item->link, item->author, item->logo,
                       item->pubDate, item->contentid, item->read),
              std::tie(record.channel, record.title, record.body, record.link, record.author, record.logo,
                       record.pubDate, record.contentid, record.read));
    EXPECT_EQ(item->vaildcountImage(), 1);
    // Compares the pointers, not the contents: the article shares the record's list, so a change
    // made through one shows in the other.
    EXPECT_EQ(item->images, record.images);

    // A copy keeps the layout but not the thumbnail picture and text.
    item->layout.portraitLayout.style = 1;
    item->layout.landscapeLayout.titleFrame = {1, 2, 3, 4};
    item->thumbnailText = "teaser";
    item->thumbnailImage = browser::getArticleImage("u");
    auto copy = Article::initWithArticle(*item);
    EXPECT_EQ(std::tie(copy->channel, copy->title, copy->link, copy->contentid, copy->images),
              std::tie(item->channel, item->title, item->link, item->contentid, item->images));
    EXPECT_EQ(copy->layout.portraitLayout.style, 1);
    EXPECT_EQ(copy->layout.landscapeLayout.titleFrame, (browser::LayoutRect{1, 2, 3, 4}));
    EXPECT_EQ(copy->vaildcountImage(), 1);
    EXPECT_FALSE(copy->thumbnailText);
    EXPECT_FALSE(copy->thumbnailImage);

    // A group without articles answers with null at both ends, so callers must test the result
    // before using it.
    auto empty = browser::ArticleGroup::initWithArticles({});
    EXPECT_FALSE(empty->firstArticle());
    EXPECT_FALSE(empty->lastArticle());
    // With a single article both ends are the same object. The description is built from the count
    // 1, the contentid 7 and the pair {0, 2}, which is printed as 0.2.
    auto one = browser::ArticleGroup::initWithArticles({a}, "t", {0, 2});
    EXPECT_EQ(one->firstArticle(), a);
    EXPECT_EQ(one->lastArticle(), a);
    // The argument is a separate object with the same channel and id, so membership goes by
    // article equality and not by address.
    EXPECT_TRUE(one->hasArticle(*news("c1", 7)));
    EXPECT_EQ(one->description(), "[1], (7), (0.2)");
}

// A post of the microblog service becomes a type-1 item with the post's fields, its author and the post it
// reposts; a copy keeps them, and two items of the same post are equal.
TEST(ArticleItems, MicroblogPostItems) {
    auto message = microblog::WeiboMessage::initWithDictionary(*platform::Json::parse(R"({
        "id": 3512345678901234, "text": "look http://t.cn/abc now", "created_at": "Sat Dec 12 10:00:00 +0800 2026",
        "favorited": true, "SinaWeiBoMessageType": 100,
        "user": {"id": 42, "name": "ann", "profile_image_url": "http://s/ann.jpg"},
        "retweeted_status": {"id": 99, "text": "first", "bmiddle_pic": "http://s/m.jpg",
                             "user": {"name": "bob"}}})"));
    ASSERT_TRUE(message);
    auto item = Article::initWithWeiboMessage(*message);
    EXPECT_EQ(item->articleType, 1);
    // The numeric id of the JSON arrives as text with all its 16 digits, which a 32-bit integer on
    // the way would lose.
    EXPECT_EQ(item->weibo_id, "3512345678901234");
    EXPECT_EQ(item->text, "look http://t.cn/abc now");
    // This and the fields compared with the message below check that the article takes over what
    // the message holds, whatever the parser made of it.
    EXPECT_EQ(item->created_date, message->created_date);
    EXPECT_EQ(item->link_url, message->link_url);
    EXPECT_EQ(item->has_link, message->has_link());
    EXPECT_EQ(item->has_snap, message->has_snap());
    EXPECT_EQ(item->middle_pic, message->middle_pic());
    EXPECT_TRUE(item->isFavorited);
    EXPECT_EQ(item->SinaWeiBoMessageType, 100);
    EXPECT_EQ(item->uid, message->uid);
    EXPECT_EQ(item->screenName, message->screenName);
    ASSERT_TRUE(item->profile);
    EXPECT_EQ(item->profile->name, "ann");
    ASSERT_TRUE(item->retweet);
    EXPECT_EQ(item->retweet->text(), "first");
    ASSERT_TRUE(item->retweet->profile);
    EXPECT_EQ(item->retweet->profile->name, "bob");
    // The picture of the reposted message does not become a picture of the article, and counting
    // with no image list gives 0 instead of failing.
    EXPECT_FALSE(item->images);
    EXPECT_EQ(item->vaildcountImage(), 0);

    // Set by hand to a value beyond 32 bits, so the copy below must carry it at full width.
    item->contentid = 3512345678901234;
    auto copy = Article::initWithArticle(*item);
    EXPECT_EQ(copy->profile, item->profile);
    EXPECT_EQ(copy->retweet, item->retweet);
    EXPECT_EQ(copy->text, item->text);
    EXPECT_EQ(copy->contentid, item->contentid);
    EXPECT_TRUE(copy->isEqualToArticle(*item));
    // A second article made from the same message is equal without sharing the first one's object,
    // and without the contentid having been set on it here.
    EXPECT_TRUE(Article::initWithWeiboMessage(*message)->isEqualToArticle(*item));
}

class ReaderDateTextTest : public KesuTest {};

TEST_F(ReaderDateTextTest, TodayAndYesterdayAgainstLocalMidnight) {
    // Local midnight of 2023-11-15 in each zone.
    struct Zone {
        const char* name;
        // The two instants lie 46800 seconds, or 13 hours, apart. Code that used one fixed zone
        // for both rows would put a boundary in the wrong place and fail.
        double midnight;
    } zones[] = {{"Asia/Shanghai", 1699977600}, {"America/New_York", 1700024400}};
    for (const Zone& zone : zones) {
        platform::WallClock::setTimeZone(zone.name);
        // Now is 10:00 local time, well away from midnight, so the offsets below are measured from
        // the start of the day and not from now.
        platform::WallClock::setVirtualDate(platform::Date(zone.midnight + 10 * 3600));
        struct Case {
            // Seconds from local midnight. Both starts are inclusive: 0 is today and -86400 is
            // yesterday, while -60 falls in yesterday and -86460 is too old for a word. Today has
            // no upper end, so a date five days ahead still counts as today.
            double offset;
            std::optional<std::string> word;
        } cases[] = {
            {0, "KLReader_Today"},         {60, "KLReader_Today"},      {-60, "KLReader_Yestoday"},
            {-86400, "KLReader_Yestoday"}, {-86400 - 60, std::nullopt}, {5 * 86400, "KLReader_Today"},
        };
        for (const Case& c : cases) {
            auto word = browser::ReaderDateText::timeSinceNow(platform::Date(zone.midnight + c.offset));
            // A missing translation shows its key.
            EXPECT_EQ(word.has_value(), c.word.has_value()) << zone.name << " " << c.offset;
            if (word && c.word) {
                EXPECT_EQ(*word, platform::Bundle::mainBundle()->localizedStringForKey(*c.word, ""))
                    << zone.name;
            }
        }
    }
    // The loop ended in New York, so the zone is set again before formatting. The instant is 17:00
    // on 14 November in UTC; only the Shanghai offset of eight hours makes it 01:00 on the 15th.
    platform::WallClock::setTimeZone("Asia/Shanghai");
    EXPECT_EQ(
        browser::ReaderDateText::dateForMatter(platform::Date(1699977600 + 3600), "yyyy-MM-dd EEEE HH:mm"),
        "2023-11-15 \xe6\x98\x9f\xe6\x9c\x9f\xe4\xb8\x89 01:00");
}

// Yesterday is the calendar day before today even when it had 23 or 25 hours.
TEST_F(ReaderDateTextTest, YesterdayIsACalendarDayAcrossAChangeOfClockTime) {
    platform::WallClock::setTimeZone("America/New_York");
    struct Case {
        const char* what;
        // Subtracting a fixed 86400 seconds from midnight would fail here. In March, 23:30 two
        // days back is only 23.5 hours before today's midnight and would wrongly count as
        // yesterday. In November, 00:30 of the long day is 24.5 hours before midnight and would
        // wrongly be left out.
        double now, date;
        std::optional<std::string> word;
    } cases[] = {
        // Clocks went forward on 2023-03-12: that day had 23 hours. Now: 2023-03-13 10:00 EDT.
        {"23:30 two days back", 1678680000 + 10 * 3600, 1678595400, std::nullopt},
        {"00:30 of the short day", 1678680000 + 10 * 3600, 1678595400 + 3600, "KLReader_Yestoday"},
        // Clocks went back on 2023-11-05: that day had 25 hours. Now: 2023-11-06 10:00 EST.
        {"00:30 of the long day", 1699246800 + 10 * 3600, 1699158600, "KLReader_Yestoday"},
        {"23:30 two days back", 1699246800 + 10 * 3600, 1699158600 - 3600, std::nullopt},
    };
    for (const Case& c : cases) {
        platform::WallClock::setVirtualDate(platform::Date(c.now));
        auto word = browser::ReaderDateText::timeSinceNow(platform::Date(c.date));
        EXPECT_EQ(word.has_value(), c.word.has_value()) << c.what;
        if (word && c.word) {
            EXPECT_EQ(*word, platform::Bundle::mainBundle()->localizedStringForKey(*c.word, ""));
        }
    }
    // The offset at the moment itself: EST before the change, EDT after it.
    EXPECT_EQ(browser::ReaderDateText::localTime(platform::Date(1678595400)).timeIntervalSince1970(),
              1678595400 - 5 * 3600);
    // The half second must survive the shift by whole hours.
    EXPECT_EQ(browser::ReaderDateText::localTime(platform::Date(1678680000.5)).timeIntervalSince1970(),
              1678680000.5 - 4 * 3600);
}

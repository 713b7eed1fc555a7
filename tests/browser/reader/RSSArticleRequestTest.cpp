#include <optional>
#include <string>

#include "browser/reader/ModelRSSArticle.h"
#include "browser/reader/RSSArticleRequest.h"
#include "browser/shell/CipherHelper.h"
#include "platform/base/Json.h"
#include "platform/foundation/URLError.h"
#include "tests/browser/reader/ReaderFixture.h"

using browser::RSSArticleRequest;

namespace {

struct Recorder : browser::RSSArticleRequestDelegate {
    std::optional<platform::Value> answer;
    std::optional<platform::Error> error;
    void RSSArticleRequestDidRecvData(RSSArticleRequest&, const platform::Value& value) override {
        answer = value;
    }
    void RSSArticleRequestDidFailWithError(RSSArticleRequest&, const platform::Error& e) override {
        error = e;
    }
};

}  // namespace

class RSSArticleRequestTest : public ReaderFixture {};

TEST_F(RSSArticleRequestTest, AddressCarriesClientChannelAndPage) {
    const std::string h = browser::CipherHelper::encodeString("device-1");
    struct Case {
        std::string channel;
        int type;
        platform::Size screen;
        std::string expectedTail;
    } cases[] = {
        {"c1",
         1,
         {768, 1024},
         "/reader/contentlist?ua=iPad_1024_768_3.1&channel=c1&from=0&pn=20&sinceid=0&h=" + h},
        {"c1",
         1,
         {1024, 768},
         "/reader/contentlist?ua=iPad_1024_768_3.1&channel=c1&from=0&pn=20&sinceid=0&h=" + h},
        {"c1",
         3,
         {768, 1024},
         "/reader/contentlist?ua=iPad_1024_768_3.1&channel=c1&from=0&pn=20&sinceid=0&h=" + h},
        {"u9",
         2,
         {768, 1024},
         "/weibo/weibolist?ua=iPad_1024_768_3.1&channel=u9&from=0&pn=20&sinceid=0&h=" + h},
        {"", 1, {768, 1024}, "/reader/contentlist?ua=iPad_1024_768_3.1&from=0&pn=20&sinceid=0&h=" + h},
        {"a&b c",
         1,
         {768, 1024},
         "/reader/contentlist?ua=iPad_1024_768_3.1&channel=a%26b%20c&from=0&pn=20&sinceid=0&h=" + h},
        {"\xe6\x96\xb0\xe9\x97\xbb",
         1,
         {768, 1024},
         "/reader/contentlist?ua=iPad_1024_768_3.1&channel=%E6%96%B0%E9%97%BB&from=0&pn=20&sinceid=0&h=" + h},
    };
    for (const Case& c : cases) {
        platform::Screen::mainScreen()->setSize(c.screen);
        EXPECT_EQ(RSSArticleRequest::articleListURL(c.channel, 20, 0, 0, c.type),
                  server->baseURL() + c.expectedTail)
            << c.channel;
    }
    EXPECT_EQ(RSSArticleRequest::articleListURL("c1", 10, 5, 4503599627370400, 1),
              server->baseURL() +
                  "/reader/contentlist?ua=iPad_1024_768_3.1&channel=c1&from=4503599627370400&pn=10"
                  "&sinceid=5&h=" +
                  h);
}

TEST_F(RSSArticleRequestTest, AnswersAndFailures) {
    using Fault = fakes::FakeReaderServer::Fault;
    server->addChannel("c1", 3);
    struct Case {
        Fault fault;
        bool delivered;
        std::string domain;
        int code;
    } cases[] = {
        {Fault::None, true, "", 0},
        {Fault::ResponseStringOne, true, "", 0},
        {Fault::ResponseZero, false, browser::NSRSSArticleResponeErrorKey, 0},
        {Fault::ResponseSeven, false, browser::NSRSSArticleResponeErrorKey, 7},
        {Fault::ResponseMissing, false, browser::NSRSSArticleResponeErrorKey, 0},
        {Fault::InvalidUtf8, false, browser::NSRSSArticleDataParseErrorKey, 2},
        {Fault::JsonArray, false, browser::NSRSSArticleDataParseErrorKey, 3},
        {Fault::NotJson, false, browser::NSRSSArticleDataParseErrorKey, 3},
    };
    for (const Case& c : cases) {
        server->setFault(c.fault);
        auto recorder = std::make_shared<Recorder>();
        auto request = RSSArticleRequest::create();
        request->setDelegate(recorder);
        request->getArticles("c1", 20, 0, 0, 1);
        // The fetch starts on a later turn of the main loop, never inside the call.
        EXPECT_FALSE(recorder->answer || recorder->error);
        ASSERT_TRUE(runUntil([&] { return recorder->answer || recorder->error; }))
            << static_cast<int>(c.fault);
        if (c.delivered) {
            ASSERT_TRUE(recorder->answer);
            EXPECT_EQ((*recorder->answer)["entry"].size(), 3u);
        } else {
            ASSERT_TRUE(recorder->error);
            EXPECT_EQ(recorder->error->domain, c.domain);
            EXPECT_EQ(recorder->error->code, c.code);
        }
    }
}

// A server slower than the 30-s time-out: the fetch fails with the time-out once 30 s pass without an
// answer, not before (the virtual clock drives it).
TEST_F(RSSArticleRequestTest, TooSlowAnswerTimesOut) {
    server->addChannel("c1", 3);
    server->setDelay(120);
    auto recorder = std::make_shared<Recorder>();
    auto request = RSSArticleRequest::create();
    request->setDelegate(recorder);
    request->getArticles("c1", 20, 0, 0, 1);
    ASSERT_TRUE(runUntil([&] { return !server->requests().empty(); }));
    runUntil([] { return false; }, 0.05);
    advance(29);
    EXPECT_FALSE(runUntil([&] { return recorder->answer || recorder->error; }, 0.2));
    advance(2);
    ASSERT_TRUE(runUntil([&] { return recorder->error.has_value(); }));
    EXPECT_EQ(recorder->error->domain, platform::URLErrorDomain);
    EXPECT_EQ(recorder->error->code, platform::URLErrorTimedOut);
    EXPECT_FALSE(recorder->answer);
}

TEST_F(RSSArticleRequestTest, RefusedConnectionAndCancelledFetch) {
    server.reset();  // its port now refuses connections
    auto recorder = std::make_shared<Recorder>();
    auto request = RSSArticleRequest::create();
    request->setDelegate(recorder);
    request->getArticles("c1", 20, 0, 0, 1);
    ASSERT_TRUE(runUntil([&] { return recorder->error.has_value(); }));
    EXPECT_NE(recorder->error->domain, browser::NSRSSArticleResponeErrorKey);

    // Cancelled while the start was still queued: the start runs, its answer goes nowhere.
    fakes::FakeReaderServer live;
    live.addChannel("c1", 2);
    browser::LMPluginBridge::sharedInstance()->setReaderServerInfo({live.baseURL(), "3.1", "1"});
    auto quiet = std::make_shared<Recorder>();
    auto second = RSSArticleRequest::create();
    second->setDelegate(quiet);
    second->getArticles("c1", 20, 0, 0, 1);
    second->cancel();
    runUntil([] { return false; }, 0.5);
    EXPECT_FALSE(quiet->answer || quiet->error);
}

TEST(ArticleRecord, PictureListsAndEntries) {
    struct Case {
        std::string list;
        std::vector<std::pair<std::string, std::pair<float, float>>> images;
    } cases[] = {
        {"http://a/1.jpg||size:640*480;http://a/2.jpg||size:10*20",
         {{"http://a/1.jpg", {640, 480}}, {"http://a/2.jpg", {10, 20}}}},
        {"*", {{"*", {0, 0}}}},
        {"http://a/bare.jpg", {}},
        {"u||size:1*2*3", {}},
        {"u||size:10x20", {}},
        {";;*;;u||size:5*6;", {{"*", {0, 0}}, {"u", {5, 6}}}},
        {"a||size:1*2||size:3*4", {}},
        {"", {}},
    };
    for (const Case& c : cases) {
        const auto images = browser::getRSSImage(c.list);
        ASSERT_EQ(images.size(), c.images.size()) << c.list;
        for (std::size_t i = 0; i < images.size(); ++i) {
            EXPECT_EQ(images[i]->imgUrl(), c.images[i].first);
            EXPECT_EQ(images[i]->size().width, c.images[i].second.first);
            EXPECT_EQ(images[i]->size().height, c.images[i].second.second);
        }
        // A record keeps no list at all when nothing parsed.
        const auto record = browser::ModelRSSArticle::initWithDictionary(
            platform::Value::dictionary({{"imagesOru", c.list}}), "c");
        EXPECT_EQ(record->images == nullptr, c.images.empty()) << c.list;
    }

    const auto nullTitle = browser::ModelRSSArticle::initWithDictionary(
        *platform::Json::parse(
            R"({"contentid":4503599627370496,"title":null,"pubdate":1700000000,"readstatus":true})"),
        "c1");
    EXPECT_EQ(nullTitle->title, " ");
    EXPECT_EQ(nullTitle->contentid, 4503599627370496);
    EXPECT_EQ(nullTitle->pubDate->timeIntervalSince1970(), 1700000000);
    EXPECT_TRUE(nullTitle->read);
    EXPECT_EQ(nullTitle->channel, "c1");
    const auto noTitle =
        browser::ModelRSSArticle::initWithDictionary(*platform::Json::parse(R"({"contentid":"12"})"), "c1");
    EXPECT_FALSE(noTitle->title);
    EXPECT_FALSE(noTitle->pubDate);
    EXPECT_EQ(noTitle->contentid, 12);
    EXPECT_FALSE(noTitle->read);
}

TEST(ArticleRecord, MicroblogListEntries) {
    const auto post = browser::ModelRSSArticle::initWithWeiboDictionary(
        *platform::Json::parse(
            R"({"contentid":3512345678901234,"description":"hello","author":"ann","pubdate":1700000000,)"
            R"("imagesOru":"http://s/t.jpg;http://s/m.jpg;http://s/l.jpg","readstatus":"1"})"),
        "u9");
    EXPECT_TRUE(post->bIsWeibo);
    ASSERT_TRUE(post->pubDate);
    EXPECT_EQ(post->pubDate->timeIntervalSince1970(), 1700000000);  // seconds since 1970 in UTC
    EXPECT_TRUE(post->read);
    EXPECT_EQ(post->channel, "u9");
    EXPECT_EQ(post->body, "ann: hello");
    EXPECT_EQ(post->title, post->body);
    EXPECT_EQ(post->author, "ann");
    EXPECT_EQ(post->contentid, 3512345678901234);
    EXPECT_EQ(post->thumbWeiboPic, "http://s/t.jpg");
    EXPECT_EQ(post->largeWeiboPic, "http://s/l.jpg");
    ASSERT_TRUE(post->images);
    ASSERT_EQ(post->images->size(), 1u);
    EXPECT_EQ(post->images->front()->imgUrl(), "http://s/m.jpg");

    // Not three picture addresses: an empty list, no small or large address; no text, no title.
    const auto bare = browser::ModelRSSArticle::initWithWeiboDictionary(
        *platform::Json::parse(R"({"contentid":5,"description":"","imagesOru":"http://s/t.jpg;http://s/m.jpg"})"),
        "u9");
    ASSERT_TRUE(bare->images);
    EXPECT_TRUE(bare->images->empty());
    EXPECT_TRUE(bare->thumbWeiboPic.empty());
    EXPECT_FALSE(bare->body);
    EXPECT_FALSE(bare->title);
    EXPECT_FALSE(bare->author);
}

// A microblog entry's text: emotion names fill the markers in order, the author goes in front.
TEST(ArticleRecord, MicroblogEntryText) {
    struct Case {
        const char* description;
        const char* emotions;
        std::optional<std::string> author;
        const char* text;
    };
    const Case cases[] = {
        {"a<E>b<E>c", "[smile];[cry]", "ann", "ann: a[smile]b[cry]c"},
        {"a<E>b<E>c", "[smile]", std::nullopt, "a[smile]b<E>c"},       // fewer names: markers stay
        {"a<E>b", "[x];[y];[z]", "", "a[x]b"},                         // more names: dropped; empty author
        {"plain", "", "bob", "bob: plain"},
        {"<E><E>", "<E>;!", std::nullopt, "<E>!"},                     // a name is not filled again
        {"a<E>b<E>", ";[y]", std::nullopt, "ab[y]"},                   // an empty name empties its marker
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        EXPECT_EQ(browser::weiboEntryText(c.description, c.emotions, c.author), c.text);
    }
}

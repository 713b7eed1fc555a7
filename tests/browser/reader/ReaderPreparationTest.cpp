// Preparing a batch: teasers, cell styles and thumbnail pictures (size, the reduced-picture address),
// pictures brought into the URL cache by two workers whose halves keep the records' order, and microblog
// posts.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>

#include "browser/shell/HIURLCache.h"
#include "platform/base/Utf16.h"
#include "platform/foundation/FileManager.h"
#include "tests/browser/reader/ReaderTestSupport.h"

using namespace browser;

namespace {

// Adds nothing to its base; it gives these tests a suite name of their own.
class ReaderPreparationTest : public ReaderControllerFixture {};

std::shared_ptr<ArticleImageList> pictures(
    std::initializer_list<std::pair<std::string, ArticleImageSize>> list) {
    // Keeps the order given, which matters because the first picture that is large enough becomes
    // the thumbnail.
    auto images = std::make_shared<ArticleImageList>();
    for (const auto& [url, size] : list) images->push_back(ArticleImage::create(url, size));
    return images;
}

TEST_F(ReaderPreparationTest, ThumbnailSizeAndAddressOfTheFirstLargeEnoughPicture) {
    // An empty `thumbnail` means that the picture is refused and the item gets none.
    struct Case {
        ArticleImageSize size;
        std::optional<ArticleImageSize> thumbnail;
    };
    // The longer side is brought down to 500 and the other follows: 750x333 shrinks by two thirds
    // to 500x222. 400x300 already fits and stays. Both sides must be over 100, so 100x800 is
    // refused while 101x101 is taken.
    for (const Case& c :
         {Case{{1000, 600}, ArticleImageSize{500, 300}}, Case{{600, 1000}, ArticleImageSize{300, 500}},
          Case{{750, 333}, ArticleImageSize{500, 222}}, Case{{400, 300}, ArticleImageSize{400, 300}},
          Case{{100, 800}, std::nullopt}, Case{{101, 101}, ArticleImageSize{101, 101}}}) {
        auto item = Article::initWithRSSArticle(
            *newsRecord("c", 1, pictures({{"http://p.test/news/pic.jpg", c.size}})));
        ReaderArticlePreparation::filloutThumbnailInfo(*item, 1);
        ASSERT_EQ(item->thumbnailImage != nullptr, c.thumbnail.has_value())
            << c.size.width << "x" << c.size.height;
        if (!c.thumbnail) continue;
        EXPECT_EQ(item->thumbnailImage->size(), *c.thumbnail);
        // The reduced-picture folder goes in just before the file name, also for pictures whose
        // size did not need to change.
        EXPECT_EQ(item->thumbnailImage->imgUrl(), "http://p.test/news/dr/500_500_70/pic.jpg");
    }
    // The first picture over 100 x 100 in both sides is the one taken.
    auto item = Article::initWithRSSArticle(*newsRecord(
        "c", 1,
        pictures({{"*", {0, 0}}, {"http://p.test/s.jpg", {100, 100}}, {"http://p.test/l.jpg", {300, 200}}})));
    // The "*" entry has no size and 100x100 is not over the limit, so the third picture is used.
    ReaderArticlePreparation::filloutThumbnailInfo(*item, 3);
    ASSERT_TRUE(item->thumbnailImage);
    EXPECT_EQ(item->thumbnailImage->imgUrl(), "http://p.test/dr/500_500_70/l.jpg");
    EXPECT_EQ(item->layout.portraitLayout.style, 1) << "a picture channel's item is a picture cell";

    // A microblog item prepared this way is a post and keeps its address.
    auto other =
        Article::initWithRSSArticle(*newsRecord("c", 1, pictures({{"http://p.test/w.jpg", {600, 600}}})));
    // A value that the news preparation below does not produce, so the final check for 0 shows
    // that the style was really written.
    other->layout.portraitLayout.style = 7;
    ReaderArticlePreparation::filloutThumbnailInfo(*other, 2);
    EXPECT_EQ(other->articleType, 1);
    EXPECT_EQ(other->thumbnailImage->imgUrl(), "http://p.test/w.jpg");
    ReaderArticlePreparation::filloutThumbnailInfo(*other, 1);
    EXPECT_EQ(other->layout.portraitLayout.style, 0);
}

TEST_F(ReaderPreparationTest, TeaserDropsPictureTagsAndLineEndsAndKeepsFiveHundredUnits) {
    // The line end is removed without a space in its place, so "One" and "two" run together; the
    // blanks left at both ends are trimmed.
    EXPECT_EQ(ReaderArticlePreparation::summary("  <img>One\ntwo<img>  \n"), "Onetwo");
    // Characters outside the basic plane count two units each.
    std::string long_;
    for (int i = 0; i < 300; ++i) long_ += "\xF0\x9F\x98\x80";  // 600 units
    const std::string teaser = ReaderArticlePreparation::summary(long_);
    // 500 units are 250 of these characters. The cut must not fall inside one, which the validity
    // check after this confirms.
    EXPECT_EQ(platform::utf16Length(teaser), 500u);
    EXPECT_TRUE(platform::isValidUtf8(teaser));
    EXPECT_EQ(ReaderArticlePreparation::summary(" \n "), "");
}

TEST_F(ReaderPreparationTest, PicturesComeIntoTheCacheOnceAndOnlyFromTheWeb) {
    // Two workers call the fetcher at the same time, so the list of addresses needs a lock.
    std::mutex mutex;
    std::vector<std::string> fetched;
    auto fetch = [&](const std::string& url) -> std::optional<platform::Data> {
        std::lock_guard lock(mutex);
        fetched.push_back(url);
        return platform::Data::fromString("picture bytes of " + url);
    };
    auto cache = HIURLCache::sharedHIURLCache();
    const std::string cachedUrl = "http://p.test/dr/500_500_70/cached.jpg";
    // Stored under the reduced address and not the record's own, because that is the one
    // preparation looks up.
    cache->storeData(platform::Data::fromString("already here"), cachedUrl);
    // Storing finishes in the background. Without the wait, preparation could miss the entry and
    // fetch the picture after all.
    cache->waitUntilIdle();

    // One record for each outcome: already cached, to be fetched, two schemes that are not
    // fetched, and no picture at all.
    RSSArticleList records{newsRecord("c", 5, pictures({{"http://p.test/cached.jpg", {600, 400}}})),
                           newsRecord("c", 4, pictures({{"http://p.test/new.jpg", {600, 400}}})),
                           newsRecord("c", 3, pictures({{"ftp://p.test/a.jpg", {600, 400}}})),
                           newsRecord("c", 2, pictures({{"file:///etc/passwd", {600, 400}}})),
                           newsRecord("c", 1)};
    const std::string folder = home() + "/thumbnailImages";
    auto items = ReaderArticlePreparation::prepare(records, 1, folder, fetch);
    ASSERT_EQ(items.size(), 5u);
    EXPECT_EQ(fetched, (std::vector<std::string>{"http://p.test/dr/500_500_70/new.jpg"}));
    // A picture in the cache has its address replaced by the path of the cached file.
    EXPECT_EQ(items[0]->thumbnailImage->imgUrl(), cache->getCachePathWithURL(cachedUrl));
    const std::string stored = cache->getCachePathWithURL("http://p.test/dr/500_500_70/new.jpg");
    EXPECT_EQ(items[1]->thumbnailImage->imgUrl(), stored);
    EXPECT_TRUE(platform::FileManager::defaultManager()->fileExistsAtPath(stored))
        << "the file is on disk when the batch is handed on";
    // An ftp picture still gets the reduced address but is not fetched, so the address stays
    // remote.
    EXPECT_EQ(items[2]->thumbnailImage->imgUrl(), "ftp://p.test/dr/500_500_70/a.jpg");
    EXPECT_EQ(items[3]->thumbnailImage->imgUrl().rfind("file:", 0), 0u);
    EXPECT_FALSE(items[4]->thumbnailImage);
    EXPECT_EQ(items[1]->body, "Body of 4") << "the body is trimmed";
    EXPECT_EQ(items[1]->thumbnailText, "Body of 4");
    EXPECT_TRUE(platform::FileManager::defaultManager()->fileExistsAtPath(folder));
}

TEST_F(ReaderPreparationTest, DataTheCacheRefusesKeepsTheRemoteAddress) {
    auto cache = HIURLCache::sharedHIURLCache();
    // The data offered below is 21 bytes long, so a capacity of 8 makes the cache turn it away.
    cache->setDiskCapacity(8);
    auto fetch = [](const std::string&) -> std::optional<platform::Data> {
        return platform::Data::fromString("more than eight bytes");
    };
    auto failing = [](const std::string&) -> std::optional<platform::Data> { return std::nullopt; };
    RSSArticleList records{newsRecord("c", 1, pictures({{"http://p.test/big.jpg", {600, 400}}}))};
    auto items = ReaderArticlePreparation::prepare(records, 1, home() + "/thumbnailImages", fetch);
    EXPECT_EQ(items[0]->thumbnailImage->imgUrl(), "http://p.test/dr/500_500_70/big.jpg");
    // Back to the normal capacity before the next batch, so that there the failing fetcher alone
    // is the reason nothing is cached. The cache is also shared beyond this test.
    cache->setDiskCapacity(HIURLCache::kSharedCapacity);
    items = ReaderArticlePreparation::prepare(records, 1, home() + "/thumbnailImages", failing);
    EXPECT_EQ(items[0]->thumbnailImage->imgUrl(), "http://p.test/dr/500_500_70/big.jpg");
    // A server's error page is no picture: it is not cached, so a later batch asks for the picture again.
    const std::string missing = server->baseURL() + "/dr/500_500_70/missing.jpg";
    records = {newsRecord("c", 2, pictures({{server->baseURL() + "/missing.jpg", {600, 400}}}))};
    // With an empty fetcher, preparation downloads the picture itself, which is how the request
    // reaches the server.
    items = ReaderArticlePreparation::prepare(records, 1, home() + "/thumbnailImages", {});
    EXPECT_EQ(items[0]->thumbnailImage->imgUrl(), missing);
    EXPECT_FALSE(platform::FileManager::defaultManager()->fileExistsAtPath(cache->getCachePathWithURL(missing)));
    // One request shows that the picture was asked for, so its absence from the cache comes from
    // the answer and not from a skipped download.
    EXPECT_EQ(server->requestCount("/dr/500_500_70/missing.jpg"), 1u);
}

TEST_F(ReaderPreparationTest, TheTwoHalvesKeepTheRecordOrderWhicheverWorkerEndsFirst) {
    // Holds back the server's own answers, so the controller sees only the batches handed to it
    // here.
    server->setDelay(60);
    // The first worker's pictures wait until the second worker has reported.
    auto gate = std::make_shared<std::promise<void>>();
    // A shared future can be waited on once for each of the first half's pictures and copied along
    // with the fetcher; a plain one gives up its result after one get().
    std::shared_future<void> opened = gate->get_future().share();
    auto fetch = [opened](const std::string& url) -> std::optional<platform::Data> {
        // The reduced-picture folder is inserted after this part of the path, so "/first/" is
        // still found in the address the fetcher receives.
        if (url.find("/first/") != std::string::npos) opened.wait();
        return std::nullopt;
    };
    struct Case {
        int records;
        std::size_t firstHalf;
    };
    // The first worker takes half the records rounded down: 21 split into 10 and 11, and 1 splits
    // into 0 and 1.
    for (const Case& c : {Case{21, 10}, Case{1, 0}}) {
        auto controller = open(
            "c1", 1, {0.1},
            c.records == 21 ? ReaderArticlePreparation::Fetcher(fetch) : ReaderArticlePreparation::Fetcher());
        RSSArticleList records;
        for (int i = 0; i < c.records; ++i) {
            const std::string half = static_cast<std::size_t>(i) < c.firstHalf ? "first" : "second";
            records.push_back(newsRecord(
                "c1", 100 - i,
                pictures({{"http://127.0.0.1:1/" + half + "/" + std::to_string(i) + ".jpg", {600, 400}}})));
        }
        if (c.records == 21) {
            // The batch is handed to the controller directly, so the test can look at it between
            // the two workers' reports.
            controller->ArticleDataCacheDidRecieveData(*controller->dataCache(), 0, std::any(records));
            // A count of 1 means that the second worker has reported while the first still waits
            // at the gate. No article may show until both halves are in.
            ASSERT_TRUE(runUntil([&] { return controller->nThreadsExecuted() == 1; }, 10));
            EXPECT_FALSE(controller->hasArticles());
            // A promise can be set only once; this holds because just one of the cases has 21
            // records.
            gate->set_value();
            // Records of a first answer of three or more become the first page.
            ASSERT_TRUE(runUntil([&] { return controller->hasArticles(); }, 10));
        } else {
            // A single record follows a first page: the first worker reports an empty half.
            answer(*controller, 0, std::any(newsRecords("c1", 5, 200)));
            // Asks for the page after the last article, so that the single record is added behind
            // the first five.
            ASSERT_TRUE(controller->checkAndUpdate(controller->lastArticle()));
            answer(*controller, 0, std::any(records));
        }
        const auto& items = controller->rssArticles();
        // Skips the first page where there is one. From there the identifiers must fall from 100
        // one by one, as the records were built.
        const std::size_t offset = c.records == 21 ? 0 : 5;
        ASSERT_EQ(items.size(), offset + static_cast<std::size_t>(c.records));
        for (int i = 0; i < c.records; ++i) EXPECT_EQ(items[offset + i]->contentid, 100 - i);
        closeAll();
    }
}

TEST_F(ReaderPreparationTest, PostsTakeTheRepostsTextAndPictureAndShortPictureTextsGo) {
    auto controller = open("7", 2);
    auto repost = post("1", "The reposted post's long text", "http://p.test/re.jpg");
    auto sharing = post("2", "mine");
    // The sharing post has a short text and no picture of its own, so whatever is shown must come
    // from the repost.
    sharing->setRetweet(repost);
    microblog::WeiboMessageList list{
        post("5", "short", "http://p.test/a.jpg"), post("4", "short"),
        post("3", "A picture with a text longer than ten", "http://p.test/b.jpg"), sharing};
    answer(*controller, 1, std::any(list));
    const auto& items = controller->rssArticles();
    ASSERT_EQ(items.size(), 4u);
    // "short" is under the limit of ten, so beside a picture it is dropped; the next post has the
    // same text but no picture and keeps it.
    EXPECT_FALSE(items[0]->thumbnailText);
    EXPECT_EQ(items[0]->thumbnailImage->imgUrl(), "http://p.test/a.jpg");
    // The post gives an address without measurements, so the size stays zero, and the size limit
    // for news pictures does not apply.
    EXPECT_EQ(items[0]->thumbnailImage->size(), (ArticleImageSize{0, 0}));
    EXPECT_EQ(items[1]->thumbnailText, "short");
    EXPECT_FALSE(items[1]->thumbnailImage);
    EXPECT_EQ(items[2]->thumbnailText, "A picture with a text longer than ten");
    // The repost's text replaces "mine" and, being longer than ten, stays beside the repost's
    // picture.
    EXPECT_EQ(items[3]->thumbnailText, "The reposted post's long text");
    EXPECT_EQ(items[3]->thumbnailImage->imgUrl(), "http://p.test/re.jpg");
    EXPECT_EQ(items[3]->articleType, 1);
}

}  // namespace

// The channel store: the first start, the selection list's migration, a catalogue from a service reply with
// its images, what the database keeps across a restart, and the picture files.
#include <gtest/gtest.h>

#include "browser/shell/LMHelper.h"
#include "browser/subscribe/StartViewDataCache.h"
#include "browser/subscribe/StartViewDataProvider.h"
#include "browser/tabs/LMPluginBridge.h"
#include "platform/base/Json.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/SQLiteDatabase.h"
#include "platform/foundation/Singletons.h"
#include "platform/ui/Image.h"
#include "platform/ui/Screen.h"
#include "tests/fakes/FakeChannelService.h"
#include "tests/fakes/FakeReaderServer.h"
#include "tests/support/KesuTest.h"

using namespace browser;

namespace {

class ChannelStoreTest : public KesuTest {
protected:
    void SetUp() override {
        KesuTest::SetUp();
        platform::Screen::mainScreen()->setSize({768, 1024});
        platform::Screen::mainScreen()->setScale(1);
        service = std::make_unique<fakes::FakeChannelService>();
        LMPluginBridge::sharedInstance()->setReaderServerInfo({service->baseURL(), "3.1", "1"});
    }
    void TearDown() override {
        StartViewDataCache::sharedCacheManager()->waitUntilIdle();
        service.reset();
        KesuTest::TearDown();
    }
    std::unique_ptr<fakes::FakeChannelService> service;

    static std::shared_ptr<CategoryCollection> open() {
        auto store = StartViewDataCache::sharedCacheManager();
        store->initChannelList();
        return store->channelList(kChannelTypeAll);
    }

    // The store as the next process start finds it.
    static std::shared_ptr<CategoryCollection> restart() {
        StartViewDataCache::sharedCacheManager()->waitUntilIdle();
        platform::Singletons::set<StartViewDataCache>(StartViewDataCache::create());
        return open();
    }

    static std::vector<std::string> selection(const std::shared_ptr<CategoryCollection>& collection) {
        std::vector<std::string> keys;
        for (const auto& channel : collection->allSelectedChannels()) keys.push_back(channel->key);
        return keys;
    }

    static void writeList(const platform::Value& list) {
        platform::FileManager::defaultManager()->createDirectoryAtPath(
            LMHelper::sharedInstance()->hiddenCachePath(), true);
        ASSERT_TRUE(platform::PropertyList::writeFile(list, StartViewDataCache::selectionListPath()));
    }

    static platform::Value keys(std::initializer_list<std::string> list) {
        platform::Value array = platform::Value::array();
        for (const auto& key : list) array.append(key);
        return array;
    }

    // A reply with the packaged channels under the same image names, and one more of its own.
    static platform::Value reply(const std::string& extraCategory = "新闻",
                                 const std::string& extraKey = "news.extra",
                                 const std::string& extraImage = "extra.jpg") {
        std::string json = R"({"response":1,"version":"2","category":[
            {"name":"新闻","entry":[
                {"channel":"0","type":2,"title":"Mine","image":"weibo_me.jpg"},
                {"channel":"news.world","type":1,"title":"World","image":"news_world.jpg","pinyin":"GuoJi","classification":10},
                {"channel":"photo.daily","type":1,"pic":1,"title":"Photo","image":"photo_daily.jpg"}]},
            {"name":")" + extraCategory +
                           R"(","entry":[
                {"channel":")" +
                           extraKey + R"(","type":1,"title":"Extra","image":")" + extraImage + R"("}]},
            {"name":"default","entry":[{"channel":"news.world","type":1,"title":"World","image":"news_world.jpg"},
                {"channel":"picks.only","type":1,"title":"Picks","image":"picks.jpg"}]}]})";
        return *platform::Json::parse(json);
    }

    static void touchImages(const std::vector<std::string>& keys) {
        std::string folder = StartViewDataCache::sharedCacheManager()->pathChannelImageFolder();
        platform::FileManager::defaultManager()->createDirectoryAtPath(folder, true);
        for (const auto& key : keys)
            for (const char* suffix : {"_Large.jpg", "_Thumb.jpg"})
                platform::FileManager::writeToFile(platform::Data::fromString("x"),
                                                   folder + "/RSS_" + key + suffix, true);
    }
};

TEST_F(ChannelStoreTest, AFirstStartCopiesThePackagedCatalogueAndDefaultSelection) {
    auto collection = open();
    auto fm = platform::FileManager::defaultManager();
    EXPECT_TRUE(fm->fileExistsAtPath(StartViewDataCache::databasePath()));
    EXPECT_TRUE(fm->fileExistsAtPath(StartViewDataCache::selectionListPath()));
    EXPECT_EQ(selection(collection), (std::vector<std::string>{"news.world", "tech.daily", "photo.daily"}));
    EXPECT_EQ(collection->version(), "1");
    ASSERT_TRUE(collection->defaultCategory());
    EXPECT_EQ(collection->defaultCategory()->channels.size(), 3u);
    EXPECT_EQ(collection->count(), 4u);
    EXPECT_EQ(collection->channelForKey("photo.daily")->type, kChannelTypePictureFeed);
}

TEST_F(ChannelStoreTest, OlderSelectionListsAreMigrated) {
    // Defaults of the package: news.world, tech.daily, photo.daily.
    writeList(platform::Value::dictionary({{"version", "1"},
                                           {"rssSelection", keys({"news.local", "news.world"})},
                                           {"selection", keys({"1001", "0"})}}));
    EXPECT_EQ(selection(open()),
              (std::vector<std::string>{"tech.daily", "photo.daily", "news.local", "news.world", "1001"}));

    // 61 user keys or more: the first 61 and no defaults.
    platform::Value many = platform::Value::array();
    for (int i = 0; i < 60; ++i) many.append("gone" + std::to_string(i));
    many.append("news.local");
    many.append("tech.gadgets");
    writeList(platform::Value::dictionary({{"version", "1"}, {"selection", many}}));
    EXPECT_EQ(selection(restart()), std::vector<std::string>{"news.local"});

    // A list with a reader version is used as it is and written back in order.
    writeList(platform::Value::dictionary(
        {{"version", "1"}, {"readerVersion", 1}, {"selection", keys({"tech.gadgets", "0", "news.local"})}}));
    auto collection = restart();
    EXPECT_EQ(selection(collection), (std::vector<std::string>{"tech.gadgets", "0", "news.local"}));
    collection->channelForKey("news.local")->doUnselect();
    StartViewDataCache::sharedCacheManager()->waitUntilIdle();
    auto stored = platform::PropertyList::readDictionaryFile(StartViewDataCache::selectionListPath());
    EXPECT_EQ((*stored)["selection"], keys({"tech.gadgets", "0"}));
    EXPECT_EQ((*stored)["readerVersion"].integerValue(), 1);
}

TEST_F(ChannelStoreTest, AnOlderCatalogueInDocumentsMovesButTheTimelineCacheStays) {
    // The older catalogue and the microblog timeline cache share the name Documents/reader.sqlite.
    auto fm = platform::FileManager::defaultManager();
    const std::string old = LMHelper::sharedInstance()->documentPath() + "/reader.sqlite";
    struct Case {
        std::string table;
        bool moves;
    };
    for (const Case& c : {Case{"channellist", true}, Case{"timeline", false}}) {
        SCOPED_TRACE(c.table);
        StartViewDataCache::sharedCacheManager()->waitUntilIdle();
        fm->removeItemAtPath(StartViewDataCache::databasePath());
        fm->removeItemAtPath(old);
        {
            auto db = platform::SQLiteDatabase::open(old, true);
            ASSERT_TRUE(db);
            ASSERT_TRUE(db->execute("CREATE TABLE " + c.table + " (channel TEXT)"));
        }
        auto collection = restart();
        EXPECT_EQ(fm->fileExistsAtPath(old), !c.moves);
        EXPECT_TRUE(fm->fileExistsAtPath(StartViewDataCache::databasePath()));
        ASSERT_TRUE(collection);
        EXPECT_TRUE(collection->channelForKey("news.world")) << "the catalogue is the package's";
        if (!c.moves) {
            auto db = platform::SQLiteDatabase::openReadOnly(old);
            ASSERT_TRUE(db);
            auto row = db->prepare("SELECT 1 FROM sqlite_master WHERE name = 'timeline'");
            EXPECT_TRUE(row && row->step() == platform::SQLiteStatement::kRow);
        }
    }
}

TEST_F(ChannelStoreTest, AReplyReplacesTheCatalogueAndKeepsTheSurvivingSelection) {
    auto store = StartViewDataCache::sharedCacheManager();
    open();
    touchImages({"news.world", "photo.daily", "news.extra", "picks.only"});
    // Known channels with their pictures on disk: nothing to fetch, so NO comes before YES.
    store->cacheChannelList(reply(), kChannelTypeAll, nullptr);
    std::vector<std::optional<bool>> answers;
    int categoriesGot = 0;
    platform::NotificationCenter::defaultCenter()->addObserver(
        ChannelCategortGotNotification, nullptr, [&](const platform::Notification&) { ++categoriesGot; },
        this);
    store->cacheChannelList(reply(), kChannelTypeAll, [&](std::optional<bool> r) { answers.push_back(r); });
    EXPECT_EQ(answers, (std::vector<std::optional<bool>>{false, true}));
    EXPECT_EQ(categoriesGot, 1);
    platform::NotificationCenter::defaultCenter()->removeObserversOwnedBy(this);

    auto collection = store->channelList(kChannelTypeAll);
    EXPECT_EQ(collection->version(), "2");
    EXPECT_FALSE(collection->channelForKey("0"));
    EXPECT_EQ(collection->channelForKey("photo.daily")->type, kChannelTypePictureFeed);
    EXPECT_EQ(collection->channelForKey("news.extra")->classification, kChannelNoClassification);
    EXPECT_EQ(collection->channelForKey("news.world")->classification, 10);
    // tech.daily left the catalogue and the selection; the others keep their order.
    EXPECT_EQ(selection(collection), (std::vector<std::string>{"news.world", "photo.daily"}));

    // The database holds the new catalogue, the default category included, after a restart: a channel that
    // only the default category lists stays in the catalogue and so in the selection.
    collection->channelForKey("picks.only")->doSelect();
    collection = restart();
    EXPECT_EQ(collection->version(), "2");
    EXPECT_TRUE(collection->channelForKey("news.extra"));
    ASSERT_TRUE(collection->defaultCategory());
    EXPECT_EQ(collection->defaultCategory()->channels.size(), 2u);
    EXPECT_EQ(selection(collection), (std::vector<std::string>{"news.world", "photo.daily", "picks.only"}));
}

// A channel whose picture changed name on the service is fetched again though its old files are on disk, so
// the refresh has pictures to wait for and does not answer NO at once.
TEST_F(ChannelStoreTest, AChannelWhosePictureChangedIsFetchedAgain) {
    auto store = StartViewDataCache::sharedCacheManager();
    open();
    touchImages({"news.world", "photo.daily", "news.extra", "picks.only"});
    store->cacheChannelList(reply(), kChannelTypeAll, nullptr);
    auto answers = std::make_shared<std::vector<std::optional<bool>>>();
    store->cacheChannelList(reply("新闻", "news.extra", "extra_new.jpg"), kChannelTypeAll,
                            [answers](std::optional<bool> r) { answers->push_back(r); });
    ASSERT_FALSE(answers->empty());
    EXPECT_EQ(answers->front(), true) << "a picture to fetch: no NO before YES";
    store->waitUntilIdle();
}

TEST_F(ChannelStoreTest, NamesAreBoundAndARefusedRowIsLeftOutOfTheRewrite) {
    auto store = StartViewDataCache::sharedCacheManager();
    open();
    store->cacheChannelList(reply("Editor's picks"), kChannelTypeAll, nullptr);
    auto collection = restart();
    ASSERT_EQ(collection->count(), 2u);
    EXPECT_EQ(collection->objectAtIndex(1)->name, "Editor's picks");
    EXPECT_EQ(collection->objectAtIndex(1)->channels.size(), 1u);

    // An insert refused midway leaves that channel out; the rest of the new catalogue is stored.
    {
        auto db = platform::SQLiteDatabase::open(StartViewDataCache::databasePath(), false);
        ASSERT_TRUE(
            db->execute("CREATE TRIGGER refuse BEFORE INSERT ON channellist WHEN NEW.channel = 'boom' "
                        "BEGIN SELECT RAISE(ABORT, 'refused'); END;"));
    }
    collection = restart();
    StartViewDataCache::sharedCacheManager()->cacheChannelList(reply("Later", "boom"), kChannelTypeAll,
                                                               nullptr);
    collection = restart();
    EXPECT_FALSE(collection->channelForKey("boom"));
    EXPECT_FALSE(collection->channelForKey("news.extra"));
    ASSERT_EQ(collection->count(), 1u) << "the category of the refused row has no rows";
    EXPECT_EQ(collection->objectAtIndex(0)->name, "新闻");
    EXPECT_EQ(collection->objectAtIndex(0)->channels.size(), 2u);
    ASSERT_TRUE(collection->defaultCategory());
    EXPECT_EQ(collection->defaultCategory()->channels.size(), 2u);
}

TEST_F(ChannelStoreTest, PicturesPreferTheTwinOnRetinaAndUnsafeKeysGetNoFile) {
    auto store = StartViewDataCache::sharedCacheManager();
    std::string folder = store->pathChannelImageFolder();
    auto fm = platform::FileManager::defaultManager();
    fm->createDirectoryAtPath(folder, true);
    std::string small = fakes::FakeReaderServer::solidPNG(4, 4, 0xff0000);
    std::string large = fakes::FakeReaderServer::solidPNG(8, 8, 0x00ff00);
    platform::FileManager::writeToFile(platform::Data::fromString(small), folder + "/RSS_a_Thumb.jpg", true);
    platform::FileManager::writeToFile(platform::Data::fromString(large), folder + "/RSS_a_Thumb@2x.jpg",
                                       true);
    ASSERT_TRUE(store->channelImageInternal("RSS_a_Thumb.jpg"));
    EXPECT_EQ(store->channelImageInternal("RSS_a_Thumb.jpg")->size().width, 4);
    platform::Screen::mainScreen()->setScale(2);
    ASSERT_TRUE(store->channelImageInternal("RSS_a_Thumb.jpg"));
    EXPECT_EQ(store->channelImageInternal("RSS_a_Thumb.jpg")->scale(), 2);

    ChannelData unsafe;
    unsafe.key = "../x";
    unsafe.type = kChannelTypeFeed;
    EXPECT_EQ(unsafe.filenameThumbImage(), "");
    store->HandleImage(platform::Data::fromString(small), unsafe, true);
    EXPECT_FALSE(fm->fileExistsAtPath(store->pathChannelImageFolder() + "/RSS_../x_Thumb.jpg"));
    EXPECT_FALSE(fm->fileExistsAtPath(LMHelper::sharedInstance()->hiddenCachePath() + "/x_Thumb.jpg"));
    EXPECT_EQ(fm->contentsOfDirectoryAtPath(folder)->size(), 2u);
}

}  // namespace

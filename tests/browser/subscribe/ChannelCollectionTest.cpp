// The channel catalogue model: the built-in channel, the selection limit, the default category, shared
// channels, the keyword filter, parents mode and the favourites category.
#include <gtest/gtest.h>

#include "browser/subscribe/CategoryCollection.h"
#include "browser/subscribe/StartViewDataCache.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/support/KesuTest.h"

using namespace browser;

namespace {

class ChannelCollectionTest : public KesuTest {
protected:
    void SetUp() override {
        KesuTest::SetUp();
        collection = std::make_shared<CategoryCollection>();
        auto center = platform::NotificationCenter::defaultCenter();
        center->addObserver(
            DataCacheChannelSelectionChangedNotification, nullptr,
            [this](const platform::Notification& n) {
                changed.push_back(n.userInfo[kDataCacheChannel].stringValue());
            },
            this);
        center->addObserver(
            DataCacheChannelSelectionCanceledNotification, nullptr,
            [this](const platform::Notification& n) {
                ++canceled;
                EXPECT_TRUE(n.userInfo["isRSS"].boolValue());
            },
            this);
    }
    void TearDown() override {
        platform::NotificationCenter::defaultCenter()->removeObserversOwnedBy(this);
        StartViewDataCache::sharedCacheManager()->waitUntilIdle();
        collection.reset();
        KesuTest::TearDown();
    }

    std::shared_ptr<ChannelData> add(const std::string& key, const std::string& category,
                                     const std::string& pinyin = "",
                                     int classification = kChannelNoClassification) {
        collection->addCategory(category);
        return collection->addChannel(key, 1, "T " + key, "", key + ".jpg", category, false, pinyin,
                                      classification);
    }

    std::vector<std::string> selectedKeys() const {
        std::vector<std::string> keys;
        for (const auto& channel : collection->allSelectedChannels()) keys.push_back(channel->key);
        return keys;
    }

    std::shared_ptr<CategoryCollection> collection;
    std::vector<std::string> changed;
    int canceled = 0;
};

TEST_F(ChannelCollectionTest, TheBuiltInChannelIsNeverEdited) {
    collection->addCategory("微博");
    auto channel = collection->addChannel("0", kChannelTypeMicroblog, "Mine", "", "", "微博", false, "", 17);
    channel->doSelect();
    EXPECT_FALSE(channel->isSelected);
    collection->selectChannel("0");  // the plain path still may
    channel->doUnselect();
    EXPECT_TRUE(channel->isSelected);
    EXPECT_TRUE(changed.empty());
    EXPECT_TRUE(channel->isOruReaderSinaWeibo());
    EXPECT_EQ(channel->prefixImageName(), "WEIBO_");
}

TEST_F(ChannelCollectionTest, TheSixtySecondChannelIsRefusedUntilOneLeaves) {
    for (int i = 0; i < 62; ++i) add("c" + std::to_string(i), "all");
    for (int i = 0; i < 61; ++i) collection->channelForKey("c" + std::to_string(i))->doSelect();
    EXPECT_EQ(collection->selectedCount(), 61u);
    EXPECT_EQ(changed.size(), 61u);
    auto extra = collection->channelForKey("c61");
    extra->doSelect();
    EXPECT_EQ(canceled, 1);
    EXPECT_EQ(collection->selectedCount(), 61u);
    EXPECT_FALSE(extra->isSelected);

    collection->channelForKey("c3")->doUnselect();
    extra->doSelect();
    EXPECT_TRUE(extra->isSelected);
    EXPECT_EQ(collection->selectedCount(), 61u);
    EXPECT_EQ(selectedKeys().back(), "c61");
    EXPECT_EQ(changed.back(), "c61");
    // Selecting a selected channel changes nothing.
    extra->doSelect();
    EXPECT_EQ(changed.size(), 63u);
}

TEST_F(ChannelCollectionTest, TheDefaultCategoryStandsApartInAnyCase) {
    for (const char* name : {"Default", "DEFAULT", "default"}) {
        collection = std::make_shared<CategoryCollection>();
        add("a", "news", "abc");
        add("a", name, "abc");
        ASSERT_TRUE(collection->defaultCategory()) << name;
        EXPECT_EQ(collection->count(), 1u);
        collection->filteredWithString("a");
        EXPECT_EQ(collection->count(), 1u);
        EXPECT_EQ(collection->objectAtIndex(0)->name, "news");
        collection->filteredWithString("");
        collection->applyDefaultCategory();
        EXPECT_EQ(selectedKeys(), std::vector<std::string>{"a"});
    }
}

TEST_F(ChannelCollectionTest, AChannelInTwoCategoriesIsOneObject) {
    auto first = add("shared", "news");
    auto second = add("shared", "tech");
    EXPECT_EQ(first, second);
    collection->objectAtIndex(0)->channels[0]->doSelect();
    EXPECT_TRUE(collection->objectAtIndex(1)->channels[0]->isSelected);
    EXPECT_EQ(collection->allChannels().size(), 1u);
}

TEST_F(ChannelCollectionTest, TheFilterMatchesKeywordPrefixes) {
    add("world", "news", "GuoJiXinWen|GJXW");
    add("local", "news", "bendi|bd");
    add("tech", "tech", "KeJi|kj");
    EXPECT_EQ(collection->channelForKey("world")->keywords,
              (std::vector<std::string>{"guojixinwen", "gjxw"}));
    struct Case {
        const char* text;
        std::vector<std::string> categories;
        std::size_t newsChannels;
    };
    const Case cases[] = {
        {"GJ", {"news"}, 1}, {"guoji", {"news"}, 1}, {"b", {"news"}, 1},        {"k", {"tech"}, 0},
        {"xinwen", {}, 0},   {"zzz", {}, 0},         {"", {"news", "tech"}, 2},
    };
    for (const Case& c : cases) {
        collection->filteredWithString(c.text);
        std::vector<std::string> names;
        for (std::size_t i = 0; i < collection->count(); ++i)
            names.push_back(collection->objectAtIndex(i)->name);
        EXPECT_EQ(names, c.categories) << c.text;
        if (!names.empty() && names[0] == "news") {
            EXPECT_EQ(collection->objectAtIndex(0)->channels.size(), c.newsChannels) << c.text;
        }
        EXPECT_EQ(collection->isFilterMode(), std::string(c.text) != "") << c.text;
    }
}

TEST_F(ChannelCollectionTest, ParentsModeKeepsChildFriendlyChannels) {
    add("kids", "all", "", 10);
    add("adult", "all", "", 17);
    add("edge", "all", "", 16);
    for (const char* key : {"adult", "edge", "kids"}) collection->channelForKey(key)->doSelect();
    auto defaults = platform::UserDefaults::standardUserDefaults();
    auto keys = [&] {
        std::vector<std::string> out;
        for (const auto& channel : collection->parentsModeAllSelectedChannels()) out.push_back(channel->key);
        return out;
    };
    EXPECT_TRUE(keys().empty());  // unset
    defaults->setBool(true, kParentsControlModeState);
    EXPECT_EQ(keys(), (std::vector<std::string>{"edge", "kids"}));
    defaults->setBool(false, kParentsControlModeState);
    EXPECT_TRUE(keys().empty());
}

TEST_F(ChannelCollectionTest, TheFavouritesCategoryCopiesTheSelection) {
    CategoryCollectionWrapper wrapper(collection);
    auto empty = wrapper.getMyFavCategory();
    EXPECT_EQ(empty->name, "我的订阅");
    EXPECT_TRUE(empty->channels.empty());
    add("a", "news")->doSelect();
    EXPECT_EQ(wrapper.getMyFavCategory()->channels.size(), 1u);
    auto channel = collection->channelForKey("a");
    EXPECT_EQ(channel->filenameLargeImage(), "RSS_a_Large.jpg");
    EXPECT_EQ(channel->filenameThumbImage(), "RSS_a_Thumb.jpg");
    EXPECT_EQ(channel->getChannelInfo()["channel"].stringValue(), "a");
}

}  // namespace

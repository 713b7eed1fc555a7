/*
 * Checks how the signed-in account is kept in the user defaults and how each user's favourites are
 * kept in a property list file. The fixture sets a virtual clock and can write a full set of
 * account facts, so expiry is tested without waiting. Sign-in and log-out are checked by reading
 * the defaults back, favourites by switching the stored user id between saves, and user records by
 * watching the notifications they cause. The tests work on the shared defaults, message cache and
 * notification center, so the order of the steps inside a test matters.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "browser/microblog/DataProvider.h"
#include "browser/microblog/MicroblogSettings.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/WallClock.h"
#include "tests/support/KesuTest.h"

using namespace microblog;

namespace {

class AccountStoreTest : public KesuTest {
protected:
    void SetUp() override {
        KesuTest::SetUp();
        // Gives signIn a fixed moment to add its seconds to, so the stored expiry date does not
        // depend on when the test runs.
        platform::WallClock::setVirtualDate(platform::Date(1'700'000'000));
        defaults = platform::UserDefaults::standardUserDefaults();
    }

    // Stores a whole account straight into the defaults, without going through DataProvider. The
    // expiry is relative to the virtual clock, so zero or a negative number gives an account that
    // has already run out: with the clock at 1700000000, signIn(-5) stores 1699999995.
    void signIn(double expiresIn) {
        defaults->setString("token", SinaWeiBoAccessToken);
        defaults->setObject(platform::WallClock::now().dateByAddingTimeInterval(expiresIn), SinaExpireDate);
        for (const char* key : {SinaWeiBoRefreshToken, SinaWeiboUserName, SinaWeiboUserWeiboLink, SinaWeiboUserBlogLink,
                                SinaWeiboUserIconLink, SinaWeiboUserLargeIconLink}) {
            // One placeholder value is enough, because the tests only ask whether these keys are
            // still present after a log-out.
            defaults->setString("v", key);
        }
        defaults->setString("42", SinaWeiboUserId);
    }

    std::shared_ptr<platform::UserDefaults> defaults;
};

TEST_F(AccountStoreTest, AuthorisedOnlyBeforeExpiryAndLogOutKeepsTheUserId) {
    struct Case {
        double expiresIn;
        bool authorised;
    };
    // The limit is exclusive: with 0 seconds left the account no longer counts as authorised. The
    // last case leaves an expired account behind, which is the state the next step starts from.
    for (Case c : {Case{10, true}, Case{0, false}, Case{-5, false}}) {
        signIn(c.expiresIn);
        EXPECT_EQ(DataProvider::isSinaWeiboAuthorized(), c.authorised) << c.expiresIn;
    }
    // Signed out already: the facts stay, the home cache is still cleared.
    auto cache = DataCache::sharedCacheManager();
    // Gives the log-out something to clear; without this post the count of 0 below would prove
    // nothing.
    cache->appendWeibo(0, {std::make_shared<WeiboMessage>()}, WeiboMessage::kHomeTimeline, "0", std::nullopt);
    DataProvider::unauthorizeSinaWeibo();
    EXPECT_EQ(cache->numberOfweiboMessages(0, "0"), 0);
    EXPECT_TRUE(defaults->stringForKey(SinaWeiboUserName));

    // With 100 seconds left the account is valid again, so this log-out takes the path that also
    // removes the stored facts.
    signIn(100);
    // Both flags are set before the log-out to show that they survive it, as the user id does.
    DataProvider::setWeiboFirstLoginStatus(true);
    DataProvider::saveOruSinaWeiboFollowingStatus(true);
    DataProvider::unauthorizeSinaWeibo();
    for (const char* key : {SinaWeiBoAccessToken, SinaExpireDate, SinaWeiBoRefreshToken, SinaWeiboUserName,
                            SinaWeiboUserWeiboLink, SinaWeiboUserBlogLink, SinaWeiboUserIconLink,
                            SinaWeiboUserLargeIconLink}) {
        EXPECT_TRUE(defaults->objectForKey(key).isNull()) << key;
    }
    EXPECT_EQ(DataProvider::getCurrentUserId(), "42");
    EXPECT_TRUE(DataProvider::weiboFirstLgoinStatus());
    EXPECT_TRUE(DataProvider::isFollowedOruSinaWeibo());
    // The append and the clearing leave database jobs in the shared cache; waiting here keeps them
    // from running on into a later test.
    cache->waitUntilJobsFinished();
}

TEST_F(AccountStoreTest, FavouritesPerUserPresentAsNumbersRemovedAsText) {
    EXPECT_FALSE(DataProvider::hasFavoritedWeibo("1"));  // no user id yet
    DataProvider::saveWeiboIdToFavoritesList(0, "1");
    auto file = platform::PropertyList::readDictionaryFile(DataProvider::getFavoritesListFilePath());
    ASSERT_TRUE(file);
    // Saving without a user id leaves a readable file with nothing filed in it.
    EXPECT_EQ(file->size(), 0u);

    defaults->setString("u1", SinaWeiboUserId);
    DataProvider::saveWeiboIdToFavoritesList(0, "123");
    DataProvider::saveWeiboIdToFavoritesList(0, "0123");  // already there as a number
    // Removing an id that is not in the list must leave the other entries alone.
    DataProvider::removewWeiboIdFromFavoritesList(0, "999");
    std::vector<std::shared_ptr<WeiboMessage>> posts;
    // The first id is the largest signed 64-bit number, which must survive the comparison as a
    // number. The last one repeats a stored id, so only two of the three are new.
    for (const char* id : {"9223372036854775807", "5", "123"}) {
        posts.push_back(std::make_shared<WeiboMessage>());
        posts.back()->weibo_id = id;
    }
    DataProvider::saveFavoritesListToPlist(0, posts);
    defaults->setString("u2", SinaWeiboUserId);
    DataProvider::saveWeiboIdToFavoritesList(0, "7");
    // The question is answered for the current user only: u2 holds just "7", although u1 has
    // "123".
    EXPECT_FALSE(DataProvider::hasFavoritedWeibo("123"));
    defaults->setString("u1", SinaWeiboUserId);
    EXPECT_TRUE(DataProvider::hasFavoritedWeibo("00123"));
    DataProvider::removewWeiboIdFromFavoritesList(0, "5");

    file = platform::PropertyList::readDictionaryFile(DataProvider::getFavoritesListFilePath());
    ASSERT_TRUE(file);
    // The list for u1 grew from 123 to 123, 9223372036854775807, 5 and then lost 5. New ids go to
    // the end in the order given, and neither "0123" nor the second "123" left an entry of its
    // own.
    EXPECT_EQ((*file)["u1"], platform::Value(platform::Value::Array{"123", "9223372036854775807"}));
    EXPECT_EQ((*file)["u2"], platform::Value(platform::Value::Array{"7"}));

    // Presence compares as numbers, removal takes out only the same text.
    defaults->setString("u3", SinaWeiboUserId);
    DataProvider::saveWeiboIdToFavoritesList(0, "0123");
    DataProvider::removewWeiboIdFromFavoritesList(0, "123");
    EXPECT_TRUE(DataProvider::hasFavoritedWeibo("123"));
    DataProvider::removewWeiboIdFromFavoritesList(0, "0123");
    EXPECT_FALSE(DataProvider::hasFavoritedWeibo("123"));
    file = platform::PropertyList::readDictionaryFile(DataProvider::getFavoritesListFilePath());
    ASSERT_TRUE(file);
    // Taking out the last id leaves an empty list under the user's key; the key itself stays.
    EXPECT_EQ((*file)["u3"], platform::Value(platform::Value::Array{}));

    // An unreadable file: nothing is answered or written over it.
    std::ofstream(DataProvider::getFavoritesListFilePath()) << "not a list";
    EXPECT_FALSE(DataProvider::hasFavoritedWeibo("123"));
    DataProvider::saveWeiboIdToFavoritesList(0, "8");
    std::ifstream in(DataProvider::getFavoritesListFilePath());
    // Saving "8" has to give up instead of starting a new list, which would wipe out whatever the
    // file held for other users.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "not a list");
}

TEST_F(AccountStoreTest, UserInfoStoresFactsAndPostsNotificationsInOrder) {
    std::vector<std::string> posted;
    auto center = platform::NotificationCenter::defaultCenter();
    for (const char* name : {WeiboLoginUserChangedNotification, WeiboUpdateCurrentUserNotification}) {
        // The callback refers to the local vector, so it must be unregistered before the test
        // returns. Naming the fixture as owner lets one call further down remove both observers.
        center->addObserver(name, nullptr, [&](const platform::Notification& n) { posted.push_back(n.name); }, this);
    }
    auto info = std::make_shared<WeiboUserBasicInfo>();
    info->user_id = "77";
    // The same record gives "0" on the first call and "1" on the second, so the answer depends on
    // what the first call left behind and not on the record alone. An empty record then turns it
    // back to "0".
    DataProvider::updateStatusCurrentUserIsFollowedOruSinaWeibo(info);
    EXPECT_EQ(defaults->stringForKey(isFollowedOruSinaWeiboKey), "0");
    EXPECT_EQ(DataProvider::getCurrentUserId(), "77");
    DataProvider::updateStatusCurrentUserIsFollowedOruSinaWeibo(info);
    EXPECT_EQ(defaults->stringForKey(isFollowedOruSinaWeiboKey), "1");
    DataProvider::updateStatusCurrentUserIsFollowedOruSinaWeibo(std::make_shared<WeiboUserBasicInfo>());
    EXPECT_EQ(defaults->stringForKey(isFollowedOruSinaWeiboKey), "0");
    // The whole sequence is compared, so order and number both count: three calls post five
    // notifications, and each login-user notification is directly followed by a current-user one.
    EXPECT_EQ(posted, (std::vector<std::string>{WeiboLoginUserChangedNotification, WeiboUpdateCurrentUserNotification,
                                                WeiboLoginUserChangedNotification, WeiboUpdateCurrentUserNotification,
                                                WeiboUpdateCurrentUserNotification}));
    center->removeObserversOwnedBy(this);

    info->name = "me";
    info->weibo_url = "u/77";
    info->avatar_large = "big";
    DataProvider provider;
    provider.saveSinaWeiboUserBasicInfo(info);
    auto stored = DataProvider::getSinaWeiboCurrentUserBasicInfo();
    EXPECT_EQ(stored->name, "me");
    EXPECT_EQ(stored->user_id, "77");
    EXPECT_EQ(stored->avatar_large, "big");
    // A relative path goes in and a full address comes out, made of the default site address
    // followed by "u/77". The other fields come back as they were given.
    EXPECT_EQ(stored->weibo_url, std::string(MicroblogSettings::kDefaultSiteAddress) + "u/77");
}

}  // namespace

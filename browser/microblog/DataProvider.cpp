#include "browser/microblog/DataProvider.h"

#include <charconv>
#include <filesystem>

#include "browser/microblog/MicroblogSettings.h"
#include "platform/base/Log.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/WallClock.h"

namespace microblog {

namespace {

const platform::log::Logger& logger() {
    static const platform::log::Logger instance("microblog.account");
    return instance;
}

std::shared_ptr<platform::UserDefaults> defaults() { return platform::UserDefaults::standardUserDefaults(); }

// A post id read as a signed 64-bit decimal number (leading blanks and zeros allowed); nullopt otherwise.
std::optional<std::int64_t> idNumber(const std::string& text) {
    std::size_t start = text.find_first_not_of(" \t");
    if (start == std::string::npos) return std::nullopt;
    std::int64_t value = 0;
    const char* first = text.data() + start;
    if (*first == '+') ++first;
    auto [end, ec] = std::from_chars(first, text.data() + text.size(), value);
    if (ec != std::errc() || end == first) return std::nullopt;
    return value;
}

bool sameId(const std::string& a, const std::string& b) {
    auto x = idNumber(a);
    auto y = idNumber(b);
    return x && y ? *x == *y : a == b;
}

bool listHolds(const platform::Value& list, const std::string& weiboId) {
    if (!list.isArray()) return false;
    for (const auto& item : *list.arrayValue()) {
        if (item.isString() && sameId(*item.string(), weiboId)) return true;
    }
    return false;
}

// Adds (or removes) the ids in D's list for the current user; false when nothing changed.
bool changeFavourites(platform::Value& file, const std::string& user, const std::vector<std::string>& ids, bool add) {
    platform::Value list = file[user].isArray() ? file[user] : platform::Value::array();
    bool changed = false;
    for (const auto& id : ids) {
        if (add) {
            if (listHolds(list, id)) {
                logger().debug("已经有这条微博id了，不需要再添加了");
                continue;
            }
            list.append(id);
            changed = true;
        } else {
            if (!listHolds(list, id)) continue;
            platform::Value kept = platform::Value::array();
            for (const auto& item : *list.arrayValue()) {
                if (!(item.isString() && sameId(*item.string(), id))) kept.append(item);
            }
            list = kept;
            changed = true;
        }
    }
    if (changed) file.set(user, list);
    return changed;
}

void updateFavourites(const std::vector<std::string>& ids, bool add) {
    OptionalText user = DataProvider::getCurrentUserId();
    if (!user) return;  // before the user id is known nothing is recorded
    const std::string path = DataProvider::getFavoritesListFilePath();
    std::optional<platform::Value> file = platform::PropertyList::readDictionaryFile(path);
    if (!file) {
        logger().warn("The favourites list cannot be read; nothing changed");
        return;
    }
    if (changeFavourites(*file, *user, ids, add) && !platform::PropertyList::writeFile(*file, path)) {
        logger().error("The favourites list cannot be written");
    }
}

}  // namespace

bool DataProvider::isSinaWeiboAuthorized() {
    auto d = defaults();
    if (!d->stringForKey(SinaWeiBoAccessToken)) return false;
    std::optional<platform::Date> expiry = d->objectForKey(SinaExpireDate).date();
    return expiry && *expiry > platform::WallClock::now();
}

void DataProvider::unauthorizeSinaWeibo() {
    if (isSinaWeiboAuthorized()) {
        auto d = defaults();
        for (const char* key : {SinaWeiBoAccessToken, SinaExpireDate, SinaWeiBoRefreshToken, SinaWeiboUserName,
                                SinaWeiboUserWeiboLink, SinaWeiboUserBlogLink, SinaWeiboUserIconLink,
                                SinaWeiboUserLargeIconLink}) {
            d->removeObjectForKey(key);
        }
        d->synchronize();
    }
    DataCache::sharedCacheManager()->weibMessageClearCache(0);
}

OptionalText DataProvider::getCurrentUserId() { return defaults()->stringForKey(SinaWeiboUserId); }

std::shared_ptr<WeiboUserBasicInfo> DataProvider::getSinaWeiboCurrentUserBasicInfo() {
    auto d = defaults();
    auto info = std::make_shared<WeiboUserBasicInfo>();
    info->user_id = d->stringForKey(SinaWeiboUserId);
    info->profile_image_url = d->stringForKey(SinaWeiboUserIconLink);
    info->weibo_url = d->stringForKey(SinaWeiboUserWeiboLink);
    info->blog_url = d->stringForKey(SinaWeiboUserBlogLink);
    info->name = d->stringForKey(SinaWeiboUserName);
    info->avatar_large = d->stringForKey(SinaWeiboUserLargeIconLink);
    return info;
}

bool DataProvider::isFollowedOruSinaWeibo() { return defaults()->boolForKey(isFollowedOruSinaWeiboKey); }

void DataProvider::saveOruSinaWeiboFollowingStatus(bool followed) {
    defaults()->setString(followed ? "1" : "0", isFollowedOruSinaWeiboKey);
}

void DataProvider::setWeiboFirstLoginStatus(bool status) { defaults()->setBool(status, KSinaWeiboFirstLogin); }

bool DataProvider::weiboFirstLgoinStatus() { return defaults()->boolForKey(KSinaWeiboFirstLogin); }

void DataProvider::updateStatusCurrentUserIsFollowedOruSinaWeibo(const std::shared_ptr<WeiboUserBasicInfo>& info) {
    auto d = defaults();
    auto center = platform::NotificationCenter::defaultCenter();
    OptionalText stored = d->stringForKey(SinaWeiboUserId);
    OptionalText incoming = info ? info->user_id : std::nullopt;
    if (stored && incoming && *stored == *incoming) {
        d->setString("1", isFollowedOruSinaWeiboKey);
        center->postNotificationName(WeiboLoginUserChangedNotification);
    } else {
        d->setString("0", isFollowedOruSinaWeiboKey);
        if (incoming) {
            d->setString(*incoming, SinaWeiboUserId);
            center->postNotificationName(WeiboLoginUserChangedNotification);
        }
    }
    center->postNotificationName(WeiboUpdateCurrentUserNotification);
}

std::string DataProvider::getFavoritesListFilePath() {
    const std::string path =
        (std::filesystem::path(platform::FileManager::documentsDirectory()) / kFavoritesListFileName).string();
    platform::FileManager files;
    if (!files.fileExistsAtPath(path)) {
        std::error_code ec;
        std::filesystem::create_directories(platform::FileManager::documentsDirectory(), ec);
        if (!platform::PropertyList::writeFile(platform::Value::dictionary(), path)) {
            logger().error("The favourites list cannot be created");
        }
    }
    return path;
}

bool DataProvider::hasFavoritedWeibo(const std::string& weiboId) {
    OptionalText user = getCurrentUserId();
    if (!user) return false;
    std::optional<platform::Value> file = platform::PropertyList::readDictionaryFile(getFavoritesListFilePath());
    return file && listHolds((*file)[*user], weiboId);
}

void DataProvider::saveWeiboIdToFavoritesList(int, const std::string& weiboId) {
    updateWeiboFavoritesList(0, platform::Value::dictionary({{"SinaWeiboId", weiboId}, {"FavoriteOperationType", "1"}}));
}

void DataProvider::removewWeiboIdFromFavoritesList(int, const std::string& weiboId) {
    updateWeiboFavoritesList(0, platform::Value::dictionary({{"SinaWeiboId", weiboId}, {"FavoriteOperationType", "0"}}));
}

void DataProvider::saveFavoritesListToPlist(int, const WeiboMessageList& messages) {
    std::vector<std::string> ids;
    for (const auto& message : messages) {
        if (message && message->weibo_id) ids.push_back(*message->weibo_id);
    }
    if (!ids.empty()) updateFavourites(ids, true);
}

void DataProvider::updateWeiboFavoritesList(int, const platform::Value& record) {
    if (!record.isDictionary() || !record["SinaWeiboId"].isString()) return;
    writeFavoritesToPlist(*record["SinaWeiboId"].string(), record["FavoriteOperationType"].stringValue());
}

void DataProvider::writeFavoritesToPlist(const std::string& weiboId, const std::string& favoriteStatus) {
    updateFavourites({weiboId}, platform::Value(favoriteStatus).boolValue());
}

void DataProvider::saveSinaWeiboUserBasicInfo(const std::shared_ptr<WeiboUserBasicInfo>& info) {
    if (!info) return;
    logger().debug("basic info is info{}", info->user_id.value_or(""));
    auto d = defaults();
    auto store = [&](const OptionalText& value, const char* key) {
        if (value) {
            d->setString(*value, key);
        } else {
            d->removeObjectForKey(key);
        }
    };
    store(info->name, SinaWeiboUserName);
    store(info->profile_image_url, SinaWeiboUserIconLink);
    store(info->blog_url, SinaWeiboUserBlogLink);
    store(MicroblogSettings::siteAddress() + info->weibo_url.value_or(""), SinaWeiboUserWeiboLink);
    store(info->avatar_large, SinaWeiboUserLargeIconLink);
    d->synchronize();
}

}  // namespace microblog

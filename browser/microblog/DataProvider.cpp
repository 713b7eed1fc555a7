/*
 * Loads microblog posts from a service or a cache for a delegate, and keeps the signed-in account
 * and per-user favourites on disk. A timeline call notes the post kind and user id in members,
 * then asks the cache or the service. Service answers come back through weiboServiceDidReceiveData
 * and deliverPosts, which read those members to decide what the delegate gets and what is cached;
 * cache answers arrive as notifications in onDataCacheNotification. Make instances with create(),
 * and call runWithUID before relying on cache reads, because it registers the observer and sets
 * the user whose answers are accepted. The static half works on the user defaults and the
 * favourites file.
 */
#include "browser/microblog/DataProvider.h"

#include <charconv>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <typeinfo>

#include "browser/microblog/MicroblogSettings.h"
#include "browser/microblog/SinaWeiboRequest.h"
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
    // std::from_chars accepts a minus sign but not a plus, so the plus is stepped over here. After
    // a lone "+" nothing is left to parse and ec reports the failure.
    if (*first == '+') ++first;
    auto [end, ec] = std::from_chars(first, text.data() + text.size(), value);
    if (ec != std::errc() || end == first) return std::nullopt;
    return value;
}

// Ids match by value when both parse, so "007" equals "7". If either does not parse, the two texts
// must be identical.
bool sameId(const std::string& a, const std::string& b) {
    auto x = idNumber(a);
    auto y = idNumber(b);
    return x && y ? *x == *y : a == b;
}

bool listHolds(const platform::Value& list, const std::string& weiboId) {
    if (!list.isArray()) return false;
    // Entries that are not strings are passed over, so a stray value in the file cannot match or
    // stop the search.
    for (const auto& item : *list.arrayValue()) {
        if (item.isString() && sameId(*item.string(), weiboId)) return true;
    }
    return false;
}

}  // namespace

// Unlike idNumber this cannot report failure: null, blank and non-numeric text all give 0, which
// callers treat as "no user" or "no post". Parsing stops at the first non-digit, so "42x" gives
// 42.
std::int64_t leadingNumber(const OptionalText& text) {
    if (!text) return 0;
    std::size_t pos = text->find_first_not_of(" \t\n");
    if (pos == std::string::npos) return 0;
    bool negative = false;
    // The index moves past the sign only when there is one, and either sign is consumed by the
    // same step.
    if ((*text)[pos] == '+' || (*text)[pos] == '-') negative = (*text)[pos++] == '-';
    std::int64_t value = 0;
    for (; pos < text->size() && (*text)[pos] >= '0' && (*text)[pos] <= '9'; ++pos) {
        const int digit = (*text)[pos] - '0';
        // Tests before multiplying, since signed overflow is undefined. With value
        // 922337203685477580 a next digit 7 passes and gives exactly INT64_MAX; for digit 8 the
        // limit drops to 922337203685477579, so the result saturates. "-9223372036854775808" also
        // takes this exit and still comes out right, as INT64_MIN.
        if (value > (INT64_MAX - digit) / 10)
            return negative ? INT64_MIN : INT64_MAX;  // saturates like strtoll
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

// A missing expiry date, or a stored value that does not read as a date, counts as signed out even
// when a token is present.
bool DataProvider::isSinaWeiboAuthorized() {
    auto d = defaults();
    if (!d->stringForKey(SinaWeiBoAccessToken)) return false;
    std::optional<platform::Date> expiry = d->objectForKey(SinaExpireDate).date();
    return expiry && *expiry > platform::WallClock::now();
}

void DataProvider::unauthorizeSinaWeibo() {
    // With an expired or missing token the defaults stay as they are and only the cache is
    // cleared. SinaWeiboUserId is not among the removed keys, so getCurrentUserId can still answer
    // after signing out.
    if (isSinaWeiboAuthorized()) {
        auto d = defaults();
        for (const char* key : {SinaWeiBoAccessToken, SinaExpireDate, SinaWeiBoRefreshToken,
                                SinaWeiboUserName, SinaWeiboUserWeiboLink, SinaWeiboUserBlogLink,
                                SinaWeiboUserIconLink, SinaWeiboUserLargeIconLink}) {
            d->removeObjectForKey(key);
        }
        d->synchronize();
    }
    DataCache::sharedCacheManager()->weibMessageClearCache(0);
}

OptionalText DataProvider::getCurrentUserId() { return defaults()->stringForKey(SinaWeiboUserId); }

// Reads back what saveSinaWeiboUserBasicInfo stored, plus the user id, which
// updateStatusCurrentUserIsFollowedOruSinaWeibo writes. weibo_url returns as the full link with
// the site address in front, while the save method expects it without, so passing this object back
// to it would add the address twice.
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

void DataProvider::setWeiboFirstLoginStatus(bool status) {
    defaults()->setBool(status, KSinaWeiboFirstLogin);
}

bool DataProvider::weiboFirstLgoinStatus() { return defaults()->boolForKey(KSinaWeiboFirstLogin); }

// Compares the stored user id with the incoming one. A match sets the flag to "1"; a different id
// sets it to "0" and becomes the stored id, so two calls in a row with the same new id give "0",
// then "1". A null info or id sets "0", keeps the stored id and posts only the general update
// notification.
void DataProvider::updateStatusCurrentUserIsFollowedOruSinaWeibo(
    const std::shared_ptr<WeiboUserBasicInfo>& info) {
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
            // The id is stored before the notification goes out, so an observer that calls
            // getCurrentUserId gets the new user.
            d->setString(*incoming, SinaWeiboUserId);
            center->postNotificationName(WeiboLoginUserChangedNotification);
        }
    }
    center->postNotificationName(WeiboUpdateCurrentUserNotification);
}

// The path is returned whether or not the file could be created. Callers notice a failure when
// readDictionaryFile gives them nothing.
std::string DataProvider::getFavoritesListFilePath() {
    const std::string path =
        (std::filesystem::path(platform::FileManager::documentsDirectory()) / kFavoritesListFileName)
            .string();
    platform::FileManager files;
    if (!files.fileExistsAtPath(path)) {
        // The directory error is not looked at, because the write that follows fails too if the
        // folder is missing, and that failure is logged.
        std::error_code ec;
        std::filesystem::create_directories(platform::FileManager::documentsDirectory(), ec);
        if (!platform::PropertyList::writeFile(platform::Value::dictionary(), path)) {
            logger().error("The favourites list cannot be created");
        }
    }
    return path;
}

// The file is a dictionary from user id to an array of post ids, so the answer holds for the
// current user only. Even this lookup creates the file when it is missing, through
// getFavoritesListFilePath.
bool DataProvider::hasFavoritedWeibo(const std::string& weiboId) {
    OptionalText user = getCurrentUserId();
    if (!user) return false;
    std::optional<platform::Value> file =
        platform::PropertyList::readDictionaryFile(getFavoritesListFilePath());
    return file && listHolds((*file)[*user], weiboId);
}

// Builds the same record that updateWeiboFavoritesList accepts from outside, so single adds and
// removals share one path into writeFavoritesToPlist.
void DataProvider::saveWeiboIdToFavoritesList(int, const std::string& weiboId) {
    updateWeiboFavoritesList(
        0, platform::Value::dictionary({{"SinaWeiboId", weiboId}, {"FavoriteOperationType", "1"}}));
}

void DataProvider::removewWeiboIdFromFavoritesList(int, const std::string& weiboId) {
    updateWeiboFavoritesList(
        0, platform::Value::dictionary({{"SinaWeiboId", weiboId}, {"FavoriteOperationType", "0"}}));
}

void DataProvider::saveFavoritesListToPlist(int, const WeiboMessageList& messages) {
    // A null first post rejects the whole list, as in weiboServiceDidReceiveData. Later null
    // posts, and posts without an id, are skipped one by one.
    if (messages.empty() || !messages.front()) return;
    for (const auto& message : messages) {
        if (message && message->weibo_id) writeFavoritesToPlist(*message->weibo_id, "1");
    }
}

void DataProvider::updateWeiboFavoritesList(int, const platform::Value& record) {
    if (!record.isDictionary() || !record["SinaWeiboId"].isString()) return;
    writeFavoritesToPlist(*record["SinaWeiboId"].string(), record["FavoriteOperationType"].stringValue());
}

// Adds or removes one id in the current user's array and writes the whole dictionary back. Other
// users' arrays travel along unchanged in the dictionary that was read.
void DataProvider::writeFavoritesToPlist(const std::string& weiboId, const std::string& favoriteStatus) {
    OptionalText user = getCurrentUserId();
    if (!user) return;  // before the user id is known nothing is recorded
    const std::string path = getFavoritesListFilePath();
    std::optional<platform::Value> file = platform::PropertyList::readDictionaryFile(path);
    const bool present = hasFavoritedWeibo(weiboId);
    // When the file could not be read, or the user has no entry yet, this is not an array. Adding
    // then starts a new array, and removing stops early.
    platform::Value list = file ? (*file)[*user] : platform::Value();
    // The status text is turned into a boolean: "1" adds, "0" removes.
    if (platform::Value(favoriteStatus).boolValue()) {
        if (present) {
            logger().debug("已经有这条微博id了，不需要再添加了");
            return;
        }
        // Going on without the old contents would mean writing a new dictionary holding only this
        // user's list, losing the lists of other users.
        if (!file) {
            logger().warn("The favourites list cannot be read; nothing changed");
            return;
        }
        logger().debug("这个sinaweiuserid字典存在，是否user数组");
        if (!list.isArray()) {
            logger().debug("这个user数组是不存在的");
            list = platform::Value::array({weiboId});
        } else {
            logger().debug("这个user数组存在");
            list.append(weiboId);
        }
    } else {
        if (!file || !present || !list.isArray()) return;
        // Presence compares as numbers, but only entries with the very same text are taken out.
        platform::Value kept = platform::Value::array();
        for (const auto& item : *list.arrayValue()) {
            if (!(item.isString() && *item.string() == weiboId)) kept.append(item);
        }
        list = kept;
    }
    file->set(*user, list);
    if (!platform::PropertyList::writeFile(*file, path)) {
        logger().error("The favourites list cannot be written");
    }
}

// A null field removes its key, so a value from an earlier profile does not linger beside the new
// ones. The user id is not stored here.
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
    // This value is never null: without a weibo_url the bare site address is stored.
    store(MicroblogSettings::siteAddress() + info->weibo_url.value_or(""), SinaWeiboUserWeiboLink);
    store(info->avatar_large, SinaWeiboUserLargeIconLink);
    d->synchronize();
}

// ---------------------------------------------------------------- the provider

namespace {

// Uid "0", null and text without a leading number all stand for the signed-in user's own
// timelines; anything else names a particular user.
bool nonZero(const OptionalText& uid) { return leadingNumber(uid) != 0; }

}  // namespace

std::shared_ptr<DataProvider> DataProvider::create() {
    auto provider = std::make_shared<DataProvider>();
    // This has to follow construction: shared_from_this works only once a shared_ptr owns the
    // object, so the constructor cannot register the provider as delegate itself.
    provider->ensureService();
    return provider;
}

DataProvider::DataProvider() : _weiboService(WeiboService::create()) {}

DataProvider::~DataProvider() {
    // Observers are registered with this pointer as their owner, so they must go before the
    // address becomes invalid.
    if (_observing) platform::NotificationCenter::defaultCenter()->removeObserversOwnedBy(this);
    if (_weiboService) {
        _weiboService->setDelegate({});
        _weiboService->cancelRequest();
    }
}

void DataProvider::ensureService() {
    _weiboService->setDelegate(std::static_pointer_cast<WeiboServiceDelegate>(shared_from_this()));
}

// Binds the provider to a user. Later calls only switch the cache and the bound id, since the
// observer is registered once; a second registration would handle each cache answer twice.
void DataProvider::runWithUID(const OptionalText& uid) {
    auto cache = DataCache::sharedCacheManager();
    if (!_observing) {
        // The callback holds a weak pointer, so the notification centre does not keep the provider
        // alive, and an answer after its end does nothing. A provider not owned by a shared_ptr
        // would give an empty pointer here and receive no cache answers.
        std::weak_ptr<DataProvider> weak = weak_from_this();
        platform::NotificationCenter::defaultCenter()->addObserver(
            DataCacheWeiboNotification, cache.get(),
            [weak](const platform::Notification& n) {
                if (auto self = weak.lock()) self->onDataCacheNotification(n);
            },
            this);
        _observing = true;
    }
    cache->weiboMessageCacheSetupWithUID(uid);
    _bindingUserID = uid;
}

void DataProvider::userWeiboTimelingPreload(int, const OptionalText& uid, int type) {
    _sinaWeiBoMessageType = type;
    _uid = uid;
    if (nonZero(uid)) {
        // A given user overrides the requested kind, so that deliverPosts caches the posts as that
        // user's timeline.
        _sinaWeiBoMessageType = kUserTimelineType;
        weiboFamousPersonPostPreload(0, _uid);
    } else if (type == kHomeTimelineType) {
        weiboTimelinePreload(0, kHomeTimelineType);
    } else if (type == kOwnPostsType) {
        weiboFamousPersonPostPreload(0, std::nullopt);
    }
}

void DataProvider::weiboTimelinePreload(int, int type) {
    _sinaWeiBoMessageType = type;
    auto cache = DataCache::sharedCacheManager();
    auto last = cache->lastMyWeibo();
    // The home cache holds one kind at a time, judged by its last post. Posts of another kind are
    // cleared first, so the kinds do not mix.
    if (!last || last->SinaWeiBoMessageType != type) cache->weibMessageClearCache(0);
    if (type == kHomeTimelineType) {
        // Read again because the clearing above may have removed the post. Its id is passed where
        // a refresh passes null, so the request carries on from the cached posts; with an empty
        // cache it starts at the top.
        last = cache->lastMyWeibo();
        _weiboService->friendTimeline(std::nullopt, last ? last->weibo_id : std::nullopt, 1,
                                      kPostsPerServicePage);
    }
}

void DataProvider::weiboFamousPersonPostPreload(int, const OptionalText& uid) {
    _uid = uid;
    auto cache = DataCache::sharedCacheManager();
    if (nonZero(uid)) {
        // With cached posts the service is asked to continue from the last one. Without any, the
        // call below reads page 1 from the cache, and the empty answer makes
        // onDataCacheNotification fetch from the service, provided the provider is bound to this
        // uid.
        if (auto last = cache->lastWeiboForUID(uid)) {
            _weiboService->getUserTimeline(uid, std::nullopt, 0, leadingNumber(last->weibo_id),
                                           kPostsPerServicePage, 1);
            return;
        }
    }
    weiboUserTimeline(0, nonZero(uid) ? uid : std::nullopt, std::nullopt, 0, 0, kPostsPerServicePage, 1);
}

// A given user is served from the cache, with the answer arriving as a notification; otherwise the
// service is asked directly. The unnamed parameters have no effect.
void DataProvider::weiboUserTimeline(int, const OptionalText& uid, const OptionalText&, std::int64_t,
                                     std::int64_t, int count, int page) {
    if (nonZero(uid)) {
        // Page and count are checked before the casts, because a negative number would turn into a
        // huge unsigned one.
        if (page > 0 && count > 0) {
            DataCache::sharedCacheManager()->weiboMessages(0, static_cast<unsigned>(page),
                                                           static_cast<unsigned>(count), uid);
        }
        return;
    }
    _weiboService->getUserTimeline(std::nullopt, std::nullopt, 0, 0, count, page);
}

void DataProvider::userWeiboTimeline(int, const OptionalText& uid, std::int64_t, int count, int page,
                                     int type) {
    _sinaWeiBoMessageType = type;
    _uid = uid;
    if (nonZero(uid)) {
        weiboUserTimeline(0, uid, std::nullopt, 0, 0, count, page);
        return;
    }
    switch (type) {
        case kHomeTimelineType:
            weiboTimeline(0, page, count, kHomeTimelineType);
            break;
        case kOwnPostsType:
            weiboUserTimeline(0, std::nullopt, std::nullopt, 0, 0, count, page);
            break;
        case kFavouritesType:
            weiboMyFavorites(0, count, 1);
            break;
        case kDailyHotRepostType:
            weiboDailyHotRepost(0, count);
            break;
        default:
            break;
    }
}

// Reads a page from the cache if its last post is of the wanted kind. Otherwise the cache is
// cleared and the first service page is fetched, whatever page and count were asked for;
// deliverPosts then fills the cache for later pages.
void DataProvider::weiboTimeline(int, int page, int count, int type) {
    _sinaWeiBoMessageType = type;
    auto cache = DataCache::sharedCacheManager();
    auto last = cache->lastMyWeibo();
    if (last && last->SinaWeiBoMessageType == type) {
        if (page > 0 && count > 0)
            cache->weiboMessages(0, static_cast<unsigned>(page), static_cast<unsigned>(count));
        return;
    }
    cache->weibMessageClearCache(0);
    if (!cache->lastMyWeibo() && type == kHomeTimelineType) {
        _weiboService->friendTimeline(std::nullopt, std::nullopt, 1, kPostsPerServicePage);
    }
}

void DataProvider::userWeiboTimelineRefresh(int, const OptionalText& uid, int type) {
    _sinaWeiBoMessageType = type;
    _uid = uid;
    if (nonZero(uid)) {
        // Marks what deliverPosts is to clear when the new posts arrive: 102 clears this user's
        // cached posts, 101 the home timeline. Clearing there instead of here keeps the old posts
        // readable if the request fails.
        _cacheOperationRefreshType = 102;
        weiboFamousPersonPostRefresh(0, kUserTimelineType, uid);
        return;
    }
    switch (type) {
        case kHomeTimelineType:
            _cacheOperationRefreshType = 101;
            weiboTimelineRefresh(0, kHomeTimelineType);
            break;
        case kOwnPostsType:
            weiboUserTimeline(0, std::nullopt, std::nullopt, 0, 0, kPostsPerServicePage, 1);
            break;
        case kFavouritesType:
            weiboMyFavorites(0, kPostsPerServicePage, 1);
            break;
        case kDailyHotRepostType:
            weiboDailyHotRepost(0, kPostsPerServicePage);
            break;
        default:
            break;
    }
}

void DataProvider::weiboTimelineRefresh(int, int type) {
    _sinaWeiBoMessageType = type;
    _weiboService->friendTimeline(std::nullopt, std::nullopt, 1, kPostsPerServicePage);
}

void DataProvider::weiboFamousPersonPostRefresh(int, int type, const OptionalText& uid) {
    _sinaWeiBoMessageType = type;
    _uid = uid;
    _weiboService->getUserTimeline(uid, std::nullopt, 0, 0, kPostsPerServicePage, 1);
}

void DataProvider::weiboMyFavorites(int, int count, int page) { _weiboService->getMyFavorites(count, page); }

void DataProvider::weiboDailyHotRepost(int, int count) { _weiboService->getDailyHotRepost(count); }

void DataProvider::weiboNewMessage(int, const OptionalText& sinceId) {
    _sinaWeiBoMessageType = kHomeNewPostsType;
    // Without a positive id there is nothing to compare with, so no request is sent. The kind set
    // above keeps the answer out of the cache, as deliverPosts stores only home and user
    // timelines.
    if (leadingNumber(sinceId) > 0)
        _weiboService->friendTimeline(sinceId, std::nullopt, 1, kPostsPerServicePage);
}

void DataProvider::userWeiboNewMessage(int, const OptionalText& sinceId, const OptionalText& uid) {
    _sinaWeiBoMessageType = kUserNewPostsType;
    const std::int64_t since = leadingNumber(sinceId);
    if (since > 0 && leadingNumber(uid) > 0)
        _weiboService->getUserTimeline(uid, std::nullopt, since, -1, 1, 1);
}

std::int64_t DataProvider::numberOfCachedWeiboMessages(int) const {
    // Counts for the user bound by runWithUID, which can differ from the _uid of the latest
    // timeline call.
    return DataCache::sharedCacheManager()->numberOfweiboMessages(0, _bindingUserID);
}

WeiboMessageList DataProvider::weiboMessagesFromDataCacheWithUid(const OptionalText& uid, int count) {
    return DataCache::sharedCacheManager()->weiboMessagesWithUid(uid, count);
}

void DataProvider::weiboComment(int, std::int64_t commentId, int count, int page) {
    _weiboService->getCommentListByID(commentId, count, page);
}

void DataProvider::weiboComment(int, std::int64_t commentId, int count, int page, std::int64_t sinceId,
                                std::int64_t maxId) {
    _weiboService->getCommentListByID(commentId, count, page, sinceId, maxId);
}

void DataProvider::weiboFavoritesCreate(std::uint64_t weiboId) {
    // Kept because the service's answer brings no post id along; weiboServiceDidFavoriterWithInfo
    // uses this member to update the favourites file. It holds the id of the latest create or
    // destroy call.
    _weiBoId = std::to_string(weiboId);
    _weiboService->postFavoritesCreatetoSina(static_cast<std::int64_t>(weiboId));
}

void DataProvider::weiboFavoritesDestroy(std::uint64_t weiboId) {
    _weiBoId = std::to_string(weiboId);
    _weiboService->postFavoritesDestroyToSina(static_cast<std::int64_t>(weiboId));
}

void DataProvider::weiboRePostMessageToSina(std::int64_t weiboId, const std::string& text, int isComment) {
    _weiboService->rePostMessageToSina(weiboId, text, isComment);
}

void DataProvider::weiboPublish(int, const std::string& text, const std::shared_ptr<platform::Image>& image,
                                const OptionalText& shareLink) {
    _weiboService->publishMesseageToSina(text, image, shareLink);
}

void DataProvider::weiboStatusComment(int, std::int64_t statusId, const std::string& comment,
                                      std::int64_t cid, int withoutMention, int commentOri) {
    _weiboService->postStatusComment(statusId, comment, cid, withoutMention, commentOri);
}

void DataProvider::weiboFriendshipsCreate(std::int64_t uid) {
    if (uid > 0) _weiboService->postFriendshipsCreateToSina(uid);
}

void DataProvider::weiboUserBasicInfo() {
    if (isSinaWeiboAuthorized()) _weiboService->getSinaUserBasicInfo();
}

void DataProvider::cancelWeiBoOperation() { _weiboService->cancelRequest(); }

// Passes a cached page on to the delegate, or fetches from the service when the cache turns out to
// have nothing for the user. Answers for another user than the bound one are dropped, since
// providers share one cache.
void DataProvider::onDataCacheNotification(const platform::Notification& notification) {
    const platform::Value* query = notification.userInfo.find(kDataCacheNotificationQueryReqParam);
    auto result = notification.objectAs<DataCacheWeiboResult>();
    if (!query || !result || !result->messages) return;  // the cache's read failed
    const OptionalText uid = (*query)[kJobParamMessageUID].isString()
                                 ? OptionalText((*query)[kJobParamMessageUID].stringValue())
                                 : std::nullopt;
    // The cache stores the home timeline under "0"; a provider bound to none is bound to it.
    if (uid.value_or("0") != _bindingUserID.value_or("0")) return;
    if (!result->messages->empty()) {
        if (auto d = delegate()) d->dataProviderDidReceiveData(*this, DataProviderResult(*result->messages));
        return;
    }
    auto cache = DataCache::sharedCacheManager();
    // An empty page while posts are cached means the read went past the end, not that the cache is
    // empty. Fetching the first page then would append posts already held, so nothing is sent and
    // the delegate is not called.
    if (cache->lastWeiboForUID(uid) || numberOfCachedWeiboMessages(0) != 0) return;
    if (nonZero(uid)) {
        _weiboService->getUserTimeline(uid, std::nullopt, 0, 0, kPostsPerServicePage, 1);
    } else {
        _weiboService->friendTimeline(std::nullopt, std::nullopt, 1, kPostsPerServicePage);
    }
}

// Hands posts to the delegate and then caches home and user timelines in full. For a home page of
// 50 posts the delegate gets the first 20 and all 50 are appended, so a later weiboTimeline call
// for page 2 can be answered from the cache.
void DataProvider::deliverPosts(const WeiboMessageList& posts) {
    // Copied first because the delegate may start another request inside the callback and change
    // the member, while the caching below still needs the kind of these posts.
    const int type = _sinaWeiBoMessageType;
    auto d = delegate();
    const bool cached = type == kHomeTimelineType || type == kUserTimelineType;
    if (posts.size() <= static_cast<std::size_t>(kPostsToReader)) {
        if (d) d->dataProviderDidReceiveData(*this, DataProviderResult(posts));
    } else if (cached) {
        WeiboMessageList first(posts.begin(), posts.begin() + kPostsToReader);
        if (d) d->dataProviderDidReceiveData(*this, DataProviderResult(first));
    } else if (type >= kOwnPostsType && type <= kUserNewPostsType) {
        // Own posts, favourites, the day's reposts and new-post checks go to the reader whole.
        if (d) d->dataProviderDidReceiveData(*this, DataProviderResult(posts));
    }
    if (!cached) return;
    auto cache = DataCache::sharedCacheManager();
    // The clearing has to come before the append, or the posts just received would be wiped as
    // well.
    if (_cacheOperationRefreshType == 102) {
        cache->weibMessageClearCache(0, _uid);
    } else if (_cacheOperationRefreshType == 101) {
        cache->weibMessageClearCache(0);
    }
    // 100 asks for no clearing, so the next pages are added behind these until another refresh
    // sets 101 or 102.
    _cacheOperationRefreshType = 100;
    cache->appendWeibo(0, posts, type, _uid, std::nullopt);
}

void DataProvider::weiboServiceDidReceiveData(WeiboService&, const SinaWeiboResult& data) {
    // The delegate may drop its last reference to the provider during a callback; this one keeps
    // the object valid until the method returns.
    auto keepAlive = shared_from_this();
    if (auto info = std::get_if<std::shared_ptr<WeiboUserBasicInfo>>(&data))
        saveSinaWeiboUserBasicInfo(*info);
    if (auto posts = std::get_if<WeiboMessageList>(&data)) {
        // A list that starts with a null post is dropped without telling the delegate. An empty
        // list falls through to the last line, so the delegate learns that nothing came and the
        // cache stays untouched.
        if (!posts->empty() && !posts->front()) return;
        if (!posts->empty()) {
            deliverPosts(*posts);
            return;
        }
    }
    // Comment pages, profiles and other results are passed on as they are; a profile has already
    // been saved above.
    if (auto d = delegate()) d->dataProviderDidReceiveData(*this, data);
}

void DataProvider::weiboServiceDidFailWithError(WeiboService&, const std::string& text) {
    if (auto d = delegate()) d->dataProviderDidFailWithError(*this, text);
}

void DataProvider::weiboServiceDidFavoriterWithInfo(WeiboService&, const std::shared_ptr<WeiboResponse>& info,
                                                    SinaWeiboRequest& request) {
    auto d = delegate();
    if (!d || !d->respondsToDataProviderDidFavoriterWithInfo()) return;
    // The direction is read from the request's class, since the response is not asked for it. A
    // request of any other class counts as a removal.
    const bool create = dynamic_cast<SinaWeiboRequestFavoritesCreate*>(&request) != nullptr;
    if (info && info->isSuccessed) {
        if (create) {
            saveWeiboIdToFavoritesList(0, _weiBoId);
        } else {
            removewWeiboIdFromFavoritesList(0, _weiBoId);
        }
        d->dataProviderDidFavoriterWithInfo(*this, info, create);
        return;
    }
    handleErrorWithRequest(create, info);
}

// Brings the local list in line when the service reports that the post already is in the wanted
// state, then still hands the response to the delegate. A null response counts as code 0 and
// leaves the list alone. The caller has already checked that the delegate takes this callback.
void DataProvider::handleErrorWithRequest(bool create, const std::shared_ptr<WeiboResponse>& response) {
    const std::int32_t code = response ? response->errorCode : 0;
    if (create && code == 20704) saveWeiboIdToFavoritesList(0, _weiBoId);        // already a favourite
    if (!create && code == 20705) removewWeiboIdFromFavoritesList(0, _weiBoId);  // not a favourite
    if (auto d = delegate()) d->dataProviderDidFavoriterWithInfo(*this, response, create);
}

void DataProvider::weiboServiceDidReceiveResponse(WeiboService&,
                                                  const std::shared_ptr<WeiboResponse>& response) {
    auto d = delegate();
    if (d && d->respondsToDataProviderDidReceiveResponse())
        d->dataProviderDidReceiveResponse(*this, response);
}

}  // namespace microblog

#pragma once
// The reader's entry to the microblog service. Its class side is the account store: the sign-in facts in
// the user defaults and the per-user favourites in "favoriteslist.plist" in the documents folder.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "browser/microblog/DataCache.h"
#include "browser/microblog/WeiboModels.h"
#include "browser/microblog/WeiboService.h"
#include "platform/base/Value.h"

namespace platform {
class Image;
struct Notification;
}  // namespace platform

namespace microblog {

inline constexpr const char* SinaWeiBoAccessToken = "SinaWeiBoAccessToken";
inline constexpr const char* SinaExpireDate = "SinaExpireDate";
inline constexpr const char* SinaWeiBoRefreshToken = "SinaWeiBoRefreshToken";
inline constexpr const char* SinaWeiboUserId = "SinaWeiboUserId";
inline constexpr const char* SinaWeiboUserName = "SinaWeiboUserName";
inline constexpr const char* SinaWeiboUserIconLink = "SinaWeiboUserIconLink";
inline constexpr const char* SinaWeiboUserLargeIconLink = "SinaWeiboUserLargeIconLink";
inline constexpr const char* SinaWeiboUserWeiboLink = "SinaWeiboUserWeiboLink";
inline constexpr const char* SinaWeiboUserBlogLink = "SinaWeiboUserBlogLink";
inline constexpr const char* KSinaWeiboFirstLogin = "KSinaWeiboFirstLogin";
inline constexpr const char* isFollowedOruSinaWeiboKey = "isFollowedOruSinaWeibo";
inline constexpr const char* WeiboLoginUserChangedNotification = "WeiboLoginUserChangedNotification";
inline constexpr const char* WeiboUpdateCurrentUserNotification = "WeiboUpdateCurrentUserNotification";
inline constexpr const char* kFavoritesListFileName = "favoriteslist.plist";

// Timeline kinds; the same numbers are stored with the cached posts.
enum SinaWeiBoMessageType : int {
    kHomeTimelineType = 100,    // the signed-in user's home timeline
    kOwnPostsType = 101,        // the signed-in user's own posts
    kFavouritesType = 102,      // the signed-in user's favourites
    kDailyHotRepostType = 103,  // the day's most reposted posts
    kUserTimelineType = 104,    // one given user's posts
    kHomeNewPostsType = 105,    // new-post check on the home timeline
    kUserNewPostsType = 106,    // new-post check on one user's posts
};

// Posts at most handed to the reader from one page, and posts asked of the service per page.
inline constexpr int kPostsToReader = 20;
inline constexpr int kPostsPerServicePage = 50;

class DataProvider;

// What a provider delivers: posts, a comment page, the user's profile or an action's outcome.
using DataProviderResult = SinaWeiboResult;

class DataProviderDelegate {
public:
    virtual ~DataProviderDelegate() = default;
    virtual void dataProviderDidReceiveData(DataProvider& provider, const DataProviderResult& data) = 0;
    virtual void dataProviderDidFailWithError(DataProvider& provider, const std::string& text) = 0;
    // The optional methods are called only when their respondsTo... answers true.
    virtual bool respondsToDataProviderDidFavoriterWithInfo() const { return false; }
    // `create` is true for adding a favourite, false for removing one.
    virtual void dataProviderDidFavoriterWithInfo(DataProvider& provider,
                                                  const std::shared_ptr<WeiboResponse>& info, bool create) {
        (void)provider;
        (void)info;
        (void)create;
    }
    virtual bool respondsToDataProviderDidReceiveResponse() const { return false; }
    virtual void dataProviderDidReceiveResponse(DataProvider& provider,
                                                const std::shared_ptr<WeiboResponse>& response) {
        (void)provider;
        (void)response;
    }
};

// A user id read by its leading decimal digits (after optional blanks and sign); 0 for null, empty or none.
std::int64_t leadingNumber(const OptionalText& text);

class DataProvider : public WeiboServiceDelegate, public std::enable_shared_from_this<DataProvider> {
public:
    // A provider with its own service; the service reports to the provider.
    static std::shared_ptr<DataProvider> create();
    DataProvider();
    ~DataProvider() override;

    // Signed in: a stored token and an expiry date strictly after now.
    static bool isSinaWeiboAuthorized();
    // Removes the token and user facts (when signed in) and always clears the cached home timeline.
    static void unauthorizeSinaWeibo();
    static OptionalText getCurrentUserId();
    static std::shared_ptr<WeiboUserBasicInfo> getSinaWeiboCurrentUserBasicInfo();
    static bool isFollowedOruSinaWeibo();
    static void saveOruSinaWeiboFollowingStatus(bool followed);
    static void setWeiboFirstLoginStatus(bool status);
    static bool weiboFirstLgoinStatus();
    static void updateStatusCurrentUserIsFollowedOruSinaWeibo(
        const std::shared_ptr<WeiboUserBasicInfo>& info);

    // The favourites file, created empty when missing; "" when it cannot be made.
    static std::string getFavoritesListFilePath();
    static bool hasFavoritedWeibo(const std::string& weiboId);
    static void saveWeiboIdToFavoritesList(int ignored, const std::string& weiboId);
    static void removewWeiboIdFromFavoritesList(int ignored, const std::string& weiboId);
    // Adds every post's id with one read and one write of the file.
    static void saveFavoritesListToPlist(int ignored, const WeiboMessageList& messages);
    // An update record {"SinaWeiboId", "FavoriteOperationType": "1" add / "0" remove}; others are ignored.
    static void updateWeiboFavoritesList(int ignored, const platform::Value& record);
    static void writeFavoritesToPlist(const std::string& weiboId, const std::string& favoriteStatus);

    // Stores the signed-in user's name, avatars and links.
    void saveSinaWeiboUserBasicInfo(const std::shared_ptr<WeiboUserBasicInfo>& info);

    std::int32_t tag = 0;
    std::shared_ptr<DataProviderDelegate> delegate() const { return _delegate.lock(); }
    void setDelegate(std::weak_ptr<DataProviderDelegate> delegate) { _delegate = std::move(delegate); }
    const std::shared_ptr<WeiboService>& weiboService() const { return _weiboService; }
    int sinaWeiBoMessageType() const { return _sinaWeiBoMessageType; }
    int cacheOperationRefreshType() const { return _cacheOperationRefreshType; }
    const OptionalText& bindingUserID() const { return _bindingUserID; }
    const OptionalText& uid() const { return _uid; }
    const std::string& weiBoId() const { return _weiBoId; }

    // ---- timelines ----
    // Binds the provider to a user: cache answers for other users are ignored.
    void runWithUID(const OptionalText& uid);
    void userWeiboTimelingPreload(int ignored, const OptionalText& uid, int type);
    void userWeiboTimeline(int ignored, const OptionalText& uid, std::int64_t maxId, int count, int page,
                           int type);
    void userWeiboTimelineRefresh(int ignored, const OptionalText& uid, int type);
    void weiboTimeline(int ignored, int page, int count, int type);
    void weiboTimelinePreload(int ignored, int type);
    void weiboTimelineRefresh(int ignored, int type);
    void weiboFamousPersonPostPreload(int ignored, const OptionalText& uid);
    void weiboFamousPersonPostRefresh(int ignored, int type, const OptionalText& uid);
    void weiboUserTimeline(int ignored, const OptionalText& uid, const OptionalText& screenName,
                           std::int64_t sinceId, std::int64_t maxId, int count, int page);
    void weiboMyFavorites(int ignored, int count, int page);
    void weiboDailyHotRepost(int ignored, int count);
    void weiboNewMessage(int ignored, const OptionalText& sinceId);
    void userWeiboNewMessage(int ignored, const OptionalText& sinceId, const OptionalText& uid);
    std::int64_t numberOfCachedWeiboMessages(int ignored) const;
    WeiboMessageList weiboMessagesFromDataCacheWithUid(const OptionalText& uid, int count);

    // ---- actions ----
    void weiboComment(int ignored, std::int64_t commentId, int count, int page);
    void weiboComment(int ignored, std::int64_t commentId, int count, int page, std::int64_t sinceId,
                      std::int64_t maxId);
    void weiboFavoritesCreate(std::uint64_t weiboId);
    void weiboFavoritesDestroy(std::uint64_t weiboId);
    void weiboRePostMessageToSina(std::int64_t weiboId, const std::string& text, int isComment);
    void weiboPublish(int ignored, const std::string& text, const std::shared_ptr<platform::Image>& image,
                      const OptionalText& shareLink);
    void weiboStatusComment(int ignored, std::int64_t statusId, const std::string& comment, std::int64_t cid,
                            int withoutMention, int commentOri);
    // Sends nothing for a user id that is not positive.
    void weiboFriendshipsCreate(std::int64_t uid);
    // Sends nothing while no user is signed in.
    void weiboUserBasicInfo();
    void cancelWeiBoOperation();

    // ---- WeiboServiceDelegate ----
    bool respondsToWeiboServiceDidReceiveData() const override { return true; }
    void weiboServiceDidReceiveData(WeiboService& service, const SinaWeiboResult& data) override;
    bool respondsToWeiboServiceDidFailWithError() const override { return true; }
    void weiboServiceDidFailWithError(WeiboService& service, const std::string& text) override;
    bool respondsToWeiboServiceDidFavoriterWithInfo() const override { return true; }
    void weiboServiceDidFavoriterWithInfo(WeiboService& service, const std::shared_ptr<WeiboResponse>& info,
                                          SinaWeiboRequest& request) override;
    bool respondsToWeiboServiceDidReceiveResponse() const override { return true; }
    void weiboServiceDidReceiveResponse(WeiboService& service,
                                        const std::shared_ptr<WeiboResponse>& response) override;

    // The cache's answer to a page read.
    void onDataCacheNotification(const platform::Notification& notification);

private:
    void ensureService();
    void handleErrorWithRequest(bool create, const std::shared_ptr<WeiboResponse>& response);
    void deliverPosts(const WeiboMessageList& posts);

    std::weak_ptr<DataProviderDelegate> _delegate;
    std::shared_ptr<WeiboService> _weiboService;
    int _sinaWeiBoMessageType = 0;
    int _cacheOperationRefreshType = 0;
    OptionalText _bindingUserID;
    OptionalText _uid;
    std::string _weiBoId;
    bool _observing = false;
};

}  // namespace microblog

#pragma once
// The reader's entry to the microblog service. Its class side is the account store: the sign-in facts in
// the user defaults and the per-user favourites in "favoriteslist.plist" in the documents folder.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "browser/microblog/DataCache.h"
#include "browser/microblog/WeiboModels.h"
#include "platform/base/Value.h"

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

class DataProvider {
public:
    virtual ~DataProvider() = default;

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
    static void updateStatusCurrentUserIsFollowedOruSinaWeibo(const std::shared_ptr<WeiboUserBasicInfo>& info);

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
};

}  // namespace microblog

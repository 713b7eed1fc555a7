/*
 * Binds microblog requests to one access token, fixed when the client is made. The request methods
 * return nothing, so a caller gets no result from the call itself and passes an HttpTarget along
 * instead. One OAuth2 member serves the whole client, which makes cancelling a matter for the
 * client and not for a single call. Parameters travel as a vector of pairs, which keeps their
 * order and would allow a repeated key.
 */
#pragma once
// The version-2 microblog operations: each builds its URL under the API base setting, adds the access
// token as the "access_token" parameter (when there is one) and sends the request through its OAuth2.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "browser/microblog/OAuth2.h"

namespace microblog {

using QueryParameters = std::vector<std::pair<std::string, std::string>>;

class BlogClient2 {
public:
    explicit BlogClient2(std::optional<std::string> accessToken) : _accessToken(std::move(accessToken)) {}
    // Does the same as the constructor but hands the caller sole ownership; an absent token is
    // accepted.
    static std::unique_ptr<BlogClient2> initWithAccessToken(std::optional<std::string> accessToken) {
        return std::make_unique<BlogClient2>(std::move(accessToken));
    }

    // "<API base>/<path>" followed by the parameters, keys as they are, values URL-encoded.
    static std::string getURL(const std::string& path, const QueryParameters& params, bool prefixed);

    void friends_timeline(std::int64_t sinceId, std::int64_t maxId, int count, int page, int baseApp,
                          int feature, HttpTarget target);
    void user_timeline(const std::optional<std::string>& uid, std::int64_t sinceId, std::int64_t maxId,
                       int count, int page, int baseApp, int feature, HttpTarget target);
    void toaday_hot_repost(int count, HttpTarget target);
    void comments(std::int64_t statusId, int count, int page, HttpTarget target);
    void comments_show(std::int64_t statusId, int count, int page, std::int64_t sinceId, std::int64_t maxId,
                       HttpTarget target);
    void update(const std::string& status, HttpTarget target);
    void upload(const std::string& status, const platform::Data& image, const std::string& filename,
                const std::string& contentType, HttpTarget target);
    void statusRepost(std::int64_t statusId, const std::string& status, int isComment, HttpTarget target);
    void statusComment(std::int64_t statusId, const std::string& comment, std::int64_t cid, int withoutMention,
                       int commentOri, HttpTarget target);
    void friendshipsCreate(std::int64_t uid, const std::string& screenName, HttpTarget target);
    void favorites(int count, int page, HttpTarget target);
    void favoritesCreate(std::int64_t statusId, HttpTarget target);
    void favoritesDestroy(std::int64_t statusId, HttpTarget target);
    void getUserBasicInfo(const std::optional<std::string>& uid, HttpTarget target);
    void getUserId(HttpTarget target);

    // Takes no request identifier: the call goes to the one OAuth2 object that this client's
    // requests share.
    void cancelRequest() { _oauth2.cancelRequest(); }

    const std::optional<std::string>& accessToken() const { return _accessToken; }
    OAuth2& oauth2() { return _oauth2; }

private:
    // Returns a fresh list by value, whereas timelineQuery takes the caller's list by reference
    // and changes that one.
    QueryParameters tokenQuery() const;
    void timelineQuery(QueryParameters& query, std::int64_t sinceId, std::int64_t maxId, int count, int page,
                       int baseApp, int feature) const;

    OAuth2 _oauth2;
    // Being const, it rules out assigning one client to another; a different token needs a new
    // client.
    const std::optional<std::string> _accessToken;
};

}  // namespace microblog

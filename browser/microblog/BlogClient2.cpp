/*
 * Builds the requests of the client that identifies itself with an access token and sends them
 * through _oauth2. Nearly every method starts from tokenQuery, so the token leads the URL's query.
 * GET operations append their own parameters to that query, while POST operations leave it at the
 * token and put their fields in a form body. The upload builds its own field list, since it needs
 * the same fields in the URL and in the multipart body.
 */
#include "browser/microblog/BlogClient2.h"

#include "browser/microblog/MicroblogSettings.h"
#include "browser/microblog/StringAdditions.h"

namespace microblog {

namespace {

std::string path(const char* format) {
    std::string text = format;
    // Expects the placeholder to be present: find would return npos without it and replace would
    // throw. "favorites.%@" becomes "favorites.json".
    text.replace(text.find("%@"), 2, "json");
    return text;
}

// Leaves out 0 as well as negatives, so a caller can pass 0 for an id, count or page it does not
// want to set.
void addIfPositive(QueryParameters& query, const char* name, std::int64_t value) {
    if (value > 0) query.emplace_back(name, std::to_string(value));
}

// Sends 0 as a real value; only a negative number leaves the parameter out.
void addIfNotNegative(QueryParameters& query, const char* name, std::int64_t value) {
    if (value >= 0) query.emplace_back(name, std::to_string(value));
}

}  // namespace

std::string BlogClient2::getURL(const std::string& path, const QueryParameters& params, bool prefixed) {
    // The base keeps its own scheme, unlike in BlogClient, and is read anew on each call, so a
    // changed setting applies from the next request. The parameter path hides the helper of that
    // name inside this function.
    std::string url = MicroblogSettings::apiBase() + "/" + path;
    bool first = true;
    for (const auto& [key, value] : params) {
        if (first) {
            // Without prefixed the first pair is joined straight to the path; later pairs get "&"
            // in either case.
            if (prefixed) url += "?";
            first = false;
        } else {
            url += "&";
        }
        url += key + "=" + URLEncodedString(value);
    }
    return url;
}

// Without a token the query is simply empty and the request still goes out, so callers that need
// an account must have set the token first.
QueryParameters BlogClient2::tokenQuery() const {
    QueryParameters query;
    if (_accessToken) query.emplace_back("access_token", *_accessToken);
    return query;
}

// Appends to the query it is given, so the token and any uid already in it stay in front.
void BlogClient2::timelineQuery(QueryParameters& query, std::int64_t sinceId, std::int64_t maxId, int count,
                                int page, int baseApp, int feature) const {
    addIfPositive(query, "since_id", sinceId);
    addIfPositive(query, "max_id", maxId);
    addIfPositive(query, "count", count);
    addIfPositive(query, "page", page);
    addIfNotNegative(query, "base_app", baseApp);
    addIfNotNegative(query, "feature", feature);
}

void BlogClient2::friends_timeline(std::int64_t sinceId, std::int64_t maxId, int count, int page, int baseApp,
                                   int feature, HttpTarget target) {
    QueryParameters query = tokenQuery();
    timelineQuery(query, sinceId, maxId, count, page, baseApp, feature);
    _oauth2.SignGet(getURL(path("statuses/friends_timeline.%@"), query, true), std::move(target));
}

void BlogClient2::user_timeline(const std::optional<std::string>& uid, std::int64_t sinceId, std::int64_t maxId,
                                int count, int page, int baseApp, int feature, HttpTarget target) {
    QueryParameters query = tokenQuery();
    // Only an unset uid is left out. One that is set but empty is still sent as "uid=", whereas
    // BlogClient drops an empty id.
    if (uid) query.emplace_back("uid", *uid);
    timelineQuery(query, sinceId, maxId, count, page, baseApp, feature);
    _oauth2.SignGet(getURL(path("statuses/user_timeline.%@"), query, true), std::move(target));
}

void BlogClient2::toaday_hot_repost(int count, HttpTarget target) {
    QueryParameters query = tokenQuery();
    addIfPositive(query, "count", count);
    _oauth2.SignGet(getURL(path("statuses/hot/repost_daily.%@"), query, true), std::move(target));
}

// Asks the same path as comments_show, and gives the same URL as that method does with both ids 0.
void BlogClient2::comments(std::int64_t statusId, int count, int page, HttpTarget target) {
    QueryParameters query = tokenQuery();
    query.emplace_back("id", std::to_string(statusId));
    addIfPositive(query, "count", count);
    addIfPositive(query, "page", page);
    _oauth2.SignGet(getURL(path("comments/show.%@"), query, true), std::move(target));
}

// The id is sent whatever its value; the four limits are dropped when 0 or below.
void BlogClient2::comments_show(std::int64_t statusId, int count, int page, std::int64_t sinceId,
                                std::int64_t maxId, HttpTarget target) {
    QueryParameters query = tokenQuery();
    query.emplace_back("id", std::to_string(statusId));
    addIfPositive(query, "count", count);
    addIfPositive(query, "page", page);
    addIfPositive(query, "since_id", sinceId);
    addIfPositive(query, "max_id", maxId);
    _oauth2.SignGet(getURL(path("comments/show.%@"), query, true), std::move(target));
}

// The token travels in the URL and the encoded text in the body, a split the other form posts
// below share.
void BlogClient2::update(const std::string& status, HttpTarget target) {
    std::string body = "status=" + encodeAsURIComponent(status);
    _oauth2.SignPost(getURL(path("statuses/update.%@"), tokenQuery(), true), body, std::move(target));
}

void BlogClient2::upload(const std::string& status, const platform::Data& image, const std::string& filename,
                         const std::string& contentType, HttpTarget target) {
    // One set of fields is both the URL query and the multipart text fields.
    QueryParameters fields;
    fields.emplace_back("status", status);
    // tokenQuery is not used here, so without this line neither the URL nor the multipart form
    // would carry the token.
    if (_accessToken) fields.emplace_back("access_token", *_accessToken);
    _oauth2.SignPost(getURL(path("statuses/upload.%@"), fields, true), fields, image, filename, contentType,
                     std::move(target));
}

void BlogClient2::statusRepost(std::int64_t statusId, const std::string& status, int isComment,
                               HttpTarget target) {
    std::string body = "id=" + std::to_string(statusId) + "&status=" + encodeAsURIComponent(status);
    // Post 42 with text "hi" and isComment 1 gives the body id=42&status=hi&is_comment=1.
    if (isComment > 0) body += "&is_comment=" + std::to_string(isComment);
    _oauth2.SignPost(getURL(path("statuses/repost.%@"), tokenQuery(), true), body, std::move(target));
}

// cid is ignored, so the new comment is tied to the post alone.
void BlogClient2::statusComment(std::int64_t statusId, const std::string& comment, std::int64_t /*cid*/,
                                int withoutMention, int commentOri, HttpTarget target) {
    std::string body = "id=" + std::to_string(statusId) + "&comment=" + encodeAsURIComponent(comment);
    if (withoutMention > 0) body += "&without_mention=" + std::to_string(withoutMention);
    if (commentOri > 0) body += "&comment_ori=" + std::to_string(commentOri);
    _oauth2.SignPost(getURL(path("comments/create.%@"), tokenQuery(), true), body, std::move(target));
}

// The screen name is ignored and uid is sent unfiltered, so the caller must know the numeric id; a
// negative placeholder, as BlogClient accepts, would go out as is.
void BlogClient2::friendshipsCreate(std::int64_t uid, const std::string& /*screenName*/, HttpTarget target) {
    _oauth2.SignPost(getURL(path("friendships/create.%@"), tokenQuery(), true), "uid=" + std::to_string(uid),
                     std::move(target));
}

// Takes a count as well as a page, unlike the version-1 call; either is dropped when 0 or below.
void BlogClient2::favorites(int count, int page, HttpTarget target) {
    QueryParameters query = tokenQuery();
    addIfPositive(query, "count", count);
    addIfPositive(query, "page", page);
    _oauth2.SignGet(getURL(path("favorites.%@"), query, true), std::move(target));
}

void BlogClient2::favoritesCreate(std::int64_t statusId, HttpTarget target) {
    _oauth2.SignPost(getURL(path("favorites/create.%@"), tokenQuery(), true), "id=" + std::to_string(statusId),
                     std::move(target));
}

// A POST with the id in the body, where BlogClient uses a GET with the id in the path.
void BlogClient2::favoritesDestroy(std::int64_t statusId, HttpTarget target) {
    _oauth2.SignPost(getURL(path("favorites/destroy.%@"), tokenQuery(), true), "id=" + std::to_string(statusId),
                     std::move(target));
}

// With an unset uid the token is the only thing in the request that identifies an account.
void BlogClient2::getUserBasicInfo(const std::optional<std::string>& uid, HttpTarget target) {
    QueryParameters query = tokenQuery();
    if (uid) query.emplace_back("uid", *uid);
    _oauth2.SignGet(getURL(path("users/show.%@"), query, true), std::move(target));
}

// Takes no id: the token, if set, is the sole parameter and decides whose id is asked for.
void BlogClient2::getUserId(HttpTarget target) {
    _oauth2.SignGet(getURL(path("account/get_uid.%@"), tokenQuery(), true), std::move(target));
}

}  // namespace microblog

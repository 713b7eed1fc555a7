/*
 * Maps each version-1 operation to a URL, a GET or POST and, for some, a form body, then hands it
 * to _oauth to be signed and sent. The public methods gather parameters through small filters that
 * drop values standing for "not given", and operations with the same parameters share one private
 * helper. All but the upload go through get() or post(), which finish the URL with getURL. The
 * HttpTarget is moved down this path to the signer, so a method must not touch it after passing it
 * on.
 */
#include "browser/microblog/BlogClient.h"

#include "browser/microblog/MicroblogSettings.h"
#include "browser/microblog/StringAdditions.h"

namespace microblog {

namespace {

// The format must contain the placeholder: without it find returns npos and replace throws
// std::out_of_range. "statuses/mentions.%@" becomes "statuses/mentions.json".
std::string jsonPath(std::string format) {
    format.replace(format.find("%@"), 2, "json");
    return format;
}

// Used where the id is part of the path instead of a parameter, so the prefix must end in a slash:
// "statuses/show/" with 42 gives "statuses/show/42.json".
std::string idPath(const char* prefix, std::int64_t id) { return std::string(prefix) + std::to_string(id) + ".json"; }

// Zero and negative values both mean "not given" here, which suits ids, counts and pages.
void ifPositive(QueryParameters& q, const char* name, std::int64_t v) {
    if (v > 0) q.emplace_back(name, std::to_string(v));
}
// Zero is a real value here and is sent; a caller must pass a negative number to leave the
// parameter out.
void ifNotNegative(QueryParameters& q, const char* name, std::int64_t v) {
    if (v >= 0) q.emplace_back(name, std::to_string(v));
}
void ifNotEmpty(QueryParameters& q, const char* name, const std::string& v) {
    if (!v.empty()) q.emplace_back(name, v);
}

}  // namespace

// The two arguments fall back separately, so passing only one of them pairs it with the other from
// the settings.
BlogClient::BlogClient(std::string consumerKey, std::string consumerSecret)
    : _oauth(consumerKey.empty() ? MicroblogSettings::consumerKey() : std::move(consumerKey),
             consumerSecret.empty() ? MicroblogSettings::consumerSecret() : std::move(consumerSecret)) {}

std::string BlogClient::getURL(const std::string& path, const QueryParameters& params, bool prefixed) const {
    // The base setting holds the scheme and host; the client's https flag decides the scheme.
    std::string base = MicroblogSettings::v1Base();
    // Drops the setting's own scheme: for a base that begins with http, "://" is found at 4 and
    // the host starts at 7. A base without a scheme is taken whole as the host.
    std::size_t scheme = base.find("://");
    std::string host = scheme == std::string::npos ? base : base.substr(scheme + 3);
    std::string url = std::string(_isHttps ? "https" : "http") + "://" + host + "/" + path;
    bool first = true;
    for (const auto& [key, value] : params) {
        // Without prefixed the first parameter follows the path directly, with no separator. With
        // no parameters nothing is added in either case.
        url += first ? (prefixed ? "?" : "") : "&";
        first = false;
        // Names go in verbatim and only values are encoded, so a name must already be fit for a
        // URL.
        url += key + "=" + URLEncodedString(value);
    }
    return url;
}

// The URL is completed before signing because an OAuth 1.0a signature covers the query parameters;
// nothing may be appended afterwards.
void BlogClient::get(const std::string& path, const QueryParameters& query, HttpTarget t) {
    _oauth.SignGet(getURL(path, query, true), std::move(t));
}

// The body goes to the signer as given, so callers encode the values in it themselves.
void BlogClient::post(const std::string& path, const QueryParameters& query, const std::string& body, HttpTarget t) {
    _oauth.SignPost(getURL(path, query, true), body, std::move(t));
}

void BlogClient::public_timeline(int count, int baseApp, HttpTarget t) {
    QueryParameters q;
    // A count of 0 is sent here, whereas the other timelines drop it.
    ifNotNegative(q, "count", count);
    ifNotNegative(q, "base_app", baseApp);
    get(jsonPath("statuses/public_timeline.%@"), q, std::move(t));
}

void BlogClient::friends_timeline(int count, int page, HttpTarget t) {
    // The -1 ids drop out but the two zeros are sent: count 20 and page 1 give
    // count=20&page=1&base_app=0&feature=0.
    friends_timeline(-1, -1, count, page, 0, 0, std::move(t));
}

void BlogClient::friends_timeline(std::int64_t sinceId, std::int64_t maxId, int count, int page, int baseApp,
                                  int feature, HttpTarget t) {
    QueryParameters q;
    ifPositive(q, "since_id", sinceId);
    ifPositive(q, "max_id", maxId);
    ifPositive(q, "count", count);
    ifPositive(q, "page", page);
    ifNotNegative(q, "base_app", baseApp);
    ifNotNegative(q, "feature", feature);
    get(jsonPath("statuses/friends_timeline.%@"), q, std::move(t));
}

void BlogClient::user_timeline(const std::string& userId, std::int64_t sinceId, std::int64_t maxId, int count, int page,
                               int baseApp, int feature, HttpTarget t) {
    QueryParameters q;
    // An empty id leaves the request without any "user_id".
    ifNotEmpty(q, "user_id", userId);
    ifPositive(q, "since_id", sinceId);
    ifPositive(q, "max_id", maxId);
    ifPositive(q, "count", count);
    ifPositive(q, "page", page);
    ifNotNegative(q, "base_app", baseApp);
    ifNotNegative(q, "feature", feature);
    get(jsonPath("statuses/user_timeline.%@"), q, std::move(t));
}

// Shared by the four lists that differ only in their path, which must still hold the "%@"
// placeholder when it gets here.
void BlogClient::sinceMaxCountPage(const char* path, std::int64_t sinceId, std::int64_t maxId, int count, int page,
                                   HttpTarget t) {
    QueryParameters q;
    ifPositive(q, "since_id", sinceId);
    ifPositive(q, "max_id", maxId);
    ifPositive(q, "count", count);
    ifPositive(q, "page", page);
    get(jsonPath(path), q, std::move(t));
}

void BlogClient::mentions(std::int64_t s, std::int64_t m, int c, int p, HttpTarget t) {
    sinceMaxCountPage("statuses/mentions.%@", s, m, c, p, std::move(t));
}
void BlogClient::comments_timeline(std::int64_t s, std::int64_t m, int c, int p, HttpTarget t) {
    sinceMaxCountPage("statuses/comments_timeline.%@", s, m, c, p, std::move(t));
}
void BlogClient::comments_by_me(std::int64_t s, std::int64_t m, int c, int p, HttpTarget t) {
    sinceMaxCountPage("statuses/comments_by_me.%@", s, m, c, p, std::move(t));
}
void BlogClient::comments_to_me(std::int64_t s, std::int64_t m, int c, int p, HttpTarget t) {
    sinceMaxCountPage("statuses/comments_to_me.%@", s, m, c, p, std::move(t));
}

void BlogClient::comments(std::int64_t statusId, int count, int page, HttpTarget t) {
    // The post id is sent unfiltered, even when 0 or negative, since the list is meaningless
    // without it.
    QueryParameters q{{"id", std::to_string(statusId)}};
    ifPositive(q, "count", count);
    ifPositive(q, "page", page);
    get(jsonPath("statuses/comments.%@"), q, std::move(t));
}

void BlogClient::repostList(const char* path, std::int64_t statusId, std::int64_t sinceId, std::int64_t maxId,
                            int count, int page, HttpTarget t) {
    QueryParameters q{{"id", std::to_string(statusId)}};
    ifPositive(q, "since_id", sinceId);
    ifPositive(q, "max_id", maxId);
    ifPositive(q, "count", count);
    ifPositive(q, "page", page);
    get(jsonPath(path), q, std::move(t));
}

void BlogClient::repost_timeline(std::int64_t id, std::int64_t s, std::int64_t m, int c, int p, HttpTarget t) {
    repostList("statuses/repost_timeline.%@", id, s, m, c, p, std::move(t));
}
void BlogClient::repost_by_me(std::int64_t id, std::int64_t s, std::int64_t m, int c, int p, HttpTarget t) {
    repostList("statuses/repost_by_me.%@", id, s, m, c, p, std::move(t));
}

void BlogClient::unread(int withNewStatus, std::int64_t sinceId, HttpTarget t) {
    QueryParameters q;
    // Passing 0 drops the parameter instead of sending an explicit 0.
    ifPositive(q, "with_new_status", withNewStatus);
    ifPositive(q, "since_id", sinceId);
    get(jsonPath("statuses/unread.%@"), q, std::move(t));
}

// type has no "not given" value: whatever number comes in is sent.
void BlogClient::reset_count(int type, HttpTarget t) {
    get(jsonPath("statuses/reset_count.%@"), {{"type", std::to_string(type)}}, std::move(t));
}

void BlogClient::update(const std::string& status, HttpTarget t) {
    // The text is encoded because a raw "&" or "=" in it would be read as the start of another
    // form field.
    post(jsonPath("statuses/update.%@"), {}, "status=" + encodeAsURIComponent(status), std::move(t));
}

void BlogClient::upload(const std::string& status, const platform::Data& image, const std::string& filename,
                        const std::string& contentType, HttpTarget t) {
    QueryParameters fields{{"status", status}};
    // Bypasses post() because the body is built from fields and an image instead of a ready
    // string. The same fields also form the query; getURL encodes only its own copy, so the signer
    // receives the raw status text.
    _oauth.SignPost(getURL(jsonPath("statuses/upload.%@"), fields, true), fields, image, filename, contentType,
                    std::move(t));
}

void BlogClient::statusDestroy(std::int64_t statusId, HttpTarget t) {
    get(idPath("statuses/destroy/", statusId), {}, std::move(t));
}

void BlogClient::statusRepost(std::int64_t statusId, const std::string& status, int isComment, HttpTarget t) {
    std::string body = "id=" + std::to_string(statusId) + "&status=" + encodeAsURIComponent(status);
    // For post 42, text "hi" and isComment 1 the body is id=42&status=hi&is_comment=1; with 0 the
    // last field is left out.
    if (isComment > 0) body += "&is_comment=" + std::to_string(isComment);
    post(jsonPath("statuses/repost.%@"), {}, body, std::move(t));
}

// The unnamed third id is accepted but not sent. The two flags are added only when above 0.
void BlogClient::statusComment(std::int64_t statusId, const std::string& comment, std::int64_t, int withoutMention,
                               int commentOri, HttpTarget t) {
    std::string body = "id=" + std::to_string(statusId) + "&comment=" + encodeAsURIComponent(comment);
    if (withoutMention > 0) body += "&without_mention=" + std::to_string(withoutMention);
    if (commentOri > 0) body += "&comment_ori=" + std::to_string(commentOri);
    post(jsonPath("statuses/comment.%@"), {}, body, std::move(t));
}

void BlogClient::comment_destroy(std::int64_t commentId, HttpTarget t) {
    get(idPath("statuses/comment_destroy/", commentId), {}, std::move(t));
}

// ids goes out as one ready-made text in the query, with an empty body; nothing here splits or
// counts it.
void BlogClient::destroy_batch(const std::string& ids, HttpTarget t) {
    post(jsonPath("statuses/comment/destroy_batch.%@"), {{"ids", ids}}, "", std::move(t));
}

void BlogClient::reply(std::int64_t commentId, const std::string& comment, std::int64_t statusId, int withoutMention,
                       HttpTarget t) {
    // cid is the comment being answered and id the post it belongs to. Both travel in the query,
    // while the text goes in the body.
    QueryParameters q{{"cid", std::to_string(commentId)}, {"id", std::to_string(statusId)}};
    ifPositive(q, "without_mention", withoutMention);
    post(jsonPath("statuses/reply.%@"), q, "comment=" + encodeAsURIComponent(comment), std::move(t));
}

// Each empty argument is left out, so three empty texts give a request with no parameters at all.
void BlogClient::show(const std::string& id, const std::string& userId, const std::string& screenName, HttpTarget t) {
    QueryParameters q;
    ifNotEmpty(q, "id", id);
    ifNotEmpty(q, "user_id", userId);
    ifNotEmpty(q, "screen_name", screenName);
    get(jsonPath("users/show.%@"), q, std::move(t));
}

void BlogClient::statusShow(std::int64_t statusId, HttpTarget t) {
    get(idPath("statuses/show/", statusId), {}, std::move(t));
}

void BlogClient::statusesCounts(const std::string& ids, HttpTarget t) {
    get(jsonPath("statuses/counts.%@"), {{"ids", ids}}, std::move(t));
}

void BlogClient::emotions(const std::string& type, const std::string& language, HttpTarget t) {
    QueryParameters q;
    ifNotEmpty(q, "type", type);
    ifNotEmpty(q, "language", language);
    get(jsonPath("emotions.%@"), q, std::move(t));
}

void BlogClient::userList(const char* path, std::int64_t userId, const std::string& screenName, int cursor, int count,
                          HttpTarget t) {
    QueryParameters q;
    ifPositive(q, "user_id", userId);
    ifNotEmpty(q, "screen_name", screenName);
    // -1 is a real cursor here and is sent; only values below it, such as -2, leave the parameter
    // out.
    if (cursor >= -1) q.emplace_back("cursor", std::to_string(cursor));
    ifPositive(q, "count", count);
    get(jsonPath(path), q, std::move(t));
}

void BlogClient::friends(std::int64_t u, const std::string& n, int cursor, int count, HttpTarget t) {
    userList("statuses/friends.%@", u, n, cursor, count, std::move(t));
}
void BlogClient::followers(std::int64_t u, const std::string& n, int cursor, int count, HttpTarget t) {
    userList("statuses/followers.%@", u, n, cursor, count, std::move(t));
}

void BlogClient::hot(const std::string& category, HttpTarget t) {
    get(jsonPath("users/hot.%@"), {{"category", category}}, std::move(t));
}

void BlogClient::update_remark(std::int64_t userId, const std::string& remark, HttpTarget t) {
    // The account goes in the query and the remark, encoded, in the form body.
    post(jsonPath("user/friends/update_remark.%@"), {{"user_id", std::to_string(userId)}},
         "remark=" + encodeAsURIComponent(remark), std::move(t));
}

void BlogClient::suggestions(int withReason, HttpTarget t) {
    QueryParameters q;
    ifNotNegative(q, "with_reason", withReason);
    get(jsonPath("users/suggestions.%@"), q, std::move(t));
}

void BlogClient::friendship(const char* path, std::int64_t userId, const std::string& screenName, HttpTarget t) {
    QueryParameters q;
    // Unlike userList, an id of 0 is sent. To name the account by screen name alone the caller
    // must pass a negative id: -1 and "x" give just screen_name=x.
    ifNotNegative(q, "user_id", userId);
    ifNotEmpty(q, "screen_name", screenName);
    get(jsonPath(path), q, std::move(t));
}

void BlogClient::friendshipsCreate(std::int64_t u, const std::string& n, HttpTarget t) {
    friendship("friendships/create.%@", u, n, std::move(t));
}
void BlogClient::friendshipsDestroy(std::int64_t u, const std::string& n, HttpTarget t) {
    friendship("friendships/destroy.%@", u, n, std::move(t));
}

void BlogClient::friendshipsExists(const std::string& userA, const std::string& userB, HttpTarget t) {
    get(jsonPath("friendships/exists.%@"), {{"user_a", userA}, {"user_b", userB}}, std::move(t));
}

void BlogClient::favorites(int page, HttpTarget t) {
    QueryParameters q;
    ifPositive(q, "page", page);
    get(jsonPath("favorites.%@"), q, std::move(t));
}

// Adding a favourite posts the id in the body, while removing one below is a GET with the id in
// the path.
void BlogClient::favoritesCreate(std::int64_t statusId, HttpTarget t) {
    post(jsonPath("favorites/create.%@"), {}, "id=" + std::to_string(statusId), std::move(t));
}

void BlogClient::favoritesDestroy(std::int64_t statusId, HttpTarget t) {
    get(idPath("favorites/destroy/", statusId), {}, std::move(t));
}

// The query holds the ids and the body is empty, as in destroy_batch for comments.
void BlogClient::favoritesDestroy_batch(const std::string& ids, HttpTarget t) {
    post(jsonPath("favorites/destroy_batch.%@"), {{"ids", ids}}, "", std::move(t));
}

}  // namespace microblog

/*
 * Declares a client that pairs a signer with a choice of http or https and exposes one method per
 * service operation. A caller constructs it, gives it an access key pair through setAccessKey or
 * the OAuth it exposes, and then calls operations, each with an HttpTarget handed on to the
 * signer. The private helpers at the end carry the parameter handling that several operations
 * share. The scheme flag is read whenever a URL is built, so changing it affects later requests
 * only.
 */
#pragma once
// The version-1 microblog operations, signed with OAuth 1.0a. Every operation builds its URL under the
// version-1 base setting and sends it through its OAuth.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "browser/microblog/BlogClient2.h"
#include "browser/microblog/OAuth.h"

namespace platform {
// Named only as the type behind a returned shared_ptr, so the full definition is not needed.
class ViewController;
}

namespace microblog {

// Held only through shared_ptr, which accepts an incomplete type; code that looks inside the
// account must include ApiRecords.h.
struct User;

// The atomic member makes the class neither copyable nor movable, so hand it around by reference
// or pointer.
class BlogClient {
public:
    // Empty arguments: the consumer key and secret of the settings.
    BlogClient(std::string consumerKey = {}, std::string consumerSecret = {});
    // Empty texts get the same fallback to the settings as in the constructor, and the caller owns
    // the result.
    static std::unique_ptr<BlogClient> initWithConsumerKey(std::string key, std::string secret) {
        return std::make_unique<BlogClient>(std::move(key), std::move(secret));
    }

    bool isHttps() const { return _isHttps; }
    // May be called while another thread builds a URL, because the flag is atomic.
    void setIsHttps(bool https) { _isHttps = https; }
    // A mutable reference into this client, valid only as long as the client lives.
    OAuth& oauth() { return _oauth; }
    bool isAuthorized() const { return _oauth.isAuthorized(); }
    // The account this client acts for; kept for its callers, nothing here reads it.
    const std::shared_ptr<User>& user() const { return _user; }
    // A plain pointer assignment without a lock, so it must not run while another thread calls
    // user().
    void setUser(std::shared_ptr<User> user) { _user = std::move(user); }
    void setAccessKey(const std::string& key, const std::string& secret) { _oauth.setAccessKey(key, secret); }
    // Fetches a request token (synchronously) for the out-of-band sign-in; there is no authorisation
    // screen of its own, so the answer is always null.
    std::shared_ptr<platform::ViewController> getOAuthViewController() {
        _oauth.requestRequestToken();
        _oauth.haveRequestToken();
        return nullptr;
    }

    // "<scheme>://<version-1 host>/<path>" and the parameters; no token parameter.
    std::string getURL(const std::string& path, const QueryParameters& params, bool prefixed) const;

    void public_timeline(int count, int baseApp, HttpTarget t);
    void friends_timeline(int count, int page, HttpTarget t);
    void friends_timeline(std::int64_t sinceId, std::int64_t maxId, int count, int page, int baseApp, int feature,
                          HttpTarget t);
    // The account id is a text here but a 64-bit number in friends and friendshipsCreate, so an
    // empty text is the way to leave it out.
    void user_timeline(const std::string& userId, std::int64_t sinceId, std::int64_t maxId, int count, int page,
                       int baseApp, int feature, HttpTarget t);
    void mentions(std::int64_t sinceId, std::int64_t maxId, int count, int page, HttpTarget t);
    void comments_timeline(std::int64_t sinceId, std::int64_t maxId, int count, int page, HttpTarget t);
    void comments_by_me(std::int64_t sinceId, std::int64_t maxId, int count, int page, HttpTarget t);
    void comments_to_me(std::int64_t sinceId, std::int64_t maxId, int count, int page, HttpTarget t);
    void comments(std::int64_t statusId, int count, int page, HttpTarget t);
    void repost_timeline(std::int64_t statusId, std::int64_t sinceId, std::int64_t maxId, int count, int page,
                         HttpTarget t);
    void repost_by_me(std::int64_t statusId, std::int64_t sinceId, std::int64_t maxId, int count, int page,
                      HttpTarget t);
    void unread(int withNewStatus, std::int64_t sinceId, HttpTarget t);
    void reset_count(int type, HttpTarget t);
    // The text is passed raw; encoding happens inside, and encoding it beforehand would do it
    // twice.
    void update(const std::string& status, HttpTarget t);
    void upload(const std::string& status, const platform::Data& image, const std::string& filename,
                const std::string& contentType, HttpTarget t);
    void statusDestroy(std::int64_t statusId, HttpTarget t);
    void statusRepost(std::int64_t statusId, const std::string& status, int isComment, HttpTarget t);
    // cid has no effect on the request; use reply to answer a particular comment.
    void statusComment(std::int64_t statusId, const std::string& comment, std::int64_t cid, int withoutMention,
                       int commentOri, HttpTarget t);
    void comment_destroy(std::int64_t commentId, HttpTarget t);
    void destroy_batch(const std::string& ids, HttpTarget t);
    void reply(std::int64_t commentId, const std::string& comment, std::int64_t statusId, int withoutMention,
               HttpTarget t);
    void show(const std::string& id, const std::string& userId, const std::string& screenName, HttpTarget t);
    void statusShow(std::int64_t statusId, HttpTarget t);
    void statusesCounts(const std::string& ids, HttpTarget t);
    void emotions(const std::string& type, const std::string& language, HttpTarget t);
    // For userId 0 or below means "not given", unlike in friendshipsCreate. A cursor must be below
    // -1 to be left out.
    void friends(std::int64_t userId, const std::string& screenName, int cursor, int count, HttpTarget t);
    void followers(std::int64_t userId, const std::string& screenName, int cursor, int count, HttpTarget t);
    void hot(const std::string& category, HttpTarget t);
    void update_remark(std::int64_t userId, const std::string& remark, HttpTarget t);
    void suggestions(int withReason, HttpTarget t);
    // Pass a negative userId when only the screen name is known, since 0 would be sent as an id.
    void friendshipsCreate(std::int64_t userId, const std::string& screenName, HttpTarget t);
    void friendshipsDestroy(std::int64_t userId, const std::string& screenName, HttpTarget t);
    void friendshipsExists(const std::string& userA, const std::string& userB, HttpTarget t);
    void favorites(int page, HttpTarget t);
    void favoritesCreate(std::int64_t statusId, HttpTarget t);
    void favoritesDestroy(std::int64_t statusId, HttpTarget t);
    void favoritesDestroy_batch(const std::string& ids, HttpTarget t);

private:
    // The query is only read, while the target is taken by value and moved into the signer.
    void get(const std::string& path, const QueryParameters& query, HttpTarget t);
    void post(const std::string& path, const QueryParameters& query, const std::string& body, HttpTarget t);
    // These helpers take the path as a format with its "%@" still in place, whereas get and post
    // expect a finished one.
    void sinceMaxCountPage(const char* path, std::int64_t sinceId, std::int64_t maxId, int count, int page,
                           HttpTarget t);
    void repostList(const char* path, std::int64_t statusId, std::int64_t sinceId, std::int64_t maxId, int count,
                    int page, HttpTarget t);
    void userList(const char* path, std::int64_t userId, const std::string& screenName, int cursor, int count,
                  HttpTarget t);
    void friendship(const char* path, std::int64_t userId, const std::string& screenName, HttpTarget t);

    // Starts as http; the scheme written in the base setting has no influence, because getURL
    // strips it.
    std::atomic<bool> _isHttps{false};
    // Holds the consumer and access keys, so clients with different accounts need separate
    // instances.
    OAuth _oauth;
    // Null until setUser is called.
    std::shared_ptr<User> _user;
};

}  // namespace microblog

#pragma once
// The microblog request family: one class per operation the reader performs. Each owns a BlogClient2,
// starts one operation, turns the answer into models and reports to its delegate. Failures are decoded
// into readable texts through the service's error-code table.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "browser/microblog/BlogClient2.h"
#include "browser/microblog/DataCache.h"
#include "browser/microblog/WeiboModels.h"
#include "platform/base/Value.h"

namespace platform {
class Image;
}

namespace microblog {

class SinaWeiboRequest;

// A comment page: the comments and, when the answer had one, its "next_cursor".
struct WeiboCommentPage {
    std::vector<std::shared_ptr<WeiboComment>> weiboComment;
    std::optional<platform::Value> nextCommentId;
};

// What `sinaWeiboRequestData` carries: posts, a comment page, the user's profile or an action's outcome.
using SinaWeiboResult = std::variant<WeiboMessageList, WeiboCommentPage, std::shared_ptr<WeiboUserBasicInfo>,
                                     std::shared_ptr<WeiboResponse>>;

class SinaWeiboRequestDelegate {
public:
    virtual ~SinaWeiboRequestDelegate() = default;
    virtual void sinaWeiboRequestData(SinaWeiboRequest& request, const SinaWeiboResult& data) = 0;
    // The optional methods are called only when the matching respondsTo... answers true.
    virtual bool respondsToSinaWeiboRequestErro() const { return false; }
    virtual void sinaWeiboRequestErro(SinaWeiboRequest& request, const std::string& text) {
        (void)request;
        (void)text;
    }
    virtual bool respondsToSinaWeiboRequestDidFavoriterWithInfo() const { return false; }
    virtual void sinaWeiboRequestDidFavoriterWithInfo(SinaWeiboRequest& request,
                                                      const std::shared_ptr<WeiboResponse>& info) {
        (void)request;
        (void)info;
    }
    virtual bool respondsToSinaWeiboRequestDidReceiveResponse() const { return false; }
    virtual void sinaWeiboRequestDidReceiveResponse(SinaWeiboRequest& request,
                                                    const std::shared_ptr<WeiboResponse>& response) {
        (void)request;
        (void)response;
    }
};

struct SinaWeiboRequestFailure {
    static constexpr std::int32_t kParseFailureCode = 200000;
    static constexpr const char* kParseFailureText = "解析数据有误";

    std::int32_t code = 0;
    std::int32_t errorCode = -1;
    std::string localizedDescription;
};

class SinaWeiboRequest : public std::enable_shared_from_this<SinaWeiboRequest> {
public:
    virtual ~SinaWeiboRequest() = default;

    // Status and failure text → the failure with the user's text; error_code 21327 signs the user out.
    static SinaWeiboRequestFailure localizedDescriptionForCode(std::int32_t status, const std::optional<std::string>& text);
    // The application's text for `key`, or the key itself.
    static std::string textForKey(const std::string& key);

    void setDelegate(std::weak_ptr<SinaWeiboRequestDelegate> delegate) { _delegate = std::move(delegate); }
    std::shared_ptr<SinaWeiboRequestDelegate> delegate() const { return _delegate.lock(); }
    BlogClient2& blog() { return *_blog; }

    // Stops the running operation; no callback follows.
    void cancelRequest() { _blog->cancelRequest(); }

    virtual void success(int status, const std::optional<std::string>& text) {
        (void)status;
        (void)text;
    }
    virtual void failure(int status, const std::optional<std::string>& text) {
        (void)status;
        (void)text;
    }

protected:
    // The client uses the token stored under SinaWeiBoAccessToken (null when none).
    SinaWeiboRequest();
    HttpTarget target();
    // The JSON of an answer; on a parse failure it logs and runs failure() with the parse-failure code.
    std::optional<platform::Value> parseAnswer(const std::optional<std::string>& text);
    void deliver(const SinaWeiboResult& result);
    void reportErro(const std::string& text);
    void reportFavoriter(const std::shared_ptr<WeiboResponse>& response);
    void reportResponse(const std::shared_ptr<WeiboResponse>& response);
    static std::shared_ptr<WeiboResponse> response(bool success, std::string text, std::int32_t errorCode = 0);

private:
    std::weak_ptr<SinaWeiboRequestDelegate> _delegate;
    std::unique_ptr<BlogClient2> _blog;
};

// Items of an array answer or of `key` in an object answer (none when absent).
std::vector<platform::Value> answerItems(const platform::Value& answer, const char* key);

template <class T>
std::shared_ptr<T> makeRequest() {
    return std::shared_ptr<T>(new T());
}

class SinaWeiboRequestTimeline : public SinaWeiboRequest {
public:
    static std::shared_ptr<SinaWeiboRequestTimeline> create() { return makeRequest<SinaWeiboRequestTimeline>(); }
    void friendsTimeline(const OptionalText& sinceId, const OptionalText& maxId, int page, int count);
    void success(int status, const std::optional<std::string>& text) override;
    void failure(int status, const std::optional<std::string>& text) override;
    int handleCount() const { return _handleCount; }
    // Delivers the posts once every one of them is handled.
    void setHandleCount(int count);

private:
    friend std::shared_ptr<SinaWeiboRequestTimeline> makeRequest<SinaWeiboRequestTimeline>();
    SinaWeiboRequestTimeline() = default;
    int _handleCount = 0;
    int _totalCount = 0;
    std::optional<WeiboMessageList> _marrayWeibo;
};

// The requests whose answer is a list of posts under one key.
class SinaWeiboPostListRequest : public SinaWeiboRequest {
public:
    void success(int status, const std::optional<std::string>& text) override;
    void failure(int status, const std::optional<std::string>& text) override;

protected:
    explicit SinaWeiboPostListRequest(const char* key, const char* itemKey = nullptr) : _key(key), _itemKey(itemKey) {}
    virtual void willDeliver(const WeiboMessageList& messages) { (void)messages; }
    WeiboMessageList _marrayWeibo;

private:
    const char* _key;
    const char* _itemKey;
};

class SinaWeiboRequestUserTimeline : public SinaWeiboPostListRequest {
public:
    static std::shared_ptr<SinaWeiboRequestUserTimeline> create() { return makeRequest<SinaWeiboRequestUserTimeline>(); }
    void getSinaWeiboRequestUserTimeline(const OptionalText& uid, const OptionalText& screenName, std::int64_t sinceId,
                                         std::int64_t maxId, int count, int page);

private:
    friend std::shared_ptr<SinaWeiboRequestUserTimeline> makeRequest<SinaWeiboRequestUserTimeline>();
    SinaWeiboRequestUserTimeline() : SinaWeiboPostListRequest("statuses") {}
};

class SinaWeiboRequestTodayHotRepost : public SinaWeiboPostListRequest {
public:
    static std::shared_ptr<SinaWeiboRequestTodayHotRepost> create() { return makeRequest<SinaWeiboRequestTodayHotRepost>(); }
    void getSinaWeiboRequestTodayHotRepost(int count);

private:
    friend std::shared_ptr<SinaWeiboRequestTodayHotRepost> makeRequest<SinaWeiboRequestTodayHotRepost>();
    SinaWeiboRequestTodayHotRepost() : SinaWeiboPostListRequest("statuses") {}
};

class SinaWeiboRequestMyFavorites : public SinaWeiboPostListRequest {
public:
    static std::shared_ptr<SinaWeiboRequestMyFavorites> create() { return makeRequest<SinaWeiboRequestMyFavorites>(); }
    void getSinaWeiboRequestMyFavorites(int count, int page);

protected:
    // The favourites are recorded in the favourites file before the delegate hears of them.
    void willDeliver(const WeiboMessageList& messages) override;

private:
    friend std::shared_ptr<SinaWeiboRequestMyFavorites> makeRequest<SinaWeiboRequestMyFavorites>();
    SinaWeiboRequestMyFavorites() : SinaWeiboPostListRequest("favorites", "status") {}
};

class SinaWeiboRequestCommentListByID : public SinaWeiboRequest {
public:
    static std::shared_ptr<SinaWeiboRequestCommentListByID> create() { return makeRequest<SinaWeiboRequestCommentListByID>(); }
    void getSinaWeiboRequestCommentListByID(std::int64_t statusId, int count, int page);
    void getSinaWeiboRequestCommentListByID(std::int64_t statusId, int count, int page, std::int64_t sinceId,
                                            std::int64_t maxId);
    void success(int status, const std::optional<std::string>& text) override;
    void failure(int status, const std::optional<std::string>& text) override;

private:
    friend std::shared_ptr<SinaWeiboRequestCommentListByID> makeRequest<SinaWeiboRequestCommentListByID>();
    SinaWeiboRequestCommentListByID() = default;
};

// Requests whose success is a fixed text and whose failure is the decoded text.
class SinaWeiboActionRequest : public SinaWeiboRequest {
public:
    void success(int status, const std::optional<std::string>& text) override;
    void failure(int status, const std::optional<std::string>& text) override;

protected:
    enum class Route { Data, Favoriter, Response };
    SinaWeiboActionRequest(Route route, std::string successText) : _route(route), _successText(std::move(successText)) {}

private:
    Route _route;
    std::string _successText;
};

class SinaWeiboRequestCommentByID : public SinaWeiboActionRequest {
public:
    static std::shared_ptr<SinaWeiboRequestCommentByID> create() { return makeRequest<SinaWeiboRequestCommentByID>(); }
    void postSinaCommentByID(std::int64_t statusId, const std::string& comment, std::int64_t cid, int withoutMention,
                             int commentOri);

private:
    friend std::shared_ptr<SinaWeiboRequestCommentByID> makeRequest<SinaWeiboRequestCommentByID>();
    SinaWeiboRequestCommentByID() : SinaWeiboActionRequest(Route::Data, textForKey("WeiBoCommentSuccessed")) {}
};

class SinaWeiboRequestPublish : public SinaWeiboActionRequest {
public:
    static std::shared_ptr<SinaWeiboRequestPublish> create() { return makeRequest<SinaWeiboRequestPublish>(); }
    // The link is appended to the text as it stands; a picture is sent as JPEG "image.jpg" at quality 0.9.
    void publishToSina(const std::string& text, const std::shared_ptr<platform::Image>& image, const OptionalText& shareLink);
    void rePostToSina(std::int64_t statusId, const std::string& text, int isComment);

private:
    friend std::shared_ptr<SinaWeiboRequestPublish> makeRequest<SinaWeiboRequestPublish>();
    SinaWeiboRequestPublish() : SinaWeiboActionRequest(Route::Data, textForKey("WeiBoSendSuccessed")) {}
};

class SinaWeiboRequestFavoritesCreate : public SinaWeiboActionRequest {
public:
    static std::shared_ptr<SinaWeiboRequestFavoritesCreate> create() { return makeRequest<SinaWeiboRequestFavoritesCreate>(); }
    void postSinaFavoritesCreate(std::int64_t statusId);

private:
    friend std::shared_ptr<SinaWeiboRequestFavoritesCreate> makeRequest<SinaWeiboRequestFavoritesCreate>();
    SinaWeiboRequestFavoritesCreate() : SinaWeiboActionRequest(Route::Favoriter, textForKey("WeiBoFavoriterSuccessed")) {}
};

class SinaWeiboRequestFavoritesDestroy : public SinaWeiboActionRequest {
public:
    static std::shared_ptr<SinaWeiboRequestFavoritesDestroy> create() { return makeRequest<SinaWeiboRequestFavoritesDestroy>(); }
    void postSinaFavoritesDestroy(std::int64_t statusId);

private:
    friend std::shared_ptr<SinaWeiboRequestFavoritesDestroy> makeRequest<SinaWeiboRequestFavoritesDestroy>();
    SinaWeiboRequestFavoritesDestroy() : SinaWeiboActionRequest(Route::Favoriter, textForKey("WeiBoCancelFavoriter")) {}
};

class SinaWeiboRequestFriendshipsCreate : public SinaWeiboActionRequest {
public:
    static std::shared_ptr<SinaWeiboRequestFriendshipsCreate> create() { return makeRequest<SinaWeiboRequestFriendshipsCreate>(); }
    void postSinaFriendshipsCreate(std::int64_t uid);

private:
    friend std::shared_ptr<SinaWeiboRequestFriendshipsCreate> makeRequest<SinaWeiboRequestFriendshipsCreate>();
    SinaWeiboRequestFriendshipsCreate() : SinaWeiboActionRequest(Route::Response, "关注微博成功") {}
};

class SinaWeiboRequestGetUserBasicInfo : public SinaWeiboRequest {
public:
    static std::shared_ptr<SinaWeiboRequestGetUserBasicInfo> create() { return makeRequest<SinaWeiboRequestGetUserBasicInfo>(); }
    // Stage 1 asks for the user id, stage 2 for the profile of that id.
    void getSinaUserBasicInfo();
    int RequestUserInfoType() const { return _stage; }
    void success(int status, const std::optional<std::string>& text) override;
    void failure(int status, const std::optional<std::string>& text) override;

private:
    friend std::shared_ptr<SinaWeiboRequestGetUserBasicInfo> makeRequest<SinaWeiboRequestGetUserBasicInfo>();
    SinaWeiboRequestGetUserBasicInfo() = default;
    int _stage = 0;
};

}  // namespace microblog

/*
 * Runs microblog operations and turns their answers into models. A start method hands target() to
 * the blog client, whose callbacks enter the virtual success() or failure() of the concrete class.
 * List answers pass through parseAnswer(), which diverts unusable text to failure(), and results
 * leave through deliver() or one of the report methods. The delegate is held weakly, so results
 * are dropped once it is gone. Decoding a failure can also sign the user out.
 */
#include "browser/microblog/SinaWeiboRequest.h"

#include <charconv>
#include <map>

#include "browser/microblog/DataProvider.h"
#include "platform/base/Json.h"
#include "platform/base/Log.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Image.h"

namespace microblog {

namespace {

const platform::log::Logger& logger() {
    static const platform::log::Logger instance("microblog.request");
    return instance;
}

constexpr int kSignOutErrorCode = 21327;

// These texts are lookup keys for textForKey(), not final wording. Changing a spelling here cuts
// the entry off from its localized text.
const std::map<int, const char*>& errorKeys() {
    static const std::map<int, const char*> keys = {
        {10010, "Job expired"},
        {10012, "Illegal request"},
        {10013, "Invalid weibo user"},
        {10023, "User requests out of rate limit"},
        {20003, "User does not exists"},
        {20005, "Unsupported image type"},
        {20006, "Image size too large"},
        {20014, "Param is error, please try again"},
        {20016, "Out of limit"},
        {20017, "Repeat content"},
        {20018, "Contain illegal website"},
        {20019, "Repeat conetnt"},
        {20020, "Contain advertising"},
        {20021, "Content is illegal"},
        {20101, "target weibo does not exist"},
        {20104, "Illegal weibo"},
        {20202, "Illegal comment"},
        {20205, "in block"},
        {20207, "only trust user can comment"},
        {20506, "Already followed"},
        {20704, "wei bo exits favorites"},
        {20705, "wei bo exits cancel"},
        {21301, "Auth fails When Get Weibo Message"},
        {21315, "Token expired"},
        {21327, "Please log in again to return"},
        {21332, "Token expired"},
    };
    return keys;
}

// Consulted only when the answer carries no error code of its own; null makes the caller fall back
// to the general error text.
const char* statusKey(int status) {
    switch (status) {
        case 0: return "KLNetWorkTip";
        case 304: return "Not Modified";
        case 401: return "Not Authorized";
        case 402: return "Not Start mblog";
        case 503: return "Poor network signal";
        default: return nullptr;
    }
}

// The 64-bit value of an id text (0 when it holds no number).
std::int64_t idValue(const std::string& text) {
    std::int64_t value = 0;
    // Leading blanks and an opening quote are skipped and parsing stops at the first non-digit, so
    // "\"123\"" gives 123. A number too large for 64 bits leaves the value at 0.
    std::size_t start = text.find_first_not_of(" \t\r\n\"");
    if (start == std::string::npos) return 0;
    std::from_chars(text.data() + start, text.data() + text.size(), value);
    return value;
}

}  // namespace

std::vector<platform::Value> answerItems(const platform::Value& answer, const char* key) {
    if (answer.isArray()) return *answer.arrayValue();
    if (answer.isDictionary() && answer[key].isArray()) return *answer[key].arrayValue();
    return {};
}

// The stored token is read once, at construction; this class does not look it up again for later
// operations.
SinaWeiboRequest::SinaWeiboRequest()
    : _blog(BlogClient2::initWithAccessToken(
          platform::UserDefaults::standardUserDefaults()->stringForKey(SinaWeiBoAccessToken))) {}

std::string SinaWeiboRequest::textForKey(const std::string& key) {
    return platform::Bundle::mainBundle()->localizedStringForKey(key);
}

HttpTarget SinaWeiboRequest::target() {
    HttpTarget target;
    // shared_from_this() needs an object already owned by a shared_ptr, as makeRequest() provides,
    // so target() cannot be used from a constructor. The callbacks capture a plain `this` and are
    // valid only while the request lives.
    target.delegate = shared_from_this();
    target.onSuccess = [this](int status, const std::optional<std::string>& text) { success(status, text); };
    target.onFail = [this](int status, const std::optional<std::string>& text) { failure(status, text); };
    return target;
}

SinaWeiboRequestFailure SinaWeiboRequest::localizedDescriptionForCode(std::int32_t status,
                                                                      const std::optional<std::string>& text) {
    // -1 marks an answer without an error code, while 0 and above count as one.
    std::int32_t errorCode = -1;
    if (text) {
        std::optional<platform::Value> answer = platform::Json::parse(*text);
        if (answer && answer->isDictionary() && answer->contains("error_code")) {
            errorCode = static_cast<std::int32_t>((*answer)["error_code"].integerValue());
        }
    }
    std::string key;
    // The service's code takes precedence over the HTTP status: status 401 with error_code 21315
    // reads "Token expired", not "Not Authorized". An unlisted code gets the general text,
    // whatever the status.
    if (errorCode >= 0) {
        auto found = errorKeys().find(errorCode);
        key = found != errorKeys().end() ? found->second : "WeiBo Server Result Error";
        // Decoding has this side effect, so failure handlers that decode before reporting tell the
        // delegate after the sign-out.
        if (errorCode == kSignOutErrorCode) DataProvider::unauthorizeSinaWeibo();
    } else if (const char* byStatus = statusKey(status)) {
        key = byStatus;
    } else {
        logger().warn("code {},weiboErrorCode {}", status, errorCode);
        key = "WeiBo Server Result Error";
    }
    return SinaWeiboRequestFailure{status, errorCode, textForKey(key)};
}

std::optional<platform::Value> SinaWeiboRequest::parseAnswer(const std::optional<std::string>& text) {
    std::optional<platform::Value> answer = text ? platform::Json::parse(*text) : std::nullopt;
    // A bare number or string is valid JSON but is rejected too, because the callers expect a list
    // or an object.
    if (answer && (answer->isArray() || answer->isDictionary())) return answer;
    logger().warn("解析数据有误,json数据格式可能有问题");
    // failure() has already run when null is returned, so callers must simply return; reporting
    // again would notify the delegate twice. The failure text is not JSON and code 200000 has no
    // status entry, so the shared decoder ends at the general error text.
    failure(SinaWeiboRequestFailure::kParseFailureCode, std::string(SinaWeiboRequestFailure::kParseFailureText));
    return std::nullopt;
}

void SinaWeiboRequest::deliver(const SinaWeiboResult& result) {
    // The locked pointer keeps the delegate alive for the length of the call.
    if (auto d = delegate()) d->sinaWeiboRequestData(*this, result);
}

void SinaWeiboRequest::reportErro(const std::string& text) {
    auto d = delegate();
    if (d && d->respondsToSinaWeiboRequestErro()) d->sinaWeiboRequestErro(*this, text);
}

void SinaWeiboRequest::reportFavoriter(const std::shared_ptr<WeiboResponse>& info) {
    auto d = delegate();
    if (d && d->respondsToSinaWeiboRequestDidFavoriterWithInfo()) d->sinaWeiboRequestDidFavoriterWithInfo(*this, info);
}

void SinaWeiboRequest::reportResponse(const std::shared_ptr<WeiboResponse>& info) {
    auto d = delegate();
    if (d && d->respondsToSinaWeiboRequestDidReceiveResponse()) d->sinaWeiboRequestDidReceiveResponse(*this, info);
}

std::shared_ptr<WeiboResponse> SinaWeiboRequest::response(bool success, std::string text, std::int32_t errorCode) {
    auto r = std::make_shared<WeiboResponse>();
    r->isSuccessed = success;
    r->strResponse = std::move(text);
    r->errorCode = errorCode;
    return r;
}

// Timeline

void SinaWeiboRequestTimeline::friendsTimeline(const OptionalText& sinceId, const OptionalText& maxId, int page,
                                               int count) {
    // An absent id is sent as -1. A maxId of "100" goes out as 99, which leaves out the post with
    // that id; one without a number gives 0 - 1, the same -1 as an absent one.
    std::int64_t since = sinceId ? idValue(*sinceId) : -1;
    std::int64_t max = maxId ? idValue(*maxId) - 1 : -1;
    blog().friends_timeline(since, max, count, page, 0, 0, target());
}

void SinaWeiboRequestTimeline::success(int, const std::optional<std::string>& text) {
    std::optional<platform::Value> answer = parseAnswer(text);
    if (!answer) return;
    // The list exists only while an answer is being handled, and setHandleCount() delivers only
    // while it does.
    _marrayWeibo = WeiboMessageList();
    _handleCount = 0;
    const std::vector<platform::Value> items = answerItems(*answer, "statuses");
    if (answer->isArray()) {
        // The total must be set before counting starts, because reaching it triggers delivery.
        _totalCount = static_cast<int>(items.size());
        if (items.empty()) {
            // With no items the total is 0, so this call matches at once and delivers an empty
            // list.
            setHandleCount(0);
            return;
        }
        for (const auto& item : items) {
            _marrayWeibo->push_back(WeiboMessage::initWithDictionary(item));
            // The post is stored before it is counted, so the last count finds a complete list.
            // With two items, count 1 does nothing and count 2 delivers.
            setHandleCount(_handleCount + 1);
        }
        return;
    }
    // An object answer bypasses the counter: its posts are collected and delivered in one go, and
    // an absent "statuses" gives an empty list.
    for (const auto& item : items) _marrayWeibo->push_back(WeiboMessage::initWithDictionary(item));
    WeiboMessageList list = std::move(*_marrayWeibo);
    _marrayWeibo.reset();
    deliver(list);
}

void SinaWeiboRequestTimeline::setHandleCount(int count) {
    _handleCount = count;
    if (_handleCount == _totalCount && _marrayWeibo) {
        WeiboMessageList list = std::move(*_marrayWeibo);
        // Clearing the member before delivery means that setting the same count again, even from
        // within the delegate's callback, cannot deliver the list twice.
        _marrayWeibo.reset();
        deliver(list);
    }
}

void SinaWeiboRequestTimeline::failure(int status, const std::optional<std::string>& text) {
    SinaWeiboRequestFailure f = localizedDescriptionForCode(status, text);
    logger().warn("timeline request failed: {}", f.localizedDescription);
    reportErro(f.localizedDescription);
}

// Post lists

void SinaWeiboPostListRequest::success(int, const std::optional<std::string>& text) {
    std::optional<platform::Value> answer = parseAnswer(text);
    if (!answer) return;
    _marrayWeibo.clear();
    for (const auto& item : answerItems(*answer, _key)) {
        // With an item key the post is nested one level down, as in favourites, where each entry
        // holds it under "status"; without one the entry is the post itself.
        const platform::Value& post = _itemKey ? item[_itemKey] : item;
        _marrayWeibo.push_back(WeiboMessage::initWithDictionary(post));
    }
    // Delivery works on a copy, so the member still holds the posts afterwards. The willDeliver()
    // hook sees them before the delegate does.
    WeiboMessageList copy = _marrayWeibo;
    willDeliver(copy);
    deliver(copy);
}

void SinaWeiboPostListRequest::failure(int status, const std::optional<std::string>& text) {
    SinaWeiboRequestFailure f = localizedDescriptionForCode(status, text);
    logger().warn("{} request failed: {}", _key, f.localizedDescription);
    reportErro(f.localizedDescription);
}

void SinaWeiboRequestUserTimeline::getSinaWeiboRequestUserTimeline(const OptionalText& uid, const OptionalText&,
                                                                   std::int64_t sinceId, std::int64_t maxId, int count,
                                                                   int page) {
    // The upper id is lowered by one as in friendsTimeline(): 100 becomes 99, and 0 becomes -1,
    // the value used there for an absent id.
    blog().user_timeline(uid, sinceId, maxId - 1, count, page, 0, 0, target());
}

void SinaWeiboRequestTodayHotRepost::getSinaWeiboRequestTodayHotRepost(int count) {
    blog().toaday_hot_repost(count, target());
}

void SinaWeiboRequestMyFavorites::getSinaWeiboRequestMyFavorites(int count, int page) {
    blog().favorites(count, page, target());
}

void SinaWeiboRequestMyFavorites::willDeliver(const WeiboMessageList& messages) {
    // An empty page leaves the saved favourites as they are.
    if (!messages.empty()) DataProvider::saveFavoritesListToPlist(0, messages);
}

// Comments

void SinaWeiboRequestCommentListByID::getSinaWeiboRequestCommentListByID(std::int64_t statusId, int count, int page) {
    blog().comments(statusId, count, page, target());
}

void SinaWeiboRequestCommentListByID::getSinaWeiboRequestCommentListByID(std::int64_t statusId, int count, int page,
                                                                         std::int64_t sinceId, std::int64_t maxId) {
    // Unlike in the post timelines, both id limits are passed on unchanged.
    blog().comments_show(statusId, count, page, sinceId, maxId, target());
}

void SinaWeiboRequestCommentListByID::success(int, const std::optional<std::string>& text) {
    std::optional<platform::Value> answer = parseAnswer(text);
    if (!answer) return;
    WeiboCommentPage page;
    for (const auto& item : answerItems(*answer, "comments")) page.weiboComment.push_back(WeiboComment::initWithDictionary(item));
    // The cursor is kept as the raw value; an array answer has no place for one, so it stays empty
    // there.
    if (answer->isDictionary() && answer->contains("next_cursor")) page.nextCommentId = (*answer)["next_cursor"];
    deliver(page);
}

void SinaWeiboRequestCommentListByID::failure(int status, const std::optional<std::string>& text) {
    SinaWeiboRequestFailure f = localizedDescriptionForCode(status, text);
    logger().warn("comment list request failed: {}", f.localizedDescription);
    reportErro(f.localizedDescription);
}

// Actions

void SinaWeiboActionRequest::success(int, const std::optional<std::string>&) {
    // The answer's text is not examined: reaching this callback is what counts as success.
    auto outcome = response(true, _successText);
    switch (_route) {
        case Route::Data: deliver(outcome); break;
        case Route::Favoriter: reportFavoriter(outcome); break;
        case Route::Response: reportResponse(outcome); break;
    }
}

void SinaWeiboActionRequest::failure(int status, const std::optional<std::string>& text) {
    SinaWeiboRequestFailure f = localizedDescriptionForCode(status, text);
    logger().warn("request failed: {}", f.localizedDescription);
    // The routes differ on failure. Data switches to the separate error callback, while the other
    // two use the same callback as for success, with isSuccessed false and the service's code, or
    // -1 when there was none. A new route needs a case in both switches.
    switch (_route) {
        case Route::Data: reportErro(f.localizedDescription); break;
        case Route::Favoriter: reportFavoriter(response(false, f.localizedDescription, f.errorCode)); break;
        case Route::Response: reportResponse(response(false, f.localizedDescription, f.errorCode)); break;
    }
}

void SinaWeiboRequestCommentByID::postSinaCommentByID(std::int64_t statusId, const std::string& comment,
                                                      std::int64_t cid, int withoutMention, int commentOri) {
    blog().statusComment(statusId, comment, cid, withoutMention, commentOri, target());
}

void SinaWeiboRequestPublish::publishToSina(const std::string& text, const std::shared_ptr<platform::Image>& image,
                                            const OptionalText& shareLink) {
    // No separator is inserted, so "Hi" with the link text "LINK" is posted as "HiLINK"; a caller
    // that wants a space must supply it.
    const std::string status = shareLink ? text + *shareLink : text;
    if (image) {
        blog().upload(status, image->jpegData(0.9), "image.jpg", "image/jpeg", target());
    } else {
        blog().update(status, target());
    }
}

void SinaWeiboRequestPublish::rePostToSina(std::int64_t statusId, const std::string& text, int isComment) {
    blog().statusRepost(statusId, text, isComment, target());
}

void SinaWeiboRequestFavoritesCreate::postSinaFavoritesCreate(std::int64_t statusId) {
    blog().favoritesCreate(statusId, target());
}

void SinaWeiboRequestFavoritesDestroy::postSinaFavoritesDestroy(std::int64_t statusId) {
    blog().favoritesDestroy(statusId, target());
}

void SinaWeiboRequestFriendshipsCreate::postSinaFriendshipsCreate(std::int64_t uid) {
    blog().friendshipsCreate(uid, "", target());
}

// User info

void SinaWeiboRequestGetUserBasicInfo::getSinaUserBasicInfo() {
    // The stage is set before the request starts, because success() uses it to tell the two
    // answers apart.
    _stage = 1;
    blog().getUserId(target());
}

void SinaWeiboRequestGetUserBasicInfo::success(int, const std::optional<std::string>& text) {
    if (_stage == 1) {
        // The id is read from the parsed answer, so blanks, a line end or a quoted id still give it.
        std::optional<platform::Value> answer = text ? platform::Json::parse(*text) : std::nullopt;
        OptionalText uid = answer && answer->isDictionary() ? idText((*answer)["uid"]) : std::nullopt;
        // A missing id, a zero or a text without a number does not start the second request.
        if (uid && idValue(*uid) != 0) {
            // Moving on first makes the profile answer take the stage 2 branch, however soon it
            // arrives.
            _stage = 2;
            blog().getUserBasicInfo(uid, target());
        } else {
            _stage = 0;
        }
        return;
    }
    if (_stage == 2) {
        // The stage returns to idle before delivery, so the delegate can start a new lookup from
        // its callback without having its stage overwritten.
        _stage = 0;
        std::optional<platform::Value> answer = text ? platform::Json::parse(*text) : std::nullopt;
        if (answer && answer->isDictionary()) deliver(WeiboUserBasicInfo::initWithDictionary(*answer));
    }
}

void SinaWeiboRequestGetUserBasicInfo::failure(int, const std::optional<std::string>& text) {
    _stage = 0;
    logger().warn("user info request failed");
    // The received text is passed on undecoded, so the error-code table and its sign-out play no
    // part here; null becomes an empty text.
    reportErro(text.value_or(""));
}

}  // namespace microblog

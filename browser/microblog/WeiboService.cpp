/*
 * Maps each service call to a request class and relays the outcomes to a weakly held delegate. The
 * call methods share one pattern: start<R>() makes a request reporting to this service, the
 * request's own method is called with the arguments, and setWeiboRequest stores it in place of the
 * former one. One request at a time is therefore kept, and a new call gives up the answer to the
 * last. Results travel back through the forwarders at the end, which check that the delegate is
 * alive and wants that outcome.
 */
#include "browser/microblog/WeiboService.h"

namespace microblog {

WeiboService::~WeiboService() { cancelRequest(); }

void WeiboService::setWeiboRequest(std::shared_ptr<SinaWeiboRequest> request) {
    // Without this test, storing the running request again would cancel it. An empty pointer
    // simply cancels what is running.
    if (request == _weiboRequest) return;
    cancelRequest();
    _weiboRequest = std::move(request);
}

void WeiboService::cancelRequest() {
    if (!_weiboRequest) return;
    _weiboRequest->cancelRequest();
    // Someone else may still hold the request, so it is detached here; otherwise it could go on
    // reporting to this service after being replaced.
    _weiboRequest->setDelegate({});
    _weiboRequest.reset();
}

// R needs a static create() and must derive from SinaWeiboRequest. The service must already be
// owned by a shared_ptr, or shared_from_this() throws. Until setWeiboRequest runs, the caller's
// local pointer is what this service has of the request.
template <class R>
std::shared_ptr<R> WeiboService::start() {
    auto request = R::create();
    request->setDelegate(std::static_pointer_cast<SinaWeiboRequestDelegate>(shared_from_this()));
    return request;
}

void WeiboService::friendTimeline(const OptionalText& sinceId, const OptionalText& maxId, int page, int count) {
    auto r = start<SinaWeiboRequestTimeline>();
    r->friendsTimeline(sinceId, maxId, page, count);
    setWeiboRequest(r);
}

// The id bounds are integers here but optional texts in friendTimeline, so an absent bound cannot
// be passed as nullopt.
void WeiboService::getUserTimeline(const OptionalText& uid, const OptionalText& screenName, std::int64_t sinceId,
                                   std::int64_t maxId, int count, int page) {
    auto r = start<SinaWeiboRequestUserTimeline>();
    r->getSinaWeiboRequestUserTimeline(uid, screenName, sinceId, maxId, count, page);
    setWeiboRequest(r);
}

void WeiboService::getDailyHotRepost(int count) {
    auto r = start<SinaWeiboRequestTodayHotRepost>();
    r->getSinaWeiboRequestTodayHotRepost(count);
    setWeiboRequest(r);
}

void WeiboService::getCommentListByID(std::int64_t statusId, int count, int page) {
    auto r = start<SinaWeiboRequestCommentListByID>();
    r->getSinaWeiboRequestCommentListByID(statusId, count, page);
    setWeiboRequest(r);
}

// Uses the same request class as the shorter overload; the two extra bounds select the request's
// longer method.
void WeiboService::getCommentListByID(std::int64_t statusId, int count, int page, std::int64_t sinceId,
                                      std::int64_t maxId) {
    auto r = start<SinaWeiboRequestCommentListByID>();
    r->getSinaWeiboRequestCommentListByID(statusId, count, page, sinceId, maxId);
    setWeiboRequest(r);
}

void WeiboService::postStatusComment(std::int64_t statusId, const std::string& comment, std::int64_t cid,
                                     int withoutMention, int commentOri) {
    auto r = start<SinaWeiboRequestCommentByID>();
    r->postSinaCommentByID(statusId, comment, cid, withoutMention, commentOri);
    setWeiboRequest(r);
}

void WeiboService::publishMesseageToSina(const std::string& text, const std::shared_ptr<platform::Image>& image,
                                         const OptionalText& shareLink) {
    auto r = start<SinaWeiboRequestPublish>();
    r->publishToSina(text, image, shareLink);
    setWeiboRequest(r);
}

// Reposting shares SinaWeiboRequestPublish with publishing, so the request's class alone does not
// tell the two apart.
void WeiboService::rePostMessageToSina(std::int64_t statusId, const std::string& text, int isComment) {
    auto r = start<SinaWeiboRequestPublish>();
    r->rePostToSina(statusId, text, isComment);
    setWeiboRequest(r);
}

void WeiboService::postFavoritesCreatetoSina(std::int64_t statusId) {
    auto r = start<SinaWeiboRequestFavoritesCreate>();
    r->postSinaFavoritesCreate(statusId);
    setWeiboRequest(r);
}

// Kept as a class separate from the adding request, because both outcomes reach the delegate
// through the same callback.
void WeiboService::postFavoritesDestroyToSina(std::int64_t statusId) {
    auto r = start<SinaWeiboRequestFavoritesDestroy>();
    r->postSinaFavoritesDestroy(statusId);
    setWeiboRequest(r);
}

void WeiboService::postFriendshipsCreateToSina(std::int64_t uid) {
    auto r = start<SinaWeiboRequestFriendshipsCreate>();
    r->postSinaFriendshipsCreate(uid);
    setWeiboRequest(r);
}

void WeiboService::getMyFavorites(int count, int page) {
    auto r = start<SinaWeiboRequestMyFavorites>();
    r->getSinaWeiboRequestMyFavorites(count, page);
    setWeiboRequest(r);
}

void WeiboService::getSinaUserBasicInfo() {
    auto r = start<SinaWeiboRequestGetUserBasicInfo>();
    r->getSinaUserBasicInfo();
    setWeiboRequest(r);
}

// The locked pointer keeps the delegate alive for the whole call. If it is gone, or does not want
// the data, the result is dropped.
void WeiboService::sinaWeiboRequestData(SinaWeiboRequest&, const SinaWeiboResult& data) {
    auto d = _delegate.lock();
    if (d && d->respondsToWeiboServiceDidReceiveData()) d->weiboServiceDidReceiveData(*this, data);
}

void WeiboService::sinaWeiboRequestErro(SinaWeiboRequest&, const std::string& text) {
    auto d = _delegate.lock();
    if (d && d->respondsToWeiboServiceDidFailWithError()) d->weiboServiceDidFailWithError(*this, text);
}

// Unlike the other forwarders, this one hands the request on, since `info` goes to the same
// delegate method for adding and removing.
void WeiboService::sinaWeiboRequestDidFavoriterWithInfo(SinaWeiboRequest& request,
                                                        const std::shared_ptr<WeiboResponse>& info) {
    auto d = _delegate.lock();
    if (d && d->respondsToWeiboServiceDidFavoriterWithInfo()) d->weiboServiceDidFavoriterWithInfo(*this, info, request);
}

void WeiboService::sinaWeiboRequestDidReceiveResponse(SinaWeiboRequest&, const std::shared_ptr<WeiboResponse>& response) {
    auto d = _delegate.lock();
    if (d && d->respondsToWeiboServiceDidReceiveResponse()) d->weiboServiceDidReceiveResponse(*this, response);
}

}  // namespace microblog

/*
 * Places a service object between the request classes and a delegate that picks the outcomes it
 * wants. Delegate methods come in pairs, a query that answers false by default and a callback with
 * an empty body, so an implementer overrides both. The service answers true to the requests' own
 * queries and leaves the filtering to its delegate. It shares ownership of the current request but
 * holds the delegate weakly.
 */
#pragma once
// The one door to the microblog service: each call creates its request, starts it and keeps it as the
// running request (cancelling the previous one), and forwards its results to the delegate.
#include <cstdint>
#include <memory>
#include <string>

#include "browser/microblog/SinaWeiboRequest.h"

namespace microblog {

class WeiboService;

// Overriding a callback without its query has no effect: the service asks first, and the default
// answer is false.
class WeiboServiceDelegate {
public:
    virtual ~WeiboServiceDelegate() = default;
    // Each method is called only when its respondsTo... answers true.
    virtual bool respondsToWeiboServiceDidReceiveData() const { return false; }
    // `service` is the calling object itself, so a delegate set on several services can tell them
    // apart.
    virtual void weiboServiceDidReceiveData(WeiboService& service, const SinaWeiboResult& data) {
        (void)service;
        (void)data;
    }
    virtual bool respondsToWeiboServiceDidFailWithError() const { return false; }
    virtual void weiboServiceDidFailWithError(WeiboService& service, const std::string& text) {
        (void)service;
        (void)text;
    }
    virtual bool respondsToWeiboServiceDidFavoriterWithInfo() const { return false; }
    // `request` tells adding (SinaWeiboRequestFavoritesCreate) from removing.
    virtual void weiboServiceDidFavoriterWithInfo(WeiboService& service, const std::shared_ptr<WeiboResponse>& info,
                                                  SinaWeiboRequest& request) {
        (void)service;
        (void)info;
        (void)request;
    }
    virtual bool respondsToWeiboServiceDidReceiveResponse() const { return false; }
    virtual void weiboServiceDidReceiveResponse(WeiboService& service, const std::shared_ptr<WeiboResponse>& response) {
        (void)service;
        (void)response;
    }
};

// Obtain it through create(): each call hands the request a shared pointer to the service, which a
// stack object cannot supply.
class WeiboService : public SinaWeiboRequestDelegate, public std::enable_shared_from_this<WeiboService> {
public:
    static std::shared_ptr<WeiboService> create() { return std::make_shared<WeiboService>(); }
    ~WeiboService() override;

    // The delegate need not be cleared before it dies; results arriving afterwards are dropped.
    void setDelegate(std::weak_ptr<WeiboServiceDelegate> delegate) { _delegate = std::move(delegate); }
    // Returns a reference to the member, which the next call changes. Copy the pointer to compare
    // the requests before and after a call.
    const std::shared_ptr<SinaWeiboRequest>& weiboRequest() const { return _weiboRequest; }
    void setWeiboRequest(std::shared_ptr<SinaWeiboRequest> request);
    void cancelRequest();

    // Here `page` comes before `count`, while the other paged calls take `count` first. Both are
    // ints, so the compiler does not notice a swap.
    void friendTimeline(const OptionalText& sinceId, const OptionalText& maxId, int page, int count);
    void getUserTimeline(const OptionalText& uid, const OptionalText& screenName, std::int64_t sinceId,
                         std::int64_t maxId, int count, int page);
    void getDailyHotRepost(int count);
    void getCommentListByID(std::int64_t statusId, int count, int page);
    void getCommentListByID(std::int64_t statusId, int count, int page, std::int64_t sinceId, std::int64_t maxId);
    void postStatusComment(std::int64_t statusId, const std::string& comment, std::int64_t cid, int withoutMention,
                           int commentOri);
    void publishMesseageToSina(const std::string& text, const std::shared_ptr<platform::Image>& image,
                               const OptionalText& shareLink);
    void rePostMessageToSina(std::int64_t statusId, const std::string& text, int isComment);
    void postFavoritesCreatetoSina(std::int64_t statusId);
    void postFavoritesDestroyToSina(std::int64_t statusId);
    void postFriendshipsCreateToSina(std::int64_t uid);
    void getMyFavorites(int count, int page);
    void getSinaUserBasicInfo();

    // SinaWeiboRequestDelegate
    void sinaWeiboRequestData(SinaWeiboRequest& request, const SinaWeiboResult& data) override;
    // Answers true whatever the delegate wants; its wishes are checked when the outcome is
    // forwarded.
    bool respondsToSinaWeiboRequestErro() const override { return true; }
    void sinaWeiboRequestErro(SinaWeiboRequest& request, const std::string& text) override;
    bool respondsToSinaWeiboRequestDidFavoriterWithInfo() const override { return true; }
    void sinaWeiboRequestDidFavoriterWithInfo(SinaWeiboRequest& request, const std::shared_ptr<WeiboResponse>& info) override;
    bool respondsToSinaWeiboRequestDidReceiveResponse() const override { return true; }
    void sinaWeiboRequestDidReceiveResponse(SinaWeiboRequest& request,
                                            const std::shared_ptr<WeiboResponse>& response) override;

private:
    // Defined in the .cpp, so it can be instantiated only there.
    template <class R>
    std::shared_ptr<R> start();

    std::weak_ptr<WeiboServiceDelegate> _delegate;
    // Null before the first call and after cancelRequest(). The forwarders do not clear it, so a
    // non-null pointer does not prove that a request is still running.
    std::shared_ptr<SinaWeiboRequest> _weiboRequest;
};

}  // namespace microblog

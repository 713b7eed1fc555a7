/*
 * Joins two article sources behind one delegate, tagging answers 0 for news and 1 for microblog.
 * News goes through the owned RSS cache, where `_request` holds the handle of the fetch in
 * progress; it is cleared when that fetch answers, fails or is cancelled. Microblog calls go to an
 * optional provider, and without one they do nothing. Delegates are held weakly in both
 * directions, so an answer reaches the reader only while its delegate is still alive.
 */
#include "browser/reader/ArticleDataCache.h"

#include <cstdlib>

namespace browser {

std::shared_ptr<ArticleDataCache> ArticleDataCache::create(std::shared_ptr<ReaderWeiboSource> weiboSource) {
    auto cache = std::make_shared<ArticleDataCache>(std::move(weiboSource));
    // The delegate is set here, not in the constructor, because a weak pointer to the cache can
    // only be had once a shared_ptr owns it.
    if (cache->_weiboDataProvider) cache->_weiboDataProvider->setDelegate(cache);
    return cache;
}

ArticleDataCache::ArticleDataCache(std::shared_ptr<ReaderWeiboSource> weiboSource)
    : _rssDataCache(RSSDataCache::create()), _weiboDataProvider(std::move(weiboSource)) {}

ArticleDataCache::~ArticleDataCache() {
    if (_request) _rssDataCache->cancelGetRssArticle(_request);
    _rssDataCache->setDelegate({});
    if (_weiboDataProvider) _weiboDataProvider->setDelegate({});
}

void ArticleDataCache::getRssArticles(const std::string& channel, int count, std::int64_t sinceId,
                                      std::int64_t maxId, int type) {
    if (_request) _rssDataCache->cancelGetRssArticle(_request);
    // Dropping the old handle before the new fetch starts means `_request` only ever names the
    // latest one.
    _request.reset();
    _rssDataCache->setDelegate(weak_from_this());
    _request = _rssDataCache->getRssArticles(channel, count, sinceId, maxId, type);
}

void ArticleDataCache::runWithUid(const std::string& uid) {
    if (_weiboDataProvider) _weiboDataProvider->runWithUID(uid);
}

// Pages hold 20 items and count from 1. With 100 cached, shown = 40 asks for page 40 / 20 + 1 = 3.
// With nothing shown and nothing cached, page 1 is still requested locally; once everything cached
// is on screen, for example shown = 20 of 20, the preload runs instead.
void ArticleDataCache::loadWeiboMessage(int shown, const std::string& uid, int type) {
    if (!_weiboDataProvider) return;
    _weiboDataProvider->setDelegate(weak_from_this());
    const int cached = _weiboDataProvider->numberOfCachedWeiboMessages(0);
    if (shown < cached)
        loadWeiboMessageFromLocal(uid, type, shown / 20 + 1);
    else if (shown < 1)
        loadWeiboMessageFromLocal(uid, type, 1);
    else
        weiboMessagePreLoad(uid, type);
}

void ArticleDataCache::weiboMessagePreLoad(const std::string& uid, int type) {
    if (!_weiboDataProvider) return;
    _weiboDataProvider->cancelWeiBoOperation();
    _weiboDataProvider->userWeiboTimelingPreload(0, uid, type);
}

void ArticleDataCache::loadWeiboMessageFromLocal(const std::string& uid, int type, int page) {
    if (!_weiboDataProvider) return;
    std::optional<std::string> user;
    // A uid that is empty, "0" or does not start with a number parses as 0 and is passed on as no
    // user at all.
    if (std::strtoll(uid.c_str(), nullptr, 10) != 0) user = uid;
    _weiboDataProvider->userWeiboTimeline(0, user, 0, 20, page, type);
}

void ArticleDataCache::getweiboRefresh(const std::optional<std::string>& uid, int type) {
    if (!_weiboDataProvider) return;
    _weiboDataProvider->cancelWeiBoOperation();
    _weiboDataProvider->userWeiboTimelineRefresh(0, uid, type);
}

void ArticleDataCache::cancelRequest() {
    if (_request) {
        _rssDataCache->cancelGetRssArticle(_request);
        // Clearing the handle lets a following call reach the microblog branch.
        _request.reset();
    } else if (_weiboDataProvider) {
        _weiboDataProvider->cancelWeiBoOperation();
    }
}

void ArticleDataCache::RSSDataCacheDidRecieveData(RSSDataCache&,
                                                  const std::shared_ptr<RSSArticleProvider>& handle,
                                                  const RSSArticleList& articles) {
    // Holds the cache alive through the callback, in which the delegate may release its last
    // reference.
    auto self = shared_from_this();
    // A late answer to an earlier fetch does not match, so it cannot clear the handle of a newer
    // one.
    if (handle == _request) _request.reset();
    if (auto delegate = _delegate.lock())
        delegate->ArticleDataCacheDidRecieveData(*this, 0, std::any(articles));
}

void ArticleDataCache::RSSDataCacheDidFailWithError(RSSDataCache&,
                                                    const std::shared_ptr<RSSArticleProvider>& handle,
                                                    const platform::Error& error) {
    auto self = shared_from_this();
    if (handle == _request) _request.reset();
    if (auto delegate = _delegate.lock()) delegate->ArticleDataCacheDidFailWithError(*this, 0, error);
}

void ArticleDataCache::dataProviderDidReceiveData(const std::any& data) {
    if (auto delegate = _delegate.lock()) delegate->ArticleDataCacheDidRecieveData(*this, 1, data);
}

// A failure value is wrapped in an error with code -1 and kept under the failure-reason key of
// `userInfo`. Without one the delegate is still told, with an empty error.
void ArticleDataCache::dataProviderDidFailWithError(const std::optional<platform::Value>& failure) {
    std::optional<platform::Error> error;
    if (failure) {
        error = platform::Error{"NSOSStatusErrorDomain", -1, "", "", platform::Value::dictionary()};
        error->userInfo.set("NSLocalizedFailureReasonErrorKey", *failure);
    }
    if (auto delegate = _delegate.lock()) delegate->ArticleDataCacheDidFailWithError(*this, 1, error);
}

}  // namespace browser

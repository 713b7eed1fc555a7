/*
 * Keeps each running provider alive in _providers, since the provider's own link back to the cache
 * is only weak. An answer or failure takes the provider out of the list first and then reaches the
 * delegate together with the handle that getRssArticles returned.
 */
#include "browser/reader/RSSDataCache.h"

#include <algorithm>

namespace browser {

RSSDataCache::~RSSDataCache() {
    for (auto& provider : _providers) provider->cancel();
}

std::shared_ptr<RSSArticleProvider> RSSDataCache::getRssArticles(const std::string& channel, int count,
                                                                 std::int64_t, std::int64_t maxId, int type) {
    auto provider = RSSArticleProvider::create();
    provider->setDelegate(weak_from_this());
    // Listed before the fetch starts, because an answer from an unlisted provider is ignored.
    _providers.push_back(provider);
    provider->getArticles(channel, count, 0, std::max<std::int64_t>(maxId, 0), type);
    return provider;
}

void RSSDataCache::cancelGetRssArticle(const std::shared_ptr<RSSArticleProvider>& handle) {
    if (!handle) return;
    handle->cancel();
    giveUp(*handle);
}

// Returns an owning pointer so the provider outlives its removal from the list; null means it was
// no longer held.
std::shared_ptr<RSSArticleProvider> RSSDataCache::giveUp(RSSArticleProvider& provider) {
    auto it = std::find_if(_providers.begin(), _providers.end(),
                           [&](const auto& held) { return held.get() == &provider; });
    if (it == _providers.end()) return nullptr;
    auto held = *it;
    _providers.erase(it);
    return held;
}

void RSSDataCache::RSSArticleProviderRecievedArticles(
    RSSArticleProvider& provider, const std::vector<std::shared_ptr<ModelRSSArticle>>& articles) {
    // Keeps the cache alive should the delegate release it during the call.
    auto self = shared_from_this();
    auto handle = giveUp(provider);
    if (!handle) return;
    if (auto delegate = _delegate.lock()) delegate->RSSDataCacheDidRecieveData(*this, handle, articles);
}

void RSSDataCache::RSSArticleProviderDidFailWithError(RSSArticleProvider& provider,
                                                      const platform::Error& error) {
    auto self = shared_from_this();
    auto handle = giveUp(provider);
    if (!handle) return;
    if (auto delegate = _delegate.lock()) delegate->RSSDataCacheDidFailWithError(*this, handle, error);
}

}  // namespace browser

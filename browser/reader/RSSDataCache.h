#pragma once
// Starts one article provider per news fetch and keeps it until it has answered or was cancelled; the
// provider itself is the fetch's handle.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "browser/reader/RSSArticleProvider.h"

namespace browser {

class RSSDataCache;

class RSSDataCacheDelegate {
public:
    virtual ~RSSDataCacheDelegate() = default;
    virtual void RSSDataCacheDidRecieveData(
        RSSDataCache& cache, const std::shared_ptr<RSSArticleProvider>& handle,
        const std::vector<std::shared_ptr<ModelRSSArticle>>& articles) = 0;
    virtual void RSSDataCacheDidFailWithError(RSSDataCache& cache,
                                              const std::shared_ptr<RSSArticleProvider>& handle,
                                              const platform::Error& error) = 0;
};

class RSSDataCache : public RSSArticleProviderDelegate, public std::enable_shared_from_this<RSSDataCache> {
public:
    static std::shared_ptr<RSSDataCache> create() { return std::make_shared<RSSDataCache>(); }
    ~RSSDataCache() override;

    // The since id is not passed on (the provider asks from 0); a negative maximum id becomes 0.
    std::shared_ptr<RSSArticleProvider> getRssArticles(const std::string& channel, int count,
                                                       std::int64_t sinceId, std::int64_t maxId, int type);
    void cancelGetRssArticle(const std::shared_ptr<RSSArticleProvider>& handle);

    std::weak_ptr<RSSDataCacheDelegate> delegate() const { return _delegate; }
    void setDelegate(std::weak_ptr<RSSDataCacheDelegate> delegate) { _delegate = std::move(delegate); }

    void RSSArticleProviderRecievedArticles(
        RSSArticleProvider& provider, const std::vector<std::shared_ptr<ModelRSSArticle>>& articles) override;
    void RSSArticleProviderDidFailWithError(RSSArticleProvider& provider,
                                            const platform::Error& error) override;

private:
    std::shared_ptr<RSSArticleProvider> giveUp(RSSArticleProvider& provider);

    std::weak_ptr<RSSDataCacheDelegate> _delegate;
    std::vector<std::shared_ptr<RSSArticleProvider>> _providers;
};

}  // namespace browser

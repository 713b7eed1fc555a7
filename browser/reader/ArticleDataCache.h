#pragma once
// The reader controller's one source of articles: news from the reader server or the article database
// (kind 0, a list of records), microblog timelines from the microblog client (kind 1, as it delivers them).
// Every answer arrives on the main thread, never inside the call that asked.
#include <any>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "browser/reader/RSSDataCache.h"
#include "browser/reader/ReaderWeiboSource.h"

namespace browser {

class ArticleDataCache;

using RSSArticleList = std::vector<std::shared_ptr<ModelRSSArticle>>;

class ArticleDataCacheDelegate {
public:
    virtual ~ArticleDataCacheDelegate() = default;
    // Kind 0: an RSSArticleList, largest id first; kind 1: the microblog client's data unchanged.
    virtual void ArticleDataCacheDidRecieveData(ArticleDataCache& cache, int articleType,
                                                const std::any& data) = 0;
    // Kind 1 without a failure value passes no error.
    virtual void ArticleDataCacheDidFailWithError(ArticleDataCache& cache, int articleType,
                                                  const std::optional<platform::Error>& error) = 0;
};

class ArticleDataCache : public RSSDataCacheDelegate,
                         public ReaderWeiboSourceDelegate,
                         public std::enable_shared_from_this<ArticleDataCache> {
public:
    static std::shared_ptr<ArticleDataCache> create(std::shared_ptr<ReaderWeiboSource> weiboSource = nullptr);
    ~ArticleDataCache() override;

    std::weak_ptr<ArticleDataCacheDelegate> delegate() const { return _delegate; }
    void setDelegate(std::weak_ptr<ArticleDataCacheDelegate> delegate) { _delegate = std::move(delegate); }

    // Cancels the outstanding news fetch and starts a new one.
    void getRssArticles(const std::string& channel, int count, std::int64_t sinceId, std::int64_t maxId,
                        int type);
    void runWithUid(const std::string& uid);
    // The next page of a timeline after `shown` items.
    void loadWeiboMessage(int shown, const std::string& uid, int type);
    void weiboMessagePreLoad(const std::string& uid, int type);
    void loadWeiboMessageFromLocal(const std::string& uid, int type, int page);
    void getWeiboUpdate(const std::optional<std::string>& uid, int type) { getweiboRefresh(uid, type); }
    void getweiboRefresh(const std::optional<std::string>& uid, int type);
    // Cancels the news fetch when one is out, otherwise the microblog operation.
    void cancelRequest();

    const std::shared_ptr<RSSArticleProvider>& request() const { return _request; }

    void RSSDataCacheDidRecieveData(RSSDataCache& cache, const std::shared_ptr<RSSArticleProvider>& handle,
                                    const RSSArticleList& articles) override;
    void RSSDataCacheDidFailWithError(RSSDataCache& cache, const std::shared_ptr<RSSArticleProvider>& handle,
                                      const platform::Error& error) override;
    void dataProviderDidReceiveData(const std::any& data) override;
    void dataProviderDidFailWithError(const std::optional<platform::Value>& failure) override;

    explicit ArticleDataCache(std::shared_ptr<ReaderWeiboSource> weiboSource);

private:
    std::shared_ptr<RSSArticleProvider> _request;
    std::shared_ptr<RSSDataCache> _rssDataCache;
    std::shared_ptr<ReaderWeiboSource> _weiboDataProvider;
    std::weak_ptr<ArticleDataCacheDelegate> _delegate;
};

}  // namespace browser

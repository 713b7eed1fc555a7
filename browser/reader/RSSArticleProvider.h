#pragma once
// One fetch of a news channel's articles: from the reader server when the network is available, from the
// article database otherwise or after any server failure. Server answers are marked read from the
// database's map, delivered, then stored. Every delivery happens on a later turn of the main run loop.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "browser/reader/RSSArticleRequest.h"
#include "browser/reader/RSSDatabase.h"

namespace browser {

class RSSArticleProvider;

class RSSArticleProviderDelegate {
public:
    virtual ~RSSArticleProviderDelegate() = default;
    virtual void RSSArticleProviderRecievedArticles(
        RSSArticleProvider& provider, const std::vector<std::shared_ptr<ModelRSSArticle>>& articles) = 0;
    virtual void RSSArticleProviderDidFailWithError(RSSArticleProvider& provider,
                                                    const platform::Error& error) = 0;
};

class RSSArticleProvider : public RSSArticleRequestDelegate,
                           public RSSDatabaseDelegate,
                           public std::enable_shared_from_this<RSSArticleProvider> {
public:
    static std::shared_ptr<RSSArticleProvider> create() { return std::make_shared<RSSArticleProvider>(); }
    ~RSSArticleProvider() override;

    void getArticles(const std::string& channel, int count, std::int64_t sinceId, std::int64_t maxId,
                     int type);
    // Nothing more is delivered.
    void cancel();

    std::weak_ptr<RSSArticleProviderDelegate> delegate() const { return _delegate; }
    void setDelegate(std::weak_ptr<RSSArticleProviderDelegate> delegate) { _delegate = std::move(delegate); }
    const std::string& channelName() const { return _channelName; }
    int channelType() const { return _channelType; }

    void RSSArticleRequestDidRecvData(RSSArticleRequest& request, const platform::Value& answer) override;
    void RSSArticleRequestDidFailWithError(RSSArticleRequest& request, const platform::Error& error) override;
    void RSSDatabaseDidQueryData(RSSDatabase& database,
                                 const std::vector<std::shared_ptr<ModelRSSArticle>>& articles) override;
    void RSSDatabaseDidFailWithError(RSSDatabase& database, const platform::Error& error) override;

private:
    void queryDatabase();
    void deliver(std::vector<std::shared_ptr<ModelRSSArticle>> articles);

    int _count = 0;
    std::int64_t _maxId = 0;
    std::int64_t _sinceId = 0;
    std::string _channelName;
    std::shared_ptr<RSSDatabase> _db;
    std::shared_ptr<RSSArticleRequest> _request;
    std::weak_ptr<RSSArticleProviderDelegate> _delegate;
    int _channelType = 0;
};

}  // namespace browser

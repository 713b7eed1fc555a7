#pragma once
// Fetches one page of a channel's article list from the reader server and answers its delegate with the
// parsed JSON answer or an error. The fetch starts on a later turn of the main run loop.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/base/Data.h"
#include "platform/base/Value.h"
#include "platform/foundation/URLConnection.h"

namespace browser {

class RSSArticleRequest;

inline constexpr const char* NSRSSArticleDataParseErrorKey = "NSRSSArticleDataParseErrorKey";
inline constexpr const char* NSRSSArticleResponeErrorKey = "NSRSSArticleResponeErrorKey";

class RSSArticleRequestDelegate {
public:
    virtual ~RSSArticleRequestDelegate() = default;
    // "response" was 1: the whole parsed answer.
    virtual void RSSArticleRequestDidRecvData(RSSArticleRequest& request, const platform::Value& answer) = 0;
    virtual void RSSArticleRequestDidFailWithError(RSSArticleRequest& request,
                                                   const platform::Error& error) = 0;
};

class RSSArticleRequest : public platform::URLConnectionDelegate,
                          public std::enable_shared_from_this<RSSArticleRequest> {
public:
    static std::shared_ptr<RSSArticleRequest> create() { return std::make_shared<RSSArticleRequest>(); }
    ~RSSArticleRequest() override;

    // The request address for a page of the channel (the channel key may be empty: no "&channel=").
    static std::string articleListURL(const std::string& channel, int count, std::int64_t sinceId,
                                      std::int64_t maxId, int channelType);

    void getArticles(const std::string& channel, int count, std::int64_t sinceId, std::int64_t maxId,
                     int type);
    // No answer is delivered after this; a running connection is cancelled.
    void cancel();

    std::weak_ptr<RSSArticleRequestDelegate> delegate() const { return _delegate; }
    void setDelegate(std::weak_ptr<RSSArticleRequestDelegate> delegate) { _delegate = std::move(delegate); }
    int channelType() const { return channelType_; }

    void connectionDidReceiveData(platform::URLConnection& connection, const platform::Data& data) override;
    void connectionDidFinishLoading(platform::URLConnection& connection) override;
    void connectionDidFailWithError(platform::URLConnection& connection,
                                    const platform::Error& error) override;

private:
    void start(const std::string& channel, int count, std::int64_t sinceId, std::int64_t maxId);
    void fail(const platform::Error& error);

    std::string _data;
    std::shared_ptr<platform::URLConnection> _connection;
    std::weak_ptr<RSSArticleRequestDelegate> _delegate;
    int channelType_ = 0;
};

}  // namespace browser

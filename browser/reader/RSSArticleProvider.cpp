/*
 * Turns a channel request into one list of article records, whichever source supplies it.
 * getArticles remembers its arguments, then asks either the request object or the database; a
 * failed request goes on to queryDatabase with those same arguments. Both paths meet in deliver,
 * which posts to the main run loop and looks the delegate up only when that turn comes. The object
 * must be owned by a shared_ptr, since it hands out weak and shared pointers to itself.
 */
#include "browser/reader/RSSArticleProvider.h"

#include <algorithm>

#include "browser/shell/utilities/InternetConnection.h"
#include "platform/foundation/RunLoop.h"

namespace browser {

RSSArticleProvider::~RSSArticleProvider() {
    if (_request) _request->cancel();
}

void RSSArticleProvider::getArticles(const std::string& channel, int count, std::int64_t sinceId,
                                     std::int64_t maxId, int type) {
    _channelType = type;
    _count = count;
    _maxId = maxId;
    _sinceId = sinceId;
    _channelName = channel;
    if (InternetConnection::netWorkAvailable()) {
        if (!_request) _request = RSSArticleRequest::create();
        // Set again before each fetch because the request's cancel() clears its delegate; weak
        // because the provider already owns the request.
        _request->setDelegate(weak_from_this());
        _request->getArticles(channel, count, sinceId, maxId, type);
    } else {
        queryDatabase();
    }
}

void RSSArticleProvider::queryDatabase() {
    if (!_db) _db = RSSDatabase::sharedInstance();
    _db->getArticles(_channelName, _count, _sinceId, _maxId, shared_from_this());
}

// A query already queued still runs and a posted delivery still takes its turn, but both then find
// the delegate gone.
void RSSArticleProvider::cancel() {
    if (_request) _request->cancel();
    _delegate.reset();
}

void RSSArticleProvider::RSSArticleRequestDidRecvData(RSSArticleRequest&, const platform::Value& answer) {
    if (!answer.isDictionary()) return;
    const std::string channel = answer["channel"].stringValue();
    if (!_db) _db = RSSDatabase::sharedInstance();
    // The read ids are looked up under the channel named in the answer, not under _channelName.
    const auto& readMap = _db->readStatusDict();
    const auto readIds = readMap.find(channel);
    std::vector<std::shared_ptr<ModelRSSArticle>> articles;
    articles.reserve(40);
    if (const platform::Value::Array* entries = answer["entry"].arrayValue()) {
        for (const platform::Value& entry : *entries) {
            auto article = _channelType == 2 ? ModelRSSArticle::initWithWeiboDictionary(entry, channel)
                                             : ModelRSSArticle::initWithDictionary(entry, channel);
            const std::int64_t id = entry["contentid"].integerValue();
            if (readIds != readMap.end() &&
                std::find(readIds->second.begin(), readIds->second.end(), id) != readIds->second.end())
                article->read = true;
            articles.push_back(std::move(article));
        }
    }
    deliver(std::move(articles));
    // Stores the raw answer rather than the records. The write is only queued, so the delivery
    // does not wait for it.
    _db->serializeRssArticles(answer);
}

void RSSArticleProvider::RSSArticleRequestDidFailWithError(RSSArticleRequest&, const platform::Error&) {
    queryDatabase();
}

void RSSArticleProvider::RSSDatabaseDidQueryData(
    RSSDatabase&, const std::vector<std::shared_ptr<ModelRSSArticle>>& articles) {
    deliver(articles);
}

void RSSArticleProvider::RSSDatabaseDidFailWithError(RSSDatabase&, const platform::Error& error) {
    platform::RunLoop::main().post([self = shared_from_this(), error] {
        if (auto delegate = self->_delegate.lock())
            delegate->RSSArticleProviderDidFailWithError(*self, error);
    });
}

void RSSArticleProvider::deliver(std::vector<std::shared_ptr<ModelRSSArticle>> articles) {
    platform::RunLoop::main().post([self = shared_from_this(), articles = std::move(articles)] {
        if (auto delegate = self->_delegate.lock())
            delegate->RSSArticleProviderRecievedArticles(*self, articles);
    });
}

}  // namespace browser

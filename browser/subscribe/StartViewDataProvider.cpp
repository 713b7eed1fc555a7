/*
 * Hands catalogue lookups to the shared store, and version checks and refreshes to two request
 * objects, each made on first use and then reused. What a request receives or fails with comes
 * back here and goes on to the provider's own delegate, if that is still alive. The provider must
 * be owned by a shared_ptr before a request is made, since weak_from_this() is otherwise empty.
 */
#include "browser/subscribe/StartViewDataProvider.h"

#include "browser/subscribe/StartViewDataCache.h"

namespace browser {

StartViewDataProvider::~StartViewDataProvider() {
    if (_requestURL) _requestURL->setDelegate({});
    if (_requestVersion) _requestVersion->setDelegate({});
}

std::shared_ptr<CategoryCollection> StartViewDataProvider::channelList(int type) {
    auto store = StartViewDataCache::sharedCacheManager();
    // initChannelList() returns nothing, so the catalogue is looked up again after it has been
    // built.
    if (!store->channelList(type)) store->initChannelList();
    return store->channelList(type);
}

void StartViewDataProvider::checkChannelListVersion(std::function<void(bool)> callback) {
    if (!_requestVersion) {
        _requestVersion = std::make_shared<ChannelRequestVersion>();
        _requestVersion->setDelegate(weak_from_this());
    }
    _requestVersion->checkVersion(std::move(callback));
}

void StartViewDataProvider::refreshChannelList(int, std::function<void(std::optional<bool>)> callback) {
    if (!_requestURL) {
        _requestURL = std::make_shared<ChannelRequestFullCommon>();
        _requestURL->setDelegate(weak_from_this());
    }
    _requestURL->runRequest(std::move(callback));
}

void StartViewDataProvider::urlServiceRequestDidReceiveInfo(URLServiceRequest&, const platform::Value& info) {
    if (auto d = delegate.lock()) d->dataProviderDidReceiveData(*this, info);
}

void StartViewDataProvider::urlServiceRequestDidFailWithInfo(URLServiceRequest&,
                                                             const platform::Value& info) {
    if (auto d = delegate.lock()) d->dataProviderDidFailWithError(*this, info);
}

}  // namespace browser

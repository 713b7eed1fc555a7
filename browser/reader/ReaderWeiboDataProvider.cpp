/*
 * Passes traffic both ways between the reader and the microblog client's data provider. Timeline
 * requests go straight down to the wrapped provider, and its answers come back through the two
 * delegate methods, which repackage them for the reader's own delegate. No answer is cached or
 * queued here, so one that arrives while no delegate is alive is dropped.
 */
#include "browser/reader/ReaderWeiboDataProvider.h"

namespace browser {

std::shared_ptr<ReaderWeiboDataProvider> ReaderWeiboDataProvider::create() {
    auto source = std::make_shared<ReaderWeiboDataProvider>();
    // The wiring needs a shared pointer to the adapter, which exists only once make_shared has
    // returned, so it is done here and not in a constructor.
    source->_provider = microblog::DataProvider::create();
    source->_provider->setDelegate(std::static_pointer_cast<microblog::DataProviderDelegate>(source));
    return source;
}

void ReaderWeiboDataProvider::runWithUID(const std::string& uid) { _provider->runWithUID(uid); }

int ReaderWeiboDataProvider::numberOfCachedWeiboMessages(int) {
    return static_cast<int>(_provider->numberOfCachedWeiboMessages(0));
}

void ReaderWeiboDataProvider::userWeiboTimeline(int, const std::optional<std::string>& uid,
                                                std::int64_t maxId, int count, int page, int type) {
    _provider->userWeiboTimeline(0, uid, maxId, count, page, type);
}

void ReaderWeiboDataProvider::userWeiboTimelingPreload(int, const std::optional<std::string>& uid, int type) {
    _provider->userWeiboTimelingPreload(0, uid, type);
}

void ReaderWeiboDataProvider::userWeiboTimelineRefresh(int, const std::optional<std::string>& uid, int type) {
    _provider->userWeiboTimelineRefresh(0, uid, type);
}

void ReaderWeiboDataProvider::cancelWeiBoOperation() { _provider->cancelWeiBoOperation(); }

void ReaderWeiboDataProvider::dataProviderDidReceiveData(microblog::DataProvider&,
                                                         const microblog::DataProviderResult& data) {
    auto delegate = _delegate.lock();
    if (!delegate) return;
    // any_cast matches the exact type, so posts are unwrapped to a bare WeiboMessageList first;
    // another result travels as the whole DataProviderResult variant.
    if (const auto* posts = std::get_if<microblog::WeiboMessageList>(&data)) {
        delegate->dataProviderDidReceiveData(std::any(*posts));
    } else {
        delegate->dataProviderDidReceiveData(std::any(data));
    }
}

void ReaderWeiboDataProvider::dataProviderDidFailWithError(microblog::DataProvider&,
                                                           const std::string& text) {
    if (auto delegate = _delegate.lock()) delegate->dataProviderDidFailWithError(platform::Value(text));
}

}  // namespace browser

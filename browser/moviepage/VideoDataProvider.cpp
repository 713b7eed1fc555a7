/*
 * Decides when the channel list has to be downloaded and tells observers when it can be read.
 * requestData loads the cached list and asks for the checksum; a changed digest triggers the list
 * request, whose reply goes to the cache, while an equal one just reloads the cache. Open requests
 * sit in _dataReqs until they succeed or fail, and that list also blocks a second request of the
 * same category.
 */
#include "browser/moviepage/VideoDataProvider.h"

#include <algorithm>

#include "browser/moviepage/VideoChannelRequest.h"
#include "platform/base/Format.h"
#include "platform/foundation/NotificationCenter.h"

namespace browser {

std::shared_ptr<VideoDataProvider> VideoDataProvider::create() {
    auto provider = std::make_shared<VideoDataProvider>();
    provider->_dataCache = std::make_shared<VideoDataCache>();
    provider->_dataCache->setMornitor(std::static_pointer_cast<LoadDataMornitor>(provider));
    return provider;
}

VideoDataProvider::~VideoDataProvider() {
    if (_dataCache) _dataCache->setMornitor({});
    for (auto& request : _dataReqs) request->setDelegate({});
}

void VideoDataProvider::requestData() {
    _dataCache->loadData();
    md5Reqest();
}

bool VideoDataProvider::requestIsInProgress(const std::string& category) const {
    return std::any_of(_dataReqs.begin(), _dataReqs.end(), [&](const auto& request) {
        const platform::Value& value = request->requestParam()["category"];
        return value.string() && *value.string() == category;
    });
}

void VideoDataProvider::send(std::shared_ptr<BaseUrlRequest> request, const char* category) {
    request->setDelegate(std::static_pointer_cast<RequestResultDelegate>(shared_from_this()));
    // Listed before it starts, so a callback can find it as soon as one arrives.
    _dataReqs.push_back(request);
    request->requestWithMethod(0, platform::Value::dictionary({{"category", category}}));
}

void VideoDataProvider::md5Reqest() {
    if (requestIsInProgress(kVideoMd5RequestCategory)) return;
    send(std::make_shared<VideoChannelMd5Request>(), kVideoMd5RequestCategory);
}

void VideoDataProvider::videoDataRequest() {
    if (requestIsInProgress(kVideoDataRequestCategory)) return;
    send(std::make_shared<VideoChannelUrlRequest>(), kVideoDataRequestCategory);
}

std::vector<std::shared_ptr<BaseUrlRequest>>::iterator VideoDataProvider::find(void* request) {
    // Compares addresses only and does not dereference the pointer, which fits BaseUrlRequest
    // passing its own this.
    return std::find_if(_dataReqs.begin(), _dataReqs.end(),
                        [&](const auto& candidate) { return candidate.get() == request; });
}

void VideoDataProvider::notifyDataUpdated(int code) {
    platform::NotificationCenter::defaultCenter()->postNotificationName(
        kUpdateVideoDataNotification, std::make_shared<std::string>(platform::stringWithFormat("%d", code)));
}

void VideoDataProvider::requestSucceeded(void* request) {
    auto it = find(request);
    if (it == _dataReqs.end()) return;
    // Keeps the request alive after the erase; category below refers into its parameters.
    auto held = *it;
    _dataReqs.erase(it);
    const platform::Value& category = held->requestParam()["category"];
    if (category.stringValue() == kVideoMd5RequestCategory) {
        std::optional<std::string> digest;
        if (held->receivedDic())
            if (const std::string* md5 = (*held->receivedDic())["VideoMd5"].string()) digest = *md5;
        if (digest == _lastMd5) {
            _dataCache->loadData();
            return;
        }
        _lastMd5 = digest;
        videoDataRequest();
        return;
    }
    _dataCache->saveData(held->receivedDic());
    notifyDataUpdated(0);
}

// After a failure observers get -1, then 0 once the cached list is ready. A request not in the
// list brings no -1 but still loads the cache.
void VideoDataProvider::requestFailed(void* request, const platform::Error&) {
    auto it = find(request);
    if (it != _dataReqs.end()) {
        _dataReqs.erase(it);
        notifyDataUpdated(-1);
    }
    _dataCache->loadData();
}

void VideoDataProvider::loadingDataProgress(float progress) {
    // The exact comparison works because the cache passes the literal 1.0f.
    if (progress == 1.0f) notifyDataUpdated(0);
}

}  // namespace browser

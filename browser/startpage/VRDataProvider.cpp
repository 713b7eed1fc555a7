/*
 * Connects a request, a cache and a notification for one data type. requestData puts a request in
 * the in-flight list and sends it; the callbacks find it there by address, pass a success to the
 * cache and take it off the list. The provider is also the cache's monitor, so a completed load is
 * announced through the same notification as new server data. It hands out shared pointers to
 * itself, so a shared_ptr must own it before setUp or requestData runs.
 */
#include "browser/startpage/VRDataProvider.h"

#include <algorithm>

#include "browser/startpage/VRUrlRequest.h"
#include "platform/base/Format.h"
#include "platform/foundation/NotificationCenter.h"

namespace browser {

VRDataProvider::~VRDataProvider() {
    if (_dataCache) _dataCache->setMornitor({});
    for (auto& request : _dataReqs) request->setDelegate({});
}

void VRDataProvider::setUp(std::shared_ptr<VRDataCache> cache) {
    cache->loadData();
    setDataCache(std::move(cache));
}

void VRDataProvider::setDataCache(std::shared_ptr<VRDataCache> cache) {
    if (_dataCache) _dataCache->setMornitor({});
    _dataCache = std::move(cache);
    if (_dataCache) _dataCache->setMornitor(std::static_pointer_cast<LoadDataMornitor>(shared_from_this()));
}

void VRDataProvider::requestData() {
    if (requestIsInProgress(typeName())) return;
    auto request = std::make_shared<VRUrlRequest>(requestPath());
    request->setDelegate(std::static_pointer_cast<RequestResultDelegate>(shared_from_this()));
    // Listed before sending, so a callback that arrives during the send already finds the request.
    _dataReqs.push_back(request);
    request->sendWithMethod(0, platform::Value::dictionary({{"vrdp_type", typeName()}}));
}

bool VRDataProvider::requestIsInProgress(const std::string& typeName) const {
    // A provider with an empty type name is never held back by a request in flight.
    if (typeName.empty()) return false;
    return std::any_of(_dataReqs.begin(), _dataReqs.end(), [&](const auto& request) {
        const platform::Value& type = request->requestParam()["vrdp_type"];
        return type.string() && *type.string() == typeName;
    });
}

// The pointer is only compared, not dereferenced, so an address that is no longer listed is
// harmless and gives end().
std::vector<std::shared_ptr<VRUrlRequest>>::iterator VRDataProvider::find(void* request) {
    return std::find_if(_dataReqs.begin(), _dataReqs.end(),
                        [&](const auto& candidate) { return candidate.get() == request; });
}

void VRDataProvider::notifyDataUpdated(int code) {
    platform::NotificationCenter::defaultCenter()->postNotificationName(
        notificationName(), std::make_shared<std::string>(platform::stringWithFormat("%d", code)));
}

void VRDataProvider::requestSucceeded(void* request) {
    auto it = find(request);
    if (it == _dataReqs.end()) return;
    auto held = *it;
    // A refused reply, malformed or with the version already held, posts nothing. Observers run
    // inside this call with the request still listed, so requestData called from one of them sends
    // nothing.
    if (_dataCache && _dataCache->saveData(held->receivedDic())) notifyDataUpdated(0);
    // The request stays in flight while the notification is handled; an observer may have changed the list.
    if (auto still = find(request); still != _dataReqs.end()) _dataReqs.erase(still);
}

void VRDataProvider::requestFailed(void* request, const platform::Error&) {
    auto it = find(request);
    if (it == _dataReqs.end()) return;
    // Removed before posting, unlike on success, so an observer of the failure can call
    // requestData again at once.
    _dataReqs.erase(it);
    notifyDataUpdated(-1);
}

void VRDataProvider::loadingDataProgress(float progress) {
    if (progress == 1.0f) notifyDataUpdated(0);
}

}  // namespace browser

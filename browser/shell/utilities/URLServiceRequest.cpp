#include "browser/shell/utilities/URLServiceRequest.h"

#include "platform/base/Log.h"

namespace browser {

void URLServiceRequest::startRequest(const platform::URLRequest& request) {
    _data = platform::Data();
    setConnection(platform::URLConnection::connectionWithRequest(request, weak_from_this()));
}

void URLServiceRequest::connectionDidReceiveData(platform::URLConnection&, const platform::Data& data) {
    _data.append(data);
}

void URLServiceRequest::connectionDidFinishLoading(platform::URLConnection&) { setConnection(nullptr); }

void URLServiceRequest::connectionDidFailWithError(platform::URLConnection&, const platform::Error& error) {
    platform::log::warn("connectionDidFailWithError: error : {}", error.localizedDescription());
    setConnection(nullptr);
    if (auto delegate = _delegate.lock())
        delegate->urlServiceRequestDidFailWithInfo(*this, platform::Value(error.localizedDescription()));
}

}  // namespace browser

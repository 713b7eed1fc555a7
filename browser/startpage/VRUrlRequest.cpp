#include "browser/startpage/VRUrlRequest.h"

#include <strings.h>

#include "browser/startpage/VideoServiceSettings.h"
#include "platform/base/Digest.h"
#include "platform/base/Format.h"
#include "platform/base/Json.h"

namespace browser {

VRUrlRequest::VRUrlRequest(std::string path)
    : _url(platform::stringWithFormat("%@/%@", VideoServiceSettings::recommendServiceURL(), path)) {}

void VRUrlRequest::sendWithMethod(int, platform::Value param) {
    _data = platform::Data();
    _requestParam = std::move(param);
    platform::URLRequest request(_url, platform::URLRequest::UseProtocolCachePolicy, kTimeout);
    request.setHTTPMethod("GET");
    _connection = platform::URLConnection::create(request, weak_from_this());
}

bool VRUrlRequest::isDataValid(const platform::Data& body) {
    if (body.length() < 32) return false;
    const auto* bytes = body.bytes();
    std::string digest =
        platform::Digest::digest(platform::DigestAlgorithm::MD5, bytes + 32, body.length() - 32).hexString();
    return strncasecmp(digest.c_str(), reinterpret_cast<const char*>(bytes), 32) == 0;
}

std::optional<platform::Value> VRUrlRequest::parseFramed(const platform::Data& body) {
    if (body.length() <= 32 || !isDataValid(body)) return std::nullopt;
    std::string_view text(reinterpret_cast<const char*>(body.bytes()) + 32, body.length() - 32);
    return platform::Json::parse(text);
}

void VRUrlRequest::connectionDidReceiveData(platform::URLConnection&, const platform::Data& data) {
    _data.append(data);
}

void VRUrlRequest::connectionDidFinishLoading(platform::URLConnection&) {
    auto self = shared_from_this();  // the delegate may drop the request
    _connection.reset();
    _receivedDic = parseFramed(_data);
    if (auto delegate = _delegate.lock()) delegate->requestSucceeded(this);
}

void VRUrlRequest::connectionDidFailWithError(platform::URLConnection&, const platform::Error& error) {
    auto self = shared_from_this();
    _connection.reset();
    if (auto delegate = _delegate.lock()) delegate->requestFailed(this, error);
}

}  // namespace browser

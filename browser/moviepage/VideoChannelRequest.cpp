/*
 * Runs one GET, gathers its body and hands the parsed result to a weakly held delegate.
 * requestWithMethod starts it, the connection callbacks fill the buffer, and the subclass's parse
 * turns the full body into receivedDic before requestSucceeded is called.
 */
#include "browser/moviepage/VideoChannelRequest.h"

#include "browser/shell/categories/AdditionsFunction.h"
#include "browser/startpage/VideoServiceSettings.h"
#include "platform/base/Format.h"
#include "platform/base/Json.h"
#include "platform/base/Utf16.h"

namespace browser {

void BaseUrlRequest::requestWithMethod(int, platform::Value param) {
    // The method number is ignored, and param is only kept for requestParam(), not sent. The
    // object must be owned by a shared_ptr, or weak_from_this() gives the connection an empty
    // delegate.
    platform::URLRequest request(
        platform::stringWithFormat("%@/%@", VideoServiceSettings::channelServiceURL(), path()),
        platform::URLRequest::UseProtocolCachePolicy, kTimeout);
    request.setHTTPMethod("GET");
    _data = platform::Data();
    _requestParam = std::move(param);
    _requestIdentifier = AdditionsFunction::stringWithNewUUID();
    _connection = platform::URLConnection::create(request, weak_from_this());
}

// The body may come in several pieces, so it is parsed only once loading finishes.
void BaseUrlRequest::connectionDidReceiveData(platform::URLConnection&, const platform::Data& data) {
    _data.append(data);
}

void BaseUrlRequest::connectionDidFinishLoading(platform::URLConnection&) {
    auto self = shared_from_this();  // the delegate may drop the request
    _connection.reset();
    _receivedDic = parse(_data);
    if (auto delegate = _delegate.lock()) delegate->requestSucceeded(this);
}

void BaseUrlRequest::connectionDidFailWithError(platform::URLConnection&, const platform::Error& error) {
    // Holds the request through the callback, as the delegate may drop its last reference inside
    // requestFailed.
    auto self = shared_from_this();
    _connection.reset();
    if (auto delegate = _delegate.lock()) delegate->requestFailed(this, error);
}

std::optional<platform::Value> VideoChannelMd5Request::parse(const platform::Data& body) const {
    std::string text(reinterpret_cast<const char*>(body.bytes()), body.length());
    if (!platform::isValidUtf8(text)) return platform::Value::dictionary();
    return platform::Value::dictionary({{"VideoMd5", text}, {"response", "1"}});
}

std::optional<platform::Value> VideoChannelUrlRequest::parse(const platform::Data& body) const {
    return platform::Json::parse(
        std::string_view(reinterpret_cast<const char*>(body.bytes()), body.length()));
}

}  // namespace browser

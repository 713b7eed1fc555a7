#include "browser/subscribe/ChannelRequest.h"

#include <algorithm>

#include "browser/shell/CipherHelper.h"
#include "browser/subscribe/StartViewDataCache.h"
#include "browser/tabs/LMPluginBridge.h"
#include "platform/base/Format.h"
#include "platform/base/Json.h"
#include "platform/base/Utf16.h"
#include "platform/foundation/URLRequest.h"
#include "platform/ui/Device.h"
#include "platform/ui/Screen.h"

namespace browser {

std::string ChannelRequest::addressForFormat(const std::string& format) {
    const LMReaderServerInfo& info = LMPluginBridge::sharedInstance()->readerServerInfo();
    auto device = platform::Device::currentDevice();
    std::string model = device->model();
    model = model.substr(0, model.find(' '));
    long larger = 0, smaller = 0;
    if (auto screen = platform::Screen::mainScreen()) {
        platform::Size pixels = screen->pixelSize();
        larger = static_cast<long>(std::max(pixels.width, pixels.height));
        smaller = static_cast<long>(std::min(pixels.width, pixels.height));
    }
    return platform::stringWithFormat(format, info.serverAddress, model, larger, smaller, info.version,
                                      CipherHelper::encodeString(device->uniqueIdentifier()));
}

void ChannelRequest::request(const std::string& format) {
    platform::URLRequest request(addressForFormat(format));
    request.setHTTPMethod("GET");
    request.setTimeoutInterval(15);
    startRequest(request);
}

void ChannelRequest::connectionDidFinishLoading(platform::URLConnection& connection) {
    auto self = shared_from_this();
    URLServiceRequest::connectionDidFinishLoading(connection);
    std::optional<std::string> text;
    if (data().length() > 0) {
        std::string bytes(reinterpret_cast<const char*>(data().bytes()), data().length());
        if (platform::isValidUtf8(bytes)) text = std::move(bytes);
    }
    handleResult(text);
    data() = platform::Data();
}

void ChannelRequest::connectionDidFailWithError(platform::URLConnection& connection,
                                                const platform::Error& error) {
    auto self = shared_from_this();
    URLServiceRequest::connectionDidFailWithError(connection, error);
    handleFailed(error);
}

void ChannelRequestFullCommon::runRequest(Callback callback) {
    _callback = std::move(callback);
    request(kFormat);
}

void ChannelRequestFullCommon::handleResult(const std::optional<std::string>& text) {
    Callback callback = std::move(_callback);
    _callback = nullptr;
    if (!text) return;
    auto reply = platform::Json::parse(*text);
    if (!reply || !reply->isDictionary() || (*reply)["response"].integerValue() == 0) return;
    StartViewDataCache::sharedCacheManager()->cacheChannelList(*reply, kChannelTypeAll, std::move(callback));
}

void ChannelRequestFullCommon::handleFailed(const platform::Error&) {
    Callback callback = std::move(_callback);
    _callback = nullptr;
    if (callback) callback(std::nullopt);
}

void ChannelRequestVersion::checkVersion(Callback callback) {
    _callback = std::move(callback);
    request(kFormat);
}

void ChannelRequestVersion::handleResult(const std::optional<std::string>& text) {
    Callback callback = std::move(_callback);
    _callback = nullptr;
    auto catalogue = StartViewDataCache::sharedCacheManager()->channelList(kChannelTypeAll);
    std::string current = catalogue ? catalogue->version() : std::string();
    // An empty reply counts as the same version.
    bool differs = text && !text->empty() && *text != current;
    if (callback) callback(differs);
}

void ChannelRequestVersion::handleFailed(const platform::Error&) {
    Callback callback = std::move(_callback);
    _callback = nullptr;
    if (callback) callback(false);
}

}  // namespace browser

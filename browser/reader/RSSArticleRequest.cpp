/*
 * Builds the list address, runs one connection at a time and turns its collected bytes into a
 * single delegate call. getArticles posts to the main run loop, start opens the connection there,
 * the data callback appends to _data, and the finish callback checks the bytes in stages: UTF-8,
 * JSON object, then the "response" code. Each failed stage ends in fail, with its own error key or
 * code. The delegate is held weakly, so an answer for a vanished owner is dropped.
 */
#include "browser/reader/RSSArticleRequest.h"

#include <algorithm>
#include <cinttypes>

#include "browser/shell/CipherHelper.h"
#include "browser/tabs/LMPluginBridge.h"
#include "platform/base/Json.h"
#include "platform/base/PercentEscape.h"
#include "platform/base/Utf16.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Device.h"
#include "platform/ui/Screen.h"

namespace browser {

RSSArticleRequest::~RSSArticleRequest() {
    if (_connection) _connection->cancel();
}

std::string RSSArticleRequest::articleListURL(const std::string& channel, int count, std::int64_t sinceId,
                                              std::int64_t maxId, int channelType) {
    const LMReaderServerInfo& info = LMPluginBridge::sharedInstance()->readerServerInfo();
    auto device = platform::Device::currentDevice();
    std::string model = device->model();
    // Keeps the model up to its first blank: "iPhone Simulator" gives "iPhone". Without a blank,
    // find returns npos and the whole name stays.
    model = model.substr(0, model.find(' '));
    long larger = 0, smaller = 0;
    if (auto screen = platform::Screen::mainScreen()) {
        // Ordering by size makes the address independent of the screen's orientation: 640 x 960
        // and 960 x 640 both give "_960_640". Without a main screen it is "_0_0".
        const platform::Size pixels = screen->pixelSize();
        larger = static_cast<long>(std::max(pixels.width, pixels.height));
        smaller = static_cast<long>(std::min(pixels.width, pixels.height));
    }
    std::string url = info.serverAddress;
    url += channelType == 2 ? "/weibo/weibolist?ua=" : "/reader/contentlist?ua=";
    url += model + "_" + std::to_string(larger) + "_" + std::to_string(smaller) + "_" + info.version;
    // The key is a query value: escaped so that "&", blanks and non-ASCII keys stay one field.
    if (!channel.empty()) url += "&channel=" + platform::addPercentEscapesUnreserved(channel);
    // "from" carries maxId and "pn" the count: maxId 500, count 20, sinceId 0 give
    // "&from=500&pn=20&sinceid=0&h=". With a 32-bit int the longest result is 73 characters, so it
    // fits the buffer.
    char tail[96];
    std::snprintf(tail, sizeof tail, "&from=%" PRId64 "&pn=%d&sinceid=%" PRId64 "&h=", maxId, count, sinceId);
    url += tail;
    url += CipherHelper::encodeString(device->uniqueIdentifier());
    return url;
}

void RSSArticleRequest::getArticles(const std::string& channel, int count, std::int64_t sinceId,
                                    std::int64_t maxId, int type) {
    channelType_ = type;
    std::weak_ptr<RSSArticleRequest> self = weak_from_this();
    // The weak pointer lets the request be destroyed before its turn; then nothing is started.
    platform::RunLoop::main().post([self, channel, count, sinceId, maxId] {
        if (auto request = self.lock()) request->start(channel, count, sinceId, maxId);
    });
}

void RSSArticleRequest::start(const std::string& channel, int count, std::int64_t sinceId,
                              std::int64_t maxId) {
    platform::URLRequest request(articleListURL(channel, count, sinceId, maxId, channelType_));
    request.setHTTPMethod("GET");
    request.setTimeoutInterval(30);
    // The old connection goes and its partial bytes are cleared, or two pages would run together
    // in _data.
    if (_connection) _connection->cancel();
    _data.clear();
    _connection = platform::URLConnection::create(request, weak_from_this(), true);
}

void RSSArticleRequest::cancel() {
    _delegate.reset();
    if (_connection) _connection->cancel();
    _connection.reset();
}

void RSSArticleRequest::connectionDidReceiveData(platform::URLConnection&, const platform::Data& data) {
    _data.append(reinterpret_cast<const char*>(data.bytes()), data.length());
}

void RSSArticleRequest::fail(const platform::Error& error) {
    if (auto delegate = _delegate.lock()) delegate->RSSArticleRequestDidFailWithError(*this, error);
}

void RSSArticleRequest::connectionDidFinishLoading(platform::URLConnection&) {
    // The delegate may drop the last reference to this request during its call, so one is held
    // until the method returns.
    auto keepAlive = shared_from_this();
    _connection.reset();
    const std::string body = std::move(_data);
    _data.clear();
    if (!platform::isValidUtf8(body)) {
        fail({NSRSSArticleDataParseErrorKey, 2, "", "", {}});
        return;
    }
    const std::optional<platform::Value> answer = platform::Json::parse(body);
    if (!answer || !answer->isDictionary()) {
        // Answered as a failure (not silence) so the provider falls back to the database.
        fail({NSRSSArticleDataParseErrorKey, 3, "", "", {}});
        return;
    }
    // A missing "response" counts as 0 and is therefore a failure; any code other than 1 is passed
    // on as the error's code.
    const platform::Value* response = answer->find("response");
    const std::int64_t code = response ? response->integerValue() : 0;
    if (code == 1) {
        if (auto delegate = _delegate.lock()) delegate->RSSArticleRequestDidRecvData(*this, *answer);
        return;
    }
    fail({NSRSSArticleResponeErrorKey, static_cast<int>(code), "", "", {}});
}

void RSSArticleRequest::connectionDidFailWithError(platform::URLConnection&, const platform::Error& error) {
    auto keepAlive = shared_from_this();
    _connection.reset();
    _data.clear();
    fail(error);
}

}  // namespace browser

#include "browser/subscribe/ChannelImageRequest.h"

#include "browser/tabs/LMPluginBridge.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/URLRequest.h"
#include "platform/ui/Image.h"

namespace browser {

// ---------------------------------------------------------------- one download

void ChannelImageRequestHelper::run() {
    if (_connection) return;
    _data = platform::Data();
    platform::URLRequest request(strURL);
    request.setTimeoutInterval(10);
    _connection = platform::URLConnection::connectionWithRequest(request, weak_from_this());
    if (!_connection) {
        // An address that makes no request fails like a download, after the caller's turn.
        std::weak_ptr<ChannelImageRequestHelper> weak = weak_from_this();
        platform::RunLoop::main().post([weak, context = context] {
            auto self = weak.lock();
            if (!self) return;
            if (auto d = self->delegate.lock()) d->onImageRequestFailed(*self, context);
        });
    }
}

void ChannelImageRequestHelper::cleanup() {
    if (_connection) _connection->cancel();
    _connection.reset();
    _data = platform::Data();
}

void ChannelImageRequestHelper::connectionDidReceiveData(platform::URLConnection&,
                                                         const platform::Data& data) {
    _data.append(data);
}

void ChannelImageRequestHelper::connectionDidFinishLoading(platform::URLConnection&) {
    auto self = shared_from_this();
    std::size_t held = context;
    platform::Data data = std::move(_data);
    _connection.reset();
    _data = platform::Data();
    auto d = delegate.lock();
    if (!d) return;
    if (data.length() > 0 && platform::Image::imageWithData(data))
        d->onImageRequestFinished(*self, held, data);
    else
        d->onImageRequestFailed(*self, held);
}

void ChannelImageRequestHelper::connectionDidFailWithError(platform::URLConnection&, const platform::Error&) {
    auto self = shared_from_this();
    std::size_t held = context;
    _connection.reset();
    _data = platform::Data();
    if (auto d = delegate.lock()) d->onImageRequestFailed(*self, held);
}

// ---------------------------------------------------------------- the two chains

std::shared_ptr<ChannelImageRequest> ChannelImageRequest::create() {
    auto request = std::make_shared<ChannelImageRequest>();
    request->_largeImgReq = std::make_shared<ChannelImageRequestHelper>();
    request->_thumbImgReq = std::make_shared<ChannelImageRequestHelper>();
    request->_largeImgReq->delegate = request;
    request->_thumbImgReq->delegate = request;
    std::string info = platform::Bundle::mainBundle()->pathForResource("readerInfo", "plist");
    if (auto dict = platform::PropertyList::readDictionaryFile(info))
        request->serverAddr = (*dict)["ChannelServerAddress"].stringValue();
    if (request->serverAddr.empty())
        request->serverAddr = LMPluginBridge::sharedInstance()->readerServerInfo().serverAddress;
    return request;
}

ChannelImageRequest::~ChannelImageRequest() {
    for (auto* helper : {&_largeImgReq, &_thumbImgReq})
        if (*helper) {
            (*helper)->delegate.reset();
            (*helper)->cleanup();
        }
}

std::string ChannelImageRequest::imageAddress(const ChannelData& channel, bool thumb) const {
    const char* path = nullptr;
    if (channel.isOruReaderRSS())
        path = thumb ? "/images/rss_ipad/" : "/images/rss_l/";
    else if (channel.type == kChannelTypeMicroblog)
        path = thumb ? "/images/wb_ipad/" : "/images/wb_l/";
    if (!path) return {};
    return serverAddr + path + channel.imageURL;
}

void ChannelImageRequest::start(bool resultIfNoUpdate) {
    if (channels.empty()) {
        if (auto d = delegate.lock()) d->HandleAllImageRequestFinished(resultIfNoUpdate);
        return;
    }
    _finishLarge = _finishThumb = false;
    grabNextLarge(0);
    grabNextThumb(0);
}

void ChannelImageRequest::grabNextLarge(std::size_t position) {
    if (position >= channels.size()) {
        _finishLarge = true;
        return;
    }
    _largeImgReq->context = position;
    _largeImgReq->strURL = imageAddress(*channels[position], false);
    _largeImgReq->run();
}

void ChannelImageRequest::grabNextThumb(std::size_t position) {
    if (position >= channels.size()) {
        _finishThumb = true;
        return;
    }
    _thumbImgReq->context = position;
    _thumbImgReq->strURL = imageAddress(*channels[position], true);
    _thumbImgReq->run();
}

void ChannelImageRequest::next(ChannelImageRequestHelper& helper, std::size_t context) {
    if (&helper == _largeImgReq.get())
        grabNextLarge(context + 1);
    else
        grabNextThumb(context + 1);
    notifyListenerIfFinished();
}

void ChannelImageRequest::onImageRequestFinished(ChannelImageRequestHelper& helper, std::size_t context,
                                                 const platform::Data& image) {
    auto self = shared_from_this();
    if (context < channels.size())
        if (auto d = delegate.lock())
            d->HandleImage(image, *channels[context], &helper == _thumbImgReq.get());
    next(helper, context);
}

void ChannelImageRequest::onImageRequestFailed(ChannelImageRequestHelper& helper, std::size_t context) {
    auto self = shared_from_this();
    next(helper, context);
}

void ChannelImageRequest::notifyListenerIfFinished() {
    if (!_finishLarge || !_finishThumb) return;
    _finishLarge = _finishThumb = false;
    if (auto d = delegate.lock()) d->HandleAllImageRequestFinished(false);
}

}  // namespace browser

/*
 * Shows the picture behind an address, from the URL cache if possible and otherwise by download.
 * setStrUrl puts up the default image, then either reads a local file or tries the cache before it
 * starts a connection. The connection's callbacks gather bytes in _data, and the finished picture
 * is stored in the cache, shown and reported to the delegate. _connection marks the current
 * download: data and failures from another connection are ignored.
 */
#include "browser/reader/views/UrlImageView.h"

#include <filesystem>

#include "browser/shell/HIURLCache.h"
#include "browser/shell/utilities/BusyBee.h"
#include "platform/base/AsciiText.h"
#include "platform/base/Log.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Image.h"

namespace browser {
namespace {

constexpr double kDownloadTimeout = 60;
constexpr double kBusySize = 20;

// rfind from position 0 can match only at the start, so "http" also accepts "https" addresses.
bool startsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// Whether the path, with its "." and ".." resolved, lies inside the folder.
bool insideFolder(const std::string& path, const std::string& folder) {
    if (folder.empty()) return false;
    std::error_code error;
    const auto file = std::filesystem::weakly_canonical(path, error);
    if (error) return false;
    const auto root = std::filesystem::weakly_canonical(folder, error);
    if (error) return false;
    // Compares whole path components: for the folder /c/url, /c/url/a.png passes because a
    // component is left over, while /c/url2/a.png and the folder itself fail.
    const auto [rootEnd, fileAt] = std::mismatch(root.begin(), root.end(), file.begin(), file.end());
    return rootEnd == root.end() && fileAt != file.end();
}

}  // namespace

bool isGifAddress(const std::string& url) {
    const std::string lower = platform::asciiLower(url);
    // The length test comes first because size() - 4 would wrap for a shorter text. Only the
    // ending counts: "A.GIF" matches, "a.gif?x=1" does not.
    return lower.size() >= 4 && lower.compare(lower.size() - 4, 4, ".gif") == 0;
}

UrlImageView::~UrlImageView() {
    if (_connection) _connection->cancel();
}

void UrlImageView::initWithFrame(const platform::Rect& frame) {
    platform::ImageView::initWithFrame(frame);
    _data = platform::Data();
}

void UrlImageView::setStrUrl(const std::string& url) {
    // Setting the same address again leaves its running download alone. The old address is kept
    // because setImageWihtUrl must tell a repeat from a change.
    if (url != _strUrl) cancelConnection();
    const std::string oldUrl = _strUrl;
    _strUrl = url;
    setDefaultImage();
    if (startsWith(url, "http") || startsWith(url, "ftp"))
        setImageWihtUrl(url, oldUrl);
    else
        showFile(url);
}

void UrlImageView::showFile(const std::string& path) {
    // Prepared thumbnails point into the URL cache's folder; no other file is read on an article's word.
    if (!insideFolder(path, HIURLCache::sharedHIURLCache()->getCachePath())) return;
    if (auto image = platform::Image::imageWithContentsOfFile(path)) showImage(std::move(image));
}

void UrlImageView::setImageWihtUrl(const std::string& url, const std::string& oldUrl) {
    // False covers an uncached address as well as cached data that is missing or cannot be
    // decoded, so each of these falls through to the download.
    if (setImageFromLocalWithUrl(url)) return;
    // The same address: its download goes on, or has ended.
    if (url == oldUrl) return;
    requestImageDataFromServerWithUrl(url);
}

bool UrlImageView::setImageFromLocalWithUrl(const std::string& url) {
    auto cache = HIURLCache::sharedHIURLCache();
    if (!cache->isCached(url)) return false;
    std::optional<platform::Data> data = cache->cachedDataForURL(url);
    if (!data) return false;
    auto image = platform::Image::imageWithData(*data);
    if (!image) return false;
    setImage(std::move(image));
    _loadFromCache = true;
    // Queued, not called directly, so the delegate hears of a cache hit only after setStrUrl has
    // returned, just as with a download. True also sends the report by tag, which the download
    // path makes itself.
    queueFinishedInView(true);
    if (isGifAddress(url)) setContentMode(platform::ContentMode::ScaleToFill);
    return true;
}

void UrlImageView::requestImageDataFromServerWithUrl(const std::string& url) {
    platform::log::info("request {} ", url);
    platform::URLRequest request(url, platform::URLRequest::UseProtocolCachePolicy, kDownloadTimeout);
    cancelConnection();
    // Emptied so that bytes of an abandoned download do not end up in front of the new picture.
    _data = platform::Data();
    auto self = std::static_pointer_cast<UrlImageView>(sharedView());
    _connection = platform::URLConnection::create(request, std::weak_ptr<platform::URLConnectionDelegate>(self));
    if (_showBusy) BusyBee::showBusyBeeAtCenter(*this, kBusySize);
}

void UrlImageView::cancelConnection() {
    if (_connection) _connection->cancel();
    _connection.reset();
}

void UrlImageView::removeBusy() { BusyBee::removeBusyBee(*this); }

void UrlImageView::layoutSubviews() {
    platform::ImageView::layoutSubviews();
    // The busy sign is placed by the view's size, so each layout centres it again.
    if (_showBusy) BusyBee::centerBusyBee(*this);
}

void UrlImageView::connectionDidReceiveData(platform::URLConnection& connection, const platform::Data& data) {
    if (&connection != _connection.get()) return;
    _data.append(data);
}

void UrlImageView::connectionDidFinishLoading(platform::URLConnection& connection) {
    platform::log::info("finishLoading {}", _strUrl);
    if (_showBusy) removeBusy();
    // A download for an address given earlier changes nothing.
    if (&connection != _connection.get()) return;
    _connection.reset();
    platform::Data data = std::move(_data);
    _data = platform::Data();
    if (data.length() == 0) {
        setDefaultImage();
        return;
    }
    auto cache = HIURLCache::sharedHIURLCache();
    auto delegate = _delegate.lock();
    // GIF data is cached unchanged and handed to the delegate, which may show it itself; if it
    // returns false, or there is no delegate, the default image appears.
    if (isGifAddress(_strUrl)) {
        cache->storeData(data, _strUrl);
        setImage(nullptr);
        _loadFromCache = false;
        if (delegate)
            delegate->imageIsFinishedDownLoad(tag());
        else
            setDefaultImage();
        if (!delegate || !delegate->gifImageIsFinishedDownLoad(data)) setDefaultImage();
        queueFinishedInView(false);
        return;
    }
    auto image = platform::Image::imageWithData(data);
    if (!image) return;  // no picture: nothing shown, nothing reported
    // Other pictures are cached as JPEG, not as the bytes received. The view shows the re-encoded
    // picture, or the one first decoded if encoding or decoding it again yields nothing.
    platform::Data jpeg = image->jpegData(1.0);
    cache->storeData(jpeg, _strUrl);
    auto shown = jpeg.length() > 0 ? platform::Image::imageWithData(jpeg) : nullptr;
    showImage(shown ? shown : image);
    _loadFromCache = false;
    if (delegate) delegate->imageIsFinishedDownLoad(tag());
    queueFinishedInView(false);
}

void UrlImageView::connectionDidFailWithError(platform::URLConnection& connection, const platform::Error& error) {
    if (&connection != _connection.get()) return;
    // Cleared before the delegate is told, so a new load started from its callback is not wiped
    // out here.
    _connection.reset();
    _data = platform::Data();
    platform::log::info("image load failed {}", error.description);
    if (_showBusy) removeBusy();
    if (auto delegate = _delegate.lock()) delegate->urlImageViewDownLoadFailedWithError(*this, error);
}

void UrlImageView::setLoadFromCache(bool fromCache) { _loadFromCache = fromCache; }

void UrlImageView::queueFinishedInView(bool withTag) {
    // A weak reference, as the view may be gone when the main loop gets here. The delegate is
    // looked up only then, so one set after the address is still told.
    std::weak_ptr<UrlImageView> weak = std::static_pointer_cast<UrlImageView>(sharedView());
    platform::RunLoop::main().post([weak, withTag] {
        auto view = weak.lock();
        if (!view) return;
        auto delegate = view->_delegate.lock();
        if (!delegate) return;
        if (withTag) delegate->imageIsFinishedDownLoad(view->tag());
        delegate->imageIsFinishedDownLoadInView(*view);
    });
}

}  // namespace browser

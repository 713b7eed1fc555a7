/*
 * Loads one URL into a memory buffer and turns the finished body into PNG for a weakly held
 * delegate. download() opens the connection, its data callbacks fill the buffer, and either the
 * finish or the failure callback drops the connection and reports.
 */
#include "browser/account/ImageDownloadHelper.h"

#include "platform/ui/Image.h"

namespace browser {

// The file name is what follows the last '/': "a/b.png" gives "b.png", and a URL without one is
// kept whole.
ImageDownloadHelper::ImageDownloadHelper(const std::string& url,
                                         std::weak_ptr<ImageDownloadHelperDelegate> delegate)
    : _url(url),
      _fileName(url.substr(url.rfind('/') == std::string::npos ? 0 : url.rfind('/') + 1)),
      _delegate(std::move(delegate)) {}

ImageDownloadHelper::~ImageDownloadHelper() {
    if (_connection) _connection->cancel();
}

void ImageDownloadHelper::download() {
    _data = platform::Data();
    // shared_from_this() throws unless a shared_ptr already owns the helper, so create it with
    // make_shared before calling this.
    _connection = platform::URLConnection::create(platform::URLRequest(_url), shared_from_this(), true);
}

void ImageDownloadHelper::connectionDidReceiveResponse(
    platform::URLConnection&, const std::shared_ptr<const platform::URLResponse>& r) {
    _expectedLength = r ? r->expectedContentLength() : -1;
}

void ImageDownloadHelper::connectionDidReceiveData(platform::URLConnection&, const platform::Data& data) {
    _data.append(data);
}

void ImageDownloadHelper::connectionDidFinishLoading(platform::URLConnection&) {
    _connection.reset();
    std::optional<platform::Data> png;
    if (auto image = platform::Image::imageWithData(_data)) png = image->pngData();
    if (auto delegate = _delegate.lock()) delegate->downloadFinishedWithResult(0, png);
}

void ImageDownloadHelper::connectionDidFailWithError(platform::URLConnection&, const platform::Error& error) {
    _connection.reset();
    if (auto delegate = _delegate.lock()) delegate->downloadFinishedWithResult(error.code, std::nullopt);
}

}  // namespace browser

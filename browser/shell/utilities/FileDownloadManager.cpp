/*
 * Streams a download into a ".download" file beside its destination and renames it only after a
 * complete, accepted transfer, so a partial body never appears under the final name. The
 * connection's callbacks drive the work: the response decides whether data is kept, data is
 * appended, and the end or an error closes the file and then tells the delegate.
 */
#include "browser/shell/utilities/FileDownloadManager.h"

#include <cstdio>

#include "platform/base/Log.h"
#include "platform/foundation/URLResponse.h"

namespace browser {

FileDownloadManager::~FileDownloadManager() {
    // Dropped first, so that nothing is reported to the delegate during destruction.
    _delegate.reset();
    if (_request) _request->cancel();
    closeTemporary(false);
}

void FileDownloadManager::downloadFileName(const std::string& fileName, const std::string& url) {
    if (_request) _request->cancel();
    _request.reset();
    // Must run before _temporary changes, since it deletes the replaced download's partial file by
    // that name.
    closeTemporary(false);
    if (_downloadPath.empty()) {
        platform::log::error("FileDownloadManager: downloadpath not set");
        finish(false);
        return;
    }
    if (fileName.empty() || fileName == "." || fileName == ".." || fileName.find('/') != std::string::npos) {
        platform::log::error("FileDownloadManager: refused file name '{}'", fileName);
        finish(false);
        return;
    }
    _destination = _downloadPath + "/" + fileName;
    _temporary = _destination + ".download";
    _file = std::fopen(_temporary.c_str(), "wb");
    if (!_file) {
        finish(false);
        return;
    }
    _statusOk = false;
    // weak_from_this only yields a usable delegate when a shared_ptr owns the manager, as with
    // create().
    _request = platform::URLConnection::connectionWithRequest(platform::URLRequest(url), weak_from_this());
}

void FileDownloadManager::connectionDidReceiveResponse(
    platform::URLConnection&, const std::shared_ptr<const platform::URLResponse>& response) {
    auto http = std::dynamic_pointer_cast<const platform::HTTPURLResponse>(response);
    _statusOk = !http || (http->statusCode() >= 200 && http->statusCode() < 300);
}

void FileDownloadManager::connectionDidReceiveData(platform::URLConnection&, const platform::Data& data) {
    if (_file && _statusOk && data.length() > 0 &&
        std::fwrite(data.bytes(), 1, data.length(), _file) != data.length()) {
        // A short write clears _file, so later data is ignored and the end counts as failed.
        closeTemporary(false);
    }
}

void FileDownloadManager::connectionDidFinishLoading(platform::URLConnection&) {
    bool ok = _file && _statusOk;
    closeTemporary(ok);
    finish(ok);
}

void FileDownloadManager::connectionDidFailWithError(platform::URLConnection&, const platform::Error&) {
    closeTemporary(false);
    finish(false);
}

void FileDownloadManager::closeTemporary(bool keep) {
    if (!_file) return;
    bool flushed = std::fclose(_file) == 0;
    _file = nullptr;
    if (keep && flushed && std::rename(_temporary.c_str(), _destination.c_str()) == 0) return;
    std::remove(_temporary.c_str());
}

void FileDownloadManager::finish(bool) {
    // Cleared before the call, so the delegate can start the next download from inside
    // downloadFinished without losing its request.
    _request.reset();
    if (auto delegate = _delegate.lock()) delegate->downloadFinished(*this);
}

}  // namespace browser

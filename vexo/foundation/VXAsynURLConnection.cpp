/*
 * Collects the pieces of one response in a buffer and passes the whole to a weakly held delegate.
 * startDownload prepares the buffer and a reference to itself, the receive callback appends, and
 * the finish or failure callback gives that reference up. One mutex guards the buffer, delegate,
 * connection and self-reference. It is not recursive and delegate() takes it, so the callbacks
 * release it before asking for the delegate.
 */
#include "vexo/foundation/VXAsynURLConnection.h"

#include "vexo/foundation/VXLog.h"

namespace vexo {

std::shared_ptr<VXAsynURLConnection> VXAsynURLConnection::asynURLConnectionWithUrl(const platform::Value& url) {
    auto loader = std::make_shared<VXAsynURLConnection>();
    if (url.isString()) loader->_url = platform::URL::URLWithString(url.stringValue());
    return loader;
}

std::shared_ptr<VXAsynURLConnection> VXAsynURLConnection::asynURLConnectionWithUrl(const platform::URL& url) {
    auto loader = std::make_shared<VXAsynURLConnection>();
    loader->_url = url;
    return loader;
}

void VXAsynURLConnection::startDownload() {
    std::lock_guard<std::mutex> guard(_lock);
    _activeDownload = platform::Data();
    // Keeps the loader alive until it finishes, fails or is cancelled, even when the caller drops
    // its own reference. shared_from_this needs an owning shared_ptr, which the factories supply.
    _whileLoading = shared_from_this();
    _connection = platform::URLConnection::connectionWithRequest(
        platform::URLRequest::requestWithURL(_url ? _url->absoluteString() : std::string()),
        std::static_pointer_cast<platform::URLConnectionDelegate>(shared_from_this()));
}

void VXAsynURLConnection::cancel() {
    std::shared_ptr<platform::URLConnection> connection;
    {
        std::lock_guard<std::mutex> guard(_lock);
        connection = _connection;
        _whileLoading.reset();
    }
    // Called with the lock released, so a callback made during the cancel could still take it.
    if (connection) connection->cancel();
}

std::shared_ptr<VXAsynURLConnectionDelegate> VXAsynURLConnection::delegate() const {
    std::lock_guard<std::mutex> guard(_lock);
    return _delegate.lock();
}

void VXAsynURLConnection::setDelegate(std::weak_ptr<VXAsynURLConnectionDelegate> delegate) {
    std::lock_guard<std::mutex> guard(_lock);
    _delegate = std::move(delegate);
}

std::optional<platform::Data> VXAsynURLConnection::activeDownload() const {
    std::lock_guard<std::mutex> guard(_lock);
    return _activeDownload;
}

std::shared_ptr<platform::URLConnection> VXAsynURLConnection::connection() const {
    std::lock_guard<std::mutex> guard(_lock);
    return _connection;
}

void VXAsynURLConnection::connectionDidReceiveData(platform::URLConnection&, const platform::Data& data) {
    std::lock_guard<std::mutex> guard(_lock);
    // A failure empties the optional, so data arriving after it is ignored.
    if (_activeDownload) _activeDownload->append(data);
}

void VXAsynURLConnection::connectionDidFinishLoading(platform::URLConnection&) {
    // Declared outside the locked block, so the loader outlives the delegate call and cannot be
    // destroyed by this reference while the mutex is held.
    std::shared_ptr<VXAsynURLConnection> keep;
    platform::Data content;
    {
        std::lock_guard<std::mutex> guard(_lock);
        keep = std::move(_whileLoading);
        content = _activeDownload.value_or(platform::Data());
    }
    if (auto d = delegate()) d->VXAsynURLConnectionDidFinishedWithContent(*this, content);
}

void VXAsynURLConnection::connectionDidFailWithError(platform::URLConnection&, const platform::Error& error) {
    std::shared_ptr<VXAsynURLConnection> keep;
    {
        std::lock_guard<std::mutex> guard(_lock);
        keep = std::move(_whileLoading);
        // A partial body is not kept: after a failure activeDownload() gives nullopt, while after
        // a finish it still gives the content.
        _activeDownload.reset();
        _connection.reset();
    }
    VXLOG_ERROR(0, "[connection:didFailWithError:] error:%@\n", error.description);
    if (auto d = delegate(); d && d->respondsToDidFailLoadWithError())
        d->VXAsynURLConnectionDidFailLoadWithError(*this, error);
}

}  // namespace vexo

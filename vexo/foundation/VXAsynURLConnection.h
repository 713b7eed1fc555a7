#pragma once
// Loads the whole body of one URL through the platform's URL connection and hands it to a delegate, on
// the run loop of the thread that started the load. A failure reaches the delegate only when it takes
// failures; a cancel calls nothing. The loader keeps itself alive while it loads.
#include <memory>
#include <mutex>
#include <optional>

#include "platform/base/Data.h"
#include "platform/base/URL.h"
#include "platform/base/Value.h"
#include "platform/foundation/URLConnection.h"

namespace vexo {

class VXAsynURLConnection;

class VXAsynURLConnectionDelegate {
public:
    virtual ~VXAsynURLConnectionDelegate() = default;
    virtual void VXAsynURLConnectionDidFinishedWithContent(VXAsynURLConnection& loader,
                                                           const platform::Data& content) = 0;
    // Whether the delegate takes failures (the optional method).
    virtual bool respondsToDidFailLoadWithError() const { return false; }
    virtual void VXAsynURLConnectionDidFailLoadWithError(VXAsynURLConnection& loader,
                                                         const platform::Error& error) {
        (void)loader;
        (void)error;
    }
};

class VXAsynURLConnection : public platform::URLConnectionDelegate,
                            public std::enable_shared_from_this<VXAsynURLConnection> {
public:
    // A URL, or a text made into one; any other value leaves the loader without a URL.
    static std::shared_ptr<VXAsynURLConnection> asynURLConnectionWithUrl(const platform::Value& url);
    static std::shared_ptr<VXAsynURLConnection> asynURLConnectionWithUrl(const platform::URL& url);

    const std::optional<platform::URL>& url() const { return _url; }
    void startDownload();
    void cancel();

    std::shared_ptr<VXAsynURLConnectionDelegate> delegate() const;
    void setDelegate(std::weak_ptr<VXAsynURLConnectionDelegate> delegate);
    std::optional<platform::Data> activeDownload() const;
    std::shared_ptr<platform::URLConnection> connection() const;

    void connectionDidReceiveData(platform::URLConnection& connection, const platform::Data& data) override;
    void connectionDidFinishLoading(platform::URLConnection& connection) override;
    void connectionDidFailWithError(platform::URLConnection& connection, const platform::Error& error) override;

private:
    mutable std::mutex _lock;
    std::weak_ptr<VXAsynURLConnectionDelegate> _delegate;
    std::optional<platform::URL> _url;
    std::optional<platform::Data> _activeDownload;
    std::shared_ptr<platform::URLConnection> _connection;
    std::shared_ptr<VXAsynURLConnection> _whileLoading;
};

}  // namespace vexo

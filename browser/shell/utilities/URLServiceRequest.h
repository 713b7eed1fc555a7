#pragma once
// The base of the browser's own service requests: one URL connection at a time, its reply bytes
// collected in data(), failures reported to the delegate with the error's description. Subclasses build
// the request, turn the bytes into their result and report it.
#include <memory>
#include <string>

#include "platform/base/Data.h"
#include "platform/base/Value.h"
#include "platform/foundation/URLConnection.h"

namespace browser {

class URLServiceRequest;

class URLServiceRequestDelegate {
public:
    virtual ~URLServiceRequestDelegate() = default;
    // The parsed result, sent by subclasses.
    virtual void urlServiceRequestDidReceiveInfo(URLServiceRequest& request, const platform::Value& info) = 0;
    virtual void urlServiceRequestDidFailWithInfo(URLServiceRequest& request, const platform::Value& info) {
        (void)request;
        (void)info;
    }
};

class URLServiceRequest : public platform::URLConnectionDelegate,
                          public std::enable_shared_from_this<URLServiceRequest> {
public:
    std::shared_ptr<URLServiceRequestDelegate> delegate() const { return _delegate.lock(); }
    void setDelegate(std::weak_ptr<URLServiceRequestDelegate> delegate) { _delegate = std::move(delegate); }
    platform::Data& data() { return _data; }
    void setData(platform::Data data) { _data = std::move(data); }
    std::shared_ptr<platform::URLConnection> connection() const { return _connection; }
    void setConnection(std::shared_ptr<platform::URLConnection> connection) {
        _connection = std::move(connection);
    }
    bool isRunning() const { return _connection != nullptr; }

    void connectionDidReceiveData(platform::URLConnection& connection, const platform::Data& data) override;
    void connectionDidFinishLoading(platform::URLConnection& connection) override;
    void connectionDidFailWithError(platform::URLConnection& connection,
                                    const platform::Error& error) override;

protected:
    // Starts a run: the reply buffer is emptied and a connection with this object as delegate starts.
    void startRequest(const platform::URLRequest& request);

private:
    std::weak_ptr<URLServiceRequestDelegate> _delegate;
    platform::Data _data;
    std::shared_ptr<platform::URLConnection> _connection;
};

}  // namespace browser

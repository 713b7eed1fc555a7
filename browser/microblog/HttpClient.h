#pragma once
// One microblog HTTP request: prepared as a form or multipart POST (or left a GET), run asynchronously on
// the main run loop, its answer collected whole and handed to the target's success callback exactly when
// the status is 200, else to its failure callback.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "browser/microblog/RFC1867.h"
#include "platform/base/Data.h"
#include "platform/foundation/URLConnection.h"
#include "platform/foundation/URLRequest.h"

namespace microblog {

// The target of an asynchronous request: the owner kept alive while the client holds it, and the two
// callbacks, each given the status and the body text (null when not UTF-8) or the failure text.
struct HttpTarget {
    using Callback = std::function<void(int status, const std::optional<std::string>& text)>;
    std::shared_ptr<void> delegate;
    Callback onSuccess;
    Callback onFail;
};

// The URL with the value of every "access_token" parameter left out, for logs and failure texts.
std::string redactAccessToken(const std::string& text);

class HttpClient : public platform::URLConnectionDelegate,
                   public std::enable_shared_from_this<HttpClient> {
public:
    static std::shared_ptr<HttpClient> create();
    ~HttpClient() override;

    // Makes `request` a form POST of `body` (null: empty body).
    void setPost(platform::URLRequest& request, const std::optional<std::string>& body);
    // Makes `request` a multipart POST with the text fields and the picture in the file field "pic".
    void setMultipartFormDataPost(platform::URLRequest& request, const FormFields& params,
                                  const platform::Data& data, const std::string& filename,
                                  const std::string& contentType);

    // Start a prepared request; the method is the request's own.
    void get(const platform::URLRequest& request, HttpTarget target);
    void post(const platform::URLRequest& request, HttpTarget target);
    void post(platform::URLRequest request, const std::optional<std::string>& body, HttpTarget target);

    // Synchronous: sets the method, blocks until the answer and calls `onSuccess` with the raw bytes when a
    // response and data came, else `onFail` with the error (if any). The status is not looked at.
    using RawSuccess = std::function<void(const platform::Data& data, int status)>;
    using RawFail = std::function<void(const std::optional<platform::Error>& error)>;
    void request(platform::URLRequest request, const std::string& httpMethod, const RawSuccess& onSuccess,
                 const RawFail& onFail);
    void request(platform::URLRequest request, const RawSuccess& onSuccess, const RawFail& onFail) {
        this->request(std::move(request), "POST", onSuccess, onFail);
    }

    // Stops the running connection; the target is not called afterwards.
    void cancelRequest();
    // Forgets the target; the request may go on but calls nobody.
    void detachTarget();

    int statusCode() const { return _statusCode; }

    // URLConnectionDelegate
    void connectionDidReceiveResponse(platform::URLConnection& connection,
                                      const std::shared_ptr<const platform::URLResponse>& response) override;
    void connectionDidReceiveData(platform::URLConnection& connection, const platform::Data& data) override;
    void connectionDidFinishLoading(platform::URLConnection& connection) override;
    void connectionDidFailWithError(platform::URLConnection& connection, const platform::Error& error) override;

    struct Private {};
    explicit HttpClient(Private) {}

private:
    void start(const platform::URLRequest& request, HttpTarget target);
    void finish();

    std::shared_ptr<platform::URLConnection> _connection;
    int _statusCode = 0;
    platform::Data _buf;
    HttpTarget _target;
    std::string _url;
};

}  // namespace microblog

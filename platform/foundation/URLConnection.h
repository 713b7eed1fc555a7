#pragma once
// Loads a URLRequest. Asynchronous loads call their delegate on the run loop of the thread that started
// them; synchronous loads block the calling (worker) thread. Redirects are followed here, one transfer per
// hop, so each hop's cookies are stored and sent through the shared cookie store.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "platform/base/Data.h"
#include "platform/foundation/URLError.h"
#include "platform/foundation/URLRequest.h"
#include "platform/foundation/URLResponse.h"

namespace platform {

class OperationQueue;
class TransferEngine;
class URLAuthenticationChallenge;
class URLConnection;
struct URLProtectionSpace;

class URLConnectionDelegate {
public:
    virtual ~URLConnectionDelegate() = default;
    // Before following a redirect: return the request to send (possibly changed), or nullopt to stop, in
    // which case the redirect reply itself is delivered as the response.
    virtual std::optional<URLRequest> connectionWillSendRequest(
        URLConnection& connection, const URLRequest& request,
        const std::shared_ptr<const URLResponse>& redirectResponse) {
        (void)connection;
        (void)redirectResponse;
        return request;
    }
    virtual void connectionDidReceiveResponse(URLConnection& connection,
                                              const std::shared_ptr<const URLResponse>& response) {
        (void)connection;
        (void)response;
    }
    virtual void connectionDidReceiveData(URLConnection& connection, const Data& data) {
        (void)connection;
        (void)data;
    }
    virtual void connectionDidFinishLoading(URLConnection& connection) { (void)connection; }
    virtual void connectionDidFailWithError(URLConnection& connection, const Error& error) {
        (void)connection;
        (void)error;
    }
    // Whether the delegate answers challenges of the protection space: the server trust of an https server
    // whose certificate is not trusted. Without it that load fails with -1202.
    virtual bool connectionCanAuthenticateAgainstProtectionSpace(URLConnection& connection,
                                                                 const URLProtectionSpace& space) {
        (void)connection;
        (void)space;
        return false;
    }
    // A challenge of a protection space the delegate answers (URLAuthenticationChallenge.h); the load waits
    // for the answer.
    virtual void connectionDidReceiveAuthenticationChallenge(
        URLConnection& connection, const std::shared_ptr<URLAuthenticationChallenge>& challenge) {
        (void)connection;
        (void)challenge;
    }
};

class URLConnection : public std::enable_shared_from_this<URLConnection> {
public:
    using CompletionHandler = std::function<void(std::shared_ptr<const URLResponse> response,
                                                 std::optional<Data> data, std::optional<Error> error)>;

    // The connection keeps itself alive while it loads; the delegate is not retained (a released delegate
    // ends the load quietly).
    static std::shared_ptr<URLConnection> create(const URLRequest& request,
                                                 std::weak_ptr<URLConnectionDelegate> delegate,
                                                 bool startImmediately = true);
    static std::shared_ptr<URLConnection> connectionWithRequest(
        const URLRequest& request, std::weak_ptr<URLConnectionDelegate> delegate) {
        return create(request, std::move(delegate), true);
    }

    // Starts loading; delegate calls arrive on the calling thread's run loop, which must keep running until
    // the load ends. A second call does nothing.
    void start();
    // Stops loading. No delegate call follows a cancel made on the delegate's thread.
    void cancel();
    bool isCancelled() const { return _cancelled; }
    // Flow control for a delegate that cannot keep up (from any thread): no more bytes are taken from the
    // network until resumeReceiving(); the load does not time out meanwhile, and no byte is lost. Bytes
    // already received are still delivered. The connection also holds back by itself while a bounded
    // amount of received bytes waits for the delegate's thread.
    void suspendReceiving();
    void resumeReceiving();

    const URLRequest& originalRequest() const { return _originalRequest; }
    // The request of the current hop (after redirects).
    URLRequest currentRequest() const;

    // Loads on the calling thread. Returns the body (empty for a HEAD or an empty reply) and the response,
    // or nullopt and the error. HTTP error statuses are responses, not errors.
    static std::optional<Data> sendSynchronousRequest(const URLRequest& request,
                                                      std::shared_ptr<const URLResponse>* response = nullptr,
                                                      Error* error = nullptr);
    // Loads in the background and runs `completion` once on `queue` (the calling thread's run loop when
    // queue is null), with the body or the error.
    static void sendAsynchronousRequest(const URLRequest& request, std::shared_ptr<OperationQueue> queue,
                                        CompletionHandler completion);
    // Whether the URL is one this loader speaks (http, https, file).
    static bool canHandleRequest(const URLRequest& request);

    // Most redirects followed for one load before it fails with -1007.
    static constexpr int maximumRedirects = 16;

    struct Private;
    URLConnection(const Private&, const URLRequest& request, std::weak_ptr<URLConnectionDelegate> delegate);
    ~URLConnection();

    // Received bytes waiting for the delegate's thread beyond which the network is held back.
    static constexpr std::size_t receiveBufferLimit = 1u << 20;

private:
    struct Inbox;
    using Executor = std::function<void(std::function<void()>)>;
    void startWith(Executor executor);
    void startHop();
    void resumeTransfer();
    // The running transfer and its engine (null and 0 before the first hop or once the engine is gone).
    std::pair<std::shared_ptr<TransferEngine>, std::uint64_t> currentTransfer();
    void onResponse(int status, const HTTPHeaderFields& headers, const std::string& url);
    void onData(const Data& data);
    void onComplete(int curlCode, const std::string& message);
    void fail(const Error& error);
    // An untrusted server certificate: offers the delegate a server-trust challenge (true) or not (false).
    bool offerServerTrust(const std::string& url, const std::string& message);
    void deliverResponse(const std::shared_ptr<const URLResponse>& response);
    std::shared_ptr<URLConnectionDelegate> delegateOrCancel();

    URLRequest _originalRequest;
    URLRequest _currentRequest;
    std::weak_ptr<URLConnectionDelegate> _delegate;
    std::shared_ptr<URLConnectionDelegate>
        _ownedDelegate;  // the collectors of the synchronous and block forms
    Executor _executor;
    std::atomic<bool> _started{false};
    std::atomic<bool> _cancelled{false};
    std::atomic<bool> _suspended{false};
    bool _done = false;

    mutable std::mutex _mutex;  // guards the transfer handle and the current request across threads
    std::weak_ptr<TransferEngine> _engine;
    std::uint64_t _transferId = 0;
    std::shared_ptr<Inbox> _inbox;  // the current hop's received bytes

    int _redirectCount = 0;
    int _trustChallenges = 0;
    bool _hopIsRedirect = false;
    std::shared_ptr<const HTTPURLResponse> _hopResponse;
    Data _redirectBody;
};

}  // namespace platform

/*
 * Runs a URL load as a series of hops, each one transfer on the shared engine, and reports it to a
 * delegate through an executor that decides where events run. startHop() builds the transfer and
 * its observer, whose calls become onResponse(), onData() and onComplete(). onComplete() ends the
 * load, follows a redirect or offers a trust challenge, and the last two can lead back to
 * startHop(). _mutex guards the current request, the engine, the transfer id and the inbox
 * pointer. _cancelled and _done silence later events, so a load reports its end at most once.
 */
#include "platform/foundation/URLConnection.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <deque>
#include <thread>

#include "platform/base/AsciiText.h"
#include "platform/foundation/BackgroundThreads.h"
#include "platform/foundation/HTTPCookieStorage.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/ServerTrustExceptions.h"
#include "platform/foundation/TransferEngine.h"
#include "platform/foundation/URLAuthenticationChallenge.h"

namespace platform {

// The constructor asks for this tag, and each construction here passes it through
// std::make_shared. That matters because startHop() calls shared_from_this(), which needs a
// shared_ptr owner.
struct URLConnection::Private {};

// Where the observer leaves bytes for the delivery task. Each hop gets its own, so bytes of two
// hops cannot mix. Outside the lock, bytes that are not empty imply queued, so a delivery that
// will take them is already on its way.
struct URLConnection::Inbox {
    std::mutex mutex;
    Data bytes;            // received, not yet delivered
    Data spare;            // the last delivered batch's memory, emptied
    bool queued = false;   // a delivery task is on its way
    bool refused = false;  // the transfer is held until there is room
};

namespace {

bool isRedirectStatus(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Goes by the extension alone, ignoring case: "/a/Page.HTML" gives text/html. Text that does not
// parse as a URL is treated as a path itself.
std::string mimeTypeForPath(const std::string& url) {
    static const std::pair<const char*, const char*> table[] = {
        {"html", "text/html"},
        {"htm", "text/html"},
        {"txt", "text/plain"},
        {"css", "text/css"},
        {"js", "application/javascript"},
        {"json", "application/json"},
        {"xml", "text/xml"},
        {"plist", "application/x-plist"},
        {"png", "image/png"},
        {"jpg", "image/jpeg"},
        {"jpeg", "image/jpeg"},
        {"gif", "image/gif"},
        {"ico", "image/x-icon"},
        {"mp4", "video/mp4"},
    };
    auto parts = parseURLParts(url);
    std::string path = parts ? parts->path : url;
    std::size_t dot = path.rfind('.');
    // A dot in a directory name is no extension: in "/v1.2/readme" a slash follows the last dot,
    // so the generic type is returned.
    if (dot == std::string::npos || path.find('/', dot) != std::string::npos)
        return "application/octet-stream";
    std::string extension = asciiLower(path.substr(dot + 1));
    for (const auto& [ext, type] : table)
        if (extension == ext) return type;
    return "application/octet-stream";
}

// The request for the next hop of a redirect, or nullopt when the Location cannot be followed.
std::optional<URLRequest> redirectedRequest(const URLRequest& current, int status,
                                            const std::string& location) {
    auto target = resolveURL(current.URL(), location);
    if (!target) return std::nullopt;
    auto to = parseURLParts(*target);
    auto from = parseURLParts(current.URL());
    // Only http and https targets are followed; for others the caller delivers the redirect reply
    // itself.
    if (!to || (to->scheme != "http" && to->scheme != "https")) return std::nullopt;
    URLRequest next = current;
    next.setURL(*target);
    const std::string method = current.HTTPMethod();
    // After 303 every method but HEAD turns into GET, after 301 and 302 only POST does, and 307
    // and 308 keep method and body. So a PUT answered with 302 is sent again as PUT, but with 303
    // as GET.
    bool becomesGet = status == 303 ? method != "HEAD" : (status == 301 || status == 302) && method == "POST";
    if (becomesGet) {
        next.setHTTPMethod("GET");
        next.setHTTPBody(Data());
        HTTPHeaderFields headers = next.allHTTPHeaderFields();
        // These two describe the body that was just dropped.
        headers.remove("Content-Type");
        headers.remove("Content-Length");
        next.setAllHTTPHeaderFields(headers);
    }
    // Credentials and hand-set cookies are for the origin that asked for them, not for another host.
    if (!from || from->host != to->host || from->scheme != to->scheme || from->port != to->port) {
        // A port the URL leaves out is 0 here, so a move from no port to an explicit 443 counts as
        // a change and drops both headers as well.
        HTTPHeaderFields headers = next.allHTTPHeaderFields();
        headers.remove("Authorization");
        headers.remove("Cookie");
        next.setAllHTTPHeaderFields(headers);
    }
    return next;
}

// Collects a load for the synchronous and block forms.
struct Collector : URLConnectionDelegate {
    std::shared_ptr<const URLResponse> response;
    Data data;
    std::optional<Error> error;
    // Called without a check at the end of the load, so it has to be set before the connection
    // starts.
    std::function<void()> onDone;

    void connectionDidReceiveResponse(URLConnection&, const std::shared_ptr<const URLResponse>& r) override {
        response = r;
        // A new response starts a new body; without the reset, bytes that came with an earlier one
        // would stay in front.
        data = Data();
    }
    void connectionDidReceiveData(URLConnection&, const Data& d) override { data.append(d); }
    void connectionDidFinishLoading(URLConnection&) override { onDone(); }
    void connectionDidFailWithError(URLConnection&, const Error& e) override {
        error = e;
        onDone();
    }
};

}  // namespace

URLConnection::URLConnection(const Private&, const URLRequest& request,
                             std::weak_ptr<URLConnectionDelegate> delegate)
    : _originalRequest(request), _currentRequest(request), _delegate(std::move(delegate)) {}

URLConnection::~URLConnection() = default;

std::shared_ptr<URLConnection> URLConnection::create(const URLRequest& request,
                                                     std::weak_ptr<URLConnectionDelegate> delegate,
                                                     bool startImmediately) {
    auto connection = std::make_shared<URLConnection>(Private{}, request, std::move(delegate));
    if (startImmediately) connection->start();
    return connection;
}

URLRequest URLConnection::currentRequest() const {
    std::lock_guard lock(_mutex);
    return _currentRequest;
}

bool URLConnection::canHandleRequest(const URLRequest& request) {
    auto parts = parseURLParts(request.URL());
    return parts && (parts->scheme == "http" || parts->scheme == "https" || parts->scheme == "file");
}

// Events come back on the run loop of the thread that calls this, so that thread has to run its
// loop for the delegate to hear anything.
void URLConnection::start() {
    RunLoop::Handle loop = RunLoop::current().handle();
    startWith([loop](std::function<void()> task) { loop.post(std::move(task)); });
}

void URLConnection::startWith(Executor executor) {
    // exchange() lets one caller through, so a second start does nothing, and neither does a start
    // after cancel().
    if (_started.exchange(true) || _cancelled) return;
    // Set before startHop(), which copies it into the observer; nothing here changes it
    // afterwards.
    _executor = std::move(executor);
    startHop();
}

void URLConnection::cancel() {
    // The flag goes up before the transfer is looked up. startHop() tests it and stores the id
    // under one hold of _mutex, so either it sees the flag and starts nothing, or
    // currentTransfer() waits and returns the id to cancel. Events already queued find the flag
    // and do nothing.
    if (_cancelled.exchange(true)) return;
    auto [engine, id] = currentTransfer();
    if (engine && id) engine->cancel(id);
}

// The engine is held weakly, so a connection does not keep it alive; a null engine or an id of 0
// leaves nothing to act on. The pair is copied out so that cancel and resume reach the engine
// without _mutex held.
std::pair<std::shared_ptr<TransferEngine>, std::uint64_t> URLConnection::currentTransfer() {
    std::lock_guard lock(_mutex);
    return {_engine.lock(), _transferId};
}

// Takes effect at the next arrival, which the observer refuses; bytes already in the inbox are
// still delivered.
void URLConnection::suspendReceiving() { _suspended = true; }

void URLConnection::resumeReceiving() {
    // Cleared before the inbox is locked. An arrival that still saw the old value has set refused
    // by the time this call gets the lock, so a held transfer is not missed.
    _suspended = false;
    std::shared_ptr<Inbox> inbox;
    {
        std::lock_guard lock(_mutex);
        inbox = _inbox;
    }
    if (!inbox) return;
    {
        std::lock_guard lock(inbox->mutex);
        // A full inbox resumes when its delivery runs.
        if (!inbox->refused || inbox->bytes.length() >= receiveBufferLimit) return;
        // Clearing refused under the lock leaves the resume to one side, either this call or the
        // delivery task.
        inbox->refused = false;
    }
    resumeTransfer();
}

void URLConnection::resumeTransfer() {
    auto [engine, id] = currentTransfer();
    if (engine && id) engine->resume(id);
}

// Delegate calls take their target from here and skip the call on null. A delegate that has gone
// away cancels the load. _ownedDelegate serves the synchronous and block forms, whose weak pointer
// is empty. The returned pointer keeps the delegate alive through the call.
std::shared_ptr<URLConnectionDelegate> URLConnection::delegateOrCancel() {
    if (_cancelled) return nullptr;
    if (_ownedDelegate) return _ownedDelegate;
    auto delegate = _delegate.lock();
    if (!delegate) cancel();
    return delegate;
}

// Runs one exchange for _currentRequest: the first request, a followed redirect, or the retry
// after an accepted certificate.
void URLConnection::startHop() {
    URLRequest request = currentRequest();
    auto self = shared_from_this();
    // Errors found before the transfer starts go through the executor like other events, so with a
    // run loop the delegate is not called from inside start(). The lambda captures by reference,
    // but the task it posts owns its copies.
    auto failLater = [&](int code) {
        _executor([self, error = makeURLError(code, request.URL())] { self->fail(error); });
    };
    auto parts = parseURLParts(request.URL());
    // A file URL may come without a host; for the other schemes an empty host makes the URL bad.
    if (!parts || (parts->host.empty() && parts->scheme != "file")) return failLater(URLErrorBadURL);
    if (parts->scheme != "http" && parts->scheme != "https" && parts->scheme != "file")
        return failLater(URLErrorUnsupportedURL);
    if (Reachability::networkStatus() == NotReachable && parts->scheme != "file")
        return failLater(URLErrorNotConnectedToInternet);

    TransferEngine::Request transfer;
    transfer.url = request.URL();
    transfer.method = request.HTTPMethod();
    transfer.headers = request.allHTTPHeaderFields();
    transfer.body = request.HTTPBody();
    transfer.timeout = request.timeoutInterval();
    transfer.acceptCompression = request.allowsCompression();
    const bool handleCookies = request.HTTPShouldHandleCookies();
    // A Cookie header set by hand wins over the storage. Stored cookies go into the transfer and
    // not into _currentRequest, so the next hop looks up the ones for its own URL.
    if (handleCookies && !transfer.headers.contains("Cookie")) {
        std::string cookies = HTTPCookie::requestHeaderValue(
            HTTPCookieStorage::sharedHTTPCookieStorage()->cookiesForURL(request.URL()));
        if (!cookies.empty()) transfer.headers.set("Cookie", cookies);
    }

    // The observer runs on the engine thread: cookies are stored there at once (so the next hop or request
    // sees them), everything else goes to the connection's thread in order.
    auto cookieStore = handleCookies ? HTTPCookieStorage::sharedHTTPCookieStorage() : nullptr;
    Executor executor = _executor;
    TransferEngine::Observer observer;
    // The observer's functions hold self, so a running load keeps its connection alive even when
    // the caller has dropped it.
    observer.response = [self, executor, cookieStore](int status, const HTTPHeaderFields& headers,
                                                      const std::string& url) {
        if (cookieStore) cookieStore->setCookiesFromResponseHeaderFields(headers, url);
        executor([self, status, headers, url] { self->onResponse(status, headers, url); });
    };
    // Bytes that arrive while a delivery is still queued join it: the connection's thread gets one task per
    // batch instead of one per network read, so a fast transfer cannot bury its timers under small tasks.
    // A full inbox (or a delegate that asked to wait) refuses the bytes, which holds the transfer until a
    // delivery or resumeReceiving() makes room.
    auto inbox = std::make_shared<Inbox>();
    observer.data = [self, executor, inbox](const char* bytes, std::size_t length) {
        {
            std::lock_guard lock(inbox->mutex);
            // The limit is tested before the append, so one block can carry the inbox past it:
            // with a single byte of room left, a block of 1000 bytes is still taken whole.
            if (self->_suspended || inbox->bytes.length() >= receiveBufferLimit) {
                inbox->refused = true;
                return false;
            }
            inbox->bytes.append(bytes, length);
            if (inbox->queued) return true;
            inbox->queued = true;
        }
        // Posted with the inbox unlocked, because an executor that runs tasks in place, as in
        // sendAsynchronousRequest(), locks the same mutex again inside this task.
        executor([self, inbox] {
            Data batch;
            bool resume;
            {
                std::lock_guard lock(inbox->mutex);
                // The filled buffer goes out and the emptied one comes in, so the lock is held for
                // the swap and not for the delegate's work. queued falls here too, so bytes
                // arriving during onData() post a task of their own.
                batch = std::move(inbox->bytes);
                inbox->bytes = std::move(inbox->spare);
                inbox->queued = false;
                resume = inbox->refused && !self->_suspended;
                if (resume) inbox->refused = false;
            }
            // Resumed before the delegate gets the batch, so that receiving can go on while it
            // works.
            if (resume) self->resumeTransfer();
            self->onData(batch);
            // The batch's memory takes the next arrivals instead of fresh pages.
            batch.vector().clear();
            std::lock_guard lock(inbox->mutex);
            inbox->spare = std::move(batch);
        });
        return true;
    };
    // Comes after the delivery of the last bytes has been posted, so an executor that keeps order
    // lets the delegate see the whole body before the end.
    observer.complete = [self, executor](int code, const std::string& message) {
        executor([self, code, message] { self->onComplete(code, message); });
    };

    auto engine = TransferEngine::shared();
    {
        std::lock_guard lock(_mutex);
        if (_cancelled) return;
        // What the previous hop left is cleared before the new transfer can report anything.
        _hopIsRedirect = false;
        _hopResponse.reset();
        _redirectBody = Data();
        _inbox = inbox;
        _engine = engine;
        _transferId = engine->start(std::move(transfer), std::move(observer));
        if (_transferId != 0) return;
    }
    // The engine is closed (the program is ending): the load ends as cancelled.
    failLater(URLErrorCancelled);
}

void URLConnection::onResponse(int status, const HTTPHeaderFields& headers, const std::string& url) {
    if (_cancelled || _done) return;
    // Status 0 marks a reply that is not HTTP, such as a file. It has no header to name the type,
    // so the path decides.
    if (status == 0) {
        deliverResponse(std::make_shared<URLResponse>(url, mimeTypeForPath(url), -1, ""));
        return;
    }
    auto response = std::make_shared<HTTPURLResponse>(url, status, headers);
    // A redirect status without a Location, or one for a request that does not allow redirects, is
    // passed on as an ordinary response.
    if (currentRequest().allowsRedirects() && isRedirectStatus(status) &&
        !headers.value("Location").empty()) {
        // Held back until the hop ends: the delegate then decides whether to follow it.
        _hopIsRedirect = true;
        _hopResponse = response;
        return;
    }
    deliverResponse(response);
}

void URLConnection::deliverResponse(const std::shared_ptr<const URLResponse>& response) {
    if (auto delegate = delegateOrCancel()) delegate->connectionDidReceiveResponse(*this, response);
}

void URLConnection::onData(const Data& data) {
    if (_cancelled || _done) return;
    // Kept because the delegate may decline the redirect; onComplete() then delivers this body
    // after the response.
    if (_hopIsRedirect) {
        _redirectBody.append(data);
        return;
    }
    if (auto delegate = delegateOrCancel()) delegate->connectionDidReceiveData(*this, data);
}

void URLConnection::onComplete(int curlCode, const std::string& message) {
    if (_cancelled || _done) return;
    const std::string url = currentRequest().URL();
    if (curlCode != CURLE_OK) {
        // The scheme was checked before the transfer, so "unsupported protocol" here is a reply that is not
        // HTTP (libcurl refuses HTTP/0.9).
        if (curlCode == CURLE_PEER_FAILED_VERIFICATION && offerServerTrust(url, message)) return;
        int code = curlCode == CURLE_UNSUPPORTED_PROTOCOL ? URLErrorBadServerResponse
                                                          : urlErrorCodeForCurlCode(curlCode);
        fail(makeURLError(code, url, message));
        return;
    }
    if (_hopIsRedirect) {
        auto response = _hopResponse;
        auto next = redirectedRequest(currentRequest(), response->statusCode(),
                                      response->valueForHTTPHeaderField("Location"));
        if (next) {
            // Counted over the whole load: with a maximum of N, the Nth redirect is still offered
            // to the delegate and the next one fails.
            if (++_redirectCount > maximumRedirects) {
                fail(makeURLError(URLErrorHTTPTooManyRedirects, url));
                return;
            }
            auto delegate = delegateOrCancel();
            if (!delegate) return;
            // The delegate may return the proposed request, a changed one or none. The one
            // returned is used as it is; none makes the redirect reply the answer.
            std::optional<URLRequest> chosen = delegate->connectionWillSendRequest(*this, *next, response);
            // The delegate can call cancel() from inside its callback, so the flag is read again
            // before the load goes on.
            if (_cancelled) return;
            if (chosen) {
                {
                    std::lock_guard lock(_mutex);
                    _currentRequest = *chosen;
                }
                startHop();
                return;
            }
        }
        // Not followed: the redirect reply is the answer.
        _hopIsRedirect = false;
        deliverResponse(response);
        if (!_redirectBody.empty() && !_cancelled) {
            if (auto delegate = delegateOrCancel()) delegate->connectionDidReceiveData(*this, _redirectBody);
        }
        if (_cancelled) return;
    }
    // Raised before the delegate is told, so nothing done inside the callback can lead to a second
    // end.
    _done = true;
    if (auto delegate = delegateOrCancel()) delegate->connectionDidFinishLoading(*this);
}

bool URLConnection::offerServerTrust(const std::string& url, const std::string& message) {
    auto parts = parseURLParts(url);
    // One challenge per connection: if the retry fails on the certificate again, the load fails
    // instead of asking in a loop.
    if (!parts || parts->scheme != "https" || _trustChallenges > 0) return false;
    URLProtectionSpace space;
    space.host = parts->host;
    space.port = parts->port ? parts->port : 443;
    space.protocol = "https";
    space.authenticationMethod = URLAuthenticationMethodServerTrust;
    auto delegate = delegateOrCancel();
    if (!delegate || !delegate->connectionCanAuthenticateAgainstProtectionSpace(*this, space)) return false;
    ++_trustChallenges;
    // The certificates come from a handshake of our own, off this thread; the challenge comes back here.
    auto self = shared_from_this();
    Executor executor = _executor;
    double timeout = currentRequest().timeoutInterval();
    // The program's end cancels the handshake (its socket is shut down).
    auto fetchCancel = std::make_shared<ServerTrust::FetchCancel>();
    auto fetch = [self, executor, space, url, message, timeout, fetchCancel]() mutable {
        auto chain = ServerTrust::fetchCertificateChain(space.host, space.port, timeout, fetchCancel);
        executor([self, space = std::move(space), chain = std::move(chain), url, message]() mutable {
            // The load may have been cancelled while the handshake ran; its result is then
            // dropped.
            if (self->_cancelled || self->_done) return;
            if (chain.empty()) {
                self->fail(makeURLError(URLErrorServerCertificateUntrusted, url, message));
                return;
            }
            space.serverTrust = std::make_shared<ServerTrust>(space.host, space.port, std::move(chain));
            // Compared by identity in the handler: a credential counts only if it holds this very
            // object, so one with an equal chain, or with none, ends as untrusted. A certificate
            // that yields no pin is refused as well.
            auto trust = space.serverTrust;
            // The unanswered challenge keeps the connection alive, as a running load does.
            auto challenge = std::make_shared<URLAuthenticationChallenge>(
                space, 0,
                [connection = self, trust, url, message](URLAuthenticationChallenge::Answer answer,
                                                         const URLCredential& credential) {
                    if (connection->_cancelled || connection->_done) return;
                    if (answer == URLAuthenticationChallenge::Answer::Cancel) {
                        connection->fail(makeURLError(URLErrorUserCancelledAuthentication, url));
                    } else if (answer == URLAuthenticationChallenge::Answer::UseCredential &&
                               credential.serverTrust == trust && !trust->publicKeyPin().empty()) {
                        // Accepted: this server with this key is trusted from now on, here and in web views.
                        ServerTrustExceptions::shared()->addException(trust->host(), trust->port(),
                                                                      trust->publicKeyPin());
                        // The failed transfer is over, so the hop is sent again from its beginning
                        // with _currentRequest.
                        connection->startHop();
                    } else {
                        connection->fail(makeURLError(URLErrorServerCertificateUntrusted, url, message));
                    }
                });
            if (auto delegate = self->delegateOrCancel())
                delegate->connectionDidReceiveAuthenticationChallenge(*self, challenge);
        });
    };
    BackgroundThreads::start("server trust", std::move(fetch), [fetchCancel] { fetchCancel->cancel(); });
    return true;
}

void URLConnection::fail(const Error& error) {
    // After cancel() or an earlier end this does nothing, so late failures need no check of their
    // own.
    if (_cancelled || _done) return;
    _done = true;
    if (auto delegate = delegateOrCancel()) delegate->connectionDidFailWithError(*this, error);
}

std::optional<Data> URLConnection::sendSynchronousRequest(const URLRequest& request,
                                                          std::shared_ptr<const URLResponse>* response,
                                                          Error* error) {
    // The connection's events are queued here and run on this thread until the load ends.
    struct Queue {
        std::mutex mutex;
        std::condition_variable ready;
        std::deque<std::function<void()>> tasks;
    };
    // Shared and not a plain local, since the connection's executor holds it and can outlive this
    // call.
    auto queue = std::make_shared<Queue>();
    auto collector = std::make_shared<Collector>();
    bool done = false;
    // A reference to a local is enough, because the tasks run only in the loop below, on this
    // thread.
    collector->onDone = [&done] { done = true; };
    auto connection =
        std::make_shared<URLConnection>(Private{}, request, std::weak_ptr<URLConnectionDelegate>());
    // Without this, delegateOrCancel() would find no delegate and cancel the load, and the loop
    // below would wait for good.
    connection->_ownedDelegate = collector;
    connection->startWith([queue](std::function<void()> task) {
        {
            std::lock_guard lock(queue->mutex);
            queue->tasks.push_back(std::move(task));
        }
        queue->ready.notify_one();
    });
    while (!done) {
        std::function<void()> task;
        {
            std::unique_lock lock(queue->mutex);
            queue->ready.wait(lock, [&] { return !queue->tasks.empty(); });
            task = std::move(queue->tasks.front());
            queue->tasks.pop_front();
        }
        // Run with the mutex released, since a task can post another one: a redirect to a host
        // that cannot be loaded fails through the executor.
        task();
    }
    {
        std::lock_guard lock(queue->mutex);
        // A task left over would hold the connection, whose executor holds this queue; clearing
        // breaks that cycle.
        queue->tasks.clear();
    }
    connection->_ownedDelegate.reset();
    // Written on failure too, and null when no response had arrived.
    if (response) *response = collector->response;
    if (collector->error) {
        if (error) *error = *collector->error;
        return std::nullopt;
    }
    return collector->data;
}

void URLConnection::sendAsynchronousRequest(const URLRequest& request, std::shared_ptr<OperationQueue> queue,
                                            CompletionHandler completion) {
    auto collector = std::make_shared<Collector>();
    // Without a queue the completion belongs on the caller's run loop. Its handle is taken now
    // because onDone can run on the engine's thread, where current() would name another loop.
    RunLoop::Handle loop = queue ? RunLoop::Handle() : RunLoop::current().handle();
    auto connection =
        std::make_shared<URLConnection>(Private{}, request, std::weak_ptr<URLConnectionDelegate>());
    connection->_ownedDelegate = collector;
    // Raw: the collector owns this function (no cycle); the connection owns the collector until it ends.
    collector->onDone = [collector = collector.get(), queue, loop, completion] {
        // Copied out because the task may run when the connection and its collector are gone. On
        // an error data stays empty, even if part of the body had come.
        std::shared_ptr<const URLResponse> response = collector->response;
        std::optional<Error> error = collector->error;
        std::optional<Data> data;
        if (!error) data = collector->data;
        auto task = [completion, response, data, error] { completion(response, data, error); };
        if (queue)
            queue->addOperationWithBlock(task);
        else
            loop.post(task);
    };
    // The collector does no work of its own, so the events run where they arrive (the engine's thread).
    connection->startWith([](std::function<void()> task) { task(); });
}

}  // namespace platform

/*
 * Sends microblog requests over a platform connection, either blocking or through delegate
 * callbacks. For the latter, start() resets the state of the previous request, enters the client
 * in a process-wide running set and opens a connection that is given only a weak reference to it.
 * The connection's callbacks then fill the status and the buffer, and the final one copies the
 * target, clears the client through finish() and calls one of the target's callbacks. A client has
 * one such request at a time, since a new start cancels the one before.
 */
#include "browser/microblog/HttpClient.h"

#include <mutex>
#include <set>

#include "platform/base/Log.h"
#include "platform/base/Utf16.h"
#include "platform/foundation/URLResponse.h"

namespace microblog {

namespace {

const platform::log::Logger& logger() {
    static const platform::log::Logger instance("microblog");
    return instance;
}

// The clients whose request runs. A running client is kept here, not by itself, so that a request replaced
// by a newer one still ends and reports, and no client holds itself.
struct RunningClients {
    std::mutex mutex;
    std::set<std::shared_ptr<HttpClient>> clients;
};
// Allocated once and not freed, so that the set and its mutex stay usable while other static
// objects are destroyed at exit.
RunningClients& running() {
    static RunningClients* all = new RunningClients;
    return *all;
}

void keepRunning(std::shared_ptr<HttpClient> client) {
    std::lock_guard<std::mutex> guard(running().mutex);
    running().clients.insert(std::move(client));
}

// Does nothing for a client that is not in the set, such as an idle one being cancelled. The
// pointer is declared before the guard and so destroyed after it: a destructor that came back here
// under the lock would block on the mutex, which is not recursive.
void letGo(HttpClient* client) {
    std::shared_ptr<HttpClient> released;  // destroyed outside the lock
    std::lock_guard<std::mutex> guard(running().mutex);
    for (auto it = running().clients.begin(); it != running().clients.end(); ++it)
        if (it->get() == client) {
            released = *it;
            running().clients.erase(it);
            break;
        }
}

}  // namespace

// Copies the text up to and including each "access_token=" and skips on to the next delimiter or
// the end. For "x?access_token=abc&uid=5" the name is found at 2, the value runs from 15 to 17,
// and copying resumes at 18, giving "x?access_token=&uid=5".
std::string redactAccessToken(const std::string& text) {
    static const std::string kName = "access_token=";
    std::string out;
    std::size_t pos = 0;
    while (true) {
        std::size_t hit = text.find(kName, pos);
        if (hit == std::string::npos) break;
        out.append(text, pos, hit + kName.size() - pos);
        std::size_t end = text.find_first_of("&# \t\r\n", hit + kName.size());
        pos = end == std::string::npos ? text.size() : end;
    }
    out.append(text, pos, std::string::npos);
    return out;
}

std::shared_ptr<HttpClient> HttpClient::create() { return std::make_shared<HttpClient>(Private{}); }

HttpClient::~HttpClient() {
    if (_connection) _connection->cancel();
}


void HttpClient::setPost(platform::URLRequest& request, const std::optional<std::string>& body) {
    const std::string text = body.value_or("");
    request.setHTTPMethod("POST");
    request.setHTTPShouldHandleCookies(false);
    request.setValue("application/x-www-form-urlencoded", "Content-Type");
    request.setValue(std::to_string(static_cast<int>(text.size())), "Content-Length");
    request.setHTTPBody(platform::Data::fromString(text));
}

void HttpClient::setMultipartFormDataPost(platform::URLRequest& request, const FormFields& params,
                                          const platform::Data& data, const std::string& filename,
                                          const std::string& contentType) {
    // The header must name the same boundary that separates the parts of the body, so both come
    // from this one form object.
    RFC1867 form;
    platform::Data body = form.getMultipartFormData(params, data, "pic", filename, contentType);
    request.setHTTPMethod("POST");
    request.setHTTPShouldHandleCookies(false);
    request.setValue("multipart/form-data; boundary=" + form.FORM_BOUNDARY(), "Content-Type");
    // The length is read before the body is moved into the request.
    request.setValue(std::to_string(body.length()), "Content-Length");
    request.setHTTPBody(std::move(body));
}

void HttpClient::get(const platform::URLRequest& request, HttpTarget target) { start(request, std::move(target)); }

void HttpClient::post(const platform::URLRequest& request, HttpTarget target) {
    start(request, std::move(target));
}

void HttpClient::post(platform::URLRequest request, const std::optional<std::string>& body, HttpTarget target) {
    setPost(request, body);
    start(request, std::move(target));
}

void HttpClient::start(const platform::URLRequest& request, HttpTarget target) {
    // A request that fails before any response reports status 0, not the status of the previous
    // request.
    _statusCode = 0;
    _target = std::move(target);
    _buf = platform::Data();
    // The old target has already been replaced, so a request cut short here does not call it.
    if (_connection) _connection->cancel();
    _url = request.URL();
    // Without this entry the client would die with the caller's last reference, as the connection
    // gets only a weak one. A client restarted while running still has a single entry.
    keepRunning(shared_from_this());
    _connection = platform::URLConnection::create(request, weak_from_this(), true);
}

// Works apart from the asynchronous state: the connection, target, buffer and statusCode() are
// left alone. The callbacks run before this returns, so they may capture the caller's locals by
// reference.
void HttpClient::request(platform::URLRequest request, const std::string& httpMethod, const RawSuccess& onSuccess,
                         const RawFail& onFail) {
    request.setHTTPMethod(httpMethod);
    std::shared_ptr<const platform::URLResponse> response;
    platform::Error error;
    std::optional<platform::Data> data = platform::URLConnection::sendSynchronousRequest(request, &response, &error);
    if (data && response) {
        auto http = std::dynamic_pointer_cast<const platform::HTTPURLResponse>(response);
        if (onSuccess) onSuccess(*data, http ? http->statusCode() : 0);
    } else if (onFail) {
        // Data without a response passes a null error; missing data passes the one filled in by
        // the call.
        onFail(data ? std::nullopt : std::optional<platform::Error>(error));
    }
}

// Letting go comes last because it may drop the last reference to this client.
void HttpClient::cancelRequest() {
    if (_connection) _connection->cancel();
    _connection.reset();
    _target = HttpTarget{};
    letGo(this);
}

void HttpClient::detachTarget() { _target = HttpTarget{}; }

// Each response starts the body afresh, so bytes from before a second response are not mixed in. A
// response that is not HTTP gives status 0, which ends in the failure callback.
void HttpClient::connectionDidReceiveResponse(platform::URLConnection&,
                                              const std::shared_ptr<const platform::URLResponse>& response) {
    auto http = std::dynamic_pointer_cast<const platform::HTTPURLResponse>(response);
    _statusCode = http ? http->statusCode() : 0;
    _buf = platform::Data();
}

void HttpClient::connectionDidReceiveData(platform::URLConnection&, const platform::Data& data) { _buf.append(data); }

void HttpClient::connectionDidFinishLoading(platform::URLConnection&) {
    std::string bytes = _buf.toString();
    std::optional<std::string> text;
    if (platform::isValidUtf8(bytes)) text = std::move(bytes);
    // The callback may release this client: keep it and the target alive until it returns.
    auto self = shared_from_this();
    HttpTarget target = _target;
    // Clearing comes before the callback, so that a callback which starts another request on this
    // client does not have the new connection and running entry wiped afterwards.
    finish();
    if (_statusCode == 200) {
        if (target.onSuccess) target.onSuccess(_statusCode, text);
    } else if (target.onFail) {
        target.onFail(_statusCode, text);
    }
}

void HttpClient::connectionDidFailWithError(platform::URLConnection&, const platform::Error& error) {
    // The request URL carries the access token; neither the log nor the target sees its value.
    const std::string text = redactAccessToken(error.localizedDescription()) + " " + redactAccessToken(_url);
    logger().warn("Connection failed: {}", text);
    auto self = shared_from_this();
    HttpTarget target = _target;
    finish();
    // The status is that of a response already received, so it can be 200 here when the connection
    // broke during the body.
    if (target.onFail) target.onFail(_statusCode, text);
}

void HttpClient::finish() {
    _connection.reset();
    _buf = platform::Data();
    // No callback can follow: release the target's owner so that it and this client never hold each other.
    _target.delegate.reset();
    letGo(this);
}

}  // namespace microblog

#pragma once
// A small scriptable HTTP/1.1 server on 127.0.0.1 (a free port) for tests. Each connection is served on its
// own thread; a test maps path prefixes to handlers, and the server records every request it reads.
// Stopping (or destroying) the server wakes delayed replies, closes every connection and joins its threads.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace fakes {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// The value of the first header named `name` (any letter case), or "" when absent.
std::string headerValue(const HeaderList& headers, const std::string& name);
bool hasHeader(const HeaderList& headers, const std::string& name);

struct HTTPRequest {
    std::string method;
    std::string target;              // as sent: path plus "?query"
    std::string path;                // before '?', still percent-encoded
    std::string query;               // after '?', "" when none
    std::string version;             // "HTTP/1.1"
    HeaderList headers;              // in the order received
    std::string body;                // de-chunked when sent chunked
    std::uint64_t connectionId = 0;  // requests on one kept-alive connection share it

    std::string header(const std::string& name) const { return headerValue(headers, name); }
    // The query's fields in order, '+' and percent escapes decoded.
    std::vector<std::pair<std::string, std::string>> queryItems() const;
    // One query field (first match), decoded; nullopt when absent.
    std::optional<std::string> queryValue(const std::string& name) const;
};

struct HTTPResponse {
    int status = 200;
    std::string reason;  // default: the standard phrase for `status`
    HeaderList headers;  // Content-Length is added unless present, chunked or a raw reply
    std::string body;

    double delay = 0;  // seconds to wait before replying (woken early when the server stops)
    // Close the connection after sending this many body bytes (the headers still announce the whole body).
    std::optional<std::size_t> closeAfterBodyBytes;
    // Pause for `pauseSeconds` after this many body bytes, then send the rest.
    std::optional<std::size_t> pauseAfterBodyBytes;
    double pauseSeconds = 0;
    bool chunked = false;  // Transfer-Encoding: chunked, in chunks of `chunkSize`
    std::size_t chunkSize = 1024;
    bool honourRange = false;  // answer "Range: bytes=a-b" with 206 and the slice (416 when unsatisfiable)
    bool keepAlive = true;     // false: "Connection: close" and close after the reply
    std::optional<std::string> raw;  // sent verbatim instead of a formatted reply, then the connection closes

    static HTTPResponse text(int status, std::string body,
                             std::string contentType = "text/plain; charset=utf-8");
    static HTTPResponse redirect(int status, std::string location);
};

class FakeHTTPServer {
public:
    using Handler = std::function<HTTPResponse(const HTTPRequest&)>;

    // Listens at once on 127.0.0.1 and a free port.
    FakeHTTPServer();
    ~FakeHTTPServer();
    FakeHTTPServer(const FakeHTTPServer&) = delete;
    FakeHTTPServer& operator=(const FakeHTTPServer&) = delete;

    std::uint16_t port() const { return _port; }
    // "http://127.0.0.1:PORT" and that followed by `path` (which starts with '/').
    std::string baseURL() const;
    std::string url(const std::string& path) const;

    // Requests whose path starts with `pathPrefix` go to the handler; the longest matching prefix wins.
    // Handlers run on connection threads.
    void route(const std::string& pathPrefix, Handler handler);
    void route(const std::string& pathPrefix, HTTPResponse fixed);
    // For paths no route matches (default: 404 "Not Found").
    void setDefaultHandler(Handler handler);

    std::vector<HTTPRequest> requests() const;
    std::size_t requestCount() const;
    std::size_t requestCount(const std::string& path) const;  // requests for exactly this path
    std::optional<HTTPRequest> lastRequest() const;
    // Waits (real time) until at least `count` requests arrived; false on time-out.
    bool waitForRequestCount(std::size_t count, double timeoutSeconds) const;
    std::size_t connectionCount() const;  // connections accepted so far

    // Stops accepting, wakes delayed replies, closes connections and joins every thread. Idempotent.
    void stop();

private:
    struct Connection;
    void acceptLoop();
    void serve(std::shared_ptr<Connection> connection);
    bool reply(Connection& connection, const HTTPRequest& request, const HTTPResponse& response);
    bool waitStopping(double seconds);
    Handler handlerFor(const std::string& path) const;

    int _listenFd = -1;
    int _wakePipe[2] = {-1, -1};
    std::uint16_t _port = 0;

    mutable std::mutex _mutex;
    mutable std::condition_variable _changed;
    bool _stopping = false;
    std::vector<std::pair<std::string, Handler>> _routes;
    Handler _defaultHandler;
    std::vector<HTTPRequest> _requests;
    std::uint64_t _connectionsAccepted = 0;
    std::vector<std::shared_ptr<Connection>> _connections;
    std::thread _acceptThread;
};

}  // namespace fakes

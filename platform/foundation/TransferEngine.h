#pragma once
// The process-wide libcurl transfer engine: one worker thread drives every transfer through a curl multi
// handle, so connections are shared and kept alive between requests. A transfer is one HTTP exchange (no
// redirect following); its observer is called on the engine's thread.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/base/Data.h"
#include "platform/foundation/URLRequest.h"

namespace platform {

// The parts of an absolute URL as libcurl understands it (scheme and host in lower case).
struct URLParts {
    std::string scheme;
    std::string host;
    int port = 0;      // 0 when the URL names none
    std::string path;  // "/" at least for http(s)
    std::string query;
};
// nullopt when `url` is not an absolute URL.
std::optional<URLParts> parseURLParts(const std::string& url);
// `reference` (absolute or relative) resolved against `base`; nullopt when that gives no valid URL.
std::optional<std::string> resolveURL(const std::string& base, const std::string& reference);

class TransferEngine {
public:
    struct Request {
        std::string url;
        std::string method = "GET";
        HTTPHeaderFields headers;
        Data body;
        double timeout = URLRequest::defaultTimeoutInterval;  // connect, first byte and stall limit
        bool acceptCompression = true;                        // send Accept-Encoding and decode the body
    };
    // Called on the engine thread, in this order: response once (status 0 for non-HTTP URLs), data zero or
    // more times, complete once (curl code 0 on success). Nothing is called after cancel() returns on the
    // engine thread's next turn, except what was already running.
    // `data` answers whether it took the bytes. When it does not, the transfer stops receiving (it is not
    // counted as stalled meanwhile) until resume(), and then the same bytes are offered again.
    struct Observer {
        std::function<void(int status, const HTTPHeaderFields& headers, const std::string& url)> response;
        std::function<bool(const char* bytes, std::size_t length)> data;
        std::function<void(int curlCode, const std::string& message)> complete;
    };

    static std::shared_ptr<TransferEngine> shared();

    TransferEngine();
    // Ends every transfer still running with CURLE_ABORTED_BY_CALLBACK, then stops the thread.
    ~TransferEngine();
    TransferEngine(const TransferEngine&) = delete;
    TransferEngine& operator=(const TransferEngine&) = delete;

    // From any thread (also from an observer). Returns the transfer's id; 0 when the engine is closed (the
    // transfer does not start and its observer is never called).
    std::uint64_t start(Request request, Observer observer);
    // Stops a transfer; its observer is not called again. Unknown or finished ids are ignored.
    void cancel(std::uint64_t id);
    // From any thread: a transfer whose observer refused bytes receives again. Otherwise ignored.
    void resume(std::uint64_t id);
    std::size_t activeTransferCount() const;
    // Transfers waiting for resume() after their observer refused bytes (for tests and diagnostics).
    std::size_t heldTransferCount() const;

    // Ends every running transfer with CURLE_ABORTED_BY_CALLBACK (their observers see complete), refuses
    // later ones and stops the engine's thread. For the program's end: no transfer outlives it.
    void close();
    // close() on the shared engine, when one was made.
    static void closeShared();

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

}  // namespace platform

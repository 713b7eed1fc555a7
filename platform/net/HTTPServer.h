#pragma once
// Embedded HTTP server over libmicrohttpd. It serves a document-root folder (with byte ranges), answers
// registered routes, streams multipart uploads into temporary files, keeps the list of open requests with
// their upload progress, and can publish itself as a DNS-SD service (recorded by NetService).
//
// Threads: requests are handled on the server's own threads; route handlers run there too. The
// file-resource delegate is called on the main thread.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/Value.h"

namespace platform {

struct HTTPUploadedFile {
    std::string fieldName;
    std::string fileName;       // as the client named it (no folders)
    std::string temporaryPath;  // where the body was written; the receiver moves or removes it
    std::uint64_t size = 0;
};

struct HTTPRequest {
    std::string method;
    std::string path;                            // decoded path, starting with "/"
    std::map<std::string, std::string> headers;  // names in lower case
    Value parameters = Value::dictionary();      // query and form fields (text values)
    std::string body;                            // non-form bodies up to the body limit
    std::vector<HTTPUploadedFile> files;
    std::string remoteAddress;

    std::string header(const std::string& lowerCaseName) const;
};

struct HTTPResponse {
    int status = 200;
    std::map<std::string, std::string> headers;
    std::string body;
    std::string filePath;  // when set, the file is served (with ranges) instead of body

    static HTTPResponse text(int status, std::string body,
                             std::string contentType = "text/plain; charset=utf-8");
    static HTTPResponse file(std::string path);
};

// The reply to a "Range" header for a resource of `size` bytes.
struct HTTPByteRange {
    enum class Kind { Whole, Partial, Unsatisfiable };
    Kind kind = Kind::Whole;
    std::uint64_t first = 0;  // inclusive
    std::uint64_t last = 0;   // inclusive
    // Parses "bytes=N-", "bytes=N-M" and "bytes=-S". A header that is absent, malformed, names another
    // unit or several ranges gives Whole (the full resource, 200); a range that starts past the end or an
    // empty suffix gives Unsatisfiable (416).
    static HTTPByteRange parse(const std::string& header, std::uint64_t size);
};

// How much the server takes on at once, so that clients that open or hold many connections cannot stop the
// server for the others. An address past its own limit is answered 503 and closed. The last slots are kept
// for addresses that hold none; while only those are left, another connection of an address that holds some
// waits, unread, for a slot, which goes first to an address served nothing. A connection kept alive and idle
// between requests gives its slot up when one waits for it. A few dozen can wait; when more come and none of
// them was served for half a second, one of an address with more than its share of them gives way with a 503
// (while all of them are being served through within a second, as in a burst over many addresses, only one
// that holds more than two of them), and once newcomers have waited a second to be accepted without the
// waiting ones being served, the server takes each newcomer and the longest-waiting gives way with a 503 (a
// burst whose waiting connections are being served waits its turn instead). A connection of an address served
// nothing waits half a second at most. A new client is so answered, at worst with 503, within two seconds
// while slow clients hold every slot, and the least pace of bodies and replies frees the slots they hold.
struct HTTPServerLimits {
    unsigned threads = 4;              // event threads of the pool; connections are spread over them
    unsigned connections = 256;        // open connections in all
    unsigned connectionsPerAddress = 32;
    unsigned reservedForNewAddresses = 32;  // of `connections`, taken only by an address that holds none
    // A connection with no traffic for this long is closed; a reply, when its reader has taken nothing for
    // this long (a reader still draining what the system queued for it is not idle).
    unsigned idleTimeoutSeconds = 120;
    // A request head (from the connection's start, or from the end of the previous reply) not complete in
    // this time is closed, however slowly its bytes keep coming.
    unsigned headTimeoutSeconds = 30;
    // A body that arrives, or a reply that is read, slower than this on average once the grace has passed is
    // cut, and so is a request not done (its body read and its reply sent) in requestTimeoutSeconds. A 1 GB
    // upload at 50 KB/s takes about 6 hours, at twelve times the least pace: it passes both.
    unsigned minimumBytesPerSecond = 4096;
    unsigned paceGraceSeconds = 20;
    unsigned requestTimeoutSeconds = 12 * 3600;
    // A longer request target, or one of more query fields than an eighth of this (256), is answered 414 and
    // closed. A head whose lines, fields and cookies leave too little of the connection's memory (32 KB, or
    // sixteen times this when that is more) for a reply is answered 431 and closed.
    std::size_t maximumTargetBytes = 2048;
};

// One request in progress on the server.
class HTTPConnection {
public:
    std::uint64_t identifier() const { return _id; }
    std::string method() const;
    std::string path() const;
    std::string remoteAddress() const;
    Value parameters() const;          // query fields, form fields and, for uploads, "newfile"
    std::uint64_t bodyLength() const;  // Content-Length, 0 when unknown
    std::uint64_t bodyBytesRead() const;

private:
    friend class HTTPServer;
    friend struct HTTPServerImpl;
    mutable std::mutex _mutex;
    std::uint64_t _id = 0;
    std::string _method, _path, _remote;
    Value _parameters = Value::dictionary();
    std::uint64_t _bodyLength = 0;
    std::uint64_t _bodyRead = 0;
};

// What the upload site asks of its owner (the WiFi transfer screen); always called on the main thread.
class HTTPServerFileResourceDelegate {
public:
    virtual ~HTTPServerFileResourceDelegate() = default;
    virtual std::size_t numberOfFiles() = 0;
    virtual std::string fileNameAtIndex(std::size_t index) = 0;
    virtual std::string filePathForFileName(const std::string& name) = 0;
    virtual void newFileDidUpload(const std::string& name, const std::string& temporaryPath) = 0;
    virtual void fileShouldDelete(const std::string& name) = 0;
};

class HTTPServer : public std::enable_shared_from_this<HTTPServer> {
public:
    using Handler = std::function<HTTPResponse(const HTTPRequest&)>;

    static std::shared_ptr<HTTPServer> create();
    ~HTTPServer();

    void setType(const std::string& type) { _type = type; }  // DNS-SD type, e.g. "_http._tcp."
    const std::string& type() const { return _type; }
    void setName(const std::string& name) { _name = name; }
    const std::string& name() const { return _name; }
    void setDomain(const std::string& domain) { _domain = domain; }
    void setPort(std::uint16_t port) { _port = port; }  // 0 picks a free port
    // The address to bind: "127.0.0.1" unless a caller asks for another ("0.0.0.0" for every interface).
    void setInterface(const std::string& address) { _interface = address; }
    const std::string& interface() const { return _interface; }
    void setDocumentRoot(const std::string& folder);
    std::string documentRoot() const;
    // Where uploads are written while they arrive (default: the sandbox tmp folder).
    void setUploadDirectory(const std::string& folder) { _uploadDirectory = folder; }
    // Bodies of non-form requests kept in HTTPRequest::body; larger bodies are refused with 413.
    void setMaximumBodySize(std::size_t bytes) { _maxBody = bytes; }
    // Applies from the next start.
    void setLimits(const HTTPServerLimits& limits) { _limits = limits; }
    const HTTPServerLimits& limits() const { return _limits; }

    // Registers a handler for an exact method ("GET", "POST"; "" for any) and path. Routes win over files.
    void addRoute(const std::string& method, const std::string& path, Handler handler);
    // Serves the built-in upload site for the delegate (held weakly): "/" lists the files, "/upload"
    // takes a multipart form with the file in the field "newfile", "/delete" removes one, "/files/NAME"
    // downloads one.
    void setFileResourceDelegate(std::weak_ptr<HTTPServerFileResourceDelegate> delegate);

    // false when the server cannot listen; `error` then says why (the system's reason included).
    bool start(std::string* error = nullptr);
    // The system's error number of the last start that could not listen (0 after a start that could).
    int startErrorNumber() const { return _startErrorNumber; }
    void stop();
    bool isRunning() const;
    std::uint16_t listeningPort() const;  // the bound port while running
    std::uint16_t port() const { return _port; }
    // The address a browser on the local network types: the bound address, or for "0.0.0.0" the first
    // non-loopback interface's.
    std::string hostName() const;

    std::vector<std::shared_ptr<HTTPConnection>> connections() const;

    // Called on a server thread with the bytes of an upload received so far (tests, progress views).
    void setUploadProgressHandler(std::function<void(const HTTPConnection&)> handler) {
        _progressHandler = std::move(handler);
    }

private:
    HTTPServer() = default;
    friend struct HTTPServerImpl;
    std::string _type, _name, _domain, _interface = "127.0.0.1", _uploadDirectory;
    std::uint16_t _port = 0;
    int _startErrorNumber = 0;
    std::size_t _maxBody = 1 << 20;
    HTTPServerLimits _limits;
    std::function<void(const HTTPConnection&)> _progressHandler;
    std::unique_ptr<struct HTTPServerImpl> _impl;
};

}  // namespace platform

#pragma once
// An HTTPS server on 127.0.0.1 (a free port) with a fresh self-signed certificate, answering every request
// with a page that names the session's cipher ("Cipher: …"). A small threaded Python server: each
// connection is served on its own, so one the web engine leaves open never holds up the next load. The
// certificate can be made already expired, which no trust evaluation accepts. Stopped when destroyed.
#include <sys/types.h>

#include <string>

namespace fakes {

class SelfSignedTLSServer {
public:
    // Writes the key and certificate into `folder` and starts the server; ready() tells whether it runs.
    explicit SelfSignedTLSServer(const std::string& folder, bool expired = false);
    ~SelfSignedTLSServer();
    SelfSignedTLSServer(const SelfSignedTLSServer&) = delete;
    SelfSignedTLSServer& operator=(const SelfSignedTLSServer&) = delete;

    bool ready() const { return _ready; }
    int port() const { return _port; }
    // "https://127.0.0.1:PORT/".
    std::string url() const;
    // The certificate's PEM file.
    const std::string& certificatePath() const { return _cert; }
    // The next connection is held open without a handshake, until the server stops.
    void holdNextConnection() const;
    // Whether a hold asked for still waits for its connection.
    bool holdPending() const;

private:
    std::string _cert;
    std::string _holdFile;
    pid_t _pid = -1;
    int _port = 0;
    bool _ready = false;
};

}  // namespace fakes

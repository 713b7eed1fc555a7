#pragma once
// The byte stream of an "http://" URL: HTTP/1.1 range requests over a plain socket, so that the player
// decides every reconnection itself. A repositioning drops the connection and the next read asks for
// the range from the new position; every receive is reported through the received-bytes hook; a read
// that runs dry before the end of the input asks the wait-data hook whether to reconnect and go on; a
// blocked read returns as soon as the I/O abort flag is set.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "playercore/Core/ByteStream.h"

namespace ios_vexo_player {

struct HttpUrl {
    std::string host;
    std::string port = "80";
    std::string target = "/";
};

// Splits "http://host[:port][/path][?query]"; false for any other form.
bool ParseHttpUrl(const std::string& url, HttpUrl* out);

class CHttpByteStream : public IByteStream {
public:
    ~CHttpByteStream() override;
    // Connects and reads the response head of the first range; null on failure (*error gets an AVERROR).
    static std::unique_ptr<CHttpByteStream> Open(const std::string& url, int* error);

    int Read(uint8_t* buffer, int size) override;
    int64_t Seek(int64_t offset, int whence) override;
    int64_t Size() override { return m_size; }
    int64_t Position() override { return m_position; }

    // Drops the connection and asks for the input from `position` at once: >= 0 when the server
    // answered with that range, else a negative error.
    int Reconnect(int64_t position);
    // Range requests made so far (the first one included).
    int Requests() const { return m_requests; }
    // How the stream pauses between reconnections that brought nothing: waits up to the given
    // milliseconds and answers whether the I/O abort flag was set meanwhile. WaitForIoAbort unless replaced.
    void SetRetryPause(std::function<bool(int milliseconds)> pause) { m_retryPause = std::move(pause); }

private:
    explicit CHttpByteStream(const HttpUrl& url) : m_url(url) {}
    int Connect(int64_t position);
    void Disconnect();
    // Bytes received into `buffer`; 0 when the peer closed; a negative AVERROR on failure or abort.
    int Receive(uint8_t* buffer, int size);
    // The pause between fruitless reconnections; whether the abort flag ended it.
    bool Pause(int milliseconds);

    HttpUrl m_url;
    int m_fd = -1;
    int64_t m_position = 0;
    int64_t m_size = -1;
    // Bytes of the body that arrived with the response head.
    std::vector<uint8_t> m_pending;
    size_t m_pendingOffset = 0;
    int m_requests = 0;
    int m_fruitlessRetries = 0;
    std::function<bool(int)> m_retryPause;
};

}  // namespace ios_vexo_player

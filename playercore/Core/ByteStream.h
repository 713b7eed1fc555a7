#pragma once
// The byte-stream layer under the demuxer: the media library reads every input through one of these, a
// local file directly, any other URL through the library's own protocols.
#include <cstdint>
#include <memory>
#include <string>

struct AVIOContext;
struct AVIOInterruptCB;

namespace ios_vexo_player {

class IByteStream {
public:
    virtual ~IByteStream() = default;
    // Bytes read into `buffer` (at most `size`); 0 at the end of the input; a negative error otherwise.
    virtual int Read(uint8_t* buffer, int size) = 0;
    // The new position, or a negative error. `whence` is SEEK_SET, SEEK_CUR or SEEK_END.
    virtual int64_t Seek(int64_t offset, int whence) = 0;
    // Total size in bytes, or a negative value when unknown.
    virtual int64_t Size() = 0;
    // The position of the next byte read, or a negative value when unknown.
    virtual int64_t Position() { return -1; }
};

// A local file.
class CFileByteStream : public IByteStream {
public:
    ~CFileByteStream() override;
    // Null when the file cannot be opened or is not a regular file; *error gets the errno value.
    static std::unique_ptr<CFileByteStream> Open(const std::string& path, int* error);

    int Read(uint8_t* buffer, int size) override;
    int64_t Seek(int64_t offset, int whence) override;
    int64_t Size() override;
    int64_t Position() override;

private:
    explicit CFileByteStream(int fd) : m_fd(fd) {}
    int m_fd;
};

// The local file path a url names ("file://" URLs are decoded), or empty for any other scheme.
std::string LocalPathOf(const std::string& url);

// Opens `url`: a local file through CFileByteStream, an "http://" URL through the player's own HTTP
// range reader, any other scheme through the media library's protocols with `interrupt` consulted while
// blocked. Null on failure.
std::unique_ptr<IByteStream> OpenByteStream(const std::string& url, const AVIOInterruptCB* interrupt);

// A media-library I/O context reading from `stream` (not owned); null on allocation failure. With
// `announce`, every repositioning it makes is announced through the seek hook before the stream moves
// (sources fed by a download; a local file needs no announcements).
AVIOContext* CreateIoContext(IByteStream* stream, bool announce = false);
// Frees a context made by CreateIoContext, and its buffer.
void FreeIoContext(AVIOContext** context);

}  // namespace ios_vexo_player

#include "playercore/Core/ByteStream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <strings.h>

extern "C" {
#include <libavformat/avio.h>
#include <libavutil/error.h>
#include <libavutil/mem.h>
}

#include "playercore/Core/HttpByteStream.h"
#include "playercore/Core/IoHooks.h"

namespace ios_vexo_player {
namespace {

constexpr int kIoBufferSize = 64 * 1024;

// Any URL the media library can open itself (network protocols).
class CAvioByteStream : public IByteStream {
public:
    explicit CAvioByteStream(AVIOContext* context) : m_context(context) {}
    ~CAvioByteStream() override { avio_closep(&m_context); }

    int Read(uint8_t* buffer, int size) override {
        // Returns as soon as some bytes are there instead of waiting for the full size.
        const int n = avio_read_partial(m_context, buffer, size);
        if (n == AVERROR_EOF) return 0;
        return n;
    }
    int64_t Seek(int64_t offset, int whence) override { return avio_seek(m_context, offset, whence); }
    int64_t Size() override { return avio_size(m_context); }
    int64_t Position() override { return avio_tell(m_context); }

private:
    AVIOContext* m_context;
};

int ReadCallback(void* opaque, uint8_t* buffer, int size) {
    const int n = static_cast<IByteStream*>(opaque)->Read(buffer, size);
    // The stream marks its end with 0, but the library expects AVERROR_EOF.
    if (n == 0) return AVERROR_EOF;
    return n;
}

int64_t PlainSeekCallback(void* opaque, int64_t offset, int whence) {
    auto* stream = static_cast<IByteStream*>(opaque);
    // AVSEEK_SIZE asks for the size and must not move the stream. AVSEEK_FORCE is only a hint and
    // is stripped, since the streams know just the three standard whence values.
    if (whence & AVSEEK_SIZE) return stream->Size();
    return stream->Seek(offset, whence & ~AVSEEK_FORCE);
}

int64_t AnnouncingSeekCallback(void* opaque, int64_t offset, int whence) {
    auto* stream = static_cast<IByteStream*>(opaque);
    if (whence & AVSEEK_SIZE) return stream->Size();
    whence &= ~AVSEEK_FORCE;
    // The jump is announced first, so that whoever feeds the input can fetch that range before it is read.
    const int64_t current = stream->Position();
    // Works out the absolute target for the announcement: SEEK_END with offset -100 in 1000 bytes
    // gives 900. If the position or size it depends on is unknown, the target becomes -1 and
    // nothing is announced, but the seek is still tried.
    int64_t target = offset;
    if (whence == SEEK_CUR) target = current >= 0 ? current + offset : -1;
    if (whence == SEEK_END) {
        const int64_t size = stream->Size();
        target = size >= 0 ? size + offset : -1;
    }
    if (target >= 0 && target != current) CallIoHook(AV_IO_HOOK_SEEK, target);
    return stream->Seek(offset, whence);
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

CFileByteStream::~CFileByteStream() { close(m_fd); }

std::unique_ptr<CFileByteStream> CFileByteStream::Open(const std::string& path, int* error) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (error) *error = errno;
        return nullptr;
    }
    struct stat info;
    // A directory can be opened read-only too, so the type is checked here. Everything that is not
    // a regular file, and a failing fstat, is reported as EISDIR.
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        if (error) *error = EISDIR;
        close(fd);
        return nullptr;
    }
    return std::unique_ptr<CFileByteStream>(new CFileByteStream(fd));
}

int CFileByteStream::Read(uint8_t* buffer, int size) {
    for (;;) {
        const ssize_t n = read(m_fd, buffer, static_cast<size_t>(size));
        if (n >= 0) return static_cast<int>(n);
        // A read interrupted by a signal is repeated; other errors go back as negative library
        // codes.
        if (errno != EINTR) return AVERROR(errno);
    }
}

int64_t CFileByteStream::Seek(int64_t offset, int whence) {
    const off_t position = lseek(m_fd, static_cast<off_t>(offset), whence);
    return position < 0 ? AVERROR(errno) : static_cast<int64_t>(position);
}

int64_t CFileByteStream::Position() {
    const off_t position = lseek(m_fd, 0, SEEK_CUR);
    return position < 0 ? AVERROR(errno) : static_cast<int64_t>(position);
}

int64_t CFileByteStream::Size() {
    struct stat info;
    // Asked anew on each call, so a file that is still growing reports its present size.
    if (fstat(m_fd, &info) != 0) return AVERROR(errno);
    return static_cast<int64_t>(info.st_size);
}

std::string LocalPathOf(const std::string& url) {
    const size_t colon = url.find("://");
    // A string without a scheme is taken as a path as it stands, with percent signs left alone.
    // The scheme comparison is case-sensitive.
    if (colon == std::string::npos) return url;
    if (url.compare(0, colon, "file") != 0) return std::string();
    std::string path;
    const std::string encoded = url.substr(colon + 3);
    for (size_t i = 0; i < encoded.size(); ++i) {
        // Decodes an escape only when two hex digits follow: %20 becomes 2 * 16 + 0 = 32, a space.
        // A malformed escape is kept literally.
        if (encoded[i] == '%' && i + 2 < encoded.size() && HexValue(encoded[i + 1]) >= 0 &&
            HexValue(encoded[i + 2]) >= 0) {
            path += static_cast<char>(HexValue(encoded[i + 1]) * 16 + HexValue(encoded[i + 2]));
            i += 2;
        } else {
            path += encoded[i];
        }
    }
    return path;
}

std::unique_ptr<IByteStream> OpenByteStream(const std::string& url, const AVIOInterruptCB* interrupt) {
    if (url.empty()) return nullptr;
    const std::string path = LocalPathOf(url);
    if (!path.empty()) return CFileByteStream::Open(path, nullptr);
    if (url.size() > 7 && strncasecmp(url.c_str(), "http://", 7) == 0) return CHttpByteStream::Open(url, nullptr);
    AVIOContext* context = nullptr;
    if (avio_open2(&context, url.c_str(), AVIO_FLAG_READ, interrupt, nullptr) < 0) return nullptr;
    return std::make_unique<CAvioByteStream>(context);
}

AVIOContext* CreateIoContext(IByteStream* stream, bool announce) {
    // Has to come from av_malloc, because the library may free or replace this buffer during use.
    auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBufferSize));
    if (!buffer) return nullptr;
    AVIOContext* context =
        avio_alloc_context(buffer, kIoBufferSize, 0, stream, &ReadCallback, nullptr,
                                              announce ? &AnnouncingSeekCallback : &PlainSeekCallback);
    if (!context) av_free(buffer);
    return context;
}

void FreeIoContext(AVIOContext** context) {
    if (!context || !*context) return;
    // Frees the buffer the context holds now, which may differ from the one first passed in.
    // avio_context_free does not release it, so this comes first.
    av_freep(&(*context)->buffer);
    avio_context_free(context);
}

}  // namespace ios_vexo_player

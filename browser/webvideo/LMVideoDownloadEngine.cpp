/*
 * Fetches an item's addresses one request after another into files and reports the end to a
 * delegate. Connection callbacks copy bytes into an Output, one serial queue writes them, and the
 * results return to the main run loop, where the item's byte count grows. Opening, closing and
 * measuring files go through the same queue and so keep their order with the writes. The number in
 * _generation ties queued work to one request: starting or cancelling a request raises it, and
 * results carrying an older number are dropped. After a finished request downloadNext fetches the
 * next address, finishes the item or fails it.
 */
#include "browser/webvideo/LMVideoDownloadEngine.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <mutex>
#include <vector>

#include "browser/shell/utilities/InternetConnection.h"
#include "browser/webvideo/M3U8Data.h"
#include "browser/webvideo/VDData.h"
#include "platform/base/AsciiText.h"
#include "platform/base/Data.h"
#include "platform/base/Format.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/URLRequest.h"
#include "platform/foundation/URLResponse.h"

namespace browser {

namespace {

// Received bytes waiting for the disk beyond which the connection stops taking more from the network, and
// the level at which it takes again; and the memory kept for reuse by written buffers.
constexpr std::size_t kWriteBacklogLimit = 4u << 20;
// The gap between the 4 MiB limit and this 1 MiB level keeps the connection from being stopped and
// started again around a single threshold.
constexpr std::size_t kWriteBacklogResume = 1u << 20;
constexpr std::size_t kSpareBytes = 2u << 20;

// Guards the writer slot, which setWriter replaces while the queue may be copying it.
std::mutex writerMutex;
LMVideoDownloadEngine::Writer& writerSlot() {
    static LMVideoDownloadEngine::Writer writer;
    return writer;
}

// Goes on after a short write: if 600 of 1000 bytes are taken, the next call offers the remaining
// 400. An interrupted call is repeated. Another error, or a write of nothing, ends the loop, and
// the caller recognises failure by a result below length.
long writeAll(int fd, const void* bytes, std::size_t length) {
    const auto* at = static_cast<const char*>(bytes);
    std::size_t done = 0;
    while (done < length) {
        ssize_t n = ::write(fd, at + done, length - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    return static_cast<long>(done);
}

// The value of the "filename" parameter of a Content-Disposition header: unquoted, without later
// parameters; nullopt when it has none.
std::optional<std::string> dispositionFileName(const std::string& value) {
    std::string lower = platform::asciiLower(value);
    auto at = lower.find("filename=");
    if (at == std::string::npos) return std::nullopt;
    // The search ran on the lower-case copy, but its offset fits the original text too; 9 is the
    // length of "filename=". For example, attachment; filename="Clip.M3U8"; size=5 yields
    // clip.m3u8.
    std::string rest = value.substr(at + 9);
    std::string name;
    if (!rest.empty() && rest.front() == '"') {
        auto close = rest.find('"', 1);
        // Without a closing quote the rest of the header is taken as the name.
        name = rest.substr(1, close == std::string::npos ? std::string::npos : close - 1);
    } else {
        name = rest.substr(0, rest.find(';'));
        while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.pop_back();
    }
    return platform::asciiLower(name);
}

}  // namespace

// The target file of the current request; its descriptor is used only on the engine's queue.
// Received bytes wait in `pending` until one queued write takes them all: the queue runs one operation per
// batch, not per arrival, so it keeps up with a fast connection.
struct LMVideoDownloadEngine::Output {
    // Stays -1 until the queued open has run, and also when that open fails; writes then count as
    // failed.
    int fd = -1;
    // Set by the first failed batch and never cleared, so later batches for this file are dropped
    // and its request is not treated as finished.
    bool failed = false;
    std::mutex mutex;
    std::vector<std::vector<char>> pending;  // guarded by mutex
    // Written buffers come back here for the next arrivals: the receiving thread reuses memory instead of
    // allocating fresh pages for every arrival while the writing thread frees them.
    std::vector<std::vector<char>> spare;  // guarded by mutex
    std::size_t spareBytes = 0;            // their capacity; guarded by mutex
    // True from the moment a write operation is queued until it takes the pending buffers;
    // arrivals in between join that batch.
    bool writeQueued = false;              // guarded by mutex
    // Includes the batch being written at the moment, since it is lowered only after the write.
    std::size_t pendingBytes = 0;          // guarded by mutex
    // The connection told to wait while the disk is behind; guarded by mutex.
    std::weak_ptr<platform::URLConnection> heldConnection;
    // Runs when the last owner lets go. The engine hands its reference to the queue for this, so
    // the close comes after the writes queued earlier.
    ~Output() {
        if (fd >= 0) ::close(fd);
    }
};

// Replaces the disk write for every engine; an empty function brings back writeAll. A batch copies
// the writer once, so a change applies from the next batch on.
void LMVideoDownloadEngine::setWriter(Writer writer) {
    std::lock_guard<std::mutex> lock(writerMutex);
    writerSlot() = std::move(writer);
}

std::shared_ptr<LMVideoDownloadEngine> LMVideoDownloadEngine::create() {
    return std::make_shared<LMVideoDownloadEngine>();
}

// One serial queue takes the disk work of every engine, so the engine that resumes an item right after a
// pause opens and measures its files only after the paused engine's last writes.
static std::shared_ptr<platform::OperationQueue> sharedDownloadQueue() {
    // Allocated once and never freed, so no destructor takes the queue away at program exit while
    // an engine might still use it.
    static const auto queue =
        new std::shared_ptr<platform::OperationQueue>(platform::OperationQueue::create("downloadQueue", 1));
    return *queue;
}

LMVideoDownloadEngine::LMVideoDownloadEngine()
    : _outputStream(std::make_shared<Output>()), _downloadQueue(sharedDownloadQueue()) {}

LMVideoDownloadEngine::~LMVideoDownloadEngine() {
    if (_downloadConnection) _downloadConnection->cancel();
    // The descriptor closes after the writes queued before it.
    _downloadQueue->addOperationWithBlock([output = std::move(_outputStream)]() mutable { output.reset(); });
}

// ---------------------------------------------------------------- starting

void LMVideoDownloadEngine::start(const std::shared_ptr<VDData>& item) {
    // Holds the engine through the delegate calls below, in which the owner may drop its last
    // reference.
    auto self = shared_from_this();
    _downloadCount = 0;
    if (!InternetConnection::netWorkAvailable()) {
        if (item) item->setDownloadStatus(VDStatusNetworkError);
        // Remembers the item even when offline, so that a later restart has something to start.
        if (!_vddata) _vddata = item;
        if (auto delegate = _delegate.lock()) delegate->VDDownloadEngineDownloadFailured(*this);
        return;
    }
    if (item) _vddata = item;
    if (!_vddata) return;
    if (auto url = _vddata->currentDownloadUrl()) {
        _vddata->syncDownloadSize();
        _vddata->setDownloadStatus(VDStatusDownloading);
        downloadFromUrl(*url);
        return;
    }
    // Nothing left to fetch (an HLS item past its list): it ends now so the queue moves on.
    if (_vddata->m3u8Video() && hasSegmentOnDisk())
        finish();
    else
        fail(VDStatusServerError);
}

void LMVideoDownloadEngine::restart() {
    if (_vddata) start(_vddata);
}

// Writes already queued still reach the file, but the raised generation keeps them from being
// counted. The resume of a plain item makes up for that by measuring the file.
void LMVideoDownloadEngine::pause() {
    auto self = shared_from_this();
    cancelConnection();
    if (_vddata) _vddata->setDownloadStatus(VDStatusPaused);
    if (auto delegate = _delegate.lock()) delegate->VDDownloadEngineDownloadPaused(*this);
}

void LMVideoDownloadEngine::downloadFromUrl(const std::string& url) {
    std::string target = _vddata->currentDownloadFileName();
    cancelConnection();
    // Each request of an HLS item begins at byte 0, so it needs no measuring and sends no Range
    // header.
    if (_vddata->m3u8Video()) {
        _vddata->syncDownloadSize();
        _vddata->resetDownloadFileSize(0);
        requestFromUrl(url, target);
        return;
    }
    // The resume point is the file's size once the writes queued before now have landed.
    std::weak_ptr<LMVideoDownloadEngine> weak = weak_from_this();
    // Taken after cancelConnection has raised it. A pause or another start while the measuring
    // waits in the queue makes this number stale, and the request is then not sent.
    std::uint64_t generation = _generation;
    _downloadQueue->addOperationWithBlock([weak, generation, url, target] {
        std::error_code error;
        auto size = std::filesystem::file_size(target, error);
        std::int64_t onDisk = error ? 0 : static_cast<std::int64_t>(size);
        platform::RunLoop::main().post([weak, generation, url, target, onDisk] {
            auto self = weak.lock();
            if (!self || self->_generation != generation || !self->_vddata) return;
            if (onDisk > 0) self->_vddata->resetDownloadFileSize(onDisk);
            self->requestFromUrl(url, target);
        });
    });
}

void LMVideoDownloadEngine::requestFromUrl(const std::string& url, const std::string& target) {
    // Opens only when no output is open. A plain item's file is opened for appending, which keeps
    // the part already downloaded; an HLS item's file is emptied.
    if (!_outputOpen) openOutput(target, !_vddata->m3u8Video());

    platform::URLRequest request(url);
    // With 1500 bytes held the header reads "bytes=1500-", which asks for everything after those
    // bytes, as offsets count from 0. The local cache is bypassed for such a partial request.
    if (_vddata->downloadFileSize() > 0) {
        request.setValue(platform::stringWithFormat(
                             "bytes=%llu-", static_cast<unsigned long long>(_vddata->downloadFileSize())),
                         "Range");
        request.setCachePolicy(platform::URLRequest::ReloadIgnoringLocalCacheData);
    }
    request.setTimeoutInterval(60);
    // Raised before the connection exists, so its callbacks capture the new number and anything
    // left from earlier requests no longer matches.
    ++_generation;
    _downloadConnection = platform::URLConnection::create(request, weak_from_this());
}

void LMVideoDownloadEngine::cancelConnection() {
    // Cancelling cannot call back blocks that are already queued or posted; the new number makes
    // them do nothing when they run.
    ++_generation;
    if (_downloadConnection) _downloadConnection->cancel();
    _downloadConnection.reset();
}

// ---------------------------------------------------------------- the output file

void LMVideoDownloadEngine::openOutput(const std::string& path, bool append) {
    // The old output travels into the queued block and is released before the new open, which
    // matters when both use the same path. Callers may queue writes to the new output at once,
    // because the open stands ahead of them in the queue.
    auto previous = std::move(_outputStream);
    auto output = std::make_shared<Output>();
    _outputStream = output;
    _outputOpen = true;
    _downloadQueue->addOperationWithBlock([previous = std::move(previous), output, path, append]() mutable {
        previous.reset();
        output->fd =
            ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC), 0644);
    });
}

void LMVideoDownloadEngine::closeOutput() {
    auto previous = std::move(_outputStream);
    // An empty Output takes the place of the old one, since other methods use _outputStream
    // without checking it for null.
    _outputStream = std::make_shared<Output>();
    _outputOpen = false;
    _downloadQueue->addOperationWithBlock([previous = std::move(previous)]() mutable { previous.reset(); });
}

void LMVideoDownloadEngine::onMain(std::function<void(LMVideoDownloadEngine&)> work) {
    std::weak_ptr<LMVideoDownloadEngine> weak = weak_from_this();
    std::uint64_t generation = _generation;
    platform::RunLoop::main().post([weak, generation, work = std::move(work)] {
        auto self = weak.lock();
        if (self && self->_generation == generation) work(*self);
    });
}

// ---------------------------------------------------------------- the reply

std::optional<std::string> LMVideoDownloadEngine::downloadFileName(
    const platform::HTTPHeaderFields& headers) {
    // A file name in Content-Disposition wins over the content type. The names made from the
    // content type are only markers that the response handler tests; they do not name the file on
    // disk.
    if (headers.contains("Content-Disposition"))
        if (auto name = dispositionFileName(headers.value("Content-Disposition"))) return name;
    if (!headers.contains("Content-Type")) return std::nullopt;
    std::string type = headers.value("Content-Type");
    if (type == "application/x-mpegURL") return "index.m3u8";
    type = platform::asciiLower(type);
    // Tested before the play list check, so a type containing both words counts as text.
    if (type.find("text") != std::string::npos) return "text";
    if (type.find("mpegurl") != std::string::npos) return "index.m3u8";
    return std::nullopt;
}

// The item's size becomes what it holds plus the reply's length, when the reply gives a valid one.
void LMVideoDownloadEngine::addContentLength(const platform::HTTPHeaderFields& headers) {
    if (!headers.contains("Content-Length")) return;
    std::string text = headers.value("Content-Length");
    char* end = nullptr;
    long long length = std::strtoll(text.c_str(), &end, 10);
    // With 1500 bytes held and a reply length of 500 the size becomes 2000. Text without leading
    // digits leaves end at the start and is ignored, as is a negative length.
    if (end != text.c_str() && length >= 0) _vddata->setFileSize(length + _vddata->downloadFileSize());
}

void LMVideoDownloadEngine::connectionDidReceiveResponse(
    platform::URLConnection&, const std::shared_ptr<const platform::URLResponse>& response) {
    auto http = std::dynamic_pointer_cast<const platform::HTTPURLResponse>(response);
    if (!http || !_vddata) return;
    auto self = shared_from_this();
    int status = http->statusCode();
    if (status == 200) {
        // Bytes are held but the reply is 200 rather than 206, so appending would put a full copy
        // behind the part already there.
        if (_vddata->downloadFileSize() > 0) {
            // The server sent the whole file: it is written again from the start.
            openOutput(_vddata->currentDownloadFileName(), false);
            // Must come before addContentLength, which would otherwise add the old bytes to the
            // length of the whole file.
            _vddata->resetDownloadFileSize(0);
        }
    } else if (status != 206) {
        // With any other status an HLS item gives up this section and tries the next, while a
        // plain item fails as a whole.
        cancelConnection();
        if (_vddata->m3u8Video())
            tryDownloadNext();
        else
            fail(VDStatusServerError);
        return;
    }
    const auto& headers = http->allHeaderFields();
    addContentLength(headers);
    if (auto name = downloadFileName(headers)) {
        if (name->ends_with(".m3u8") || name->ends_with(".m3u")) {
            setDownloadType();
        } else if (*name == "text") {
            // A text reply is refused as not being a video; the connection is cancelled first so
            // that its body is not downloaded.
            cancelConnection();
            fail(VDStatusServerError);
            return;
        }
    }
    _vddata->setDownloadStatus(VDStatusDownloading);
}

// Turns a plain item into an HLS item once the reply shows a play list. The type changes before
// currentDownloadFileName is asked, so the name is the one for the new type. An item that is
// already HLS only has its file opened again, empty.
void LMVideoDownloadEngine::setDownloadType() {
    if (!_vddata->m3u8Video()) {
        _vddata->setDownloadType(VDData::kTypeM3U8);
        _vddata->resetDownloadFileSize(0);
    }
    closeOutput();
    openOutput(_vddata->currentDownloadFileName(), false);
}

// Copies the bytes into the pending list and queues a write only when none is waiting. The
// callback of the arrival that queued the write speaks for the whole batch: three arrivals of 1000
// bytes taken together give one call with 3000, and the callbacks of the other two are dropped.
void LMVideoDownloadEngine::queueWrite(const std::shared_ptr<Output>& output,
                                       platform::URLConnection& connection, const platform::Data& data,
                                       std::function<void(bool ok, std::int64_t length)> written) {
    {
        std::lock_guard<std::mutex> lock(output->mutex);
        std::vector<char> buffer;
        if (!output->spare.empty()) {
            buffer = std::move(output->spare.back());
            output->spare.pop_back();
            // Subtracted before the assign below, which may enlarge the buffer; the total would no
            // longer match what was added for it.
            output->spareBytes -= buffer.capacity();
        }
        const auto* bytes = reinterpret_cast<const char*>(data.bytes());
        buffer.assign(bytes, bytes + data.length());
        output->pending.push_back(std::move(buffer));
        output->pendingBytes += data.length();
        // The expired test means a connection already being held is not suspended a second time.
        if (output->pendingBytes >= kWriteBacklogLimit && output->heldConnection.expired()) {
            // The disk is behind: the network waits for it instead of the bytes piling up in memory.
            output->heldConnection = connection.shared_from_this();
            connection.suspendReceiving();
        }
        if (output->writeQueued) return;
        // Set under the same lock as the push, so a buffer either joins a write that has yet to
        // run or gets one queued for it.
        output->writeQueued = true;
    }
    _downloadQueue->addOperationWithBlock([output, written = std::move(written)] {
        std::vector<std::vector<char>> batch;
        {
            std::lock_guard<std::mutex> lock(output->mutex);
            // Swapping under the lock and writing outside it lets new bytes arrive during the disk
            // work; with the flag cleared, they queue a batch of their own.
            batch.swap(output->pending);
            output->writeQueued = false;
        }
        // After a failure nothing more is written or reported, so the request sees a single failed
        // result.
        if (output->failed || batch.empty()) return;
        std::unique_lock<std::mutex> lock(writerMutex);
        // Copied so that the lock is not held during the disk work.
        auto writer = writerSlot();
        lock.unlock();
        std::int64_t length = 0;
        std::size_t taken = 0;
        bool ok = true;
        for (const auto& chunk : batch) {
            // Counts a chunk before it is written, while length counts it only after success. If
            // the second of three chunks of 100, 200 and 300 bytes fails, taken is 300 and length
            // is 100.
            taken += chunk.size();
            long written = -1;
            if (output->fd >= 0)
                written = writer ? writer(output->fd, chunk.data(), chunk.size())
                                 : writeAll(output->fd, chunk.data(), chunk.size());
            // A partly written chunk is a failure too; an output without a descriptor leaves
            // written at -1 and ends here as well.
            if (written != static_cast<long>(chunk.size())) {
                ok = false;
                break;
            }
            length += static_cast<std::int64_t>(chunk.size());
        }
        if (!ok) output->failed = true;
        std::shared_ptr<platform::URLConnection> resume;
        {
            std::lock_guard<std::mutex> lock(output->mutex);
            // The minimum keeps this unsigned count from wrapping below zero.
            output->pendingBytes -= std::min(output->pendingBytes, taken);
            if (output->pendingBytes <= kWriteBacklogResume) {
                resume = output->heldConnection.lock();
                // Clearing the held connection is what allows a later backlog to suspend it again.
                output->heldConnection.reset();
            }
            for (auto& chunk : batch) {
                // Skips a buffer that would exceed the limit but goes on, as a smaller one may
                // still fit: with 1.5 MiB kept, 1 MiB is skipped and 256 KiB is taken. Skipped
                // buffers are freed together with the batch.
                if (output->spareBytes + chunk.capacity() > kSpareBytes) continue;
                output->spareBytes += chunk.capacity();
                output->spare.push_back(std::move(chunk));
            }
        }
        // A failed write ends the request on the main thread; it is not resumed.
        if (resume && ok) resume->resumeReceiving();
        platform::RunLoop::main().post([written, ok, length] { written(ok, length); });
    });
}

std::size_t LMVideoDownloadEngine::bytesWaitingForDisk() const {
    std::lock_guard<std::mutex> lock(_outputStream->mutex);
    return _outputStream->pendingBytes;
}

bool LMVideoDownloadEngine::holdsBackTheNetwork() const {
    std::lock_guard<std::mutex> lock(_outputStream->mutex);
    // Only a weak reference is kept, so this turns false when the held connection is gone, even if
    // it was never resumed.
    return !_outputStream->heldConnection.expired();
}

void LMVideoDownloadEngine::connectionDidReceiveData(platform::URLConnection& connection,
                                                     const platform::Data& data) {
    std::weak_ptr<LMVideoDownloadEngine> weak = weak_from_this();
    // Captured when the bytes arrive: if the request is cancelled before they are written, they
    // still land in the file but no longer change the item's count.
    std::uint64_t generation = _generation;
    queueWrite(_outputStream, connection, data, [weak, generation](bool ok, std::int64_t length) {
        auto self = weak.lock();
        if (!self || self->_generation != generation || !self->_vddata) return;
        // Counts reported batches, including a failed one, not single arrivals.
        ++self->_writesReported;
        if (!ok) {
            // A file that does not take every byte received fails the item; it never ends short.
            self->cancelConnection();
            self->fail(VDStatusDiskError);
            return;
        }
        self->_vddata->setDownloadFileSize(self->_vddata->downloadFileSize() + length);
        self->_vddata->totolFileSizeChange(length);
    });
}

void LMVideoDownloadEngine::connectionDidFinishLoading(platform::URLConnection&) {
    // The output moves into the queued block, so the file is closed after its last write and
    // before downloadNext looks for segments or opens another file.
    auto output = std::move(_outputStream);
    _outputStream = std::make_shared<Output>();
    _outputOpen = false;
    std::weak_ptr<LMVideoDownloadEngine> weak = weak_from_this();
    std::uint64_t generation = _generation;
    _downloadQueue->addOperationWithBlock([weak, generation, output = std::move(output)]() mutable {
        // Read before the reset, which may destroy the output. A failed write has already posted
        // its own result, so such a request must not go on to the next address.
        bool failed = output->failed;
        output.reset();
        if (failed) return;
        platform::RunLoop::main().post([weak, generation] {
            auto self = weak.lock();
            if (!self || self->_generation != generation) return;
            self->_downloadConnection.reset();
            ++self->_downloadCount;
            self->downloadNext();
        });
    });
}

void LMVideoDownloadEngine::connectionDidFailWithError(platform::URLConnection&, const platform::Error&) {
    std::weak_ptr<LMVideoDownloadEngine> weak = weak_from_this();
    std::uint64_t generation = _generation;
    // Passing through the queue lets bytes received before the error be written and counted first.
    // If one of those writes fails, its disk error raises the generation and this network error is
    // dropped.
    _downloadQueue->addOperationWithBlock([weak, generation] {
        platform::RunLoop::main().post([weak, generation] {
            auto self = weak.lock();
            if (!self || self->_generation != generation) return;
            self->_downloadConnection.reset();
            self->fail(VDStatusNetworkError);
        });
    });
}

// ---------------------------------------------------------------- the next request

bool LMVideoDownloadEngine::hasSegmentOnDisk() const {
    // An HLS item counts as having content only when it has sections and the first segment file,
    // 0.mp4, exists. The error argument turns a failed lookup into false instead of an exception.
    if (!_vddata || !_vddata->m3u8() || _vddata->m3u8()->sectionCount() == 0) return false;
    std::error_code error;
    return std::filesystem::is_regular_file(_vddata->documentRoot() + "/0.mp4", error);
}

void LMVideoDownloadEngine::downloadNext() {
    auto self = shared_from_this();
    auto next = _vddata->nextDownloadUrl();
    if (next) {
        if (_vddata->isLive()) {
            // Progress and index are put back before fail, so the delegate it calls already sees
            // the reset item.
            _vddata->setProgress(0);
            _vddata->setDownloadIndex(-1);
            fail(VDStatusLiveRefused);
            return;
        }
        downloadFromUrl(*next);
        return;
    }
    // A plain item without a further address is complete; an HLS item must also have its first
    // segment, or it fails below.
    if (!_vddata->m3u8Video() || hasSegmentOnDisk()) {
        finish();
        return;
    }
    _vddata->setProgress(0);
    _vddata->setDownloadIndex(-1);
    fail(VDStatusServerError);
}

void LMVideoDownloadEngine::tryDownloadNext() {
    // The section is removed before downloadNext asks for an address. Closing the output makes
    // requestFromUrl open a file for the next section; with the old one left open, the new bytes
    // would go into it.
    _vddata->deleteM3U8Section();
    closeOutput();
    downloadNext();
}

void LMVideoDownloadEngine::finish() {
    auto self = shared_from_this();
    // The status is set first, so the delegate finds the item already marked as finished.
    _vddata->setDownloadStatus(VDStatusFinished);
    if (auto delegate = _delegate.lock()) delegate->VDDownloadEngineDownloadFinished(*this);
}

// Does not stop a connection itself; the reply and write handlers cancel theirs before calling it.
void LMVideoDownloadEngine::fail(int status) {
    auto self = shared_from_this();
    if (_vddata) _vddata->setDownloadStatus(status);
    if (auto delegate = _delegate.lock()) delegate->VDDownloadEngineDownloadFailured(*this);
}

}  // namespace browser

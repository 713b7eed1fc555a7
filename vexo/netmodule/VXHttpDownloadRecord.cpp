#include "vexo/netmodule/VXHttpDownloadRecord.h"

#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <thread>
#include <vector>

#include "platform/base/Format.h"
#include "platform/base/Log.h"
#include "platform/base/PercentEscape.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Singletons.h"
#include "vexo/foundation/FileManagerCategory.h"
#include "vexo/foundation/StringExtensions.h"
#include "vexo/foundation/VXText.h"
#include "vexo/netmodule/VXDownloadRecord.h"
#include "vexo/netmodule/VXHttpFileHandle.h"
#include "vexo/uikit/VXShowAlert.h"

namespace vexo {

namespace {

const platform::log::Logger kLog("vexo.http");

std::mutex g_probeMutex;
VXHttpDownloadRecord::FreeSpaceProbe g_probe;

std::optional<std::uint64_t> freeBytes() {
    {
        std::lock_guard<std::mutex> guard(g_probeMutex);
        if (g_probe) return g_probe();
    }
    const auto attributes = platform::FileManager::defaultManager()->attributesOfFileSystemForPath(
        platform::FileManager::homeDirectory());
    if (!attributes) return std::nullopt;
    return attributes->freeSize;
}

// Every worker thread started and not yet joined. Never destroyed: it must outlive every worker.
struct Worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
    std::weak_ptr<VXHttpDownloadRecord> record;
};
struct Workers {
    std::mutex mutex;
    std::vector<Worker> running;
};
Workers& workers() {
    static Workers* all = new Workers;
    return *all;
}
// Set while endAllWorkers runs: a worker that starts or waits then returns at once.
std::atomic<bool> g_ending{false};

// The first byte of a "Content-Range: bytes N-M/T" reply; nullopt when it cannot be read.
std::optional<std::uint64_t> rangeStart(const std::string& header) {
    unsigned long long start = 0;
    if (std::sscanf(header.c_str(), "bytes %llu-", &start) != 1) return std::nullopt;
    return start;
}

}  // namespace

void VXHttpDownloadRecord::setFreeSpaceProbe(FreeSpaceProbe probe) {
    std::lock_guard<std::mutex> guard(g_probeMutex);
    g_probe = std::move(probe);
}

std::shared_ptr<VXHttpDownloadRecord> VXHttpDownloadRecord::recordWithDownloadRecord(
    const VXDownloadRecord& older) {
    auto record = std::make_shared<VXHttpDownloadRecord>();
    record->copyFromOlderRecord(older);
    return record;
}

VXHttpDownloadRecord::~VXHttpDownloadRecord() = default;

int VXHttpDownloadRecord::startDownloadNeedPlay(bool) {
    // A reset of the process-wide objects (the end of a test) ends the downloads too.
    static const bool endedOnReset = [] {
        platform::Singletons::addResetHook(&VXHttpDownloadRecord::endAllWorkers);
        return true;
    }();
    (void)endedOnReset;
    auto self = std::static_pointer_cast<VXHttpDownloadRecord>(shared_from_this());
    {
        std::lock_guard<std::mutex> guard(_taskMutex);
        ++_workers;
    }
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::thread thread([self, done] {
        self->startDownload();
        {
            std::lock_guard<std::mutex> guard(self->_taskMutex);
            --self->_workers;
            self->_workerEnded.notify_all();
        }
        done->store(true);
    });
    Workers& all = workers();
    std::lock_guard<std::mutex> guard(all.mutex);
    // Workers that have ended are joined here, so the list holds only running ones and a few just ending.
    std::erase_if(all.running, [](Worker& worker) {
        if (!worker.done->load()) return false;
        worker.thread.join();
        return true;
    });
    all.running.push_back({std::move(thread), std::move(done), self});
    return 0;
}

void VXHttpDownloadRecord::endAllWorkers() {
    Workers& all = workers();
    std::vector<Worker> ending;
    {
        std::lock_guard<std::mutex> guard(all.mutex);
        ending = std::move(all.running);
        all.running.clear();
    }
    g_ending.store(true);
    for (Worker& worker : ending)
        if (auto record = worker.record.lock()) record->endTransfer();
    for (Worker& worker : ending) worker.thread.join();
    g_ending.store(false);
}

void VXHttpDownloadRecord::endTransfer() {
    std::shared_ptr<platform::URLConnection> connection;
    {
        std::lock_guard<std::mutex> guard(_taskMutex);
        connection = std::move(_connection);
        _connection.reset();
        // Under the lock: the worker drops its loop under the same lock before its thread (and loop) ends.
        if (_workerLoop) _workerLoop->stop();
    }
    if (connection) connection->cancel();
}

void VXHttpDownloadRecord::waitForWorker() {
    std::unique_lock<std::mutex> lock(_taskMutex);
    _workerEnded.wait(lock, [this] { return _workers == 0; });
}

int VXHttpDownloadRecord::startDownload() {
    if (g_ending.load()) return 0;
    const std::string path = fullPath().value_or("");
    auto files = platform::FileManager::defaultManager();
    platform::RunLoop& loop = platform::RunLoop::current();
    std::shared_ptr<VXHttpFileHandle> handle;
    {
        std::lock_guard<std::mutex> guard(_taskMutex);
        if (_connection) return 0;
        // Under the task's lock: a second worker of the task (a stop and a start while the first one is
        // starting) must neither replace the file the first one writes to nor count its bytes twice.
        if (FileManagerCategory::fileExistsInPath(path)) {
            const auto attributes = files->attributesOfItemAtPath(path);
            setDownloadedLen(attributes ? attributes->size : 0);
        } else {
            FileManagerCategory::createFileAtPath(path);
        }
        handle = VXHttpFileHandle::fileHandelWithPath(path);
        if (!handle->isOpen()) {
            _fileHandle.reset();
            setStatus(kDownloadStatusStopped);
            return 0;
        }
        _fileHandle = handle;
        _workerLoop = &loop;
    }
    auto connection = connectionFor(handle.get(), localURL(), downloadedLen());
    {
        std::lock_guard<std::mutex> guard(_taskMutex);
        if (!connection) {
            if (_workerLoop == &loop) _workerLoop = nullptr;
            // Stopped, or started again by another worker, while this one was opening the file: the task
            // is no longer this worker's.
            if (_fileHandle != handle) return 0;
            _fileHandle.reset();
            setStatus(kDownloadStatusStopped);
            return 0;
        }
    }
    if (platform::RunLoop::isMainThread()) return 0;
    // This worker's own transfer: one that a stop and a new start replaced is another worker's to wait for.
    auto running = [this, &connection] {
        std::lock_guard<std::mutex> guard(_taskMutex);
        return _connection == connection && !g_ending.load();
    };
    // Waits for events without polling; stopDownload ends the wait.
    while (running()) loop.runUntil([&] { return !running(); }, 3600);
    if (g_ending.load()) endTransfer();  // a transfer that began while the workers were being ended
    std::lock_guard<std::mutex> guard(_taskMutex);
    // A worker that started after this one's transfer was stopped has its own loop there now.
    if (_workerLoop == &loop) _workerLoop = nullptr;
    return 0;
}

std::shared_ptr<platform::URLConnection> VXHttpDownloadRecord::createTaskWithURL(
    const std::optional<std::string>& url, std::uint64_t fromRange) {
    return connectionFor(nullptr, url, fromRange);
}

std::shared_ptr<platform::URLConnection> VXHttpDownloadRecord::connectionFor(const VXHttpFileHandle* handle,
                                                                         const std::optional<std::string>& url,
                                                                         std::uint64_t fromRange) {
    if (!url) return nullptr;
    platform::URLRequest request(platform::addPercentEscapes(*url),
                                 platform::URLRequest::ReloadIgnoringLocalCacheData);
    request.setValue("VexoPlayer 2.0", "User-Agent");
    request.setValue("bytes=" + std::to_string(fromRange) + "-", "Range");
    auto self = std::static_pointer_cast<VXHttpDownloadRecord>(shared_from_this());
    std::weak_ptr<platform::URLConnectionDelegate> delegate =
        std::shared_ptr<platform::URLConnectionDelegate>(self,
                                                         static_cast<platform::URLConnectionDelegate*>(this));
    auto connection = platform::URLConnection::create(request, delegate, false);
    {
        std::lock_guard<std::mutex> guard(_taskMutex);
        // A transfer starts only with its worker's file open: one stopped in the meantime (its file closed)
        // would take the reply and write nothing, and end as an empty file taken for a finished one.
        if (handle && (_fileHandle.get() != handle || _connection)) return nullptr;
        _connection = connection;
        _startTime = platform::Date::now();
        _startLen = fromRange;
        _requestedFrom = fromRange;
        _accepted = false;
    }
    connection->start();
    return connection;
}

int VXHttpDownloadRecord::stopDownload() {
    std::shared_ptr<platform::URLConnection> connection;
    {
        std::lock_guard<std::mutex> guard(_taskMutex);
        if (_fileHandle) _fileHandle->close();
        _fileHandle.reset();
        connection = std::move(_connection);
        _connection.reset();
        _startTime.reset();
        // Under the lock: the worker drops its loop under the same lock before its thread (and loop) ends.
        if (_workerLoop) _workerLoop->stop();
    }
    if (connection) connection->cancel();
    save();
    return 0;
}

void VXHttpDownloadRecord::stopWithStatus(int newStatus) {
    stopDownload();
    setStatus(newStatus);
    save();
}

bool VXHttpDownloadRecord::diskAllows(std::optional<std::uint64_t> free, std::uint64_t bytes) {
    if (!free) return true;
    // In single precision, as the rule has always been computed; a chunk larger than the free space gives a
    // negative difference.
    return static_cast<float>(*free) - static_cast<float>(bytes) > static_cast<float>(kReservedBytes);
}

bool VXHttpDownloadRecord::diskTest(std::uint64_t bytes) const { return diskAllows(freeBytes(), bytes); }

void VXHttpDownloadRecord::handleDiskNotEnoughEvent() { stopWithStatus(kDownloadStatusStopped); }

bool VXHttpDownloadRecord::isCurrent(const platform::URLConnection& connection) {
    std::lock_guard<std::mutex> guard(_taskMutex);
    return _connection.get() == &connection;
}

void VXHttpDownloadRecord::connectionDidReceiveResponse(
    platform::URLConnection& connection, const std::shared_ptr<const platform::URLResponse>& response) {
    if (!isCurrent(connection) || !response) return;
    std::uint64_t requestedFrom = 0;
    {
        std::lock_guard<std::mutex> guard(_taskMutex);
        requestedFrom = _requestedFrom;
    }
    if (const auto* http = dynamic_cast<const platform::HTTPURLResponse*>(response.get())) {
        const int code = http->statusCode();
        if (code < 200 || code > 299) {
            kLog.error("{} answered {}; the task stops", response->URL(), code);
            stopWithStatus(kDownloadStatusStopped);
            return;
        }
        if (requestedFrom > 0 && code != 206) {
            // The server ignored the range and sends the whole file: start the file again.
            std::lock_guard<std::mutex> guard(_taskMutex);
            if (_fileHandle) _fileHandle->truncate();
            setDownloadedLen(0);
            _startLen = 0;
        } else if (code == 206) {
            const auto start = rangeStart(http->allHeaderFields().value("Content-Range"));
            if (!start || *start != requestedFrom) {
                kLog.error("{} sent a range from another offset; the task stops", response->URL());
                stopWithStatus(kDownloadStatusStopped);
                return;
            }
        }
    }
    {
        std::lock_guard<std::mutex> guard(_taskMutex);
        _accepted = true;
    }

    std::string suggested = response->suggestedFilename();
    // Only the last component: a name must not lead out of the download folder.
    if (const auto slash = suggested.find_last_of('/'); slash != std::string::npos)
        suggested.erase(0, slash + 1);
    if (suggested == "." || suggested == "..") suggested.clear();
    const std::string current = fileName().value_or("");
    if (!suggested.empty() && suggested != current) {
        const std::string path = fullPath().value_or("");
        const auto folder = StringVXAdditions::substringToString(path, current);
        const std::string joined = folder && !folder->empty() ? *folder + suggested : std::string();
        if (!folder || folder->empty() || joined.empty()) {
            kLog.error("file name is error!");
            return;
        }
        setFileName(suggested);
        if (platform::FileManager::defaultManager()->moveItemAtPath(path, joined)) setFullPath(joined);
    }
    if (fileLen() <= 0) {
        const std::int64_t expected = response->expectedContentLength();
        std::lock_guard<std::mutex> guard(_taskMutex);
        setFileLen(expected < 0 ? -1 : expected + static_cast<std::int64_t>(downloadedLen()));
    }
}

void VXHttpDownloadRecord::connectionDidReceiveData(platform::URLConnection& connection,
                                                    const platform::Data& data) {
    if (!isCurrent(connection)) return;
    if (!diskTest(data.length())) {
        handleDiskNotEnoughEvent();
        return;
    }
    {
        std::lock_guard<std::mutex> guard(_taskMutex);
        // Checked again with the write: a stop and a new start may have come since the first check.
        if (_connection.get() != &connection || !_accepted || !_fileHandle) return;
        const double seconds = _startTime ? platform::Date::now().timeIntervalSinceDate(*_startTime) : 0;
        if (seconds > 0)
            setDownloadSpeed(
                static_cast<std::uint32_t>(static_cast<double>(downloadedLen() - _startLen) / seconds));
        if (_fileHandle->writeData(data)) {
            setDownloadedLen(downloadedLen() + data.length());
            const std::int64_t length = fileLen();
            setDownloadProgress(length > 0 ? static_cast<float>(downloadedLen()) / static_cast<float>(length)
                                           : 0.0f);
            return;
        }
    }
    // A chunk the file did not take leaves a hole: the task stops rather than finish with a broken file.
    stopWithStatus(kDownloadStatusStopped);
}

void VXHttpDownloadRecord::connectionDidFinishLoading(platform::URLConnection& connection) {
    if (!isCurrent(connection)) return;
    const std::uint64_t received = downloadedLen();
    const std::int64_t expected = fileLen();
    if (received == 0 || (expected > 0 && received != static_cast<std::uint64_t>(expected))) {
        // An empty or short file is no finished download: the task stops and says so.
        kLog.error("{} ended with {} of {} bytes; the task stops", localURL().value_or(""), received, expected);
        stopWithStatus(kDownloadStatusStopped);
        VXShowAlert(platform::stringWithFormat(VXText::localString("DownloadIncomplete"),
                                               name().value_or(fileName().value_or(""))));
        return;
    }
    setStatus(kDownloadStatusFinished);
    stopDownload();
    if (auto d = delegate()) d->recordDownlaodFinish(sharedRecord());
}

void VXHttpDownloadRecord::connectionDidFailWithError(platform::URLConnection& connection,
                                                      const platform::Error& error) {
    if (!isCurrent(connection)) return;
    kLog.error("didFailWithError {}", error.localizedDescription());
    stopWithStatus(kDownloadStatusStopped);
}

}  // namespace vexo

#pragma once
// A plain HTTP download: one request at a time on a worker thread with its own run loop, appending to the
// file at fullPath and resuming from its size; it keeps 10 MiB of storage free. A reply that is not a
// success, a range the server answers from elsewhere, a failed connection or a file that cannot be opened
// stops the task (status 3) instead of storing wrong bytes.
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>

#include "platform/base/Date.h"
#include "platform/foundation/URLConnection.h"
#include "vexo/netmodule/VXNetDownloadRecord.h"

namespace platform {
class RunLoop;
}

namespace vexo {

class VXDownloadRecord;
class VXHttpFileHandle;

class VXHttpDownloadRecord : public VXNetDownloadRecord, public platform::URLConnectionDelegate {
public:
    static constexpr std::uint64_t kReservedBytes = 10485760;
    // Free bytes of the home folder's file system (nullopt: unreadable); replaceable for tests.
    using FreeSpaceProbe = std::function<std::optional<std::uint64_t>()>;
    static void setFreeSpaceProbe(FreeSpaceProbe probe);

    static std::shared_ptr<VXHttpDownloadRecord> recordWithDownloadRecord(const VXDownloadRecord& older);
    static std::shared_ptr<VXHttpDownloadRecord> fileRecordWithFileName(const std::string& fileName,
                                                                        const std::string& filePath) {
        return make<VXHttpDownloadRecord>(fileName, filePath);
    }
    VXHttpDownloadRecord() { setIsOrdinaryTask(true); }
    ~VXHttpDownloadRecord() override;

    std::string className() const override { return "VXHttpDownloadRecord"; }

    // Runs startDownload on a new thread; 0 at once.
    int startDownloadNeedPlay(bool needPlay) override;
    // The worker thread's body: returns when the task stops or ends.
    int startDownload();
    std::shared_ptr<platform::URLConnection> createTaskWithURL(const std::optional<std::string>& url,
                                                               std::uint64_t fromRange);
    int stopDownload() override;
    bool diskTest(std::uint64_t bytes) const;
    // Whether `bytes` may be written with `freeBytes` free (nullopt: unknown, allowed).
    static bool diskAllows(std::optional<std::uint64_t> freeBytes, std::uint64_t bytes);
    void handleDiskNotEnoughEvent();
    // Waits until a running worker thread has returned (tests and shutdown).
    void waitForWorker();
    // Ends every running download's transfer (status and stored row as they are) and joins every worker
    // thread, so that none outlives the program; later downloads start as before.
    static void endAllWorkers();

    void connectionDidReceiveResponse(platform::URLConnection& connection,
                                      const std::shared_ptr<const platform::URLResponse>& response) override;
    void connectionDidReceiveData(platform::URLConnection& connection, const platform::Data& data) override;
    void connectionDidFinishLoading(platform::URLConnection& connection) override;
    void connectionDidFailWithError(platform::URLConnection& connection,
                                    const platform::Error& error) override;

private:
    bool isCurrent(const platform::URLConnection& connection);
    // createTaskWithURL for the worker that opened `handle`: no connection (none started) when the task's
    // file is no longer that handle or another connection runs.
    std::shared_ptr<platform::URLConnection> connectionFor(const VXHttpFileHandle* handle,
                                                           const std::optional<std::string>& url,
                                                           std::uint64_t fromRange);
    // Cancels the transfer and ends the worker's wait, without saving.
    void endTransfer();
    void stopWithStatus(int status);

    std::mutex _taskMutex;
    std::shared_ptr<platform::URLConnection> _connection;
    std::shared_ptr<VXHttpFileHandle> _fileHandle;
    std::optional<platform::Date> _startTime;
    std::uint64_t _startLen = 0;
    std::uint64_t _requestedFrom = 0;
    bool _accepted = false;  // the current reply passed its checks
    platform::RunLoop* _workerLoop = nullptr;
    int _workers = 0;
    std::condition_variable _workerEnded;
};

}  // namespace vexo

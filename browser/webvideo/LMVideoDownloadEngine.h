#pragma once
// Downloads one item over HTTP: a plain file in one request that resumes with a byte range, or an HLS play
// list and then its segments, one request after another, into the item's folder. Connections run on the
// main thread; bodies are written in arrival order on a serial queue all engines share, and every change of
// the item goes back to the main thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/URLConnection.h"

namespace platform {
class OperationQueue;
}

namespace browser {

class LMVideoDownloadEngine;
class VDData;

class LMVideoDownloadEngineDelegate {
public:
    virtual ~LMVideoDownloadEngineDelegate() = default;
    virtual void VDDownloadEngineDownloadFinished(LMVideoDownloadEngine& engine) { (void)engine; }
    virtual void VDDownloadEngineDownloadFailured(LMVideoDownloadEngine& engine) { (void)engine; }
    virtual void VDDownloadEngineDownloadPaused(LMVideoDownloadEngine& engine) { (void)engine; }
};

class LMVideoDownloadEngine : public platform::URLConnectionDelegate,
                              public std::enable_shared_from_this<LMVideoDownloadEngine> {
public:
    // Writes bytes to a file descriptor and answers how many were stored (tests inject short writes).
    using Writer = std::function<long(int fd, const void* bytes, std::size_t length)>;
    static void setWriter(Writer writer);

    static std::shared_ptr<LMVideoDownloadEngine> create();
    LMVideoDownloadEngine();
    ~LMVideoDownloadEngine() override;

    // Starts or resumes the item (the current one when null).
    void start(const std::shared_ptr<VDData>& item);
    void restart();
    // Cancels the request, sets the item to paused and reports it.
    void pause();

    const std::shared_ptr<VDData>& vddata() const { return _vddata; }
    std::shared_ptr<LMVideoDownloadEngineDelegate> delegate() const { return _delegate.lock(); }
    void setDelegate(std::weak_ptr<LMVideoDownloadEngineDelegate> delegate) {
        _delegate = std::move(delegate);
    }
    int downloadCount() const { return _downloadCount; }
    // Bytes of the current request received and not yet written, and whether the network is held back
    // until the disk catches up.
    std::size_t bytesWaitingForDisk() const;
    bool holdsBackTheNetwork() const;
    // Written batches reported to the main thread so far (one per batch, not one per arrival).
    int writesReported() const { return _writesReported; }

    // The name a reply's headers give the body: a Content-Disposition file name, else one from the
    // content type ("index.m3u8" for play lists, "text" for text), else nullopt.
    static std::optional<std::string> downloadFileName(const platform::HTTPHeaderFields& headers);

    void connectionDidReceiveResponse(platform::URLConnection& connection,
                                      const std::shared_ptr<const platform::URLResponse>& response) override;
    void connectionDidReceiveData(platform::URLConnection& connection, const platform::Data& data) override;
    void connectionDidFinishLoading(platform::URLConnection& connection) override;
    void connectionDidFailWithError(platform::URLConnection& connection,
                                    const platform::Error& error) override;

private:
    struct Output;
    // Queues `data` for the file of `output` (holding `connection` back while the disk is behind) and
    // reports the write on the main thread.
    void queueWrite(const std::shared_ptr<Output>& output, platform::URLConnection& connection,
                    const platform::Data& data, std::function<void(bool ok, std::int64_t length)> written);
    void addContentLength(const platform::HTTPHeaderFields& headers);
    void downloadFromUrl(const std::string& url);
    // Opens the target file when needed and starts the request, from the item's resume point.
    void requestFromUrl(const std::string& url, const std::string& target);
    void downloadNext();
    void tryDownloadNext();
    void setDownloadType();
    void cancelConnection();
    void openOutput(const std::string& path, bool append);
    void closeOutput();
    void fail(int status);
    void finish();
    // Runs `work` on the main thread unless the request it belongs to was cancelled meanwhile.
    void onMain(std::function<void(LMVideoDownloadEngine&)> work);
    bool hasSegmentOnDisk() const;

    std::shared_ptr<VDData> _vddata;
    int _downloadCount = 0;
    std::shared_ptr<Output> _outputStream;
    bool _outputOpen = false;
    std::shared_ptr<platform::URLConnection> _downloadConnection;
    std::weak_ptr<LMVideoDownloadEngineDelegate> _delegate;
    std::shared_ptr<platform::OperationQueue> _downloadQueue;
    int _writesReported = 0;
    std::uint64_t _generation = 0;  // raised by every new or cancelled request
};

}  // namespace browser

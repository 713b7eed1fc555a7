#pragma once
// A download task as a stored media record: where it plays from, its progress, speed, state and
// acceleration flags. The record is its own identity: two records are never equal, so a record serves as
// a key. The peer-to-peer and HTTP kinds override the task operations.
#include <atomic>
#include <memory>

#include "vexo/recordmanager/VXMediaRecord.h"

namespace vexo {

class VXNetDownloadRecord;

// Task states.
enum : int {
    kDownloadStatusNone = 0,
    kDownloadStatusWaiting = 2,
    kDownloadStatusStopped = 3,
    kDownloadStatusDownloading = 4,
    kDownloadStatusFinished = 5,
    kDownloadStatusPlaying = 6,
};

class DownloadRecordDelegate {
public:
    virtual ~DownloadRecordDelegate() = default;
    virtual void recordDownlaodFinish(const std::shared_ptr<VXNetDownloadRecord>& record) = 0;
    virtual void unfinishedTaskDidChange() = 0;
};

class VXNetDownloadRecord : public VXMediaRecord {
public:
    std::string className() const override { return "VXNetDownloadRecord"; }
    std::vector<Property> storedProperties() const override;

    virtual int startDownloadNeedPlay(bool needPlay);
    virtual int stopDownload();
    // The finished file's share address, else the task's own link.
    std::string smartPlayerUrl() const override;

    Text localURL() const;
    void setLocalURL(Text v);
    float downloadProgress() const { return _downloadProgress.load(); }
    void setDownloadProgress(float v) { _downloadProgress.store(v); }
    std::uint32_t downloadSpeed() const { return _downloadSpeed.load(); }
    void setDownloadSpeed(std::uint32_t v) { _downloadSpeed.store(v); }
    std::uint64_t downloadedLen() const { return _downloadedLen.load(); }
    void setDownloadedLen(std::uint64_t v) { _downloadedLen.store(v); }
    bool isPlaying() const { return _isPlaying.load(); }
    void setIsPlaying(bool v) { _isPlaying.store(v); }
    bool isAccelerated() const { return _isAccelerated.load(); }
    void setIsAccelerated(bool v) { _isAccelerated.store(v); }
    bool canAccelerate() const { return _canAccelerate.load(); }
    void setCanAccelerate(bool v) { _canAccelerate.store(v); }
    bool isOrdinaryTask() const { return _isOrdinaryTask.load(); }
    void setIsOrdinaryTask(bool v) { _isOrdinaryTask.store(v); }
    int status() const { return _status.load(); }
    void setStatus(int v) { _status.store(v); }

    std::shared_ptr<DownloadRecordDelegate> delegate() const { return _delegate.lock(); }
    void setDelegate(std::weak_ptr<DownloadRecordDelegate> d) { _delegate = std::move(d); }

    std::shared_ptr<VXNetDownloadRecord> sharedRecord() {
        return std::static_pointer_cast<VXNetDownloadRecord>(shared_from_this());
    }

protected:
    // Copies what every converted record takes from an older combined record.
    void copyFromOlderRecord(const class VXDownloadRecord& older);

private:
    Text _localURL;
    std::atomic<float> _downloadProgress{0};
    std::atomic<std::uint32_t> _downloadSpeed{0};
    std::atomic<std::uint64_t> _downloadedLen{0};
    std::atomic<bool> _isPlaying{false}, _isAccelerated{false}, _canAccelerate{false}, _isOrdinaryTask{false};
    std::atomic<int> _status{0};
    std::weak_ptr<DownloadRecordDelegate> _delegate;
};

}  // namespace vexo

#pragma once
// One web-video download: its address, unique display name and folder, type (a plain file or an HLS play
// list), progress, speed and state. Sizes and offsets are 64-bit so files of 2 GiB and more download and
// resume. Every field is changed on the main thread.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace browser {

class M3U8Data;
class VDData;

// States of a download.
enum VDDownloadStatus : int {
    VDStatusNew = 0,
    VDStatusWaiting = 1,
    VDStatusDownloading = 2,
    VDStatusFinished = 3,
    VDStatusPaused = 4,
    VDStatusServerError = 5,
    VDStatusDiskError = 6,
    VDStatusNetworkError = 7,
    VDStatusLiveRefused = 8,
};

class VDDataDelegate {
public:
    virtual ~VDDataDelegate() = default;
    virtual void VDDataChange(VDData& data) { (void)data; }
};

class VDData : public std::enable_shared_from_this<VDData> {
public:
    static constexpr int kTypePlain = 1;
    static constexpr int kTypeM3U8 = 2;
    // The port of the local playback server's addresses (the setting below, default 7777).
    static constexpr const char* kLocalServerPortKey = "LMLocalVideoServerPort";
    static int localServerPort();

    static std::shared_ptr<VDData> initWithDownloadUrl(const std::string& url);
    static std::shared_ptr<VDData> initWithM3U8DownloadUrl(const std::string& url);

    // ---- fields ----
    const std::shared_ptr<M3U8Data>& m3u8() const { return _m3u8; }
    float progress() const { return _progress; }
    void setProgress(float progress) { _progress = progress; }
    std::int64_t fileSize() const { return _fileSize; }
    void setFileSize(std::int64_t size) { _fileSize = size; }
    int type() const { return _type; }
    // The row id; -1 when the insert failed. The store's queue sets it, so it is atomic.
    std::int64_t primaryKey() const { return _primaryKey.load(); }
    void setPrimaryKey(std::int64_t key) { _primaryKey.store(key); }
    const std::string& downloadUrl() const { return _downloadUrl; }
    void setDownloadUrl(const std::string& url) { _downloadUrl = url; }
    int downloadIndex() const { return _downloadIndex; }
    void setDownloadIndex(int index) { _downloadIndex = index; }
    const std::string& displayName() const { return _displayName; }
    // Stores the name and makes the folder path from it.
    void setDisplayName(const std::string& name);
    const std::string& documentRoot() const { return _documentRoot; }
    std::int64_t totalFileSize() const { return _totalFileSize; }
    // Ignores the value: the folder is measured instead.
    void setTotalFileSize(std::int64_t ignored);
    std::int64_t downloadFileSize() const { return _downloadFileSize; }
    // Counts the bytes into the speed window; at most once a second updates speed, progress and the
    // remaining time and reports the item.
    void setDownloadFileSize(std::int64_t size);
    // Sets the value without counting it (a new request starts from nothing).
    void resetDownloadFileSize(std::int64_t size) { _downloadFileSize = size; }
    int downloadStatus() const { return _downloadStatus; }
    void setDownloadStatus(int status);
    std::shared_ptr<VDDataDelegate> delegate() const { return _delegate.lock(); }
    void setDelegate(std::weak_ptr<VDDataDelegate> delegate) { _delegate = std::move(delegate); }
    std::int64_t downloadSpeed() const { return _downloadSpeed; }
    std::int64_t remainingTime() const { return _remainingTime; }
    std::int64_t timeInterval() const { return _timeInterval; }

    // Type 2 lowers the index by one, type 1 raises it by one.
    void setDownloadType(int type);
    bool m3u8Video() const { return _type == kTypeM3U8; }
    bool isLive() const;

    // ---- addresses and files ----
    std::optional<std::string> currentDownloadUrl();
    std::optional<std::string> nextDownloadUrl();
    std::string currentDownloadFileName() const;
    std::string localUrlGenerator() const;
    std::string downloadRate() const;

    void loadM3U8Data();
    void serializem3u8();
    void deleteM3U8Section();

    void totolFileSizeChange(std::int64_t bytes) { _totalFileSize += bytes; }
    void syncDownloadSize();
    // The sum of the sizes of the plain files directly in the folder.
    static std::int64_t fileSizeForDir(const std::string& folder);

    // Through the download queue.
    void downLoad();
    void pauseDownload();
    // Deletes the item's folder.
    void cleanup();
    void notifyDataChange();

private:
    void updateProgress();
    void updateRemainingTime();
    std::optional<std::string> webDownloadUrl() const;
    std::optional<std::string> resolved(const std::string& uri) const;

    std::shared_ptr<M3U8Data> _m3u8;
    float _progress = 0;
    std::int64_t _fileSize = 0;
    int _type = kTypePlain;
    std::atomic<std::int64_t> _primaryKey{0};
    std::string _downloadUrl;
    int _downloadIndex = 0;
    std::string _displayName;
    std::string _documentRoot;
    std::int64_t _totalFileSize = 0;
    std::int64_t _downloadFileSize = 0;
    int _downloadStatus = VDStatusNew;
    std::weak_ptr<VDDataDelegate> _delegate;
    std::int64_t _timeInterval = 0;
    std::int64_t _downloadSpeed = 0;
    std::int64_t _remainingTime = 0;
    std::int64_t _fileChangeSize = 0;
};

}  // namespace browser

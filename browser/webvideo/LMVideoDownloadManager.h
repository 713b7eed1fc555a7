#pragma once
// The download queue: waiting items first in, first out, one engine at a time, the "download only on
// Wi-Fi" rule, the start message in the status bar, and pausing and resuming everything when the
// application leaves and returns to the foreground. Main thread only.
#include <memory>
#include <vector>

#include "browser/webvideo/LMVideoDownloadEngine.h"

namespace browser {

class VDData;

inline constexpr const char* kDownloadOnlyByWifiKey = "download_only_by_wifi";

class LMVideoDownloadManager : public LMVideoDownloadEngineDelegate,
                               public std::enable_shared_from_this<LMVideoDownloadManager> {
public:
    static std::shared_ptr<LMVideoDownloadManager> sharedInstance();

    // Sets the item waiting, queues it and starts the next item when allowed.
    void startDownload(const std::shared_ptr<VDData>& item);
    void pauseDownload(const std::shared_ptr<VDData>& item);
    void download(const std::shared_ptr<VDData>& item);
    void downloadNext();
    std::shared_ptr<LMVideoDownloadEngine> findEnginewithVDData(const VDData& item) const;
    void pauseAllDownload();
    // Resumes the paused downloads through the Wi-Fi rule.
    void resumeAllDownload();

    bool stopAllDownload() const { return _stopAllDownload; }
    const std::vector<std::shared_ptr<VDData>>& downloadQueue() const { return _downloadQueue; }
    const std::vector<std::shared_ptr<VDData>>& downloadings() const { return _downloadings; }
    const std::vector<std::shared_ptr<LMVideoDownloadEngine>>& downloadInfos() const {
        return _downloadInfos;
    }

    void VDDownloadEngineDownloadFinished(LMVideoDownloadEngine& engine) override;
    void VDDownloadEngineDownloadFailured(LMVideoDownloadEngine& engine) override;
    void VDDownloadEngineDownloadPaused(LMVideoDownloadEngine& engine) override;

private:
    void engineEnded(LMVideoDownloadEngine& engine);

    bool _stopAllDownload = false;
    std::vector<std::shared_ptr<VDData>> _downloadings;
    std::vector<std::shared_ptr<VDData>> _downloadQueue;
    std::vector<std::shared_ptr<LMVideoDownloadEngine>> _downloadInfos;
};

}  // namespace browser

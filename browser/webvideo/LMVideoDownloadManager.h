#pragma once
// The web-video downloader. Stand-in until web-video downloads are built: it keeps whether the
// life-cycle steps paused the downloads.
#include <memory>

namespace browser {

class LMVideoDownloadManager {
public:
    static std::shared_ptr<LMVideoDownloadManager> sharedInstance();
    void pauseAllDownload() { _paused = true; }
    void resumeAllDownload() { _paused = false; }
    bool isPaused() const { return _paused; }

private:
    bool _paused = false;
};

}  // namespace browser

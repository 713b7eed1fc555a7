#pragma once
// The feature downloads of one data-file update, one after another: each reply body is written on a
// "File Saver" queue of its own to the feature file of its x-type, and the next download starts once the
// file step has finished. When none remains, the delegate gets the saved files and whether all succeeded.
// Runs on the main thread (the requests call back there); only the writing runs elsewhere.
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/Data.h"

namespace platform {
class OperationQueue;
}

namespace browser {

struct DownloadedFeatureFile {
    std::string filePath;     // "kFilePath"
    std::string featureName;  // "kFeatureName"
};

class DownloaderManagerDelegate {
public:
    virtual ~DownloaderManagerDelegate() = default;
    virtual void downloadFinishedWithData(const std::vector<DownloadedFeatureFile>& files, bool allDone) = 0;
};

class VersionDownloader;

class DownloaderManager : public std::enable_shared_from_this<DownloaderManager> {
public:
    struct Feature {
        std::string featureName;
        std::string xType;
    };
    DownloaderManager(std::weak_ptr<DownloaderManagerDelegate> delegate, std::vector<Feature> features);
    ~DownloaderManager();

    // Starts the first download (the delegate is told at once when there is nothing to fetch).
    void start();
    bool allDone() const { return _allDone; }

    // A downloader's reply body (nullopt when the request failed).
    void versionDownloaderFinished(const std::string& featureName, const std::string& xType,
                                   const std::optional<platform::Data>& data);

private:
    void startNext();
    void saveFileFinished(const std::string& path, const std::string& featureName, bool written);

    std::weak_ptr<DownloaderManagerDelegate> _delegate;
    std::vector<Feature> _remaining;
    std::shared_ptr<VersionDownloader> _current;
    std::mutex _filesMutex;
    std::vector<DownloadedFeatureFile> _arrayOfData;
    bool _allDone = true;
    std::vector<std::shared_ptr<platform::OperationQueue>> _saverQueues;
};

// One feature's request to the release server; its body (whatever the "Status") goes to the manager.
class VersionDownloader : public std::enable_shared_from_this<VersionDownloader> {
public:
    VersionDownloader(std::weak_ptr<DownloaderManager> manager, std::string featureName, std::string xType);
    void start();
    const std::string& featureName() const { return _featureName; }
    const std::string& xType() const { return _xType; }

private:
    std::weak_ptr<DownloaderManager> _manager;
    std::string _featureName;
    std::string _xType;
};

}  // namespace browser

/*
 * Works through a list of features one request at a time. startNext takes the front entry, the
 * reply arrives in versionDownloaderFinished, and saveFileFinished records the outcome and calls
 * startNext again until the list is empty and the delegate is told. A failure takes the same route
 * with an empty path, so one bad download does not stop the rest. The list and the current
 * downloader have no lock, so these steps must stay on the main thread.
 */
#include "browser/shell/DownloaderManager.h"

#include "browser/shell/VersionsUtil.h"
#include "platform/base/Log.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/URLConnection.h"

namespace browser {

VersionDownloader::VersionDownloader(std::weak_ptr<DownloaderManager> manager, std::string featureName,
                                     std::string xType)
    : _manager(std::move(manager)), _featureName(std::move(featureName)), _xType(std::move(xType)) {}

void VersionDownloader::start() {
    platform::URLRequest request = VersionsUtil::generateRequestForXType(_xType);
    std::weak_ptr<VersionDownloader> weak = weak_from_this();
    platform::URLConnection::sendAsynchronousRequest(
        request, nullptr,
        [weak](std::shared_ptr<const platform::URLResponse>, std::optional<platform::Data> data,
               std::optional<platform::Error>) {
            // The strong reference keeps this downloader alive through the call, during which the
            // manager may replace or reset _current, its owner.
            auto self = weak.lock();
            if (!self) return;
            if (auto manager = self->_manager.lock())
                manager->versionDownloaderFinished(self->_featureName, self->_xType, data);
        });
}

DownloaderManager::DownloaderManager(std::weak_ptr<DownloaderManagerDelegate> delegate,
                                     std::vector<Feature> features)
    : _delegate(std::move(delegate)), _remaining(std::move(features)) {}

DownloaderManager::~DownloaderManager() = default;

void DownloaderManager::start() { startNext(); }

void DownloaderManager::startNext() {
    if (_remaining.empty()) {
        auto keepAlive = shared_from_this();  // the delegate may drop this manager
        _current.reset();
        std::vector<DownloadedFeatureFile> files;
        {
            std::lock_guard<std::mutex> lock(_filesMutex);
            files = _arrayOfData;
        }
        if (auto delegate = _delegate.lock()) delegate->downloadFinishedWithData(files, _allDone);
        return;
    }
    // Copied because erasing the front entry would leave a reference dangling. The entry is gone
    // before the request starts, so the next call finds the following one.
    Feature next = _remaining.front();
    _remaining.erase(_remaining.begin());
    _current = std::make_shared<VersionDownloader>(weak_from_this(), next.featureName, next.xType);
    _current->start();
}

void DownloaderManager::versionDownloaderFinished(const std::string& featureName, const std::string& xType,
                                                  const std::optional<platform::Data>& data) {
    if (!data || data->length() == 0) {
        _allDone = false;
        saveFileFinished({}, featureName, false);
        return;
    }
    std::string path = VersionsUtil::featureFilePathForType(xType);
    auto queue = platform::OperationQueue::create("File Saver", 1);
    _saverQueues.push_back(queue);
    std::weak_ptr<DownloaderManager> weak = weak_from_this();
    // The block runs later on another thread, when the data reference may no longer be valid, so
    // it captures its own body object.
    platform::Data body = *data;
    queue->addOperationWithBlock([weak, path, featureName, body] {
        platform::FileError error;
        bool written = !path.empty() && platform::FileManager::writeToFile(body, path, true, &error);
        if (!written) platform::log::error("DataVersionsUpdateManager: could not write the file of {}", featureName);
        // Back to the main thread, since saveFileFinished goes on to startNext, which changes the
        // list and the current downloader.
        platform::performOnMainThread(
            [weak, path, featureName, written] {
                if (auto self = weak.lock()) self->saveFileFinished(path, featureName, written);
            },
            false);
    });
}

// Records one outcome and moves on. If B fails among A, B and C, the delegate gets the files of A
// and C with allDone false.
void DownloaderManager::saveFileFinished(const std::string& path, const std::string& featureName,
                                         bool written) {
    {
        std::lock_guard<std::mutex> lock(_filesMutex);
        // A file that could not be written counts as a failed download and reaches no handler.
        if (written && !path.empty()) _arrayOfData.push_back({path, featureName});
        else _allDone = false;
    }
    startNext();
}

}  // namespace browser

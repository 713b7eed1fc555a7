#pragma once
// One synchronous signed exchange with the update server for an x-type: when the server rejects the time
// slot (its "Status" 493) the client takes the server's time from "X-Sts" and asks again, at most three
// times. Blocks the calling thread, so callers run it off the main thread; one downloader serves one
// exchange (its retry count is never reset).
#include <memory>
#include <optional>
#include <string>

#include "platform/base/Data.h"
#include "platform/foundation/URLRequest.h"

namespace browser {

class DataDownloader;

class DataDownloaderDelegate {
public:
    virtual ~DataDownloaderDelegate() = default;
    // Called with nullopt only after every retry was rejected.
    virtual void dataDownloaderFinishedWithData(DataDownloader& downloader,
                                                const std::optional<platform::Data>& data) = 0;
};

class DataDownloader {
public:
    DataDownloader(std::weak_ptr<DataDownloaderDelegate> delegate, std::string xType);

    // The last reply's body as text; nullopt when no reply came.
    std::optional<std::string> downloadSynForString();
    // A fresh request for the x-type; sets clientTime to now.
    platform::URLRequest generateRequestForXType(const std::string& xType);
    std::string getXSStr();

    const std::string& xType() const { return _xType; }
    const platform::URLRequest& request() const { return _request; }
    double clientTime() const { return _clientTime; }
    double serverTimeOffset() const { return _serverTimeOffset; }
    int retryCount() const { return _retryCount; }
    int maxRetryCount() const { return 3; }

private:
    std::weak_ptr<DataDownloaderDelegate> _delegate;
    std::string _xType;
    platform::URLRequest _request;
    double _clientTime = 0;
    double _serverTimeOffset = 0;
    int _retryCount = 0;
};

}  // namespace browser

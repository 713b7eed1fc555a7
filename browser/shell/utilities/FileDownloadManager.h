#pragma once
// Downloads one file at a time into a folder and tells its delegate when the download ended, whether it
// succeeded or not (the caller looks for the file). A reply other than 2xx leaves no file.
#include <cstdio>
#include <memory>
#include <string>

#include "platform/foundation/URLConnection.h"

namespace browser {

class FileDownloadManager;

class FileDownloadManagerDelegate {
public:
    virtual ~FileDownloadManagerDelegate() = default;
    virtual void downloadFinished(FileDownloadManager& manager) = 0;
};

class FileDownloadManager : public platform::URLConnectionDelegate,
                            public std::enable_shared_from_this<FileDownloadManager> {
public:
    static std::shared_ptr<FileDownloadManager> create() { return std::make_shared<FileDownloadManager>(); }
    ~FileDownloadManager() override;

    const std::string& downloadPath() const { return _downloadPath; }
    void setDownloadPath(const std::string& path) { _downloadPath = path; }
    std::shared_ptr<FileDownloadManagerDelegate> delegate() const { return _delegate.lock(); }
    void setDelegate(std::weak_ptr<FileDownloadManagerDelegate> delegate) { _delegate = std::move(delegate); }
    std::shared_ptr<platform::URLConnection> request() const { return _request; }

    // Starts downloading the URL to downloadPath/fileName, replacing a running download. Without a
    // download folder, or with a name that is not a plain file name, the download ends at once.
    void downloadFileName(const std::string& fileName, const std::string& url);

    void connectionDidReceiveResponse(platform::URLConnection& connection,
                                      const std::shared_ptr<const platform::URLResponse>& response) override;
    void connectionDidReceiveData(platform::URLConnection& connection, const platform::Data& data) override;
    void connectionDidFinishLoading(platform::URLConnection& connection) override;
    void connectionDidFailWithError(platform::URLConnection& connection,
                                    const platform::Error& error) override;

private:
    void finish(bool success);
    void closeTemporary(bool keep);

    std::string _downloadPath;
    std::weak_ptr<FileDownloadManagerDelegate> _delegate;
    std::shared_ptr<platform::URLConnection> _request;
    std::string _destination;
    std::string _temporary;
    std::FILE* _file = nullptr;
    bool _statusOk = false;
};

}  // namespace browser

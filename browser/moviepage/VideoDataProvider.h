#pragma once
// The movie page's data: asks the channel service for its checksum, fetches the list only when the
// checksum changed, and announces "update video data" with "0" (the list is ready) or "-1" (a request
// failed, after which the cached list follows with "0").
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "browser/moviepage/VideoDataCache.h"
#include "browser/startpage/RequestResultDelegate.h"

namespace browser {

class BaseUrlRequest;

inline constexpr const char* kUpdateVideoDataNotification = "update video data";

class VideoDataProvider : public RequestResultDelegate,
                          public LoadDataMornitor,
                          public std::enable_shared_from_this<VideoDataProvider> {
public:
    static std::shared_ptr<VideoDataProvider> create();
    ~VideoDataProvider() override;

    void requestData();
    const std::optional<std::vector<VideoChannel>>& getData() const { return _dataCache->getData(); }
    void md5Reqest();
    void videoDataRequest();
    bool requestIsInProgress(const std::string& category) const;
    void notifyDataUpdated(int code);

    void requestSucceeded(void* request) override;
    void requestFailed(void* request, const platform::Error& error) override;
    void loadingDataProgress(float progress) override;

    const std::shared_ptr<VideoDataCache>& dataCache() const { return _dataCache; }
    const std::vector<std::shared_ptr<BaseUrlRequest>>& dataReqs() const { return _dataReqs; }

private:
    void send(std::shared_ptr<BaseUrlRequest> request, const char* category);
    std::vector<std::shared_ptr<BaseUrlRequest>>::iterator find(void* request);

    std::shared_ptr<VideoDataCache> _dataCache;
    std::vector<std::shared_ptr<BaseUrlRequest>> _dataReqs;
    std::optional<std::string> _lastMd5;
};

}  // namespace browser

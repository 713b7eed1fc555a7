#pragma once
// The two listener interfaces of the video data layers: a request reports its outcome, a cache its loading.
namespace platform {
struct Error;
}

namespace browser {

class RequestResultDelegate {
public:
    virtual ~RequestResultDelegate() = default;
    // `request` is the request object that finished (its own type).
    virtual void requestSucceeded(void* request) = 0;
    virtual void requestFailed(void* request, const platform::Error& error) = 0;
};

class LoadDataMornitor {
public:
    virtual ~LoadDataMornitor() = default;
    // 1.0 means loaded.
    virtual void loadingDataProgress(float progress) = 0;
};

}  // namespace browser
